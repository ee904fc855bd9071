import QtQuick

// A settings controller with sample values for the gallery: the same
// properties the views bind to, and operations that do nothing. Its parts
// (printers, server, error log) are this same object.
QtObject {
    id: root
    readonly property QtObject printers: root
    readonly property QtObject server: root
    readonly property QtObject errorLog: root
    property bool isLoading: false
    property bool isPrinterBusy: false
    property bool isScanning: false
    property int selectedMode: 2
    property string errorLogs: ""
    property bool isServerRunning: true
    property var foundPrinters: networkPrinters.concat(usbPrinters)
    property var networkPrinters: [
        { name: "Impresora Red 192.168.1.200", address: "192.168.1.200", type: "network", typeName: "Red/WiFi", typeColor: "#4CAF50", typeIcon: "wifi" },
        { name: "Impresora Red 192.168.1.201", address: "192.168.1.201", type: "network", typeName: "Red/WiFi", typeColor: "#4CAF50", typeIcon: "wifi" }
    ]
    property var usbPrinters: [
        { name: "EPSON TM-T20III", address: "TM-T20III", type: "usb", typeName: "USB", typeColor: "#FFC107", typeIcon: "usb" }
    ]
    property bool hasSelectedPrinter: true
    property var selectedPrinter: ({ name: "Impresora Red 192.168.1.200", address: "192.168.1.200", type: "network", typeName: "Red/WiFi", typeColor: "#4CAF50", typeIcon: "wifi" })
    property int printerTabIndex: 0
    property bool printLogoEnabled: true
    property bool directPrintEnabled: true
    property string orientationMode: "auto"
    property bool posDiestroEnabled: true
    property bool searchItemsWarehouse: true
    property bool showVirtualKeyboard: true
    property string defaultReceiptType: "NOTA DE VENTA"
    property bool allowSellBelowCost: false
    property bool showItemQuantityInput: false
    property bool roundItemTotals: false
    property int productosTabPosition: 1
    property bool showPostSaleModal: true
    property string contactPhone: "987654321"
    property string contactEmail: "ventas@bodegaelsol.pe"
    property bool showContactOnTicket: true
    property bool showContactOnPdf: false
    property bool showGreetingsOnTicket: true
    property bool showGreetingsOnPdf: true
    property bool launchAtStartup: true
    property bool hasConfiguration: true
    property bool hasInventoryConfiguration: true
    property var configurationRows: [
        { title: "Envío Automático", kind: "switch", value: true },
        { title: "Control de Stock", kind: "switch", value: true },
        { title: "Servidor Alterno SUNAT", kind: "switch", value: false },
        { title: "Emisión Bloqueada", kind: "switch", value: false },
        { title: "Habilitar WhatsApp", kind: "switch", value: true },
        { title: "Habilitar Código de Barras", kind: "switch", value: true },
        { title: "Impresión Completa", kind: "switch", value: false },
        { title: "", kind: "divider", value: null },
        { title: "Cantidad Decimal", kind: "info", value: "2" },
        { title: "IGV (%)", kind: "info", value: "18.00" }
    ]
    property var inventoryConfigurationRows: [
        { title: "Control de Stock Activo", kind: "switch", value: true },
        { title: "Salida Manual de Lotes", kind: "switch", value: false },
        { title: "", kind: "divider", value: null },
        { title: "Estado Sincronización", kind: "info", value: "SYNCED" }
    ]
    property int currentSyncIntervalMinutes: 15
    property string serverAddress: "http://192.168.1.10:8080"
    // The QR of serverAddress, as the controller draws it.
    property string serverQrImage: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMgAAADICAAAAACIM/FCAAABu0lEQVR42u3aQZKDMAwEQP7/6ew5VSmtRqYgJu0rxrhzQGTk4/WQcYCAgICAgIC8QY581Et/mlPeubIDEBAQEJBvgbTKTx/yeWqlDDYAAgIC8jxI+d4up1aQzjplWQEBAQEB+QcyrjwgICAgICNIZyoICAgIyNMhQekqE5/g4u25FggICMidkLwV+fn936kjnXp0YVcXBAQE5A7IfCQnVPKS0dwDCAgIyK6QI3+pl5/W5R2N9ml2+hAEBARkW8grb3R2gpJgnZUCBAICAgKyE6R8cmevjd8lO8ADAgICsi2kE7if1ildvQgCAgLyWEj5iu+kOfmXerI6CAgIyE9Ceou355xQlkBAQEC2h3TSj6CA5Ls7K0UBAQEBAfk+SPB3olxgtf0JAgIC8ljI/LhhdWcrAMr7ryAgICAbQ+Yj+IwfnGnpLQ4CAgKyLeTIx/IGSla0AxAQEJDtIeMMel4j8jkgICAgIN8OCbKZIOpZqL6LuRYICAjIr0DGgfvo/CQICAjI70Lmh1nyOSAgICCPhcyfnBeZTsm5Ig4CAQEBuROSRxrBkweCC7u6ICAgICALkL0HCAgICAjIyvgDxHZHqn0AWOsAAAAASUVORK5CYII="

    signal serverQrRequested()
    signal preferencesChanged()
    signal syncIntervalChanged()

    function togglePOSDiestro(v) {}
    function toggleSearchItemsWarehouse(v) {}
    function toggleShowVirtualKeyboard(v) {}
    function toggleAllowSellBelowCost(v) {}
    function toggleShowItemQuantityInput(v) {}
    function toggleRoundItemTotals(v) {}
    function toggleShowPostSaleModal(v) {}
    function toggleShowContactOnTicket(v) {}
    function toggleShowContactOnPdf(v) {}
    function toggleShowGreetingsOnTicket(v) {}
    function toggleShowGreetingsOnPdf(v) {}
    function togglePrintLogo(v) {}
    function toggleDirectPrint(v) {}
    function setProductosTabPosition(v) {}
    function setDefaultReceiptType(v) {}
    function updateContactPhone(v) {}
    function updateContactEmail(v) {}
    function changeOrientationMode(v) {}
    function toggleLaunchAtStartup(v) {}
    function checkForUpdate() {}
    function scanByTab(tab) {}
    function scanNetworkPrinters() {}
    function scanUsbPrinters() {}
    function addNetworkPrinter(a) {}
    function selectPrinter(a) {}
    function removeSelectedPrinter() {}
    function startServer() {}
    function stopServer() {}
    function showServerQrCode() {}
    function submitSyncInterval(t) { return true }
    function clearImageCache() {}
    function showErrorLogs() {}
    function downloadErrorLogs() {}
    function shareErrorLogs() {}
    function copyErrorLogs() {}
    function closeErrorLogs() {}
}
