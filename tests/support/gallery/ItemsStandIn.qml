import QtQuick

// The items controller as the products screen reads it, with sample rows.
QtObject {
    id: root

    signal scrollOffsetRequested(real delta)
    signal searchTextReplaced(string text)

    property string searchQuery: ""
    property var selectedCategory: null
    property bool isLoading: false
    property bool isLoadingMore: false
    property bool isLoadingPrevious: false
    property int currentPage: 1
    property int totalPages: 3
    property int lastLoadedPage: 1
    property var items: sampleItems
    property var sampleItems: [
        { id: 1, displayName: "Gaseosa Cola 500ml", internalId: "GAS-500", codeText: "GAS-500", unitTypeId: "NIU", priceText: "S/ 2.50", hasStock: true, stockText: "100.0", stockPositive: true, imageSource: "" },
        { id: 2, displayName: "Agua Mineral 625ml", internalId: "AGU-625", codeText: "AGU-625", unitTypeId: "NIU", priceText: "S/ 1.80", hasStock: true, stockText: "2.5", stockPositive: true, imageSource: "" },
        { id: 3, displayName: "Arroz Extra 1kg bolsa grande de exportación con nombre muy largo", internalId: "", codeText: "-", unitTypeId: "KGM", priceText: "S/ 4.20", hasStock: true, stockText: "0.0", stockPositive: false, imageSource: "" },
        { id: 4, displayName: "Producto", internalId: "", codeText: "-", unitTypeId: "", priceText: "S/ 0.00", hasStock: false, stockText: "0.0", stockPositive: false, imageSource: "" },
        { id: 5, displayName: "Ñandú Galletas", internalId: "GAL-ÑAN", codeText: "GAL-ÑAN", unitTypeId: "NIU", priceText: "S/ 1.20", hasStock: true, stockText: "60.0", stockPositive: true, imageSource: "" },
        { id: 6, displayName: "Detergente 1kg", internalId: "DET-1K", codeText: "DET-1K", unitTypeId: "NIU", priceText: "S/ 9.90", hasStock: true, stockText: "20.0", stockPositive: true, imageSource: "" }
    ]

    property var calls: []
    function note(what) { calls = calls.concat([what]) }
    function refresh() { note("refresh") }
    function toItemForm(id) { note("toItemForm:" + id) }
    function searchTextEdited(text) { searchQuery = text; note("search:" + text) }
    function clearSearch() { searchQuery = ""; note("clear") }
    function scanSearch() { note("scan") }
    function chooseCategory(row) { selectedCategory = row && row.id ? row : null; note("category") }
    function deleteItem(id) { note("delete:" + id) }
    function changePage(page) { currentPage = page; note("page:" + page) }
    function scrolled(offset, minExtent, maxExtent) {}
}
