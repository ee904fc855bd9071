import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The self-update's progress dialog and its self-closing error card, drawn
// from the update service's properties (progressDialogOpen, progress,
// progressTitle, progressText, errorMessage). The question before the
// download is the shared confirmation of DialogHost. Put one over the
// whole window, beside DialogHost.
Item {
    id: root

    // The UpdateService (or any object with the same properties).
    property var service: null

    readonly property bool progressShown: !!service && service.progressDialogOpen
    readonly property string errorMessage: service && service.errorMessage ? service.errorMessage : ""

    anchors.fill: parent
    z: 999

    component UpdateIcon: Canvas {
        property color color: Theme.primary
        width: 48
        height: 48
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.scale(width / 24, height / 24)
            ctx.strokeStyle = color
            ctx.lineWidth = 2
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            for (const d of ["M20 12a8 8 0 1 1-2.3-5.6", "M20 4L20 8L16 8", "M12 8L12 15", "M9 12.5L12 15.5L15 12.5"]) {
                ctx.beginPath()
                ctx.path = d
                ctx.stroke()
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
        background: Rectangle { color: "white"; radius: 16 }

        contentItem: ColumnLayout {
            spacing: 14
            UpdateIcon { Layout.alignment: Qt.AlignHCenter }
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
        background: Rectangle { color: "#FFEBEE"; radius: 16; border.color: "#FFCDD2" }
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
