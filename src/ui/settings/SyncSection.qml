import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Sincronización": the background synchronisation interval.
SettingsCard {
    id: root
    objectName: "syncCard"

    required property ConfigurationsController controller

    title: "Sincronización"
    icon: "sync"

    // The field shows the interval in force whenever it changes.
    function showCurrent() { minutesField.text = String(controller.server.currentSyncIntervalMinutes) }
    Component.onCompleted: showCurrent()
    Connections {
        target: root.controller.server
        function onSyncIntervalChanged() { root.showCurrent() }
    }

    Label {
        text: "Intervalo de sincronización en segundo plano"
        font.pixelSize: 14
        color: Theme.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        CustomInputField {
            id: minutesField
            objectName: "syncMinutesField"
            label: "Minutos"
            hint: "Ej: 15"
            inputMethodHints: Qt.ImhDigitsOnly
            fieldWidth: Math.min(200, root.width - 180)
            Connections {
                target: minutesField.field
                function onAccepted() {
                    if (!root.controller.server.submitSyncInterval(minutesField.text))
                        root.showCurrent()
                }
            }
            Label {
                parent: minutesField.field
                text: "min"
                color: Theme.textSecondary
                font.pixelSize: 14
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Button {
            objectName: "saveSyncButton"
            text: "Guardar"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 22
            implicitHeight: 44
            onClicked: root.controller.server.submitSyncInterval(minutesField.text)
            contentItem: RowLayout {
                spacing: 6
                Icon { name: "save"; color: Theme.primary; size: 18 }
                Label { text: "Guardar"; color: Theme.primary; font.pixelSize: 15; font.bold: true }
            }
        }
    }
}
