# The payment screen's controller in its parts: the lines and amounts, the
# document's type, series and date, sharing the sold ticket, and paying (the
# view lives in payment/, the route binding in app/).
target_sources(pos_ui PRIVATE
    payment/payment_lines.h payment/payment_lines.cpp
    payment/payment_document_choice.h payment/payment_document_choice.cpp
    payment/payment_sharing.h payment/payment_sharing.cpp
    payment/payment_controller.h payment/payment_controller.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The payment screen's view: the form, the sale summary, the action bar and
# the dialogs of a sale (adding and editing payments, the issue date, the
# waiting, post-sale and PDF dialogs).
qt_target_qml_sources(pos_ui QML_FILES
    payment/PaymentIcon.qml
    payment/DocumentTypeSelector.qml
    payment/PaymentAmountsBox.qml
    payment/QuickPaySection.qml
    payment/PaymentChip.qml
    payment/PaymentLinesSection.qml
    payment/IssueDatePicker.qml
    payment/IssueDateSection.qml
    payment/DirectPrintBox.qml
    payment/SaleSummaryPanel.qml
    payment/PaymentActions.qml
    payment/AddPaymentDialog.qml
    payment/EditAmountDialog.qml
    payment/ProcessingDialog.qml
    payment/PdfProgressDialog.qml
    payment/PostSaleDialog.qml
    payment/PaymentForm.qml
    payment/PaymentView.qml
)
