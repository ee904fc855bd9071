pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The strip of parked carts: one chip per cart (its bag with the number of
// lines, its name, and a close mark while more than one cart exists), then
// the add button while a new cart can be made. Tap: switch; double tap:
// rename; close mark: delete (asking first when the cart has lines).
// Carts the strip cannot show are never out of mind: each edge that hides
// chips fades and holds a button with the number of carts hidden that
// way, which brings the next of them into view.
Item {
    id: root

    required property PosController controller
    // The colour behind the strip, which the edge fades take.
    property color fadeColor: Theme.background
    // Chips out of view (less than half shown) before and after the shown part.
    readonly property int hiddenBefore: hidden.before
    readonly property int hiddenAfter: hidden.after
    // Asked to rename cart `index`, whose name is `name`.
    signal renameRequested(int index, string name)

    implicitHeight: 40

    // Counted again whenever the strip moves, resizes or its chips change
    // (chips the view has not made lie beyond those it has). fadeBefore and
    // fadeAfter: how much of the strip's ends the hidden chips still take,
    // which is all their fades may cover (a chip that counts as shown is
    // never under a fade).
    property var hidden: ({ before: 0, after: 0, firstBefore: -1, firstAfter: -1, fadeBefore: 0, fadeAfter: 0 })
    // The chip kept whole in view whatever room the edge buttons take: the
    // current cart's, or the one an edge button brought in; none (-1) once
    // the strip is dragged by hand.
    property int keptChip: root.controller ? root.controller.parkedCarts.currentCartIndex : -1
    // The chips out of view were the strip's view [left, left + shown] in
    // its content; a chip counts as hidden when less than half of it shows.
    function hiddenFor(left, shown) {
        const right = left + shown
        let before = 0, after = 0, lastBefore = -1, firstAfter = -1, seenShown = false
        let shownLeft = right, shownRight = left
        for (let i = 0; i < strip.count; ++i) {
            const chip = strip.itemAtIndex(i)
            const isBefore = chip ? chip.x + chip.width / 2 < left : !seenShown
            const isAfter = chip ? chip.x + chip.width / 2 > right : seenShown
            if (isBefore) {
                ++before
                lastBefore = i
            } else if (isAfter) {
                ++after
                if (firstAfter < 0)
                    firstAfter = i
            } else if (chip) {
                shownLeft = Math.min(shownLeft, chip.x)
                shownRight = Math.max(shownRight, chip.x + chip.width)
            }
            if (chip && !isBefore)
                seenShown = true
        }
        const fade = (room) => Math.max(0, Math.min(root.fadeWidth, room))
        return { before: before, after: after, firstBefore: lastBefore, firstAfter: firstAfter,
                 fadeBefore: before > 0 ? fade(shownLeft - left) : 0,
                 fadeAfter: after > 0 ? fade(right - shownRight) : 0 }
    }
    // The counts with the strip's view starting at `left`. Whether a button
    // shows is decided on the room the strip has without buttons (a chip
    // almost whole then never hides behind a button's own room); what it
    // counts, on the room they leave.
    function countsAt(left) {
        const full = root.width - addHolder.width
        let counts = hiddenFor(left, full)
        for (let pass = 0; pass < 3 && (counts.before > 0 || counts.after > 0); ++pass) {
            const next = hiddenFor(left, roomFor(counts))
            const same = next.before === counts.before && next.after === counts.after
            counts = next
            if (same)
                break
        }
        return counts
    }
    // The strip's width beside the edge buttons that `counts` call for.
    function roomFor(counts) {
        return root.width - addHolder.width - cueRoom(counts.before) - cueRoom(counts.after)
    }
    // Lays the strip out in one go: the edge buttons take their room
    // first, then the kept chip is brought whole into what is left (so a
    // button that appears never cuts it), and the view stays within the
    // chips.
    function arrange() {
        if (strip.count === 0 || root.width <= 0)
            return
        const kept = keptChip >= 0 && keptChip < strip.count ? strip.itemAtIndex(keptChip) : null
        if (keptChip >= 0 && keptChip < strip.count && !kept) {
            // Not made yet: the view makes it, then this runs again.
            strip.positionViewAtIndex(keptChip, ListView.Contain)
            Qt.callLater(arrange)
            return
        }
        const dragged = keptChip < 0 && strip.moving
        let left = strip.contentX
        let counts = countsAt(left)
        for (let pass = 0; pass < 6 && !dragged; ++pass) {
            const room = roomFor(counts)
            let next = left
            if (kept) {
                if (kept.x + kept.width > next + room)
                    next = kept.x + kept.width - room
                if (kept.x < next)
                    next = kept.x
            }
            next = Math.max(strip.originX, Math.min(next, strip.originX + strip.contentWidth - room))
            if (Math.abs(next - left) < 0.5)
                break
            left = next
            counts = countsAt(left)
        }
        if (counts.before !== hidden.before || counts.after !== hidden.after
                || counts.firstBefore !== hidden.firstBefore || counts.firstAfter !== hidden.firstAfter
                || counts.fadeBefore !== hidden.fadeBefore || counts.fadeAfter !== hidden.fadeAfter)
            hidden = counts
        if (Math.abs(strip.contentX - left) >= 0.5)
            strip.contentX = left
    }
    function rearrange() { Qt.callLater(arrange) }
    onWidthChanged: rearrange()
    onKeptChipChanged: rearrange()
    // The room an edge button takes beside the strip (none while no chip
    // is hidden that way).
    function cueRoom(hiddenCount) { return hiddenCount > 0 ? 44 : 0 }
    readonly property int fadeWidth: 28

    ListView {
        id: strip
        objectName: "cartChips"
        // The add button follows the chips; when they are more than the
        // strip shows, it stays at the strip's end, inside the panel.
        // The edge buttons take their room beside the strip, so they never
        // cover a chip's close mark.
        x: root.cueRoom(root.hiddenBefore)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - addHolder.width - root.cueRoom(root.hiddenBefore) - root.cueRoom(root.hiddenAfter)
        orientation: ListView.Horizontal
        spacing: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // By count, so the chips stay (and a double tap reaches the same
        // chip) when a cart changes.
        model: root.controller ? root.controller.parkedCarts.cartCount : 0
        // Another current cart: its chip is the one kept whole.
        readonly property int shownCart: root.controller ? root.controller.parkedCarts.currentCartIndex : -1
        onShownCartChanged: { root.keptChip = shownCart; root.rearrange() }
        onCountChanged: { root.keptChip = shownCart; root.rearrange() }
        // A drag by hand lets the strip go where it is taken.
        onMovementStarted: root.keptChip = -1
        onWidthChanged: root.rearrange()
        onContentXChanged: root.rearrange()
        // A chip that widens (the current one's name turns bold) moves
        // the ones after it.
        onContentWidthChanged: root.rearrange()
        delegate: Rectangle {
            id: chip
            required property int index
            readonly property var modelData: root.controller.parkedCarts.carts[index] || ({ displayName: "", lineCount: 0 })
            readonly property bool current: index === root.controller.parkedCarts.currentCartIndex

            objectName: "cartChip" + index
            height: strip.height - 6
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: chipRow.implicitWidth + 16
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

    // The edge cues: a fade over what the hidden chips still take of the
    // strip's cut end and, beside it, a button with the number of carts
    // hidden that way.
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

            Rectangle {
                objectName: "cartChipsFade"
                x: edge.atEnd ? -width : edge.width
                width: edge.atEnd ? root.hidden.fadeAfter : root.hidden.fadeBefore
                height: parent.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(root.fadeColor.r, root.fadeColor.g, root.fadeColor.b, edge.atEnd ? 0 : 0.95) }
                    GradientStop { position: 1; color: Qt.rgba(root.fadeColor.r, root.fadeColor.g, root.fadeColor.b, edge.atEnd ? 0.95 : 0) }
                }
            }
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
                    const index = edge.atEnd ? root.hidden.firstAfter : root.hidden.firstBefore
                    if (index >= 0) {
                        root.keptChip = index
                        root.rearrange()
                    }
                }
            }
        }
    }

    Item {
        id: addHolder
        x: strip.x + Math.min(strip.contentWidth, strip.width) + root.cueRoom(root.hiddenAfter)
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
