pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Seleccionar Impresora": a bottom sheet with the network and USB tabs.
// Opening it scans the active tab when that has no printers, and an empty
// tab is scanned again when a scan ends without result.
Popup {
    id: root
    objectName: "printersSheet"

    required property ConfigurationsController controller
    signal addByIp()

    readonly property var tabs: ["WiFi/Red", "USB"]
    readonly property var activeList: controller.printers.printerTabIndex === 0 ? controller.printers.networkPrinters
                                                                        : controller.printers.usbPrinters

    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    width: parent ? Math.min(parent.width, 760) : 400
    height: parent ? parent.height * 0.9 : 600
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 16
    background: Rectangle { color: Theme.surface; radius: 20 }

    function scanIfEmpty() {
        if (root.opened && !controller.printers.isScanning && activeList.length === 0)
            controller.printers.scanByTab(controller.printers.printerTabIndex)
    }

    onOpened: scanIfEmpty()
    Connections {
        target: root.controller.printers
        function onIsScanningChanged() { if (!root.controller.printers.isScanning) Qt.callLater(root.scanIfEmpty) }
        function onPrinterTabIndexChanged() { Qt.callLater(root.scanIfEmpty) }
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Seleccionar Impresora"
                font.pixelSize: 20
                font.bold: true
                color: Theme.primaryDark
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "closeSheetButton"
                onClicked: root.close()
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: "close"; color: Theme.text; size: 24 }
                }
            }
        }

        TabBar {
            id: tabBar
            objectName: "printerTabs"
            Layout.fillWidth: true
            currentIndex: root.controller.printers.printerTabIndex
            Repeater {
                model: root.tabs
                SettingsTabButton {
                    id: tabButton
                    required property string modelData
                    required property int index
                    text: tabButton.modelData
                    onClicked: root.controller.printers.printerTabIndex = tabButton.index
                }
            }
        }

        // The active tab's content.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "scanningState"
                anchors.centerIn: parent
                visible: root.controller.printers.isScanning
                spacing: 10
                BusyIndicator { running: parent.visible; Layout.alignment: Qt.AlignHCenter }
                Label {
                    text: "Escaneando impresoras " + root.tabs[root.controller.printers.printerTabIndex] + "..."
                    font.pixelSize: 16
                    color: Theme.text
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "Por favor espera 5 segundos"
                    font.pixelSize: 13
                    color: Theme.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: parent.width
                visible: !root.controller.printers.isScanning && root.activeList.length === 0
                spacing: 8
                Icon { name: "search-off"; color: Theme.grey; size: 56; Layout.alignment: Qt.AlignHCenter }
                Label {
                    text: "No se encontraron impresoras " + root.tabs[root.controller.printers.printerTabIndex]
                    font.pixelSize: 16
                    color: Theme.text
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Label {
                    text: "Asegúrate de que estén encendidas y disponibles"
                    font.pixelSize: 13
                    color: Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            ListView {
                objectName: "printerList"
                anchors.fill: parent
                clip: true
                spacing: 8
                visible: !root.controller.printers.isScanning && root.activeList.length > 0
                model: root.activeList
                delegate: Rectangle {
                    id: printerCard
                    required property var modelData
                    width: ListView.view.width
                    implicitHeight: printerRow.implicitHeight + 20
                    radius: 10
                    color: Theme.surface
                    border.color: Theme.border
                    RowLayout {
                        id: printerRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 12
                        Icon { name: printerCard.modelData.typeIcon; color: printerCard.modelData.typeColor; size: 30 }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            // A long name (a network printer's carries its
                            // address) takes a second line on a phone.
                            Label { objectName: "printerName"; text: printerCard.modelData.name; font.bold: true; font.pixelSize: 15; color: Theme.text
                                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; Layout.fillWidth: true }
                            Label { text: "Tipo: " + printerCard.modelData.typeName; font.pixelSize: 13; color: Theme.textSecondary; Layout.fillWidth: true }
                            Label { text: "Dirección: " + printerCard.modelData.address; font.pixelSize: 13; color: Theme.textSecondary; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                        CustomButton {
                            objectName: "selectPrinterButton"
                            text: "Seleccionar"
                            labelSize: 14
                            implicitHeight: 40
                            implicitWidth: 120
                            onClicked: {
                                root.controller.printers.selectPrinter(printerCard.modelData.address)
                                root.close()
                            }
                        }
                    }
                }
            }
        }

        Button {
            id: addByIp
            objectName: "addByIpButton"
            visible: root.controller.printers.printerTabIndex === 0
            text: "Agregar manualmente por IP"
            flat: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.addByIp()
            contentItem: RowLayout {
                spacing: 6
                Icon { name: "add"; color: Theme.primary; size: 20 }
                Label { text: addByIp.text; color: Theme.primary; font.pixelSize: 15; font.bold: true }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Button {
                objectName: "cancelSheetButton"
                text: "Cancelar"
                flat: true
                Layout.fillWidth: true
                onClicked: root.close()
            }
            CustomButton {
                objectName: "rescanButton"
                text: "Escanear de nuevo"
                labelSize: 15
                loading: root.controller.printers.isScanning
                Layout.fillWidth: true
                onClicked: root.controller.printers.printerTabIndex === 0 ? root.controller.printers.scanNetworkPrinters()
                                                                  : root.controller.printers.scanUsbPrinters()
            }
        }
    }
}
