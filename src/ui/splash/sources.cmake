# The start-up screen: its controller, the route's binding and its views.
target_sources(pos_ui PRIVATE
    splash/splash_controller.h splash/splash_controller.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    splash/SplashScreen.qml
    splash/OrbitAnimation.qml
    splash/OrbitIcon.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
