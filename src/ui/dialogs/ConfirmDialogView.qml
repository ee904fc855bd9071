import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A yes-or-cancel question; a tap outside does not close it. It takes the
// keyboard while open: Enter answers with the confirm button, Escape with
// cancel, and no key reaches the screen behind; the focus goes back where it
// was when it closes.
Popup {
    id: root

    required property int requestId
    property string title
    property string message
    property string confirmText: "Sí"
    property color confirmTextColor: Theme.primary
    property string cancelText: "Cancelar"
    property color cancelTextColor: Theme.primary

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) * 0.9, 440)
    padding: 24
    background: Rectangle { color: Theme.surface; radius: 16 }

    function answer(yes) {
        Dialogs.answerConfirm(root.requestId, yes)
        root.close()
    }

    FocusReturn { popup: root }

    contentItem: ColumnLayout {
        spacing: 16
        focus: true
        Keys.onShortcutOverride: (event) => { event.accepted = true }
        Keys.onPressed: (event) => {
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                root.answer(true)
            else if (event.key === Qt.Key_Escape)
                root.answer(false)
        }
        Label {
            objectName: "confirmTitle"
            text: root.title
            font.pixelSize: 20
            font.bold: true
            color: Theme.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "confirmMessage"
            text: root.message
            font.pixelSize: 16
            color: Theme.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                id: cancelButton
                objectName: "confirmCancel"
                text: root.cancelText
                flat: true
                font.pixelSize: 15
                contentItem: Text {
                    text: cancelButton.text; font: cancelButton.font; color: root.cancelTextColor
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                focusPolicy: Qt.NoFocus
                onClicked: root.answer(false)
            }
            Button {
                id: confirmButton
                objectName: "confirmAccept"
                text: root.confirmText
                flat: true
                font.pixelSize: 15
                font.bold: true
                contentItem: Text {
                    text: confirmButton.text; font: confirmButton.font; color: root.confirmTextColor
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                focusPolicy: Qt.NoFocus
                onClicked: root.answer(true)
            }
        }
    }

    onClosed: {
        Dialogs.answerConfirm(requestId, false)
        destroy()
    }
}
