import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Conectar al Servidor": the server's address as a QR code.
Popup {
    id: root
    objectName: "serverQrDialog"

    required property ConfigurationsController controller

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) * 0.9, 420)
    padding: 24
    background: Rectangle { color: Theme.surface; radius: 16 }

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            text: "Conectar al Servidor"
            font.pixelSize: 20
            font.bold: true
            color: Theme.text
            Layout.fillWidth: true
        }
        Label {
            text: "Escanea este código QR desde otro dispositivo para conectarte a este servidor local."
            font.pixelSize: 14
            color: Theme.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Rectangle {
            Layout.preferredWidth: 202
            Layout.preferredHeight: 202
            Layout.alignment: Qt.AlignHCenter
            color: Theme.surface
            border.color: Theme.border
            Image {
                objectName: "serverQrImage"
                anchors.centerIn: parent
                source: root.controller.server.serverQrImage
                sourceSize.width: 200
                sourceSize.height: 200
                width: 200
                height: 200
            }
        }
        Label {
            text: "URL del Servidor:"
            font.pixelSize: 14
            font.bold: true
            color: Theme.text
        }
        TextEdit {
            objectName: "serverAddressText"
            text: root.controller.server.serverAddress
            readOnly: true
            selectByMouse: true
            font.pixelSize: 15
            color: Theme.primaryDark
            wrapMode: TextEdit.WrapAnywhere
            Layout.fillWidth: true
        }
        CustomButton {
            objectName: "closeQrButton"
            text: "Cerrar"
            labelSize: 15
            implicitHeight: 44
            implicitWidth: 120
            Layout.alignment: Qt.AlignRight
            onClicked: root.close()
        }
    }
}
