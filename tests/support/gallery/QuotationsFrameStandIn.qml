import QtQuick

// The frame's state for the quotation gallery pages.
QtObject {
    property var visibleMenuItems: [
        { icon: "document_scanner", svgIcon: "document.svg", title: "Documentos", route: "SHOW_DOCUMENTS_OPTIONS" },
        { icon: "point_of_sale", svgIcon: "pos.svg", title: "POS", route: "/pos" },
        { icon: "inventory_2", svgIcon: "product.svg", title: "Productos", route: "SHOW_PRODUCTS_OPTIONS" },
        { icon: "point_of_sale_rounded", svgIcon: "cash.svg", title: "Caja", route: "/cashes" },
        { icon: "settings", svgIcon: "configuration.svg", title: "Ajustes", route: "/configurations" }
    ]
    property int selectedIndex: 0
    property int hoveredIndex: -1
    property bool isSidebarOpen: false
    function changeSection(index) {}
    property QtObject clock: QtObject {
        property string currentTime: "09:05:03"
        property string currentDate: "07/03/2026"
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
