# The cash sessions: their controller (list, own open session, report, sales
# total, filters and the cash form) and the cash form's view.
target_sources(pos_ui PRIVATE
    cashes/cashes_controller.h cashes/cashes_controller.cpp
    cashes/cashes_binding.h cashes/cashes_binding.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    cashes/CashFormModal.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
