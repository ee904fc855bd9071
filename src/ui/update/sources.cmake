# The self-update's progress and error dialogs.
qt_target_qml_sources(pos_ui QML_FILES
    update/UpdateDialogs.qml
)
