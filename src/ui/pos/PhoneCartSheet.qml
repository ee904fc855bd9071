import QtQuick
import QtQuick.Controls
import Pos.Ui

// The phone's cart: a bottom sheet with rounded top corners that opens at
// 70 % of the window's height; dragging its top band moves it between 40 %
// and 95 %. It holds the phone cart panel, and closes when the panel has
// sent the cart to payment. It takes the keyboard while open (Escape closes
// it, no key reaches the screen behind).
Popup {
    id: root
    objectName: "phoneCartSheet"

    required property PosController controller
    readonly property real windowHeight: parent ? parent.height : Responsive.height
    property real fraction: 0.7

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    x: 0
    width: parent ? parent.width : Responsive.width
    height: windowHeight * fraction
    y: windowHeight - height
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: fraction = 0.7
    // The sheet is the phone's: once the window takes a wider layout, whose
    // cart panel beside the items shows the same cart, it closes.
    readonly property bool phoneLayout: Responsive.isPhone
    onPhoneLayoutChanged: if (!phoneLayout) close()

    background: Rectangle {
        color: Theme.surface
        radius: 18
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 18; color: Theme.surface }
    }

    // Dragging the sheet's top band (the panel's carts strip and its grip
    // bar) resizes it. The band lies under the panel: a tap on a chip or a
    // button of the strip goes to that control, and the drag handler, which
    // still sees the press, takes the point over once it moves. The band is
    // a MouseArea that takes every other press on it. (In Qt 6.4 a press a
    // drag handler sees counts as handled without being taken: the items
    // below it, the sheet's modal overlay among them, no longer get it,
    // while the handlers of the screen behind the sheet still do, so a tap
    // would reach the products table's rows.)
    MouseArea {
        id: handle
        objectName: "cartSheetHandle"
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

    Loader {
        anchors.fill: parent
        anchors.topMargin: 6
        active: root.opened || root.visible
        sourceComponent: PhoneCartPanel {
            controller: root.controller
            onPayRequested: root.close()
        }
    }
}
