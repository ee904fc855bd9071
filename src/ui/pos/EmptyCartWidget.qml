import QtQuick
import Pos.Ui

// What the cart panels show for a cart with no line: a light grey cart,
// 10 % of the window's height, and "Su cesta está vacía" below it.
Item {
    id: root
    objectName: "emptyCart"

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        spacing: Responsive.height * 2 / 100
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "cart"
            size: Math.max(32, Responsive.height * 10 / 100)
            lineWidth: 1.5
            color: Theme.controlBorder
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Su cesta está vacía"
            color: Theme.grey
            font.pixelSize: 16
        }
    }
}
