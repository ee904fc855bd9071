import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The categories: on phones a grid of square cards that appends the next
// page near its end and prepends the previous one near its top; on tablets
// and desktops the paged table.
Item {
    id: root
    objectName: "categoryGrid"

    required property CategoriesController controller
    property int columns: 2
    readonly property bool phone: Responsive.isPhone
    readonly property var accents: Theme.categoryAccents

    // The loaded grid (phones) scrolls back to its first row.
    signal toTopRequested()
    function scrollToTop() { toTopRequested() }

    Loader {
        id: gridLoader
        anchors.fill: parent
        active: root.phone
        sourceComponent: GridView {
            id: grid
            objectName: "categoryCards"
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            readonly property int spacing: 16
            cellWidth: width / root.columns
            cellHeight: cellWidth
            // Spinner cells around the categories while pages load.
            model: {
                const rows = []
                if (root.controller.isLoadingPrevious)
                    rows.push({ spinner: true })
                for (const category of root.controller.categories)
                    rows.push(category)
                if (root.controller.isLoadingMore)
                    rows.push({ spinner: true })
                return rows
            }

            Connections {
                target: root
                function onToTopRequested() { toTopAnimation.start() }
            }
            ScrollKeeper { view: grid; source: root.controller }
            NumberAnimation on contentY {
                id: toTopAnimation
                running: false
                to: grid.originY
                duration: 400
                easing.type: Easing.OutCubic
            }

            onContentYChanged: {
                if (!moving && !flicking)
                    return
                root.controller.scrolled(contentY - originY, 0, Math.max(0, contentHeight - height))
            }
            onDragEnded: if (contentY - originY < -60) root.controller.refresh()
            Connections {
                target: root.controller
                function onScrollOffsetRequested(delta) { grid.contentY += delta }
            }

            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                readonly property bool spinner: modelData.spinner === true
                readonly property color accent: root.accents[(index - (root.controller.isLoadingPrevious ? 1 : 0)) % 8]

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: cell.spinner
                    running: visible
                }
                Rectangle {
                    objectName: "categoryCard"
                    visible: !cell.spinner
                    anchors.fill: parent
                    anchors.margins: grid.spacing / 2
                    radius: 16
                    color: Theme.surface
                    border.width: 1.5
                    border.color: cell.accent

                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.controller.openDialog(cell.modelData.id)
                    }
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 24
                        spacing: 10
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 52
                            height: 52
                            radius: 26
                            color: Qt.rgba(cell.accent.r, cell.accent.g, cell.accent.b, 0.12)
                            Icon { anchors.centerIn: parent; name: "category"; color: cell.accent; size: 28 }
                        }
                        Label {
                            objectName: "categoryCardName"
                            width: parent.width
                            text: cell.spinner ? "" : cell.modelData.name
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.text
                        }
                    }
                    RoundButton {
                        objectName: "categoryCardDelete"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 6
                        width: 32
                        height: 32
                        Accessible.name: "Eliminar"
                        background: Rectangle { radius: 16; color: Theme.error }
                        contentItem: Icon { name: "delete"; color: Theme.surface; size: 16; lineWidth: 2 }
                        onClicked: root.controller.deleteCategory(cell.modelData.id)
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: !root.phone
        sourceComponent: CategoryTable {
            controller: root.controller
        }
    }
}
