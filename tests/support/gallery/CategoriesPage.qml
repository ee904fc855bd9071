import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The categories screen inside the frame, with a stand-in controller
// holding sample categories: the list (cards on phones, the table with its
// page selector elsewhere), loading, empty, and the name dialog.
GalleryPage {
    id: page

    QtObject {
        id: frameSample
        property var visibleMenuItems: [
            { icon: "document_scanner", svgIcon: "document.svg", title: "Documentos", route: "SHOW_DOCUMENTS_OPTIONS" },
            { icon: "point_of_sale", svgIcon: "pos.svg", title: "POS", route: "/pos" },
            { icon: "inventory_2", svgIcon: "product.svg", title: "Productos", route: "SHOW_PRODUCTS_OPTIONS" },
            { icon: "point_of_sale_rounded", svgIcon: "cash.svg", title: "Caja", route: "/cashes" },
            { icon: "settings", svgIcon: "configuration.svg", title: "Ajustes", route: "/configurations" }
        ]
        property int selectedIndex: 2
        property int hoveredIndex: -1
        property bool isSidebarOpen: false
        function changeSection(index) {}
        function setIndexFromRoute(route, args) {}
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

    QtObject {
        id: sample
        signal scrollOffsetRequested(real delta)
        readonly property var names: ["ABARROTES", "BEBIDAS", "LÁCTEOS Y HUEVOS", "LIMPIEZA DEL HOGAR", "PANADERÍA",
            "CONGELADOS", "FRUTAS Y VERDURAS", "CUIDADO PERSONAL Y BELLEZA PARA TODA LA FAMILIA", "GOLOSINAS", "MASCOTAS"]
        property var categories: page.galleryState === "empty" ? []
                                 : names.map((n, i) => ({ id: i + 1, name: n, syncStatus: "SYNCED" }))
        property bool isLoading: page.galleryState === "loading"
        property bool isRefreshing: false
        property bool isLoadingMore: false
        property bool isLoadingPrevious: false
        property int currentPage: 1
        property int totalPages: page.galleryState === "empty" ? 0 : 3
        property int totalCount: 24
        property int firstLoadedPage: 1
        property int lastLoadedPage: 1
        property string searchQuery: ""
        property bool dialogOpen: page.galleryState.startsWith("dialog")
        property bool isNewCategory: page.galleryState === "dialog-new"
        property var editingCategoryId: page.galleryState === "dialog-edit" ? 3 : undefined
        property string dialogTitle: page.galleryState === "dialog-edit" ? "Editar categoría" : "Nueva categoría"
        property FieldStandIn categoryName: FieldStandIn { text: page.galleryState === "dialog-edit" ? "LÁCTEOS Y HUEVOS" : "" }
        function refresh() {}
        function openDialog(id) {}
        function closeDialog() {}
        function saveCategory() {}
        function deleteCategory(id) {}
        function search(text) {}
        function changePage(p) {}
        function reloadList() {}
        function scrolled(offset, minExtent, maxExtent) {}
    }

    CategoriesView {
        id: view
        anchors.fill: parent
        controller: sample
        layout: frameSample
    }

    Timer {
        interval: 50
        running: true
        onTriggered: page.ready = true
    }
}
