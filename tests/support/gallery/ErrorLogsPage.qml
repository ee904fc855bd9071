import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Tests.Settings

// The error-log viewer over the settings route's controller: a log, an
// empty log, no log file, loading.
GalleryPage {
    id: page

    property ConfigurationsController controller: null

    function sampleLog() {
        let text = ""
        for (let i = 0; i < 40; ++i) {
            text += "[2026-12-14T10:" + String(10 + i % 50) + ":07.512] ERROR: Error al sincronizar documentos: "
                + "tiempo de espera agotado al contactar con el servidor\n"
                + "  Error:\n    Authorization: Bearer [oculto]\n"
        }
        return text
    }

    Component.onCompleted: {
        SettingsSupport.prepare(2)
        const c = SettingsSupport.open()
        if (galleryState === "missing")
            SettingsSupport.removeErrorLog()
        else
            SettingsSupport.writeErrorLog(galleryState === "empty" ? "" : sampleLog())
        if (galleryState === "loading")
            SettingsSupport.showLogLoading(c)
        else
            c.errorLog.showErrorLogs()
        controller = c
        ready = true
    }

    Loader {
        anchors.fill: parent
        active: page.controller !== null
        sourceComponent: ErrorLogsView { controller: page.controller }
    }
}
