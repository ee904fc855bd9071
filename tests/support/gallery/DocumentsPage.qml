import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The documents screen with sample documents: the list (cards on a phone,
// the table with its page selector on larger screens), the notes mode, the
// filters open, a row menu, the format chooser, the payments and lines
// dialogs, the busy overlay, loading, empty and a failed load.
GalleryPage {
    id: page

    DocumentsStandIn { id: sample }

    DocumentsView {
        id: view
        anchors.fill: parent
        controller: sample
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 400; onTriggered: page.ready = true }

    function begin() {
        sample.rows = sample.sampleRows(10)
        sample.totalPages = 4
        sample.totalCount = 36
        switch (galleryState) {
        case "notes":
            sample.mode = "notes"
            sample.rows = sample.sampleRows(10).filter((r) => r.typeCode === "80").concat(sample.sampleRows(3))
            sample.selectedDocumentTypeId = "80"
            break
        case "page-3":
            sample.currentPage = 3
            break
        case "filters":
            sample.selectedDocumentTypeId = "03"
            sample.selectedSeries = "B001"
            sample.numberText = "125"
            sample.selectedCustomer = { id: 1, name: "Ana Torres" }
            sample.startDate = new Date(2026, 0, 1)
            sample.endDate = new Date(2026, 0, 15)
            if (Responsive.isPhone)
                view.filterDialog.open()
            else
                sample.showFilters = true
            break
        case "filters-notes":
            sample.mode = "notes"
            if (Responsive.isPhone)
                view.filterDialog.open()
            else
                sample.showFilters = true
            break
        case "options":
            view.optionsDialog.openFor("view", 0)
            break
        case "share-options":
            view.optionsDialog.openFor("share", 0)
            break
        case "payments":
            sample.paymentSummary = { open: true, label: "B001-124", total: "S/ 50.00", paid: "S/ 35.50",
                                      pending: "S/ 14.50", pendingDue: true,
                                      rows: [ { label: "PAGO - 41", date: "03/01/2026", method: "Efectivo", reference: "", amount: "S/ 20.00" },
                                              { label: "PAGO - 42", date: "04/01/2026", method: "Yape/Plin", reference: "OP-7781", amount: "S/ 15.50" } ] }
            break
        case "payments-none":
            sample.paymentSummary = { open: true, label: "NV01-123", total: "S/ 23.60", paid: "S/ 0.00",
                                      pending: "S/ 23.60", pendingDue: true, rows: [] }
            break
        case "items":
            sample.documentItems = { open: true, label: "F001-125", countText: "3 items", total: "S/ 86.50",
                                     rows: [ { position: 1, name: "Gaseosa Inca Kola 1.5 L", quantity: "2.00 unid.", unitPrice: "x  S/ 7.50", total: "S/ 15.00" },
                                             { position: 2, name: "Galletas Soda Field caja x 6 paquetes de 34 g cada uno, sabor original", quantity: "1.00 unid.", unitPrice: "x  S/ 12.00", total: "S/ 12.00" },
                                             { position: 3, name: "Arroz Costeño extra", quantity: "2.50 unid.", unitPrice: "x  S/ 4.20", total: "S/ 10.50" } ] }
            break
        case "processing":
            sample.isProcessing = true
            sample.processingMessage = "Generando PDF..."
            sample.processingDocument = "F001-125"
            break
        case "loading":
            sample.isLoading = true
            break
        case "empty":
            sample.rows = []
            sample.totalPages = 0
            break
        case "error":
            sample.rows = []
            sample.totalPages = 0
            sample.loadError = "no such table: documents"
            break
        case "more":
            sample.rows = sample.sampleRows(20)
            sample.lastLoadedPage = 2
            sample.isLoadingMore = true
            break
        }
        settle.start()
    }
}
