import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The desktop's amount editor of one payment line: "Editar monto - " and
// the method, the amount field, "Cancelar" and "Guardar". It does not close
// itself on "Guardar": the owner closes it when the controller takes the
// amount, so a wrong amount leaves it open.
Popup {
    id: root

    property string methodDescription
    property string lineId
    property alias amountText: amountField.text

    signal submitted(string lineId, string amountText)

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(350, (parent ? parent.width : 400) - 32)
    padding: 20
    background: Rectangle { color: Theme.surface; radius: 16 }

    function submit() {
        root.submitted(root.lineId, amountField.text)
    }

    onOpened: {
        amountField.forceActiveFocus()
        amountField.selectAll()
    }

    FocusReturn { popup: root }

    // Enter is "Guardar" and Escape "Cancelar" wherever the focus is in the
    // dialog (a text field passes Enter on after it).
    contentItem: ColumnLayout {
        spacing: 12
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
            objectName: "editAmountTitle"
            Layout.fillWidth: true
            text: "Editar monto - " + root.methodDescription
            font.pixelSize: 18
            font.bold: true
            color: Theme.text
            wrapMode: Text.WordWrap
        }
        Label {
            text: "Monto"
            font.pixelSize: 13
            color: amountField.activeFocus ? Theme.primary : Theme.textSecondary
        }
        TextField {
            id: amountField
            objectName: "editAmountField"
            Layout.fillWidth: true
            font.pixelSize: 16
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            leftPadding: 40
            topPadding: 10
            bottomPadding: 10
            background: Rectangle {
                radius: 8
                color: Theme.surface
                border.width: amountField.activeFocus ? 2 : 1
                border.color: amountField.activeFocus ? Theme.primary : Theme.grey
            }
            Icon {
                name: "money"
                size: 20
                color: Theme.textSecondary
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                id: cancelButton
                objectName: "editAmountCancel"
                text: "Cancelar"
                flat: true
                contentItem: Text {
                    text: cancelButton.text; font: cancelButton.font; color: Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.close()
            }
            Button {
                id: saveButton
                objectName: "editAmountSave"
                text: "Guardar"
                flat: true
                font.bold: true
                contentItem: Text {
                    text: saveButton.text; font: saveButton.font; color: Theme.primary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.submit()
            }
        }
    }
}
