import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.PosView

// The sale screen over a real PosController and the sample shop, as a
// cashier drives it: F1 on the products tab, the unit chooser's buttons and
// its cancel, the phone's unit sheet, a card's quantity mode, and the
// phone's "Cobrar" with a line at quantity 0.
Item {
    id: root
    width: 1400
    height: 950

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: viewComponent
        PosView { anchors.fill: parent }
    }

    TestCase {
        name: "PosViewChoosers"
        when: windowShown

        property var controller: null
        property var view: null

        function startView(options, phone) {
            root.width = phone ? 400 : 1400
            root.height = phone ? 800 : 950
            tryCompare(Responsive, "isPhone", phone === true)
            controller = PosViewSupport.start(options || {})
            view = createTemporaryObject(viewComponent, root, { controller: controller })
            verify(view !== null)
            tryCompare(controller.cashGate, "isCheckingCash", false)
            view.forceActiveFocus()
            waitForRendering(view)
            return view
        }
        function named(name) {
            const item = findChild(view, name)
            verify(item !== null, "no item named " + name)
            return item
        }
        function route() { return PosViewSupport.router.currentRoute }
        // Asks for the rice's unit (three units on offer).
        function askForRiceUnit() {
            controller.itemPicker.quickAddToCartFromTable(PosViewSupport.riceId)
            tryCompare(controller.unitChooser, "open", true)
            compare(controller.unitChooser.units.length, 3)
        }
        // A popup's layouts are placed at its first frame: clicks wait
        // for it.
        function shown(popup) {
            tryCompare(popup, "opened", true)
            waitForRendering(popup.contentItem)
            return popup
        }

        function test_f1_focuses_the_search_on_the_products_tab() {
            startView()
            controller.catalogue.currentTabIndex = controller.settings.productsTabIndex
            const table = named("productsPage")
            tryCompare(table, "visible", true)
            tryVerify(() => controller.catalogue.filteredItems.count === PosViewSupport.sampleItemCount)
            // The search field has the focus when the table shows (typing
            // and scans go there); F1 keeps it there.
            const field = named("posSearchField")
            waitForRendering(view)
            tryVerify(() => field.activeFocus)
            verify(!table.activeFocus)
            keyClick(Qt.Key_F1)
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_R)
            tryCompare(controller.catalogue, "searchQuery", "ar")
            // The search's new page does not take the focus back.
            tryVerify(() => controller.catalogue.filteredItems.count < PosViewSupport.sampleItemCount)
            wait(0)
            verify(field.activeFocus)
            keyClick(Qt.Key_R)
            tryCompare(controller.catalogue, "searchQuery", "arr")
        }

        function test_the_dialog_chooses_by_its_button() {
            startView()
            askForRiceUnit()
            const dialog = shown(view.unitDialog)
            const wanted = controller.unitChooser.units[2]
            const button = findChild(dialog.contentItem, "unitChoose_2")
            compare(button.text, "Seleccionar")
            mouseClick(button)
            tryCompare(controller.lines, "cartItemCount", 1)
            tryCompare(dialog, "visible", false)
            compare(controller.unitChooser.open, false)
            compare(controller.lines.cartItems.get(0).unitPrice, wanted.price)
            // A second pick of the same product offers its line's unit as current.
            askForRiceUnit()
            shown(dialog)
            mouseClick(findChild(dialog.contentItem, "unitChooserCancel"))
            tryCompare(dialog, "visible", false)
            compare(controller.lines.cartItemCount, 1)
        }

        function test_the_dialog_closes_without_a_choice_data() {
            return [
                { tag: "Cancelar", escape: false },
                { tag: "Esc", escape: true },
            ]
        }
        function test_the_dialog_closes_without_a_choice(data) {
            startView()
            askForRiceUnit()
            const dialog = shown(view.unitDialog)
            if (data.escape)
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(dialog.contentItem, "unitChooserCancel"))
            tryCompare(dialog, "visible", false)
            tryCompare(controller.unitChooser, "open", false)
            compare(controller.lines.cartItemCount, 0)
            // The chooser opens again afterwards.
            askForRiceUnit()
            tryCompare(dialog, "opened", true)
        }

        function test_the_phone_sheet_chooses_by_a_tap_or_closes() {
            startView({ preferences: { showVirtualKeyboard: false } }, true)
            askForRiceUnit()
            const sheet = shown(view.unitSheet)
            verify(!view.unitDialog || !view.unitDialog.opened)
            const wanted = controller.unitChooser.units[1]
            const card = findChild(sheet.contentItem, "unitCard_1")
            verify(card !== null)
            mouseClick(card)
            tryCompare(controller.lines, "cartItemCount", 1)
            tryCompare(sheet, "visible", false)
            compare(controller.lines.cartItems.get(0).unitPrice, wanted.price)

            // The close button: nothing chosen.
            controller.itemPicker.quickAddToCartFromTable(PosViewSupport.riceId)
            shown(sheet)
            mouseClick(findChild(sheet.contentItem, "unitChooserClose"))
            tryCompare(sheet, "visible", false)
            tryCompare(controller.unitChooser, "open", false)
            compare(controller.lines.cartItemCount, 1)
        }

        // Keys typed while the chooser is open are held for the search: a
        // code and Enter wait (shown on the chooser) and the chooser stays
        // open; Backspace takes a key back; Enter with nothing held chooses
        // the current unit, and then the code is looked up (the cola added).
        function test_keys_typed_in_the_chooser_wait_for_it_data() {
            return [
                { tag: "dialog", phone: false },
                { tag: "phone sheet", phone: true },
            ]
        }
        function test_keys_typed_in_the_chooser_wait_for_it(data) {
            startView({ preferences: { showVirtualKeyboard: false } }, data.phone)
            askForRiceUnit()
            const chooser = shown(data.phone ? view.unitSheet : view.unitDialog)
            const base = controller.unitChooser.units[0]
            const waiting = findChild(chooser.contentItem, "unitChooserWaiting")
            verify(waiting !== null)
            compare(waiting.text, "")
            for (const digit of PosViewSupport.colaBarcode + "9")
                keyClick(digit)
            keyClick(Qt.Key_Backspace)
            compare(waiting.text, "En espera: " + PosViewSupport.colaBarcode)
            keyClick(Qt.Key_Return)
            compare(waiting.text, "En espera: " + PosViewSupport.colaBarcode)
            verify(chooser.opened)
            compare(controller.unitChooser.open, true)
            wait(0)
            compare(controller.lines.cartItemCount, 0)

            keyClick(Qt.Key_Return)
            tryCompare(chooser, "visible", false)
            tryCompare(controller.lines, "cartItemCount", 2)
            compare(controller.lines.cartItems.get(0).itemId, PosViewSupport.riceId)
            compare(controller.lines.cartItems.get(0).unitPrice, base.price)
            compare(controller.lines.cartItems.get(1).itemId, PosViewSupport.colaId)
        }

        function cardOf(itemId) {
            for (let i = 0; ; ++i) {
                const card = findChild(view, "itemCard_" + i)
                if (!card)
                    return null
                if (card.itemId === itemId)
                    return card
            }
        }

        // The cola's card (found again each time: a new page of the grid
        // makes its cards anew).
        function cola() { return cardOf(PosViewSupport.colaId) }
        function tapCola() {
            const card = cola()
            mouseClick(card, card.width / 2, 10)
            tryVerify(() => cola().quantityMode)
            waitForRendering(cola())
            return cola()
        }
        function press(name) { mouseClick(findChild(cola(), name)) }

        function test_card_quantity_mode() {
            startView({ preferences: { showItemQuantityInput: true, showVirtualKeyboard: false } })
            controller.catalogue.currentTabIndex = controller.settings.categoriesTabIndex
            controller.catalogue.selectCategory("Bebidas")
            tryVerify(() => cola() !== null && !controller.catalogue.isLoadingItems)
            waitForRendering(view)
            tapCola()
            compare(controller.lines.cartItemCount, 0)
            verify(findChild(cola(), "quantityRow").visible)
            press("qtyPlus")
            press("qtyPlus")
            compare(cola().quantity, 3)
            press("qtyMinus")
            compare(cola().quantity, 2)
            press("qtyAdd")
            tryCompare(controller.lines, "cartItemCount", 1)
            compare(controller.lines.cartItems.get(0).quantity, 2)
            compare(cola().quantityMode, false)

            // By the keyboard: + and Enter add to the same line.
            tapCola()
            tryVerify(() => cola().activeFocus)
            keyClick(Qt.Key_Plus)
            keyClick(Qt.Key_Plus)
            compare(cola().quantity, 3)
            keyClick(Qt.Key_Return)
            tryVerify(() => controller.lines.cartItems.get(0).quantity === 5)
            compare(controller.lines.cartItemCount, 1)

            // A typed quantity; then Esc leaves without adding.
            tapCola()
            const field = findChild(cola(), "qtyField")
            verify(field.visible)
            mouseClick(field)
            keyClick(Qt.Key_Backspace)
            testSupport.typeText(field, "4")
            compare(cola().quantity, 4)
            cola().forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(cola().quantityMode, false)
            compare(controller.lines.cartItems.get(0).quantity, 5)

            // The cancel button leaves too.
            tapCola()
            press("qtyCancel")
            compare(cola().quantityMode, false)
            compare(controller.lines.cartItems.get(0).quantity, 5)
        }

        function test_phone_cobrar_refuses_a_line_at_quantity_zero() {
            startView({ preferences: { showVirtualKeyboard: false } }, true)
            const start = route()
            controller.itemPicker.quickAddToCartFromTable(PosViewSupport.colaId)
            tryCompare(controller.lines, "cartItemCount", 1)
            // The cart button sits beside the search on the products tab.
            controller.catalogue.currentTabIndex = controller.settings.productsTabIndex
            tryCompare(named("phoneCartButton"), "visible", true)
            waitForRendering(view)
            mouseClick(named("phoneCartButton"))
            const sheet = shown(view.itemSection.cartSheet)
            tryVerify(() => findChild(sheet.contentItem, "cartLine0") !== null)
            const line = findChild(sheet.contentItem, "cartLine0")
            const quantity = findChild(line, "cartLineQuantity")
            mouseClick(quantity.input)
            testSupport.typeText(quantity.input, "0")
            keyClick(Qt.Key_Return)
            compare(controller.lines.cartItems.get(0).quantity, 0)
            const pay = findChild(sheet.contentItem, "cartPayButton")
            verify(pay.enabled)
            mouseClick(pay)
            tryCompare(controller, "invalidCartMessageOpen", true)
            // The message stands above the open sheet and its dimming.
            const message = view.invalidCartPopup
            tryCompare(message, "opened", true)
            verify(findChild(message.contentItem, "invalidCartMessage") !== null
                   || message.contentItem.objectName === "invalidCartMessage")
            verify(message.z > sheet.z)
            verify(message.y < sheet.y)
            compare(route(), start)
            // The sheet stays open for the cashier to mend the line.
            verify(sheet.opened)

            mouseClick(quantity.input)
            testSupport.typeText(quantity.input, "2")
            compare(controller.lines.cartItems.get(0).quantity, 2)
            mouseClick(pay)
            tryCompare(PosViewSupport.router, "currentRoute", "/payment")
            tryCompare(sheet, "visible", false)
            tryCompare(message, "visible", false)
        }
    }
}
