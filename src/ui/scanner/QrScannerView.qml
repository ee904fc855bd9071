import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The shop-server QR scanner ("/qr-scanner"): closes with the first code's
// text, or with nothing on back.
Rectangle {
    id: root

    required property ScannerController controller
    readonly property bool active: StackView.status === StackView.Active || StackView.view === null

    objectName: "qrScannerView"
    color: Theme.cameraBackground
    focus: true
    Keys.onEscapePressed: if (root.controller) root.controller.back()

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.primary
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            ToolButton {
                id: backButton
                background: Rectangle { radius: 8; color: backButton.down ? Theme.shadow : "transparent" }
                objectName: "backButton"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: "back"; color: Theme.surface } }
                onClicked: root.controller.back()
                Accessible.name: "Atrás"
            }
            Label {
                Layout.fillWidth: true
                text: root.controller ? root.controller.title : ""
                color: Theme.surface
                font.pixelSize: 19
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            ToolButton {
                id: switchCameraButton
                background: Rectangle { radius: 8; color: switchCameraButton.down ? Theme.shadow : "transparent" }
                objectName: "switchCameraButton"
                property string iconName: root.controller && root.controller.frontCamera ? "camera-front" : "camera-rear"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: switchCameraButton.iconName; color: Theme.surface } }
                onClicked: root.controller.switchCamera()
                Accessible.name: "Cambiar cámara"
            }
        }
    }

    ScannerBody {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        controller: root.controller
    }
}
