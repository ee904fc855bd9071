pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The settings icon that opens the menu of operating modes.
ToolButton {
    id: root

    required property SignInController controller

    objectName: "modeMenuButton"
    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.TabFocus
    contentItem: Item {
        Icon { anchors.centerIn: parent; name: "settings"; size: 28; color: Theme.primary }
    }
    background: Rectangle { radius: 22; color: root.hovered || root.visualFocus ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1) : "transparent" }
    onClicked: menu.open()
    Accessible.name: "Modo de operación"

    Menu {
        id: menu
        objectName: "modeMenu"
        y: 50
        x: root.width - width
        Repeater {
            model: [
                { mode: 0, icon: "cloud", text: "Online" },
                { mode: 1, icon: "desktop", text: "Cliente" },
                { mode: 2, icon: "storage", text: "Servidor" }
            ]
            MenuItem {
                id: modeItem
                required property var modelData
                objectName: "modeItem" + modelData.mode
                text: modelData.text
                leftPadding: 48
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: modeItem.modelData.icon
                    size: 22
                    color: Theme.primary
                }
                onTriggered: root.controller.toggleLocalServerMode(modeItem.modelData.mode)
            }
        }
    }
}
