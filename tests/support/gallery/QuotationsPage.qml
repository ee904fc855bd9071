import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Test.Frame
import Pos.Test.Quotations

// The quotations list over the real controller and a sample shop of 45
// quotations: the list (cards on phones, a table with the page selector on
// wider screens), the filters open, empty, a failed load, loading, an
// action's overlay, the lines dialog and loading more.
GalleryPage {
    id: page

    // Made with the page, so that the screen starts as the route starts it.
    readonly property QuotationsController sample: page.open()

    // The frame's real controller, on the quotations' entry of the
    // documents menu, on a day of the samples.
    readonly property LayoutController frameSample: FrameSupport.frame({ route: "/quotations", clock: "2026-03-07T09:05:03" })

    QuotationsView {
        id: view
        anchors.fill: parent
        controller: page.sample
        layout: page.frameSample
    }

    DialogHost { id: host }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 200; onTriggered: page.ready = true }

    function open() {
        QuotationsSupport.start({ sample: galleryState !== "empty", count: 0, dropTable: galleryState === "error" })
        return galleryState === "loading" ? QuotationsSupport.openListUnstarted() : QuotationsSupport.openList()
    }

    function begin() {
        switch (galleryState) {
        case "filters":
            sample.filters.numberText = "15"
            sample.filters.selectedStateTypeId = "01"
            sample.filters.startDate = new Date(2026, 2, 1)
            sample.filters.endDate = new Date(2026, 2, 7)
            sample.filters.showFilters = true
            if (Responsive.isPhone)
                view.filterDialog.open()
            break
        case "processing":
            QuotationsSupport.showProcessing(sample, "Generando PDF...", "Cotización 45")
            break
        case "items":
            sample.actions.handleQuotationAction(sample.filteredQuotations[0].id, "view_items")
            break
        case "more":
            QuotationsSupport.holdLoadingMore(sample)
            break
        }
        settle.start()
    }
}
