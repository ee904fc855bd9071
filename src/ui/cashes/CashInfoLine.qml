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

    Layout.fillWidth: true
    spacing: 6

    CashIcon { name: root.icon; size: 16; color: Theme.textSecondary }
    Label {
        text: root.label
        color: Theme.textSecondary
    }
    Label {
        Layout.fillWidth: true
        text: root.value
        color: root.valueColor
        font.bold: true
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
