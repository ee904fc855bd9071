import QtQuick
import QtQuick.Controls
import Pos.Ui

// Draws what the dialog service asks for: put one over the whole window.
// Its dialogs open in the window's popup layer, its messages above that layer.
Item {
    id: root

    readonly property alias snackbar: snackbar
    // The dialogs open now, oldest first.
    property var openDialogs: []
    readonly property int openCount: openDialogs.length

    anchors.fill: parent
    z: 1000

    Component.onCompleted: Dialogs.hostAttached = true
    Component.onDestruction: Dialogs.hostAttached = false

    // Messages go on top of everything, open dialogs and sheets with their
    // dimming included: beside Qt Quick's popup layer (the overlay), above it.
    SnackbarView {
        id: snackbar
        objectName: "snackbarView"
        parent: root.Overlay.overlay ? root.Overlay.overlay.parent : root
        z: root.Overlay.overlay ? root.Overlay.overlay.z + 1 : 0
    }

    Component { id: confirmComponent; ConfirmDialogView {} }
    Component { id: keypadComponent; NumericKeypadDialog {} }

    function track(dialog) {
        root.openDialogs = root.openDialogs.concat([dialog])
        dialog.closed.connect(() => {
            if (root)
                root.openDialogs = root.openDialogs.filter(d => d !== dialog)
        })
        dialog.open()
    }

    Connections {
        target: Dialogs
        function onCloseSnackbarsRequested() { snackbar.hide() }
        function onSnackbarRequested(title, message, type, color) { snackbar.show(title, message, type, color) }
        function onConfirmRequested(id, title, message, confirmText, confirmTextColor, cancelText, cancelTextColor) {
            root.track(confirmComponent.createObject(root, {
                requestId: id, title: title, message: message,
                confirmText: confirmText, confirmTextColor: confirmTextColor,
                cancelText: cancelText, cancelTextColor: cancelTextColor }))
        }
        function onKeypadRequested(id, allowDecimal, title, allowZero) {
            root.track(keypadComponent.createObject(root, {
                requestId: id, title: title, allowDecimal: allowDecimal, allowZero: allowZero }))
        }
    }
}
