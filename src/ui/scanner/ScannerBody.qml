import QtQuick
import QtQuick.Controls
import Pos.Ui

// The live camera picture of a scanner screen, covering the area, or the
// camera's error when it cannot run.
Rectangle {
    id: root

    required property ScannerController controller

    color: Theme.cameraBackground

    CameraPreview {
        id: preview
        objectName: "cameraPreview"
        anchors.fill: parent
        source: root.controller ? root.controller.source : null
        visible: root.controller && root.controller.errorText === ""
    }

    // The aiming frame.
    Rectangle {
        visible: preview.visible
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height) * 0.65
        height: width
        color: "transparent"
        radius: 16
        border.width: 3
        border.color: Theme.accent
    }

    Column {
        objectName: "cameraError"
        visible: root.controller && root.controller.errorText !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "camera-off"; size: 72; color: Theme.surface; lineWidth: 1.5 }
        Label {
            objectName: "cameraErrorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.controller ? root.controller.errorText : ""
            color: Theme.surface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Presione atrás para volver."
            color: Theme.primaryLight
            font.pixelSize: 14
        }
    }
}
