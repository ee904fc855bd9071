pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Seleccionar Precio": the units of a line's product with their factor,
// purchase price (with the permission) and price. A table in a dialog on
// tablets and desktops, a grid of cards on phones. Choosing a unit
// answers the controller; closing cancels.
Popup {
    id: chooser
    objectName: "unitChooser"
    required property QuotationFormController controller
    property bool phone: false
    readonly property var units: controller ? controller.lines.unitChooserUnits : []
    readonly property bool purchase: controller ? controller.showPurchasePrice : false
    readonly property var pastel: [Theme.keySpecial, Theme.purpleTint, Theme.primaryTint, Theme.orangeTint, Theme.pinkTint]

    parent: Overlay.overlay
    modal: true
    visible: controller ? controller.lines.unitChooserOpen : false
    onClosed: if (controller && controller.lines.unitChooserOpen) controller.lines.cancelUnitChoice()
    width: phone ? parent.width : parent.width * 0.8
    height: phone ? Math.min(parent.height * 0.6, content.implicitHeight + 32) : Math.min(parent.height * 0.8, content.implicitHeight + 32)
    x: (parent.width - width) / 2
    y: phone ? parent.height - height : (parent.height - height) / 2
    padding: 16
    background: Rectangle { radius: chooser.phone ? 20 : 16; color: Theme.surface }

    contentItem: ColumnLayout {
        id: content
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon { visible: !chooser.phone; name: "price-change"; color: Theme.primary; size: 24; Layout.alignment: Qt.AlignTop }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { text: "Seleccionar Precio"; font.bold: true; font.pixelSize: 16; color: Theme.primary }
                Label { Layout.fillWidth: true; text: chooser.controller ? chooser.controller.lines.unitChooserItemText : ""; font.pixelSize: 12; color: Theme.textSecondary; elide: Text.ElideRight }
            }
            QuotationButton {
                objectName: "unitChooserClose"
                visible: chooser.phone
                iconName: "close"
                iconSize: 20
                color: Theme.textSecondary
                tip: "Cerrar"
                onClicked: chooser.controller.lines.cancelUnitChoice()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        // Table (tablets, desktops).
        ColumnLayout {
            visible: !chooser.phone
            Layout.fillWidth: true
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                height: 36
                color: Theme.background
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    Label { text: "Unidad"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 3 }
                    Label { text: "Factor"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    Label { visible: chooser.purchase; text: "P. Compra"; font.bold: true; horizontalAlignment: Text.AlignRight; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                    Label { text: "Precio"; font.bold: true; horizontalAlignment: Text.AlignRight; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                    Label { text: "Acción"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                }
            }
            // The rows in a column of their own: a layout must not lose the
            // items it places (the rows go when the window turns phone-sized).
            Column {
                id: unitRows
                Layout.fillWidth: true
                Repeater {
                    model: chooser.phone ? [] : chooser.units
                    Rectangle {
                        id: unitRow
                        required property var modelData
                        required property int index
                        width: unitRows.width
                        height: 44
                        color: unitRow.modelData.isCurrent ? Theme.primaryTint : Theme.surface
                        MouseArea { anchors.fill: parent; onClicked: chooser.controller.lines.chooseUnit(unitRow.index) }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            Label { text: unitRow.modelData.description; Layout.fillWidth: true; Layout.preferredWidth: 3; elide: Text.ElideRight }
                            Label { text: unitRow.modelData.factorText; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                            Label { visible: chooser.purchase; text: unitRow.modelData.purchaseText; horizontalAlignment: Text.AlignRight; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                            Label { text: unitRow.modelData.priceText; horizontalAlignment: Text.AlignRight; font.bold: true; color: Theme.primary; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                            Item {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 2
                                implicitHeight: 32
                                CustomButton {
                                    objectName: "chooseUnit"
                                    height: 32
                                    text: unitRow.modelData.isCurrent ? "Actual" : "Seleccionar"
                                    labelSize: 12
                                    onClicked: chooser.controller.lines.chooseUnit(unitRow.index)
                                }
                            }
                        }
                    }
                }
            }
            QuotationButton {
                objectName: "unitChooserCancel"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                text: "Cancelar"
                color: Theme.error
                onClicked: chooser.controller.lines.cancelUnitChoice()
            }
        }

        // Cards (phones).
        GridView {
            id: cards
            visible: chooser.phone
            Layout.fillWidth: true
            Layout.preferredHeight: Math.ceil(chooser.units.length / 3) * cellHeight
            interactive: false
            cellWidth: width / 3
            cellHeight: cellWidth / 0.85
            model: chooser.phone ? chooser.units : []
            delegate: Item {
                id: unitTile
                required property var modelData
                required property int index
                width: cards.cellWidth
                height: cards.cellHeight
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 10
                    readonly property color tint: chooser.pastel[unitTile.index % 5]
                    color: tint
                    border.width: unitTile.modelData.isCurrent ? 2 : 1
                    border.color: unitTile.modelData.isCurrent ? Theme.primary : Qt.rgba(tint.r, tint.g, tint.b, 0.5)
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 2
                        Label { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: unitTile.modelData.description; font.bold: true; font.pixelSize: 11; wrapMode: Text.Wrap; maximumLineCount: 2 }
                        Label { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: unitTile.modelData.factorWhole; font.pixelSize: 9 }
                        Label { visible: chooser.purchase; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: unitTile.modelData.purchaseShort; font.pixelSize: 8 }
                        Label { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: unitTile.modelData.priceText; font.bold: true; font.pixelSize: 13; color: Theme.primary }
                    }
                    MouseArea { anchors.fill: parent; onClicked: chooser.controller.lines.chooseUnit(unitTile.index) }
                }
            }
        }
    }
}
