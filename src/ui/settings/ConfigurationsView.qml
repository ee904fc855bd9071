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

    required property var controller
    // The frame's controller, when the frame hosts this screen.
    property var layout: null

    background: Rectangle { color: Theme.background }

    // A tap on an empty part of the screen drops the keyboard focus.
    TapHandler { onTapped: root.forceActiveFocus() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.fillWidth: true
            TabButton { text: "AJUSTES GENERALES"; font.pixelSize: 14; font.bold: tabs.currentIndex === 0 }
            TabButton { text: "OPCIONES AVANZADAS"; font.pixelSize: 14; font.bold: tabs.currentIndex === 1 }
        }

        StackLayout {
            id: pages
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: general
                objectName: "generalSettings"
                contentHeight: cards.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: cards
                    x: Responsive.isPhone ? 12 : 24
                    y: 16
                    width: general.width - 2 * x
                    spacing: Responsive.hp(2)

                    PrinterSection {
                        controller: root.controller
                        Layout.fillWidth: true
                        onOpenPrinters: printersSheet.open()
                    }
                    PosSection { controller: root.controller; Layout.fillWidth: true }
                    OrientationSection { controller: root.controller; Layout.fillWidth: true }
                    SystemSection { controller: root.controller; Layout.fillWidth: true }
                    ContactSection { controller: root.controller; Layout.fillWidth: true }
                    SyncSection { controller: root.controller; Layout.fillWidth: true }
                    ServerSection {
                        controller: root.controller
                        visible: root.controller.selectedMode === 2
                        Layout.fillWidth: true
                    }
                    MaintenanceSection {
                        controller: root.controller
                        visible: root.controller.selectedMode === 2
                        Layout.fillWidth: true
                    }
                }
            }

            AdvancedOptionsTab { controller: root.controller }
        }
    }

    // Busy: covers the content and takes every tap.
    Rectangle {
        objectName: "busyOverlay"
        anchors.fill: parent
        visible: root.controller.isLoading || root.controller.isPrinterBusy
        color: "#80000000"
        MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true }
        BusyIndicator { anchors.centerIn: parent; running: parent.visible }
    }

    PrintersSheet {
        id: printersSheet
        controller: root.controller
        onAddByIp: addPrinterDialog.open()
    }
    AddPrinterDialog { id: addPrinterDialog; controller: root.controller }
    ServerQrDialog { id: qrDialog; controller: root.controller }
    Connections {
        target: root.controller
        function onServerQrRequested() { qrDialog.open() }
    }
}
