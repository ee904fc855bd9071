# The sale screen's view: its layout, the open-cash gate, the shortcuts and
# their guide, the item grid and cards, the category grid, the item table
# and the unit chooser.
qt_target_qml_sources(pos_ui QML_FILES
    posview/PosView.qml
    posview/ItemSection.qml
    posview/PosSearchField.qml
    posview/PosChip.qml
    posview/PosIcon.qml
    posview/ItemPosGrid.qml
    posview/ItemCard.qml
    posview/QtyButton.qml
    posview/CategorySection.qml
    posview/CategoryCard.qml
    posview/EmptyCartWidget.qml
    posview/ProductListTableWidget.qml
    posview/UnitChooserDialog.qml
    posview/UnitChooserSheet.qml
    posview/KeyboardShortcutsModal.qml
    posview/PhoneCartSheet.qml
    posview/CashGateForm.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
