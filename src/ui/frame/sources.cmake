# The frame around the main screens: its controller and views.
target_sources(pos_ui PRIVATE
    frame/layout_controller.h frame/layout_controller.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
