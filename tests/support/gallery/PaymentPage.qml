import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui

// The payment screen with a sample sale: one method, a split payment, a
// sale on credit, the waiting and post-sale dialogs, the PDF progress, the
// add and edit dialogs, the screen loading and with no document type.
GalleryPage {
    id: page

    PaymentStandIn { id: sample }

    QtObject {
        id: pos
        property real total: 86.5
        property real subtotal: 73.31
        property real igv: 13.19
        property ListModel cartItems: ListModel {
            ListElement { title: "Gaseosa Inca Kola 1.5 L"; quantity: 2; unitTypeId: "NIU"; unitLabel: "Unidad"; unitPrice: 7.5; total: 15 }
            ListElement { title: "Galletas Soda Field caja x 6 paquetes de 34 g cada uno, sabor original"; quantity: 1; unitTypeId: "BX"; unitLabel: "Caja"; unitPrice: 12; total: 12 }
            ListElement { title: "Arroz Costeño extra"; quantity: 2.5; unitTypeId: "KGM"; unitLabel: "Kilo"; unitPrice: 4.2; total: 10.5 }
            ListElement { title: "Leche Gloria tarro 400 g"; quantity: 3; unitTypeId: "NIU"; unitLabel: "Unidad"; unitPrice: 4.5; total: 13.5 }
            ListElement { title: "Aceite Primor 1 L"; quantity: 1; unitTypeId: ""; unitLabel: "Botella"; unitPrice: 11.9; total: 11.9 }
            ListElement { title: "Atún Florida 170 g"; quantity: 4; unitTypeId: "NIU"; unitLabel: "Unidad"; unitPrice: 5.9; total: 23.6 }
        }
    }

    PaymentView {
        id: view
        anchors.fill: parent
        controller: sample
        pos: pos
    }

    DialogHost { id: host }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 150; onTriggered: page.ready = true }

    function begin() {
        switch (galleryState) {
        case "split":
            sample.paymentMethods = [
                { id: "1", code: "01", description: "Efectivo", amount: 50, icon: "money", label: "Efectivo: S/50.00" },
                { id: "2", code: "14", description: "Yape", amount: 30, icon: "phone", label: "Yape: S/30.00" },
                { id: "3", code: "02", description: "Tarjeta de crédito Visa", amount: 6.5, icon: "card", label: "T. Crédito: S/6.50" }
            ]
            sample.selectedQuickPayCode = ""
            sample.selectedDocumentTypeIndex = 1
            break
        case "credit":
            sample.paymentMethods = [
                { id: "1", code: "01", description: "Efectivo", amount: 40, icon: "money", label: "Efectivo: S/40.00" }
            ]
            sample.receivedAmount = 40
            sample.selectedDocumentTypeIndex = 0
            sample.customerName = "COMERCIAL ANDINA DEL SUR S.A.C."
            sample.selectedMode = 1
            sample.directPrintEnabled = false
            sample.printerLineText = "Impresión en Servidor"
            sample.printerLineKind = "server"
            break
        case "change":
            sample.paymentMethods = [
                { id: "1", code: "01", description: "Efectivo", amount: 100, icon: "money", label: "Efectivo: S/100.00" }
            ]
            sample.receivedAmount = 100
            sample.directPrintEnabled = false
            sample.printerLineText = "Sin impresora seleccionada"
            sample.printerLineKind = "none"
            break
        case "processing":
            sample.isProcessing = true
            break
        case "post-sale":
            sample.soldDocumentLabel = "NV01-25"
            sample.postSaleDialogOpen = true
            break
        case "pdf":
            sample.soldDocumentLabel = "NV01-25"
            sample.postSaleDialogOpen = true
            sample.pdfDocumentLabel = "NV01-25"
            sample.pdfStatusMessage = "Generando PDF localmente..."
            sample.pdfDialogOpen = true
            break
        case "add-payment":
            sample.addDialogAmountText = "86.50"
            sample.showAddPaymentDialog()
            break
        case "edit-amount":
            view.form.editDialog.lineId = "1"
            view.form.editDialog.methodDescription = "Efectivo"
            view.form.editDialog.amountText = "86.50"
            view.form.editDialog.open()
            break
        case "date-picker":
            view.form.dateSection.openPicker()
            break
        case "no-document-types":
            sample.documentTypes = []
            break
        case "loading":
            sample.isLoading = true
            break
        }
        settle.start()
    }
}
