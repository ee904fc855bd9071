import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Mantenimiento" (server mode only): image cache and error log.
SettingsCard {
    id: root
    objectName: "maintenanceCard"

    required property ConfigurationsController controller

    title: "Mantenimiento"
    icon: "trash"

    ConfigTile {
        objectName: "clearCacheTile"
        iconName: "trash"
        title: "Limpiar caché de imágenes"
        subtitle: "Libera espacio eliminando logos e imágenes de productos descargados."
        onClicked: root.controller.clearImageCache()
    }
    ConfigTile {
        objectName: "errorLogsTile"
        iconName: "logs"
        title: "Ver logs de errores"
        subtitle: "Muestra los errores registrados por la aplicación para depuración."
        onClicked: root.controller.errorLog.showErrorLogs()
    }
}
