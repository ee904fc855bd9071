import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The cart panels: on a phone the panel fills a bottom sheet at 70 % of the
// height, elsewhere it stands beside the items (flex 4 against 7).
// States: lines, empty, customers, customers-loading, customer-form, rename.
GalleryPage {
    id: page

    PosCartStandIn { id: standIn }
    CustomersFormStandIn { id: formStandIn }

    Component.onCompleted: {
        standIn.fill(galleryState !== "empty")
        if (galleryState === "customers")
            standIn.fillCustomers()
        if (galleryState === "customers-loading")
            standIn.customerList.isLoadingCustomers = true
        Qt.callLater(enterState)
    }

    function enterState() {
        const panel = Responsive.isPhone ? phoneLoader.item : tabletLoader.item
        if (galleryState === "customers" || galleryState === "customers-loading")
            panel.toggleCustomerList()
        if (galleryState === "customer-form") {
            panel.customersController = formStandIn
            panel.toggleCustomerList()
            panel.createNewCustomer()
        }
        if (galleryState === "rename")
            panel.renameDialog.openFor(1, "Mesa 4")
        ready = true
    }

    // Tablet and desktop: the panel beside a stand-in for the items.
    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8
        visible: !Responsive.isPhone
        Loader {
            id: tabletLoader
            active: !Responsive.isPhone
            Layout.fillHeight: true
            Layout.fillWidth: true
            Layout.preferredWidth: 4
            sourceComponent: TabletCartPanel { controller: standIn }
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.fillWidth: true
            Layout.preferredWidth: 7
            radius: 12
            color: "#E8EEF0"
            Text { anchors.centerIn: parent; text: "Productos"; color: Theme.textSecondary; font.pixelSize: 18 }
        }
    }

    // Phone: the bottom sheet.
    Rectangle {
        visible: Responsive.isPhone
        anchors.fill: parent
        color: "#80000000"
    }
    Rectangle {
        visible: Responsive.isPhone
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.7
        radius: 18
        color: "white"
        Loader {
            id: phoneLoader
            active: Responsive.isPhone
            anchors.fill: parent
            anchors.topMargin: 6
            sourceComponent: PhoneCartPanel { controller: standIn }
        }
    }
}
