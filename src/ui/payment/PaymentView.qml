import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The payment screen ("/payment", without the frame). While the controller
// loads: "Cargando...". Phones: the form with the two actions fixed at the
// bottom. Tablets and desktops: the form and the action bar on the left
// (3/5), the sale summary on the right (2/5).
Page {
    id: root
    objectName: "paymentView"

    required property PaymentController controller
    // The sale screen's controller: the customer, the cart's lines, totals.
    required property PosController pos

    readonly property bool active: StackView.status === StackView.Active || StackView.view === null
    readonly property bool phone: Responsive.isPhone
    readonly property alias form: form

    function money(value) {
        return Money.text(value)
    }

    function cancel() {
        if (!root.active || root.controller.isProcessing)
            return
        // Phones release the controller themselves; elsewhere the route
        // drops it. Either way the sale screen keeps its cart.
        if (root.phone)
            root.controller.cancel()
        else
            Navigation.back()
    }

    // A sale is paid as a document of the chosen type: none, no payment.
    readonly property bool canPay: root.controller.selectedDocumentTypeId !== ""

    function pay() {
        if (root.active && root.canPay)
            root.controller.pay()
    }

    background: Rectangle { color: Theme.background }

    // Once loaded, the pay button takes the keyboard: Enter pays, Tab
    // walks the form.
    function focusPayButton() {
        if (root.active && !root.controller.isLoading && !root.controller.isProcessing
                && !root.controller.postSaleDialogOpen)
            actions.payButton.forceActiveFocus()
    }
    Connections {
        target: root.controller
        function onIsLoadingChanged() { Qt.callLater(root.focusPayButton) }
        // A payment refused or failed: the waiting dialog had the keyboard;
        // Enter pays again.
        function onIsProcessingChanged() { Qt.callLater(root.focusPayButton) }
    }
    Component.onCompleted: Qt.callLater(root.focusPayButton)
    // A screen that loaded while it slid in takes the keyboard once it is
    // in place.
    onActiveChanged: Qt.callLater(root.focusPayButton)

    // The waiting screen.
    ColumnLayout {
        objectName: "paymentLoading"
        visible: root.controller.isLoading
        anchors.centerIn: parent
        spacing: 14
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
            palette.dark: Theme.primary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Cargando..."
            font.pixelSize: 16
            color: Theme.text
        }
    }

    Item {
        id: body
        visible: !root.controller.isLoading
        anchors.fill: parent

        // The left pane on wide screens, the whole screen on phones.
        Item {
            id: mainPane
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: root.phone ? parent.width : parent.width * 3 / 5

            PaymentForm {
                id: form
                objectName: "paymentForm"
                controller: root.controller
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: actionBar.top
                // After "Agregar", Enter pays.
                onPaymentAdded: Qt.callLater(root.focusPayButton)
            }

            Rectangle {
                id: actionBar
                objectName: "actionBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: actions.implicitHeight + 24
                color: root.phone ? Theme.surface : Theme.background
                Rectangle { width: parent.width; height: 1; color: Theme.border }
                PaymentActions {
                    id: actions
                    objectName: "paymentActions"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    buttonHeight: root.phone ? 52 : Math.max(48, (Responsive.height * 10 / 100))
                    credit: root.controller.isCredit
                    processing: root.controller.isProcessing
                    canPay: root.canPay
                    onCancelClicked: root.cancel()
                    onPayClicked: root.pay()
                }
            }
        }

        Rectangle {
            visible: !root.phone
            anchors.left: mainPane.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Theme.border
        }

        SaleSummaryPanel {
            objectName: "saleSummary"
            visible: !root.phone
            anchors.left: mainPane.right
            anchors.leftMargin: 1
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            // Once the sale is stored the sale screen is on its next cart:
            // until this screen is left, the sale just made stays shown.
            readonly property bool sold: root.controller.showsSoldSale
            customerName: root.controller.customerName
            lines: sold ? root.controller.soldLines : root.pos.cartItems
            showTaxes: root.controller.selectedDocumentTypeId !== "80"
            subtotalText: root.money(sold ? root.controller.soldSubtotal : root.pos.subtotal)
            igvText: root.money(sold ? root.controller.soldIgv : root.pos.igv)
            totalText: root.money(sold ? root.controller.soldTotal : root.pos.total)
        }
    }

    ProcessingDialog {
        objectName: "processingDialog"
        visible: root.controller.isProcessing
    }

    PostSaleDialog {
        objectName: "postSaleDialog"
        visible: root.controller.postSaleDialogOpen
        documentLabel: root.controller.soldDocumentLabel
        sharing: root.controller.pdfDialogOpen
        onShareClicked: root.controller.shareSoldDocument()
        onPrintClicked: root.controller.printSoldDocument()
        onNewSaleClicked: root.controller.newSale()
    }

    PdfProgressDialog {
        objectName: "pdfDialog"
        visible: root.controller.pdfDialogOpen
        documentLabel: root.controller.pdfDocumentLabel
        statusMessage: root.controller.pdfStatusMessage
    }
}
