import QtQuick
import QtQuick.Controls
import Pos.Ui

// A main screen that a later version brings, inside the frame of the main
// screens: the menu works, the body shows the screen's title and a notice.
Page {
    id: root
    objectName: "placeholderPage"

    required property string screenTitle
    required property string route
    required property LayoutController layout

    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 12

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "info"
                size: 72
                lineWidth: 1.5
                color: Theme.primaryLight
            }
            Label {
                objectName: "placeholderTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.screenTitle
                color: Theme.primaryDark
                font.pixelSize: 24
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "placeholderMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Esta pantalla llega pronto"
                color: Theme.textSecondary
                font.pixelSize: 16
            }
        }
    }

    Component.onCompleted: if (root.layout) root.layout.setIndexFromRoute(root.route, {})
}
