# The quotations list screen (header, filters, cards and table, menus,
# badges, the lines dialog) and the quotation form screen (banner, header
# fields, customer search, lines, catalogue, unit chooser, totals).
qt_target_qml_sources(pos_ui QML_FILES
    quotationsview/QuotationsView.qml
    quotationsview/QuotationMenu.qml
    quotationsview/QuotationBadge.qml
    quotationsview/QuotationCard.qml
    quotationsview/QuotationTable.qml
    quotationsview/QuotationItemsDialog.qml
    quotationsview/QuotationFormView.qml
    quotationsview/QuotationCustomerField.qml
    quotationsview/QuotationLines.qml
    quotationsview/QuotationCatalogueDialog.qml
    quotationsview/QuotationUnitChooser.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
