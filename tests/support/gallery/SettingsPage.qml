import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Tests.Settings

// The settings screen in its states, over the controller the settings route
// makes: sample printers found by a printer platform that looks at no
// network, the tenant's configuration, the shop server on 127.0.0.1.
GalleryPage {
    id: page

    property ConfigurationsController controller: null

    Component.onCompleted: {
        SettingsSupport.prepare(galleryState === "client-mode" ? 1 : 2)
        if (galleryState !== "no-printer")
            SettingsSupport.saveNetworkPrinter("Impresora Red 192.168.1.200", "192.168.1.200")
        if (galleryState !== "advanced-empty")
            SettingsSupport.storeConfiguration()
        // Running on a port of its own, except where the picture names the
        // server's usual port.
        SettingsSupport.useLocalServer(galleryState !== "server-stopped" && galleryState !== "server-qr")
        if (galleryState === "printers-empty")
            SettingsSupport.findNoPrinters()
        if (galleryState === "printers-scanning")
            SettingsSupport.slowScans()
        const c = SettingsSupport.open()
        // The shop's choices, as the screen itself stores them.
        c.updateContactPhone("987654321")
        c.updateContactEmail("ventas@bodegaelsol.pe")
        c.toggleShowContactOnTicket(true)
        c.toggleShowGreetingsOnTicket(true)
        c.toggleShowGreetingsOnPdf(true)
        c.togglePrintLogo(true)
        c.toggleDirectPrint(true)
        c.togglePOSDiestro(true)
        c.toggleShowVirtualKeyboard(true)
        c.setProductosTabPosition(1)
        controller = c
    }

    Loader {
        id: holder
        anchors.fill: parent
        active: page.controller !== null
        sourceComponent: ConfigurationsView { controller: page.controller }
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible && page.controller !== null
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 100; onTriggered: page.ready = true }
    Timer {
        id: waitForPrinters
        interval: 20
        repeat: true
        onTriggered: {
            const printers = page.controller.printers
            const wanted = page.galleryState === "printers-empty" ? 0 : 2
            if (page.galleryState === "printers-scanning" ? !printers.isScanning
                                                           : printers.isScanning || printers.networkPrinters.length !== wanted)
                return
            stop()
            if (page.galleryState === "printers-usb")
                printers.printerTabIndex = 1
            if (page.galleryState === "add-printer")
                holder.item.openAddPrinter()
            settle.start()
        }
    }

    function begin() {
        const view = holder.item
        const c = controller
        switch (galleryState) {
        case "printer":
        case "no-printer":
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
            view.initiallyExpanded = ["serverCard"]
            break
        case "busy":
            SettingsSupport.showPrinterBusy(c)
            break
        case "advanced":
            view.initiallyExpanded = ["generalConfigurationCard", "inventoryConfigurationCard"]
            view.initialTab = 1
            break
        case "advanced-empty":
            view.initialTab = 1
            break
        case "printers-sheet":
        case "printers-usb":
        case "printers-scanning":
        case "printers-empty":
        case "add-printer":
            // Opening the sheet scans the empty tab.
            view.openPrinters()
            waitForPrinters.start()
            return
        case "server-qr":
            c.server.showServerQrCode()
            break
        }
        settle.start()
    }
}
