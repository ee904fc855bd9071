import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Documents

// Every figure of the documents, cash sessions and customers lists is shown
// whole: in the tables of an 800-wide window (the area beside the menu) and
// in the phone cards, with the longest figures a shop has (S/ 99999.99, an
// eleven-digit RUC, a twelve-digit telephone), a figure's text is never
// elided, never wider than its cell, and in the tables never off the edge
// of what the table shows; columns that do not fit are behind a visible
// sideways cue.
Item {
    id: root
    width: 800
    height: 1200

    // The table area of an 800-wide window: the menu takes 85 pixels and
    // the screen's margins 16 on each side.
    readonly property real tableWidth: 684

    readonly property string longAmount: "S/ 99999.99"
    readonly property string longRuc: "20456789123"
    readonly property string longPhone: "987654321012"

    function documentRow(i) {
        return {
            typeName: "Nota de Venta", label: "NV01-" + (100000 + i), customer: "Inversiones y Servicios Generales del Sur S.A.C.",
            date: "31/12/2026", time: "11:59 PM", total: root.longAmount, taxed: root.longAmount, igv: "S/ 15254.23",
            typeIcon: "description", cardColor: "#006A71",
            state: { text: "POR ANULAR", color: "#FFB703", background: "#FFF8E1", border: "#FFE082" },
            sync: { text: "PENDIENTE CAMBIOS", color: "#9ACBD0", background: "#E0F2F1", border: "#B2DFDB", icon: "sync_problem", tooltip: "" }
        }
    }
    function cashRow(i, open) {
        return {
            id: i, referenceNumber: "CAJA-" + (1000 + i), user: "Zoila Ñique Huamán", state: open,
            openingText: "31/12/2026 23:59", closingText: open ? "" : "31/12/2026 23:59",
            beginningBalanceText: root.longAmount, balanceText: root.longAmount, salesText: root.longAmount, sales: 99999.99
        }
    }
    function customerRow(i) {
        return {
            id: i, name: "DISTRIBUIDORA COMERCIAL LOS ANDES DEL SUR S.A.C.", tradeName: "LOS ANDES",
            identityDocumentTypeId: "6", number: root.longRuc, telephone: root.longPhone,
            email: "ventas.mayoristas@distribuidoralosandes.com.pe", address: "Av. Los Andes 1234, Urb. Santa Catalina, La Victoria, Lima"
        }
    }

    QtObject {
        id: cashController
        property int totalPages: 3
        property int currentPage: 1
        property var reports: QtObject { function showReportOptions(id) {} function requestShareReport(id) {} }
        property var closing: QtObject { function requestCloseCash(id) {} function requestDeleteCash(id) {} }
        function changePage(page) {}
    }
    QtObject {
        id: customerController
        property int totalPages: 3
        property int currentPage: 1
        property bool isLoadingMore: false
        property var customers: [root.customerRow(1), root.customerRow(2)]
        function toCustomerForm(id) {}
        function deleteCustomer(id) {}
        function changePage(page) {}
        function scrolled(a, b, c) {}
        function refresh() {}
        signal scrollOffsetRequested(real delta)
    }

    QtObject {
        id: summaryController
        property var summaryAmounts: ({ salesText: "S/99,999.99", totalText: "S/100,099.99", openingText: "S/100.00",
                                        cashText: "S/99,999.99", yapeText: "S/99,999.99", plinText: "S/99,999.99" })
        property var form: QtObject { property bool isCheckingOpenCash: false; function openCashForm(id) {} }
        property var reports: cashController.reports
        property var closing: cashController.closing
    }

    Component { id: documentTable; DocumentTable {} }
    Component { id: activeCash; ActiveCashWidget { controller: summaryController } }
    Component { id: cashTable; CashTable { controller: cashController } }
    Component { id: customerGrid; CustomerGrid { controller: customerController } }
    Component { id: documentCard; DocumentCard {} }
    Component { id: cashCard; CashCard { controller: cashController } }

    TestCase {
        name: "FiguresFit"
        when: windowShown

        function setSize(w, h) {
            Responsive.width = w
            Responsive.height = h
        }
        function cleanup() {
            setSize(800, 1200)
            DocumentsSupport.close()
        }

        // Every item named `name` under `parent`.
        function allNamed(parent, name) {
            const found = []
            const walk = (item) => {
                if (!item)
                    return
                if (item.objectName === name)
                    found.push(item)
                const children = item.children || []
                for (let i = 0; i < children.length; ++i)
                    walk(children[i])
            }
            walk(parent)
            return found
        }

        // Whole: not elided, on one line, within its cell and, when `view`
        // is given, within the part of the table that is shown.
        function checkWhole(label, expected, view, tag) {
            compare(label.text, expected, tag)
            verify(!label.truncated, tag + ": elided")
            compare(label.lineCount, 1, tag + ": wrapped")
            const room = label.width - label.leftPadding - label.rightPadding
            verify(label.contentWidth <= room + 0.5,
                   tag + ": " + label.contentWidth + " wider than its cell " + room)
            if (view) {
                const p = label.mapToItem(view, label.leftPadding, 0)
                verify(p.x >= 0 && p.x + label.contentWidth <= view.width + 0.5,
                       tag + ": ends at " + (p.x + label.contentWidth) + ", out of the " + view.width + " shown")
            }
        }

        function test_tables_at_800_data() {
            return [
                { tag: "documents", component: "documents", figures: [["totalCell", "longAmount"]], last: "Sincronizado" },
                { tag: "cash sessions", component: "cashes",
                  figures: [["openingBalanceCell", "longAmount"], ["finalBalanceCell", "longAmount"]], last: "Acciones" },
                { tag: "customers", component: "customers",
                  figures: [["customerRowNumber", "longRuc"], ["customerRowTelephone", "longPhone"]], last: "Acciones" }
            ]
        }

        function test_tables_at_800(data) {
            setSize(800, 1200)
            let table = null
            if (data.component === "documents") {
                const rows = [root.documentRow(1), root.documentRow(2)]
                // The rows are laid over a real controller's, with the longest figures.
                const controller = DocumentsSupport.open(0, "all")
                table = createTemporaryObject(documentTable, root, { width: root.tableWidth, height: 600, rows: rows, totalPages: 3,
                                                                     controller: controller })
            } else if (data.component === "cashes") {
                table = createTemporaryObject(cashTable, root, { width: root.tableWidth, height: 600,
                                                                 cashes: [root.cashRow(1, true), root.cashRow(2, false)] })
            } else {
                table = createTemporaryObject(customerGrid, root, { width: root.tableWidth, height: 600 })
            }
            verify(table)
            waitForRendering(table)
            for (const f of data.figures) {
                const labels = allNamed(table, f[0])
                verify(labels.length >= 2, data.tag + ": " + f[0] + " found " + labels.length)
                for (const label of labels)
                    checkWhole(label, root[f[1]], table, data.tag + " " + f[0])
            }
            // A column that does not fit is behind the cue.
            const titles = allNamed(table, "").filter((i) => i.text === data.last && i.width > 0)
            verify(titles.length > 0, data.tag + ": header " + data.last)
            const title = titles[0]
            const end = title.mapToItem(table, title.width, 0).x
            if (end > table.width + 0.5) {
                const cues = allNamed(table, "sideScrollCueRight")
                verify(cues.length === 1 && cues[0].visible, data.tag + ": " + data.last + " hidden with no cue")
            }
        }

        // The tablet "Mi Caja" card: the sales summary's title never runs
        // into its amount, and each method's amount is whole.
        function test_cash_summary_header_data() {
            return [{ tag: "tablet", w: 800, h: 1200, width: 660 }, { tag: "phone", w: 400, h: 800, width: 376 },
                    { tag: "desktop", w: 1920, h: 1080, width: 1700 }]
        }
        function test_cash_summary_header(data) {
            setSize(data.w, data.h)
            const card = createTemporaryObject(activeCash, root, { width: data.width, cash: root.cashRow(1, true) })
            verify(card)
            waitForRendering(card)
            const title = allNamed(card, "summaryTitleLabel")[0]
            const sales = allNamed(card, "summarySales")[0]
            verify(title && sales)
            const t = title.mapToItem(card, 0, 0)
            const a = sales.mapToItem(card, 0, 0)
            const beside = t.x + title.contentWidth <= a.x + 0.5
            const below = a.y >= t.y + title.height - 0.5
            verify(beside || below, "title ends at " + (t.x + title.contentWidth) + ", amount starts at " + a.x)
            verify(!sales.truncated)
            for (const name of ["summaryMethodEfectivo", "summaryMethodYape", "summaryMethodPlin"]) {
                const m = allNamed(card, name)[0]
                verify(m.contentWidth <= m.width + 0.5, name + " cut")
            }
        }

        function test_phone_cards() {
            setSize(400, 800)
            const doc = createTemporaryObject(documentCard, root, { width: 368, height: 300, row: root.documentRow(1) })
            verify(doc)
            const cash = createTemporaryObject(cashCard, root, { width: 368, cash: root.cashRow(1, true) })
            verify(cash)
            const customers = createTemporaryObject(customerGrid, root, { width: 400, height: 800 })
            verify(customers)
            waitForRendering(customers)

            // Document card: the three amounts beside their labels.
            const amounts = allNamed(doc, "amountValue")
            compare(amounts.length, 3)
            for (const a of amounts) {
                verify(!a.truncated, "document card amount elided")
                const p = a.mapToItem(doc, 0, 0)
                verify(p.x >= 0 && p.x + a.contentWidth <= doc.width, "document card amount out of the card")
            }
            // Cash card: the balances and the sales.
            const values = allNamed(cash, "infoValue").filter((v) => v.text === root.longAmount && v.visible)
            compare(values.length, 3)
            for (const v of values)
                checkWhole(v, root.longAmount, cash, "cash card")
            // Customer card: the document number and the telephone, whole.
            tryVerify(() => allNamed(customers, "customerCardTelephone").length > 0)
            const phone = allNamed(customers, "customerCardTelephone")[0]
            verify(!phone.truncated, "customer card telephone elided")
            compare(phone.text, root.longPhone)
            const doc2 = allNamed(customers, "customerCardDocument")[0]
            verify(!doc2.truncated, "customer card document elided")
            compare(doc2.text, "RUC: " + root.longRuc)
        }
    }
}
