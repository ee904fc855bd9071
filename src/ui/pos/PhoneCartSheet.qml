import QtQuick
import QtQuick.Controls
import Pos.Ui

// The phone's cart: a bottom sheet with rounded top corners that opens at
// 70 % of the window's height; dragging its top band moves it between 40 %
// and 95 %. It holds the phone cart panel, and closes when the panel has
// sent the cart to payment.
Popup {
    id: root
    objectName: "phoneCartSheet"

    required property PosController controller
    readonly property real windowHeight: parent ? parent.height : Responsive.height
    property real fraction: 0.7

    parent: Overlay.overlay
    modal: true
    padding: 0
    x: 0
    width: parent ? parent.width : Responsive.width
    height: windowHeight * fraction
    y: windowHeight - height
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: fraction = 0.7

    background: Rectangle {
        color: Theme.surface
        radius: 18
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 18; color: Theme.surface }
    }

    Loader {
        anchors.fill: parent
        anchors.topMargin: 6
        active: root.opened || root.visible
        sourceComponent: PhoneCartPanel {
            controller: root.controller
            onPayRequested: root.close()
        }
    }

    // Dragging the sheet's top band (the panel's carts strip and its grip
    // bar) resizes it; taps still reach the chips below.
    Item {
        id: handle
        objectName: "cartSheetHandle"
        z: 2
        width: parent.width
        height: 84
        DragHandler {
            target: null
            xAxis.enabled: false
            property real startFraction: 0.7
            onActiveChanged: if (active) startFraction = root.fraction
            onTranslationChanged: root.fraction = Math.max(0.4, Math.min(0.95, startFraction - translation.y / root.windowHeight))
        }
    }
}
