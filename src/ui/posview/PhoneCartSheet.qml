import QtQuick
import QtQuick.Controls
import Pos.Ui

// The phone's cart: a bottom sheet with rounded top corners that opens at
// 70 % of the window's height; its handle drags it between 40 % and 95 %.
// It holds the phone cart panel.
Popup {
    id: root
    objectName: "phoneCartSheet"

    required property var controller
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
        color: "white"
        radius: 18
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 18; color: "white" }
    }

    Item {
        id: handle
        objectName: "cartSheetHandle"
        width: parent.width
        height: 24
        Rectangle { anchors.centerIn: parent; width: 44; height: 5; radius: 3; color: "#BDBDBD" }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            property real startFraction: 0.7
            onActiveChanged: if (active) startFraction = root.fraction
            onTranslationChanged: root.fraction = Math.max(0.4, Math.min(0.95, startFraction - translation.y / root.windowHeight))
        }
    }

    Loader {
        anchors.top: handle.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: root.opened || root.visible
        sourceComponent: PhoneCartPanelSlot { controller: root.controller }
    }
}
