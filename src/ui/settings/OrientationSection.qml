pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Configuración de Pantalla": the orientation choice.
SettingsCard {
    id: root
    objectName: "orientationCard"

    required property ConfigurationsController controller

    title: "Configuración de Pantalla"
    icon: "phone"

    Label {
        text: "Seleccione la orientación de la pantalla"
        font.pixelSize: 14
        color: Theme.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    Repeater {
        model: [
            { value: "auto", title: "Automático (Recomendado)", subtitle: "Se adapta al dispositivo" },
            { value: "portrait", title: "Vertical", subtitle: "Bloquear en modo vertical" },
            { value: "landscape", title: "Horizontal", subtitle: "Bloquear en modo horizontal" }
        ]
        RadioButton {
            id: radio
            required property var modelData
            objectName: "orientation_" + radio.modelData.value
            text: radio.modelData.title
            checked: root.controller.orientationMode === radio.modelData.value
            Layout.fillWidth: true
            onToggled: {
                root.controller.changeOrientationMode(radio.modelData.value)
                checked = Qt.binding(function() { return root.controller.orientationMode === radio.modelData.value })
            }
            contentItem: ColumnLayout {
                spacing: 0
                Label { text: radio.modelData.title; font.pixelSize: 15; color: Theme.text; leftPadding: radio.indicator.width + radio.spacing; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                Label { text: radio.modelData.subtitle; font.pixelSize: 12; color: Theme.textSecondary; leftPadding: radio.indicator.width + radio.spacing; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            }
        }
    }
}
