import QtQuick
import QtQuick.Controls
import Pos.Ui

// A tab of the settings screen: bold and underlined in the primary colour
// when selected.
TabButton {
    id: root

    font.pixelSize: 14
    font.bold: checked
    contentItem: Text {
        text: root.text
        font: root.font
        color: root.checked ? Theme.primary : Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 48
        color: root.down ? Theme.background : Theme.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 3
            color: root.checked ? Theme.primary : Theme.border
        }
    }
}
