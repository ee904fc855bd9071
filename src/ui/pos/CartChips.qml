pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The strip of parked carts: one chip per cart (its bag with the number of
// lines, its name, and a close mark while more than one cart exists), then
// the add button while a new cart can be made. Tap: switch; double tap:
// rename; close mark: delete (asking first when the cart has lines).
// The strip shows whole chips only, the current cart's always among them.
// Carts it cannot show are never out of mind: each edge that hides chips
// holds a button beside the strip with the number of carts hidden that
// way, which brings the next of them into view.
Item {
    id: root

    required property PosController controller
    // Chips out of view before and after the shown ones.
    readonly property int hiddenBefore: shown.before
    readonly property int hiddenAfter: shown.after
    // Asked to rename cart `index`, whose name is `name`.
    signal renameRequested(int index, string name)

    implicitHeight: 40

    // The chips in view, first to last ("first" and "last" are -1 while
    // there are none), the chips hidden before and after them, and the
    // width they take (the strip's).
    property var shown: ({ first: -1, last: -1, before: 0, after: 0, width: 0 })
    // The chip that must be in view: the current cart's, or the one an edge
    // button brought in; none (-1) once the strip was dragged by hand.
    property int keptChip: root.controller ? root.controller.parkedCarts.currentCartIndex : -1
    // The room an edge button takes beside the strip (none while no chip
    // is hidden that way).
    function cueRoom(hiddenCount) { return hiddenCount > 0 ? 44 : 0 }

    // Chooses the chips in view in one go, the edge buttons' room counted:
    // from the chip at the strip's start as it stands, as many whole chips
    // as fit; moved as little as needed to take in the kept chip; earlier
    // chips come back while room is left at the end.
    function arrange() {
        const n = chips.count
        const full = root.width - addHolder.width
        for (let i = 0; i < n; ++i) {
            if (!chips.itemAt(i)) {
                rearrange()
                return
            }
        }
        // The chips where they stand now, not at the next frame.
        chipLine.forceLayout()
        if (n === 0 || full <= 0) {
            shown = { first: -1, last: -1, before: 0, after: 0, width: 0 }
            return
        }
        const start = (i) => chips.itemAt(i).x
        const end = (i) => chips.itemAt(i).x + chips.itemAt(i).width
        const fits = (a, b) => end(b) - start(a) + cueRoom(a) + cueRoom(n - 1 - b) <= full + 0.5
        let a = 0
        while (a < n - 1 && (start(a) + end(a)) / 2 < strip.contentX)
            ++a
        const kept = keptChip >= 0 && keptChip < n ? keptChip : -1
        if (kept >= 0 && kept < a)
            a = kept
        let b = a
        while (b + 1 < n && fits(a, b + 1))
            ++b
        if (kept > b) {
            a = b = kept
            while (a > 0 && fits(a - 1, b))
                --a
            while (b + 1 < n && fits(a, b + 1))
                ++b
        }
        while (a > 0 && fits(a - 1, b))
            --a
        // (A chip wider than all the room is cut.)
        const width = Math.max(0, Math.min(end(b) - start(a), full - cueRoom(a) - cueRoom(n - 1 - b)))
        const next = { first: a, last: b, before: a, after: n - 1 - b, width: width }
        if (JSON.stringify(next) !== JSON.stringify(shown))
            shown = next
        if (Math.abs(strip.contentX - start(a)) >= 0.5)
            strip.contentX = start(a)
    }
    function rearrange() { Qt.callLater(arrange) }
    onWidthChanged: rearrange()
    onKeptChipChanged: rearrange()

    Flickable {
        id: strip
        objectName: "cartChips"
        // The edge buttons take their room beside the strip, so they never
        // cover a chip; the add button follows.
        x: root.cueRoom(root.hiddenBefore)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.shown.width
        contentWidth: chipLine.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Another current cart: its chip is the one kept in view.
        readonly property int shownCart: root.controller ? root.controller.parkedCarts.currentCartIndex : -1
        onShownCartChanged: { root.keptChip = shownCart; root.rearrange() }
        // After a drag by hand the strip stays where it was taken, settled
        // on whole chips.
        onMovementEnded: { root.keptChip = -1; root.rearrange() }

        Row {
            id: chipLine
            height: strip.height
            spacing: 6

            Repeater {
                id: chips
                // By count, so the chips stay (and a double tap reaches
                // the same chip) when a cart changes.
                model: root.controller ? root.controller.parkedCarts.cartCount : 0
                // At once: a chip tapped right after the change is
                // where it is drawn.
                onCountChanged: { root.keptChip = strip.shownCart; root.arrange() }
                delegate: Rectangle {
                    id: chip
                    required property int index
                    readonly property var modelData: root.controller.parkedCarts.carts[index] || ({ displayName: "", lineCount: 0 })
                    readonly property bool current: index === root.controller.parkedCarts.currentCartIndex

                    objectName: "cartChip" + index
                    height: strip.height - 6
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: chipRow.implicitWidth + 16
                    // (The current one's name turns bold: it widens, the
                    // one before narrows, and the chips after it move.)
                    onWidthChanged: root.rearrange()
                    radius: 10
                    color: current ? Theme.surface : "transparent"
                    border.width: current ? 1 : 0
                    border.color: Theme.border

                    // A light shadow under the current chip.
                    Rectangle {
                        z: -1
                        visible: chip.current
                        anchors.fill: parent
                        anchors.topMargin: 2
                        anchors.bottomMargin: -2
                        radius: chip.radius
                        color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.08)
                    }

                    // A MouseArea rather than a TapHandler: its double click comes
                    // from both the mouse and a touch screen's double tap, and the
                    // test tools can produce it.
                    MouseArea {
                        objectName: "cartChipTapArea"
                        anchors.fill: parent
                        onClicked: root.controller.parkedCarts.switchCart(chip.index)
                        onDoubleClicked: root.renameRequested(chip.index, chip.modelData.displayName)
                    }

                    Row {
                        id: chipRow
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        Item {
                            width: 24
                            height: 24
                            anchors.verticalCenter: parent.verticalCenter
                            Icon { anchors.centerIn: parent; name: "bag"; size: 20; color: chip.current ? Theme.primary : Theme.textSecondary }
                            Rectangle {
                                objectName: "cartChipBadge"
                                visible: chip.modelData.lineCount > 0
                                x: parent.width - width + 4
                                y: -4
                                width: Math.max(16, badgeText.implicitWidth + 6)
                                height: 16
                                radius: 8
                                color: Theme.primary
                                Text {
                                    id: badgeText
                                    objectName: "cartChipBadgeText"
                                    anchors.centerIn: parent
                                    text: chip.modelData.lineCount
                                    color: Theme.surface
                                    font.pixelSize: 10
                                    font.bold: true
                                }
                            }
                        }
                        Text {
                            objectName: "cartChipName"
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData.displayName
                            color: chip.current ? Theme.text : Theme.textSecondary
                            font.pixelSize: 13
                            font.weight: chip.current ? Font.DemiBold : Font.Normal
                        }
                        ToolButton {
                            id: closeMark
                            objectName: "cartChipClose"
                            visible: root.controller.parkedCarts.cartCount > 1
                            width: 20
                            height: 20
                            anchors.verticalCenter: parent.verticalCenter
                            focusPolicy: Qt.NoFocus
                            padding: 0
                            background: Rectangle { radius: 10; color: closeMark.down ? Theme.border : "transparent" }
                            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 12; color: Theme.textSecondary } }
                            onClicked: root.controller.parkedCarts.deleteCart(chip.index)
                        }
                    }
                }
            }
        }
    }

    // The edge buttons, with the number of carts hidden that way.
    Repeater {
        model: ["before", "after"]
        delegate: Item {
            id: edge
            required property string modelData
            readonly property bool atEnd: modelData === "after"
            readonly property int hiddenCount: atEnd ? root.hiddenAfter : root.hiddenBefore
            objectName: atEnd ? "cartChipsMoreAfter" : "cartChipsMoreBefore"
            visible: hiddenCount > 0
            x: atEnd ? strip.x + strip.width : 0
            width: root.cueRoom(hiddenCount)
            height: root.height

            AbstractButton {
                id: moreButton
                objectName: edge.atEnd ? "cartChipsMoreAfterButton" : "cartChipsMoreBeforeButton"
                anchors.centerIn: parent
                height: 26
                width: 40
                focusPolicy: Qt.NoFocus
                Accessible.name: (edge.hiddenCount === 1 ? "1 cesta más " : edge.hiddenCount + " cestas más ")
                                 + (edge.atEnd ? "a la derecha" : "a la izquierda")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                background: Rectangle {
                    radius: 13
                    color: moreButton.down ? Theme.primaryDark : Theme.primary
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 0
                        layoutDirection: edge.atEnd ? Qt.LeftToRight : Qt.RightToLeft
                        Text {
                            objectName: "cartChipsMoreCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "+" + edge.hiddenCount
                            color: Theme.surface
                            font.pixelSize: 12
                            font.bold: true
                        }
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: edge.atEnd ? "chevron-right" : "chevron-left"
                            color: Theme.surface
                            size: 14
                        }
                    }
                }
                onClicked: {
                    root.keptChip = edge.atEnd ? root.shown.last + 1 : root.shown.first - 1
                    root.rearrange()
                }
            }
        }
    }

    Item {
        id: addHolder
        x: strip.x + strip.width + root.cueRoom(root.hiddenAfter)
        width: addButton.visible ? addButton.width + 8 : 0
        height: parent.height
        onWidthChanged: root.rearrange()
        ToolButton {
            id: addButton
            objectName: "cartAddButton"
            visible: root.controller ? root.controller.parkedCarts.canCreateCart : false
            x: 8
            width: 30
            height: 30
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            padding: 0
            ToolTip.text: "Nueva Cesta / Carrito"
            ToolTip.visible: hovered
            background: Rectangle { radius: 8; color: addButton.down ? Theme.primaryLight : "transparent"; border.width: 1; border.color: Theme.primary }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "plus"; color: Theme.primary; size: 18 } }
            onClicked: {
                const index = root.controller.parkedCarts.createNewCart()
                if (index !== -1)
                    root.renameRequested(index, root.controller.parkedCarts.carts[index].displayName)
            }
        }
    }
}
