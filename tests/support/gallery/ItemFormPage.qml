import QtQuick
import QtQuick.Controls
import Pos.Ui
import Pos.Tests.Items

// The item form over a real controller and the sample shop: the three tabs
// of a new product as the user filled it, a stored product opened for
// editing, the errors of a save refused, the busy cover (a product opened
// on a client device whose shop server has not answered), the picture
// source sheet and the inline category dialog.
GalleryPage {
    id: page

    readonly property bool busyShot: galleryState === "busy"
    readonly property ItemsController items: busyShot ? null : ItemsSupport.items()
    readonly property ItemFormController form: busyShot ? ItemsSupport.silentForm() : items.form

    ItemFormView {
        id: view
        anchors.fill: parent
        controller: page.form
        itemId: page.galleryState === "edit" ? ItemsSupport.colaId : page.busyShot ? ItemsSupport.riceId : null
        currentTab: page.galleryState === "prices" ? 1 : page.galleryState === "stock" ? 2 : 0
    }

    // What the user typed into a new product, after the view cleared the
    // form on opening.
    function fill() {
        const f = page.form
        const errors = page.galleryState === "errors"
        f.description.text = errors ? "" : "Queso Fresco de Cajamarca 1kg"
        f.salePrice.text = errors ? "-3" : "18.50"
        f.purchasePrice.text = "12.00"
        f.barcode.text = "7750009990001"
        f.internalCode.text = "QF-1"
        f.stock.text = "12.7"
        f.stockMin.text = "2"
        f.isFavorite = true
        f.choices.selectedUnit = "Kilogramo"
        const grocery = page.items.categories.find((c) => c.name === "Abarrotes")
        if (grocery)
            f.choices.chooseCategory(grocery)
        // Two price rows as typed (a row added and taken away again shows
        // them).
        f.prices.addPriceItem()
        f.prices.addPriceItem()
        f.prices.setRowUnit(0, "Kilogramo")
        f.prices.setRowDescription(0, "Kilo suelto")
        f.prices.setRowPrice(0, "18.50", false)
        f.prices.setRowUnit(1, "Docena")
        f.prices.setRowDescription(1, "Docena")
        f.prices.setRowQuantity(1, "12", false)
        f.prices.setRowPrice(1, "200.00", false)
        f.prices.addPriceItem()
        f.prices.removePriceItem(2)
        if (errors)
            f.saveItem()
        else if (page.galleryState === "image-sheet")
            f.picture.openImageSheet()
        else if (page.galleryState === "category-dialog")
            f.categoryDialog.openCategoryDialog()
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState !== "edit" && !page.busyShot)
                page.fill()
        }
    }
    // Ready once the form shows what the state asks for.
    Timer {
        interval: 20
        running: !page.ready
        repeat: true
        onTriggered: {
            const f = page.form
            if (page.busyShot)
                page.ready = f.isLoading
            else if (page.galleryState === "edit")
                page.ready = !f.isLoading && f.description.text !== ""
            else
                page.ready = f.prices.priceRows.length > 1
        }
    }
}
