import QtQuick
import QtQuick.Controls
import Pos.Ui

// The cash sessions screen with a stand-in controller holding sample
// sessions: an administrator's list (table or cards) with its filters, the
// report options and the report veil; a cashier's open and closed session
// cards and the empty state; the edit form as a dialog.
GalleryPage {
    id: page

    readonly property bool adminShot: galleryState.startsWith("admin") || galleryState.startsWith("report")
    readonly property var sampleCashes: [
        row(1, "CAJA-112", "Ana Ríos", true, "20/01/2026 08:30", "", 100, 385.4, "S/ 100.00", "S/ 485.40"),
        row(2, "CAJA-111", "Mario Soto", false, "19/01/2026 08:05", "19/01/2026 20:15", 110, 360.5, "S/ 110.00", "S/ 470.50"),
        row(3, "", "Zoila Ñique", false, "18/01/2026 07:58", "", 120, 0, "S/ 120.00", "S/ 120.00"),
        row(4, "CAJA-109", "Ana Ríos", false, "17/01/2026 08:12", "17/01/2026 21:02", 130, 1250.75, "S/ 130.00", "S/ 1380.75"),
        row(5, "CAJA-108", "Mario Soto", false, "16/01/2026 08:00", "16/01/2026 19:45", 140, 95.2, "S/ 140.00", "S/ 235.20")
    ]

    function row(id, reference, user, open, opening, closing, balance, sales, balanceText, finalText) {
        return {
            id: id, referenceNumber: reference, user: user, state: open, openingText: opening,
            closingText: closing, beginningBalance: balance, sales: sales, beginningBalanceText: balanceText,
            salesText: "S/ " + sales.toFixed(2), balanceText: finalText,
            openingDateTimeText: opening + ":00", closingDateTimeText: closing ? closing + ":00" : ""
        }
    }

    QtObject {
        id: standIn
        signal cashFormSaveFinished(int result)
        // The screen's parts (filters, form, closing, reports) are this one
        // stand-in.
        readonly property var filters: standIn
        readonly property var form: standIn
        readonly property var closing: standIn
        readonly property var reports: standIn
        readonly property var staff: standIn
        signal scrollOffsetRequested(real delta)
        property bool isAdmin: page.adminShot
        readonly property string contentKind: page.galleryState === "cashier-empty" ? "emptyUser"
                                            : page.galleryState === "admin-empty" ? "emptyAdmin"
                                            : page.galleryState === "loading" ? "loading"
                                            : isAdmin ? "list" : "card"
        property var filteredCashes: page.sampleCashes
        readonly property var summaryCash: page.galleryState === "cashier-closed" ? page.sampleCashes[1] : page.sampleCashes[0]
        readonly property var summaryAmounts: page.galleryState === "cashier-closed"
            ? { salesText: "S/ 360.50", totalText: "S/ 470.50", openingText: "S/ 110.00", cashText: "S/ 200.00", yapeText: "S/ 120.50", plinText: "S/ 40.00" }
            : { salesText: "S/ 1385.40", totalText: "S/ 1485.40", openingText: "S/ 100.00", cashText: "S/ 1020.00", yapeText: "S/ 245.40", plinText: "S/ 0.00" }
        property bool showFilters: page.galleryState === "admin-filters"
        property var stateFilterOptions: [{ id: "", description: "Todos" }, { id: "1", description: "Aperturada" }, { id: "0", description: "Cerrada" }]
        property var userFilterOptions: [{ id: "", description: "Todos los usuarios" }, { id: "3", description: "Ana Ríos" },
                                         { id: "7", description: "Mario Soto" }, { id: "12", description: "Zoila Ñique" }]
        property string selectedState: page.galleryState === "admin-filters" ? "0" : ""
        property string selectedUserId: ""
        property var filterDates: page.galleryState === "admin-filters"
            ? { openingFrom: new Date(2026, 0, 10), openingTo: new Date(2026, 0, 20) } : ({})
        property int currentPage: 1
        property int totalPages: 3
        property bool isLoadingMore: false
        property bool isLoadingPrevious: false
        property bool isGeneratingReport: page.galleryState === "report-generating"
        property string reportStatusMessage: isGeneratingReport ? "Generando reporte PDF..." : ""
        property var activeCashReport: isGeneratingReport ? { cash: {} } : ({})
        property string activeReportReference: "CAJA-112"
        property bool reportOptionsOpen: page.galleryState === "report-options"
        property var reportOptionsCash: page.sampleCashes[0]
        property bool cashFormDialogOpen: page.galleryState === "cashier-edit"
        property bool isCheckingOpenCash: false
        // The cash form's state.
        property bool isEditing: true
        property bool isBusy: false
        property bool canChooseUser: false
        property var userNames: ["Ana Ríos", "Mario Soto", "Zoila Ñique"]
        property FieldStandIn user: FieldStandIn { text: "Ana Ríos" }
        property FieldStandIn beginningBalance: FieldStandIn { text: "100.00" }
        property FieldStandIn referenceNumber: FieldStandIn { text: "CAJA-112" }
        property bool showOfflineWarning: false
        function resetController() {}
        function submitCashForm() {}
        function chooseUser(name) {}
        function editBeginningBalance() {}
        function refresh() {}
        function scrolled(offset, minExtent, maxExtent) {}
        function changePage(p) { currentPage = p }
        function openCashForm(id) {}
        function closeCashFormDialog() {}
        function showReportOptions(id) {}
        function chooseReportOption(option) {}
        function closeReportOptions() {}
        function requestCloseCash(id) {}
        function requestDeleteCash(id) {}
        function requestShareReport(id) {}
        function applyFilters() {}
        function resetFilters() {}
        function setOpeningDates(from, to) {}
        function setClosingDates(from, to) {}
    }

    CashesView {
        id: screen
        anchors.fill: parent
        controller: standIn
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "admin-filters" && Responsive.isPhone)
                screen.openFilterDialog()
            page.ready = true
        }
    }
}
