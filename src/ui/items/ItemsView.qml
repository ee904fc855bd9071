import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The products screen ("/items"): title with refresh and "Agregar", the
// search box with its barcode scan, the category filter, and the list
// (cards on phones, a one-page table with the page selector on tablets and
// desktops).
Page {
    id: root
    objectName: "itemsView"

    required property ItemsController controller
    property LayoutController layout
    readonly property bool phone: Responsive.isPhone
    readonly property real gap: Math.max(8, height * 0.02)

    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Rectangle {
            anchors.fill: parent
            color: Theme.surface

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: root.gap

                // Header: anchors and a Row, not a RowLayout (in Qt 6.4 a
                // layout inside another one keeps, after some resizes, the
                // places it gave its items for an earlier size).
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(title.implicitHeight, headerButtons.height)
                    Label {
                        id: title
                        objectName: "itemsTitle"
                        anchors.left: parent.left
                        anchors.right: headerButtons.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Productos"
                        font.pixelSize: 22
                        font.bold: true
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                    Row {
                        id: headerButtons
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ToolButton {
                            objectName: "refreshButton"
                            anchors.verticalCenter: parent.verticalCenter
                            focusPolicy: Qt.NoFocus
                            contentItem: Icon { name: "refresh"; color: Theme.primary; size: 24 }
                            ToolTip.visible: hovered
                            ToolTip.text: "Actualizar"
                            onClicked: root.controller.refresh()
                        }
                        CustomButton {
                            objectName: "addButton"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Agregar"
                            onClicked: root.controller.toItemForm(null)
                        }
                    }
                }

                // Search and category filter.
                GridLayout {
                    Layout.fillWidth: true
                    columns: root.phone ? 1 : 3
                    rowSpacing: root.gap
                    columnSpacing: 8

                    TextField {
                        id: search
                        objectName: "itemsSearch"
                        Layout.fillWidth: true
                        Layout.columnSpan: root.phone ? 1 : 2
                        Layout.preferredHeight: 48
                        placeholderText: "Buscar productos..."
                        text: root.controller.searchQuery
                        leftPadding: 40
                        rightPadding: 44
                        font.pixelSize: 15
                        background: Rectangle {
                            radius: 12
                            color: Theme.surface
                            border.width: search.activeFocus ? 2 : 1
                            border.color: search.activeFocus ? Theme.primary : Theme.grey
                        }
                        onTextEdited: root.controller.searchTextEdited(text)

                        Icon {
                            name: "search"
                            color: Theme.textSecondary
                            size: 20
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        ToolButton {
                            objectName: "scanButton"
                            visible: root.controller.searchQuery === ""
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            focusPolicy: Qt.NoFocus
                            contentItem: Icon { name: "scan"; color: Theme.primary; size: 22 }
                            ToolTip.visible: hovered
                            ToolTip.text: "Escanear código QR"
                            onClicked: root.controller.scanSearch()
                        }
                        ToolButton {
                            objectName: "clearButton"
                            visible: root.controller.searchQuery !== ""
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            focusPolicy: Qt.NoFocus
                            contentItem: Icon { name: "close"; color: Theme.textSecondary; size: 20 }
                            onClicked: root.controller.clearSearch()
                        }
                    }
                    CategorySelectionDialog {
                        objectName: "categoryFilter"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        label: "Categoría"
                        value: root.controller.selectedCategory
                        onSelected: (row) => root.controller.chooseCategory(row)
                    }
                }

                // The list.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    SkeltonList {
                        objectName: "itemsSkeleton"
                        visible: root.controller.isLoading
                        width: parent.width
                        count: 10
                        rowHeight: 60
                    }
                    Flickable {
                        objectName: "itemsEmpty"
                        anchors.fill: parent
                        visible: !root.controller.isLoading && root.controller.items.length === 0
                        contentHeight: height + 1
                        boundsBehavior: Flickable.DragOverBounds
                        onDragEnded: if (contentY < -80) root.controller.refresh()
                        EmptyState {
                            y: root.height * 0.1
                            width: parent.width
                            icon: "inbox"
                            message: "No se encontraron productos."
                        }
                    }
                    ItemGrid {
                        id: grid
                        objectName: "itemsGrid"
                        anchors.fill: parent
                        visible: root.phone && !root.controller.isLoading && root.controller.items.length > 0
                        controller: root.controller
                        onEditRequested: (id) => root.controller.toItemForm(id)
                        onDeleteRequested: (id) => root.controller.deleteItem(id)
                    }
                    ItemTable {
                        objectName: "itemsTable"
                        anchors.fill: parent
                        anchors.bottomMargin: root.controller.totalPages > 1 ? root.height * 0.08 : 0
                        visible: !root.phone && !root.controller.isLoading && root.controller.items.length > 0
                        controller: root.controller
                        onEditRequested: (id) => root.controller.toItemForm(id)
                        onDeleteRequested: (id) => root.controller.deleteItem(id)
                    }
                    FloatingPagination {
                        objectName: "itemsPagination"
                        visible: !root.phone && root.controller.totalPages > 1 && root.controller.items.length > 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 16 - 16
                        currentPage: root.controller.currentPage
                        totalPages: root.controller.totalPages
                        onPageRequested: (page) => root.controller.changePage(page)
                    }
                    RoundButton {
                        objectName: "toTopButton"
                        visible: root.phone && root.controller.items.length > 0 && root.controller.lastLoadedPage > 1
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        width: 52
                        height: 52
                        focusPolicy: Qt.NoFocus
                        background: Rectangle { radius: 26; color: Theme.primary }
                        contentItem: Icon { name: "arrow-up"; color: Theme.surface; size: 24 }
                        onClicked: {
                            grid.toTop()
                            root.controller.refresh()
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.controller
        function onSearchTextReplaced(text) { search.text = text }
    }

    Component.onCompleted: if (root.layout) root.layout.setIndexFromRoute("/items", {})
}
