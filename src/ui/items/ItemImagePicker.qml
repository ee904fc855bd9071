import QtQuick
import QtQuick.Controls
import Pos.Ui

// The item form's picture area: the chosen picture or the product's web
// picture with "Cambiar imagen" and "Quitar imagen", the upload veil, or
// the "Agregar imagen" placeholder that opens the source sheet.
Rectangle {
    id: root

    required property ItemFormController controller
    readonly property bool hasPicture: controller.picture.imageSource !== ""

    radius: 12
    color: Theme.background
    border.color: Theme.grey
    border.width: hasPicture ? 0 : 1
    clip: true

    Image {
        id: picture
        objectName: "formPicture"
        anchors.fill: parent
        source: root.controller.picture.imageSource
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: root.hasPicture && status === Image.Ready
        onStatusChanged: if (status === Image.Error) root.controller.picture.imageLoadFailed()
    }
    ProgressBar {
        anchors.centerIn: parent
        visible: root.hasPicture && picture.status === Image.Loading
        value: picture.progress
        width: parent.width * 0.5
    }

    // Placeholder.
    Column {
        anchors.centerIn: parent
        spacing: 6
        visible: !root.hasPicture
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "add-photo"
            size: 40
            lineWidth: 1.6
            color: Theme.textSecondary
        }
        Label {
            objectName: "addPictureText"
            text: "Agregar imagen"
            color: Theme.textSecondary
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !root.hasPicture
        onClicked: root.controller.picture.openImageSheet()
    }

    // Upload veil.
    Rectangle {
        anchors.fill: parent
        visible: root.hasPicture && root.controller.picture.isUploadingImage
        color: Theme.scrim
        Column {
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible; width: 28; height: 28 }
            Label { text: "Subiendo imagen..."; color: Theme.surface }
        }
    }

    Row {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        spacing: 6
        visible: root.hasPicture && !root.controller.picture.isUploadingImage
        RoundButton {
            objectName: "changePicture"
            width: 32
            height: 32
            padding: 0
            focusPolicy: Qt.NoFocus
            background: Rectangle { radius: 16; color: Qt.rgba(0, 0, 0, 0.6) }
            contentItem: Icon { name: "edit"; color: Theme.surface; size: 16; lineWidth: 1.8 }
            ToolTip.visible: hovered
            ToolTip.text: "Cambiar imagen"
            onClicked: root.controller.picture.openImageSheet()
        }
        RoundButton {
            objectName: "removePicture"
            width: 32
            height: 32
            padding: 0
            focusPolicy: Qt.NoFocus
            background: Rectangle { radius: 16; color: Qt.rgba(0, 0, 0, 0.6) }
            contentItem: Icon { name: "close"; color: Theme.surface; size: 16; lineWidth: 2 }
            ToolTip.visible: hovered
            ToolTip.text: "Quitar imagen"
            onClicked: root.controller.picture.removeImage()
        }
    }
}
