# The category and customer pickers: their list controllers and fields.
target_sources(pos_ui PRIVATE
    pickers/picker_dialog_controller.h pickers/picker_dialog_controller.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    pickers/SelectionDialogField.qml
    pickers/CategorySelectionDialog.qml
    pickers/CustomerSelectionDialog.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
