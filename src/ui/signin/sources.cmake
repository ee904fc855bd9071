# The sign-in screen: its controller and view.
target_sources(pos_ui PRIVATE
    signin/sign_in_controller.h signin/sign_in_controller.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    signin/SignInView.qml
    signin/SignInForm.qml
    signin/ModeMenuButton.qml
    signin/AccessIcon.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
