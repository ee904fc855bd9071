# The products: the items list controller, the item form controller with
# its parts (price rows, picture, pickers, category dialog), and the picture source
# the form takes pictures from.
target_sources(pos_ui PRIVATE
    items/items_controller.h items/items_controller.cpp
    items/item_form_controller.h items/item_form_controller.cpp
    items/item_fields.h
    items/item_price_rows.h items/item_price_rows.cpp
    items/item_form_picture.h items/item_form_picture.cpp
    items/item_form_choices.h items/item_form_choices.cpp
    items/item_category_dialog.h items/item_category_dialog.cpp
    items/picture_source.h items/picture_source.cpp
    items/items_binding.h items/items_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The products screens: the list (cards on phones, a table on tablets and
# desktops) and the item form with its tabs, price rows and picture.
qt_target_qml_sources(pos_ui QML_FILES
    items/ItemsView.qml
    items/ItemFormView.qml
    items/ItemsGlyph.qml
    items/ItemPicture.qml
    items/ProductCard.qml
    items/ItemTable.qml
    items/ItemGrid.qml
    items/PriceRow.qml
    items/ImageSourceSheet.qml
    items/ItemImagePicker.qml
)
