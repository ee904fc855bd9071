pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The on-screen numeric keypad: a display row, the digit keys, and
// "Cancelar" / "Aceptar". Its keys never take the focus.
Rectangle {
    id: root

    property string title
    property bool allowDecimal: true
    property bool allowZero: false
    // The platform input method, untyped: the linter knows it only as QObject.
    readonly property var inputMethod: Qt.inputMethod
    property real keyHeight: Responsive.height * (Responsive.isPhone ? 0.06 : 0.05)
    readonly property alias text: keypad.text
    readonly property alias valid: keypad.valid

    signal accepted(string text)
    signal cancelled()
    signal edited(string text)

    // A hardware keyboard on the keypad: digits, "." (or ","), Backspace
    // and Delete type; Enter is "Aceptar" (while the value is valid) and
    // Escape "Cancelar". Every key is taken, so none reaches the screen
    // behind. Gives true.
    function handleKey(event) {
        const key = event.key
        const t = event.text
        if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            if (!event.isAutoRepeat && keypad.valid)
                root.accepted(keypad.text.trim())
        } else if (key === Qt.Key_Escape) {
            if (!event.isAutoRepeat)
                root.cancelled()
        } else if (key === Qt.Key_Backspace) {
            keypad.backspace()
        } else if (key === Qt.Key_Delete) {
            keypad.clear()
        } else if (t.length === 1 && t >= "0" && t <= "9") {
            keypad.addDigit(t)
        } else if ((t === "." || t === ",") && root.allowDecimal) {
            keypad.addDigit(".")
        }
        return true
    }

    color: Theme.surface
    radius: 16
    implicitHeight: content.implicitHeight + 32

    NumericKeypadState {
        id: keypad
        allowDecimal: root.allowDecimal
        allowZero: root.allowZero
        onEdited: (text) => root.edited(text)
    }

    component Key: Button {
        id: key
        property string value
        property bool special: false
        // A key drawn as an icon rather than its text.
        property string iconName
        focusPolicy: Qt.NoFocus
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: root.keyHeight
        font.pixelSize: 22
        font.bold: true
        background: Rectangle {
            radius: 10
            color: key.special ? Theme.keySpecial : (key.down ? Theme.background : Theme.surface)
            border.color: Theme.border
        }
        contentItem: Item {
            Text {
                anchors.fill: parent
                visible: key.iconName === ""
                text: key.text
                font: key.font
                color: key.special ? Theme.primary : Theme.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Icon {
                anchors.centerIn: parent
                visible: key.iconName !== ""
                name: key.iconName
                color: key.special ? Theme.primary : Theme.text
                size: 26
            }
        }
        onClicked: {
            if (key.value === "backspace")
                keypad.backspace()
            else
                keypad.addDigit(key.value)
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "keypadTitle"
                // One colon after the title, whether or not the caller wrote it.
                text: root.title.replace(/:\s*$/, "") + ": "
                font.pixelSize: 20
                font.weight: Font.Medium
                color: Theme.textSecondary
                // The figure has the room it needs; on a narrow keypad a
                // long title takes a second line.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                Layout.fillWidth: true
            }
            Label {
                objectName: "keypadDisplay"
                text: keypad.displayText
                font.pixelSize: 20
                font.bold: true
                color: Theme.text
                horizontalAlignment: Text.AlignRight
                Layout.minimumWidth: implicitWidth
            }
            ToolButton {
                objectName: "keypadClear"
                focusPolicy: Qt.NoFocus
                opacity: keypad.text !== "" ? 1 : 0
                enabled: keypad.text !== ""
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                background: Item {}
                contentItem: Icon { name: "close"; color: Theme.textSecondary; size: 18 }
                onClicked: keypad.clear()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 3
            rowSpacing: 8
            columnSpacing: 8
            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]
                Key { required property string modelData; objectName: "key_" + modelData; text: modelData; value: modelData }
            }
            Key {
                objectName: "key_."
                text: "."
                value: "."
                special: true
                visible: root.allowDecimal
            }
            Item {
                visible: !root.allowDecimal
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: root.keyHeight
            }
            Key { objectName: "key_0"; text: "0"; value: "0" }
            Key { objectName: "key_backspace"; text: "Borrar"; iconName: "backspace"; value: "backspace"; special: true }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12
            Button {
                id: cancelButton
                objectName: "keypadCancel"
                text: "Cancelar"
                focusPolicy: Qt.NoFocus
                Layout.fillWidth: true
                Layout.preferredHeight: 46
                font.pixelSize: 16
                background: Rectangle { radius: 10; color: Theme.surface; border.color: Theme.error; border.width: 1.5 }
                contentItem: Text {
                    text: cancelButton.text; font: cancelButton.font; color: Theme.error
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.cancelled()
            }
            Button {
                id: acceptButton
                objectName: "keypadAccept"
                text: "Aceptar"
                focusPolicy: Qt.NoFocus
                enabled: keypad.valid
                Layout.fillWidth: true
                Layout.preferredHeight: 46
                font.pixelSize: 16
                font.bold: true
                background: Rectangle { radius: 10; color: Theme.primary; opacity: acceptButton.enabled ? 1 : 0.4 }
                contentItem: Text {
                    text: acceptButton.text; font: acceptButton.font; color: Theme.surface
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: if (keypad.valid) root.accepted(keypad.text.trim())
            }
        }
        Item { Layout.preferredHeight: root.inputMethod.keyboardRectangle.height > 0 ? root.inputMethod.keyboardRectangle.height : 8 }
    }
}
