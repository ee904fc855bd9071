pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The products tab: the current item page as a table (48-pixel rows) whose
// highlighted row the arrow keys move and Enter adds to the cart, and a
// footer that pages. The rows, the highlighted row and the paging are the
// controller's; the table keeps only its focus and its scroll position.
// Opening the tab leaves the focus in the search field (which steers the
// highlight too); the table takes it when a row is tapped. Keys pass on
// after the table has acted, so the screen's shortcuts see them too.
FocusScope {
    id: root
    objectName: "productTable"

    required property PosController controller
    readonly property var rows: controller ? controller.catalogue.filteredItems : []
    readonly property int rowCount: rows ? rows.count : 0
    // The highlighted row (kept here: the controller has no field for it).
    property int selectedIndex: 0
    readonly property bool showPurchasePrice: controller ? controller.settings.showPurchasePrice : false
    readonly property int rowHeight: 48
    // Column widths by weight: name 4, unit 1, sale price 2, stock 1 and
    // purchase price 2, after the 30-pixel number column. The figures
    // (prices and stock) are right-aligned, so a stock never starts right
    // after the price before it: between them lie at least the column
    // spacing and the stock column's room. A column is
    // never narrower than its header and its widest figure on the page, so
    // an amount or a stock is always shown whole; the name takes what is
    // left, and when even that is too little the table scrolls sideways.
    readonly property int fontSize: width < 520 ? 12 : 13
    readonly property int columnCount: showPurchasePrice ? 5 : 4
    readonly property real spacingTotal: 30 + 8 + 6 * columnCount
    readonly property real weightUnit: (width - spacingTotal) / (showPurchasePrice ? 10 : 8)
    readonly property real minimumNameWidth: 120
    // The widest text of each column (header included), bold, plus room.
    property var needs: ({ unit: 0, price: 0, stock: 0, purchase: 0 })
    function stockText(stock) {
        const s = stock !== undefined && stock !== null ? Number(stock) : 0
        return Number.isInteger(s) ? s.toFixed(1) : String(s)
    }
    function priceText(value) { return Money.text(value ? value : 0) }
    function unitText(item) { return item ? (item.unitTypeDescription || item.unitTypeId || "NIU") : "" }
    function measureColumns() {
        const pad = 6
        let unit = boldMetrics.advanceWidth("Und"), price = boldMetrics.advanceWidth("P. Venta")
        let stock = boldMetrics.advanceWidth("Stock"), purchase = boldMetrics.advanceWidth("P. Compra")
        let unitWanted = unit
        for (let i = 0; i < rowCount; ++i) {
            const item = rows.get(i)
            if (!item)
                continue
            price = Math.max(price, boldMetrics.advanceWidth(priceText(item.price)))
            stock = Math.max(stock, boldMetrics.advanceWidth(stockText(item.stock)))
            purchase = Math.max(purchase, boldMetrics.advanceWidth(priceText(item.purchasePrice)))
            unitWanted = Math.max(unitWanted, boldMetrics.advanceWidth(unitText(item)))
        }
        // A long unit name may be cut, but not below its header and a
        // short unit ("Unidad").
        unit = Math.max(unit, Math.min(unitWanted, boldMetrics.advanceWidth("Unidad")))
        needs = { unit: Math.ceil(unit + pad), price: Math.ceil(price + pad), stock: Math.ceil(stock + pad),
                  purchase: Math.ceil(purchase + pad) }
    }
    readonly property real unitWidth: Math.max(weightUnit, needs.unit)
    readonly property real priceWidth: Math.max(weightUnit * 2, needs.price)
    readonly property real stockWidth: Math.max(weightUnit, needs.stock)
    readonly property real purchaseWidth: showPurchasePrice ? Math.max(weightUnit * 2, needs.purchase) : 0
    readonly property real figuresWidth: unitWidth + priceWidth + stockWidth + purchaseWidth
    readonly property real nameWidth: Math.max(minimumNameWidth, width - spacingTotal - figuresWidth)
    // The whole row; wider than the table when the columns do not fit.
    readonly property real tableWidth: Math.max(width, spacingTotal + nameWidth + figuresWidth)
    readonly property alias list: list

    FontMetrics { id: boldMetrics; font.pixelSize: root.fontSize; font.bold: true }
    onFontSizeChanged: Qt.callLater(measureColumns)
    onShowPurchasePriceChanged: Qt.callLater(measureColumns)
    Component.onCompleted: measureColumns()
    Connections {
        target: root.rows
        ignoreUnknownSignals: true
        function onModelReset() { Qt.callLater(root.measureColumns) }
        function onDataChanged() { Qt.callLater(root.measureColumns) }
    }

    function rowAt(index) {
        return rows.get(index)
    }
    function selectRow(index) {
        if (index < 0 || index >= rowCount)
            return
        controller.itemPicker.quickAddToCartFromTable(rowAt(index).itemId)
    }
    // The list moved by a drag, a flick, the wheel or its scroll bar since
    // the highlight last moved: a resize then leaves it where it is.
    property bool movedByHand: false
    // Where the list shows the highlighted row when it stands at `from`
    // (the distance scrolled from its first row): unchanged while the row
    // shows whole; else scrolled by whole rows, so that the top row always
    // shows whole, as little as needed (the list's end aside).
    function highlightPlace(from) {
        const top = selectedIndex * rowHeight
        if (top < from)
            return top
        if (top + rowHeight <= from + list.height)
            return from
        const whole = Math.ceil((top + rowHeight - list.height) / rowHeight) * rowHeight
        const end = Math.max(0, rowCount * rowHeight - list.height)
        return Math.min(top, whole, end)
    }
    // Keeps the highlighted row in view as the keys move it (animated).
    function followHighlight() {
        if (!list.visible || rowCount === 0 || list.height <= 0)
            return
        const from = list.contentY - list.originY
        const target = highlightPlace(from)
        if (target === from)
            return
        scroll.stop()
        scroll.from = list.contentY
        scroll.to = list.originY + target
        scroll.start()
    }
    // After a resize the list stands where this size puts it, whatever
    // sizes came before: at its first row, or as far down by whole rows as
    // the highlighted row needs. Not animated (an animation started for a
    // passing size would end after the next one).
    function placeForSize() {
        if (movedByHand || rowCount === 0 || list.height <= 0)
            return
        scroll.stop()
        list.contentY = list.originY + highlightPlace(0)
    }

    onSelectedIndexChanged: {
        movedByHand = false
        followHighlight()
    }
    // The rows change with the item pages only, which place the highlight
    // (below).
    onRowCountChanged: Qt.callLater(measureColumns)

    NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 100; easing.type: Easing.InOutQuad }

    Keys.onPressed: (event) => {
        if (event.isAutoRepeat && event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        if (event.key === Qt.Key_Down) {
            if (root.selectedIndex < root.rowCount - 1)
                root.selectedIndex = root.selectedIndex + 1
        } else if (event.key === Qt.Key_Up) {
            if (root.selectedIndex >= 1)
                root.selectedIndex = root.selectedIndex - 1
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.selectRow(root.selectedIndex)
        }
        // never consumed: the screen's own handler sees every key
        event.accepted = false
    }

    // A new item page (another page, search, category or tab) puts the
    // highlight back on the first row. The page shown read again (a write
    // elsewhere added, removed or moved products) keeps it on the same
    // product, or on the nearest row when that product left the page.
    Connections {
        target: root.controller ? root.controller.catalogue : null
        function onItemsPageShown(reloaded) {
            if (!reloaded)
                root.movedByHand = false
            root.selectedIndex = root.controller.catalogue.rowAfterPage(root.selectedIndex)
        }
    }

    component Cell: Text {
        property bool highlighted: false
        height: parent ? parent.height : 0
        font.pixelSize: root.fontSize
        font.bold: highlighted
        color: Theme.text
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "tableHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            color: Theme.skeletonBase
            clip: true
            Row {
                // follows the rows when the table scrolls sideways
                x: -list.contentX
                width: root.tableWidth
                height: parent.height
                spacing: 6
                Item { width: 30; height: 1 }
                Cell { objectName: "headerName"; text: "Nombre"; highlighted: true; width: root.nameWidth }
                Cell { objectName: "headerUnit"; text: "Und"; highlighted: true; width: root.unitWidth }
                Cell { objectName: "headerPrice"; text: "P. Venta"; highlighted: true; width: root.priceWidth; horizontalAlignment: Text.AlignRight }
                Cell { objectName: "headerStock"; text: "Stock"; highlighted: true; width: root.stockWidth; horizontalAlignment: Text.AlignRight }
                Cell { objectName: "headerPurchase"; visible: root.showPurchasePrice; text: "P. Compra"; highlighted: true; width: root.purchaseWidth; horizontalAlignment: Text.AlignRight }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "tableEmpty"
                visible: root.rowCount === 0
                anchors.centerIn: parent
                text: "No se encontraron productos"
                color: Theme.textSecondary
                font.pixelSize: 14
            }

            ListView {
                id: list
                objectName: "tableRows"
                visible: root.rowCount > 0
                anchors.fill: parent
                clip: true
                model: root.rows
                boundsBehavior: Flickable.StopAtBounds
                // Sideways too when the columns need more than the width,
                // with the bar always shown and the side cue over the cut.
                contentWidth: root.tableWidth
                flickableDirection: contentWidth > width ? Flickable.HorizontalAndVerticalFlick : Flickable.VerticalFlick
                ScrollBar.vertical: ScrollBar {
                    onPressedChanged: if (pressed) root.movedByHand = true
                }
                ScrollBar.horizontal: ScrollBar {
                    objectName: "tableSideways"
                    policy: list.contentWidth > list.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                onHeightChanged: root.placeForSize()
                onMovementStarted: root.movedByHand = true

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property var model
                    readonly property var item: model
                    readonly property bool highlighted: index === root.selectedIndex
                    objectName: "tableRow_" + index
                    width: root.tableWidth
                    height: root.rowHeight
                    color: highlighted ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.2)
                                       : (index % 2 === 1 ? Theme.background : Theme.surface)

                    Rectangle {
                        visible: row.highlighted
                        width: 4
                        height: parent.height
                        color: Theme.primary
                    }
                    TapHandler {
                        onTapped: {
                            root.selectedIndex = row.index
                            root.selectRow(row.index)
                            root.forceActiveFocus()
                        }
                    }
                    Row {
                        anchors.fill: parent
                        spacing: 6
                        Cell {
                            width: 30
                            horizontalAlignment: Text.AlignHCenter
                            text: row.index + 1
                            color: Theme.grey
                            highlighted: row.highlighted
                        }
                        // A long name takes a second line, then is cut,
                        // always a clear gap before the unit.
                        Cell {
                            objectName: "rowName"
                            width: root.nameWidth
                            rightPadding: 8
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            text: row.item && row.item.description ? row.item.description : "Sin nombre"
                            highlighted: row.highlighted
                        }
                        Cell {
                            objectName: "rowUnit"
                            width: root.unitWidth
                            text: root.unitText(row.item)
                            highlighted: row.highlighted
                        }
                        Cell {
                            objectName: "rowPrice"
                            horizontalAlignment: Text.AlignRight
                            width: root.priceWidth
                            text: root.priceText(row.item ? row.item.price : 0)
                            highlighted: row.highlighted
                            color: row.highlighted ? Theme.primary : Theme.text
                        }
                        Cell {
                            objectName: "rowStock"
                            horizontalAlignment: Text.AlignRight
                            width: root.stockWidth
                            text: root.stockText(row.item ? row.item.stock : 0)
                            highlighted: row.highlighted
                        }
                        Cell {
                            objectName: "rowPurchase"
                            horizontalAlignment: Text.AlignRight
                            visible: root.showPurchasePrice
                            width: root.purchaseWidth
                            text: root.priceText(row.item ? row.item.purchasePrice : 0)
                            highlighted: row.highlighted
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "tableFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: Theme.background
            Rectangle { width: parent.width; height: 1; color: Theme.border }
            Row {
                anchors.centerIn: parent
                spacing: 10
                Text {
                    objectName: "tableTotal"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Total " + (root.controller ? root.controller.catalogue.totalItems : 0)
                    font.pixelSize: 13
                    color: Theme.text
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: pageSize.implicitWidth + 12
                    height: 26
                    radius: 4
                    border.color: Theme.border
                    color: Theme.surface
                    Text { id: pageSize; anchors.centerIn: parent; text: "50"; font.pixelSize: 12 }
                }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "/página"; font.pixelSize: 13; color: Theme.text }
                ToolButton {
                    objectName: "tablePrevious"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    enabled: root.controller ? root.controller.catalogue.currentPage >= 2 : false
                    contentItem: Icon { name: "chevron-left"; size: 16; color: parent.enabled ? Theme.text : Theme.controlBorder }
                    onClicked: root.controller.catalogue.changePage(root.controller.catalogue.currentPage - 1)
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(28, pageText.implicitWidth + 12)
                    height: 28
                    radius: 6
                    color: Theme.primary
                    Text {
                        id: pageText
                        objectName: "tablePage"
                        anchors.centerIn: parent
                        text: root.controller ? root.controller.catalogue.currentPage : 1
                        color: Theme.surface
                        font.bold: true
                        font.pixelSize: 13
                    }
                }
                ToolButton {
                    objectName: "tableNext"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    enabled: root.controller ? root.controller.catalogue.currentPage < root.controller.catalogue.totalPages : false
                    contentItem: Icon { name: "chevron-right"; size: 16; color: parent.enabled ? Theme.text : Theme.controlBorder }
                    onClicked: root.controller.catalogue.changePage(root.controller.catalogue.currentPage + 1)
                }
            }
        }
    }

    // Columns cut at the right edge sit behind a fade and an arrow level
    // with the titles, as in the other tables; the cue covers the titles
    // and the rows, never the footer.
    SideScrollCue {
        x: 0
        y: 0
        width: root.width
        height: Math.max(0, root.height - 48)
        visible: list.visible
        flickable: list
        headerHeight: 40
        rowsBottom: 40 + Math.min(list.height, list.contentHeight)
        fadeColor: Theme.surface
    }
}
