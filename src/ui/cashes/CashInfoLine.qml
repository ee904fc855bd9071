import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One line of a session card: icon, label, a blank and the value, on one
// line cut with an ellipsis.
RowLayout {
    id: root

    property string icon
    property string label
    property string value
    property color valueColor: Theme.text
    readonly property string lineText: label + " " + value
    // The value is a figure: shown whole, whatever the width.
    property bool whole: false

    Layout.fillWidth: true
    spacing: 6

    Icon { name: root.icon; size: 16; color: Theme.textSecondary }
    Label {
        text: root.label
        color: Theme.textSecondary
        elide: Text.ElideRight
    }
    Label {
        objectName: "infoValue"
        Layout.fillWidth: !root.whole
        // An amount is never cut: the label gives way first.
        Layout.minimumWidth: root.whole ? implicitWidth : 0
        text: root.value
        color: root.valueColor
        font.bold: true
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    // Takes the room left over beside a whole figure.
    Item { visible: root.whole; Layout.fillWidth: true }
}
