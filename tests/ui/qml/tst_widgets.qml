import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The page selector, the search box, the buttons and the dropdown.
Item {
    id: root
    width: 1000
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component { id: paginationComponent; FloatingPagination { y: 20; width: 600 } }
    Component { id: searchComponent; GenericSearchField { x: 20; y: 100; width: 400; hint: "Buscar producto" } }
    Component { id: buttonComponent; CustomButton { x: 20; y: 200; width: 300; text: "Iniciar sesión" } }
    Component {
        id: dropdownComponent
        GenericDropdown {
            x: 20; y: 300; width: 300
            label: "Establecimiento"
            options: [ { id: 1, description: "Oficina principal" }, { id: 2, description: "Sucursal Norte" } ]
        }
    }
    Component { id: signalSpy; SignalSpy {} }
    // A list of `rows` rows of 50 under a header of 40, 400 high, kept by a
    // ScrollKeeper through reloadWith(), which puts `count` rows in place of
    // them as a controller's in-place reload does.
    Component {
        id: keptListComponent
        Item {
            id: kept
            width: 300
            height: 400
            property int rows: 30
            readonly property alias list: list
            readonly property QtObject reloads: QtObject {
                signal rowsReloadingInPlace()
                signal rowsReloadedInPlace()
            }
            function reloadWith(count) {
                reloads.rowsReloadingInPlace()
                rows = count
                reloads.rowsReloadedInPlace()
            }
            ListView {
                id: list
                anchors.fill: parent
                model: kept.rows
                header: Item { width: 300; height: 40 }
                delegate: Rectangle { width: 300; height: 50 }
                ScrollKeeper { view: list; source: kept.reloads }
            }
        }
    }

    TestCase {
        name: "Widgets"
        when: windowShown

        // A list scrolled to its end, reloaded in place: once the rows are in
        // place it shows the end of fewer rows, or its top when they no
        // longer fill it, never the space past them; with more rows it stays
        // where it was. (Offsets from the top: a header of 40, rows of 50, a
        // list 400 high.)
        function test_scroll_keeper_stays_within_the_rows_data() {
            return [
                { tag: "fewer rows than before", rows: 12, offset: 40 + 12 * 50 - 400 },
                { tag: "fewer rows than fit", rows: 3, offset: 0 },
                { tag: "more rows", rows: 40, offset: 40 + 30 * 50 - 400 },
            ]
        }
        function test_scroll_keeper_stays_within_the_rows(data) {
            const kept = createTemporaryObject(keptListComponent, root)
            const list = kept.list
            list.contentY = list.originY + list.contentHeight - list.height
            compare(list.contentY - list.originY, 40 + 30 * 50 - 400)
            kept.reloadWith(data.rows)
            compare(list.contentY - list.originY, data.offset)
        }

        function test_pagination_hidden_for_one_page_or_none() {
            for (const total of [0, 1]) {
                const pager = createTemporaryObject(paginationComponent, root, { currentPage: 1, totalPages: total })
                verify(!pager.visible)
            }
        }

        function test_pagination_reports_pages() {
            const pager = createTemporaryObject(paginationComponent, root, { currentPage: 1, totalPages: 2 })
            const requested = createTemporaryObject(signalSpy, root, { target: pager, signalName: "pageRequested" })
            verify(pager.visible)
            const previous = findChild(pager, "pagePrevious")
            verify(!previous.enabled)
            mouseClick(previous)
            compare(requested.count, 0)
            mouseClick(findChild(pager, "pageNext"))
            compare(requested.signalArguments[0][0], 2)
            // Tapping the current page reports it again.
            mouseClick(findChild(pager, "page_1"))
            compare(requested.signalArguments[1][0], 1)
        }

        function test_pagination_window() {
            const pager = createTemporaryObject(paginationComponent, root, { currentPage: 5, totalPages: 10 })
            compare(pager.pages, [1, 0, 4, 5, 6, 0, 10])
            for (const page of [1, 4, 5, 6, 10])
                verify(findChild(pager, "page_" + page).visible, "page " + page)
            verify(!findChild(pager, "page_2"))
            verify(findChild(pager, "pageNext").enabled)
            pager.currentPage = 10
            verify(!findChild(pager, "pageNext").enabled)
            compare(pager.pages, [1, 0, 8, 9, 10])
        }

        function test_search_reports_each_change() {
            const search = createTemporaryObject(searchComponent, root)
            const changed = createTemporaryObject(signalSpy, root, { target: search, signalName: "changed" })
            const clear = findChild(search, "searchClear")
            verify(!clear.visible)
            verify(!search.activeFocus) // it never takes the focus by itself
            mouseClick(search)
            keyClick(Qt.Key_A)
            compare(search.query, "a")
            compare(changed.count, 1)
            testSupport.typeText(search, "ñ")
            compare(search.query, "añ")
            compare(changed.count, 2)
            verify(clear.visible)
            let queryAtReport = null
            search.changed.connect(() => { if (queryAtReport === null) queryAtReport = search.query })
            mouseClick(clear)
            compare(changed.count, 3)
            compare(queryAtReport, "")
            compare(search.text, "")
            verify(!clear.visible)
            // Emptied from outside: the clear button goes too.
            keyClick(Qt.Key_B)
            verify(clear.visible)
            search.query = ""
            verify(!clear.visible)
        }

        function test_button_ignores_presses_while_loading() {
            const button = createTemporaryObject(buttonComponent, root)
            const clicked = createTemporaryObject(signalSpy, root, { target: button, signalName: "clicked" })
            const spinner = findChild(button, "buttonSpinner")
            verify(!spinner.visible)
            button.loading = true
            tryCompare(spinner, "opacity", 1)
            mouseClick(button)
            compare(clicked.count, 0)
            button.loading = false
            tryCompare(spinner, "visible", false)
            mouseClick(button)
            compare(clicked.count, 1)
        }

        function test_dropdown_hint_and_choice() {
            const dropdown = createTemporaryObject(dropdownComponent, root)
            const chosen = createTemporaryObject(signalSpy, root, { target: dropdown, signalName: "chosen" })
            compare(dropdown.combo.displayText, "Seleccionar")
            dropdown.value = 2
            compare(dropdown.combo.displayText, "Sucursal Norte")
            dropdown.combo.activated(0)
            compare(chosen.signalArguments[0][0], 1)
        }
    }
}
