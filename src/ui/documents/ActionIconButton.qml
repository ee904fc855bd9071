import QtQuick
import QtQuick.Controls
import Pos.Ui

// One action of a card: the icon in its colour on a rounded square of the
// colour at 10 %, with its label as tooltip.
AbstractButton {
    id: root

    property string iconName
    property color color: Theme.primary
    property string tip

    implicitWidth: 34
    implicitHeight: 34
    focusPolicy: Qt.TabFocus
    Accessible.name: tip

    background: Rectangle {
        radius: 8
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.down ? 0.25 : 0.10)
        border.width: root.visualFocus ? 2 : 0
        border.color: root.color
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: root.iconName
            color: root.color
            size: 20
        }
    }
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 400
}
