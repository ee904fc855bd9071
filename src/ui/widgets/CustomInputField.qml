import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A labelled text field. In keypad mode a tap opens the numeric keypad
// instead of the system keyboard; the text changes only on "Aceptar".
ColumnLayout {
    id: root

    property string label
    property string hint
    property alias text: field.text
    property string errorText
    property bool obscureText: false
    property real labelFontSize: 14
    property color color: Theme.primary
    property bool useNumericKeyboard: false
    property int inputMethodHints: Qt.ImhNone
    property alias validator: field.validator
    property real fieldWidth: 300
    property string prefixIcon
    readonly property alias field: field
    // The keypad open for this field, 0 when none.
    property int keypadId: 0

    // The new text after every change, keypad typing included.
    signal edited(string text)
    // "Aceptar" on the keypad.
    signal keypadDone()
    // The keypad closed without "Aceptar".
    signal keypadCancelled()

    spacing: 4

    function openKeypad() {
        keypadId = Dialogs.openKeypad(true, label, false)
    }

    Label {
        text: root.label
        visible: text !== ""
        font.pixelSize: root.labelFontSize
        font.weight: Font.DemiBold
        color: root.color
    }
    TextField {
        id: field
        objectName: "inputField"
        Layout.preferredWidth: root.fieldWidth
        Layout.fillWidth: root.fieldWidth <= 0
        placeholderText: root.hint
        echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
        inputMethodHints: root.useNumericKeyboard ? Qt.ImhNone : root.inputMethodHints
        readOnly: root.useNumericKeyboard
        font.pixelSize: 15
        topPadding: 10
        bottomPadding: 10
        leftPadding: root.prefixIcon !== "" ? 40 : 12
        rightPadding: root.useNumericKeyboard ? 40 : 12
        background: Rectangle {
            // Two pixels over the text and its padding: at exactly that height
            // the accents of capitals ("HUAMÁN") are cut off.
            implicitHeight: 40
            radius: 8
            color: Theme.surface
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorText !== "" ? Theme.error : (field.activeFocus ? root.color : Theme.grey)
        }
        onTextEdited: if (!root.useNumericKeyboard) root.edited(text)

        Icon {
            visible: root.prefixIcon !== ""
            name: root.prefixIcon
            color: Theme.textSecondary
            size: 20
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            objectName: "keypadIcon"
            visible: root.useNumericKeyboard
            name: "keyboard"
            color: Theme.primary
            size: 22
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
        }
        // Keypad mode: the field takes no pointer input of its own.
        MouseArea {
            objectName: "keypadTapArea"
            anchors.fill: parent
            enabled: root.useNumericKeyboard
            visible: enabled
            onClicked: {
                field.focus = false
                openTimer.restart()
            }
        }
    }
    // One blank line under the field, so that it does not jump when an
    // error is shown.
    Label {
        objectName: "inputError"
        text: root.errorText !== "" ? root.errorText : " "
        color: Theme.error
        font.pixelSize: 12
    }

    Timer {
        id: openTimer
        interval: 100
        onTriggered: root.openKeypad()
    }

    Connections {
        target: Dialogs
        enabled: root.keypadId !== 0
        function onKeypadChanged(id, text) {
            if (id === root.keypadId)
                root.edited(text)
        }
        function onKeypadFinished(id, accepted, text) {
            if (id !== root.keypadId)
                return
            root.keypadId = 0
            if (accepted) {
                // Written only when it differs: a field whose text is bound
                // to its form's holder (which edited() already updated)
                // keeps following it.
                if (text !== "" && field.text !== text)
                    field.text = text
                root.keypadDone()
            } else {
                root.keypadCancelled()
            }
        }
    }
}
