import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Agregar Pago": a method and an amount. It does not close itself on
// "Agregar": the owner hands the choice to the controller and closes it
// when the controller takes the amount.
Popup {
    id: root

    // Maps with id and description.
    property var methods: []
    // The chosen method, an index into `methods`.
    property int methodIndex: -1
    property alias amountText: amountField.text
    // The keypad opens for the amount (phones and tablets).
    property bool useKeypad: !Responsive.isDesktop
    readonly property alias amountField: amountField

    signal submitted(int methodIndex, string amountText)

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Responsive.isPhone ? (Responsive.width * (90) / 100) : 400
    padding: 24
    background: Rectangle { color: Theme.surface; radius: 16 }

    function submit() {
        root.submitted(root.methodIndex, amountField.text)
    }
    function indexOfId(id) {
        for (let i = 0; i < methods.length; ++i) {
            if (methods[i].id === id)
                return i
        }
        return -1
    }

    onOpened: if (!useKeypad) amountField.field.forceActiveFocus()

    FocusReturn { popup: root }

    // Enter is "Agregar" and Escape "Cancelar" wherever the focus is in
    // the dialog (a text field passes Enter on after it).
    contentItem: ColumnLayout {
        spacing: 14
        focus: true
        Keys.onPressed: (event) => {
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                root.submit()
            else if (event.key === Qt.Key_Escape)
                root.close()
        }
        Label {
            text: "Agregar Pago"
            font.pixelSize: 20
            font.bold: true
            color: Theme.primary
        }
        GenericDropdown {
            id: methodDropdown
            objectName: "addPaymentMethod"
            Layout.fillWidth: true
            label: "Método de Pago"
            options: root.methods
            value: root.methodIndex >= 0 && root.methodIndex < root.methods.length ? root.methods[root.methodIndex].id : undefined
            onChosen: (value) => {
                const index = root.indexOfId(value)
                if (index >= 0)
                    root.methodIndex = index
            }
        }
        CustomInputField {
            id: amountField
            objectName: "addPaymentAmount"
            Layout.fillWidth: true
            label: "Monto"
            fieldWidth: 0
            prefixIcon: ""
            useNumericKeyboard: root.useKeypad
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                id: cancelButton
                objectName: "addPaymentCancel"
                text: "Cancelar"
                flat: true
                font.pixelSize: 15
                contentItem: Text {
                    text: cancelButton.text; font: cancelButton.font; color: Theme.error
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.close()
            }
            CustomButton {
                objectName: "addPaymentAccept"
                text: "Agregar"
                implicitHeight: 44
                labelSize: 15
                leftPadding: 24
                rightPadding: 24
                onClicked: root.submit()
            }
        }
    }
}
