import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.PosCart

// The tablet cart panel driven by mouse and keyboard as a cashier does:
// renaming carts and the limit of five, the plus and minus buttons of a
// line, typing into its quantity and price boxes (the cost check among
// them), and a click into a box selecting its text.
Item {
    id: root
    width: 1280
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    readonly property var pos: PosCartSupport.controller

    Component {
        id: panelComponent
        TabletCartPanel {
            width: 480
            height: root.height
            controller: root.pos
            searchDebounceMs: 10
            searchFocusDelayMs: 0
        }
    }

    TestCase {
        name: "CartStrip"
        when: windowShown

        property var panel

        function init() {
            PosCartSupport.resetCarts()
            PosCartSupport.setVirtualKeyboard(false)
            panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
        }

        function chip(index) { return findChild(panel, "cartChip" + index) }
        function renameField() { return panel.renameDialog.nameField }
        function footerButton(name) { return findChild(panel.renameDialog.footer, name) }

        function test_a_new_cart_is_named_in_the_dialog() {
            mouseClick(findChild(panel, "cartAddButton"))
            tryCompare(panel.renameDialog, "opened", true)
            compare(pos.parkedCarts.cartCount, 2)
            compare(pos.parkedCarts.currentCartIndex, 1)
            // Prefilled, all selected: typing replaces the name.
            compare(renameField().text, "Cesta 2")
            tryVerify(() => renameField().activeFocus)
            compare(renameField().selectedText, "Cesta 2")
            testSupport.typeText(renameField(), "  Delivery Ñaña  ")
            keyClick(Qt.Key_Return)
            tryCompare(panel.renameDialog, "visible", false)
            compare(pos.parkedCarts.carts[1].displayName, "Delivery Ñaña")
            compare(findChild(chip(1), "cartChipName").text, "Delivery Ñaña")
            // Kept for the next start.
            tryVerify(() => PosCartSupport.storedCarts().indexOf("Delivery Ñaña") >= 0)
        }

        function test_double_tap_renames_and_cancel_or_blank_keep_a_name() {
            mouseClick(findChild(panel, "cartAddButton"))
            tryCompare(panel.renameDialog, "opened", true)
            mouseClick(footerButton("renameCartCancel"))
            tryCompare(panel.renameDialog, "visible", false)
            compare(pos.parkedCarts.carts[1].displayName, "Cesta 2")

            mouseDoubleClickSequence(findChild(chip(0), "cartChipName"))
            tryCompare(panel.renameDialog, "opened", true)
            compare(renameField().text, "Cesta 1")
            testSupport.typeText(renameField(), "Mostrador")
            mouseClick(footerButton("renameCartCancel"))
            tryCompare(panel.renameDialog, "visible", false)
            compare(pos.parkedCarts.carts[0].displayName, "Cesta 1")

            // A blank name gives the cart its number back.
            mouseDoubleClickSequence(findChild(chip(1), "cartChipName"))
            tryCompare(panel.renameDialog, "opened", true)
            compare(renameField().text, "Cesta 2")
            tryVerify(() => renameField().activeFocus)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Space)
            mouseClick(footerButton("renameCartSave"))
            tryCompare(panel.renameDialog, "visible", false)
            compare(pos.parkedCarts.carts[1].displayName, "Cesta 2")
        }

        function test_five_carts_at_most() {
            const add = findChild(panel, "cartAddButton")
            for (let n = 2; n <= 5; ++n) {
                verify(add.visible)
                mouseClick(add)
                tryCompare(panel.renameDialog, "opened", true)
                keyClick(Qt.Key_Escape)
                tryCompare(panel.renameDialog, "visible", false)
                compare(pos.parkedCarts.cartCount, n)
            }
            // The fifth hides the add button; F4's path makes none either.
            tryCompare(add, "visible", false)
            compare(pos.parkedCarts.createNewCart(), -1)
            compare(pos.parkedCarts.cartCount, 5)
            compare(pos.parkedCarts.currentCartIndex, 4)
            // Deleting one brings the button back.
            mouseClick(findChild(chip(4), "cartChipClose"))
            tryCompare(pos.parkedCarts, "cartCount", 4)
            tryCompare(add, "visible", true)
        }
    }

    TestCase {
        name: "CartLineEditing"
        when: windowShown

        property var panel

        function init() {
            PosCartSupport.resetCarts()
            PosCartSupport.setVirtualKeyboard(false)
            panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
        }

        function line(row) { return findChild(panel, "cartLine" + row) }
        function add(name, quantity) {
            PosCartSupport.addItem(PosCartSupport.sampleItem(name), quantity)
            waitForRendering(panel)
        }
        function total() { return findChild(panel, "cartSummaryTotal").text }
        // A new line's quantity box has the focus: the cashier's click then
        // comes from elsewhere.
        function focusElsewhere() {
            root.forceActiveFocus()
            verify(!findChild(line(0), "cartLineQuantity").editing)
            verify(!findChild(line(0), "cartLinePrice").editing)
        }

        function test_mouse_plus_and_minus() {
            add("cola", 1)
            const quantity = findChild(line(0), "cartLineQuantity")
            mouseClick(findChild(line(0), "cartLinePlus"))
            compare(pos.lines.cartItems.get(0).quantity, 2)
            compare(quantity.displayText, "2")
            compare(total(), "S/ 5.00")
            mouseClick(findChild(line(0), "cartLinePlus"))
            compare(pos.lines.cartItems.get(0).quantity, 3)
            // A box being typed into lets go first, so it shows the change.
            mouseClick(quantity.input)
            verify(quantity.editing)
            mouseClick(findChild(line(0), "cartLineMinus"))
            compare(pos.lines.cartItems.get(0).quantity, 2)
            verify(!quantity.editing)
            compare(quantity.displayText, "2")
            mouseClick(findChild(line(0), "cartLineMinus"))
            compare(pos.lines.cartItems.get(0).quantity, 1)
            // At 1 the minus takes the line away without a question.
            mouseClick(findChild(line(0), "cartLineMinus"))
            tryCompare(pos.lines, "cartItemCount", 0)
            compare(PosCartSupport.confirms().length, 0)
        }

        function test_a_click_into_a_box_selects_its_text_data() {
            return [
                { tag: "on the quantity's input", box: "cartLineQuantity", onInput: true, text: "1" },
                { tag: "on the price's input", box: "cartLinePrice", onInput: true, text: "2.50" },
                { tag: "beside the price's input", box: "cartLinePrice", onInput: false, text: "2.50" },
            ]
        }
        function test_a_click_into_a_box_selects_its_text(data) {
            add("cola", 1)
            focusElsewhere()
            const box = findChild(line(0), data.box)
            if (data.onInput)
                mouseClick(box.input)
            else
                mouseClick(box, 3, box.height / 2)
            tryVerify(() => box.input.activeFocus)
            compare(box.input.selectedText, data.text)
            // Typing replaces the whole value.
            testSupport.typeText(box.input, "3")
            compare(box.displayText, "3")
        }

        function test_typing_a_quantity() {
            add("cola", 1)
            focusElsewhere()
            const quantity = findChild(line(0), "cartLineQuantity")
            mouseClick(quantity.input)
            testSupport.typeText(quantity.input, "4")
            compare(pos.lines.cartItems.get(0).quantity, 4)
            compare(total(), "S/ 10.00")
            // Cleared, the box waits; the line keeps its quantity.
            keyClick(Qt.Key_Backspace)
            compare(quantity.displayText, "")
            compare(pos.lines.cartItems.get(0).quantity, 4)
            // A typed comma is dropped, not read as a decimal mark.
            testSupport.typeText(quantity.input, "1,5")
            compare(pos.lines.cartItems.get(0).quantity, 15)
            keyClick(Qt.Key_Return)
            verify(!quantity.editing)
            compare(quantity.displayText, "15")
            // A decimal quantity.
            mouseClick(quantity.input)
            testSupport.typeText(quantity.input, "2.5")
            compare(pos.lines.cartItems.get(0).quantity, 2.5)
            compare(total(), "S/ 6.25")
            // Letters never reach the line.
            testSupport.typeText(quantity.input, "x")
            compare(pos.lines.cartItems.get(0).quantity, 2.5)
        }

        function test_a_price_at_or_below_cost_is_refused() {
            add("cola", 1) // sells at 2.50, costs 1.50
            focusElsewhere()
            const price = findChild(line(0), "cartLinePrice")
            mouseClick(price.input)
            compare(price.input.selectedText, "2.50")
            testSupport.typeText(price.input, "1.5")
            const refusal = "El precio de venta no puede ser menor o igual al costo (S/ 1.50)"
            verify(PosCartSupport.snackbars().indexOf(refusal) >= 0)
            // The line keeps its price; the box shows it once left.
            compare(pos.lines.cartItems.get(0).unitPrice, 2.5)
            compare(total(), "S/ 2.50")
            keyClick(Qt.Key_Return)
            compare(price.displayText, "2.50")

            // Above the cost the price is taken.
            mouseClick(price.input)
            testSupport.typeText(price.input, "1.51")
            compare(pos.lines.cartItems.get(0).unitPrice, 1.51)
            compare(total(), "S/ 1.51")
            keyClick(Qt.Key_Return)
            compare(price.displayText, "1.51")
        }

        function test_a_price_below_cost_is_taken_when_the_shop_allows_it() {
            PosCartSupport.setAllowSellBelowCost(true)
            add("cola", 1)
            focusElsewhere()
            const price = findChild(line(0), "cartLinePrice")
            mouseClick(price.input)
            testSupport.typeText(price.input, "1")
            compare(pos.lines.cartItems.get(0).unitPrice, 1)
            compare(total(), "S/ 1.00")
            PosCartSupport.setAllowSellBelowCost(false)
        }
    }
}
