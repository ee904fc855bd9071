# The settings screen: its controller (device preferences, tenant
# configuration) with its parts (printer, shop server and synchronisation,
# error-log viewer), its route binding and its views.
target_sources(pos_ui PRIVATE
    settings/configurations_controller.h settings/configurations_controller.cpp
    settings/printer_settings.h settings/printer_settings.cpp
    settings/server_settings.h settings/server_settings.cpp
    settings/error_log_viewer.h settings/error_log_viewer.cpp
    settings/pos_settings_listener.h
    settings/settings_bindings.h settings/settings_bindings.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    settings/ConfigurationsView.qml
    settings/SettingsCard.qml
    settings/ConfigTile.qml
    settings/PrinterSection.qml
    settings/PrintersSheet.qml
    settings/AddPrinterDialog.qml
    settings/PosSection.qml
    settings/OrientationSection.qml
    settings/SystemSection.qml
    settings/ContactSection.qml
    settings/SyncSection.qml
    settings/ServerSection.qml
    settings/MaintenanceSection.qml
    settings/ServerQrDialog.qml
    settings/AdvancedOptionsTab.qml
    settings/SettingsIcon.qml
    settings/SettingsCheckBox.qml
    settings/SettingsTabButton.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
