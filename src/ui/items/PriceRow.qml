import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One price row of the item form: unit, description, quantity and price,
// and the bin. One line on tablets and desktops, a card on phones. Both
// layouts show the row's own text holders, so what was typed in one reads
// the same in the other after a resize; every keystroke goes straight to
// the form controller.
Rectangle {
    id: root

    required property ItemFormController controller
    // An entry of ItemFormController.priceRows.
    required property var row
    // The row's texts as its holders have them ("" for a row without fields).
    readonly property string descriptionText: row.hasFields ? row.descriptionField.text : ""
    readonly property string quantityText: row.hasFields ? row.quantityField.text : ""
    readonly property string priceText: row.hasFields ? row.priceField.text : ""
    property bool phone: false
    property bool useKeypad: false

    implicitHeight: row.hasFields ? (phone ? cardColumn.implicitHeight + 24 : 60) : 60
    color: phone ? Theme.surface : "transparent"
    radius: phone ? 12 : 0
    border.width: phone ? 1 : 0
    border.color: Theme.border

    component RowField: TextField {
        font.pixelSize: 14
        topPadding: 8
        bottomPadding: 8
        background: Rectangle {
            radius: 8
            color: Theme.surface
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? Theme.primary : Theme.grey
        }
    }

    // Tablet and desktop: one line.
    RowLayout {
        anchors.fill: parent
        visible: !root.phone && root.row.hasFields
        spacing: 16
        CustomDropdownField {
            objectName: "rowUnit"
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            options: root.controller.unitTypeNames
            selected: root.row.unitDescription
            onChosen: (text) => root.controller.prices.setRowUnit(root.row.index, text)
        }
        RowField {
            objectName: "rowDescription"
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            text: root.descriptionText
            onTextEdited: root.controller.prices.setRowDescription(root.row.index, text)
        }
        CustomInputField {
            objectName: "rowQuantity"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            // The blank error line sits under the box: align the box itself
            // with the row's other boxes.
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 14
            fieldWidth: 0
            text: root.quantityText
            useNumericKeyboard: root.useKeypad
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onEdited: (text) => root.controller.prices.setRowQuantity(root.row.index, text, false)
        }
        CustomInputField {
            objectName: "rowPrice"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            // The blank error line sits under the box: align the box itself
            // with the row's other boxes.
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 14
            fieldWidth: 0
            text: root.priceText
            useNumericKeyboard: root.useKeypad
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onEdited: (text) => root.controller.prices.setRowPrice(root.row.index, text, false)
        }
        ToolButton {
            objectName: "rowDelete"
            Layout.preferredWidth: 40
            focusPolicy: Qt.NoFocus
            contentItem: Icon { name: "delete"; color: Theme.error; size: 22; lineWidth: 1.8 }
            onClicked: root.controller.prices.confirmRemovePriceItem(root.row.index)
        }
    }

    // Phone: a card.
    ColumnLayout {
        id: cardColumn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        visible: root.phone && root.row.hasFields
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            CustomDropdownField {
                Layout.fillWidth: true
                options: root.controller.unitTypeNames
                selected: root.row.unitDescription
                onChosen: (text) => root.controller.prices.setRowUnit(root.row.index, text)
            }
            ToolButton {
                objectName: "rowDeletePhone"
                focusPolicy: Qt.NoFocus
                contentItem: Icon { name: "delete"; color: Theme.error; size: 22; lineWidth: 1.8 }
                onClicked: root.controller.prices.confirmRemovePriceItem(root.row.index)
            }
        }
        CustomInputField {
            objectName: "rowDescriptionPhone"
            Layout.fillWidth: true
            fieldWidth: 0
            hint: "Descripción"
            text: root.descriptionText
            onEdited: (text) => root.controller.prices.setRowDescription(root.row.index, text)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            CustomInputField {
                objectName: "rowQuantityPhone"
                Layout.fillWidth: true
                fieldWidth: 0
                label: "Cantidad"
                text: root.quantityText
                useNumericKeyboard: root.useKeypad
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: (text) => root.controller.prices.setRowQuantity(root.row.index, text, true)
            }
            CustomInputField {
                objectName: "rowPricePhone"
                Layout.fillWidth: true
                fieldWidth: 0
                label: "Precio"
                text: root.priceText
                useNumericKeyboard: root.useKeypad
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: (text) => root.controller.prices.setRowPrice(root.row.index, text, true)
            }
        }
    }
}
