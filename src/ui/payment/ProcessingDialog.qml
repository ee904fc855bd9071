import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The waiting dialog while a sale is stored and printed; the cashier
// cannot dismiss it.
Popup {
    id: root

    parent: Overlay.overlay
    modal: true
    // It takes the keyboard while open: no key reaches the screen behind.
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(320, (parent ? parent.width : 400) - 48)
    padding: 28
    background: Rectangle { color: Theme.surface; radius: 16 }

    contentItem: ColumnLayout {
        focus: true
        Keys.onPressed: (event) => { event.accepted = true }
        Keys.onShortcutOverride: (event) => { event.accepted = true }
        spacing: 14
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: root.visible
            palette.dark: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            text: "Procesando venta..."
            font.pixelSize: 17
            font.bold: true
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            Layout.fillWidth: true
            text: "Por favor, espera un momento."
            font.pixelSize: 14
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
