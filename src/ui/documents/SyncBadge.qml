import QtQuick
import QtQuick.Controls
import Pos.Ui

// The sync badge: a pill with the small icon and the bold text in the
// state's colour; its tooltip on hover or long press.
Rectangle {
    id: root

    // {text, color, background, border, icon, tooltip} from the controller's row.
    property var info: ({})

    implicitWidth: row.implicitWidth + 14
    implicitHeight: 24
    radius: height / 2
    color: info.background || "transparent"
    border.width: 1
    border.color: info.border || "transparent"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.info.icon || ""
            size: 14
            lineWidth: 2
            color: label.color
        }
        Label {
            id: label
            objectName: "syncText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.info.text || ""
            // The state's colour, darkened where it would read poorly on its
            // pale pill (the pale teal of pending changes).
            color: Theme.readableOn(root.info.color || Theme.textSecondary, root.color)
            font.pixelSize: 10
            font.bold: true
        }
    }

    HoverHandler { id: hover }
    TapHandler { id: tap; onLongPressed: tip.open() }
    ToolTip {
        id: tip
        text: root.info.tooltip || ""
        visible: hover.hovered
        delay: 400
        timeout: 3000
    }
}
