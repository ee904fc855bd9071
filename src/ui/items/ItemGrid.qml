pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The phone grid of the products: two columns of cards with load-more
// scrolling (spinners while the next or previous page loads) and the
// pull-down refresh.
GridView {
    id: root

    required property ItemsController controller
    readonly property real gap: 16

    signal editRequested(var id)
    signal deleteRequested(var id)

    function toTop() { toTopAnimation.restart() }

    clip: true
    boundsBehavior: Flickable.DragOverBounds
    cellWidth: width / 2
    cellHeight: (cellWidth - gap) / 0.8 + gap
    model: {
        const rows = []
        if (controller.isLoadingPrevious)
            rows.push({ spinner: true })
        for (const item of controller.items)
            rows.push(item)
        if (controller.isLoadingMore)
            rows.push({ spinner: true })
        return rows
    }

    delegate: Item {
        id: cell
        required property var modelData
        width: root.cellWidth
        height: root.cellHeight
        BusyIndicator {
            anchors.centerIn: parent
            visible: cell.modelData.spinner === true
            running: visible
        }
        ProductCard {
            visible: cell.modelData.spinner !== true
            x: cell.index % 2 === 0 ? 0 : root.gap / 2
            width: parent.width - root.gap / 2
            height: parent.height - root.gap
            item: cell.modelData
            pictureHeight: Math.max(60, root.height * 0.1)
            onEditRequested: (id) => root.editRequested(id)
            onDeleteRequested: (id) => root.deleteRequested(id)
        }
        required property int index
    }

    ScrollKeeper { id: keeper; view: root; source: root.controller }

    onContentYChanged: {
        if (toTopAnimation.running || keeper.holding)
            return
        controller.scrolled(contentY - originY, 0, Math.max(0, contentHeight - height))
    }
    onDragEnded: if (contentY - originY < -80) controller.refresh()

    NumberAnimation {
        id: toTopAnimation
        target: root
        property: "contentY"
        to: root.originY
        duration: 400
        easing.type: Easing.OutCubic
    }

    Connections {
        target: root.controller
        function onScrollOffsetRequested(delta) {
            if (delta === 0)
                root.contentY = root.originY
            else
                root.contentY += delta
        }
    }
}
