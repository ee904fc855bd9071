import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.Cashes

// The cash sessions screen over a real CashesController and database file:
// an administrator's table and cards with their filters and actions, a
// cashier's own session card, the empty state, the report options.
Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: screenComponent
        CashesView { anchors.fill: parent }
    }

    TestCase {
        name: "CashesScreen"
        when: windowShown

        function setSize(w, h) {
            root.width = w
            root.height = h
            Responsive.width = w
            Responsive.height = h
        }

        function init() { setSize(1200, 800) }

        property var screen: null

        function cleanup() {
            // The screen goes before the controller it is bound to.
            if (screen) {
                screen.destroy()
                screen = null
                wait(0)
            }
            CashesSupport.reset()
        }

        function started(admin, sessions, ownOpen) {
            const c = CashesSupport.cashes(admin, sessions, ownOpen === undefined ? true : ownOpen)
            tryCompare(c, "isLoading", false)
            tryCompare(c, "isAdmin", admin)
            tryVerify(() => c.cashes.length === Math.min(sessions, 10))
            return c
        }

        function makeScreen(c) {
            screen = screenComponent.createObject(root, { controller: c })
            verify(screen)
            return screen
        }

        function visibleNamed(parent, name) {
            const found = findChild(parent, name)
            return found !== null && found.visible
        }

        function test_administrator_table_with_pages_and_filters() {
            const c = started(true, 12)
            const screen = makeScreen(c)
            compare(findChild(screen, "cashesTitle").text, "Listado de cajas")
            verify(visibleNamed(screen, "headerOpenCashButton"))
            verify(!visibleNamed(screen, "phoneAddButton"))
            tryVerify(() => visibleNamed(screen, "cashTable"))
            verify(findChild(screen, "cashRow_9") !== null)
            compare(findChild(findChild(screen, "cashRow_0"), "stateBadge").text, "ABIERTA")
            compare(findChild(findChild(screen, "cashRow_1"), "stateBadge").text, "CERRADA")
            // Two pages: the selector shows; a page jump loads page 2.
            compare(c.totalPages, 2)
            verify(visibleNamed(screen, "cashPagination"))
            c.changePage(2)
            tryCompare(c, "currentPage", 2)
            tryVerify(() => c.cashes.length === 2)

            // The filter button toggles the inline panel and its label.
            const filterButton = findChild(screen, "filterButton")
            compare(findChild(screen, "filterButtonLabel").text, "Filtros")
            mouseClick(filterButton)
            tryCompare(c.filters, "showFilters", true)
            compare(findChild(screen, "filterButtonLabel").text, "[-Ver menos]")
            tryVerify(() => findChild(screen, "filterPanel").height > 100)
            // A state choice filters nothing until "Buscar".
            c.filters.selectedState = "0"
            compare(c.cashes.length, 2)
            mouseClick(findChild(screen, "searchFiltersButton"))
            tryCompare(c.filters, "showFilters", false)
            tryVerify(() => c.cashes.length === 10 && c.totalCount === 11, 5000, "rows " + c.cashes.length + " of " + c.totalCount + " " + JSON.stringify(CashesSupport.messages()))
            compare(findChild(screen, "filterButtonLabel").text, "Filtros")
            // "Todos" removes the state filter at the next search.
            c.filters.selectedState = ""
            c.filters.applyFilters()
            tryCompare(c, "totalCount", 12)
        }

        // A range picked in the inline panel, then "Limpiar": the field
        // shows no range, as the list uses none, also when the panel is
        // opened again and after "Buscar".
        function test_clear_empties_the_range_shown_data() {
            return [
                { tag: "opening", field: "openingRange", from: "openingFrom" },
                { tag: "closing", field: "closingRange", from: "closingFrom" },
            ]
        }

        function test_clear_empties_the_range_shown(data) {
            const c = started(true, 3)
            const screen = makeScreen(c)
            const openPanel = () => {
                mouseClick(findChild(screen, "filterButton"))
                tryCompare(c.filters, "showFilters", true)
                // the panel's opening animation over: the field stays put
                const holder = findChild(screen, "filterPanel")
                tryVerify(() => holder.height === findChild(holder, "filterPanelBox").implicitHeight)
                return findChild(holder, data.field)
            }
            let range = openPanel()
            const text = findChild(range, "dateRangeText")
            const empty = text.text
            compare(empty, "Seleccionar rango de fechas")
            mouseClick(findChild(range, "dateRangeTapArea"))
            tryCompare(range.picker, "opened", true)
            range.pickerState.tap(new Date(2026, 11, 1))
            range.pickerState.tap(new Date(2026, 11, 14))
            mouseClick(findChild(range.picker.contentItem, "pickerAccept"))
            tryCompare(range.picker, "visible", false)
            compare(text.text, "01/12/2026 - 14/12/2026")
            verify(!!c.filters.filterDates[data.from])

            mouseClick(findChild(screen, "clearPanelButton"))
            verify(!c.filters.filterDates[data.from])
            compare(text.text, empty)
            tryCompare(c.filters, "showFilters", false)
            range = openPanel()
            compare(findChild(range, "dateRangeText").text, empty)
            mouseClick(findChild(screen, "searchFiltersButton"))
            tryCompare(c.filters, "showFilters", false)
            compare(findChild(range, "dateRangeText").text, empty)
            verify(!c.filters.filterDates[data.from])
        }

        function test_administrator_row_actions() {
            const c = started(true, 3)
            const screen = makeScreen(c)
            tryVerify(() => visibleNamed(screen, "cashTable"))
            // The open session's row offers "Cerrar"; the closed ones do not.
            verify(visibleNamed(findChild(screen, "cashRow_0"), "rowClose"))
            verify(!visibleNamed(findChild(screen, "cashRow_1"), "rowClose"))
            compare(findChild(findChild(screen, "cashRow_1"), "finalBalanceCell").text, "S/ 360.50")

            mouseClick(findChild(findChild(screen, "cashRow_0"), "rowClose"))
            tryVerify(() => CashesSupport.storedState("CAJA-103") === "closed")
            verify(CashesSupport.confirmations().indexOf("¿Estás seguro de cerrar la caja CAJA-103?") >= 0)
            tryVerify(() => CashesSupport.messages().indexOf("Caja cerrada correctamente") >= 0)

            mouseClick(findChild(findChild(screen, "cashRow_2"), "rowDelete"))
            tryVerify(() => CashesSupport.storedState("CAJA-101") === "deleted")
            verify(CashesSupport.confirmations().indexOf("¿Eliminar la caja CAJA-101?") >= 0)
            tryVerify(() => CashesSupport.messages().indexOf("Registro eliminado") >= 0)

            // "Reporte" asks for the options dialog; a choice closes it.
            mouseClick(findChild(findChild(screen, "cashRow_0"), "rowReport"))
            tryCompare(c.reports, "reportOptionsOpen", true)
            compare(c.reports.reportOptionsCash.referenceNumber, "CAJA-103")
            c.reports.closeReportOptions()
            tryCompare(c.reports, "reportOptionsOpen", false)
        }

        function test_administrator_cards_on_a_phone() {
            setSize(400, 800)
            const c = started(true, 3)
            const screen = makeScreen(c)
            verify(visibleNamed(screen, "phoneAddButton"))
            verify(!visibleNamed(screen, "headerOpenCashButton"))
            verify(!visibleNamed(screen, "cashTable"))
            const list = findChild(screen, "cashList")
            tryVerify(() => list.visible && list.count === 3)
            tryVerify(() => list.itemAtIndex(0) !== null && list.itemAtIndex(1) !== null)
            const open = list.itemAtIndex(0)
            const closed = list.itemAtIndex(1)
            compare(findChild(open, "cardState").text, "APERTURADA")
            compare(findChild(closed, "cardState").text, "CERRADA")
            compare(findChild(open, "cardBalance").lineText, "Saldo actual: S/ 100.00")
            compare(findChild(closed, "cardBalance").lineText, "Saldo final: S/ 360.50")
            verify(findChild(closed, "cardSales").visible)
            verify(!findChild(open, "cardSales").visible)
            // Four actions on an open card, three on a closed one.
            const openActions = findChild(open, "cardActions")
            const closedActions = findChild(closed, "cardActions")
            fuzzyCompare(findChild(open, "cardAction_report").width, openActions.width / 4 - 4, 0.5)
            fuzzyCompare(findChild(closed, "cardAction_report").width, closedActions.width / 3 - 4, 0.5)
            verify(!findChild(closed, "cardAction_close").visible)

            // The filter button opens the dialog; its label never changes.
            mouseClick(findChild(screen, "filterButton"))
            compare(findChild(screen, "filterButtonLabel").text, "Filtros")
            compare(c.filters.showFilters, false)

            // The report veil follows the controller.
            verify(!visibleNamed(screen, "reportOverlay"))
        }

        function test_cashier_sees_his_own_session() {
            const c = started(false, 2)
            const screen = makeScreen(c)
            compare(findChild(screen, "cashesTitle").text, "Mi Caja")
            verify(!visibleNamed(screen, "filterButton"))
            verify(!visibleNamed(screen, "headerOpenCashButton"))
            verify(!visibleNamed(screen, "phoneAddButton"))
            tryCompare(c, "contentKind", "card")
            tryVerify(() => visibleNamed(screen, "activeCashWidget"))
            compare(findChild(screen, "summaryTitle").text, "Apertura y cierre")
            compare(findChild(screen, "summaryReference").text, "CAJA-102")
            compare(findChild(screen, "summaryTotal").text, "S/ 100.00")
            compare(findChild(screen, "summarySalesPill").text, "Ventas del turno: S/ 0.00")
            compare(findChild(screen, "summaryMethodYape").text, "S/ 0.00")
            compare(findChild(screen, "summaryOpeningDate").text, "Apertura: 20/01/2026 08:30:00")
            verify(visibleNamed(screen, "closeCashButton"))
            verify(!visibleNamed(screen, "openCashButton"))

            mouseClick(findChild(screen, "closeCashButton"))
            tryVerify(() => CashesSupport.storedState("CAJA-102") === "closed")
            // The newest session, now closed, stays on the card.
            tryCompare(findChild(screen, "summaryTitle"), "text", "Resumen de caja cerrada")
            tryVerify(() => visibleNamed(screen, "openCashButton"))
            verify(visibleNamed(screen, "closingReportButton"))
            verify(!visibleNamed(screen, "closeCashButton"))
            verify(!visibleNamed(screen, "editCashButton"))
            verify(visibleNamed(screen, "summaryClosingDate"))
        }

        function test_cashier_without_sessions() {
            setSize(400, 800)
            const c = CashesSupport.cashes(false, 0)
            tryCompare(c, "isLoading", false)
            const screen = makeScreen(c)
            tryCompare(c, "contentKind", "emptyUser")
            tryVerify(() => visibleNamed(screen, "cashesEmptyUser"))
            compare(findChild(findChild(screen, "cashesEmptyUser"), "emptyMessage").text,
                    "No tienes una caja abierta actualmente.")
            const button = findChild(screen, "emptyOpenCashButton")
            verify(button.visible && button.enabled)
            compare(findChild(button, "openCashLabel").text, "Aperturar Caja")
            // Offline: no pre-check, the form opens at once.
            mouseClick(button)
            tryCompare(c.form, "cashFormDialogOpen", true)
            compare(c.form.isEditing, false)
        }

        function test_administrator_without_matches() {
            const c = started(true, 2)
            const screen = makeScreen(c)
            c.filters.selectedUserId = "12"
            c.filters.applyFilters()
            tryCompare(c, "contentKind", "emptyAdmin")
            tryVerify(() => visibleNamed(screen, "cashesEmptyAdmin"))
            compare(findChild(findChild(screen, "cashesEmptyAdmin"), "emptyMessage").text, "No se encontraron cajas.")
        }
    }
}
