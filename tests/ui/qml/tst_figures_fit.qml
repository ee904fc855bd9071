import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Documents
import Pos.Tests.Cashes
import Pos.Tests.People
import Pos.Test.Frame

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

    // The frame's menu and top bar, for the tables inside the real frame:
    // the documents menu on its "N. Ventas" entry.
    readonly property LayoutController frameLayout: FrameSupport.frame({ route: "/documents", arguments: { mode: "notes" } })

    // A screen's body inside the frame: the screen's 16-pixel margins.
    Component {
        id: framed
        ResponsiveLayout {
            anchors.fill: parent
            layout: root.frameLayout
            readonly property alias holder: holder
            Item { id: holder; anchors.fill: parent; anchors.margins: 16 }
        }
    }

    Component { id: documentTable; DocumentTable {} }
    Component { id: activeCash; ActiveCashWidget {} }
    Component { id: cashTable; CashTable {} }
    Component { id: customerGrid; CustomerGrid {} }
    Component { id: documentCard; DocumentCard {} }
    Component { id: cashCard; CashCard {} }

    TestCase {
        name: "FiguresFit"
        when: windowShown

        // A cashier's controller whose open session sold S/ 99999.99 in
        // cash, by Yape and by Plin (the summary card's longest figures).
        function cashController() {
            CashesSupport.prepare(false, 1)
            CashesSupport.addSales("CAJA-101", 99999.99, 99999.99, 99999.99)
            const c = CashesSupport.start()
            tryCompare(c, "isLoading", false)
            tryVerify(() => c.summaryAmounts.yapeText === root.longAmount, 5000, JSON.stringify(c.summaryAmounts))
            return c
        }

        // A real customers controller over two stored customers with the
        // longest figures.
        function customerController() {
            const columns = {
                name: "DISTRIBUIDORA COMERCIAL LOS ANDES DEL SUR S.A.C.", trade_name: "LOS ANDES",
                identity_document_type_id: "6", number: root.longRuc, telephone: root.longPhone,
                email: "ventas.mayoristas@distribuidoralosandes.com.pe",
                address: "Av. Los Andes 1234, Urb. Santa Catalina, La Victoria, Lima"
            }
            const controller = PeopleSupport.customers(0, [columns, columns])
            tryCompare(controller, "isLoading", false)
            tryVerify(() => controller.customers.length === 2)
            return controller
        }

        function setSize(w, h) {
            Responsive.width = w
            Responsive.height = h
        }
        // Each support keeps its own database: the next case starts clean.
        function cleanup() {
            setSize(800, 1200)
            DocumentsSupport.close()
            CashesSupport.reset()
            PeopleSupport.reset()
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
                table = createTemporaryObject(cashTable, root, { width: root.tableWidth, height: 600, controller: cashController(),
                                                                 cashes: [root.cashRow(1, true), root.cashRow(2, false)] })
            } else {
                table = createTemporaryObject(customerGrid, root, { width: root.tableWidth, height: 600,
                                                                     controller: customerController() })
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
            const card = createTemporaryObject(activeCash, root, { width: data.width, controller: cashController(),
                                                                   cash: root.cashRow(1, true) })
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
            const cash = createTemporaryObject(cashCard, root, { width: 368, controller: cashController(),
                                                                 cash: root.cashRow(1, true) })
            verify(cash)
            const customers = createTemporaryObject(customerGrid, root, { width: 400, height: 800,
                                                                      controller: customerController() })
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
            // Document card: with the longest sync badge the five actions
            // are whole inside the card and clear of the badge.
            const badgeText = allNamed(doc, "syncText")[0]
            verify(badgeText)
            const badge = badgeText.parent.parent
            const b = badge.mapToItem(doc, 0, 0)
            for (const name of ["viewItemsButton", "pdfButton", "ticketButton", "paymentsButton", "shareButton"]) {
                const button = allNamed(doc, name)[0]
                verify(button, name)
                const p = button.mapToItem(doc, 0, 0)
                verify(p.x >= 0 && p.x + button.width <= doc.width + 0.5 && p.y >= 0 && p.y + button.height <= doc.height + 0.5,
                       "document card " + name + " at " + p.x + ".." + (p.x + button.width) + " of " + doc.width)
                const apart = p.x >= b.x + badge.width || p.y >= b.y + badge.height || p.y + button.height <= b.y
                verify(apart, "document card " + name + " drawn over the sync badge")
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
    
        // Inside the real frame of an 800-wide window: the customers table
        // fits whole; the arrow of a table wider than its card sits level
        // with the column titles (never over a row's buttons or below the
        // last row), and once the table is moved to its end by the arrow,
        // the last column's title and every row's last control are whole in
        // view and clear of the fade.
        function test_tables_in_the_frame_data() {
            return [
                { tag: "documents", component: "documents", last: "Sincronizado", cells: ["syncBadge"] },
                { tag: "cash sessions", component: "cashes", last: "Acciones", cells: ["rowReport", "rowDelete"] },
                { tag: "customers", component: "customers", last: "Acciones", cells: ["customerRowDelete"], fits: true }
            ]
        }
        function test_tables_in_the_frame(data) {
            setSize(800, 1200)
            const frame = createTemporaryObject(framed, root, { width: 800, height: 1200 })
            verify(frame)
            const holder = frame.holder
            tryVerify(() => holder.width > 0)
            compare(holder.width, 684)
            let table = null
            const size = { width: holder.width, height: holder.height }
            if (data.component === "documents") {
                size.rows = [root.documentRow(1), root.documentRow(2)]
                size.totalPages = 3
                size.controller = DocumentsSupport.open(0, "all")
                table = createTemporaryObject(documentTable, holder, size)
            } else if (data.component === "cashes") {
                size.cashes = [root.cashRow(1, true), root.cashRow(2, false)]
                size.controller = cashController()
                table = createTemporaryObject(cashTable, holder, size)
            } else {
                size.controller = customerController()
                table = createTemporaryObject(customerGrid, holder, size)
            }
            verify(table)
            waitForRendering(table)
            const cue = allNamed(table, "sideScrollCue")[0]
            verify(cue, data.tag + ": no cue")
            const flick = cue.flickable
            const titles = allNamed(table, "").filter((i) => i.text === data.last && i.width > 0)
            verify(titles.length > 0, data.tag + ": header " + data.last)
            const title = titles[0]
            const header = title.parent.parent
            const right = allNamed(cue, "sideScrollRight")[0]

            if (data.fits)
                verify(flick.contentWidth <= flick.width + 0.5,
                       data.tag + ": " + flick.contentWidth + " wide, " + flick.width + " shown")
            // The arrow, level with the column titles.
            if (cue.moreRight) {
                const h = header.mapToItem(table, 0, 0)
                const c = right.mapToItem(table, 0, right.height / 2)
                verify(c.y >= h.y && c.y <= h.y + header.height,
                       data.tag + ": arrow at " + c.y + ", titles from " + h.y + " to " + (h.y + header.height))
            }
            // To the end with the arrow.
            for (let i = 0; i < 10 && cue.moreRight; ++i) {
                mouseClick(right)
                tryVerify(() => !cue.sliding)
            }
            verify(!cue.moreRight, data.tag + ": the arrow did not reach the end")

            const fade = cue.moreLeft ? allNamed(cue, "sideScrollCueLeft")[0].width : 0
            const clear = (item, what) => {
                const p = item.mapToItem(flick, 0, 0)
                verify(p.x >= fade - 0.5 && p.x + item.width <= flick.width + 0.5,
                       data.tag + ": " + what + " from " + p.x + " to " + (p.x + item.width)
                       + ", clear view from " + fade + " to " + flick.width)
            }
            clear(title, "title " + data.last)
            verify(!title.truncated, data.tag + ": title " + data.last + " elided")
            for (const name of data.cells) {
                const cells = allNamed(table, name).filter((i) => i.visible)
                verify(cells.length >= 2, data.tag + ": " + name + " found " + cells.length)
                for (const cell of cells)
                    clear(cell, name)
            }
        }
    }
}
