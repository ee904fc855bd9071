import QtQuick
import QtQuick.Controls
import Pos.Ui

// A small rounded label: the state badge, or the sync pill with its icon
// mark, border and tooltip.
Rectangle {
    id: badge
    property string text
    property color textColor: "#757575"
    property color fill: "#1A9E9E9E"
    property color outline: "transparent"
    property string glyph
    property string tip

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
        Label { visible: badge.glyph !== ""; text: badge.glyph; color: Theme.readableOn(badge.textColor, badge.fill); font.pixelSize: 10 }
        Label { text: badge.text; color: Theme.readableOn(badge.textColor, badge.fill); font.pixelSize: 9; font.bold: true }
    }
    HoverHandler { id: hover }
    ToolTip.visible: tip !== "" && hover.hovered
    ToolTip.text: tip
}
