pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The categories of one page as a table (tablets and desktops): "Nombre"
// with the initial's badge, "Acciones" with the delete button; a tap on a
// row edits it. The page selector floats under it when there are pages.
Item {
    id: root
    objectName: "categoryTable"

    required property CategoriesController controller
    readonly property bool paged: controller.totalPages > 1

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.paged ? Responsive.height * 0.08 : 0
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        clip: true

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.margins: 1
            contentWidth: Math.max(width, 360)
            contentHeight: table.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}
            Connections {
                target: root.controller
                function onScrollOffsetRequested(delta) { if (delta === 0) scroller.contentY = 0 }
            }

            Column {
                id: table
                width: scroller.contentWidth

                Rectangle {
                    width: parent.width
                    height: 48
                    color: Theme.background
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 24
                        anchors.rightMargin: 24
                        spacing: 24
                        Label { text: "Nombre"; Layout.fillWidth: true; font.bold: true; color: Theme.text }
                        Label { text: "Acciones"; horizontalAlignment: Text.AlignRight; font.bold: true; color: Theme.text }
                    }
                }
                Repeater {
                    model: root.controller.categories
                    delegate: Rectangle {
                        id: row
                        objectName: "categoryRow"
                        required property var modelData
                        width: table.width
                        height: 56
                        color: rowArea.containsMouse ? Qt.rgba(0, 0, 0, 0.03) : Theme.surface
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.controller.openDialog(row.modelData.id)
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 24
                            anchors.rightMargin: 24
                            spacing: 12
                            Rectangle {
                                width: 32
                                height: 32
                                radius: 16
                                color: Theme.primaryLight
                                Label {
                                    objectName: "categoryInitial"
                                    anchors.centerIn: parent
                                    text: row.modelData.name ? row.modelData.name.charAt(0).toUpperCase() : ""
                                    color: Theme.primaryDark
                                    font.bold: true
                                }
                            }
                            Label {
                                objectName: "categoryRowName"
                                Layout.fillWidth: true
                                text: row.modelData.name
                                elide: Text.ElideRight
                                color: Theme.text
                                font.pixelSize: 15
                            }
                            ToolButton {
                                objectName: "categoryRowDelete"
                                Accessible.name: "Eliminar"
                                ToolTip.visible: hovered
                                ToolTip.text: "Eliminar"
                                contentItem: Icon { name: "delete"; color: Theme.error; size: 22 }
                                onClicked: root.controller.deleteCategory(row.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    FloatingPagination {
        objectName: "categoryPagination"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        currentPage: root.controller.currentPage
        totalPages: root.controller.totalPages
        onPageRequested: (page) => root.controller.changePage(page)
    }
}
