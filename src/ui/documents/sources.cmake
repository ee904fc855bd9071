# The sales-documents screen's controller (its print path is used by the
# payment screen too), the texts its rows show and the route "/documents".
target_sources(pos_ui PRIVATE
    documents/documents_controller.h documents/documents_controller.cpp
    documents/document_display.h documents/document_display.cpp
    documents/documents_binding.h documents/documents_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
