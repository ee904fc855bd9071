import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The settings screen in its states.
GalleryPage {
    id: page

    SettingsStandIn { id: sample }

    ConfigurationsView {
        id: view
        anchors.fill: parent
        controller: sample
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 100; onTriggered: page.ready = true }

    function begin() {
        switch (galleryState) {
        case "printer":
            view.initiallyExpanded = ["printerCard"]
            break
        case "no-printer":
            sample.hasSelectedPrinter = false
            sample.selectedPrinter = ({})
            view.initiallyExpanded = ["printerCard"]
            break
        case "pos":
            view.initiallyExpanded = ["posCard"]
            break
        case "screen-system":
            view.initiallyExpanded = ["orientationCard", "systemCard"]
            break
        case "contact":
            view.initiallyExpanded = ["contactCard"]
            break
        case "sync-server":
            view.initiallyExpanded = ["syncCard", "serverCard", "maintenanceCard"]
            break
        case "server-stopped":
            sample.isServerRunning = false
            view.initiallyExpanded = ["serverCard"]
            break
        case "client-mode":
            sample.selectedMode = 1
            break
        case "busy":
            sample.isPrinterBusy = true
            break
        case "advanced":
            view.initiallyExpanded = ["generalConfigurationCard", "inventoryConfigurationCard"]
            view.initialTab = 1
            break
        case "advanced-empty":
            sample.hasConfiguration = false
            sample.hasInventoryConfiguration = false
            view.initialTab = 1
            break
        case "printers-sheet":
            view.openPrinters()
            break
        case "printers-usb":
            sample.printerTabIndex = 1
            view.openPrinters()
            break
        case "printers-scanning":
            sample.isScanning = true
            view.openPrinters()
            break
        case "printers-empty":
            sample.networkPrinters = []
            view.openPrinters()
            break
        case "add-printer":
            view.openPrinters()
            view.openAddPrinter()
            break
        case "server-qr":
            sample.serverQrRequested()
            break
        }
        settle.start()
    }
}
