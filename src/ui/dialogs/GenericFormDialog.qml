import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The one-field name form (a category's name). It does not close itself on
// a save: the caller sets `busy`, saves and closes it. "Cancelar" and
// Escape close it; a tap outside does not.
Popup {
    id: root

    property string title
    property bool busy: false
    property alias text: field.text
    property string fieldError: ""

    // The trimmed name, once it is not blank.
    signal save(string name)

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) * 0.9, 440)
    padding: 24
    background: Rectangle { color: Theme.surface; radius: 16 }

    function submit() {
        if (busy)
            return
        const name = field.text.trim()
        fieldError = name === "" ? "Campo requerido" : ""
        if (fieldError === "")
            save(name)
    }

    onOpened: { fieldError = ""; field.forceActiveFocus() }

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            text: root.title
            font.pixelSize: 18
            font.bold: true
            color: Theme.primary
            Layout.fillWidth: true
        }
        Label {
            text: "Nombre de la categoría"
            font.pixelSize: 13
            color: field.activeFocus ? Theme.primary : Theme.textSecondary
        }
        TextField {
            id: field
            objectName: "formField"
            Layout.fillWidth: true
            font.pixelSize: 15
            topPadding: 10
            bottomPadding: 10
            background: Rectangle {
                // Two pixels over the text and its padding: at exactly that height
                // the accents of capitals ("HUAMÁN") are cut off.
                implicitHeight: 40
                radius: 8
                color: Theme.background
                border.width: field.activeFocus ? 2 : 1
                border.color: root.fieldError !== "" ? Theme.error : (field.activeFocus ? Theme.primary : Theme.grey)
            }
            onAccepted: root.submit()
        }
        Label {
            objectName: "formError"
            text: root.fieldError !== "" ? root.fieldError : " "
            color: Theme.error
            font.pixelSize: 12
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                id: cancelButton
                objectName: "formCancel"
                text: "Cancelar"
                flat: true
                contentItem: Text {
                    text: cancelButton.text; font: cancelButton.font; color: Theme.primary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.close()
            }
            Button {
                id: saveButton
                objectName: "formSave"
                text: "Guardar"
                enabled: !root.busy
                implicitWidth: 110
                background: Rectangle { radius: 8; color: Theme.primary; opacity: saveButton.enabled ? 1 : 0.6 }
                contentItem: Item {
                    implicitHeight: 24
                    Text {
                        anchors.centerIn: parent
                        visible: !root.busy
                        text: saveButton.text
                        color: Theme.surface
                        font.bold: true
                    }
                    BusyIndicator {
                        objectName: "formSpinner"
                        anchors.centerIn: parent
                        visible: root.busy
                        running: root.busy
                        width: 22
                        height: 22
                        palette.dark: Theme.surface
                    }
                }
                onClicked: root.submit()
            }
        }
    }
}
