# The product categories: the list controller with its one-field name dialog.
target_sources(pos_ui PRIVATE
    categories/categories_controller.h categories/categories_controller.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The categories screen: its route, the list (cards on phones, a table on
# tablets and desktops) and the name dialog; the line icons of the
# management screens.
target_sources(pos_ui PRIVATE
    categories/categories_binding.h categories/categories_binding.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    categories/CategoriesView.qml
    categories/CategoryGrid.qml
    categories/CategoryTable.qml
    categories/ManagementIcon.qml
    categories/ListHeader.qml
    categories/CategoriesBody.qml
)
