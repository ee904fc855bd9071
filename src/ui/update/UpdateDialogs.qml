import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The self-update's dialogs, drawn from the update service's properties:
// the question "Nueva versión disponible" (questionOpen, answered through
// answerQuestion), the download's progress (progressDialogOpen, progress,
// progressTitle, progressText) and the self-closing error card
// (errorMessage). Put one over the whole window, beside DialogHost.
Item {
    id: root

    // The UpdateService (or any object with the same properties).
    property var service: null

    readonly property bool questionShown: !!service && service.questionOpen
    readonly property bool progressShown: !!service && service.progressDialogOpen
    readonly property string errorMessage: service && service.errorMessage ? service.errorMessage : ""

    anchors.fill: parent
    z: 999

    // The service asks only while a view is there to answer.
    onServiceChanged: if (service) service.dialogsAttached = true
    Component.onCompleted: if (service) service.dialogsAttached = true
    Component.onDestruction: if (service) service.dialogsAttached = false

    Popup {
        id: question
        objectName: "updateQuestionDialog"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: root.questionShown
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 400) - 32, 420)
        padding: 24
        background: Rectangle { color: Theme.surface; radius: 16 }

        contentItem: ColumnLayout {
            spacing: 14
            Icon { name: "system-update"; color: Theme.primary; size: 48; Layout.alignment: Qt.AlignHCenter }
            Label {
                text: "Nueva versión disponible"
                font.pixelSize: 20
                font.bold: true
                color: Theme.primaryDark
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Label {
                text: "Hay una nueva versión de la aplicación disponible. ¿Desea actualizar?"
                font.pixelSize: 16
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Button {
                    id: laterButton
                    objectName: "updateLater"
                    text: "Más tarde"
                    flat: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: 46
                    font.pixelSize: 16
                    font.bold: true
                    contentItem: Text {
                        text: laterButton.text; font: laterButton.font; color: Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: root.service.answerQuestion(false)
                }
                Button {
                    id: updateButton
                    objectName: "updateNow"
                    text: "Actualizar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 46
                    font.pixelSize: 16
                    font.bold: true
                    background: Rectangle { radius: 12; color: updateButton.down ? Theme.primaryDark : Theme.primary }
                    contentItem: Text {
                        text: updateButton.text; font: updateButton.font; color: Theme.surface
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: root.service.answerQuestion(true)
                }
            }
        }
    }

    Popup {
        id: progressDialog
        objectName: "updateProgressDialog"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: root.progressShown
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 400) - 32, 380)
        padding: 24
        background: Rectangle { color: Theme.surface; radius: 16 }

        contentItem: ColumnLayout {
            spacing: 14
            Icon { name: "system-update"; color: Theme.primary; size: 48; Layout.alignment: Qt.AlignHCenter }
            Label {
                objectName: "updateProgressTitle"
                text: root.service ? root.service.progressTitle : ""
                font.pixelSize: 20
                font.bold: true
                color: Theme.primaryDark
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            ProgressBar {
                objectName: "updateProgressBar"
                palette.dark: Theme.primary
                palette.midlight: Theme.primaryLight
                from: 0
                to: 1
                value: root.service ? root.service.progress : 0
                indeterminate: !root.service || root.service.progress <= 0
                Layout.fillWidth: true
            }
            Label {
                objectName: "updateProgressText"
                text: root.service ? root.service.progressText : ""
                font.pixelSize: 15
                color: Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }
    }

    Popup {
        id: errorCard
        objectName: "updateErrorDialog"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: root.errorMessage !== ""
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 400) - 32, 420)
        padding: 20
        background: Rectangle { color: Theme.errorPale; radius: 16; border.color: Theme.errorLightPressed }
        contentItem: Label {
            objectName: "updateErrorText"
            text: root.errorMessage
            color: Theme.error
            font.pixelSize: 16
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
