# The sales-documents screen's controller with its parts (filters, file
# actions, dialogs), the texts its rows show and the route "/documents".
target_sources(pos_ui PRIVATE
    documents/documents_controller.h documents/documents_controller.cpp
    documents/document_list_filters.h documents/document_list_filters.cpp
    documents/document_file_actions.h documents/document_file_actions.cpp
    documents/document_dialogs.h documents/document_dialogs.cpp
    documents/document_display.h documents/document_display.cpp
    documents/documents_binding.h documents/documents_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The sales-documents screen: its page with header, filters (inline panel
# and phone dialog), cards and table with their badges, the format chooser,
# the payments and lines dialogs and the busy overlay.
qt_target_qml_sources(pos_ui QML_FILES
    documents/DocumentsView.qml
    documents/DocIcon.qml
    documents/StatusBadge.qml
    documents/SyncBadge.qml
    documents/ActionIconButton.qml
    documents/AmountRow.qml
    documents/DocumentCard.qml
    documents/DocumentGrid.qml
    documents/DocumentTable.qml
    documents/DocumentOptionsDialog.qml
    documents/DocumentFilters.qml
    documents/DocumentFilterDialog.qml
    documents/PaymentSummaryDialog.qml
    documents/DocumentItemsDialog.qml
)
