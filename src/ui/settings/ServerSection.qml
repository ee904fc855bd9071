import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Servidor Local" (server mode only).
SettingsCard {
    id: root
    objectName: "serverCard"

    required property ConfigurationsController controller

    title: "Servidor Local"
    icon: "wifi"

    ConfigTile {
        objectName: "stopServerTile"
        visible: root.controller.server.isServerRunning
        iconName: "stop"
        iconColor: Theme.error
        title: "Detener servidor"
        subtitle: "Detiene el servidor local que está corriendo en segundo plano."
        onClicked: root.controller.server.stopServer()
    }
    ConfigTile {
        objectName: "startServerTile"
        visible: !root.controller.server.isServerRunning
        iconName: "play"
        title: "Iniciar servidor"
        subtitle: "Ejecuta el servidor en segundo plano y permite que otros dispositivos se conecten."
        onClicked: root.controller.server.startServer()
    }
    ConfigTile {
        objectName: "shareServerTile"
        iconName: "qr"
        title: "Compartir Conexión"
        subtitle: "Muestra un código QR para que otros dispositivos se conecten a este servidor."
        onClicked: root.controller.server.showServerQrCode()
    }
}
