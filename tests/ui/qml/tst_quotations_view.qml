import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Quotations
import Pos.Test.Frame

// The quotations list over the real controller and the sample shop's
// database: the table on wide screens and cards on phones, the filter
// button by device, a failed first load.
Item {
    id: root
    width: 1366
    height: 900

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    DialogHost { id: host }

    // The frame with no menu (nobody signed in) and no sync button.
    readonly property LayoutController frame: FrameSupport.frame({ signedIn: false, sync: false, companyName: "Ñandú",
                                                                   establishmentName: "Tienda" })

    Component { id: viewComponent; QuotationsView { anchors.fill: parent } }

    TestCase {
        id: test
        name: "QuotationsView"
        when: windowShown
        property var view: null

        function cleanup() {
            if (view)
                view.destroy()
            view = null
            wait(0)
            QuotationsSupport.close()
            // A message a test left up would take the next test's first
            // press, as it takes a person's.
            host.snackbar.hide()
            tryCompare(findChild(host.snackbar, "snackbar"), "visible", false)
        }

        function open(options, w, h) {
            root.width = w
            root.height = h
            QuotationsSupport.start(options)
            const controller = QuotationsSupport.openList()
            view = createTemporaryObject(viewComponent, root, { controller: controller, layout: root.frame })
            verify(view)
            return controller
        }

        function test_desktopTableAndInlineFilters() {
            const controller = open({ count: 3 }, 1366, 900)
            const table = findChild(view, "quotationTable")
            verify(table)
            tryCompare(table, "count", 3)
            const filterButton = findChild(view, "filterButton")
            compare(filterButton.text, "Filtros")
            mouseClick(filterButton)
            verify(controller.filters.showFilters)
            compare(filterButton.text, "[-Ver menos]")
            const number = findChild(view, "numberFilter")
            tryVerify(() => number.visible && number.height > 0)
            mouseClick(filterButton)
            verify(!controller.filters.showFilters)
            // One page only: no page selector.
            compare(findChild(view, "pager").visible, false)
        }

        function test_phoneCardsAndFilterDialog() {
            const controller = open({ count: 2 }, 400, 800)
            const cards = findChild(view, "quotationCards")
            verify(cards)
            tryCompare(cards, "count", 2)
            // The shop's own language on every size: on a phone the plus
            // alone, "Agregar" its tip.
            compare(findChild(view, "addButton").Accessible.name, "Agregar")
            controller.filters.showFilters = true
            const filterButton = findChild(view, "filterButton")
            compare(filterButton.text, "Filtros")
            compare(findChild(view, "inlineFilters").open, false)
            mouseClick(filterButton)
            tryVerify(() => view.filterDialog.opened)
            view.filterDialog.close()
        }

        // The "Estado" field reads its hint and every state whole: in the
        // phone's filter dialog and in the inline panel.
        function test_stateFieldReadsWhole_data() {
            return [
                { tag: "phone 420", w: 420, h: 860, phone: true },
                { tag: "phone 360", w: 360, h: 740, phone: true },
                { tag: "tablet 1280", w: 1280, h: 800, phone: false },
                { tag: "desktop 1920", w: 1920, h: 1080, phone: false },
            ]
        }
        function test_stateFieldReadsWhole(data) {
            const controller = open({ count: 1 }, data.w, data.h)
            mouseClick(findChild(view, "filterButton"))
            let field
            if (data.phone) {
                tryVerify(() => view.filterDialog.opened)
                field = findChild(view.filterDialog.contentItem, "dialogStateFilter")
            } else {
                field = findChild(view, "stateFilter")
                tryVerify(() => findChild(view, "inlineFilters").height >= findChild(view, "inlineFiltersColumn").implicitHeight)
            }
            verify(field)
            const shown = field.combo.contentItem
            for (const state of [""].concat(controller.filters.stateTypes.map(s => s.id))) {
                controller.filters.selectedStateTypeId = state
                waitForRendering(field)
                verify(shown.text !== "" && !shown.truncated, "\"" + shown.text + "\" is cut in a field " + field.width + " wide")
            }
            compare(field.combo.displayText, controller.filters.stateTypes[2].description)
            if (data.phone)
                view.filterDialog.close()
        }

        // A row's "Ver Items" (the table's action) opens the lines dialog of
        // that quotation; closing the dialog closes it for the list too.
        function test_rowActionShowsTheLinesDialog() {
            const controller = open({ count: 1 }, 1366, 900)
            tryCompare(findChild(view, "quotationTable"), "count", 1)
            let table = findChild(view, "quotationTable")
            while (table && table.pageRequested === undefined)
                table = table.parent
            table.action(controller.filteredQuotations[0].id, "view_items")
            const dialog = findChild(view, "quotationItemsDialog")
            tryVerify(() => dialog.opened)
            verify(controller.itemsDetail.open)
            tryCompare(controller.itemsDetail, "loading", false)
            verify(controller.itemsDetail.chip.startsWith("COT-"))
            compare(controller.itemsDetail.totalText, "S/ 5.00")
            dialog.close()
            tryVerify(() => !controller.itemsDetail.open)
        }

        // A range picked, then "Limpiar": the field shows no range, as the
        // list uses none, also when the panel (or dialog) is opened again
        // and after "Buscar" / "Aplicar Filtros".
        function test_clearEmptiesTheRangeShown_data() {
            return [
                { tag: "inline panel", w: 1366, h: 900, phone: false },
                { tag: "phone dialog", w: 400, h: 800, phone: true },
            ]
        }

        function unset(date) { return !date || isNaN(date.getTime()) }

        function test_clearEmptiesTheRangeShown(data) {
            const controller = open({ count: 2 }, data.w, data.h)
            const filterButton = findChild(view, "filterButton")
            const openFilters = () => {
                mouseClick(filterButton)
                if (data.phone) {
                    tryVerify(() => view.filterDialog.opened)
                    return findChild(view.filterDialog.contentItem, "dialogDateFilter")
                }
                // the panel's opening animation over: the field stays put
                const panel = findChild(view, "inlineFilters")
                tryVerify(() => panel.height === findChild(view, "inlineFiltersColumn").implicitHeight + 24)
                return findChild(view, "dateFilter")
            }
            let dates = openFilters()
            const text = findChild(dates, "dateRangeText")
            const empty = text.text
            compare(empty, "Seleccionar rango de fechas")
            mouseClick(findChild(dates, "dateRangeTapArea"))
            tryCompare(dates.picker, "opened", true)
            dates.pickerState.tap(new Date(2026, 11, 1))
            dates.pickerState.tap(new Date(2026, 11, 14))
            mouseClick(findChild(dates.picker.contentItem, "pickerAccept"))
            tryCompare(dates.picker, "visible", false)
            compare(text.text, "01/12/2026 - 14/12/2026")
            verify(!unset(controller.filters.startDate))

            mouseClick(findChild(data.phone ? view.filterDialog.contentItem : view, data.phone ? "dialogClear" : "clearFilters"))
            verify(unset(controller.filters.startDate))
            verify(unset(controller.filters.endDate))
            compare(text.text, empty)

            // Opened again, then searched: still no range shown.
            if (data.phone) {
                tryVerify(() => !view.filterDialog.visible)
                dates = openFilters()
                compare(findChild(dates, "dateRangeText").text, empty)
                mouseClick(findChild(view.filterDialog.contentItem, "dialogApply"))
                tryVerify(() => !view.filterDialog.visible)
                dates = openFilters()
                compare(findChild(dates, "dateRangeText").text, empty)
                view.filterDialog.close()
            } else {
                mouseClick(filterButton)
                tryVerify(() => !findChild(view, "inlineFilters").visible)
                dates = openFilters()
                compare(findChild(dates, "dateRangeText").text, empty)
                mouseClick(findChild(view, "searchFilters"))
                compare(findChild(dates, "dateRangeText").text, empty)
            }
            verify(unset(controller.filters.startDate))
        }

        function test_failedFirstLoadShowsEmptyPanelWithError() {
            const controller = open({ count: 1, dropTable: true }, 1366, 900)
            compare(controller.isLoading, false)
            const empty = findChild(view, "emptyState")
            tryVerify(() => empty.visible)
            const error = findChild(view, "loadError")
            verify(error.text.startsWith("Error al cargar cotizaciones: "))
        }

        // Quotations stored on a till while the list is scrolled down: one
        // more row, read in place, and the cards or the table stay where
        // they were (a replaced model otherwise sends them to the top).
        function test_aQuotationStoredElsewhereKeepsTheListWhereItWas_data() {
            return [
                { tag: "phone cards", w: 400, h: 800, list: "quotationCards" },
                { tag: "table", w: 1366, h: 600, list: "quotationTable" },
            ]
        }
        function test_aQuotationStoredElsewhereKeepsTheListWhereItWas(data) {
            const controller = open({ count: 15 }, data.w, data.h)
            const list = findChild(view, data.list)
            verify(list)
            tryVerify(() => list.count >= 15 && list.contentHeight > list.height)
            list.contentY = list.originY + list.contentHeight - list.height
            const scrolled = list.contentY
            verify(scrolled > list.originY)
            QuotationsSupport.storeElsewhere(1)
            tryCompare(controller, "quotationCount", 16)
            compare(list.contentY, scrolled)
            compare(controller.firstLoadedPage, 1)
        }
    }
}
