import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The amount to pay and the change, right-aligned in a card.
Rectangle {
    id: root

    // "S/ 12.50"
    property string totalText
    // "S/ 2.50", or "S/ 0.00" while the lines are short of the total.
    property string changeText

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.color: Theme.border

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 2

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            Label {
                text: "TOTAL A PAGAR:"
                font.pixelSize: Math.max(12, Responsive.diagonal * 1.4 / 100)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
                Layout.alignment: Qt.AlignBaseline
            }
            Label {
                objectName: "totalToPay"
                text: root.totalText
                font.pixelSize: Math.max(24, Responsive.diagonal * 3.5 / 100)
                font.bold: true
                color: Theme.primaryDark
                Layout.alignment: Qt.AlignBaseline
            }
        }
        Label {
            objectName: "changeText"
            Layout.alignment: Qt.AlignRight
            text: "Vuelto: " + root.changeText
            font.pixelSize: Math.max(14, Responsive.diagonal * 1.1 / 100)
            font.weight: Font.DemiBold
            color: Theme.text
        }
    }
}
