pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The current cart's lines, newest first, 1 px apart, or the empty-cart view
// while there are none. With `fullHeight` the list does not scroll by itself:
// it is as tall as its lines (the short tablet panel and the phone sheet
// scroll around it).
Item {
    id: root

    required property PosController controller
    property bool phone: false
    property bool fullHeight: false
    readonly property alias list: list
    readonly property int count: list.count

    // Brings line `lineId` into view, animated; does nothing when the list
    // does not scroll by itself or the line is not there.
    function scrollToLine(lineId) {
        if (fullHeight || !controller)
            return
        const row = controller.lines.cartItems.indexOf(lineId)
        if (row < 0)
            return
        // The newest line while the view stays on it: already in view.
        if (list.stickToNewest && row === list.count - 1) {
            Qt.callLater(list.fitHeight)
            return
        }
        const from = list.contentY
        const line = list.itemAtIndex(row)
        let to = from
        if (line) {
            // Measured on the line itself: laid out bottom to top,
            // positionViewAtIndex() may give a place below every line.
            if (line.y < from)
                to = line.y
            else if (line.y + line.height > from + list.height)
                to = line.y + line.height - list.height
        } else {
            list.positionViewAtIndex(row, ListView.Contain)
            to = list.contentY
            list.contentY = from
        }
        to = Math.max(list.originY, Math.min(to, list.originY + list.contentHeight - list.height))
        if (to === from)
            return
        scrollAnimation.to = to
        scrollAnimation.restart()
    }

    implicitHeight: fullHeight ? (list.count > 0 ? list.contentHeight : 100) : 200
    onHeightChanged: Qt.callLater(list.fitHeight)
    onFullHeightChanged: Qt.callLater(list.fitHeight)

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 500
        easing.type: Easing.OutCubic
    }

    EmptyCartWidget {
        objectName: "cartEmptyView"
        anchors.fill: parent
        visible: list.count === 0
    }

    // The model holds the lines in cart order; laid out bottom to top and
    // anchored to the top, the newest line comes first.
    ListView {
        id: list
        objectName: "cartLinesView"
        width: parent.width
        // As tall as its lines, at most the room it has (set after each
        // change, not bound: the estimate of the content height follows the
        // height).
        function fitHeight() {
            height = root.fullHeight ? contentHeight : Math.min(root.height, contentHeight)
            if (stickToNewest)
                showNewest()
        }
        // Laid out bottom to top, the newest line sits at the top of the
        // content (its origin). positionViewAtEnd() is not used for this:
        // when all the lines fit, it may leave the view below them, empty.
        function showNewest() {
            if (contentY !== originY)
                contentY = originY
        }
        onOriginYChanged: if (stickToNewest) Qt.callLater(fitHeight)
        // Until the cashier scrolls, the view stays on the newest line.
        property bool stickToNewest: true
        onMovementStarted: stickToNewest = false
        onContentHeightChanged: Qt.callLater(fitHeight)
        interactive: !root.fullHeight && contentHeight > height
        verticalLayoutDirection: ListView.BottomToTop
        spacing: 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.controller ? root.controller.lines.cartItems : null
        ScrollBar.vertical: ScrollBar { policy: list.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        // The newest line shows first: at the start and whenever the
        // lines are replaced (another cart), the view goes to its top.
        Component.onCompleted: showNewest()
        Connections {
            target: list.model
            ignoreUnknownSignals: true
            function onModelReset() {
                list.stickToNewest = true
                Qt.callLater(list.fitHeight)
            }
        }

        delegate: CartLine {
            required property var model
            required property int index
            objectName: "cartLine" + index
            width: ListView.view.width
            controller: root.controller
            phone: root.phone
            lineId: model.id
            title: model.title || ""
            unitLabel: model.unitLabel || ""
            quantityText: model.quantityText
            priceText: model.priceText
            total: model.total
            selected: model.isSelected
        }
    }
}
