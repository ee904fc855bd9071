import QtQuick
import QtQuick.Controls
import Pos.Ui

// The keypad as a modal dialog that a tap outside does not close. It takes
// the keyboard while open: digits type, Enter accepts, Escape cancels, and
// no key reaches the screen behind; the focus goes back where it was when
// it closes. It reports to the dialog service, which decides once how it
// ended.
Popup {
    id: root

    required property int requestId
    property string title
    property bool allowDecimal: true
    property bool allowZero: false

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    // 5 % of the width free left and right, 5 % of the height above and below.
    x: (parent ? parent.width : 0) * 0.05
    y: (parent ? parent.height : 0) * 0.05
    width: (parent ? parent.width : 0) * 0.9
    height: (parent ? parent.height : 0) * 0.9
    background: Item {}

    FocusReturn { popup: root }

    contentItem: Item {
        objectName: "keypadDialogKeys"
        focus: true
        Keys.onPressed: (event) => { event.accepted = keyboard.handleKey(event) }
        Keys.onShortcutOverride: (event) => { event.accepted = true }

        Item {
            id: box
            anchors.centerIn: parent
            width: Responsive.width * (Responsive.isPhone ? 0.9 : 0.35)
            height: Responsive.height * 0.55

            NumericKeyboard {
                id: keyboard
                objectName: "numericKeyboard"
                anchors.centerIn: parent
                width: parent.width
                height: Math.min(implicitHeight, Math.max(parent.height, implicitHeight))
                title: root.title
                allowDecimal: root.allowDecimal
                allowZero: root.allowZero
                onEdited: (text) => Dialogs.keypadEdited(root.requestId, text)
                onAccepted: (text) => { if (Dialogs.finishKeypad(root.requestId, true, text)) root.close() }
                onCancelled: { Dialogs.finishKeypad(root.requestId, false, ""); root.close() }
            }
        }
    }

    // Any other way of closing counts as cancelling (the service ignores
    // it when the keypad has already been answered).
    onClosed: {
        Dialogs.finishKeypad(requestId, false, "")
        destroy()
    }
}
