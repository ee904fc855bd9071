import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// An amount line of a card: the label at the left, "S/ 0.00" at the right
// in a monospace face; the total line larger and bold.
RowLayout {
    id: root

    property string label
    property string amount
    property bool isTotal: false

    spacing: 8
    Label {
        text: root.label
        font.pixelSize: root.isTotal ? 14 : 12
        font.bold: root.isTotal
        color: root.isTotal ? Theme.primaryDark : Theme.textSecondary
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: "amountValue"
        Layout.minimumWidth: implicitWidth
        text: root.amount
        font.family: "monospace"
        font.pixelSize: root.isTotal ? 16 : 13
        font.weight: root.isTotal ? Font.Bold : Font.DemiBold
        color: root.isTotal ? Theme.primary : Theme.primaryDark
    }
}
