import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A checkbox that shows a controller value and reports the user's change;
// the box keeps following the value afterwards.
CheckBox {
    id: root

    property bool value
    signal changedTo(bool checked)

    checked: value
    font.pixelSize: 14
    Layout.fillWidth: true
    onToggled: {
        root.changedTo(checked)
        checked = Qt.binding(function() { return root.value })
    }
    contentItem: Label {
        text: root.text
        font: root.font
        color: Theme.text
        wrapMode: Text.WordWrap
        leftPadding: root.indicator.width + root.spacing
        verticalAlignment: Text.AlignVCenter
    }
}
