# The payment screen's view: the form, the sale summary, the action bar and
# the dialogs of a sale (adding and editing payments, the issue date, the
# waiting, post-sale and PDF dialogs).
qt_target_qml_sources(pos_ui QML_FILES
    paymentview/PaymentIcon.qml
    paymentview/DocumentTypeSelector.qml
    paymentview/PaymentAmountsBox.qml
    paymentview/QuickPaySection.qml
    paymentview/PaymentChip.qml
    paymentview/PaymentLinesSection.qml
    paymentview/IssueDatePicker.qml
    paymentview/IssueDateSection.qml
    paymentview/DirectPrintBox.qml
    paymentview/SaleSummaryPanel.qml
    paymentview/PaymentActions.qml
    paymentview/AddPaymentDialog.qml
    paymentview/EditAmountDialog.qml
    paymentview/ProcessingDialog.qml
    paymentview/PdfProgressDialog.qml
    paymentview/PostSaleDialog.qml
    paymentview/PaymentForm.qml
    paymentview/PaymentView.qml
)
