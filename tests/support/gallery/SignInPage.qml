import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The screens before the frame: sign-in in each mode and with its errors,
// the server selection dialog, the branch list, and the scanner screens
// without a camera. Controllers are stand-ins holding sample values.
GalleryPage {
    id: page

    QtObject {
        id: selection
        property var servers: ["http://192.168.1.20:8080", "http://192.168.1.35:8080"]
        property bool isScanning: false
        property string currentServer: "http://192.168.1.20:8080"
        property string manualText: "192.168.1.20:8080"
        property string errorText: ""
        function displayOf(a) { return a.replace("http://", "") }
        function isCurrent(a) { return a === currentServer }
        function refresh() {}
        function choose(a) {}
        function connectTyped() {}
        function cancel() {}
    }

    QtObject {
        id: signIn
        property FieldStandIn customer: FieldStandIn { text: "tienda" }
        property FieldStandIn username: FieldStandIn { text: "caja1@tienda.pe" }
        property FieldStandIn password: FieldStandIn { text: "clave" }
        property int selectedMode: 0
        property string appName: "Zorvane POS"
        property string appVersion: "1.0.0"
        property bool rememberMe: true
        property bool passwordHidden: true
        property bool loading: false
        function submit() {}
        function toggleLocalServerMode(m) { selectedMode = m }
        function togglePasswordVisibility() { passwordHidden = !passwordHidden }
        property QtObject server: QtObject {
            property bool isDiscovering: false
            property string serverUrl: ""
            property var serverSelection: null
            function showServerSelectionModal() {}
            function startQrScan() {}
        }
    }

    QtObject {
        id: branches
        property var establishments: [
            { remoteId: 1, description: "Tienda Principal", address: "Av. Larco 345, Miraflores" },
            { remoteId: 2, description: "Almacén Norte", address: "" },
            { remoteId: 3, description: "Sucursal Arequipa - Centro Histórico y Cercado", address: "Calle Mercaderes 120, Arequipa" },
            { remoteId: 4, description: "Cusco", address: "Av. El Sol 800" },
            { remoteId: 5, description: "Trujillo", address: "Jr. Pizarro 510" }
        ]
        property int total: establishments.length
        property bool isLoading: false
        property bool isRefreshing: false
        function refresh() {}
        function select(i) {}
    }

    QtObject {
        id: scanner
        property int kind: 1
        property string title: kind === 1 ? "Escanear QR del Servidor" : "Escanear código"
        property bool torchOn: false
        property bool frontCamera: false
        property bool codeRead: false
        property string errorText: "No se encontró ninguna cámara en este dispositivo."
        property var source: null
        function toggleTorch() {}
        function switchCamera() {}
        function back() {}
    }

    Component { id: signInView; SignInView { controller: signIn } }
    Component { id: branchView; EstablishmentsListView { controller: branches } }
    Component { id: qrView; QrScannerView { controller: scanner } }
    Component { id: barcodeView; BarcodeScannerScreen { controller: scanner } }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: {
            switch (page.galleryState) {
            case "branches": case "branches-empty": case "branches-loading": return branchView
            case "qr-camera-error": return qrView
            case "barcode-camera-error": return barcodeView
            default: return signInView
            }
        }
    }

    DialogHost { id: host }

    Component.onCompleted: {
        switch (galleryState) {
        case "client":
            signIn.selectedMode = 1
            signIn.customer.text = "192.168.1.20:8080"
            signIn.server.serverUrl = "http://192.168.1.20:8080"
            signIn.username.text = "admin@tienda.pe"
            break
        case "server":
            signIn.selectedMode = 2
            signIn.loading = true
            break
        case "errors":
            signIn.customer.text = "mi tienda"
            signIn.username.text = ""
            signIn.password.text = ""
            signIn.customer.error = "Subdominio no válido"
            signIn.username.error = "Usuario inválido"
            signIn.password.error = "Contraseña inválida"
            break
        case "server-dialog":
            signIn.selectedMode = 1
            signIn.customer.text = "192.168.1.20:8080"
            signIn.server.serverUrl = "http://192.168.1.20:8080"
            signIn.server.serverSelection = selection
            break
        case "server-dialog-scanning":
            signIn.selectedMode = 1
            selection.isScanning = true
            selection.manualText = "192.168.1.20/api"
            selection.errorText = "Dirección no válida. Use IP o nombre y puerto, ej: 192.168.1.100:8080"
            signIn.server.serverSelection = selection
            break
        case "branches-empty":
            branches.establishments = []
            break
        case "branches-loading":
            branches.isLoading = true
            break
        case "barcode-camera-error":
            scanner.kind = 0
            break
        }
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 200
        onTriggered: page.ready = true
    }
}
