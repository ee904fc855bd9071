import QtQuick
import QtQuick.Controls
import Pos.Ui

// The sale screen with a sample shop: categories, an item page, favourites,
// a cart with lines, the customer list, the unit chooser, the shortcuts
// guide and the open-cash gate. The view reads a stand-in with the
// controller's fields (the cart panels' stand-in, extended).
GalleryPage {
    id: page

    readonly property bool withLines: ["empty-cart", "checking", "cash-gate"].indexOf(galleryState) < 0

    ListModel {
        id: itemRows
        ListElement { itemId: 1; description: "Gaseosa Inca Kola 500 ml"; price: 2.5; purchasePrice: 1.8; stock: 48; isFavorite: true; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 2; description: "Arroz Costeño extra 5 kg"; price: 24.9; purchasePrice: 20.1; stock: 12; isFavorite: false; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 3; description: "Aceite Primor clásico botella de 1 litro con tapa"; price: 11.2; purchasePrice: 9; stock: 0; isFavorite: false; image: ""; unitTypeId: "NIU"; unitTypeDescription: "" }
        ListElement { itemId: 4; description: "Leche Gloria azul lata 400 g"; price: 4.3; purchasePrice: 3.6; stock: 120; isFavorite: true; image: ""; unitTypeId: "BX"; unitTypeDescription: "Caja" }
        ListElement { itemId: 5; description: "Atún Florida trozos"; price: 6.9; purchasePrice: 5.2; stock: 7.5; isFavorite: false; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 6; description: "Galletas Soda Field paquete x6"; price: 3.2; purchasePrice: 2.4; stock: 30; isFavorite: false; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 7; description: "Azúcar rubia Cartavio 1 kg"; price: 4.8; purchasePrice: 4.1; stock: 0; isFavorite: false; image: ""; unitTypeId: "KGM"; unitTypeDescription: "Kilogramo" }
        ListElement { itemId: 8; description: "Detergente Bolívar 750 g"; price: 9.5; purchasePrice: 7.9; stock: 15; isFavorite: true; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 9; description: "Bolsa plástica"; price: 0; purchasePrice: 0; stock: 500; isFavorite: false; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 10; description: "Papel higiénico Suave doble hoja x4"; price: 7.6; purchasePrice: 6; stock: 22; isFavorite: false; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
    }
    ListModel {
        id: favoriteRows
        ListElement { itemId: 1; description: "Gaseosa Inca Kola 500 ml"; price: 2.5; purchasePrice: 1.8; stock: 48; isFavorite: true; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
        ListElement { itemId: 4; description: "Leche Gloria azul lata 400 g"; price: 4.3; purchasePrice: 3.6; stock: 120; isFavorite: true; image: ""; unitTypeId: "BX"; unitTypeDescription: "Caja" }
        ListElement { itemId: 8; description: "Detergente Bolívar 750 g"; price: 9.5; purchasePrice: 7.9; stock: 15; isFavorite: true; image: ""; unitTypeId: "NIU"; unitTypeDescription: "Unidad" }
    }

    PosCartStandIn {
        id: sample
        readonly property QtObject cashGate: QtObject {
            property bool isCheckingCash: page.galleryState === "checking"
            property bool hasOpenCash: page.galleryState !== "cash-gate"
            property bool isCashCheckOffline: false
            function forceCashCheck() {}
        }
        property int currentTabIndex: page.galleryState === "products" || page.galleryState === "unit-chooser" ? 1
                                      : page.galleryState === "favorites" ? 2 : 0
        property int productosTabPosition: 1
        property int productsTabIndex: 1
        property int categoriesTabIndex: 0
        property bool posDiestroEnabled: true
        property bool isCategorySelected: page.galleryState === "category-items"
        property string selectedCategory: page.galleryState === "category-items" ? "Abarrotes" : "Todas"
        property bool isBarcodeSearch: false
        property bool isLoadingItems: false
        property bool isLoadingCategories: false
        property bool isLoadingMoreCategories: false
        property bool isLoadingPreviousCategories: false
        property var categories: [
            { id: 0, remoteId: 0, name: "Todas" }, { id: 1, remoteId: 1, name: "Abarrotes" },
            { id: 2, remoteId: 2, name: "Bebidas" }, { id: 3, remoteId: 3, name: "Lácteos" },
            { id: 4, remoteId: 4, name: "Limpieza y cuidado del hogar" }, { id: 5, remoteId: 5, name: "Golosinas" },
            { id: 6, remoteId: 6, name: "Panadería" }, { id: 7, remoteId: 7, name: "Carnes y embutidos" },
            { id: 8, remoteId: 8, name: "Frutas y verduras" }, { id: 9, remoteId: 9, name: "Licores" },
            { id: 10, remoteId: 10, name: "Mascotas" }, { id: 11, remoteId: 11, name: "Higiene personal" }
        ]
        property int lastCategoryPage: 1
        property var filteredItems: itemRows
        property var items: itemRows
        property var favoriteItems: favoriteRows
        property bool isLoadingFavorites: false
        property string favoriteSearchQuery: ""
        property int currentPage: 1
        property int totalPages: page.galleryState === "category-items" ? 4 : 1
        property int totalItems: 10
        property int selectedItemIndex: 1
        property bool showPurchasePrice: true
        property bool showItemQuantityInput: false
        property bool invalidCartMessageOpen: false
        property string invalidCartTitle: "Carrito Inválido"
        property string invalidCartText: "Hay productos con cantidad o precio inválido (vacio o 0). Revise el carrito de compras."
        readonly property QtObject unitChooser: QtObject {
            property bool open: false
            property string title: "Seleccionar Precio"
            property string itemDescription: "Leche Gloria azul lata 400 g"
            property int currentIndex: 0
            property var units: [
                { description: "Unidad", factor: 1, factorText: "1.00", purchasePrice: 3.6, price: 4.3, isCurrent: true },
                { description: "Paquete x6", factor: 6, factorText: "6.00", purchasePrice: 21.6, price: 24.5, isCurrent: false },
                { description: "Caja x24", factor: 24, factorText: "24.00", purchasePrice: 86.4, price: 96, isCurrent: false },
                { description: "Six pack promocional de temporada", factor: 6, factorText: "6.00", purchasePrice: 21.6, price: 23.9, isCurrent: false }
            ]
            function chooseUnit(i) {}
            function cancelUnitChoice() {}
        }
        function loadUserPermissions() {}
        function goToDocuments() {}
        function tapItemCard(id, q) {}
        function addToCartFromCard(id, unit, q) {}
        function quickAddToCartFromTable(id) {}
        function handleBarcodeScan() {}
        function clearItemSearch() {}
        function clearFavoriteSearch() {}
        function goHome() {}
        function selectCategory(name) {}
        function refreshCategoriesList() {}
        function categoriesScrolled(a, b) {}
        function changePage(n) {}
        function dismissInvalidCartMessage() {}
    }

    QtObject {
        id: frameSample
        property var visibleMenuItems: [
            { icon: "document_scanner", svgIcon: "document.svg", title: "Documentos", route: "SHOW_DOCUMENTS_OPTIONS" },
            { icon: "point_of_sale", svgIcon: "pos.svg", title: "POS", route: "/pos" },
            { icon: "inventory_2", svgIcon: "product.svg", title: "Productos", route: "SHOW_PRODUCTS_OPTIONS" },
            { icon: "point_of_sale_rounded", svgIcon: "cash.svg", title: "Caja", route: "/cashes" },
            { icon: "settings", svgIcon: "configuration.svg", title: "Ajustes", route: "/configurations" }
        ]
        property int selectedIndex: 1
        property int hoveredIndex: -1
        property bool isSidebarOpen: false
        function changeSection(index) {}
        property QtObject clock: QtObject {
            property string currentTime: "09:05:03"
            property string currentDate: "07/03/2025"
            property string fullGreeting: "Buenos días, Ana Quispe"
        }
        property QtObject syncStatus: QtObject {
            property bool syncAvailable: true
            property bool isSyncing: false
            property real syncProgress: 0
            property bool showSyncSuccess: false
            property bool isConnected: true
            function triggerFullSync() {}
        }
        property QtObject account: QtObject {
            signal helpRequested()
            property int selectedMode: 0
            property string establishmentName: "Tienda Principal"
            property string userName: "Ana Quispe"
            property string userType: "admin"
            property string companyName: "Comercializadora Ñandú del Perú S.A.C."
            property string companyLogo: ""
            property string appVersion: "1.0.0"
            property bool isLoggingOut: false
            function onUserMenuSelected(value) {}
        }
    }

    // The cash form's state under the gate: a cashier opening a session.
    QtObject {
        id: cashSample
        signal cashFormSaveFinished(int result)
        readonly property var form: cashSample
        readonly property var staff: cashSample
        property bool isEditing: false
        property bool isBusy: false
        property bool canChooseUser: false
        property var userNames: ["Ana Quispe"]
        property FieldStandIn user: FieldStandIn { text: "Ana Quispe" }
        property FieldStandIn beginningBalance: FieldStandIn { text: "0" }
        property FieldStandIn referenceNumber: FieldStandIn {}
        property bool showOfflineWarning: false
        function resetController() {}
        function submitCashForm() {}
        function chooseUser(name) { user.text = name }
        function editBeginningBalance() {}
    }

    PosView {
        id: view
        anchors.fill: parent
        controller: sample
        layout: frameSample
        cashes: cashSample
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            sample.fill(page.withLines)
            if (page.galleryState === "customer-list") {
                sample.fillCustomers()
                sample.openCustomerListRequest = true
            }
            // A cashier opens a sheet or a dialog over a cart filled before,
            // never in the same turn as its lines: open it once the lines
            // have been drawn.
            popupTimer.start()
        }
    }

    Timer {
        id: popupTimer
        interval: 100
        onTriggered: {
            if (page.galleryState === "phone-cart")
                view.itemSection.cartSheet.open()
            if (page.galleryState === "unit-chooser")
                sample.unitChooser.open = true
            else if (page.galleryState === "shortcuts")
                view.openShortcutsGuide()
            else if (page.galleryState === "invalid-cart")
                sample.invalidCartMessageOpen = true
            page.ready = true
        }
    }
}
