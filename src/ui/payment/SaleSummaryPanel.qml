pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The sale at a glance beside the payment form: the customer, the cart's
// lines as a table and the totals box.
Rectangle {
    id: root

    property string customerName
    // The cart's lines, a model with the roles title, quantity, unitTypeId,
    // unitLabel, unitPrice and total.
    property var lines: null
    // A sales note shows only the total.
    property bool showTaxes: true
    property string subtotalText
    property string igvText
    property string totalText

    // The table's width class by the screen width: 0 narrow (below 600),
    // 1 medium (below 800), 2 wide.
    readonly property int widthClass: Responsive.width < 600 ? 0 : (Responsive.width < 800 ? 1 : 2)
    // Weights: quantity, unit, product, unit price (header / rows), total.
    readonly property var headerWeights: [[1, 1, 3, 0, 2], [1, 1, 3, 2, 2], [2, 2, 5, 2, 3]][widthClass]
    readonly property var rowWeights: [[1, 1, 3, 0, 2], [1, 1, 3, 2, 2], [2, 2, 5, 3, 3]][widthClass]
    readonly property var headerLabels: [["Cant", "Und", "Producto", "", "Total"],
                                         ["Cant", "Und", "Producto", "P.Uni", "Total"],
                                         ["Cant.", "Und.", "Producto", "P. Unit.", "Total"]][widthClass]
    // One step smaller again in a pane too narrow for the class's size
    // (a portrait tablet's 2 of 5), so the product keeps some room.
    readonly property int tableFontSize: Math.min([12, 13, 14][widthClass], width < 400 ? 12 : 14)
    readonly property var alignments: [Text.AlignHCenter, Text.AlignHCenter, Text.AlignLeft, Text.AlignRight, Text.AlignRight]

    // The widest quantity, unit price and total shown so far (the lines
    // report theirs): those columns are never narrower, so an amount is read
    // whole at the table's size; the product column gives up the room.
    property var figureNeeds: [0, 0, 0, 0, 0]
    FontMetrics { id: figureMetrics; font.pixelSize: root.tableFontSize; font.weight: Font.DemiBold }
    function noteFigures(cells) {
        const needs = figureNeeds.slice()
        let grown = false
        for (const column of [0, 3, 4]) {
            const need = Math.ceil(figureMetrics.advanceWidth(cells[column]) + 6)
            if (need > needs[column]) {
                needs[column] = need
                grown = true
            }
        }
        if (grown)
            figureNeeds = needs
    }
    onTableFontSizeChanged: figureNeeds = [0, 0, 0, 0, 0]
    function columnWidth(weights, column, total) {
        const sum = weights.reduce((a, b) => a + b, 0)
        const byWeight = c => total * weights[c] / sum
        const figure = c => weights[c] > 0 ? Math.max(byWeight(c), figureNeeds[c]) : 0
        if (column === 0 || column === 3 || column === 4)
            return figure(column)
        if (column === 1)
            return byWeight(1)
        // the product: what the others leave
        return Math.max(40, total - figure(0) - byWeight(1) - figure(3) - figure(4))
    }
    // A quantity as the shortest decimal that reads back the same, always
    // with a fractional part: 3 as "3.0", 2.5 as "2.5".
    function quantityText(value) {
        const n = Number(value)
        return Number.isInteger(n) ? n.toFixed(1) : String(n)
    }
    function money(value) {
        return Money.text(value)
    }

    color: Theme.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            objectName: "summaryCustomer"
            Layout.fillWidth: true
            text: "Cliente: " + root.customerName
            font.pixelSize: 16
            font.bold: true
            color: Theme.text
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Rectangle {
            objectName: "summaryHeader"
            Layout.fillWidth: true
            implicitHeight: 40
            color: Theme.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            Row {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Repeater {
                    model: 5
                    delegate: Label {
                        required property int index
                        objectName: "summaryHeader_" + index
                        visible: root.headerWeights[index] > 0
                        width: root.columnWidth(root.headerWeights, index, headerRow.width)
                        height: headerRow.height
                        text: root.headerLabels[index]
                        font.pixelSize: root.tableFontSize
                        font.bold: true
                        color: Theme.text
                        horizontalAlignment: root.alignments[index]
                        verticalAlignment: Text.AlignVCenter
                        // A narrow pane shrinks the text before cutting it.
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        elide: Text.ElideRight
                        leftPadding: 2
                        rightPadding: 2
                    }
                }
            }
        }

        ListView {
            id: lineList
            objectName: "summaryLines"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.lines
            ScrollBar.vertical: ScrollBar { }
            delegate: Item {
                id: line
                required property int index
                required property var title
                required property var quantity
                required property var unitTypeId
                required property var unitLabel
                required property var unitPrice
                required property var total
                objectName: "summaryLine_" + index
                width: lineList.width
                height: Math.max(40, lineRow.implicitHeight + 14)
                // The unit: its code, else the line's own unit text.
                readonly property var cells: [root.quantityText(quantity),
                                              unitTypeId ? unitTypeId : (unitLabel ? unitLabel : ""),
                                              title ? title : "",
                                              root.money(unitPrice ? unitPrice : 0),
                                              root.money(total)]
                onCellsChanged: root.noteFigures(cells)
                Component.onCompleted: root.noteFigures(cells)
                Row {
                    id: lineRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    Repeater {
                        model: 5
                        delegate: Label {
                            required property int index
                            objectName: "cell_" + index
                            visible: root.rowWeights[index] > 0
                            width: root.columnWidth(root.rowWeights, index, lineRow.width)
                            anchors.verticalCenter: lineRow.verticalCenter
                            text: line.cells[index] !== undefined ? line.cells[index] : ""
                            font.pixelSize: root.tableFontSize
                            font.weight: index === 4 ? Font.DemiBold : Font.Normal
                            color: Theme.text
                            horizontalAlignment: root.alignments[index]
                            wrapMode: index === 2 ? Text.Wrap : Text.NoWrap
                            maximumLineCount: index === 2 ? 2 : 1
                            // Amounts and quantities have the room they
                            // need (figureNeeds); the product and the unit
                            // are cut.
                            elide: Text.ElideRight
                            leftPadding: 2
                            rightPadding: 2
                        }
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.skeletonBase }
            }
        }

        Rectangle {
            objectName: "summaryTotals"
            Layout.fillWidth: true
            implicitHeight: totals.implicitHeight + 28
            radius: 12
            color: Theme.primary
            ColumnLayout {
                id: totals
                anchors.fill: parent
                anchors.margins: 14
                spacing: 6
                SummaryRow { visible: root.showTaxes; objectName: "subtotalRow"; label: "SUBTOTAL"; amount: root.subtotalText }
                SummaryRow { visible: root.showTaxes; objectName: "igvRow"; label: "IGV"; amount: root.igvText }
                Rectangle { visible: root.showTaxes; Layout.fillWidth: true; height: 1; color: Theme.surface; opacity: 0.7 }
                SummaryRow { objectName: "totalRow"; label: "TOTAL"; amount: root.totalText; isTotal: true }
            }
        }
    }

    component SummaryRow: RowLayout {
        property string label
        property string amount
        property bool isTotal: false
        Layout.fillWidth: true
        Label {
            text: parent.label
            color: Theme.surface
            font.pixelSize: parent.isTotal ? 18 : 16
            font.bold: parent.isTotal
            Layout.fillWidth: true
        }
        Label {
            objectName: "amount"
            text: parent.amount
            color: Theme.surface
            font.pixelSize: parent.isTotal ? 18 : 16
            font.bold: parent.isTotal
        }
    }
}
