import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// An action row: icon, bold title, grey subtitle and a chevron; a tap
// anywhere runs the action.
ItemDelegate {
    id: root

    property string iconName
    property color iconColor: Theme.primaryLight
    property string title
    property string subtitle

    Layout.fillWidth: true
    padding: 8
    background: Rectangle { color: root.down || root.hovered ? Theme.background : "transparent"; radius: 8 }
    contentItem: RowLayout {
        spacing: 14
        Icon {
            name: root.iconName
            color: root.iconColor
            size: 32
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: root.title
                font.pixelSize: 15
                font.bold: true
                color: Theme.text
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Label {
                text: root.subtitle
                font.pixelSize: 13
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        Icon {
            name: "chevron-right"
            color: Theme.grey
            size: 22
        }
    }
}
