# The categories screen: its route, the list (cards on phones, a table on
# tablets and desktops) and the name dialog; the line icons of the
# management screens.
target_sources(pos_ui PRIVATE
    categoriesview/categories_binding.h categoriesview/categories_binding.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    categoriesview/CategoriesView.qml
    categoriesview/CategoryGrid.qml
    categoriesview/CategoryTable.qml
    categoriesview/ManagementIcon.qml
    categoriesview/ListHeader.qml
    categoriesview/CategoriesBody.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
