# The quotations list's controller (list, filters, paging, actions), the
# quotation form's controller (cart, catalogue, units, prices, save) and
# their route bindings.
target_sources(pos_ui PRIVATE
    quotations/quotations_controller.h quotations/quotations_controller.cpp
    quotations/quotation_form_controller.h quotations/quotation_form_controller.cpp
    quotations/quotations_binding.h quotations/quotations_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
