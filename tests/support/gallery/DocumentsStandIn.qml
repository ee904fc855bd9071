import QtQuick

// A stand-in for DocumentsController in the gallery: the same properties
// and answers, with sample documents laid out as the controller's rows. Its
// parts (filters, files, dialogs) are this same object.
QtObject {
    id: root

    readonly property var filters: root
    readonly property var files: root
    readonly property var dialogs: root

    property string mode: "all"
    readonly property string title: mode === "notes" ? "N. Ventas" : mode === "electronic" ? "C.P.E" : "Documentos"
    readonly property bool showTypeFilter: mode !== "notes"
    property var rows: []
    readonly property int rowCount: rows.length
    property bool isLoading: false
    property bool isLoadingMore: false
    property int currentPage: 1
    property int totalPages: 1
    property int totalCount: rows.length
    property int lastLoadedPage: 1
    readonly property bool showBackToTop: rows.length > 0 && lastLoadedPage > 1
    property string loadError: ""
    property string searchQuery: ""
    property var documentTypeOptions: [ { id: "01", description: "FACTURA ELECTRÓNICA" },
                                        { id: "03", description: "BOLETA DE VENTA ELECTRÓNICA" },
                                        { id: "80", description: "NOTA DE VENTA" } ]
    property var stateTypeOptions: [ { id: "01", description: "Registrado" }, { id: "05", description: "Aceptado" },
                                     { id: "11", description: "Anulado" } ]
    property var seriesOptions: [ { id: "F001", description: "F001" }, { id: "B001", description: "B001" },
                                  { id: "NV01", description: "NV01" } ]
    property string selectedDocumentTypeId: ""
    property string selectedSeries: ""
    property string selectedStateTypeId: ""
    property var selectedCustomer: ({})
    property var startDate: null
    property var endDate: null
    property string numberText: ""
    property bool showFilters: false
    property bool isProcessing: false
    property string processingMessage: "Generando PDF..."
    property string processingDocument: ""
    property var paymentSummary: ({})
    property var documentItems: ({})

    signal scrollToTopRequested()

    readonly property var palette: ["#006A71", "#FFB703", "#4CAF50", "#2196F3", "#9C27B0", "#E91E63", "#F44336", "#9ACBD0"]
    readonly property var states: ({
        "Aceptado": { text: "ACEPTADO", color: "#006A71", background: "#1A006A71", border: "#4D006A71" },
        "Anulado": { text: "ANULADO", color: "#F44336", background: "#1AF44336", border: "#4DF44336" },
        "Registrado": { text: "REGISTRADO", color: "#757575", background: "#1A9E9E9E", border: "#4D757575" },
        "Por anular": { text: "POR ANULAR", color: "#FFB703", background: "#1AFFB703", border: "#4DFFB703" }
    })
    readonly property var syncs: ({
        "SYNCED": { text: "SINCRONIZADO", color: "#4CAF50", background: "#264CAF50", border: "#4D4CAF50", icon: "cloud_done", tooltip: "Sincronizado con la nube" },
        "PENDING_CREATE": { text: "PENDIENTE ENVÍO", color: "#2196F3", background: "#262196F3", border: "#4D2196F3", icon: "cloud_upload", tooltip: "Pendiente de subir a la nube" },
        "PENDING_UPDATE": { text: "PENDIENTE CAMBIOS", color: "#9ACBD0", background: "#269ACBD0", border: "#4D9ACBD0", icon: "sync_problem", tooltip: "Cambios pendientes de sincronizar" }
    })

    function sampleRows(count) {
        const customers = ["Ana Torres", "COMERCIAL ANDINA DEL SUR S.A.C.", "Luis Ñique Yupanqui", "CLIENTES - VARIOS",
                           "Inversiones y Servicios Generales Señor de Muruhuay E.I.R.L."]
        const kinds = [ ["01", "F001", "Factura", "receipt_long"], ["03", "B001", "Boleta", "receipt"],
                        ["80", "NV01", "Nota de Venta", "description"], ["07", "FC01", "Nota Crédito", "credit_card"] ]
        const stateNames = ["Aceptado", "Registrado", "Anulado", "Por anular"]
        const syncNames = ["SYNCED", "PENDING_CREATE", "PENDING_UPDATE"]
        const out = []
        for (let i = 0; i < count; ++i) {
            const kind = kinds[i % kinds.length]
            const total = 11.8 * (i + 1) + 0.35 * i
            out.push({ index: i, typeCode: kind[0], typeName: kind[2], typeIcon: kind[3],
                       label: kind[1] + "-" + (125 - i), customer: customers[i % customers.length],
                       date: "0" + (1 + i % 9) + "/01/2026", time: "0" + (1 + i % 9) + ":15 PM",
                       taxed: "S/ " + (total / 1.18).toFixed(2), igv: "S/ " + (total - total / 1.18).toFixed(2),
                       total: "S/ " + total.toFixed(2), state: states[stateNames[i % stateNames.length]],
                       sync: syncs[syncNames[i % syncNames.length]], cardColor: palette[i % 8] })
        }
        return out
    }

    function applyFilters() { showFilters = false }
    function resetFilters() { showFilters = false }
    function updateAvailableSeries(code) {}
    function changePage(page) { currentPage = page }
    function refresh() {}
    function requestLoadMore() {}
    function onScrolled(position, extent) {}
    function handleDocumentAction(row, key) {}
    function setDateRange(start, end) { startDate = start; endDate = end }
    function closePaymentSummary() { paymentSummary = ({}) }
    function closeDocumentItems() { documentItems = ({}) }
}
