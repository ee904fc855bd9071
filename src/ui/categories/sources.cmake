# The product categories: the list controller with its one-field name dialog.
target_sources(pos_ui PRIVATE
    categories/categories_controller.h categories/categories_controller.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
