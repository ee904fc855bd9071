import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Sistema": updates and launch at login.
SettingsCard {
    id: root
    objectName: "systemCard"

    required property ConfigurationsController controller

    title: "Sistema"
    icon: "update"

    // The system the program runs on, by its name ("Windows" there).
    readonly property string systemName: ({ "windows": "Windows", "linux": "Linux", "osx": "macOS" })[Qt.platform.os]
                                         || "el sistema"

    ConfigTile {
        objectName: "checkUpdateTile"
        iconName: "update"
        title: "Buscar Actualizaciones"
        subtitle: "Verificar si hay una nueva versión disponible"
        onClicked: root.controller.checkForUpdate()
    }
    RowLayout {
        spacing: 14
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Icon { name: "rocket"; color: Theme.primaryLight; size: 32 }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label { objectName: "launchAtStartupTitle"; text: "Iniciar al arrancar " + root.systemName; font.pixelSize: 15; font.bold: true; color: Theme.text; wrapMode: Text.WordWrap; Layout.fillWidth: true }
            Label { text: "La aplicación se abrirá automáticamente al iniciar sesión"; font.pixelSize: 13; color: Theme.textSecondary; wrapMode: Text.WordWrap; Layout.fillWidth: true }
        }
        Switch {
            id: launchSwitch
            objectName: "launchAtStartupSwitch"
            checked: root.controller.launchAtStartup
            onToggled: {
                root.controller.toggleLaunchAtStartup(checked)
                checked = Qt.binding(function() { return root.controller.launchAtStartup })
            }
        }
    }
}
