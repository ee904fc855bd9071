# The product add dialog: quantity and price of one product.
target_sources(pos_ui PRIVATE
    productadd/product_add_state.h productadd/product_add_state.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    productadd/ProductAddDialog.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
