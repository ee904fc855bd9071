import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The body of the customers screen: header, search box and list area.
Item {
    id: root
    objectName: "customersBody"

    required property CustomersController controller
    readonly property bool phone: Responsive.isPhone
    readonly property var grid: listLoader.item

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListHeader {
            Layout.fillWidth: true
            title: "Clientes"
            onRefreshRequested: root.controller.refresh()
            onAddRequested: root.controller.toCustomerForm()
        }
        Item { Layout.preferredHeight: Responsive.height * 0.02 }
        GenericSearchField {
            objectName: "customerSearch"
            Layout.fillWidth: true
            hint: "Buscar cliente..."
            query: root.controller.searchQuery
            onChanged: root.controller.search(query)
        }
        Item { Layout.preferredHeight: Responsive.height * 0.02 }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Flickable {
                objectName: "customersLoading"
                anchors.fill: parent
                visible: root.controller.isLoading
                contentHeight: skeleton.height
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (contentY < -60) root.controller.refresh()
                SkeltonList { id: skeleton; width: parent.width; count: 10; rowHeight: 60 }
            }
            Flickable {
                objectName: "customersEmpty"
                anchors.fill: parent
                visible: !root.controller.isLoading && root.controller.customers.length === 0
                contentHeight: height + 1
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (contentY < -60) root.controller.refresh()
                EmptyState {
                    y: Responsive.height * 0.1
                    width: parent.width
                    icon: "inbox"
                    message: "No se encontraron clientes."
                }
            }
            Loader {
                id: listLoader
                anchors.fill: parent
                visible: !root.controller.isLoading && root.controller.customers.length > 0
                active: visible || item !== null
                sourceComponent: CustomerGrid {
                    controller: root.controller
                    columns: 2
                }
            }
        }
    }

    // Back to the first customers: scrolls up and reloads page 1.
    RoundButton {
        objectName: "customersToTop"
        visible: root.controller.customers.length > 0 && root.controller.lastLoadedPage > 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 52
        height: 52
        background: Rectangle { radius: 26; color: Theme.primary }
        contentItem: Icon { name: "arrow-up"; color: Theme.surface; size: 24 }
        onClicked: {
            if (root.grid)
                root.grid.scrollToTop()
            root.controller.reloadList()
        }
    }
}
