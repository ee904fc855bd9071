import QtQuick
import QtQuick.Controls
import Pos.Ui

// The frame around a main screen with a sample shop: the main menu, the
// documents and products sub-menus, the user menu open, a sync running.
// The frame reads a stand-in with the layout controller's fields.
GalleryPage {
    id: page

    readonly property var mainMenu: [
        { icon: "document_scanner", svgIcon: "document.svg", title: "Documentos", route: "SHOW_DOCUMENTS_OPTIONS" },
        { icon: "point_of_sale", svgIcon: "pos.svg", title: "POS", route: "/pos" },
        { icon: "inventory_2", svgIcon: "product.svg", title: "Productos", route: "SHOW_PRODUCTS_OPTIONS" },
        { icon: "point_of_sale_rounded", svgIcon: "cash.svg", title: "Caja", route: "/cashes" },
        { icon: "settings", svgIcon: "configuration.svg", title: "Ajustes", route: "/configurations" }
    ]
    readonly property var documentsMenu: [
        { icon: "arrow_back_ios_new", svgIcon: "", title: "Regresar", route: "BACK_TO_HOME" },
        { icon: "electrical_services", svgIcon: "receipt.svg", title: "C.P.E", route: "/documents" },
        { icon: "receipt_long", svgIcon: "note.svg", title: "N. Ventas", route: "/documents" },
        { icon: "people", svgIcon: "user.svg", title: "Clientes", route: "/customers" },
        { icon: "request_quote", svgIcon: "document.svg", title: "Cotizaciones", route: "/quotations" }
    ]
    readonly property var productsMenu: [
        { icon: "arrow_back_ios_new", svgIcon: "", title: "Regresar", route: "BACK_TO_HOME" },
        { icon: "inventory_2", svgIcon: "product.svg", title: "Productos", route: "/items" },
        { icon: "category", svgIcon: "category.svg", title: "Categorías", route: "/categories" }
    ]

    QtObject {
        id: sample
        property var visibleMenuItems: page.galleryState === "documents" ? page.documentsMenu
                                      : page.galleryState === "products" ? page.productsMenu
                                      : page.mainMenu
        property int selectedIndex: page.galleryState === "documents" ? 2
                                   : page.galleryState === "products" ? 1 : 1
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
            property bool isSyncing: page.galleryState === "syncing"
            property real syncProgress: 0.379
            property bool showSyncSuccess: false
            property bool isConnected: page.galleryState !== "syncing"
            function triggerFullSync() {}
        }
        property QtObject account: QtObject {
            signal helpRequested()
            property int selectedMode: 0
            property string establishmentName: "Tienda Principal - Av. Los Próceres 1234, San Juan de Lurigancho"
            property string userName: "Ana Quispe"
            property string userType: "admin"
            property string companyName: "Comercializadora Ñandú del Perú S.A.C."
            property string companyLogo: ""
            property string appVersion: "1.0.0"
            property bool isLoggingOut: false
            function onUserMenuSelected(value) {}
        }
    }

    ResponsiveLayout {
        id: frame
        anchors.fill: parent
        layout: sample
        Rectangle {
            anchors.fill: parent
            anchors.margins: 16
            radius: 12
            color: Theme.surface
            Text {
                anchors.centerIn: parent
                text: "Contenido de la pantalla"
                color: Theme.textSecondary
                font.pixelSize: 16
            }
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "user-menu") {
                frame.navbar.openUserMenu()
            }
            page.ready = true
        }
    }
}
