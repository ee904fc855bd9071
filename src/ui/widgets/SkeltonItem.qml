import QtQuick
import Pos.Ui

// One pulsing placeholder row.
Item {
    id: root

    property real rowHeight: 60
    property color baseColor: Theme.skeletonBase
    property color highlightColor: Theme.primaryLight
    property real pulse: 0.2
    readonly property color blockColor: Qt.rgba(
        baseColor.r + (highlightColor.r - baseColor.r) * pulse,
        baseColor.g + (highlightColor.g - baseColor.g) * pulse,
        baseColor.b + (highlightColor.b - baseColor.b) * pulse, 1)

    implicitHeight: rowHeight + 16
    implicitWidth: 300

    // Pulses only while seen: a running animation keeps the window drawing.
    SequentialAnimation on pulse {
        running: root.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.2; to: 0.8; duration: 1500 }
        NumberAnimation { from: 0.8; to: 0.2; duration: 1500 }
    }

    Rectangle {
        id: block
        x: 16
        y: 8
        width: 48
        height: root.rowHeight
        radius: 30
        color: root.blockColor
    }
    Column {
        anchors.left: block.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: block.verticalCenter
        spacing: 8
        Rectangle { width: parent.width; height: 18; radius: 4; color: root.blockColor }
        Rectangle { width: Math.min(150, parent.width); height: 18; radius: 4; color: root.blockColor }
    }
}
