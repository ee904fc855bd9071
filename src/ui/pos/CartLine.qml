import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One line of the current cart: what it is and costs, its quantity and unit
// price boxes, its unit, and its remove action. It keeps nothing: every
// change goes to the sale screen's controller, which owns the line and the
// texts of its two boxes.
//
// Given by the list: controller, and the line's fields lineId, title,
// unitLabel, quantityText, priceText, total, selected; phone (the phone
// panel's lines). The controller moves the focus between lines with its
// lineFocusRequested signal, which the line answers for its own id.
FocusScope {
    id: root

    required property PosController controller
    property string lineId
    property string title
    property string unitLabel
    property string quantityText
    property string priceText
    property real total: 0
    property bool selected: false
    property bool phone: Responsive.isPhone

    readonly property bool highlighted: selected || activeFocus
    readonly property alias quantityBox: quantityBox
    readonly property alias priceBox: priceBox
    readonly property bool useKeypad: controller ? controller.settings.showVirtualKeyboard : false
    readonly property real boxHeight: Math.round(Math.max(26, Math.min(Responsive.height * 3.5 / 100, content.width * 0.14)))
    // Square minus and plus buttons, and the gaps between the boxes: from
    // the screen's size, held in check on a narrow panel so the price box
    // keeps its room.
    readonly property real buttonSize: Math.round(Math.min(boxHeight, Math.max(24, content.width * 0.12)))
    readonly property real smallGap: Math.round(Math.min(Responsive.width / 100, 6))
    readonly property bool narrow: content.width < 300
    readonly property real descriptionSize: Responsive.diagonal * (Responsive.isPhone ? 1.6 : (Responsive.isTablet ? 1.2 : 1.0)) / 100
    readonly property real totalSize: Responsive.diagonal * (Responsive.isPhone ? 1.6 : (Responsive.isTablet ? 1.4 : 1.1)) / 100
    readonly property real boxFontSize: Math.min(Responsive.diagonal * (Responsive.isPhone ? 1.5 : 1.1) / 100, Math.max(12, content.width * 0.055))

    // The keys of a line, wherever its focus is: arrows move between lines,
    // Tab between the boxes and to the item search, plus and minus change
    // the quantity. Gives true when the key was used.
    function handleKey(event, box) {
        const plain = !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))
        if (event.key === Qt.Key_Plus || event.text === "+") {
            controller.lines.incrementQuantityFromWidget(lineId)
            return true
        }
        if (event.key === Qt.Key_Minus || event.text === "-") {
            controller.lines.decrementQuantityFromWidget(lineId)
            return true
        }
        if (box === "" || !plain)
            return false
        if (event.key === Qt.Key_Down) {
            controller.lines.moveCartFocus(lineId, false)
            return true
        }
        if (event.key === Qt.Key_Up) {
            controller.lines.moveCartFocus(lineId, true)
            return true
        }
        if (event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)) {
            if (box === "quantity")
                priceBox.focusInput(false)
            else
                focusItemSearch()
            return true
        }
        if (event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))) {
            if (box === "price") {
                quantityBox.focusInput(false)
                return true
            }
        }
        return false
    }

    // Tab from the price box: the item search is emptied and takes the
    // focus (the sale screen's search field answers the request).
    function focusItemSearch() {
        controller.catalogue.searchQuery = ""
        Qt.callLater(() => { if (root.controller) root.controller.searchFieldFocusRequested() })
    }

    // After the keypad of a box, the next scan goes to the search field, as
    // after a line is added (the keypad itself gives the focus back first).
    function afterKeypad() {
        Qt.callLater(() => { if (root.controller) root.controller.searchFieldFocusRequested() })
    }

    // Minus and plus take the focus away from the boxes first, so a box
    // shows the new quantity at once.
    function releaseBoxes() {
        if (!quantityBox.editing && !priceBox.editing)
            return
        // The line is a focus scope: forcing the focus onto it alone would
        // hand it straight back to the box that had it.
        quantityBox.input.focus = false
        priceBox.input.focus = false
        root.forceActiveFocus()
    }

    Connections {
        target: root.controller
        function onLineFocusRequested(lineId, box, selectAll) {
            if (lineId !== root.lineId)
                return
            if (box === "price")
                priceBox.focusInput(selectAll)
            else
                quantityBox.focusInput(selectAll)
        }
    }

    implicitHeight: content.implicitHeight + 20
    Keys.onPressed: event => { if (handleKey(event, "")) event.accepted = true }

    Rectangle {
        id: frame
        objectName: "cartLineFrame"
        anchors.fill: parent
        radius: 10
        color: root.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.2) : Theme.surface
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? Theme.accent : Theme.border
        Behavior on color { ColorAnimation { duration: 300 } }
        Behavior on border.color { ColorAnimation { duration: 300 } }
    }

    // A tap outside the buttons and boxes selects the line.
    MouseArea {
        anchors.fill: parent
        onClicked: {
            root.forceActiveFocus()
            root.controller.lines.selectCartItem(root.lineId)
        }
    }

    Column {
        id: content
        x: 10
        y: 10
        width: Math.round(root.width - 20)
        spacing: Responsive.height * 1.5 / 100

        Item {
            width: parent.width
            height: Math.max(descriptionText.implicitHeight, root.narrow ? 0 : totalColumn.implicitHeight, closeButton.height)

            Text {
                id: descriptionText
                objectName: "cartLineDescription"
                anchors.left: parent.left
                anchors.right: root.narrow ? closeButton.left : totalColumn.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                font.pixelSize: root.descriptionSize
                font.weight: Font.DemiBold
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            // On a narrow line the name has the row (two lines of it) and
            // the total goes beside the quantity below.
            Column {
                id: totalColumn
                visible: !root.narrow
                anchors.right: closeButton.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.right: parent.right
                    text: "Total"
                    font.pixelSize: Responsive.diagonal * 0.9 / 100
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "cartLineTotal"
                    anchors.right: parent.right
                    text: Money.text(root.total)
                    font.pixelSize: root.totalSize
                    font.bold: true
                    color: Theme.primary
                }
            }
            AbstractButton {
                id: closeButton
                objectName: "cartLineRemove"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(28, root.boxHeight * 0.9)
                height: width
                focusPolicy: Qt.NoFocus
                padding: 0
                background: Rectangle { radius: width / 2; color: closeButton.down ? Theme.errorLightPressed : Theme.errorPale }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; color: Theme.error; size: closeButton.width * 0.55 } }
                onClicked: root.controller.lines.removeFromCart(root.lineId)
            }
        }

        // On a narrow line the price box takes a row of its own.
        GridLayout {
            width: parent.width
            columns: root.narrow ? 6 : 7
            columnSpacing: 0
            rowSpacing: Responsive.height / 100

            AbstractButton {
                id: minusButton
                objectName: "cartLineMinus"
                Layout.preferredWidth: root.buttonSize
                Layout.preferredHeight: root.buttonSize
                focusPolicy: Qt.NoFocus
                padding: 0
                background: Rectangle { radius: 6; color: minusButton.down ? Theme.primaryDark : Theme.primary }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "minus"; color: Theme.surface; size: minusButton.width * 0.6 } }
                onPressed: root.releaseBoxes()
                onClicked: root.controller.lines.decrementQuantityFromWidget(root.lineId)
            }
            Item { Layout.preferredWidth: root.smallGap; Layout.preferredHeight: 1 }
            CustomInputFieldCompact {
                id: quantityBox
                objectName: "cartLineQuantity"
                Layout.preferredWidth: Math.round(Math.min(Responsive.width * (root.phone ? 14 : 8) / 100, content.width * 0.22))
                Layout.preferredHeight: root.boxHeight
                value: root.quantityText
                label: "Cant."
                useKeypad: root.useKeypad
                fontSize: root.boxFontSize
                keyFilter: event => root.handleKey(event, "quantity")
                onEdited: text => root.controller.lines.handleQuantityChangeFromWidget(root.lineId, text)
                onKeypadClosed: root.afterKeypad()
            }
            Item { Layout.preferredWidth: root.smallGap; Layout.preferredHeight: 1 }
            AbstractButton {
                id: plusButton
                objectName: "cartLinePlus"
                Layout.preferredWidth: root.buttonSize
                Layout.preferredHeight: root.buttonSize
                focusPolicy: Qt.NoFocus
                padding: 0
                background: Rectangle { radius: 6; color: plusButton.down ? Theme.primaryDark : Theme.primary }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "plus"; color: Theme.surface; size: plusButton.width * 0.6 } }
                onPressed: root.releaseBoxes()
                onClicked: root.controller.lines.incrementQuantityFromWidget(root.lineId)
            }
            Item { Layout.preferredWidth: root.smallGap * 2; Layout.preferredHeight: 1; visible: !root.narrow }
            Column {
                visible: root.narrow
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Text {
                    anchors.right: parent.right
                    text: "Total"
                    font.pixelSize: Responsive.diagonal * 0.9 / 100
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "cartLineTotalNarrow"
                    anchors.right: parent.right
                    text: Money.text(root.total)
                    font.pixelSize: root.totalSize
                    font.bold: true
                    color: Theme.primary
                }
            }
            CustomInputFieldCompact {
                id: priceBox
                objectName: "cartLinePrice"
                Layout.fillWidth: true
                Layout.columnSpan: root.narrow ? 6 : 1
                Layout.preferredHeight: root.boxHeight
                value: root.priceText
                label: "P.U."
                useKeypad: root.useKeypad
                fontSize: root.boxFontSize
                prefix: "S/ "
                grouping: false
                suffix: " / " + root.unitLabel
                suffixActive: true
                keyFilter: event => root.handleKey(event, "price")
                onEdited: text => root.controller.lines.handlePriceChangeFromWidget(root.lineId, text)
                onKeypadClosed: root.afterKeypad()
                onSuffixClicked: root.controller.itemPicker.changeCartItemUnit(root.lineId)
            }
        }
    }
}
