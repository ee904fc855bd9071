# The sale screen's controller: carts, lines, the document from the cart,
# the catalogue, start-up, customers, the cash gate and the unit chooser (the
# route binding lives in app/).
target_sources(pos_ui PRIVATE
    pos/pos_models.h pos/pos_models.cpp
    pos/pos_controller.h pos/pos_controller.cpp
    pos/pos_carts.cpp pos/pos_lines.cpp pos/pos_document.cpp pos/pos_units.cpp
    pos/pos_unit_chooser.h pos/pos_unit_chooser.cpp pos/pos_cash_gate.h pos/pos_cash_gate.cpp
    pos/pos_customer_list.h pos/pos_customer_list.cpp
    pos/pos_catalogue_support.h pos/pos_catalogue.cpp pos/pos_category_lists.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
