import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Test.Payment

// The payment screen over the real "/payment" route and controller and the
// sample shop's cart (PaymentSupport): one method, a split payment, a sale
// on credit, change to give, the waiting and post-sale dialogs, the PDF
// progress, the add and edit dialogs, the calendar, the screen loading and
// with no document type.
GalleryPage {
    id: page

    property PaymentController payment: null
    property PosController sale: null

    Component.onCompleted: {
        PaymentSupport.startPrinter()
        // Direct printing to a loopback printer, except where the picture
        // shows it off; after a sale nothing is printed (its snackbar
        // would cover the dialog's picture).
        const options = { printer: ["credit", "change", "post-sale", "pdf"].indexOf(galleryState) < 0 }
        if (galleryState === "credit") {
            options.customer = 3
            options.mode = 1
        }
        if (galleryState === "no-document-types")
            options.documentTypes = false
        const screen = PaymentSupport.open(options)
        payment = screen.controller
        sale = screen.pos
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: page.payment !== null
        sourceComponent: PaymentView {
            controller: page.payment
            pos: page.sale
        }
    }
    readonly property PaymentView view: loader.item

    DialogHost { id: host }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible && page.payment !== null
        interval: 10
        onTriggered: page.begin()
    }
    Timer { id: settle; interval: 150; onTriggered: page.ready = true }

    function firstLine() { return payment.paymentMethods[0].id }

    function begin() {
        if (payment.isLoading) {
            Qt.callLater(page.begin)
            return
        }
        switch (galleryState) {
        case "split":
            payment.submitLineAmount(firstLine(), "5")
            payment.addPaymentMethod("14", 3)
            payment.addPaymentMethod("02", payment.remainingAmount)
            payment.selectDocumentType(1)
            break
        case "credit":
            payment.submitLineAmount(firstLine(), "4")
            payment.selectDocumentType(0)
            break
        case "change":
            payment.submitLineAmount(firstLine(), "100")
            break
        case "processing":
            PaymentSupport.showProcessing()
            break
        case "post-sale":
            payment.pay()
            break
        case "pdf":
            payment.pay()
            break
        case "add-payment":
            payment.showAddPaymentDialog()
            break
        case "edit-amount":
            view.form.editDialog.lineId = firstLine()
            view.form.editDialog.methodDescription = payment.paymentMethods[0].description
            view.form.editDialog.amountText = Money.amount(payment.paymentMethods[0].amount)
            view.form.editDialog.open()
            break
        case "date-picker":
            view.form.dateSection.openPicker()
            break
        case "loading":
            PaymentSupport.showLoading()
            break
        }
        if (galleryState === "post-sale" || galleryState === "pdf")
            afterSale.start()
        else
            settle.start()
    }

    // The post-sale dialog shows once the sale is stored and printed.
    Timer {
        id: afterSale
        interval: 20
        repeat: true
        onTriggered: {
            if (!page.payment.postSaleDialogOpen)
                return
            stop()
            if (page.galleryState === "pdf")
                PaymentSupport.showPdfProgress(page.payment.soldDocumentLabel, "Generando PDF localmente...")
            settle.start()
        }
    }
}
