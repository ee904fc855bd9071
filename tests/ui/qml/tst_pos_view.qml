import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.PosView

// The sale screen over a real PosController and the sample shop: the
// open-cash gate, the function keys, the search field and the item table
// on the keyboard, and the unit chooser.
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
        id: test
        name: "PosView"
        when: windowShown

        property var controller: null
        property var view: null

        function startView(options) {
            root.width = 1400
            root.height = 950
            controller = PosViewSupport.start(options || {})
            view = createTemporaryObject(viewComponent, root, { controller: controller })
            verify(view !== null)
            tryCompare(controller.cashGate, "isCheckingCash", false)
            view.forceActiveFocus()
            return view
        }
        function named(name) {
            const item = findChild(view, name)
            verify(item !== null, "no item named " + name)
            return item
        }
        function openProductsTab() {
            controller.catalogue.currentTabIndex = controller.settings.productsTabIndex
            tryCompare(named("productsPage"), "visible", true)
            tryVerify(() => controller.catalogue.filteredItems.count === PosViewSupport.sampleItemCount)
        }
        function tableView() {
            return named("productsPage")
        }
        function rowOf(itemId) {
            return controller.catalogue.filteredItems.indexOfItem(itemId)
        }
        function lineCount() {
            return controller.lines.cartItemCount
        }
        function route() {
            return PosViewSupport.router.currentRoute
        }

        function test_gate_covers_the_screen_without_an_open_session() {
            startView({ openCash: false })
            const gate = named("cashGate")
            tryCompare(gate, "visible", true)
            // it covers the whole page, frame included
            compare(gate.width, view.width)
            compare(gate.height, view.height)
            verify(named("cashFormLoader").item !== null)
            // no function key works behind it
            const carts = controller.parkedCarts.cartCount
            keyClick(Qt.Key_F4)
            compare(controller.parkedCarts.cartCount, carts)
        }

        function test_no_gate_with_an_open_session() {
            startView()
            compare(controller.cashGate.hasOpenCash, true)
            compare(named("cashGate").visible, false)
            compare(named("cashChecking").visible, false)
        }

        function test_f4_and_page_keys_walk_the_carts() {
            startView()
            compare(controller.parkedCarts.cartCount, 1)
            keyClick(Qt.Key_F4)
            tryCompare(controller.parkedCarts, "cartCount", 2)
            keyClick(Qt.Key_F4)
            tryCompare(controller.parkedCarts, "cartCount", 3)
            compare(controller.parkedCarts.currentCartIndex, 2)
            // the last wraps to the first and back
            keyClick(Qt.Key_PageDown)
            tryCompare(controller.parkedCarts, "currentCartIndex", 0)
            keyClick(Qt.Key_PageUp)
            tryCompare(controller.parkedCarts, "currentCartIndex", 2)
            keyClick(Qt.Key_PageUp)
            tryCompare(controller.parkedCarts, "currentCartIndex", 1)
            // five carts at most
            keyClick(Qt.Key_F4)
            keyClick(Qt.Key_F4)
            tryCompare(controller.parkedCarts, "cartCount", 5)
            keyClick(Qt.Key_F4)
            wait(0)
            compare(controller.parkedCarts.cartCount, 5)
        }

        function test_page_keys_do_nothing_with_one_cart() {
            startView()
            keyClick(Qt.Key_PageDown)
            keyClick(Qt.Key_PageUp)
            compare(controller.parkedCarts.cartCount, 1)
            compare(controller.parkedCarts.currentCartIndex, 0)
        }

        function test_f3_and_f12_pay_only_a_cart_with_lines() {
            startView()
            const start = route()
            keyClick(Qt.Key_F3)
            keyClick(Qt.Key_F12)
            wait(0)
            compare(route(), start)
            controller.itemPicker.quickAddToCartFromTable(PosViewSupport.colaId)
            tryCompare(controller.lines, "cartItemCount", 1)
            keyClick(Qt.Key_F12)
            tryCompare(PosViewSupport.router, "currentRoute", "/payment")
        }

        function test_f2_opens_the_customer_list_of_the_cart_panel() {
            startView()
            const panel = named("tabletCartPanel")
            compare(panel.showCustomerList, false)
            keyClick(Qt.Key_F2)
            tryCompare(panel, "showCustomerList", true)
            // the panel took the request and set it back
            tryCompare(controller, "openCustomerListRequest", false)
        }

        function test_f1_focuses_the_search_and_escape_clears_it() {
            startView()
            const field = named("posSearchField")
            keyClick(Qt.Key_F1)
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_G)
            keyClick(Qt.Key_A)
            compare(field.text, "ga")
            compare(controller.catalogue.searchQuery, "ga")
            keyClick(Qt.Key_Escape)
            tryCompare(controller.catalogue, "searchQuery", "")
            compare(field.text, "")
            verify(!field.activeFocus)
        }

        // Opening the products tab leaves typing (and a scanner's codes) in
        // the search field, not in the table.
        function test_the_products_tab_keeps_the_typing_in_the_search() {
            startView()
            const field = named("posSearchField")
            waitForRendering(view)
            mouseClick(named("posTabBar").itemAt(controller.settings.productsTabIndex))
            tryCompare(named("productsPage"), "visible", true)
            tryVerify(() => controller.catalogue.filteredItems.count === PosViewSupport.sampleItemCount)
            waitForRendering(view) // what the tab does after its frame is done too
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_G)
            compare(field.text, "ag")
            verify(field.activeFocus)
            compare(lineCount(), 0)
        }

        function test_item_table_keys() {
            startView()
            openProductsTab()
            const table = named("productsPage")
            table.forceActiveFocus()
            const last = controller.catalogue.filteredItems.count - 1
            tableView().selectedIndex = last
            keyClick(Qt.Key_Down)
            compare(tableView().selectedIndex, last)
            keyClick(Qt.Key_Up)
            compare(tableView().selectedIndex, last - 1)
            // the price-0 item is refused with the message, nothing added
            tableView().selectedIndex = rowOf(PosViewSupport.noPriceId)
            keyClick(Qt.Key_Enter)
            tryVerify(() => PosViewSupport.messages().indexOf("El producto seleccionado su precio es 0.") >= 0)
            compare(lineCount(), 0)
            // a tap on a row highlights and adds it
            const colaRow = rowOf(PosViewSupport.colaId)
            const row = findChild(table, "tableRow_" + colaRow)
            verify(row !== null)
            mouseClick(row)
            compare(tableView().selectedIndex, colaRow)
            tryCompare(controller.lines, "cartItemCount", 1)
        }

        // A write elsewhere changes the rows of the page shown (the newest
        // products come first): the highlight stays on its product wherever
        // its row went, or on the nearest row once the product is gone, and
        // Enter adds what is highlighted. A new search, even one that finds
        // the same rows, puts it back on the first row.
        function test_item_table_highlight_through_a_reload_data() {
            return [
                { tag: "products added above it", add: 2, remove: -1, follows: true },
                { tag: "a product above it removed", add: 0, remove: PosViewSupport.noPriceId, follows: true },
                { tag: "its product removed", add: 0, remove: PosViewSupport.colaId, follows: false },
            ]
        }
        function test_item_table_highlight_through_a_reload(data) {
            startView()
            openProductsTab()
            named("productsPage").forceActiveFocus()
            const before = rowOf(PosViewSupport.colaId)
            verify(before > 0)
            tableView().selectedIndex = before
            if (data.add > 0)
                PosViewSupport.addItems("Nuevo", data.add)
            if (data.remove > 0)
                PosViewSupport.deleteItem(data.remove)
            PosViewSupport.announceItemsChanged()
            const count = PosViewSupport.sampleItemCount + data.add - (data.remove > 0 ? 1 : 0)
            tryCompare(controller.catalogue.filteredItems, "count", count)
            const expected = data.follows ? rowOf(PosViewSupport.colaId) : Math.min(before, count - 1)
            compare(tableView().selectedIndex, expected)
            if (data.follows)
                verify(expected !== before)
            const itemId = controller.catalogue.filteredItems.get(expected).itemId
            keyClick(Qt.Key_Return)
            tryCompare(controller.lines, "cartItemCount", 1)
            compare(controller.lines.cartItems.get(0).itemId, itemId)

            controller.catalogue.searchQuery = "e"
            tryCompare(tableView(), "selectedIndex", 0)
            compare(controller.catalogue.filteredItems.count, count)
        }

        function test_unit_chooser_chooses_with_enter() {
            startView()
            openProductsTab()
            const table = named("productsPage")
            table.forceActiveFocus()
            tableView().selectedIndex = rowOf(PosViewSupport.riceId)
            keyClick(Qt.Key_Return)
            tryCompare(controller.unitChooser, "open", true)
            const dialog = view.unitDialog
            tryCompare(dialog, "opened", true)
            compare(controller.unitChooser.title, "Seleccionar Precio")
            // base unit first, the inactive unit absent
            compare(controller.unitChooser.units.length, 3)
            const first = findChild(dialog.contentItem, "unitChoose_0")
            verify(first !== null)
            compare(first.text, "Actual")
            compare(findChild(dialog.contentItem, "unitChoose_1").text, "Seleccionar")
            // the current unit's cell has the focus: Enter chooses it
            tryVerify(() => findChild(dialog.contentItem, "unitCell_0").activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(controller.lines, "cartItemCount", 1)
            tryCompare(dialog, "visible", false)
            compare(controller.unitChooser.open, false)
        }

        function test_products_first_tab_order() {
            startView({ preferences: { productosTabPosition: 2 } })
            const bar = named("posTabBar")
            compare(bar.itemAt(0).text, "Productos")
            compare(bar.itemAt(1).text, "Categorías")
            compare(bar.itemAt(2).text, "Favoritos")
            compare(controller.settings.productsTabIndex, 0)
            controller.catalogue.currentTabIndex = 0
            tryCompare(named("posSearchField"), "placeholderText", "Buscar productos...")
            tryCompare(named("productsPage"), "visible", true)
        }

        function test_phone_has_no_function_keys_but_the_guide_opens() {
            startView()
            root.width = 400
            root.height = 800
            tryCompare(Responsive, "isPhone", true)
            keyClick(Qt.Key_F4)
            wait(0)
            compare(controller.parkedCarts.cartCount, 1)
            // no cart panel beside the items
            compare(named("cartPanelLoader").item, null)
            mouseClick(named("shortcutsChip"))
            tryCompare(view.shortcutsGuide, "opened", true)
            mouseClick(findChild(view.shortcutsGuide.contentItem, "shortcutsUnderstood"))
            tryCompare(view.shortcutsGuide, "visible", false)
        }
    }
}
