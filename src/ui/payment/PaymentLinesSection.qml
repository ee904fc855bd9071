pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Pagos agregados": the add button, the credit or remaining line and one
// chip per payment line.
ColumnLayout {
    id: root

    // One map per line: id, icon, label ("Efectivo: S/12.50").
    property var lines: []
    // On credit (the lines are short of the total): the orange line.
    property bool credit: false
    // "Crédito: S/ 3.00" or "Restante: S/ 0.00"
    property string remainingText

    signal addClicked()
    signal editClicked(string lineId)
    signal removeClicked(string lineId)

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: "Pagos agregados"
            font.pixelSize: 16
            font.bold: true
            color: Theme.text
            Layout.fillWidth: true
        }
        ElevatedButtonWidget {
            objectName: "addPaymentButton"
            text: "Agregar"
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            onClicked: root.addClicked()
        }
    }

    RowLayout {
        spacing: 6
        Icon {
            visible: root.credit
            name: "card"
            size: 18
            color: Theme.warning
        }
        Label {
            objectName: "remainingText"
            text: root.remainingText
            color: root.credit ? Theme.warning : Theme.successText
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }

    Label {
        objectName: "noPayments"
        visible: root.lines.length === 0
        text: "No hay pagos agregados"
        color: Theme.textSecondary
        font.italic: true
        font.pixelSize: 14
    }

    Flow {
        objectName: "paymentChips"
        visible: root.lines.length > 0
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: root.lines
            delegate: PaymentChip {
                required property var modelData
                required property int index
                objectName: "paymentChip_" + index
                iconName: modelData.icon
                label: modelData.label
                onClicked: root.editClicked(modelData.id)
                onRemoveClicked: root.removeClicked(modelData.id)
            }
        }
    }
}
