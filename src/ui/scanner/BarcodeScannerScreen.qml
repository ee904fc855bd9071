import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The barcode scanner ("/barcode-scanner"): returns the first code read,
// or nothing on back.
Rectangle {
    id: root

    required property ScannerController controller
    readonly property bool active: StackView.status === StackView.Active || StackView.view === null

    objectName: "barcodeScannerScreen"
    color: Theme.cameraBackground
    focus: true
    Keys.onEscapePressed: if (root.controller) root.controller.back()

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            ToolButton {
                id: backButton
                background: Rectangle { radius: 8; color: backButton.down ? Theme.shadow : "transparent" }
                objectName: "backButton"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: "back"; color: Theme.text } }
                onClicked: root.controller.back()
                Accessible.name: "Atrás"
            }
            Label {
                Layout.fillWidth: true
                text: root.controller ? root.controller.title : ""
                color: Theme.text
                font.pixelSize: 19
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            ToolButton {
                id: torchButton
                background: Rectangle { radius: 8; color: torchButton.down ? Theme.shadow : "transparent" }
                objectName: "torchButton"
                property string iconName: root.controller && root.controller.torchOn ? "flash-off" : "flash-on"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: torchButton.iconName; color: Theme.primary } }
                onClicked: root.controller.toggleTorch()
                Accessible.name: "Linterna"
            }
            ToolButton {
                id: switchCameraButton
                background: Rectangle { radius: 8; color: switchCameraButton.down ? Theme.shadow : "transparent" }
                objectName: "switchCameraButton"
                property string iconName: root.controller && root.controller.frontCamera ? "camera-rear" : "camera-front"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: switchCameraButton.iconName; color: Theme.primary } }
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
