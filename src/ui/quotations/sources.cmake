# The quotations list's controller (list, paging, actions) with its parts
# (filters, PDF/share/print, the texts of rows), the
# quotation form's controller (mode, save) with its parts
# (catalogue, lines, customer field, header fields), and their route bindings.
target_sources(pos_ui PRIVATE
    quotations/quotations_controller.h quotations/quotations_controller.cpp
    quotations/quotation_filters.h quotations/quotation_filters.cpp
    quotations/quotation_files.h quotations/quotation_files.cpp
    quotations/quotation_rows.h quotations/quotation_rows.cpp
    quotations/quotation_form_controller.h quotations/quotation_form_controller.cpp
    quotations/quotation_header_fields.h quotations/quotation_header_fields.cpp
    quotations/quotation_catalogue.h quotations/quotation_catalogue.cpp
    quotations/quotation_cart_lines.h quotations/quotation_cart_lines.cpp
    quotations/quotation_snapshots.h quotations/quotation_snapshots.cpp
    quotations/quotation_customer_picker.h quotations/quotation_customer_picker.cpp
    quotations/quotations_binding.h quotations/quotations_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The quotations list screen (header, filters, cards and table, menus,
# badges, the lines dialog) and the quotation form screen (banner, header
# fields, customer search, lines, catalogue, unit chooser, totals).
qt_target_qml_sources(pos_ui QML_FILES
    quotations/QuotationsView.qml
    quotations/QuotationMenu.qml
    quotations/QuotationBadge.qml
    quotations/QuotationCard.qml
    quotations/QuotationTable.qml
    quotations/QuotationItemsDialog.qml
    quotations/QuotationFormView.qml
    quotations/QuotationCustomerField.qml
    quotations/QuotationLines.qml
    quotations/QuotationCatalogueDialog.qml
    quotations/QuotationUnitChooser.qml
)
