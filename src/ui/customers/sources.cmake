# The customers: the customers controller (list and customer form) and the
# customer form's body.
target_sources(pos_ui PRIVATE
    customers/customers_controller.h customers/customers_controller.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    customers/CustomerFormContent.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The customers screens: their routes, the list (cards on phones, a table on
# tablets and desktops) and the form screen around CustomerFormContent.
target_sources(pos_ui PRIVATE
    customers/customers_binding.h customers/customers_binding.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    customers/CustomersView.qml
    customers/CustomersBody.qml
    customers/CustomerGrid.qml
    customers/CustomerTable.qml
    customers/CustomerFormView.qml
)
