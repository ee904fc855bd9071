import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Tests.People

// The categories screen inside the frame, over a real controller and
// sample categories: the list (cards on phones, the table with its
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

    // The real controller over stored categories; "loading" is a client
    // device whose shop server has not answered yet.
    readonly property CategoriesController controller: galleryState === "loading"
        ? PeopleSupport.loadingCategories()
        : PeopleSupport.categories(galleryState === "empty" ? 0 : 24,
                                   ["ABARROTES", "BEBIDAS", "LÁCTEOS Y HUEVOS", "LIMPIEZA DEL HOGAR", "PANADERÍA",
                                    "CONGELADOS", "FRUTAS Y VERDURAS", "CUIDADO PERSONAL Y BELLEZA PARA TODA LA FAMILIA",
                                    "GOLOSINAS", "MASCOTAS"])

    CategoriesView {
        id: view
        anchors.fill: parent
        controller: page.controller
        layout: frameSample
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "dialog-new") {
                page.controller.openDialog()
            } else if (page.galleryState === "dialog-edit") {
                const row = page.controller.categories.find((c) => c.name === "LÁCTEOS Y HUEVOS")
                page.controller.openDialog(row.id)
            }
            page.ready = true
        }
    }
}
