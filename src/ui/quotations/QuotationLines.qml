pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Productos / Servicios": the quotation's lines as a table on tablets and
// desktops and as cards on phones, with "Agregar" opening the catalogue.
Rectangle {
    id: section
    required property QuotationFormController controller
    property bool phone: false
    readonly property var lines: controller ? controller.lines.lines : []
    signal addRequested()

    implicitHeight: sectionColumn.implicitHeight + 32
    radius: 12
    color: Theme.surface
    border.color: Theme.border

    // The width of the widest `key` text of the lines, in the figures' font.
    function widest(key) {
        let w = 0
        for (const line of lines)
            w = Math.max(w, amountMetrics.advanceWidth(line[key] || ""))
        return w
    }

    FontMetrics { id: amountMetrics; font.pixelSize: 14; font.bold: true }

    ColumnLayout {
        id: sectionColumn
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label { text: "Productos / Servicios"; font.bold: true; font.pixelSize: 16; color: Theme.primaryDark; Layout.fillWidth: true }
            QuotationButton { objectName: "addProducts"; kind: "filled"; iconName: "plus"; text: "Agregar"; implicitHeight: 44; onClicked: section.addRequested() }
        }

        Rectangle {
            objectName: "emptyLines"
            visible: section.lines.length === 0
            Layout.fillWidth: true
            implicitHeight: 90
            radius: 8
            color: Theme.background
            Column {
                anchors.centerIn: parent
                spacing: 6
                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "cart"; size: 28; color: Theme.grey }
                Label { text: "No hay productos seleccionados"; color: Theme.textSecondary }
            }
        }

        // Table (tablets, desktops). The figures' columns are as wide as
        // their widest figure; the description gives up room (down to
        // `minimumDescription`) before the table scrolls sideways, so the
        // delete buttons stay in view on a tablet.
        Flickable {
            id: tableScroll
            objectName: "linesTable"
            visible: !section.phone && section.lines.length > 0
            Layout.fillWidth: true
            implicitHeight: tableColumn.implicitHeight + (sideways ? 14 : 0)
            contentWidth: tableWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar {
                objectName: "linesSideways"
                policy: tableScroll.sideways ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            readonly property real gap: 20
            readonly property real unitWidth: 100
            readonly property real quantityWidth: 80
            readonly property real removeWidth: 36
            readonly property real editMark: 20
            readonly property real priceWidth: Math.ceil(Math.max(headMetrics.advanceWidth("Precio Unit"),
                                                                  section.widest("unitPriceText") + editMark))
            readonly property real totalWidth: Math.ceil(Math.max(headMetrics.advanceWidth("Total"), section.widest("totalText")))
            readonly property real fixedWidth: unitWidth + quantityWidth + priceWidth + totalWidth + removeWidth + 7 * gap
            readonly property real minimumDescription: 140
            readonly property real descriptionWidth: Math.max(minimumDescription, Math.min(250, width - fixedWidth))
            readonly property real tableWidth: Math.max(width, fixedWidth + descriptionWidth)
            readonly property bool sideways: tableWidth > width + 0.5

            FontMetrics { id: headMetrics; font.pixelSize: 14; font.bold: true }

            Column {
                id: tableColumn
                width: tableScroll.tableWidth
                Rectangle {
                    width: parent.width
                    height: 40
                    color: Theme.background
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: tableScroll.gap
                        spacing: tableScroll.gap
                        Repeater {
                            model: [["Descripción", tableScroll.descriptionWidth, false], ["Unidad", tableScroll.unitWidth, false],
                                    ["Cantidad", tableScroll.quantityWidth, false], ["Precio Unit", tableScroll.priceWidth, true],
                                    ["Total", tableScroll.totalWidth, true], ["", tableScroll.removeWidth, false]]
                            Label {
                                id: headerCell
                                required property var modelData
                                width: headerCell.modelData[1]
                                height: 40
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: headerCell.modelData[2] ? Text.AlignRight : Text.AlignLeft
                                text: headerCell.modelData[0]
                                font: headMetrics.font
                                color: Theme.primaryDark
                            }
                        }
                    }
                }
                Repeater {
                    model: section.lines
                    Rectangle {
                        id: lineRow
                        required property var modelData
                        width: tableColumn.width
                        height: 74
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.skeletonBase }
                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: tableScroll.gap
                            spacing: tableScroll.gap
                            Column {
                                width: tableScroll.descriptionWidth
                                anchors.verticalCenter: parent.verticalCenter
                                Label { width: parent.width; text: lineRow.modelData.description; font.bold: true; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; color: Theme.primaryDark }
                                Label { width: parent.width; text: "Código: " + lineRow.modelData.code; font.pixelSize: 11; color: Theme.textSecondary; elide: Text.ElideRight }
                            }
                            Item {
                                objectName: "unitCell"
                                width: tableScroll.unitWidth
                                height: parent.height
                                Row {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width
                                    spacing: 6
                                    Label {
                                        width: Math.min(implicitWidth, parent.width - 20)
                                        text: lineRow.modelData.unitTableText
                                        color: Theme.primary
                                        elide: Text.ElideRight
                                    }
                                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "edit"; color: Theme.primary; size: 14 }
                                }
                                MouseArea { anchors.fill: parent; onClicked: section.controller.lines.changeItemUnit(lineRow.modelData.id) }
                            }
                            Item {
                                width: tableScroll.quantityWidth
                                height: parent.height
                                CustomInputFieldCompact {
                                    objectName: "quantityField"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 80
                                    height: 35
                                    fontSize: 13
                                    cornerRadius: 8
                                    keypadAllowsZero: true
                                    label: "Ingrese valor"
                                    useKeypad: section.controller ? section.controller.showVirtualKeyboard : false
                                    value: lineRow.modelData.quantityText
                                    onEdited: (text) => section.controller.lines.handleQuantityChangeFromWidget(lineRow.modelData.id, text)
                                }
                            }
                            Item {
                                objectName: "priceCell"
                                width: tableScroll.priceWidth
                                height: parent.height
                                Row {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: tableScroll.editMark - 14
                                    Label {
                                        objectName: "priceText"
                                        width: Math.min(implicitWidth, tableScroll.priceWidth - tableScroll.editMark)
                                        text: lineRow.modelData.unitPriceText
                                        font: amountMetrics.font
                                        color: Theme.primaryDark
                                        elide: Text.ElideRight
                                    }
                                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "edit"; color: Theme.primary; size: 14 }
                                }
                                MouseArea { anchors.fill: parent; onClicked: section.controller.lines.handlePriceTap(lineRow.modelData.id) }
                            }
                            Label {
                                objectName: "totalCell"
                                width: tableScroll.totalWidth
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: Text.AlignRight
                                elide: Text.ElideRight
                                text: lineRow.modelData.totalText
                                font: amountMetrics.font
                                color: Theme.primaryDark
                            }
                            QuotationButton {
                                objectName: "removeLine"
                                anchors.verticalCenter: parent.verticalCenter
                                width: tableScroll.removeWidth
                                implicitHeight: 36
                                iconName: "delete"
                                iconSize: 20
                                color: Theme.error
                                tip: "Quitar"
                                onClicked: section.controller.lines.removeFromCart(lineRow.modelData.id)
                            }
                        }
                    }
                }
            }
        }

        // Cards (phones), in a column of their own: a layout must not lose
        // the items it places (Qt 6.4 places them again at the window's next
        // resize before it learns that they are gone, and crashes).
        Column {
            id: cards
            Layout.fillWidth: true
            visible: section.phone
            spacing: 12
            Repeater {
                model: section.phone ? section.lines : []
                Rectangle {
                    id: lineCard
                    required property var modelData
                    width: cards.width
                    implicitHeight: cardColumn.implicitHeight + 20
                    radius: 10
                    border.color: Theme.border
                    ColumnLayout {
                        id: cardColumn
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label { Layout.fillWidth: true; text: lineCard.modelData.description; font.bold: true; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; text: lineCard.modelData.code + " | " + lineCard.modelData.unitCodeText; font.pixelSize: 11; color: Theme.textSecondary; elide: Text.ElideRight }
                            }
                            QuotationButton {
                                objectName: "removeCard"
                                implicitHeight: 32
                                iconName: "close"
                                iconSize: 16
                                color: Theme.textSecondary
                                tip: "Quitar"
                                onClicked: section.controller.lines.removeFromCart(lineCard.modelData.id)
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            CustomInputFieldCompact {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                height: 40
                                implicitHeight: 40
                                fontSize: 13
                                cornerRadius: 8
                                keypadAllowsZero: true
                                label: "Cant."
                                useKeypad: section.controller ? section.controller.showVirtualKeyboard : false
                                value: lineCard.modelData.quantityText
                                onEdited: (text) => section.controller.lines.handleQuantityChangeFromWidget(lineCard.modelData.id, text)
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 40
                                radius: 8
                                color: Theme.background
                                border.color: Theme.border
                                Row {
                                    anchors.fill: parent
                                    Label {
                                        width: parent.width / 2; height: parent.height
                                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                                        text: lineCard.modelData.unitPriceText; font.bold: true
                                        MouseArea { anchors.fill: parent; onClicked: section.controller.lines.handlePriceTap(lineCard.modelData.id) }
                                    }
                                    Rectangle { width: 1; height: parent.height; color: Theme.border }
                                    Label {
                                        width: parent.width / 2 - 1; height: parent.height
                                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                                        text: lineCard.modelData.unitCardText; color: Theme.primary
                                        MouseArea { anchors.fill: parent; onClicked: section.controller.lines.changeItemUnit(lineCard.modelData.id) }
                                    }
                                }
                            }
                        }
                        Label { Layout.alignment: Qt.AlignRight; text: "Total: " + lineCard.modelData.totalText; font.bold: true }
                    }
                }
            }
        }
    }
}
