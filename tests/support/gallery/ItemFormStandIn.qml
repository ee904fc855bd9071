import QtQuick

// The item form controller as the item form reads it, with sample values.
// Its parts (price rows, picture, category dialog) are this same object.
QtObject {
    id: root
    readonly property QtObject prices: root
    readonly property QtObject picture: root
    readonly property QtObject choices: root
    readonly property QtObject categoryDialog: root
    property bool isLoading: false
    property bool isEditing: false
    readonly property string title: isEditing ? "Editar Producto" : "Nuevo Producto"
    readonly property bool showStockTab: !isEditing
    property bool showInitialStock: true
    property bool isFavorite: true
    property FieldStandIn description: FieldStandIn { text: "Queso Fresco de Cajamarca 1kg" }
    property FieldStandIn salePrice: FieldStandIn { text: "18.5" }
    property FieldStandIn purchasePrice: FieldStandIn { text: "12.0" }
    property FieldStandIn barcode: FieldStandIn { text: "7750009990001" }
    property FieldStandIn internalCode: FieldStandIn { text: "QF-1" }
    property FieldStandIn stock: FieldStandIn { text: "12.7" }
    property FieldStandIn stockMin: FieldStandIn { text: "2" }
    property string selectedUnit: "Kilogramo"
    property string selectedSaleAffectation: "Gravado - Operación Onerosa"
    property string selectedPurchaseAffectation: "Gravado - Operación Onerosa"
    property string selectedProductionArea: "Cocina"
    property var productionAreas: ["Ninguno", "Cocina", "Barra"]
    property string selectedBrand: "Todos"
    property var brandOptions: ["Todos"]
    property var unitTypeNames: ["Unidad", "Caja", "Docena", "Kilogramo"]
    property var affectationTypeNames: ["Gravado - Operación Onerosa", "Exonerado - Operación Onerosa", "Inafecto - Operación Onerosa"]
    property var formCategoryRow: ({ name: "ABARROTES" })
    property string imageSource: ""
    property bool isUploadingImage: false
    property bool imageSheetOpen: false
    property bool categoryDialogOpen: false
    property string categoryName: ""
    property var priceRows: [
        { index: 0, unitDescription: "Unidad", description: "Unidad suelta", quantityText: "1.0", priceText: "18.5", hasFields: true },
        { index: 1, unitDescription: "Docena", description: "Docena", quantityText: "12", priceText: "200.0", hasFields: true }
    ]

    property var calls: []
    function note(what) { calls = calls.concat([what]) }
    function initializeFormFor(id) { note("init:" + id) }
    function resetController() { note("reset") }
    function saveItem() { note("save") }
    function back() { note("back") }
    function addPriceItem() { note("addPrice") }
    function confirmRemovePriceItem(index) { note("removePrice:" + index) }
    function setRowUnit(index, text) { note("unit:" + index + ":" + text) }
    function setRowDescription(index, text) {}
    function setRowQuantity(index, text, phone) { note("quantity:" + index + ":" + text) }
    function setRowPrice(index, text, phone) { note("price:" + index + ":" + text) }
    function chooseCategory(row) { note("category") }
    function openCategoryDialog() { categoryDialogOpen = true }
    function closeCategoryDialog() { categoryDialogOpen = false }
    function createCategory() { note("createCategory:" + categoryName) }
    function openImageSheet() { imageSheetOpen = true }
    function closeImageSheet() { imageSheetOpen = false }
    function pickImage(kind) { imageSheetOpen = false; note("pick:" + kind) }
    function removeImage() { imageSource = ""; note("removeImage") }
    function imageLoadFailed() {}
    function scanBarcode() { note("scanBarcode") }
}
