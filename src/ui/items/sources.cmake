# The products: the items list controller, the item form controller and the
# picture source the form takes pictures from.
target_sources(pos_ui PRIVATE
    items/items_controller.h items/items_controller.cpp
    items/item_form_controller.h items/item_form_controller.cpp
    items/picture_source.h items/picture_source.cpp
    items/items_binding.h items/items_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
