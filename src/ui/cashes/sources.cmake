# The cash sessions: their controller (list, own open session, report, sales
# total) with its parts (filters, the cash form, closing and deleting,
# reports, users), and the cash form's view.
target_sources(pos_ui PRIVATE
    cashes/cashes_controller.h cashes/cashes_controller.cpp
    cashes/cash_rows.h cashes/cash_rows.cpp
    cashes/cash_filters.h cashes/cash_filters.cpp
    cashes/cash_form.h cashes/cash_form.cpp
    cashes/cash_closing.h cashes/cash_closing.cpp
    cashes/cash_reports.h cashes/cash_reports.cpp
    cashes/cash_users.h cashes/cash_users.cpp
    cashes/cashes_binding.h cashes/cashes_binding.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    cashes/CashFormModal.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The cash sessions screen: the list (cards or table) with its filters, the
# summary card of a cashier's own session, the report options.
qt_target_qml_sources(pos_ui QML_FILES
    cashes/CashesView.qml
    cashes/ActiveCashWidget.qml
    cashes/CashGrid.qml
    cashes/CashCard.qml
    cashes/CashTable.qml
    cashes/CashInfoLine.qml
    cashes/CashIcon.qml
    cashes/CashFilterFields.qml
    cashes/CashFilterDialog.qml
    cashes/OpenCashButton.qml
    cashes/ReportOptionsDialog.qml
)
