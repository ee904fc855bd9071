# The application's root: the wiring that main and the journeys share, the
# route table, the window that follows the router, the page shown for
# screens still to come, and what the screens' controllers and bindings
# share.
target_sources(pos_ui PRIVATE
    app/app_shell.h app/app_shell.cpp
    app/app_views.h app/app_views.cpp
    app/app_window.h app/app_window.cpp
    app/navigation.h app/navigation.cpp
    # the sale and payment routes: where those screens are wired to the
    # others (the cash-opening form, the cart being paid)
    app/pos_binding.h app/pos_binding.cpp
    app/payment_binding.h app/payment_binding.cpp
    app/sync_reloads.h app/sync_reloads.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    app/Main.qml
    app/PlaceholderPage.qml
    app/FramedPlaceholderPage.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
