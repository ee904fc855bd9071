import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One item of the grid: picture (16:9, a box when there is none or it does
// not load, a red heart on favourites), name, stock, price and unit, and the
// purchase price when the user may see it. A tap or Enter hands the item to
// the controller; in quantity mode the card shows - quantity + and the add
// and cancel buttons, and takes Enter, +, - and Esc while it has the focus.
// Its state belongs to the item it shows: another item starts it afresh.
FocusScope {
    id: root
    objectName: "itemCard"

    // The item's row (a PosItemListModel row: itemId, description, price,
    // purchasePrice, stock, isFavorite, image, unitTypeId, unitTypeDescription).
    property var item: ({})
    property bool showPurchasePrice: false
    // Whether the quantity box opens the keypad (true) or is typed in.
    property bool showVirtualKeyboard: true

    // Quantity mode: the unit chosen for it and the quantity to add.
    property bool quantityMode: false
    property real quantity: 1
    property var chosenUnit: null

    readonly property var itemId: item ? item.itemId : -1
    readonly property string description: item && item.description ? item.description : "N/A"
    readonly property real salePrice: item && item.price ? item.price : 0
    readonly property real purchasePrice: item && item.purchasePrice ? item.purchasePrice : 0
    readonly property real stock: item && item.stock !== undefined && item.stock !== null ? item.stock : 0
    readonly property string unitText: item ? (item.unitTypeDescription || item.unitTypeId || "") : ""
    readonly property bool disabledCard: salePrice <= 0
    readonly property string imageSource: {
        const path = item && item.image ? String(item.image) : ""
        if (path === "")
            return ""
        if (path.startsWith("http"))
            return path
        return path.startsWith("/") ? "file://" + path : "file:///" + path
    }

    // A tap or Enter outside quantity mode (the controller decides).
    signal tapped()
    // The add button or Enter in quantity mode, with the chosen unit.
    signal addRequested(var unit, real quantity)
    // A disabled card was tapped (price of 0 or less).
    signal disabledTapped()
    // The quantity box asks for the keypad (showVirtualKeyboard).
    signal keypadRequested()

    // A whole number as its digits ("3"), else its shortest decimal ("2.5").
    function formatQty(q) {
        return String(q)
    }
    function enterQuantityMode(unit) {
        chosenUnit = unit
        quantity = 1
        qtyField.text = "1"
        quantityMode = true
    }
    function leaveQuantityMode() {
        quantityMode = false
        quantity = 1
        qtyField.text = "1"
    }
    function increment() {
        quantity = quantity + 1
        qtyField.text = formatQty(quantity)
    }
    function decrement() {
        if (quantity > 1) {
            quantity = quantity - 1
            qtyField.text = formatQty(quantity)
        }
    }
    // Sets the quantity from typed text when it reads as a number above 0.
    function takeQuantityText(text) {
        const value = Number(String(text).trim())
        if (String(text).trim() !== "" && isFinite(value) && value > 0) {
            quantity = value
            return true
        }
        return false
    }
    function addToCart() {
        if (chosenUnit === null || chosenUnit === undefined)
            return
        root.addRequested(chosenUnit, quantity)
        leaveQuantityMode()
    }
    function activate() {
        if (disabledCard)
            root.disabledTapped()
        else if (quantityMode)
            addToCart()
        else
            root.tapped()
    }

    onItemIdChanged: {
        quantityMode = false
        quantity = 1
        chosenUnit = null
        qtyField.text = "1"
    }

    implicitHeight: card.implicitHeight + 4

    FontMetrics { id: nameMetrics; font.pixelSize: 13; font.bold: true }
    activeFocusOnTab: true

    // Esc leaves quantity mode before the screen's Esc shortcut sees it.
    Keys.onShortcutOverride: (event) => { event.accepted = root.quantityMode && event.key === Qt.Key_Escape }
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat)
            return
        const key = event.key
        if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            root.activate()
            event.accepted = true
        } else if (root.quantityMode && (key === Qt.Key_Plus || event.text === "+")) {
            root.increment()
            event.accepted = true
        } else if (root.quantityMode && (key === Qt.Key_Minus || event.text === "-")) {
            root.decrement()
            event.accepted = true
        } else if (root.quantityMode && key === Qt.Key_Escape) {
            root.leaveQuantityMode()
            event.accepted = true
        }
    }

    // elevation: 2 normally, 4 in quantity mode or focused
    Rectangle {
        x: 0
        y: root.quantityMode || root.activeFocus ? 3 : 1.5
        width: card.width
        height: card.height
        radius: 12
        color: root.quantityMode || root.activeFocus ? Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.19) : Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.09)
    }

    Rectangle {
        id: card
        width: parent.width
        implicitHeight: content.implicitHeight
        height: implicitHeight
        radius: 12
        color: Theme.surface
        opacity: root.disabledCard ? 0.6 : 1
        border.width: root.quantityMode || root.activeFocus ? 2 : 0
        border.color: root.quantityMode ? Theme.primary : Theme.primaryDark

        TapHandler {
            onTapped: {
                root.forceActiveFocus()
                if (root.disabledCard)
                    root.disabledTapped()
                else if (!root.quantityMode)
                    root.tapped()
            }
        }

        ColumnLayout {
            id: content
            width: parent.width
            spacing: 3

            Rectangle {
                id: picture
                Layout.fillWidth: true
                Layout.preferredHeight: width * 9 / 16
                radius: 12
                color: Theme.primaryTint
                clip: true
                // square off the lower corners
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 12; color: parent.color }
                Icon {
                    anchors.centerIn: parent
                    visible: image.status !== Image.Ready
                    name: "box"
                    size: 40
                    lineWidth: 1.5
                    color: Theme.primaryLight
                }
                Image {
                    id: image
                    anchors.fill: parent
                    source: root.imageSource
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                Rectangle {
                    objectName: "favoriteMark"
                    visible: root.item ? root.item.isFavorite === true : false
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    width: 24
                    height: 24
                    radius: 12
                    color: Theme.surface
                    Icon { anchors.centerIn: parent; name: "heart"; size: 14; color: Theme.error }
                }
            }

            Text {
                objectName: "cardName"
                Layout.fillWidth: true
                // two lines always, so the cards of a row line up
                Layout.preferredHeight: Math.ceil(nameMetrics.lineSpacing * 2) + 4
                verticalAlignment: Text.AlignTop
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                text: root.description
                font.pixelSize: 13
                font.bold: true
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardStock"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                text: "Stock: " + root.stock.toFixed(0)
                font.pixelSize: 11
                color: root.stock > 0 ? Theme.successText : Theme.error
                // shrinks on a narrow card rather than cut the figure
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
            }
            // The price whole; the unit after it, on the next line when the
            // card is too narrow for both, and cut only when longer than a
            // whole line.
            Flow {
                objectName: "cardPriceLine"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: root.showPurchasePrice || root.quantityMode ? 0 : 8
                Text {
                    objectName: "cardPrice"
                    width: Math.min(implicitWidth, parent.width)
                    text: Money.text(root.salePrice)
                    font.pixelSize: 13
                    font.bold: true
                    color: Theme.primary
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                }
                Text {
                    objectName: "cardUnit"
                    width: Math.min(implicitWidth, parent.width)
                    text: " / " + root.unitText
                    font.pixelSize: 13
                    font.bold: true
                    color: Theme.primary
                    elide: Text.ElideRight
                }
            }
            Text {
                objectName: "cardPurchase"
                visible: root.showPurchasePrice
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: root.quantityMode ? 0 : 8
                text: "Compra: " + Money.text(root.purchasePrice)
                font.pixelSize: 11
                color: Theme.textSecondary
                // shrinks on a narrow card rather than cut the figure
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
            }

            Flow {
                objectName: "quantityRow"
                visible: root.quantityMode
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                Layout.bottomMargin: 8
                spacing: 4

                QtyButton {
                    objectName: "qtyMinus"
                    iconName: "minus"
                    onClicked: root.decrement()
                }
                Rectangle {
                    width: 42
                    height: 30
                    radius: 6
                    border.color: Theme.border
                    color: Theme.surface
                    Text {
                        objectName: "qtyText"
                        visible: root.showVirtualKeyboard
                        anchors.centerIn: parent
                        text: root.formatQty(root.quantity)
                        font.bold: true
                        font.pixelSize: 13
                        color: Theme.text
                    }
                    // The card's own tap (which takes the focus) runs too:
                    // the keypad opens after it, so the keypad keeps the focus.
                    TapHandler {
                        enabled: root.showVirtualKeyboard
                        onTapped: Qt.callLater(root.keypadRequested)
                    }
                    TextInput {
                        id: qtyField
                        objectName: "qtyField"
                        visible: !root.showVirtualKeyboard
                        anchors.fill: parent
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        font.bold: true
                        font.pixelSize: 13
                        text: "1"
                        clip: true
                        onTextEdited: root.takeQuantityText(text)
                    }
                }
                QtyButton {
                    objectName: "qtyPlus"
                    iconName: "plus"
                    onClicked: root.increment()
                }
                QtyButton {
                    objectName: "qtyAdd"
                    iconName: "cart"
                    fill: Theme.primary
                    iconColor: Theme.surface
                    onClicked: root.addToCart()
                }
                QtyButton {
                    objectName: "qtyCancel"
                    iconName: "close"
                    fill: Theme.errorPale
                    iconColor: Theme.error
                    onClicked: root.leaveQuantityMode()
                }
            }
        }
    }
}
