import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The progress of a receipt PDF being made for sharing; the cashier cannot
// dismiss it.
Popup {
    id: root

    // "B001-25", "" while not known.
    property string documentLabel
    property string statusMessage

    parent: Overlay.overlay
    modal: true
    // It takes the keyboard while open: no key reaches the screen behind.
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(340, (parent ? parent.width : 400) - 48)
    padding: 28
    background: Rectangle { color: Theme.surface; radius: 16 }

    contentItem: ColumnLayout {
        focus: true
        Keys.onPressed: (event) => { event.accepted = true }
        Keys.onShortcutOverride: (event) => { event.accepted = true }
        spacing: 12
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: root.visible
            palette.dark: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            text: "Generando PDF..."
            font.pixelSize: 17
            font.bold: true
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "pdfDocumentLabel"
            visible: root.documentLabel !== ""
            Layout.fillWidth: true
            text: "Documento: " + root.documentLabel
            font.pixelSize: 14
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "pdfStatus"
            Layout.fillWidth: true
            text: root.statusMessage
            font.pixelSize: 14
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
