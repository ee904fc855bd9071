import QtQuick
import Pos.Ui
import PosTest.Splash

// The start-up screen in its states, over a real controller: the download's
// progress, the slow-start hint, a finished step, a failed first start with
// "Reintentar", client mode's attempts and its failure with the server hint,
// and the server picker (also with a refused address).
GalleryPage {
    id: page

    // The states the sequence does not stop in long enough for a picture
    // are set through the controller's own setters.
    readonly property var shown: ({
        "progress": { statusMessage: "Sincronizando con su backoffice...", progress: 0.42 },
        "slow": { statusMessage: "La conexión parece lenta...\nPor favor espere, no cierre la app.", progress: 0 },
        "done": { statusMessage: "Base de datos creada con éxito.", progress: 0, isCompleted: true }
    })
    readonly property bool failedClient: galleryState === "client-failed" || galleryState.startsWith("server-picker")
    property SplashController controller: null

    Component.onCompleted: {
        if (galleryState === "failed")
            controller = SplashSupport.failedFirstStart()
        else
            controller = SplashSupport.clientStart(failedClient)
    }

    Loader {
        anchors.fill: parent
        active: page.controller !== null
        sourceComponent: SplashScreen { controller: page.controller }
    }

    Timer {
        interval: 50
        repeat: true
        running: page.controller !== null
        onTriggered: {
            const c = page.controller
            const state = page.shown[page.galleryState]
            if (state) {
                if (c.statusMessage === "")
                    return
                SplashSupport.show(c, state.statusMessage, state.progress, state.isCompleted === true)
            } else if (page.galleryState === "client-attempt") {
                if (c.connectionAttempts < 1)
                    return
            } else if (!c.hasError) {
                return
            } else if (page.galleryState.startsWith("server-picker")) {
                if (!c.serverSelectionOpen) {
                    c.showServerSelectionModal()
                    return
                }
                const picker = c.serverSelection
                if (picker.isScanning)
                    return
                if (page.galleryState === "server-picker-invalid") {
                    picker.manualText = "192.168.1.20/api"
                    picker.connectTyped()
                }
            }
            stop()
            settle.start()
        }
    }
    Timer { id: settle; interval: 200; onTriggered: page.ready = true }
}
