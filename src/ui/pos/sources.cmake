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

# The sale screen's view: its layout, the open-cash gate, the shortcuts and
# their guide, the item grid and cards, the category grid, the item table
# and the unit chooser.
qt_target_qml_sources(pos_ui QML_FILES
    pos/PosView.qml
    pos/ItemSection.qml
    pos/PosSearchField.qml
    pos/PosChip.qml
    pos/PosIcon.qml
    pos/ItemPosGrid.qml
    pos/ItemCard.qml
    pos/QtyButton.qml
    pos/CategorySection.qml
    pos/CategoryCard.qml
    pos/EmptyCartWidget.qml
    pos/ProductListTableWidget.qml
    pos/UnitChooserDialog.qml
    pos/UnitChooserSheet.qml
    pos/KeyboardShortcutsModal.qml
    pos/PhoneCartSheet.qml
    pos/CashGateForm.qml
)

# The cart panels of the sale screen: the tablet and phone panels, the cart
# line with its compact number boxes, the carts strip, the customer list.
qt_target_qml_sources(pos_ui QML_FILES
    pos/TabletCartPanel.qml
    pos/PhoneCartPanel.qml
    pos/CartPanel.qml
    pos/CartChips.qml
    pos/RenameCartDialog.qml
    pos/CustomerSelector.qml
    pos/CartLinesList.qml
    pos/CartLine.qml
    pos/CustomInputFieldCompact.qml
    pos/CartFooter.qml
    pos/CustomerListSection.qml
    pos/CustomerList.qml
    pos/CartIcon.qml
)
