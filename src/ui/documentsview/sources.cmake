# The sales-documents screen: its page with header, filters (inline panel
# and phone dialog), cards and table with their badges, the format chooser,
# the payments and lines dialogs and the busy overlay.
qt_target_qml_sources(pos_ui QML_FILES
    documentsview/DocumentsView.qml
    documentsview/DocIcon.qml
    documentsview/StatusBadge.qml
    documentsview/SyncBadge.qml
    documentsview/ActionIconButton.qml
    documentsview/AmountRow.qml
    documentsview/DocumentCard.qml
    documentsview/DocumentGrid.qml
    documentsview/DocumentTable.qml
    documentsview/DocumentOptionsDialog.qml
    documentsview/DocumentFilters.qml
    documentsview/DocumentFilterDialog.qml
    documentsview/PaymentSummaryDialog.qml
    documentsview/DocumentItemsDialog.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
