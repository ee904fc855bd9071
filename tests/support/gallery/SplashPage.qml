import QtQuick
import Pos.Ui

// The start-up screen in its states, over a stand-in with the controller's
// fields: the download's progress, the slow-start hint, a failed start with
// "Reintentar", client mode's attempts and its failure with the server hint,
// and the server picker (also with a refused address).
GalleryPage {
    id: page
    ready: true

    readonly property var states: ({
        "progress": { statusMessage: "Sincronizando con su backoffice...", progress: 0.42 },
        "slow": { statusMessage: "La conexión parece lenta...\nPor favor espere, no cierre la app.", progress: 0 },
        "done": { statusMessage: "Base de datos creada con éxito.", progress: 0, isCompleted: true },
        "failed": { statusMessage: "No se pudo sincronizar.\nVerifique su internet y reintente.", progress: 0.3,
                    hasError: true },
        "client-attempt": { statusMessage: "Intentando conectar al servidor... (Intento 2/3)", progress: 0 },
        "client-failed": { statusMessage: "No se pudo encontrar el servidor local.", progress: 0, hasError: true,
                           showServerHint: true },
        "server-picker": { statusMessage: "No se pudo encontrar el servidor local.", progress: 0,
                           serverSelectionOpen: true },
        "server-picker-invalid": { statusMessage: "No se pudo encontrar el servidor local.", progress: 0,
                                   serverSelectionOpen: true }
    })

    QtObject {
        id: standIn
        readonly property var state: page.states[page.galleryState] || {}
        property string statusMessage: state.statusMessage || ""
        property string displayMessage: statusMessage === "" ? "Cargando..." : statusMessage
        property real progress: state.progress || 0
        property string progressText: Math.floor(progress * 100) + "%"
        property bool isCompleted: state.isCompleted || false
        property bool hasError: state.hasError || false
        property bool showServerHint: state.showServerHint || false
        property string serverHint: "Verifique que el servidor esté encendido\n y en la misma red WiFi"
        property var serverSelection: state.serverSelectionOpen ? selection : null
        function retryInitialization() {}
        function selectServer(address) { return true }
    }

    // The server picker's state: two servers found, the current one marked.
    QtObject {
        id: selection
        property var servers: ["http://192.168.1.20:8080", "http://192.168.1.35:8080"]
        property bool isScanning: false
        property string currentServer: "http://192.168.1.20:8080"
        property string manualText: page.galleryState === "server-picker-invalid" ? "192.168.1.20/api" : "192.168.1.20:8080"
        property string errorText: page.galleryState === "server-picker-invalid"
                                   ? "Dirección no válida. Use IP o nombre y puerto, ej: 192.168.1.100:8080" : ""
        function displayOf(a) { return a.replace("http://", "") }
        function isCurrent(a) { return a === currentServer }
        function refresh() {}
        function choose(a) {}
        function connectTyped() {}
        function cancel() {}
    }

    SplashScreen {
        anchors.fill: parent
        controller: standIn
    }
}
