# The frame around the main screens: its controller, its binding and views,
# and the load-more helper of the list screens.
target_sources(pos_ui PRIVATE
    frame/layout_controller.h frame/layout_controller.cpp
    frame/layout_binding.h frame/layout_binding.cpp
    widgets/load_more_mixin.h widgets/load_more_mixin.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    frame/ResponsiveLayout.qml
    frame/NavbarView.qml
    frame/SidebarView.qml
    frame/MobileBottomNavBar.qml
    frame/ClockWidget.qml
    frame/MenuIcon.qml
    frame/MenuEntryIcon.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
