import QtQuick
import QtQuick.Controls
import Pos.Ui

// The side menu of tablets and desktops: the layout controller's visible
// entries; a sub-menu's "Regresar" stays pinned above the others.
Rectangle {
    id: root
    objectName: "sidebar"

    required property LayoutController layout

    readonly property var entries: layout ? layout.visibleMenuItems : []
    readonly property bool pinned: entries.length > 0 && entries[0].route.startsWith("BACK")

    // 7 % of the width on tablets, 9 % on desktops; never so narrow that
    // the titles of the entries cannot be read.
    implicitWidth: entries.length === 0 ? 0 : Math.max(84, Responsive.isDesktop ? Responsive.width * 9 / 100 : Responsive.width * 7 / 100)
    visible: entries.length > 0
    color: Theme.surface

    // The shadow on the right edge.
    Rectangle {
        anchors.left: parent.right
        width: 4
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.13) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    component Tile: Rectangle {
        id: tile

        required property int index
        required property var entry
        readonly property bool selected: root.layout && root.layout.selectedIndex === index
        readonly property bool hovered: root.layout && root.layout.hoveredIndex === index

        objectName: "sidebarEntry" + index
        width: root.width - 8
        height: 28 + 6 + 14 + 16
        radius: 10
        color: selected ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                        : (hovered ? Theme.skeletonBase : "transparent")
        Behavior on color { ColorAnimation { duration: 200 } }
        border.width: activeFocus ? 2 : 0
        border.color: Theme.primary
        activeFocusOnTab: true
        Keys.onReturnPressed: root.layout.changeSection(index)
        Keys.onEnterPressed: root.layout.changeSection(index)
        Keys.onSpacePressed: root.layout.changeSection(index)

        Column {
            anchors.centerIn: parent
            width: parent.width - 4
            spacing: 6
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tile.entry ? (tile.entry.svgIcon !== "" ? "menu-" + tile.entry.svgIcon.replace(/\.svg$/, "") : tile.entry.icon) : ""
                size: 28
                color: tile.selected ? Theme.primary : Theme.text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.entry.title
                elide: Text.ElideRight
                font.pixelSize: 10
                font.bold: tile.selected
                color: tile.selected ? Theme.primary : Theme.text
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: root.layout.hoveredIndex = tile.index
            onExited: root.layout.hoveredIndex = -1
            onClicked: root.layout.changeSection(tile.index)
        }
    }

    Column {
        id: pinnedColumn
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width
        visible: root.pinned
        spacing: 4
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: root.pinned
            sourceComponent: Tile { index: 0; entry: root.entries[0] }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.border }
    }

    ListView {
        id: list
        anchors.top: root.pinned ? pinnedColumn.bottom : parent.top
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        spacing: 4
        model: root.pinned ? root.entries.length - 1 : root.entries.length
        delegate: Item {
            required property int index
            width: list.width
            height: tile.height
            Tile {
                id: tile
                anchors.horizontalCenter: parent.horizontalCenter
                index: parent.index + (root.pinned ? 1 : 0)
                entry: root.entries[index]
            }
        }
    }
}
