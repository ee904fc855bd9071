pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customer field of the quotation form: typing searches customers (up
// to 20), a tap on a result chooses it, the clear button leaves no
// customer chosen.
ColumnLayout {
    id: field
    required property QuotationFormController controller
    readonly property alias input: input
    readonly property alias results: results
    spacing: 4

    TextField {
        id: input
        objectName: "customerInput"
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        font.pixelSize: 13
        leftPadding: 30
        rightPadding: clearButton.visible ? 36 : 8
        placeholderText: field.controller && field.controller.customer.selectedCustomerId >= 1
                         ? field.controller.customer.selectedCustomerName : "Buscar cliente..."
        text: field.controller ? field.controller.customer.customerSearchText : ""
        onTextEdited: {
            field.controller.customer.customerSearchText = text
            field.controller.customer.filterCustomers(text)
        }
        background: Rectangle { radius: 8; color: Theme.surface; border.color: input.activeFocus ? Theme.primary : Theme.fieldBorder }
        Icon { anchors.left: parent.left; anchors.leftMargin: 8; anchors.verticalCenter: parent.verticalCenter; name: "search"; color: Theme.textSecondary; size: 16 }
        QuotationButton {
            id: clearButton
            objectName: "customerClear"
            visible: field.controller && field.controller.customer.selectedCustomerId >= 1
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            iconName: "close"
            iconSize: 16
            color: Theme.textSecondary
            tip: "Quitar cliente"
            onClicked: field.controller.customer.clearCustomer()
        }
    }
    Rectangle {
        objectName: "customerResults"
        visible: field.controller && field.controller.customer.showCustomerResults
        Layout.fillWidth: true
        Layout.preferredHeight: 200
        radius: 8
        color: Theme.surface
        border.color: Theme.border
        ListView {
            id: results
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: field.controller ? field.controller.customer.customers : []
            delegate: ItemDelegate {
                id: customerRow
                required property var modelData
                width: ListView.view.width
                contentItem: Column {
                    Label { text: customerRow.modelData.name; font.pixelSize: 13 }
                    Label { text: customerRow.modelData.number; font.pixelSize: 11; color: Theme.textSecondary }
                }
                onClicked: field.controller.customer.selectCustomer(customerRow.modelData)
            }
        }
    }
}
