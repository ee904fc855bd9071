# Camera screens (barcode and shop-server QR) and the server selection
# dialog, with their controllers and the server address rules.
target_sources(pos_ui PRIVATE
    scanner/server_address.h scanner/server_address.cpp
    scanner/scanner_controller.h scanner/scanner_controller.cpp
    scanner/camera_preview.h scanner/camera_preview.cpp
    scanner/server_selection_controller.h scanner/server_selection_controller.cpp
)
qt_target_qml_sources(pos_ui QML_FILES
    scanner/BarcodeScannerScreen.qml
    scanner/QrScannerView.qml
    scanner/ScannerBody.qml
    scanner/ServerSelectionDialog.qml
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
