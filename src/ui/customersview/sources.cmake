# The customers screens: their routes, the list (cards on phones, a table on
# tablets and desktops) and the form screen around CustomerFormContent.
target_sources(pos_ui PRIVATE
    customersview/customers_binding.h customersview/customers_binding.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    customersview/CustomersView.qml
    customersview/CustomersBody.qml
    customersview/CustomerGrid.qml
    customersview/CustomerTable.qml
    customersview/CustomerFormView.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
