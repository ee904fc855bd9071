import QtQuick

// The quotation form controller's state for the gallery. Its parts
// (catalogue, customer field, header) are this same object; the lines' part reads
// the rows and totals kept here.
QtObject {
    id: root
    readonly property QtObject catalogue: root
    readonly property QtObject customer: root
    readonly property QtObject header: root
    readonly property QtObject lines: QtObject {
        signal priceEditorChanged()
        readonly property var lines: root.lineRows
        readonly property int lineCount: root.lineRows.length
        readonly property real totalTaxed: root.totalTaxed
        readonly property real totalIgv: root.totalIgv
        readonly property real total: root.total
        readonly property bool priceEditorOpen: root.priceEditorOpen
        readonly property bool priceEditorUsesKeypad: root.priceEditorUsesKeypad
        readonly property string priceEditorText: root.priceEditorText
        readonly property bool unitChooserOpen: root.unitChooserOpen
        readonly property string unitChooserItemText: root.unitChooserItemText
        readonly property var unitChooserUnits: root.unitChooserUnits
            function removeFromCart(id) {}
        function handleQuantityChangeFromWidget(id, t) {}
        function handlePriceTap(id) {}
        function applyPriceEdit(t) { root.priceEditorOpen = false; return true }
        function cancelPriceEdit() { root.priceEditorOpen = false }
        function changeItemUnit(id) {}
        function chooseUnit(i) {}
        function cancelUnitChoice() { root.unitChooserOpen = false }
    }
    property bool isEditMode: false
    property var quotationId: null
    property string quotationNumber: ""
    property string quotationPrefix: ""
    property bool hasQuotationNumber: false
    property bool isLoading: false
    property int selectedCustomerId: 2
    property string selectedCustomerName: "CLIENTES - VARIOS"
    property string customerSearchText: ""
    property string customerSearchQuery: ""
    property var customers: []
    property bool showCustomerResults: customerSearchQuery !== "" && customers.length > 0
    property date issueDate: new Date(2026, 2, 7)
    property date validityDate: new Date(2026, 2, 22)
    property string deliveryDays: ""
    property string selectedCurrency: "PEN"
    property string shippingAddress: ""
    property string selectedPaymentTerm: "01"
    property string accountNumber: ""
    property string contact: ""
    property string phone: ""
    property string observation: ""
    property string referentialInfo: ""
    property var currencyOptions: [{ id: "PEN", description: "Soles" }, { id: "USD", description: "Dólares Americanos" }]
    property var paymentTermOptions: [{ id: "01", description: "Contado" }, { id: "02", description: "Crédito a 30 días" }]
    property bool paymentTermShown: true
    property bool showVirtualKeyboard: true
    property var userPermissions: ["sales.purchase_unit_price"]
    property bool isAdmin: false
    property bool canModifyPrices: true
    property bool showPurchasePrice: true
    property var lineRows: []
    property real totalTaxed: 0
    property real totalIgv: 0
    property real total: 0
    property var items: [
        { id: 1, remoteId: 101, description: "Gaseosa Cola 500ml", code: "7750001000011", stockText: "48.0", price: 2.5, priceText: "S/ 2.50", image: "" },
        { id: 3, remoteId: 103, description: "Arroz Extra 1kg - saco de 50 kilos de grano largo superior", code: "ARZ-01", stockText: "12.0", price: 4.2, priceText: "S/ 4.20", image: "" },
        { id: 4, remoteId: 104, description: "Leche Evaporada 400g", code: "-", stockText: "0.0", price: 3.6, priceText: "S/ 3.60", image: "" }
    ]
    property bool isLoadingItems: false
    property int currentPage: 5
    property int totalPages: 10
    property int totalItems: 193
    property var pageButtons: [
        { kind: "page", page: 1, current: false }, { kind: "gap" }, { kind: "page", page: 4, current: false },
        { kind: "page", page: 5, current: true }, { kind: "page", page: 6, current: false }, { kind: "gap" },
        { kind: "page", page: 10, current: false }]
    property string searchQuery: ""
    property int selectedCategoryId: -1
    property bool isCategorySelected: false
    property string selectedCategoryName: "Todas"
    property string categorySearchQuery: ""
    property var categories: [{ id: -1, remoteId: -1, name: "Todas" }, { id: 1, remoteId: 10, name: "Bebidas" },
                              { id: 2, remoteId: 11, name: "Abarrotes" }, { id: 3, remoteId: 12, name: "Limpieza y cuidado del hogar" },
                              { id: 4, remoteId: 13, name: "Lácteos" }, { id: 5, remoteId: 14, name: "Snacks" }]
    property var filteredCategories: categories
    property bool addDialogOpen: false
    property string addDialogDescription: ""
    property real addDialogPrice: 0
    property bool priceEditorOpen: false
    property bool priceEditorUsesKeypad: false
    property string priceEditorText: ""
    property bool unitChooserOpen: false
    property string unitChooserItemText: ""
    property var unitChooserUnits: []
    function saveQuotation() {}
    function goBack() {}
    function filterCustomers(t) {}
    function selectCustomer(r) {}
    function clearCustomer() { selectedCustomerId = 0; selectedCustomerName = "" }
    function onSearchChanged(t) { searchQuery = t }
    function clearSearch() { searchQuery = "" }
    function handleBarcodeScan() {}
    function setCategory(id) { isCategorySelected = true }
    function resetCategory() { isCategorySelected = false }
    function onCategoriesSearchChanged(t) { categorySearchQuery = t }
    function clearCategoriesSearch() { categorySearchQuery = "" }
    function changePage(p) {}
    function requestAddItem(id) {}
    function confirmAdd(q, p) {}
    function cancelAdd() { addDialogOpen = false }
}
