import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Test.PosCart

// The cart panels over a real sale-screen controller and the sample shop
// (PosCartSupport): on a phone the panel fills a bottom sheet at 70 % of
// the height, elsewhere it stands beside the items (flex 4 against 7).
// States: lines, empty, customers, customers-loading, customer-form, rename.
GalleryPage {
    id: page

    readonly property PosController sale: PosCartSupport.controller

    // Three carts: four lines in the first ("Cesta 1", the third line
    // selected), one in "Mesa 4", none in "Cesta 3".
    function fillCarts() {
        PosCartSupport.addItem(PosCartSupport.sampleItem("rice"), 2)
        PosCartSupport.addItem(PosCartSupport.sampleItem("detergent"), 1)
        PosCartSupport.addItem(PosCartSupport.sampleItem("milk"), 6)
        PosCartSupport.addItem(PosCartSupport.sampleItem("cola"), 2.5)
        const carts = sale.parkedCarts
        carts.createNewCart()
        PosCartSupport.addItem(PosCartSupport.sampleItem("cookies"), 1)
        carts.renameCart(1, "Mesa 4")
        carts.createNewCart()
        carts.switchCart(0)
        sale.lines.selectCartItem(sale.lines.cartItems.get(2).id)
    }

    Component.onCompleted: {
        if (galleryState !== "empty")
            fillCarts()
        if (galleryState === "customers")
            PosCartSupport.addCustomers("Cliente de muestra", 6)
        Qt.callLater(enterState)
    }

    function enterState() {
        const panel = Responsive.isPhone ? phoneLoader.item : tabletLoader.item
        if (galleryState === "customers" || galleryState === "customers-loading")
            panel.toggleCustomerList()
        if (galleryState === "customers-loading")
            PosCartSupport.holdCustomerLoading()
        if (galleryState === "customer-form") {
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
            sourceComponent: TabletCartPanel { controller: page.sale }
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
            sourceComponent: PhoneCartPanel { controller: page.sale }
        }
    }
}
