pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The unit and price chooser of phones: a bottom sheet (at most half the
// window high) with a card per unit, three to a row. The current unit's
// card has the focus when it opens; a tap or Enter chooses, the close
// button closes without a choice. A code scanned meanwhile is held for the
// search and shown waiting. It only draws the controller's request.
Popup {
    id: root
    objectName: "unitChooserSheet"

    required property PosController controller
    readonly property var units: controller ? controller.unitChooser.units : []
    readonly property bool showPurchasePrice: controller ? controller.settings.showPurchasePrice : false
    readonly property var tints: [Theme.keySpecial, Theme.purpleTint, Theme.primaryTint, Theme.orangeTint, Theme.pinkTint]
    readonly property var tintBorders: [Theme.tintBlueBorder, Theme.tintPurpleBorder, Theme.tintTealBorder, Theme.tintOrangeBorder, Theme.tintPinkBorder]
    property bool answered: false

    function choose(index) {
        if (answered)
            return
        answered = true
        controller.unitChooser.chooseUnit(index)
    }
    function cancel() {
        if (answered)
            return
        answered = true
        controller.unitChooser.cancelUnitChoice()
    }
    // Enter: ends a code typed while the sheet is open (it waits for the
    // sheet to close); otherwise chooses the unit of card `index`.
    function enterPressed(index) {
        if (answered || controller.unitChooser.enterTyped())
            return
        choose(index)
    }
    function focusCurrent() {
        const card = cards.itemAt(Math.max(0, controller.unitChooser.currentIndex))
        if (card)
            card.forceActiveFocus()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    width: parent ? parent.width : Responsive.width
    height: Math.min(69 + (waiting.visible ? waiting.height : 0) + grid.height + 40, (parent ? parent.height : Responsive.height) / 2)
    y: (parent ? parent.height : Responsive.height) - height

    onOpened: {
        answered = false
        Qt.callLater(focusCurrent)
    }
    onClosed: cancel()

    FocusReturn { popup: root }

    background: Rectangle {
        color: Theme.surface
        radius: 20
        // square off the lower corners
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 20; color: Theme.surface }
    }

    // Letters and digits are no keys of the sheet: they are held for the
    // search field (a scan of the next product), Backspace takes the last
    // back, and Enter after them ends that code instead of choosing.
    Column {
        id: content
        width: parent.width
        height: parent.height
        focus: true
        Keys.onPressed: (event) => {
            event.accepted = true
            const key = event.key
            const text = event.text
            if (event.isAutoRepeat) {
                return
            } else if (key === Qt.Key_Return || key === Qt.Key_Enter) {
                root.enterPressed(Math.max(0, root.controller.unitChooser.currentIndex))
            } else if (key === Qt.Key_Escape) {
                root.close()
            } else if (key === Qt.Key_Backspace) {
                root.controller.unitChooser.eraseTyped()
            } else if (text.length > 0 && text.trim() !== ""
                       && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
                root.controller.unitChooser.typeText(text)
            } else {
                event.accepted = false
            }
        }

        Item {
            id: heading
            width: parent.width
            height: 68
            Column {
                anchors.left: parent.left
                anchors.right: closeButton.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "unitChooserTitle"
                    width: parent.width
                    text: root.controller ? root.controller.unitChooser.title : ""
                    font.pixelSize: 17
                    font.bold: true
                    color: Theme.primary
                }
                Text {
                    width: parent.width
                    text: root.controller ? root.controller.unitChooser.itemDescription : ""
                    font.pixelSize: 13
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            ToolButton {
                id: closeButton
                objectName: "unitChooserClose"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                background: Item {}
                contentItem: Icon { name: "close"; size: 22; color: Theme.textSecondary }
                onClicked: root.close()
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.border }
        // Codes scanned while the sheet is open: looked up once it closes.
        Text {
            id: waiting
            objectName: "unitChooserWaiting"
            x: 20
            width: parent.width - 40
            visible: text !== ""
            topPadding: 6
            text: root.controller ? root.controller.unitChooser.waitingText : ""
            font.pixelSize: 12
            color: Theme.textSecondary
            elide: Text.ElideRight
        }

        Flickable {
            id: flick
            width: parent.width
            height: Math.max(0, parent.height - heading.height - 1 - (waiting.visible ? waiting.height : 0))
            contentHeight: grid.height + 16 + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Grid {
                id: grid
                x: 16
                y: 16
                columns: 3
                spacing: 10
                readonly property real cardWidth: (flick.width - 32 - 20) / 3
                Repeater {
                    id: cards
                    model: root.units ? root.units.length : 0
                    delegate: Rectangle {
                        id: card
                        required property int index
                        readonly property var unit: root.units[index]
                        readonly property bool current: unit ? unit.isCurrent === true : false
                        objectName: "unitCard_" + index
                        width: grid.cardWidth
                        height: grid.cardWidth / 0.95
                        radius: 12
                        color: root.tints[index % 5]
                        border.width: current || activeFocus ? 2 : 1
                        border.color: current || activeFocus ? Theme.primary : root.tintBorders[index % 5]
                        activeFocusOnTab: true
                        Keys.onPressed: (event) => {
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
                                root.enterPressed(card.index)
                                event.accepted = true
                            }
                        }
                        TapHandler { onTapped: root.choose(card.index) }

                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 12
                            spacing: 3
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: card.unit && card.unit.description ? card.unit.description : ""
                                font.pixelSize: 13
                                font.bold: true
                                color: Theme.text
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: "Factor: " + (card.unit ? Number(card.unit.factor) : 1).toFixed(0)
                                font.pixelSize: 11
                                color: Theme.textSecondary
                            }
                            Text {
                                visible: root.showPurchasePrice
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: "P.C.: " + Money.text(card.unit ? card.unit.purchasePrice : 0)
                                font.pixelSize: 11
                                color: Theme.textSecondary
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: Money.text(card.unit ? card.unit.price : 0)
                                font.pixelSize: 14
                                font.bold: true
                                color: Theme.primary
                            }
                            Text {
                                visible: card.current
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: "(Actual)"
                                font.pixelSize: 11
                                color: Theme.primary
                            }
                        }
                    }
                }
            }
        }
    }
}
