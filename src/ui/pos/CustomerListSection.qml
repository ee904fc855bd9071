import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customer view of the cart panels: back arrow, "Seleccionar Cliente",
// the "Nuevo Cliente" button, the search box and the customer list (a
// spinner while the first page loads and none is listed). Near the end of
// the list the next page is asked for.
ColumnLayout {
    id: root

    required property PosController controller
    property bool phone: false
    readonly property alias searchField: searchField
    readonly property alias customerList: customerList

    signal backRequested()
    signal newCustomerRequested()
    signal customerChosen(var person)
    // The search text changed (typing or clearing).
    signal searchEdited(string text)

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: root.phone ? 8 : 4
        spacing: 6
        ToolButton {
            id: backButton
            objectName: "customerListBack"
            focusPolicy: Qt.NoFocus
            implicitWidth: Math.max(36, Responsive.width * (root.phone ? 9 : 3) / 100)
            implicitHeight: implicitWidth
            background: Rectangle { radius: width / 2; color: backButton.down ? Theme.border : "transparent" }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "arrow-left"; color: Theme.primary; size: Math.min(28, Math.max(20, Responsive.width * (root.phone ? 5 : 1.8) / 100)) } }
            onClicked: root.backRequested()
        }
        Text {
            text: "Seleccionar Cliente"
            Layout.fillWidth: true
            color: Theme.text
            font.bold: true
            font.pixelSize: root.phone ? 18 : Math.max(16, Math.min(24, Responsive.width * 1.6 / 100))
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
        }
        ToolButton {
            id: addButton
            objectName: "customerListNew"
            focusPolicy: Qt.NoFocus
            implicitWidth: Math.max(40, Responsive.width * (root.phone ? 10 : 3) / 100)
            implicitHeight: implicitWidth
            ToolTip.text: "Nuevo Cliente"
            ToolTip.visible: hovered
            background: Rectangle { radius: width / 2; color: addButton.down ? Theme.primaryLight : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1) }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "person-add"; color: Theme.primary; size: Math.min(28, Math.max(20, Responsive.width * (root.phone ? 6 : 2.5) / 100)) } }
            onClicked: root.newCustomerRequested()
        }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

    GenericSearchField {
        id: searchField
        objectName: "customerSearchField"
        Layout.fillWidth: true
        Layout.topMargin: root.phone ? 16 : Responsive.height / 100
        Layout.bottomMargin: root.phone ? 8 : Responsive.height * 2 / 100
        Layout.leftMargin: root.phone ? 16 : 0
        Layout.rightMargin: root.phone ? 16 : 0
        hint: "Buscar cliente por nombre o DNI"
        fillColor: Theme.surface
        cornerRadius: 8
        font.pixelSize: root.width < 300 ? 12 : 15
        leftPadding: root.width < 300 ? 40 : 44
        topPadding: 12
        bottomPadding: 12
        onChanged: root.searchEdited(text)
        Keys.onDownPressed: {
            if (customerList.list.count > 0) {
                customerList.list.currentIndex = 0
                customerList.list.currentItem.forceActiveFocus()
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        BusyIndicator {
            objectName: "customerListSpinner"
            anchors.centerIn: parent
            running: visible
            visible: root.controller ? (root.controller.customerList.isLoadingCustomers && root.controller.customerList.customers.length === 0) : false
        }
        CustomerList {
            id: customerList
            anchors.fill: parent
            visible: root.controller ? !(root.controller.customerList.isLoadingCustomers && root.controller.customerList.customers.length === 0) : true
            customers: root.controller ? root.controller.customerList.customers : []
            onCustomerChosen: person => root.customerChosen(person)
            onNearEnd: root.controller.customerList.loadMoreCustomers()
        }
    }
}
