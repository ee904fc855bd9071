import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Test.Documents

// The documents screen over the real controller and a sample shop of 36
// documents: the list (cards on a phone, the table with its page selector
// on larger screens), the notes mode, the filters open, a row menu, the
// format chooser, the payments and lines dialogs, the busy overlay,
// loading, empty and a failed load.
GalleryPage {
    id: page

    // Made with the page, so that the screen starts as the route starts it.
    readonly property DocumentsController sample: DocumentsSupport.openSample({
        mode: galleryState === "notes" || galleryState === "filters-notes" ? "notes" : "all",
        started: galleryState !== "loading", broken: galleryState === "error", empty: galleryState === "empty" })

    DocumentsView {
        id: view
        anchors.fill: parent
        controller: page.sample
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 400; onTriggered: page.ready = true }

    function begin() {
        const filters = sample.filters
        switch (galleryState) {
        case "page-3":
            sample.changePage(3)
            break
        case "filters":
            filters.selectedDocumentTypeId = "03"
            filters.updateAvailableSeries("03")
            filters.selectedSeries = "B001"
            filters.numberText = "125"
            filters.selectedCustomer = { id: 1, name: "Ana Torres" }
            filters.setDateRange(new Date(2026, 0, 1), new Date(2026, 0, 15))
            if (Responsive.isPhone)
                view.filterDialog.open()
            else
                filters.showFilters = true
            break
        case "filters-notes":
            if (Responsive.isPhone)
                view.filterDialog.open()
            else
                filters.showFilters = true
            break
        case "options":
            view.optionsDialog.openFor("view", sample.rows[0].id)
            break
        case "share-options":
            view.optionsDialog.openFor("share", sample.rows[0].id)
            break
        case "payments":
            sample.handleDocumentAction(sample.rows[0].id, "view_payments")
            break
        case "payments-none":
            sample.handleDocumentAction(sample.rows[1].id, "view_payments")
            break
        case "items":
            sample.handleDocumentAction(sample.rows[0].id, "view_items")
            break
        case "processing":
            DocumentsSupport.showProcessing("Generando PDF...", "F001-125")
            break
        case "more":
            DocumentsSupport.holdLoadingMore()
            break
        }
        settle.start()
    }
}
