pragma ComponentBehavior: Bound

import QtQuick
import Pos.Ui

// Placeholder rows while a list loads; sized to its rows, never scrolling.
Column {
    id: root

    property int count: 10
    property real rowHeight: 60
    property color baseColor: Theme.skeletonBase
    property color highlightColor: Theme.primaryLight

    Repeater {
        model: root.count
        SkeltonItem {
            required property int index
            width: root.width
            rowHeight: root.rowHeight
            baseColor: root.baseColor
            highlightColor: root.highlightColor
        }
    }
}
