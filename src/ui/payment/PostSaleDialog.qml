import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Venta exitosa!": the sale is stored; share its receipt, print it again
// or start a new sale. A tap outside does not close it; Enter on the new
// sale button, and Escape anywhere in it, start the new sale.
Popup {
    id: root

    // "B001-25"
    property string documentLabel
    property bool sharing: false

    signal shareClicked()
    signal printClicked()
    signal newSaleClicked()

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 400) - 32)
    padding: 28
    background: Rectangle { color: Theme.surface; radius: 20 }

    onOpened: newSaleButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 12
        Keys.onPressed: (event) => {
            event.accepted = true
            if (!event.isAutoRepeat && event.key === Qt.Key_Escape)
                root.newSaleClicked()
        }
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "check-circle"
            size: 72
            lineWidth: 1.6
            color: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            text: "Venta exitosa!"
            font.pixelSize: 22
            font.bold: true
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            Layout.fillWidth: true
            text: "La venta se ha registrado correctamente."
            font.pixelSize: 15
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "postSaleDocument"
            visible: root.documentLabel !== ""
            Layout.fillWidth: true
            text: root.documentLabel
            font.pixelSize: 14
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
        }
        // "Compartir" and "Imprimir" side by side, "Nueva venta" under them.
        GridLayout {
            id: buttons
            Layout.fillWidth: true
            Layout.topMargin: 8
            columns: 2
            columnSpacing: 12
            rowSpacing: 12

            Button {
                id: shareButton
                objectName: "postSaleShare"
                text: "Compartir"
                enabled: !root.sharing
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 48
                font.pixelSize: 15
                font.bold: true
                background: Rectangle {
                    radius: 12
                    color: shareButton.down ? Theme.borderStrong : Theme.skeletonBase
                    border.width: shareButton.visualFocus ? 2 : 0
                    border.color: Theme.primary
                    opacity: shareButton.enabled ? 1 : 0.6
                }
                contentItem: Item {
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon { name: "share"; size: 20; color: Theme.text }
                        Text { text: shareButton.text; font: shareButton.font; color: Theme.text }
                    }
                }
                onClicked: root.shareClicked()
            }
            Button {
                id: printButton
                objectName: "postSalePrint"
                text: "Imprimir"
                enabled: !root.sharing
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 48
                font.pixelSize: 15
                font.bold: true
                background: Rectangle {
                    radius: 12
                    color: printButton.down ? Theme.borderStrong : Theme.skeletonBase
                    border.width: printButton.visualFocus ? 2 : 0
                    border.color: Theme.primary
                    opacity: printButton.enabled ? 1 : 0.6
                }
                contentItem: Item {
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon { name: "printer"; size: 20; color: Theme.text }
                        Text { text: printButton.text; font: printButton.font; color: Theme.text }
                    }
                }
                onClicked: root.printClicked()
            }
            Button {
                id: newSaleButton
                objectName: "postSaleNewSale"
                text: "Nueva venta"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                font.pixelSize: 16
                font.bold: true
                background: Rectangle {
                    radius: 12
                    color: Theme.primary
                    opacity: newSaleButton.down ? 0.85 : 1
                    border.width: newSaleButton.visualFocus ? 2 : 0
                    border.color: Theme.primaryDark
                }
                contentItem: Item {
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon { name: "cart-add"; size: 22; color: Theme.surface }
                        Text { text: newSaleButton.text; font: newSaleButton.font; color: Theme.surface }
                    }
                }
                onClicked: root.newSaleClicked()
                Keys.onReturnPressed: root.newSaleClicked()
                Keys.onEnterPressed: root.newSaleClicked()
            }
        }
    }
}
