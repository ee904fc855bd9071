pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The strip of parked carts: one chip per cart (its bag with the number of
// lines, its name, and a close mark while more than one cart exists), then
// the add button while a new cart can be made. Tap: switch; double tap:
// rename; close mark: delete (asking first when the cart has lines).
Item {
    id: root

    required property PosController controller
    // Asked to rename cart `index`, whose name is `name`.
    signal renameRequested(int index, string name)

    implicitHeight: 40

    ListView {
        id: strip
        objectName: "cartChips"
        // The add button follows the chips; when they are more than the
        // strip shows, it stays at the strip's end, inside the panel.
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - addHolder.width
        orientation: ListView.Horizontal
        spacing: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // By count, so the chips stay (and a double tap reaches the same
        // chip) when a cart changes.
        model: root.controller ? root.controller.parkedCarts.cartCount : 0
        // The current cart's chip stays in view; on the last one the add
        // button after it too.
        readonly property int shownCart: root.controller ? root.controller.parkedCarts.currentCartIndex : -1
        function showCurrent() {
            if (shownCart < 0 || shownCart >= count)
                return
            if (shownCart === count - 1)
                positionViewAtEnd()
            else
                positionViewAtIndex(shownCart, ListView.Contain)
        }
        onShownCartChanged: Qt.callLater(showCurrent)
        onCountChanged: Qt.callLater(showCurrent)
        onWidthChanged: Qt.callLater(showCurrent)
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

    Item {
        id: addHolder
        x: Math.min(strip.contentWidth, strip.width)
        width: addButton.visible ? addButton.width + 8 : 0
        height: parent.height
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
