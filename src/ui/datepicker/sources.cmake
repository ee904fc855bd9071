# The date-range field and its picker (a shared widget).
target_sources(pos_ui PRIVATE
    widgets/date_range_picker_state.h widgets/date_range_picker_state.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    widgets/DateRangePickerWidget.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../widgets)
