import QtQuick
import Pos.Ui

// A payment controller with sample values for the gallery: the properties
// the payment view binds to, and operations that change only what the
// pictures need.
QtObject {
    id: root

    property bool isLoading: false
    property bool isProcessing: false
    property string currencySymbol: "S/"
    property real totalAmount: 86.5
    property real receivedAmount: 86.5
    property real changeAmount: receivedAmount - totalAmount
    property real remainingAmount: totalAmount - receivedAmount
    property bool isCredit: remainingAmount > 0.001
    property string totalText: Money.text(totalAmount)
    property string changeText: Money.text(Math.max(changeAmount, 0))
    property string remainingText: (isCredit ? "Crédito: " : "Restante: ") + Money.text(remainingAmount)
    property var paymentMethodTypes: [
        { id: "01", description: "Efectivo" },
        { id: "02", description: "Tarjeta de crédito" },
        { id: "03", description: "Tarjeta de débito" },
        { id: "14", description: "Yape" },
        { id: "15", description: "Plin" }
    ]
    property var paymentMethods: [
        { id: "1", code: "01", description: "Efectivo", amount: 86.5, icon: "money", label: "Efectivo: S/86.50" }
    ]
    property string selectedQuickPayCode: "01"
    property var documentTypes: [
        { id: "01", description: "FACTURA ELECTRÓNICA", shortName: "Factura" },
        { id: "03", description: "BOLETA DE VENTA ELECTRÓNICA", shortName: "Boleta" },
        { id: "80", description: "NOTA DE VENTA", shortName: "N. Venta" }
    ]
    property int selectedDocumentTypeIndex: 2
    property string selectedDocumentTypeId: selectedDocumentTypeIndex >= 0 && selectedDocumentTypeIndex < documentTypes.length
                                            ? documentTypes[selectedDocumentTypeIndex].id : ""
    property var selectedDate: new Date(2026, 11, 15)
    property var firstAllowedDate: new Date(2026, 11, 12)
    property var lastAllowedDate: new Date(2026, 11, 15)
    property string selectedDateText: "2026-12-15"
    property string allowedRangeText: "Rango permitido: 2026-12-12 hasta hoy"
    property string customerName: "CLIENTES - VARIOS"
    property bool directPrintEnabled: true
    property int selectedMode: 0
    property string printerLineText: "Impresora Red 192.168.1.200"
    property string printerLineKind: "printer"
    property bool addDialogOpen: false
    property int addDialogMethodIndex: 0
    property string addDialogAmountText: ""
    property bool postSaleDialogOpen: false
    property string soldDocumentLabel: ""
    property bool pdfDialogOpen: false
    property string pdfDocumentLabel: ""
    property string pdfStatusMessage: ""

    function selectDocumentType(index) { selectedDocumentTypeIndex = index }
    function payWithCash() {}
    function payWithYape() {}
    function payWithPlin() {}
    signal addDialogChanged()

    function showAddPaymentDialog() { addDialogOpen = true; addDialogChanged() }
    function cancelAddPayment() { addDialogOpen = false; addDialogChanged() }
    function confirmAddPayment(index, text) { return false }
    function submitLineAmount(id, text) { return false }
    function editLineWithKeypad(id) {}
    function removePaymentMethod(id) {}
    function setDate(date) {}
    function toggleDirectPrint(value) { directPrintEnabled = value }
    function pay() {}
    function cancel() {}
    function shareSoldDocument() {}
    function printSoldDocument() {}
    function newSale() {}
}
