# What the screens share: the keypad state and the widgets' rules with their
# views, the helpers every screen controller uses (screen_support) and the
# base of the management lists (customers, categories, products, cashes).
target_sources(pos_ui PRIVATE
    widgets/screen_support.h widgets/screen_support.cpp
    widgets/management_list_controller.h widgets/management_list_controller.cpp
    widgets/numeric_keypad_state.h widgets/numeric_keypad_state.cpp
    widgets/widget_rules.h widgets/widget_rules.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    widgets/NumericKeyboard.qml
    widgets/CustomInputField.qml
    widgets/CustomButton.qml
    widgets/ElevatedButtonWidget.qml
    widgets/CustomDropdownField.qml
    widgets/GenericDropdown.qml
    widgets/GenericSearchField.qml
    widgets/FloatingPagination.qml
    widgets/SkeltonList.qml
    widgets/SkeltonItem.qml
    widgets/EmptyState.qml
    widgets/Icon.qml
    widgets/FocusReturn.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
