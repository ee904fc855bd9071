import QtQuick

// The quotations list controller's state for the gallery. Its parts
// (filters, files, actions) are this same object; the lines dialog's state
// is its own object.
QtObject {
    id: root
    readonly property QtObject filters: root
    readonly property QtObject files: root
    readonly property QtObject actions: root
    readonly property QtObject itemsDetail: QtObject {
        property bool open: false
        property bool loading: false
        property string chip: "COT-15"
        property var lines: [
            { position: 1, name: "Gaseosa Cola 500ml", quantityText: "12.00 unid.", unitPriceText: "x  S/ 2.50", totalText: "S/ 30.00" },
            { position: 2, name: "Arroz Extra 1kg - saco de 50 kilos de grano largo", quantityText: "30.00 unid.", unitPriceText: "x  S/ 48.00", totalText: "S/ 1440.00" },
            { position: 3, name: "Detergente 1kg", quantityText: "6.50 unid.", unitPriceText: "x  S/ 9.90", totalText: "S/ 64.35" }
        ]
        property string totalText: "S/ 1534.50"
        function close() { open = false }
    }
    function row(title, customer, total, state, stateColor, sync, syncColor, annulled) {
        return { id: 1, title: title, customer: customer, dateText: "07/03/2026", timeText: "02:05 PM",
                 totalText: "S/ " + total.toFixed(2), totalTaxedText: "Gravado: S/ " + (total / 1.18).toFixed(2),
                 stateTypeId: annulled ? "11" : "01", stateDescription: state, isAnnulled: annulled,
                 statusText: state.toUpperCase(), statusColor: stateColor, statusBackground: "#1A" + stateColor.substring(1),
                 syncStatus: sync, syncCardText: sync, syncTableText: sync === "POR ANULAR" ? "POR ELIMINAR" : sync,
                 syncColor: syncColor, syncBackground: "#26" + syncColor.substring(1), syncBorder: "#4D" + syncColor.substring(1),
                 syncIcon: ({ "SINCRONIZADO": "cloud_done", "PENDIENTE ENVÍO": "cloud_upload", "PENDIENTE CAMBIOS": "sync_problem",
                             "POR ANULAR": "delete_sweep" })[sync] || "help",
                 syncTooltip: "Sincronizado con la nube" }
    }
    property var sampleRows: [
        row("COT-15", "Comercial Andina S.A.C.", 1534.5, "Registrado", "#757575", "SINCRONIZADO", "#4CAF50", false),
        row("COT-14", "Ana Torres", 86.5, "Aceptado", "#4CAF50", "PENDIENTE ENVÍO", "#2196F3", false),
        row("COT-13", "Luis Ñique Ramírez de la Cruz y Asociados E.I.R.L.", 12.0, "Anulado", "#F44336", "POR ANULAR", "#F44336", true),
        row("COT-12", "Bodega Doña Pepa", 420.0, "Registrado", "#757575", "PENDIENTE CAMBIOS", "#9ACBD0", false),
        row("COT-11", "Ana Torres", 59.9, "Registrado", "#757575", "SINCRONIZADO", "#4CAF50", false),
        row("COT-10", "Minimarket El Sol", 230.4, "Registrado", "#757575", "SINCRONIZADO", "#4CAF50", false)
    ]
    property var filteredQuotations: sampleRows
    property int quotationCount: filteredQuotations.length
    property bool isLoading: false
    property bool isLoadingMore: false
    property bool isLoadingPrevious: false
    property int currentPage: 1
    property int totalPages: 3
    property int totalCount: 45
    property int firstLoadedPage: 1
    property int lastLoadedPage: 1
    property string loadError: ""
    property string numberText: ""
    property date startDate: new Date(NaN)
    property date endDate: new Date(NaN)
    property var selectedCustomer: ({})
    property string selectedCustomerName: ""
    property string selectedStateTypeId: ""
    property var stateTypes: [{ id: "01", description: "Registrado" }, { id: "05", description: "Aceptado" }, { id: "11", description: "Anulado" }]
    property bool showFilters: false
    property bool isProcessing: false
    property string processingMessage: ""
    property string processingDocument: ""
    signal scrollByRequested(real dy)
    function refresh(a, b) {}
    function loadMore() {}
    function loadPrevious() {}
    function changePage(p) { currentPage = p }
    function resetFilters() {}
    function listScrolled(a, b) {}
    function setSelectedCustomer(row) {}
    function handleQuotationAction(row, key) {}
    function goToCreateQuotation() {}
}
