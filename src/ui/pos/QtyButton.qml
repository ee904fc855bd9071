import QtQuick
import QtQuick.Controls
import Pos.Ui

// A 30 x 30 rounded button of the card's quantity row, with a 16-pixel icon.
AbstractButton {
    id: root

    property string iconName
    property color fill: Theme.background
    property color iconColor: Theme.text

    focusPolicy: Qt.NoFocus
    implicitWidth: 30
    implicitHeight: 30
    background: Rectangle { radius: 8; color: root.fill; opacity: root.down ? 0.75 : 1 }
    contentItem: Item {
        Icon { anchors.centerIn: parent; name: root.iconName; size: 16; color: root.iconColor }
    }
}
