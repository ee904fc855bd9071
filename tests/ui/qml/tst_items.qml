import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The products screen and the item form over stand-in controllers: which
// list each device class shows, what the buttons ask of the controller,
// the tabs of a new and an edited product, the busy cover, and the phone
// layout below 500 pixels.
Item {
    id: root
    width: 1400
    height: 900

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: listStandIn
        QtObject {
            signal scrollOffsetRequested(real delta)
            signal searchTextReplaced(string text)
            property string searchQuery: ""
            property var selectedCategory: null
            property bool isLoading: false
            property bool isLoadingMore: false
            property bool isLoadingPrevious: false
            property int currentPage: 1
            property int totalPages: 2
            property int lastLoadedPage: 1
            property var items: [
                { id: 11, displayName: "Gaseosa Cola 500ml", internalId: "GAS-500", codeText: "GAS-500", unitTypeId: "NIU", priceText: "S/ 2.50", hasStock: true, stockText: "100.0", stockPositive: true, imageSource: "" },
                { id: 12, displayName: "Producto", internalId: "", codeText: "-", unitTypeId: "", priceText: "S/ 0.00", hasStock: false, stockText: "0.0", stockPositive: false, imageSource: "" }
            ]
            property var calls: []
            function note(what) { calls = calls.concat([what]) }
            function refresh() { note("refresh") }
            function toItemForm(id) { note("form:" + id) }
            function searchTextEdited(text) { searchQuery = text; note("search:" + text) }
            function clearSearch() { searchQuery = ""; note("clear") }
            function scanSearch() { note("scan") }
            function chooseCategory(row) { note("category") }
            function deleteItem(id) { note("delete:" + id) }
            function changePage(page) { note("page:" + page) }
            function scrolled(offset, minExtent, maxExtent) {}
        }
    }
    Component {
        id: formStandIn
        QtObject {
            id: formFake
            readonly property QtObject prices: formFake
            readonly property QtObject picture: formFake
            readonly property QtObject choices: formFake
            readonly property QtObject categoryDialog: formFake
            property bool isLoading: false
            property bool isEditing: false
            readonly property string title: isEditing ? "Editar Producto" : "Nuevo Producto"
            readonly property bool showStockTab: !isEditing
            property bool showInitialStock: true
            property bool isFavorite: false
            property QtObject description: QtObject { property string text: ""; property string error: "" }
            property QtObject salePrice: QtObject { property string text: ""; property string error: "" }
            property QtObject purchasePrice: QtObject { property string text: ""; property string error: "" }
            property QtObject barcode: QtObject { property string text: ""; property string error: "" }
            property QtObject internalCode: QtObject { property string text: ""; property string error: "" }
            property QtObject stock: QtObject { property string text: ""; property string error: "" }
            property QtObject stockMin: QtObject { property string text: ""; property string error: "" }
            property string selectedUnit: "Unidad"
            property string selectedSaleAffectation: "Gravado - Operación Onerosa"
            property string selectedPurchaseAffectation: "Gravado - Operación Onerosa"
            property string selectedProductionArea: "Ninguno"
            property var productionAreas: ["Ninguno", "Cocina", "Barra"]
            property string selectedBrand: "Todos"
            property var brandOptions: ["Todos"]
            property var unitTypeNames: ["Unidad", "Docena"]
            property var affectationTypeNames: ["Gravado - Operación Onerosa"]
            property var formCategoryRow: null
            property string imageSource: ""
            property bool isUploadingImage: false
            property bool imageSheetOpen: false
            property bool categoryDialogOpen: false
            property string categoryName: ""
            property var priceRows: [{ index: 0, unitDescription: "Unidad", description: "Unidad", quantityText: "1.0", priceText: "", hasFields: true }]
            property var calls: []
            function note(what) { calls = calls.concat([what]) }
            function initializeFormFor(id) { note("init:" + id) }
            function resetController() {}
            function saveItem() { note("save") }
            function back() { note("back") }
            function addPriceItem() { note("addPrice") }
            function confirmRemovePriceItem(index) { note("removePrice:" + index) }
            function setRowUnit(index, text) {}
            function setRowDescription(index, text) {}
            function setRowQuantity(index, text, phone) {}
            function setRowPrice(index, text, phone) { note("price:" + index + ":" + text + ":" + phone) }
            function chooseCategory(row) {}
            function openCategoryDialog() { categoryDialogOpen = true }
            function closeCategoryDialog() { categoryDialogOpen = false }
            function createCategory() {}
            function openImageSheet() { imageSheetOpen = true }
            function closeImageSheet() { imageSheetOpen = false }
            function pickImage(kind) { imageSheetOpen = false; note("pick:" + kind) }
            function removeImage() {}
            function imageLoadFailed() {}
            function scanBarcode() { note("scan") }
        }
    }
    Component { id: listView; ItemsView { anchors.fill: parent } }
    Component { id: formView; ItemFormView { anchors.fill: parent } }

    TestCase {
        name: "Items"
        when: windowShown

        function named(parentItem, name) {
            const found = findChild(parentItem, name)
            verify(found !== null, "no item named " + name)
            return found
        }

        function test_table_on_desktop_cards_on_phone() {
            root.width = 1400; root.height = 900
            const controller = createTemporaryObject(listStandIn, root)
            const view = createTemporaryObject(listView, root, { controller: controller })
            const table = named(view, "itemsTable")
            tryCompare(table, "visible", true)
            compare(named(view, "itemsGrid").visible, false)
            compare(named(view, "itemsPagination").visible, true)
            const row = named(table, "itemRow")
            mouseClick(row, 200, row.height / 2)
            compare(controller.calls[controller.calls.length - 1], "form:11")
            mouseClick(named(row, "rowDelete"))
            compare(controller.calls[controller.calls.length - 1], "delete:11")
            mouseClick(named(view, "addButton"))
            compare(controller.calls[controller.calls.length - 1], "form:null")

            root.width = 400; root.height = 800
            tryCompare(named(view, "itemsGrid"), "visible", true)
            compare(table.visible, false)
            compare(named(view, "itemsPagination").visible, false)
        }

        function test_search_box_scan_and_clear() {
            root.width = 1400; root.height = 900
            const controller = createTemporaryObject(listStandIn, root)
            const view = createTemporaryObject(listView, root, { controller: controller })
            const scan = named(view, "scanButton")
            verify(scan.visible)
            mouseClick(scan)
            compare(controller.calls[controller.calls.length - 1], "scan")
            const search = named(view, "itemsSearch")
            search.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(controller.calls[controller.calls.length - 1], "search:a")
            tryCompare(named(view, "clearButton"), "visible", true)
            compare(scan.visible, false)
            controller.searchTextReplaced("7750001")
            compare(search.text, "7750001")
        }

        function test_loading_and_empty() {
            const controller = createTemporaryObject(listStandIn, root)
            const view = createTemporaryObject(listView, root, { controller: controller })
            controller.isLoading = true
            tryCompare(named(view, "itemsSkeleton"), "visible", true)
            controller.isLoading = false
            controller.items = []
            tryCompare(named(view, "itemsEmpty"), "visible", true)
            compare(named(view, "itemsTable").visible, false)
        }

        function test_form_tabs_save_back_and_busy() {
            root.width = 1400; root.height = 900
            const controller = createTemporaryObject(formStandIn, root)
            const view = createTemporaryObject(formView, root, { controller: controller, itemId: null })
            tryVerify(() => controller.calls.indexOf("init:null") >= 0)
            compare(named(view, "formTitle").text, "Nuevo Producto")
            compare(named(view, "formTabs").count, 3)
            controller.isEditing = true
            tryCompare(named(view, "formTabs"), "count", 2)
            compare(named(view, "formTitle").text, "Editar Producto")
            mouseClick(named(view, "formSave"))
            compare(controller.calls[controller.calls.length - 1], "save")
            mouseClick(named(view, "formBack"))
            compare(controller.calls[controller.calls.length - 1], "back")
            controller.isLoading = true
            tryCompare(named(view, "busyCover"), "visible", true)
        }

        function test_phone_layout_below_500() {
            const controller = createTemporaryObject(formStandIn, root)
            root.width = 499; root.height = 900
            const view = createTemporaryObject(formView, root, { controller: controller })
            compare(view.phone, true)
            root.width = 500
            tryCompare(view, "phone", false)
        }

        function test_picture_sheet_and_price_rows() {
            root.width = 1400; root.height = 900
            const controller = createTemporaryObject(formStandIn, root)
            const view = createTemporaryObject(formView, root, { controller: controller })
            compare(named(view, "addPictureText").visible, true)
            controller.openImageSheet()
            tryVerify(() => controller.imageSheetOpen)
            view.currentTab = 1
            const price = named(view, "rowPrice")
            tryCompare(price, "visible", true)
            mouseClick(named(view, "addPrice"))
            compare(controller.calls[controller.calls.length - 1], "addPrice")
        }
    }
}
