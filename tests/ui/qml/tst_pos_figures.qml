import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.PosView

// The sale screen's figures are read whole at every size: the widest sample
// figures (S/ 99999.99, stock 100000) in the item table and in the item
// cards are never cut and never wider than their cell, the headers are
// whole, a stock never touches the price before it, and a table that
// cannot fit scrolls sideways with its bar shown.
Item {
    id: root
    width: 800
    height: 1200

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: viewComponent
        PosView { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "PosFigures"
        when: windowShown

        property var controller: null
        property var view: null

        function startView(w, h) {
            root.width = w
            root.height = h
            controller = PosViewSupport.start({})
            view = createTemporaryObject(viewComponent, root, { controller: controller })
            verify(view !== null)
            tryCompare(controller.cashGate, "isCheckingCash", false)
            // the widest figures on the favourite cola
            PosViewSupport.setItemFigures(PosViewSupport.colaId, 99999.99, 99999.99, 100000)
            controller.refreshAll()
        }
        function whole(text, what) {
            verify(text !== null, "no text for " + what)
            verify(!text.truncated, what + " is cut: \"" + text.text + "\"")
            verify(text.contentWidth <= text.width + 0.5,
                   what + " (" + text.text + ") is " + text.contentWidth + " wide in a cell of " + text.width)
        }
        function rowOfCola() {
            return controller.catalogue.filteredItems.indexOfItem(PosViewSupport.colaId)
        }

        function test_item_table_figures_data() {
            return [
                { tag: "phone 400", w: 400, h: 800 },
                { tag: "tablet 800", w: 800, h: 1200 },
                { tag: "desktop 1920", w: 1920, h: 1080 },
            ]
        }
        function test_item_table_figures(data) {
            startView(data.w, data.h)
            // and a name longer than its column on a phone
            PosViewSupport.addItems("Detergente en polvo concentrado 900 g", 1)
            controller.refreshAll()
            controller.catalogue.currentTabIndex = controller.settings.productsTabIndex
            const table = findChild(view, "productsPage")
            tryCompare(table, "visible", true)
            tryVerify(() => rowOfCola() >= 0 && controller.catalogue.filteredItems.get(rowOfCola()).stock === 100000)
            waitForRendering(view)
            const row = findChild(table, "tableRow_" + rowOfCola())
            verify(row !== null)
            tryCompare(findChild(row, "rowStock"), "text", "100000.0")
            compare(findChild(row, "rowPrice").text, "S/ 99999.99")
            compare(findChild(row, "rowPurchase").text, "S/ 99999.99")
            for (const name of ["rowPrice", "rowStock", "rowPurchase"])
                whole(findChild(row, name), name)
            for (const name of ["headerName", "headerUnit", "headerPrice", "headerStock", "headerPurchase"])
                whole(findChild(table, name), name)
            // A stock never reads as the end of the price before it: it
            // starts a clear gap after the price's last digit, on every row
            // and in the titles.
            const gapAfterPrice = (price, stock, what) => {
                const priceEnd = price.x + price.width // right-aligned
                const stockStart = stock.horizontalAlignment === Text.AlignRight
                                 ? stock.x + stock.width - stock.contentWidth : stock.x
                verify(stockStart - priceEnd >= 10,
                       what + ": stock starts " + (stockStart - priceEnd) + " px after the price")
            }
            gapAfterPrice(findChild(table, "headerPrice"), findChild(table, "headerStock"), "titles")
            // A name ("Detergente en polvo 900 g") stays within its column:
            // its text ends a clear gap before the unit.
            const gapBeforeUnit = (name, unit, what) => {
                const nameEnd = name.x + name.leftPadding + Math.min(name.contentWidth, name.width - name.leftPadding)
                verify(unit.x - nameEnd >= 10, what + ": \"" + name.text + "\" ends " + (unit.x - nameEnd) + " px before the unit")
            }
            for (let i = 0; i < controller.catalogue.filteredItems.count; ++i) {
                const r = findChild(table, "tableRow_" + i)
                if (r) {
                    gapAfterPrice(findChild(r, "rowPrice"), findChild(r, "rowStock"), "row " + i)
                    gapBeforeUnit(findChild(r, "rowName"), findChild(r, "rowUnit"), "row " + i)
                }
            }
            // every column can be reached: the table is as wide as its
            // columns, and scrolls sideways with the bar shown when wider
            // than the screen gives it
            const rows = findChild(table, "tableRows")
            verify(rows.contentWidth >= findChild(row, "rowPurchase").x + findChild(row, "rowPurchase").width)
            compare(findChild(table, "tableSideways").policy,
                    rows.contentWidth > rows.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
            // A table wider than the screen shows the side cue, its arrow
            // level with the titles; moved to its end by the arrow, the
            // last title is whole in view.
            const cue = findChild(table, "sideScrollCue")
            verify(cue !== null, "no side cue")
            if (rows.contentWidth > rows.width + 1) {
                const arrow = findChild(cue, "sideScrollRight")
                verify(cue.moreRight && arrow.visible, "columns cut with no arrow")
                const header = findChild(table, "tableHeader")
                const c = arrow.mapToItem(header, 0, arrow.height / 2)
                verify(c.y >= 0 && c.y <= header.height, "arrow at " + c.y + ", titles 0.." + header.height)
                for (let i = 0; i < 10 && cue.moreRight; ++i) {
                    mouseClick(arrow)
                    tryVerify(() => !cue.sliding)
                }
                verify(!cue.moreRight, "the arrow did not reach the end")
                const last = findChild(table, "headerPurchase")
                const p = last.mapToItem(rows, 0, 0)
                verify(p.x >= 0 && p.x + last.width <= rows.width + 0.5,
                       "P. Compra from " + p.x + " to " + (p.x + last.width) + ", " + rows.width + " shown")
            } else {
                verify(!cue.moreRight)
            }
        }

        function test_item_card_figures_data() {
            return [
                { tag: "phone 400", w: 400, h: 800 },
                { tag: "tablet 800", w: 800, h: 1200 },
            ]
        }
        function test_item_card_figures(data) {
            startView(data.w, data.h)
            controller.catalogue.currentTabIndex = 2
            const grid = findChild(view, "favoritesGrid")
            // the cola's card
            function colaCard() {
                for (let i = 0; i < 10; ++i) {
                    const card = findChild(grid, "itemCard_" + i)
                    if (card && card.item && card.itemId === PosViewSupport.colaId)
                        return card
                }
                return null
            }
            tryVerify(() => colaCard() !== null && colaCard().visible && colaCard().item.stock === 100000)
            waitForRendering(view)
            const card = colaCard()
            compare(findChild(card, "cardPrice").text, "S/ 99999.99")
            compare(findChild(card, "cardStock").text, "Stock: 100000")
            compare(findChild(card, "cardPurchase").text, "Compra: S/ 99999.99")
            for (const name of ["cardPrice", "cardStock", "cardPurchase"]) {
                const text = findChild(card, name)
                whole(text, name)
                // and inside the card
                const right = text.mapToItem(card, text.width, 0).x
                verify(right <= card.width, name + " reaches " + right + " in a card of " + card.width)
            }
        }
    }
}
