import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The settings screen ("/configurations"): the device's settings as
// collapsible cards, and the tenant's configuration read-only. It is the
// body that the main frame hosts.
Page {
    id: root
    objectName: "ConfigurationsView"

    required property ConfigurationsController controller
    // The frame's controller, when the frame hosts this screen.
    property LayoutController layout
    // Cards (by object name) shown open at first, and the first tab.
    property var initiallyExpanded: []
    property int initialTab: 0

    readonly property alias printersSheet: printersSheet
    readonly property alias addPrinterDialog: addPrinterDialog

    function openPrinters() { printersSheet.open() }
    function openAddPrinter() { addPrinterDialog.open() }

    background: Rectangle { color: Theme.background }

    // A tap on an empty part of the screen drops the keyboard focus.
    TapHandler { onTapped: root.forceActiveFocus() }

    ResponsiveLayout {
        objectName: "settingsFrame"
        anchors.fill: parent
        layout: root.layout

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            TabBar {
                id: tabs
                objectName: "settingsTabs"
                currentIndex: root.initialTab
                Layout.fillWidth: true
                SettingsTabButton { text: "AJUSTES GENERALES" }
                SettingsTabButton { text: "OPCIONES AVANZADAS" }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                StackLayout {
                    id: pages
                    currentIndex: tabs.currentIndex
                    anchors.fill: parent

                    Flickable {
                        id: general
                        objectName: "generalSettings"
                        contentHeight: cards.implicitHeight + 32
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}

                        ColumnLayout {
                            id: cards
                            // Readable line lengths on a wide screen: at most 960 wide, centred.
                            width: Math.min(general.width - (Responsive.isPhone ? 24 : 48), 960)
                            x: (general.width - width) / 2
                            y: 16
                            spacing: Responsive.height * 0.02

                            PrinterSection {
                                controller: root.controller
                                expanded: root.initiallyExpanded.indexOf(objectName) >= 0
                                Layout.fillWidth: true
                                onOpenPrinters: printersSheet.open()
                            }
                            PosSection { controller: root.controller; expanded: root.initiallyExpanded.indexOf(objectName) >= 0; Layout.fillWidth: true }
                            OrientationSection { controller: root.controller; expanded: root.initiallyExpanded.indexOf(objectName) >= 0; Layout.fillWidth: true }
                            SystemSection { controller: root.controller; expanded: root.initiallyExpanded.indexOf(objectName) >= 0; Layout.fillWidth: true }
                            ContactSection { controller: root.controller; expanded: root.initiallyExpanded.indexOf(objectName) >= 0; Layout.fillWidth: true }
                            SyncSection { controller: root.controller; expanded: root.initiallyExpanded.indexOf(objectName) >= 0; Layout.fillWidth: true }
                            ServerSection {
                                controller: root.controller
                                expanded: root.initiallyExpanded.indexOf(objectName) >= 0
                                visible: root.controller.selectedMode === 2
                                Layout.fillWidth: true
                            }
                            MaintenanceSection {
                                controller: root.controller
                                expanded: root.initiallyExpanded.indexOf(objectName) >= 0
                                visible: root.controller.selectedMode === 2
                                Layout.fillWidth: true
                            }
                        }
                    }

                    AdvancedOptionsTab { controller: root.controller; initiallyExpanded: root.initiallyExpanded }
                }

                // Busy: covers the tab's content (not the frame) and takes every tap.
                Rectangle {
                    objectName: "busyOverlay"
                    anchors.fill: parent
                    visible: root.controller.isLoading || root.controller.printers.isPrinterBusy
                    color: Theme.scrim
                    MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 72; height: 72; radius: 16
                        color: Theme.surface
                        BusyIndicator { objectName: "busySpinner"; anchors.centerIn: parent; running: parent.parent.visible }
                    }
                }
            }
        }
    }

    PrintersSheet {
        id: printersSheet
        controller: root.controller
        onAddByIp: addPrinterDialog.open()
    }
    AddPrinterDialog { id: addPrinterDialog; controller: root.controller }
    ServerQrDialog { id: qrDialog; controller: root.controller }
    Connections {
        target: root.controller.server
        function onServerQrRequested() { qrDialog.open() }
    }
}
