import QtQuick
import QtQuick.Controls
import Pos.Ui

// A small rounded chip of the sale screen's chips row: an optional icon and
// a text; `selected` fills it in the accent colour. A long text is cut
// with an ellipsis when the chip is given less than its natural width.
AbstractButton {
    id: root

    property string iconName
    property bool selected: false
    readonly property real iconSpace: iconName !== "" ? 22 : 0

    focusPolicy: Qt.NoFocus
    implicitHeight: 30
    implicitWidth: Math.ceil(metrics.advanceWidth) + iconSpace + 24

    TextMetrics {
        id: metrics
        font.pixelSize: 13
        font.bold: root.selected
        text: root.text
    }

    background: Rectangle {
        radius: 15
        color: root.selected ? Theme.primary : (root.down ? Theme.primaryTint : Theme.surface)
        border.width: root.selected ? 0 : 1
        border.color: Theme.border
    }
    contentItem: Item {
        Icon {
            id: chipIcon
            visible: root.iconName !== ""
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 16
            color: root.selected ? Theme.surface : Theme.primary
        }
        Text {
            x: 12 + root.iconSpace
            width: Math.max(0, parent.width - x - 12)
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: metrics.font
            color: root.selected ? Theme.surface : Theme.text
            elide: Text.ElideRight
        }
    }
    leftPadding: 0
    rightPadding: 0
    topPadding: 0
    bottomPadding: 0
}
