import QtQuick
import QtQuick.Controls
import Pos.Ui
import Pos.Test.Frame
import Pos.Test.PosView

// The sale screen over a real PosController and the sample shop of the
// sale screen's tests (PosViewSupport): categories, the item table,
// favourites, a cart with lines, the customer list, the unit chooser, the
// shortcuts guide, the invalid-cart message, the cash check and the
// open-cash gate with the cash controller's opening form.
GalleryPage {
    id: page

    readonly property bool withLines: ["empty-cart", "checking", "cash-gate"].indexOf(galleryState) < 0
    property PosController sale: null
    readonly property PosView view: loader.item

    Component.onCompleted: {
        sale = PosViewSupport.start({
            openCash: galleryState !== "cash-gate",
            // The gate asks the back office, which knows no open session.
            backoffice: galleryState === "cash-gate",
            categories: ["Lácteos", "Limpieza y cuidado del hogar", "Golosinas", "Panadería", "Carnes y embutidos",
                         "Frutas y verduras", "Licores", "Mascotas", "Higiene personal"],
            // Before its start-up the controller is still checking the cash
            // session.
            init: galleryState !== "checking"
        })
        PosViewSupport.addCustomers("Cliente de muestra", 6)
    }

    // The frame's real controller: the main menu with the sale screen's
    // entry, the clock and the account (the frame's own screen is another
    // page).
    readonly property LayoutController frameSample: FrameSupport.frame({ route: "/pos" })

    Loader {
        id: loader
        anchors.fill: parent
        active: page.sale !== null
        sourceComponent: PosView {
            controller: page.sale
            layout: page.frameSample
            cashes: PosViewSupport.cashes
        }
    }

    // Three carts: four lines in the first ("Cesta 1", the third line
    // selected), one in "Mesa 4", none in "Cesta 3".
    function fillCarts() {
        PosViewSupport.addToCart(PosViewSupport.riceId, 2)
        PosViewSupport.addToCart(5, 1)
        PosViewSupport.addToCart(4, 6)
        PosViewSupport.addToCart(PosViewSupport.colaId, 2.5)
        const carts = sale.parkedCarts
        carts.createNewCart()
        PosViewSupport.addToCart(7, 1)
        carts.renameCart(1, "Mesa 4")
        carts.createNewCart()
        carts.switchCart(0)
        sale.lines.selectCartItem(sale.lines.cartItems.get(2).id)
    }

    Timer {
        interval: 50
        running: page.sale !== null
        onTriggered: {
            switch (page.galleryState) {
            case "products":
            case "unit-chooser":
                page.sale.catalogue.currentTabIndex = page.sale.settings.productsTabIndex
                break
            case "favorites":
                page.sale.catalogue.currentTabIndex = 2
                break
            case "category-items":
                page.sale.catalogue.selectCategory("Bebidas")
                break
            }
            if (page.withLines)
                page.fillCarts()
            if (page.galleryState === "customer-list")
                page.sale.openCustomerListRequest = true
            // A cashier opens a sheet or a dialog over a cart filled before,
            // never in the same turn as its lines: open it once the lines
            // have been drawn.
            popupTimer.start()
        }
    }

    Timer {
        id: popupTimer
        interval: 100
        onTriggered: {
            if (page.galleryState === "phone-cart")
                page.view.itemSection.cartSheet.open()
            if (page.galleryState === "unit-chooser")
                page.sale.itemPicker.quickAddToCartFromTable(PosViewSupport.riceId)
            else if (page.galleryState === "shortcuts")
                page.view.openShortcutsGuide()
            else if (page.galleryState === "invalid-cart") {
                PosViewSupport.addToCart(PosViewSupport.noPriceId, 1)
                page.sale.goToPayment()
            }
            settle.start()
        }
    }
    // The controller answers the unit chooser and the invalid cart after
    // reading the item: the picture waits for what it shows.
    Timer {
        id: settle
        interval: 20
        repeat: true
        onTriggered: {
            if (page.galleryState === "unit-chooser" && !page.sale.unitChooser.open)
                return
            if (page.galleryState === "invalid-cart" && !page.sale.invalidCartMessageOpen)
                return
            stop()
            page.ready = true
        }
    }
}
