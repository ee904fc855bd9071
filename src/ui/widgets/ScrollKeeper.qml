pragma ComponentBehavior: Bound
import QtQuick

// Keeps a list or grid where it is while its controller puts fresh rows in
// place of the ones shown (a reload after the data changed elsewhere): a
// view whose model is replaced otherwise jumps back to its top. The
// controller signals rowsReloadingInPlace() before and rowsReloadedInPlace()
// after; `holding` is true in between, so that the view's scroll listeners
// can let the jump pass. Fewer rows than before leave the view at their end
// (or its top), not scrolled past them.
QtObject {
    id: keeper

    required property Flickable view
    required property QtObject source
    property real keptContentY: 0
    property bool holding: false

    property Connections sourceConnections: Connections {
        target: keeper.source
        ignoreUnknownSignals: true
        function onRowsReloadingInPlace() {
            keeper.keptContentY = keeper.view.contentY
            keeper.holding = true
        }
        function onRowsReloadedInPlace() {
            if (!keeper.holding)
                return
            const view = keeper.view
            const top = view.originY - view.topMargin
            const end = Math.max(top, view.originY + view.contentHeight + view.bottomMargin - view.height)
            view.contentY = Math.min(Math.max(keeper.keptContentY, top), end)
            keeper.holding = false
        }
    }
}
