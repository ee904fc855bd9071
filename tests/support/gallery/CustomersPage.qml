import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customers screens inside the frame, with a stand-in controller
// holding sample customers: the list (cards on phones, the table with its
// page selector elsewhere), loading, empty, and the form screen for a new
// and for an existing customer.
GalleryPage {
    id: page

    readonly property bool formShot: galleryState.startsWith("form")

    QtObject {
        id: frameSample
        property var visibleMenuItems: [
            { icon: "document_scanner", svgIcon: "document.svg", title: "Documentos", route: "SHOW_DOCUMENTS_OPTIONS" },
            { icon: "point_of_sale", svgIcon: "pos.svg", title: "POS", route: "/pos" },
            { icon: "inventory_2", svgIcon: "product.svg", title: "Productos", route: "SHOW_PRODUCTS_OPTIONS" },
            { icon: "group", svgIcon: "customers.svg", title: "Clientes", route: "/customers" },
            { icon: "settings", svgIcon: "configuration.svg", title: "Ajustes", route: "/configurations" }
        ]
        property int selectedIndex: 3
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
        readonly property bool editing: page.galleryState === "form-edit"
        property var customers: page.galleryState === "empty" ? [] : [
            { id: 1, name: "DISTRIBUIDORA LOS ANDES S.A.C.", tradeName: "LOS ANDES", number: "20456789123",
              identityDocumentTypeId: "6", telephone: "014567890", email: "ventas@losandes.pe", address: "Av. Los Andes 456, Lima" },
            { id: 2, name: "QUISPE HUAMÁN MARÍA", number: "45678912", identityDocumentTypeId: "1", telephone: "987654321" },
            { id: 3, name: "JOSÉ PÉREZ ÑAUPARI", number: "001234567", identityDocumentTypeId: "4", email: "jose.perez@correo.pe" },
            { id: 4, name: "", number: "X-12", identityDocumentTypeId: "0", telephone: "" },
            { id: 5, name: "BODEGA SAN MARTÍN E.I.R.L.", tradeName: "BODEGA DOÑA ROSA", number: "20111222333",
              identityDocumentTypeId: "6", address: "Jr. Unión 123, Arequipa" },
            { id: 6, name: "SMITH JOHN", number: "AB1234567", identityDocumentTypeId: "7" }
        ]
        property bool isLoading: page.galleryState === "loading"
        property bool isRefreshing: false
        property bool isLoadingMore: false
        property bool isLoadingPrevious: false
        property int currentPage: 1
        property int totalPages: page.galleryState === "empty" ? 0 : 3
        property int totalCount: 26
        property int firstLoadedPage: 1
        property int lastLoadedPage: 1
        property string searchQuery: ""
        // The form part.
        property QtObject form: QtObject {
            property bool isEditing: sample.editing
            property var identityDocumentTypes: [
                { id: "0", description: "DOC.TRIB.NO.DOM.SIN.RUC" }, { id: "1", description: "DNI" },
                { id: "4", description: "CARNET DE EXTRANJERÍA" }, { id: "6", description: "RUC" },
                { id: "7", description: "PASAPORTE" }
            ]
            property var personTypes: [{ id: 1, description: "Cliente" }, { id: 2, description: "Proveedor" }]
            property string selectedDocumentTypeId: sample.editing ? "1" : "6"
            property int selectedPersonTypeId: 1
            property FieldStandIn number: FieldStandIn { text: sample.editing ? "45678912" : "" }
            property FieldStandIn name: FieldStandIn { text: sample.editing ? "QUISPE HUAMÁN MARÍA" : "" }
            property FieldStandIn tradeName: FieldStandIn {}
            property FieldStandIn address: FieldStandIn { text: sample.editing ? "Jr. Las Flores 120, Cusco" : "" }
            property FieldStandIn telephone: FieldStandIn { text: sample.editing ? "987654321" : "" }
            property FieldStandIn email: FieldStandIn {}
            property string documentTypeError: ""
            property string personTypeError: ""
            property string remainingDigitsMessage: sample.editing ? "" : "Faltan 11 dígitos"
            property string lookupServiceName: selectedDocumentTypeId === "1" ? "RENIEC" : "SUNAT"
            property bool isOptionalExpanded: sample.editing
            function searchDocumentNumber() {}
        }
        function refresh() {}
        function toCustomerForm(id) {}
        function deleteCustomer(id) {}
        function search(text) {}
        function changePage(p) {}
        function reloadList() {}
        function scrolled(offset, minExtent, maxExtent) {}
        function submit(callback) {}
    }

    Loader {
        anchors.fill: parent
        sourceComponent: page.formShot ? formView : listView
    }
    Component {
        id: listView
        CustomersView { controller: sample; layout: frameSample }
    }
    Component {
        id: formView
        CustomerFormView { controller: sample; layout: frameSample }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: page.ready = true
    }
}
