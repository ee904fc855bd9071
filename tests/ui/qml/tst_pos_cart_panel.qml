import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.PosCart

// The tablet cart panel over a real sale-screen controller and sample shop:
// the carts strip, the lines and their keys, the footer, the customer list.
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
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        id: test
        name: "TabletCartPanel"
        when: windowShown

        property var panel

        function init() {
            PosCartSupport.resetCarts()
            PosCartSupport.setVirtualKeyboard(false)
            panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
        }

        function chip(index) { return findChild(panel, "cartChip" + index) }
        function line(row) { return findChild(panel, "cartLine" + row) }
        function addButton() { return findChild(panel, "cartAddButton") }
        function add(name, quantity) {
            PosCartSupport.addItem(PosCartSupport.sampleItem(name), quantity)
            waitForRendering(panel)
        }
        function closeRename() {
            panel.renameDialog.close()
            tryCompare(panel.renameDialog, "visible", false)
        }

        function test_delete_asks_only_for_a_cart_with_lines() {
            mouseClick(addButton())
            tryCompare(panel.renameDialog, "opened", true)
            closeRename()
            add("cola", 1)
            // Refused: the cart stays.
            PosCartSupport.answerNextConfirm(false)
            mouseClick(findChild(chip(1), "cartChipClose"))
            compare(PosCartSupport.confirms()[0].title, "Eliminar Carrito")
            compare(PosCartSupport.confirms()[0].message, "El carrito 2 tiene productos. ¿Desea eliminarlo?")
            compare(pos.parkedCarts.cartCount, 2)
            // An empty cart goes without a question.
            mouseClick(findChild(chip(0), "cartChipClose"))
            tryCompare(pos.parkedCarts, "cartCount", 1)
            compare(PosCartSupport.confirms().length, 1)
        }

        // A portrait tablet's narrow panel: a cart whose chip the strip
        // cannot show is signalled at that edge with the number hidden,
        // and the button brings it into view; no signal while all show.
        function test_carts_out_of_the_strip_are_signalled() {
            panel.width = 300
            const strip = findChild(panel, "cartChips")
            const after = findChild(panel, "cartChipsMoreAfter")
            const before = findChild(panel, "cartChipsMoreBefore")
            // Whether chip `index` is in view.
            const shown = (index) => {
                const c = chip(index)
                const middle = c.mapToItem(strip, c.width / 2, 0).x
                return middle >= 0 && middle <= strip.width
            }
            pos.parkedCarts.createNewCart()
            waitForRendering(panel)
            tryVerify(() => shown(0) && shown(1))
            verify(!after.visible && !before.visible)
            // A third: only whole chips show, one here beside the buttons.
            pos.parkedCarts.createNewCart()
            pos.parkedCarts.switchCart(0)
            waitForRendering(panel)
            tryVerify(() => after.visible)
            verify(shown(0) && !shown(1) && !shown(2))
            verify(!before.visible)
            compare(findChild(after, "cartChipsMoreCount").text, "+2")
            // Each press brings the next one into view.
            mouseClick(findChild(after, "cartChipsMoreAfterButton"))
            tryVerify(() => shown(1) && before.visible)
            compare(findChild(before, "cartChipsMoreCount").text, "+1")
            compare(findChild(after, "cartChipsMoreCount").text, "+1")
            mouseClick(findChild(after, "cartChipsMoreAfterButton"))
            tryVerify(() => shown(2) && !after.visible)
            verify(!shown(0) && !shown(1))
            compare(findChild(before, "cartChipsMoreCount").text, "+2")
            mouseClick(findChild(before, "cartChipsMoreBeforeButton"))
            tryVerify(() => shown(1) && after.visible)
            // The add button stays beside the strip, whole.
            const add = addButton()
            const right = add.mapToItem(panel, add.width, 0).x
            verify(right <= panel.width, "add button reaches " + right)
        }

        // Four carts in the panel's widths at 1280x800, on a portrait tablet
        // and on a phone, the current one at either end or inside: the
        // strip shows whole chips only, the current one among them; the
        // edge buttons, beside the strip, count the chips out of view that
        // way and lie over no chip; the add button stays in the panel.
        function test_strip_shows_whole_chips_and_the_current_one_data() {
            const rows = []
            for (const width of [422, 300, 396])
                for (const current of [3, 0, 2])
                    rows.push({ tag: width + " wide, cart " + (current + 1), width: width, current: current })
            return rows
        }
        function test_strip_shows_whole_chips_and_the_current_one(data) {
            panel.width = data.width
            for (let i = 0; i < 3; ++i)
                pos.parkedCarts.createNewCart()
            pos.parkedCarts.switchCart(data.current)
            waitForRendering(panel)
            const strip = findChild(panel, "cartChips")
            const span = (item) => {
                const left = item.mapToItem(panel, 0, 0).x
                return { left: left, right: left + item.width }
            }
            const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5
            const check = () => {
                const view = span(strip)
                const edges = {}
                for (const side of ["Before", "After"]) {
                    const edge = findChild(panel, "cartChipsMore" + side)
                    edges[side] = edge.visible ? { count: Number(findChild(edge, "cartChipsMoreCount").text.slice(1)),
                                                   span: span(findChild(edge, "cartChipsMore" + side + "Button")) }
                                               : { count: 0 }
                }
                const out = { Before: 0, After: 0 }
                for (let i = 0; i < 4; ++i) {
                    const c = span(chip(i))
                    const inside = c.left >= view.left - 0.5 && c.right <= view.right + 0.5
                    if (c.right <= view.left + 0.5)
                        ++out.Before
                    else if (c.left >= view.right - 0.5)
                        ++out.After
                    else if (!inside)
                        return "chip " + i + " " + JSON.stringify(c) + " is cut by the strip " + JSON.stringify(view)
                    if (i === data.current && !inside)
                        return "the current chip is out of view"
                    for (const side of ["Before", "After"])
                        if (inside && edges[side].count > 0 && overlap(c, edges[side].span))
                            return "chip " + i + " under the " + side + " button"
                }
                for (const side of ["Before", "After"])
                    if (out[side] !== edges[side].count)
                        return out[side] + " chips out of view, " + edges[side].count + " said (" + side + ")"
                const add = span(addButton())
                if (add.right > panel.width + 0.5 || overlap(add, view))
                    return "the add button " + JSON.stringify(add)
                return ""
            }
            tryVerify(() => check() === "", 2000, check())
            // Four chips never fit at these widths: the cut is said.
            verify(findChild(panel, "cartChipsMoreBefore").visible || findChild(panel, "cartChipsMoreAfter").visible)
        }

        function test_badge_and_footer_count_lines_not_units() {
            verify(!findChild(chip(0), "cartChipBadge").visible)
            verify(findChild(panel, "cartEmptyView").visible)
            verify(!findChild(panel, "cartPayButton").enabled)
            verify(!findChild(panel, "cartCancelButton").enabled)
            add("cola", 3)
            const badge = findChild(chip(0), "cartChipBadge")
            verify(badge.visible)
            compare(findChild(badge, "cartChipBadgeText").text, "1")
            compare(findChild(panel, "cartSummaryCount").text, "(1 Prod. ) Total:")
            compare(findChild(panel, "cartSummaryTotal").text, "S/ 7.50")
            verify(findChild(panel, "cartPayButton").enabled)
            verify(findChild(panel, "cartCancelButton").enabled)
            verify(!findChild(panel, "cartEmptyView").visible)
        }

        function test_cancel_empties_after_asking() {
            add("cola", 1)
            add("water", 2)
            PosCartSupport.answerNextConfirm(true)
            mouseClick(findChild(panel, "cartCancelButton"))
            compare(PosCartSupport.confirms()[0].title, "Quitar productos")
            tryCompare(pos.lines, "cartItemCount", 0)
            compare(findChild(panel, "cartSummaryTotal").text, "S/ 0.00")
        }

        function test_newest_line_on_top() {
            add("cola", 1)
            add("water", 1)
            add("rice", 1)
            // The model keeps cart order; the newest (rice) is drawn first.
            verify(line(2).y < line(1).y && line(1).y < line(0).y)
            compare(findChild(line(2), "cartLineDescription").text, pos.lines.cartItems.get(2).title)
        }

        function test_line_shows_total_and_boxes() {
            add("cola", 2)
            const l = line(0)
            compare(findChild(l, "cartLineTotal").text, "S/ 5.00")
            compare(findChild(l, "cartLineQuantity").displayText, "2")
            compare(findChild(l, "cartLinePrice").displayText, "2.50")
            compare(findChild(findChild(l, "cartLinePrice"), "compactSuffix").text, " / " + pos.lines.cartItems.get(0).unitLabel)
        }

        function test_arrow_keys_move_between_lines_data() {
            return [
                { tag: "down to the next line", from: 0, key: Qt.Key_Down, to: 1 },
                { tag: "up to the previous line", from: 1, key: Qt.Key_Up, to: 0 },
                { tag: "up on the oldest stays", from: 0, key: Qt.Key_Up, to: 0 },
                { tag: "down on the newest stays", from: 2, key: Qt.Key_Down, to: 2 },
            ]
        }
        function test_arrow_keys_move_between_lines(data) {
            add("cola", 1)
            add("water", 1)
            add("rice", 1)
            const from = findChild(line(data.from), "cartLineQuantity")
            from.focusInput(false)
            keyClick(data.key)
            tryVerify(() => findChild(line(data.to), "cartLineQuantity").input.activeFocus)
        }

        function test_tab_moves_between_the_boxes_and_to_the_item_search() {
            add("cola", 1)
            const l = line(0)
            const quantity = findChild(l, "cartLineQuantity")
            const price = findChild(l, "cartLinePrice")
            const searchFocus = createTemporaryObject(spyComponent, root, { target: pos, signalName: "searchFieldFocusRequested" })
            quantity.focusInput(false)
            keyClick(Qt.Key_Tab)
            verify(price.input.activeFocus)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(quantity.input.activeFocus)
            keyClick(Qt.Key_Tab)
            pos.catalogue.searchQuery = "cola"
            keyClick(Qt.Key_Tab)
            compare(pos.catalogue.searchQuery, "")
            tryCompare(searchFocus, "count", 1)
        }

        function test_plus_and_minus_keys_change_the_quantity() {
            add("cola", 1)
            const price = findChild(line(0), "cartLinePrice")
            price.focusInput(false)
            keyClick(Qt.Key_Plus)
            compare(pos.lines.cartItems.get(0).quantity, 2)
            // The key typed nothing into the box.
            compare(price.displayText, "2.50")
            keyClick(Qt.Key_Minus)
            compare(pos.lines.cartItems.get(0).quantity, 1)
            // At 1 the minus removes the line, without a question.
            keyClick(Qt.Key_Minus)
            compare(pos.lines.cartItemCount, 0)
            compare(PosCartSupport.confirms().length, 0)
        }

        function test_tapping_a_line_selects_it() {
            add("cola", 1)
            add("water", 1)
            const oldest = line(0)
            mouseClick(oldest, 5, 5)
            compare(pos.lines.selectedCartItemId, pos.lines.cartItems.get(0).id)
            verify(oldest.highlighted)
            verify(!line(1).highlighted)
        }

        function test_scroll_request_brings_the_line_into_view() {
            panel.height = 400
            for (let i = 0; i < 6; ++i)
                add(["cola", "water", "rice", "milk", "detergent", "cookies"][i], 1)
            const list = findChild(panel, "cartLinesView")
            const oldest = pos.lines.cartItems.get(0).id
            pos.lines.scrollToItemId = oldest
            // The panel answers and puts the request back.
            compare(pos.lines.scrollToItemId, "")
            tryVerify(() => {
                const item = line(0)
                return item && item.y >= list.contentY - 1 && item.y + item.height <= list.contentY + list.height + 1
            }, 2000)
        }

        function test_short_panel_scrolls_as_one_column() {
            panel.height = 200
            add("cola", 1)
            add("water", 1)
            verify(panel.shortLayout)
            const list = findChild(panel, "cartLinesView")
            verify(!list.interactive)
            compare(list.height, list.contentHeight)
            verify(findChild(panel, "cartNormalView").interactive)
        }
    }

    TestCase {
        name: "TabletCartPanelCustomers"
        when: windowShown

        property var panel

        function init() {
            PosCartSupport.resetCarts()
            panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
        }

        function test_choosing_a_customer() {
            mouseClick(findChild(panel, "cartCustomerSelector"))
            compare(panel.view, "customers")
            tryVerify(() => pos.customerList.customers.length > 0 && !pos.customerList.isLoadingCustomers)
            const list = panel.customerSection.customerList.list
            let row = -1
            for (let i = 0; i < pos.customerList.customers.length; ++i)
                if (pos.customerList.customers[i].name === "Ana Torres")
                    row = i
            verify(row >= 0)
            waitForRendering(panel)
            mouseClick(list.itemAtIndex(row))
            compare(panel.view, "normal")
            compare(findChild(panel, "cartCustomerName").text, "Ana Torres")
            const customer = PosCartSupport.currentCustomer()
            compare(customer.id, 1)
            compare(customer.remoteId, 7)
        }

        function test_back_arrow_returns_to_the_lines() {
            mouseClick(findChild(panel, "cartCustomerSelector"))
            mouseClick(findChild(panel, "customerListBack"))
            compare(panel.view, "normal")
        }

        function test_f2_request_opens_the_list_once() {
            pos.openCustomerListRequest = true
            compare(panel.view, "customers")
            compare(pos.openCustomerListRequest, false)
            // Already open: the request is only cleared.
            pos.openCustomerListRequest = true
            compare(panel.view, "customers")
            compare(pos.openCustomerListRequest, false)
            // The search box takes the focus.
            tryVerify(() => panel.customerSection.searchField.activeFocus)
        }

        function test_search_filters_the_customers() {
            mouseClick(findChild(panel, "cartCustomerSelector"))
            tryVerify(() => panel.customerSection.searchField.activeFocus)
            testSupport.typeText(panel.customerSection.searchField, "Ñique")
            tryCompare(pos.customerList, "customerSearchQuery", "Ñique")
            tryVerify(() => !pos.customerList.isLoadingCustomers && pos.customerList.customers.length === 1)
            compare(pos.customerList.customers[0].name, "Luis Ñique")
        }

        function test_scrolling_to_the_end_loads_the_next_page() {
            PosCartSupport.addCustomers("Cliente de prueba ", 25)
            mouseClick(findChild(panel, "cartCustomerSelector"))
            tryVerify(() => !pos.customerList.isLoadingCustomers && pos.customerList.customers.length === 10)
            const list = panel.customerSection.customerList.list
            waitForRendering(panel)
            list.positionViewAtEnd()
            tryVerify(() => pos.customerList.customers.length === 20, 3000)
        }
    }
}
