import QtQuick
import QtQuick.Controls
import Pos.Ui

// The bottom navigation bar of phones: the layout controller's visible
// entries; a sub-menu's "Regresar" stays pinned at the left.
Item {
    id: root

    required property LayoutController layout

    readonly property var entries: layout ? layout.visibleMenuItems : []
    readonly property bool pinned: entries.length > 0 && entries[0].route.startsWith("BACK")

    implicitHeight: entries.length === 0 ? 0 : 60
    visible: entries.length > 0

    // The shadow above the bar.
    Rectangle {
        anchors.bottom: bar.top
        anchors.bottomMargin: -12
        x: 6
        width: parent.width - 12
        height: 16
        radius: 8
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.13) }
        }
    }
    Rectangle {
        id: bar
        anchors.fill: parent
        color: Theme.surface
        radius: 24
        // Square lower corners.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: Theme.surface }
    }

    // Entries are 70 pixels wide, wider when the bar has room for all of
    // them, so a title such as "Documentos" or "Cotizaciones" reads whole.
    readonly property real entryWidth: entries.length > 0 ? Math.max(70, Math.floor(width / entries.length)) : 70

    component Entry: Item {
        id: cell

        required property int index
        required property var entry
        readonly property bool selected: root.layout && root.layout.selectedIndex === index

        objectName: "bottomEntry" + index
        width: root.entryWidth
        height: 60
        activeFocusOnTab: true
        Keys.onReturnPressed: root.layout.changeSection(index)
        Keys.onEnterPressed: root.layout.changeSection(index)
        Keys.onSpacePressed: root.layout.changeSection(index)
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 8
            color: "transparent"
            border.width: cell.activeFocus ? 2 : 0
            border.color: Theme.primary
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 6
            spacing: 4
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: cell.entry ? (cell.entry.svgIcon !== "" ? "menu-" + cell.entry.svgIcon.replace(/\.svg$/, "") : cell.entry.icon) : ""
                size: 24
                color: cell.selected ? Theme.primary : Theme.grey
            }
            Text {
                objectName: "bottomEntryTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: cell.entry.title
                // on the narrowest bar the title shrinks a little before it
                // is cut
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                elide: Text.ElideRight
                font.pixelSize: 10
                font.bold: cell.selected
                color: cell.selected ? Theme.primary : Theme.grey
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.layout.changeSection(cell.index)
        }
    }

    Row {
        anchors.fill: parent
        Loader {
            id: pinnedEntry
            active: root.pinned
            visible: active
            sourceComponent: Entry { index: 0; entry: root.entries[0] }
        }
        ListView {
            id: list
            width: parent.width - (root.pinned ? pinnedEntry.width : 0)
            height: parent.height
            orientation: ListView.Horizontal
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.pinned ? root.entries.length - 1 : root.entries.length
            delegate: Item {
                required property int index
                width: root.entryWidth
                height: 60
                Entry {
                    index: parent.index + (root.pinned ? 1 : 0)
                    entry: root.entries[index]
                }
            }
        }
    }
}
