import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Productos / Servicios": the quotation's lines as a table on tablets and
// desktops and as cards on phones, with "Agregar" opening the catalogue.
Rectangle {
    id: section
    property var controller: null
    property bool phone: false
    readonly property var lines: controller ? controller.lines.lines : []
    signal addRequested()

    implicitHeight: sectionColumn.implicitHeight + 32
    radius: 12
    color: "white"
    border.color: "#E0E0E0"

    function money(value) { return "S/ " + Number(value).toFixed(2) }

    ColumnLayout {
        id: sectionColumn
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label { text: "Productos / Servicios"; font.bold: true; font.pixelSize: 16; color: "#0A3F43"; Layout.fillWidth: true }
            CustomButton { objectName: "addProducts"; text: "+ Agregar"; labelSize: 14; onClicked: section.addRequested() }
        }

        Rectangle {
            objectName: "emptyLines"
            visible: section.lines.length === 0
            Layout.fillWidth: true
            implicitHeight: 90
            radius: 8
            color: "#F5F5F5"
            Column {
                anchors.centerIn: parent
                spacing: 6
                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "receipt"; size: 28; color: "#9E9E9E" }
                Label { text: "No hay productos seleccionados"; color: "#757575" }
            }
        }

        // Table (tablets, desktops).
        Flickable {
            id: tableScroll
            objectName: "linesTable"
            visible: !section.phone && section.lines.length > 0
            Layout.fillWidth: true
            implicitHeight: tableColumn.implicitHeight
            contentWidth: Math.max(width, 720)
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            readonly property real w: contentWidth
            Column {
                id: tableColumn
                width: tableScroll.contentWidth
                Rectangle {
                    width: parent.width
                    height: 40
                    color: "#F5F5F5"
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        spacing: 20
                        Repeater {
                            model: [["Descripción", 250], ["Unidad", 110], ["Cantidad", 90], ["Precio Unit", 110], ["Total", 100], ["", 40]]
                            Label {
                                required property var modelData
                                width: modelData[1]
                                height: 40
                                verticalAlignment: Text.AlignVCenter
                                text: modelData[0]
                                font.bold: true
                            }
                        }
                    }
                }
                Repeater {
                    model: section.lines
                    Rectangle {
                        required property var modelData
                        width: tableColumn.width
                        height: 74
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#EEEEEE" }
                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: 20
                            spacing: 20
                            Column {
                                width: 250
                                anchors.verticalCenter: parent.verticalCenter
                                Label { width: parent.width; text: modelData.description; font.bold: true; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                                Label { text: "Código: " + modelData.code; font.pixelSize: 11; color: "#757575" }
                            }
                            Label {
                                objectName: "unitCell"
                                width: 110
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                text: modelData.unitTableText + "  \u270e"
                                color: "#006A71"
                                MouseArea { anchors.fill: parent; onClicked: section.controller.lines.changeItemUnit(modelData.id) }
                            }
                            Item {
                                width: 90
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
                                    value: modelData.quantityText
                                    onEdited: (text) => section.controller.lines.handleQuantityChangeFromWidget(modelData.id, text)
                                }
                            }
                            Label {
                                objectName: "priceCell"
                                width: 110
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                text: modelData.unitPriceText + "  \u270e"
                                font.bold: true
                                MouseArea { anchors.fill: parent; onClicked: section.controller.lines.handlePriceTap(modelData.id) }
                            }
                            Label { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: modelData.totalText; font.bold: true }
                            ToolButton {
                                objectName: "removeLine"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\u2716"
                                palette.buttonText: "#F44336"
                                onClicked: section.controller.lines.removeFromCart(modelData.id)
                            }
                        }
                    }
                }
            }
        }

        // Cards (phones).
        Repeater {
            model: section.phone ? section.lines : []
            Rectangle {
                required property var modelData
                Layout.fillWidth: true
                implicitHeight: cardColumn.implicitHeight + 20
                radius: 10
                border.color: "#E0E0E0"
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
                            Label { Layout.fillWidth: true; text: modelData.description; font.bold: true; elide: Text.ElideRight }
                            Label { Layout.fillWidth: true; text: modelData.code + " | " + modelData.unitCodeText; font.pixelSize: 11; color: "#757575"; elide: Text.ElideRight }
                        }
                        ToolButton { text: "\u00d7"; onClicked: section.controller.lines.removeFromCart(modelData.id) }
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
                            value: modelData.quantityText
                            onEdited: (text) => section.controller.lines.handleQuantityChangeFromWidget(modelData.id, text)
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 40
                            radius: 8
                            color: "#F5F5F5"
                            border.color: "#E0E0E0"
                            Row {
                                anchors.fill: parent
                                Label {
                                    width: parent.width / 2; height: parent.height
                                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                                    text: modelData.unitPriceText; font.bold: true
                                    MouseArea { anchors.fill: parent; onClicked: section.controller.lines.handlePriceTap(modelData.id) }
                                }
                                Rectangle { width: 1; height: parent.height; color: "#E0E0E0" }
                                Label {
                                    width: parent.width / 2 - 1; height: parent.height
                                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                                    text: modelData.unitCardText; color: "#006A71"
                                    MouseArea { anchors.fill: parent; onClicked: section.controller.lines.changeItemUnit(modelData.id) }
                                }
                            }
                        }
                    }
                    Label { Layout.alignment: Qt.AlignRight; text: "Total: " + modelData.totalText; font.bold: true }
                }
            }
        }
    }
}
