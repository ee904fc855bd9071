# The products screens: the list (cards on phones, a table on tablets and
# desktops) and the item form with its tabs, price rows and picture.
qt_target_qml_sources(pos_ui QML_FILES
    itemsview/ItemsView.qml
    itemsview/ItemFormView.qml
    itemsview/ItemsGlyph.qml
    itemsview/ItemPicture.qml
    itemsview/ProductCard.qml
    itemsview/ItemTable.qml
    itemsview/ItemGrid.qml
    itemsview/PriceRow.qml
    itemsview/ImageSourceSheet.qml
    itemsview/ItemImagePicker.qml
)
