import QtQuick
import QtQuick.Controls
import Pos.Ui

// A small rounded label: the state badge, or the sync pill with its icon,
// border and tooltip.
Rectangle {
    id: badge
    property string text
    property color textColor: Theme.textSecondary
    property color fill: Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.1)
    property color outline: "transparent"
    property string iconName
    property string tip

    readonly property color ink: Theme.readableOn(badge.textColor, badge.fill)

    implicitWidth: row.implicitWidth + 12
    implicitHeight: 20
    radius: 10
    color: fill
    border.color: outline
    border.width: outline.a > 0 ? 1 : 0

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.iconName !== ""
            name: badge.iconName
            color: badge.ink
            size: 12
        }
        Label { anchors.verticalCenter: parent.verticalCenter; text: badge.text; color: badge.ink; font.pixelSize: 9; font.bold: true }
    }
    HoverHandler { id: hover }
    ToolTip.visible: tip !== "" && hover.hovered
    ToolTip.text: tip
}
