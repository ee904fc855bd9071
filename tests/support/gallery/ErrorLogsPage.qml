import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The error-log viewer: a log, an empty log, loading.
GalleryPage {
    id: page

    SettingsStandIn {
        id: sample
        errorLogs: {
            let text = ""
            for (let i = 0; i < 40; ++i) {
                text += "[2026-12-14T10:" + String(10 + i % 50) + ":07.512] ERROR: Error al sincronizar documentos: "
                    + "tiempo de espera agotado al contactar con el servidor\n"
                    + "  Error:\n    Authorization: Bearer [oculto]\n"
            }
            return text
        }
    }

    ErrorLogsView {
        anchors.fill: parent
        controller: sample
    }

    Component.onCompleted: {
        if (galleryState === "empty")
            sample.errorLogs = ""
        else if (galleryState === "missing")
            sample.errorLogs = "No se encontraron logs de errores."
        else if (galleryState === "loading")
            sample.isLoading = true
        ready = true
    }
}
