# The cart panels of the sale screen: the tablet and phone panels, the cart
# line with its compact number boxes, the carts strip, the customer list.
qt_target_qml_sources(pos_ui QML_FILES
    poscart/TabletCartPanel.qml
    poscart/PhoneCartPanel.qml
    poscart/CartPanel.qml
    poscart/CartChips.qml
    poscart/RenameCartDialog.qml
    poscart/CustomerSelector.qml
    poscart/CartLinesList.qml
    poscart/CartLine.qml
    poscart/CustomInputFieldCompact.qml
    poscart/CartFooter.qml
    poscart/CustomerListSection.qml
    poscart/CustomerList.qml
    poscart/CartIcon.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
