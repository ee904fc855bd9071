import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The quotation form: a new quotation, an edited one with lines, the
// additional section open, the customer search, the catalogue (categories
// and products), the unit chooser, the price editor and the save overlay.
GalleryPage {
    id: page

    QuotationFormStandIn { id: sample }

    QuotationFormView {
        id: view
        anchors.fill: parent
        controller: sample
    }

    DialogHost { id: host }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 250; onTriggered: page.ready = true }

    function withLines() {
        sample.isEditMode = true
        sample.quotationPrefix = "COT"
        sample.quotationNumber = "15"
        sample.hasQuotationNumber = true
        sample.selectedCustomerId = 1
        sample.selectedCustomerName = "Comercial Andina S.A.C."
        sample.customerSearchText = "Comercial Andina S.A.C."
        sample.deliveryDays = "7"
        sample.shippingAddress = "Av. Los Próceres 1234, San Juan de Lurigancho"
        sample.lineRows = [
            { id: "a", description: "Gaseosa Cola 500ml", code: "7750001000011", unitDescription: "Unidad", unitTableText: "Unidad", unitCardText: "Unidad", unitCodeText: "Unidad", quantity: 12, quantityText: "12", unitPrice: 2.5, unitPriceText: "S/ 2.50", total: 30, totalText: "S/ 30.00" },
            { id: "b", description: "Arroz Extra 1kg - saco de 50 kilos de grano largo superior", code: "ARZ-01", unitDescription: "Saco", unitTableText: "Saco", unitCardText: "Saco", unitCodeText: "Saco", quantity: 30, quantityText: "30", unitPrice: 48, unitPriceText: "S/ 48.00", total: 1440, totalText: "S/ 1440.00" },
            { id: "c", description: "Leche Evaporada 400g", code: "-", unitDescription: "", unitTableText: "NIU", unitCardText: "UND", unitCodeText: "NIU", quantity: 2.5, quantityText: "2.5", unitPrice: 25, unitPriceText: "S/ 25.00", total: 62.5, totalText: "S/ 62.50" }
        ]
        sample.total = 1532.5
        sample.totalTaxed = 1470 / 1.18
        sample.totalIgv = 1470 - 1470 / 1.18
    }

    function begin() {
        switch (galleryState) {
        case "edit":
            withLines()
            break
        case "additional":
            withLines()
            view.showAdditional()
            break
        case "customer-search":
            sample.customerSearchText = "ana"
            sample.customerSearchQuery = "ana"
            sample.customers = [{ id: 1, name: "Ana Torres", number: "45678912" }, { id: 5, name: "Ana Lucía Quispe Mamani", number: "10456789123" }]
            break
        case "catalogue":
            withLines()
            view.catalogue.open()
            break
        case "catalogue-products":
            sample.isCategorySelected = true
            sample.selectedCategoryName = "Abarrotes"
            view.catalogue.open()
            break
        case "unit-chooser":
            withLines()
            sample.unitChooserItemText = "Arroz Extra 1kg - saco de 50 kilos de grano largo superior"
            sample.unitChooserUnits = [
                { description: "Unidad", factorText: "1.00", factorWhole: "Fact: 1", purchaseText: "S/ 3.10", purchaseShort: "PC: S/ 3.10", priceText: "S/ 4.20", isCurrent: false },
                { description: "Saco", factorText: "50.00", factorWhole: "Fact: 50", purchaseText: "S/ 155.00", purchaseShort: "PC: S/ 155.00", priceText: "S/ 48.00", isCurrent: true },
                { description: "Paquete x6", factorText: "6.00", factorWhole: "Fact: 6", purchaseText: "S/ 18.60", purchaseShort: "PC: S/ 18.60", priceText: "S/ 24.50", isCurrent: false }
            ]
            sample.unitChooserOpen = true
            break
        case "price":
            withLines()
            sample.priceEditorText = "48.00"
            sample.priceEditorOpen = true
            break
        case "saving":
            withLines()
            sample.isLoading = true
            break
        }
        settle.start()
    }
}
