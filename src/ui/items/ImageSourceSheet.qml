pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Seleccionar imagen": the sheet rising from the bottom edge with the two
// picture sources, "Galería" and "Cámara". Open while the form controller
// says so; a choice closes it and picks from that source.
Popup {
    id: root

    required property ItemFormController controller

    parent: Overlay.overlay
    modal: true
    visible: controller.picture.imageSheetOpen
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 400
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: controller.picture.closeImageSheet()
    background: Rectangle {
        color: Theme.surface
        radius: 20
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 20; color: Theme.surface }
    }

    contentItem: ColumnLayout {
        spacing: 16
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 40
            height: 4
            radius: 2
            color: Theme.grey
        }
        Label {
            text: "Seleccionar imagen"
            font.pixelSize: 18
            font.bold: true
            color: Theme.text
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            spacing: 48
            Repeater {
                model: [{ kind: 0, text: "Galería", icon: "pictures" }, { kind: 1, text: "Cámara", icon: "camera" }]
                delegate: ColumnLayout {
                    id: source
                    required property var modelData
                    spacing: 8
                    RoundButton {
                        objectName: source.modelData.kind === 0 ? "galleryChoice" : "cameraChoice"
                        Layout.alignment: Qt.AlignHCenter
                        width: 60
                        height: 60
                        focusPolicy: Qt.NoFocus
                        background: Rectangle { radius: 30; color: Theme.primary }
                        contentItem: Icon { name: source.modelData.icon; color: Theme.surface; size: 28 }
                        onClicked: root.controller.picture.pickImage(source.modelData.kind)
                    }
                    Label {
                        text: source.modelData.text
                        Layout.alignment: Qt.AlignHCenter
                        color: Theme.text
                    }
                }
            }
        }
    }
}
