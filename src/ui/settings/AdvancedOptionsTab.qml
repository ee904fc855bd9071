pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "OPCIONES AVANZADAS": the tenant's configuration, read-only.
Item {
    id: root

    required property ConfigurationsController controller
    property var initiallyExpanded: []

    BusyIndicator {
        objectName: "advancedLoading"
        anchors.centerIn: parent
        running: root.controller.isLoading
        visible: running
    }
    Label {
        objectName: "advancedEmpty"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: !root.controller.isLoading && !root.controller.hasConfiguration
                 && !root.controller.hasInventoryConfiguration
        text: "No se pudieron cargar las configuraciones del modelo."
        font.pixelSize: 15
        color: Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    component RowsCard: SettingsCard {
        id: card
        property var rows: []
        Layout.fillWidth: true
        // The rows in a column of their own: a layout must not lose the
        // items it places (Qt 6.4 places them again at the window's next
        // resize before it learns that they are gone, and crashes). Each
        // new list of rows makes them anew.
        Column {
            id: cardRows
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.rows
                delegate: Item {
                    id: optionRow
                    required property var modelData
                    width: cardRows.width
                    implicitHeight: optionRow.modelData.kind === "divider" ? 9 : 40
                    Rectangle {
                        visible: optionRow.modelData.kind === "divider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.border
                    }
                    Label {
                        visible: optionRow.modelData.kind !== "divider"
                        anchors.left: parent.left
                        anchors.right: value.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: optionRow.modelData.title
                        font.pixelSize: 14
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                    Item {
                        id: value
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(sw.implicitWidth, info.implicitWidth)
                        height: parent.height
                        // Read-only: shows the value and takes no input.
                        Switch {
                            id: sw
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: optionRow.modelData.kind === "switch"
                            checked: optionRow.modelData.kind === "switch" && optionRow.modelData.value === true
                            enabled: false
                        }
                        Label {
                            id: info
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: optionRow.modelData.kind === "info"
                            text: optionRow.modelData.kind === "info" ? String(optionRow.modelData.value) : ""
                            font.pixelSize: 14
                            font.bold: true
                            color: Theme.primaryDark
                        }
                    }
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        visible: !root.controller.isLoading
                 && (root.controller.hasConfiguration || root.controller.hasInventoryConfiguration)
        contentHeight: cards.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: cards
            width: Math.min(parent.width - 32, 960)
            x: (parent.width - width) / 2
            y: 16
            spacing: Responsive.height * 0.02
            RowsCard {
                objectName: "generalConfigurationCard"
                expanded: root.initiallyExpanded.indexOf(objectName) >= 0
                visible: root.controller.hasConfiguration
                title: "Configuración General"
                rows: root.controller.configurationRows
            }
            RowsCard {
                objectName: "inventoryConfigurationCard"
                expanded: root.initiallyExpanded.indexOf(objectName) >= 0
                visible: root.controller.hasInventoryConfiguration
                title: "Configuración de Inventario"
                rows: root.controller.inventoryConfigurationRows
            }
        }
    }
}
