import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Documents

// The documents screen over the real DocumentsController and the sample
// shop's database: cards on a phone, the paged table on larger screens, the
// filters in both forms, the row menu, the format chooser and the dialogs.
Item {
    id: root
    width: 1366
    height: 900

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    DialogHost { id: host }

    Component { id: viewComponent; DocumentsView { anchors.fill: parent } }
    Component { id: syncBadgeComponent; SyncBadge {} }

    TestCase {
        id: test
        name: "DocumentsView"
        when: windowShown

        property var view: null
        property var controller: null

        function init() {
            // A message of the last test would cover the top of the screen.
            host.snackbar.hide()
        }
        function cleanup() {
            if (view)
                view.destroy()
            view = null
            controller = null
            wait(0)
            DocumentsSupport.close()
        }

        function openScreen(width, height, count, mode) {
            root.width = width
            root.height = height
            controller = DocumentsSupport.open(count, mode || "all")
            tryCompare(controller, "isLoading", false)
            view = createTemporaryObject(viewComponent, root, { controller: controller })
            verify(view)
            return view
        }

        function find(name) {
            const item = findChild(view, name)
            verify(item, name)
            return item
        }

        function test_phone_shows_cards_and_the_filter_dialog() {
            openScreen(400, 800, 3)
            compare(find("documentsTitle").text, "Documentos")
            const grid = find("documentGrid")
            verify(grid.visible)
            tryCompare(grid, "count", 3)
            verify(!find("documentTable").visible)
            const card = findChild(grid, "cardLabel")
            compare(card.text, "B001-3")

            // The filter button never opens the inline panel on a phone.
            const filter = find("filterButton")
            compare(filter.text, "Filtros")
            mouseClick(filter)
            tryCompare(view.filterDialog, "visible", true)
            verify(!controller.filters.showFilters)
            compare(filter.text, "Filtros")
            view.filterDialog.close()
        }

        function test_card_pdf_choice_closes_the_chooser_then_opens_the_pdf() {
            openScreen(400, 800, 1)
            const grid = find("documentGrid")
            tryCompare(grid, "count", 1)
            mouseClick(findChild(grid, "pdfButton"))
            tryCompare(view.optionsDialog, "opened", true)
            compare(DocumentsSupport.openedFiles().length, 0)
            const a4 = findChild(view.optionsDialog.contentItem, "option_pdf")
            verify(a4)
            mouseClick(a4)
            verify(!view.optionsDialog.visible)
            tryVerify(() => DocumentsSupport.openedFiles().length === 1)
            verify(DocumentsSupport.openedFiles()[0].endsWith("B001-1.pdf"))
            tryCompare(controller.files, "isProcessing", false)
        }

        function test_table_pages_and_inline_filters() {
            openScreen(1366, 900, 12)
            const table = find("documentTable")
            verify(table.visible)
            verify(!find("documentGrid").visible)
            const rows = find("documentRows")
            tryCompare(rows, "count", 10)
            const pagination = find("pagination")
            verify(pagination.visible)

            controller.changePage(2)
            tryCompare(rows, "count", 2)
            compare(controller.currentPage, 2)

            // The inline panel opens and the button reads "[-Ver menos]".
            const filter = find("filterButton")
            mouseClick(filter)
            verify(controller.filters.showFilters)
            compare(filter.text, "[-Ver menos]")
            // The panel has opened (a 300 ms size animation).
            const panel = find("inlineFilters")
            const column = find("inlineFiltersColumn")
            tryVerify(() => panel.height === column.implicitHeight + 24)
            const type = find("typeFilter")
            type.chosen("03")
            compare(controller.filters.selectedDocumentTypeId, "03")
            compare(controller.filters.selectedSeries, "B001")
            mouseClick(find("searchButton"))
            tryCompare(controller, "totalCount", 6)
            compare(controller.currentPage, 1)
            verify(!controller.filters.showFilters)
        }

        // Sales stored or annulled elsewhere: the table reads its page again
        // in place and stays where it was scrolled.
        function test_a_change_elsewhere_keeps_the_table_where_it_was() {
            openScreen(1366, 500, 10)
            const rows = find("documentRows")
            tryCompare(rows, "count", 10)
            tryVerify(() => rows.contentHeight > rows.height)
            rows.contentY = rows.originY + rows.contentHeight - rows.height
            const scrolled = rows.contentY
            verify(scrolled > rows.originY)
            DocumentsSupport.renumberElsewhere(9, 99)
            tryVerify(() => controller.rows.some(row => row.label === "B001-99"))
            compare(rows.contentY, scrolled)
            compare(controller.currentPage, 1)
        }

        // A range picked in the inline filters, then "Limpiar": the field
        // no longer shows the range the list has stopped using.
        function test_clear_empties_the_date_range_shown() {
            openScreen(1366, 900, 3)
            mouseClick(find("filterButton"))
            const panel = find("inlineFilters")
            const column = find("inlineFiltersColumn")
            tryVerify(() => panel.height === column.implicitHeight + 24)
            const dates = find("dateFilter")
            const text = findChild(dates, "dateRangeText")
            const empty = text.text
            mouseClick(findChild(dates, "dateRangeTapArea"))
            tryCompare(dates.picker, "opened", true)
            dates.pickerState.tap(new Date(2024, 2, 3))
            dates.pickerState.tap(new Date(2024, 2, 9))
            mouseClick(findChild(dates.picker.contentItem, "pickerAccept"))
            tryCompare(dates.picker, "visible", false)
            verify(text.text !== empty)
            verify(!isNaN(controller.filters.startDate.getTime()))
            mouseClick(find("clearButton"))
            verify(!controller.filters.startDate || isNaN(controller.filters.startDate.getTime()))
            compare(dates.startDate, null)
            compare(dates.endDate, null)
            compare(text.text, empty)
        }

        function test_notes_mode_hides_the_type_filter() {
            openScreen(1366, 900, 4, "notes")
            compare(find("documentsTitle").text, "N. Ventas")
            controller.filters.showFilters = true
            verify(!find("typeFilter").visible)
            tryCompare(find("documentRows"), "count", 2)
        }

        function test_row_menu_opens_the_lines_dialog() {
            openScreen(1366, 900, 2)
            const rows = find("documentRows")
            tryCompare(rows, "count", 2)
            controller.handleDocumentAction(controller.rows[0].id, "view_items")
            const dialog = findChild(view, "documentItemsDialog")
            verify(dialog)
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "itemsCount").text, "1 item")
            compare(findChild(dialog.contentItem, "itemsTotal").text, "S/ 11.80")
            mouseClick(findChild(dialog.contentItem, "itemsClose"))
            tryCompare(dialog, "visible", false)
            verify(!controller.dialogs.documentItems.open)
        }

        // A sale arriving while a row's menu is open puts a new row at the
        // top of the full page (the rows are read again in place, the menu
        // stays open): the chosen entry still acts on the document the menu
        // was opened on, not on the one now shown in its row.
        function test_row_menu_acts_on_its_document_after_the_rows_shift() {
            openScreen(1366, 900, 10)
            tryCompare(controller, "rowCount", 10)
            compare(controller.rows[0].label, "NV01-10")
            const rows = find("documentRows")
            tryCompare(rows, "count", 10)
            tryVerify(() => rows.itemAtIndex(0) !== null)
            const first = rows.itemAtIndex(0)
            mouseClick(findChild(first, "rowMenuButton"))
            const menu = findChild(first, "rowMenu")
            tryCompare(menu, "opened", true)

            DocumentsSupport.addNewestElsewhere(99)
            tryCompare(findChild(first, "labelCell"), "text", "NV01-99")
            compare(controller.rowCount, 10)
            verify(menu.opened, "the open menu outlived the rows read again")

            let entry = null
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).objectName === "menu_view_payments")
                    entry = menu.itemAt(i)
            }
            verify(entry)
            mouseClick(entry)
            tryVerify(() => controller.dialogs.paymentSummary.open === true)
            compare(controller.dialogs.paymentSummary.label, "NV01-10")
        }

        // The lines and the payments dialogs: the title on the left, the
        // close button at the dialog's right edge, on a phone and wider.
        function test_dialog_close_button_at_the_right_edge_data() {
            const rows = []
            for (const size of [[420, 860], [1280, 800]]) {
                rows.push({ tag: "lines " + size[0], w: size[0], h: size[1], action: "view_items",
                            dialog: "documentItemsDialog", close: "itemsClose" })
                rows.push({ tag: "payments " + size[0], w: size[0], h: size[1], action: "view_payments",
                            dialog: "paymentSummaryDialog", close: "paymentsClose" })
            }
            return rows
        }
        function test_dialog_close_button_at_the_right_edge(data) {
            openScreen(data.w, data.h, 2)
            tryCompare(controller, "rowCount", 2)
            controller.handleDocumentAction(controller.rows[0].id, data.action)
            const dialog = findChild(view, data.dialog)
            tryCompare(dialog, "opened", true)
            const close = findChild(dialog.contentItem, data.close)
            const right = close.mapToItem(dialog.contentItem, close.width, 0).x
            verify(Math.abs(right - dialog.availableWidth) <= 1,
                   "the close button ends at " + right + " in a dialog " + dialog.availableWidth + " wide inside")
            mouseClick(close)
            tryCompare(dialog, "visible", false)
        }

        // Contrast of two colours, the translucent one taken over white.
        function contrast(a, b) {
            function over(c) { return [c.r * c.a + (1 - c.a), c.g * c.a + (1 - c.a), c.b * c.a + (1 - c.a)] }
            function lum(c) {
                const ch = (v) => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
                const rgb = over(c)
                return 0.2126 * ch(rgb[0]) + 0.7152 * ch(rgb[1]) + 0.0722 * ch(rgb[2])
            }
            const la = lum(a), lb = lum(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }

        // Every sync state's text reads on its pale pill, the pale teal of
        // pending changes included.
        function test_sync_badge_text_reads_on_its_pill_data() {
            return [
                { tag: "synced", color: "#4CAF50" },
                { tag: "pending-create", color: "#2196F3" },
                { tag: "pending-update", color: "#9ACBD0" },
                { tag: "pending-delete", color: "#F44336" }
            ]
        }
        function test_sync_badge_text_reads_on_its_pill(data) {
            const fill = Qt.color(data.color)
            const badge = createTemporaryObject(syncBadgeComponent, root, {
                info: { text: "ESTADO", color: data.color, icon: "cloud_done",
                        background: Qt.rgba(fill.r, fill.g, fill.b, 0.15), border: Qt.rgba(fill.r, fill.g, fill.b, 0.30) } })
            verify(badge)
            const text = findChild(badge, "syncText")
            verify(contrast(text.color, badge.color) >= 4.5,
                   data.tag + ": " + contrast(text.color, badge.color).toFixed(2))
        }

        function test_empty_list_shows_the_empty_state() {
            openScreen(800, 1200, 0)
            verify(find("documentsEmpty").visible)
            verify(!find("documentsSkeleton").visible)
            verify(!find("loadErrorText").visible)
        }
    }
}
