import QtQuick
import QtQuick.Controls
import Pos.Ui

// The application window: one StackView that follows the router (each page
// built from the route's view and the properties the router gives it), the
// host of messages and dialogs over everything, and the device classes fed
// by the window's size.
ApplicationWindow {
    id: root

    required property var router
    // The self-update service (null where none is registered).
    property var updateService: null

    readonly property alias stack: stack
    readonly property alias dialogHost: dialogHost

    title: "Sistema de Ventas - Zorvane"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 560
    color: Theme.background

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    function pageProperties(pageId) {
        return root.router.viewProperties(pageId)
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        focus: true
    }

    DialogHost { id: dialogHost }

    UpdateDialogs {
        id: updateDialogs
        objectName: "updateDialogs"
        service: root.updateService
    }

    // Views loaded ahead of their first page (Router.preload): each stays
    // compiled in the engine, so its page is built without waiting for it.
    property var preloadedViews: ({})

    Connections {
        target: root.router
        function onPreloadRequested(view) {
            if (root.preloadedViews[view] === undefined)
                root.preloadedViews[view] = Qt.createComponent(view, Component.Asynchronous)
        }
        function onPushed(pageId, view) {
            stack.push(view, root.pageProperties(pageId))
        }
        // A page that leaves goes at once: the router removes its
        // controllers right after this, and a page in an exit animation
        // would still read them.
        function onReplaced(pageId, view) {
            stack.replace(view, root.pageProperties(pageId), StackView.Immediate)
        }
        function onCleared(pageId, view) {
            // Every open page goes; the new one is the only one.
            stack.replace(null, view, root.pageProperties(pageId), StackView.Immediate)
        }
        function onPopped() {
            if (stack.depth > 1)
                stack.pop(StackView.Immediate)
        }
    }
}
