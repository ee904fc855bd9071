# The branch selection screen: its controller and view.
target_sources(pos_ui PRIVATE
    establishments/establishments_list_controller.h establishments/establishments_list_controller.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    establishments/EstablishmentsListView.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
