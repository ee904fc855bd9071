import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Quotations
import Pos.Test.Frame

// The quotation screens on an 800-wide tablet, with the sidebar of the
// frame: every amount of the list and every figure of the lines table is
// read whole, in view, and the delete button of each line lies inside the
// table's view; the columns past the right edge are reached through a
// sideways scrollbar that shows.
Item {
    id: root
    width: 800
    height: 1200

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    DialogHost { id: host }

    // The frame on the quotations' entry of the documents menu, without a
    // sync button.
    readonly property LayoutController frame: FrameSupport.frame({ route: "/quotations", sync: false, companyName: "Ñandú",
                                                                   establishmentName: "Tienda" })

    Component { id: listComponent; QuotationsView { anchors.fill: parent } }
    Component { id: formComponent; QuotationFormView { anchors.fill: parent } }

    TestCase {
        id: test
        name: "QuotationsTabletFigures"
        when: windowShown
        property var view: null

        function cleanup() {
            if (view)
                view.destroy()
            view = null
            wait(0)
            QuotationsSupport.close()
        }

        // The visible items under `item` whose text satisfies `match`.
        function textsUnder(item, match) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                if (child.text !== undefined && typeof child.text === "string" && match(child.text))
                    found.push(child)
                found = found.concat(textsUnder(child, match))
            }
            return found
        }
        function namedUnder(item, name) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    found.push(child)
                found = found.concat(namedUnder(child, name))
            }
            return found
        }
        // The Flickable that scrolls `item` sideways.
        function sidewaysOf(item) {
            for (let p = item.parent; p; p = p.parent)
                if (p.contentX !== undefined && p.flickableDirection === Flickable.HorizontalFlick)
                    return p
            return null
        }
        function insideView(item, port) {
            const left = item.mapToItem(port, 0, 0).x
            return left >= -0.5 && left + item.width <= port.width + 0.5
        }
        function isWhole(label, what) {
            verify(!label.truncated, what + " cut: " + label.text)
            verify(label.implicitWidth <= label.width + 0.5,
                   what + " wider than its cell: " + label.text + " (" + label.implicitWidth + " in " + label.width + ")")
        }

        function test_listAmountsWholeInViewAndColumnsReachable() {
            QuotationsSupport.start({ totals: [1534.5, 99999.99, 86.5] })
            const controller = QuotationsSupport.openList()
            view = createTemporaryObject(listComponent, root, { controller: controller, layout: root.frame })
            verify(view)
            const table = findChild(view, "quotationTable")
            tryCompare(table, "count", 3)
            waitForRendering(table)
            const port = sidewaysOf(table)
            verify(port)
            for (const amount of ["S/ 1534.50", "S/ 99999.99", "S/ 86.50"]) {
                const labels = textsUnder(table, (t) => t === amount)
                compare(labels.length, 1, amount + " shown once")
                isWhole(labels[0], amount)
                verify(insideView(labels[0], port), amount + " inside the table's view")
            }
            // Columns past the right edge: the sideways scrollbar shows, and
            // scrolling to its end brings the last column into view.
            const lastHeading = textsUnder(table, (t) => t === "Sincronizado")[0]
            verify(lastHeading)
            if (!insideView(lastHeading, port)) {
                const bar = port.ScrollBar.horizontal
                verify(bar && bar.visible && bar.policy === ScrollBar.AlwaysOn, "a sideways scrollbar shown")
                port.contentX = port.contentWidth - port.width
                verify(insideView(lastHeading, port), "the last column reached")
            }
        }

        function test_lineFiguresWholeAndDeleteButtonsInView() {
            QuotationsSupport.start({ count: 0, keypad: false })
            const controller = QuotationsSupport.openForm({ mode: "create" })
            view = createTemporaryObject(formComponent, root, { controller: controller })
            verify(view)
            QuotationsSupport.addLineAt(1, 1, 99999.99)
            QuotationsSupport.addLineAt(3, 12, 4.2)
            const table = findChild(view, "linesTable")
            tryVerify(() => table.visible)
            tryCompare(controller.lines, "lineCount", 2)
            waitForRendering(table)
            const figures = textsUnder(table, (t) => t.startsWith("S/ "))
            // Unit price and total of each line.
            compare(figures.length, 4)
            for (const label of figures) {
                isWhole(label, "figure")
                verify(insideView(label, table), label.text + " inside the table's view")
            }
            verify(figures.some((l) => l.text.indexOf("99999.99") >= 0))
            const removes = namedUnder(table, "removeLine")
            compare(removes.length, 2)
            for (const button of removes)
                verify(insideView(button, table), "the delete button lies inside the table's view")
        }
    }
}
