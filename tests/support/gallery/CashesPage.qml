import QtQuick
import QtQuick.Controls
import Pos.Ui
import Pos.Tests.Cashes

// The cash sessions screen over a real controller and sample sessions: an
// administrator's list (table or cards) with its filters, the report options
// and the report veil; a cashier's open and closed session cards and the
// empty state; the edit form as a dialog; the list waiting for its first page.
GalleryPage {
    id: page

    readonly property bool adminShot: galleryState.startsWith("admin") || galleryState.startsWith("report")
    // Three pages of sessions for an administrator.
    readonly property int sessions: galleryState.endsWith("empty") ? 0 : adminShot ? 25 : 3
    property CashesController controller: null

    function build() {
        if (galleryState === "loading") {
            CashesSupport.prepare(false, 0)
            return CashesSupport.waitingForFirstPage()
        }
        CashesSupport.prepare(adminShot, sessions, galleryState !== "cashier-closed")
        // The newest session's sales, on the cashier's summary card.
        const newest = "CAJA-" + (100 + sessions)
        if (galleryState === "cashier-closed")
            CashesSupport.addSales(newest, 200, 120.5, 40)
        else if (sessions > 0)
            CashesSupport.addSales(newest, 1020, 245.4, 0)
        return CashesSupport.start()
    }

    Component.onCompleted: controller = build()

    Loader {
        id: holder
        anchors.fill: parent
        active: page.controller !== null
        sourceComponent: CashesView {
            controller: page.controller
        }
    }

    Timer {
        id: poll
        interval: 50
        repeat: true
        running: page.controller !== null
        onTriggered: {
            const c = page.controller
            if (page.galleryState !== "loading" && (c.isLoading || c.isAdmin !== page.adminShot
                                                   || c.cashes.length !== Math.min(page.sessions, 10)))
                return
            stop()
            switch (page.galleryState) {
            case "admin-filters":
                c.filters.selectedState = "0"
                c.filters.setOpeningDates(new Date(2026, 0, 10), new Date(2026, 0, 20))
                if (Responsive.isPhone)
                    holder.item.openFilterDialog()
                else
                    c.filters.showFilters = true
                break
            case "report-options":
                c.reports.showReportOptions(c.cashes[0].id)
                break
            case "report-generating":
                CashesSupport.showReportProgress(c, "Generando reporte PDF...")
                break
            case "cashier-edit":
                c.form.openCashForm(c.cashes[0].id)
                break
            }
            settle.start()
        }
    }
    Timer { id: settle; interval: 200; onTriggered: page.ready = true }
}
