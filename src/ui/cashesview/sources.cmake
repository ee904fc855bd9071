# The cash sessions screen: the list (cards or table) with its filters, the
# summary card of a cashier's own session, the report options.
qt_target_qml_sources(pos_ui QML_FILES
    cashesview/CashesView.qml
    cashesview/ActiveCashWidget.qml
    cashesview/CashGrid.qml
    cashesview/CashCard.qml
    cashesview/CashTable.qml
    cashesview/CashInfoLine.qml
    cashesview/CashIcon.qml
    cashesview/CashFilterFields.qml
    cashesview/CashFilterDialog.qml
    cashesview/OpenCashButton.qml
    cashesview/ReportOptionsDialog.qml
)
