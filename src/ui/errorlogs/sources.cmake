# The error-log viewer (a view of the settings controller).
qt_target_qml_sources(pos_ui QML_FILES
    errorlogs/ErrorLogsView.qml
)
