import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A white card holding one collapsible section; collapsed at first.
Rectangle {
    id: root

    property string title
    property string icon
    property bool expanded: false
    default property alias content: body.data

    implicitHeight: column.implicitHeight
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        ItemDelegate {
            id: cardHeaderButton
            objectName: "cardHeader"
            Layout.fillWidth: true
            implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)
            focusPolicy: Qt.StrongFocus
            onClicked: root.expanded = !root.expanded
            background: Rectangle { color: cardHeaderButton.down ? Theme.background : "transparent"; radius: Theme.radius }
            contentItem: RowLayout {
                spacing: 12
                Icon {
                    visible: root.icon !== ""
                    name: root.icon
                    color: Theme.primary
                    size: 24
                }
                Label {
                    text: root.title
                    font.pixelSize: 17
                    font.bold: true
                    color: Theme.primaryDark
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Icon {
                    name: root.expanded ? "chevron-up" : "chevron-down"
                    color: Theme.primary
                    size: 22
                }
            }
        }
        ColumnLayout {
            id: body
            visible: root.expanded
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            spacing: 8
        }
    }
}
