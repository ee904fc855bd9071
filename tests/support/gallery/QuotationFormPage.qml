import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Test.Quotations

// The quotation form over the real controller and the sample shop: a new
// quotation, a stored one with lines, the additional section open, the
// customer search, the catalogue (categories and products), the unit
// chooser, the price editor and the save overlay.
GalleryPage {
    id: page

    // Made with the page, so that the screen starts as the route starts it.
    readonly property QuotationFormController sample: page.open()

    QuotationFormView {
        id: view
        anchors.fill: parent
        controller: page.sample
    }

    DialogHost { id: host }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 250; onTriggered: page.ready = true }

    function open() {
        // The price state shows the price dialog, not the keypad.
        QuotationsSupport.start({ count: 0, modifyPrices: true, keypad: galleryState !== "price" })
        const withLines = ["edit", "additional", "catalogue", "unit-chooser", "price", "saving"].indexOf(galleryState) >= 0
        return withLines ? QuotationsSupport.openEditForm() : QuotationsSupport.openForm({ mode: "create" })
    }

    function begin() {
        const lines = sample.lines.lines
        switch (galleryState) {
        case "additional":
            view.showAdditional()
            break
        case "customer-search":
            sample.customer.customerSearchText = "ana"
            sample.customer.filterCustomers("ana")
            break
        case "catalogue":
            view.catalogue.open()
            break
        case "catalogue-products":
            for (const category of sample.catalogue.categories) {
                if (category.name === "Abarrotes")
                    sample.catalogue.setCategory(category.id)
            }
            view.catalogue.open()
            break
        case "unit-chooser":
            sample.lines.changeItemUnit(lines[1].id)
            break
        case "price":
            sample.lines.handlePriceTap(lines[1].id)
            break
        case "saving":
            QuotationsSupport.showSaving()
            break
        }
        settle.start()
    }
}
