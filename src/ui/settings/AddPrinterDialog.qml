import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Agregar Impresora de Red": the address of a network printer.
Popup {
    id: root
    objectName: "addPrinterDialog"

    required property ConfigurationsController controller

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) * 0.9, 440)
    padding: 24
    background: Rectangle { color: Theme.surface; radius: 16 }

    onOpened: { addressField.text = ""; addressField.field.forceActiveFocus() }

    function submit() {
        const text = addressField.text.trim()
        if (text === "")
            return
        root.close()
        root.controller.printers.addNetworkPrinter(text)
    }

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            text: "Agregar Impresora de Red"
            font.pixelSize: 20
            font.bold: true
            color: Theme.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            text: "Ingrese la dirección IP de la impresora:"
            font.pixelSize: 15
            color: Theme.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        CustomInputField {
            id: addressField
            objectName: "printerAddressField"
            label: "Dirección IP"
            hint: "Ej: 192.168.1.200"
            inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoAutoUppercase
            fieldWidth: -1
            Layout.fillWidth: true
            Connections {
                target: addressField.field
                function onAccepted() { root.submit() }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "addPrinterCancel"
                text: "Cancelar"
                flat: true
                onClicked: root.close()
            }
            CustomButton {
                objectName: "addPrinterAccept"
                text: "Agregar"
                labelSize: 15
                implicitHeight: 44
                implicitWidth: 120
                onClicked: root.submit()
            }
        }
    }
}
