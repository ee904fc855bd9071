pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The products table of tablets and desktops: one page at a time, with
// "Imagen", "Nombre", "Código", "Precio", "Stock" and "Acciones". A tap on
// a row edits its product.
Rectangle {
    id: root

    required property ItemsController controller
    readonly property real minTableWidth: 720
    // The rows read once per change. The table's model is their count, so
    // that a page read again in place (a till's sale changing a stock)
    // updates the rows on screen instead of building them all again.
    readonly property var rows: root.controller.items

    signal editRequested(var id)
    signal deleteRequested(var id)

    radius: 12
    color: Theme.surface
    border.color: Theme.border
    clip: true

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, root.minTableWidth)
        contentHeight: table.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}

        Column {
            id: table
            width: flick.contentWidth

            // The heading row.
            Rectangle {
                width: parent.width
                height: 44
                color: Theme.background
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    spacing: 24
                    Label { text: "Imagen"; font.bold: true; Layout.preferredWidth: 48 }
                    Label { text: "Nombre"; font.bold: true; Layout.fillWidth: true }
                    Label { text: "Código"; font.bold: true; Layout.preferredWidth: 100 }
                    Label { text: "Precio"; font.bold: true; Layout.preferredWidth: 90; horizontalAlignment: Text.AlignRight }
                    Label { text: "Stock"; font.bold: true; Layout.preferredWidth: 80 }
                    Label { text: "Acciones"; font.bold: true; Layout.preferredWidth: 70; horizontalAlignment: Text.AlignRight }
                }
            }

            Repeater {
                model: root.rows.length
                delegate: Rectangle {
                    id: row
                    required property int index
                    readonly property var modelData: root.rows[row.index] || ({})
                    objectName: "itemRow"
                    width: table.width
                    height: 60
                    color: rowArea.containsMouse ? Theme.background : Theme.surface

                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.editRequested(row.modelData.id)
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 24
                        anchors.rightMargin: 24
                        spacing: 24
                        ItemPicture {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            Layout.rightMargin: 8
                            source: row.modelData.imageSource
                            iconSize: 22
                        }
                        Label {
                            objectName: "rowName"
                            text: row.modelData.displayName
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                            color: Theme.text
                        }
                        Label {
                            text: row.modelData.codeText
                            elide: Text.ElideRight
                            Layout.preferredWidth: 100
                            color: Theme.textSecondary
                        }
                        Label {
                            objectName: "rowSalePrice"
                            text: row.modelData.priceText
                            Layout.preferredWidth: 90
                            horizontalAlignment: Text.AlignRight
                            color: Theme.text
                        }
                        Item {
                            Layout.preferredWidth: 80
                            Layout.preferredHeight: 28
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: stockText.implicitWidth + 16
                                height: 26
                                radius: 13
                                color: row.modelData.stockPositive ? Theme.successPale : Theme.errorPale
                                Label {
                                    id: stockText
                                    objectName: "rowStock"
                                    anchors.centerIn: parent
                                    text: row.modelData.stockText
                                    font.bold: true
                                    color: row.modelData.stockPositive ? Theme.successText : Theme.error
                                }
                            }
                        }
                        Item {
                            Layout.preferredWidth: 70
                            Layout.preferredHeight: 40
                            ToolButton {
                                objectName: "rowDelete"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                focusPolicy: Qt.NoFocus
                                contentItem: Icon { name: "delete"; color: Theme.error; size: 22; lineWidth: 1.8 }
                                ToolTip.visible: hovered
                                ToolTip.text: "Eliminar"
                                onClicked: root.deleteRequested(row.modelData.id)
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.border
                    }
                }
            }
        }
    }

    Connections {
        target: root.controller
        function onScrollOffsetRequested(delta) { if (delta === 0) flick.contentY = 0 }
    }
}
