import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The quotations list: the list (cards on phones, a table with the page
// selector on wider screens), the filters open, empty, a failed load,
// loading, an action's overlay, the lines dialog and the phone menu.
GalleryPage {
    id: page

    QuotationsStandIn { id: sample }
    QuotationsFrameStandIn { id: frameSample }

    QuotationsView {
        id: view
        anchors.fill: parent
        controller: sample
        layout: frameSample
    }

    DialogHost { id: host }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 200; onTriggered: page.ready = true }

    function begin() {
        switch (galleryState) {
        case "filters":
            sample.numberText = "15"
            sample.selectedStateTypeId = "01"
            sample.startDate = new Date(2026, 2, 1)
            sample.endDate = new Date(2026, 2, 7)
            sample.showFilters = true
            if (Responsive.isPhone)
                view.filterDialog.open()
            break
        case "empty":
            sample.filteredQuotations = []
            sample.totalPages = 0
            break
        case "error":
            sample.filteredQuotations = []
            sample.totalPages = 0
            sample.loadError = "Error al cargar cotizaciones: no such table: quotations"
            break
        case "loading":
            sample.isLoading = true
            break
        case "processing":
            sample.isProcessing = true
            sample.processingMessage = "Generando PDF..."
            sample.processingDocument = "Cotización 15"
            break
        case "items":
            sample.itemsDetail.open = true
            break
        case "more":
            sample.isLoadingMore = true
            sample.lastLoadedPage = 2
            break
        }
        settle.start()
    }
}
