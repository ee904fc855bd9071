import QtQuick
import QtQuick.Controls
import Pos.Ui

// A button of the quotation screens in the app's style: an icon and a
// label in the button's colour. "text" (flat, the colour at 10 % when
// pressed or hovered), "outlined" (a thin border) or "filled" (the colour,
// with text readable on it). Without a label it is an icon button whose
// tooltip is `tip`.
Button {
    id: root

    property string iconName
    property color color: Theme.primary
    property string kind: "text"
    property real iconSize: 18
    property string tip

    readonly property bool filled: kind === "filled"
    readonly property color foreground: filled ? Theme.textOn(color) : color

    flat: !filled
    implicitHeight: 40
    implicitWidth: Math.max(implicitHeight, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: text === "" ? 8 : 12
    rightPadding: text === "" ? 8 : 14
    font.pixelSize: 14
    font.bold: true
    Accessible.name: text !== "" ? text : tip
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 400

    background: Rectangle {
        radius: 10
        color: root.filled ? Qt.darker(root.color, root.down ? 1.15 : 1.0)
                           : Qt.rgba(root.color.r, root.color.g, root.color.b,
                                     root.down ? 0.18 : (root.hovered ? 0.10 : 0))
        border.width: root.kind === "outlined" || root.visualFocus ? 1 : 0
        border.color: root.filled ? Theme.primaryDark : root.color
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.iconName !== ""
                name: root.iconName
                color: root.foreground
                size: root.iconSize
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.text !== ""
                text: root.text
                font: root.font
                color: root.foreground
            }
        }
    }
}
