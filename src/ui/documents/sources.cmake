# The sales-documents screen's controller (its print path is used by the
# payment screen too).
target_sources(pos_ui PRIVATE
    documents/documents_controller.h documents/documents_controller.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
