import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// Asks for the quantity and unit price of one product; "Agregar" hands both
// numbers to `add`, "Cancelar" closes without a word. The caller decides
// whether the price may be changed and whether the keypad is offered.
Popup {
    id: root

    // The product: its description is shown, else its name.
    property var item: ({})
    property real initialQuantity: 1
    property real initialPrice: 0
    property bool useNumericKeyboard: false
    property bool canEditPrice: true
    readonly property alias dialogState: addState

    signal add(real quantity, real price)

    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) - 32, 400)
    height: Math.min(implicitHeight, (parent ? parent.height - keyboardHeight : 600) - 32)
    padding: 0
    // Lifted by the height of the system keyboard when one is shown.
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0

    ProductAddState {
        id: addState
        description: root.item && root.item.description ? root.item.description : ""
        name: root.item && root.item.name ? root.item.name : ""
        initialQuantity: root.initialQuantity
        initialPrice: root.initialPrice
        useNumericKeyboard: root.useNumericKeyboard
        canEditPrice: root.canEditPrice
        onAdded: (quantity, price) => root.add(quantity, price)
        onCloseRequested: root.close()
    }

    background: Rectangle { color: Theme.surface; radius: 16 }

    // Each showing is a new dialog: the texts start again from the
    // starting values (a caller may reuse one dialog for many items).
    onAboutToShow: addState.reset()

    component NumberField: ColumnLayout {
        id: fieldRoot
        property string caption
        property string icon
        property string prefix
        property bool readOnly: false
        property bool keypadShown: false
        property alias text: input.text
        readonly property alias input: input
        property bool startFocused: false
        signal keypadRequested()
        signal edited(string text)
        signal accepted()
        spacing: 6
        Layout.fillWidth: true

        Label {
            text: fieldRoot.caption
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.text
        }
        TextField {
            id: input
            objectName: "numberInput"
            Layout.fillWidth: true
            readOnly: fieldRoot.readOnly
            focus: fieldRoot.startFocused
            onTextEdited: fieldRoot.edited(text)
            onAccepted: fieldRoot.accepted()
            horizontalAlignment: TextInput.AlignRight
            font.pixelSize: 18
            font.bold: true
            color: fieldRoot.readOnly ? Theme.textSecondary : Theme.primary
            placeholderText: "0.00"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*[.,]?[0-9]*/ }
            topPadding: 12
            bottomPadding: 12
            leftPadding: 44 + (fieldRoot.prefix !== "" ? prefixLabel.implicitWidth : 0)
            rightPadding: fieldRoot.keypadShown ? 52 : 12
            background: Rectangle {
                radius: 12
                color: fieldRoot.readOnly ? Theme.skeletonBase : Theme.surface
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? Theme.primary : Theme.border
            }
            Icon {
                name: fieldRoot.icon
                size: 22
                color: fieldRoot.readOnly ? Theme.textSecondary : Theme.primary
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                id: prefixLabel
                text: fieldRoot.prefix
                visible: fieldRoot.prefix !== ""
                font.pixelSize: 18
                font.bold: true
                color: input.color
                anchors.left: parent.left
                anchors.leftMargin: 42
                anchors.verticalCenter: parent.verticalCenter
            }
            RoundButton {
                objectName: "keypadButton"
                visible: fieldRoot.keypadShown
                focusPolicy: Qt.NoFocus
                width: 40
                height: 40
                radius: 10
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                background: Rectangle { radius: 10; color: Theme.primary }
                contentItem: Item {
                    Icon { anchors.centerIn: parent; name: "keyboard"; color: Theme.surface; size: 22 }
                }
                onClicked: fieldRoot.keypadRequested()
            }
        }
        Label {
            objectName: "permissionNote"
            visible: fieldRoot.readOnly
            text: "No tienes permisos para modificar el precio"
            font.pixelSize: 12
            font.italic: true
            color: Theme.textSecondary
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
        }
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: body.implicitHeight + 48
        contentHeight: body.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Keys.onEscapePressed: addState.cancel()

        ColumnLayout {
            id: body
            x: 24
            y: 24
            width: flick.width - 48
            spacing: 16

            Label {
                objectName: "dialogTitle"
                text: "Agregar Producto"
                font.pixelSize: 20
                font.bold: true
                color: Theme.primaryDark
            }
            Label {
                objectName: "itemTitle"
                text: addState.itemTitle
                font.pixelSize: 16
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            NumberField {
                id: quantityField
                objectName: "quantityField"
                caption: "Cantidad:"
                icon: "quantity"
                keypadShown: addState.quantityKeypadShown
                text: addState.quantityText
                startFocused: true
                onEdited: (text) => addState.quantityText = text
                onAccepted: priceField.input.forceActiveFocus()
                onKeypadRequested: addState.openQuantityKeypad()
            }
            NumberField {
                id: priceField
                objectName: "priceField"
                caption: "Precio:"
                icon: "price"
                prefix: "S/ "
                readOnly: !addState.canEditPrice
                keypadShown: addState.priceKeypadShown
                text: addState.priceText
                onEdited: (text) => addState.priceText = text
                onAccepted: addState.add()
                onKeypadRequested: addState.openPriceKeypad()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: "Cancelar"
                    flat: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    font.pixelSize: 16
                    font.bold: true
                    contentItem: Text {
                        text: cancelButton.text; font: cancelButton.font; color: Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: addState.cancel()
                }
                Button {
                    id: addButton
                    objectName: "addButton"
                    text: "Agregar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    font.pixelSize: 16
                    font.bold: true
                    background: Rectangle { radius: 12; color: addButton.down ? Theme.primaryDark : Theme.primary }
                    contentItem: Text {
                        text: addButton.text; font: addButton.font; color: Theme.surface
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: addState.add()
                }
            }
        }
    }
}
