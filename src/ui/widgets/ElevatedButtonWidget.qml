import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The "Agregar" button of the management lists.
Button {
    id: root

    property string iconName: "plus"

    text: "Agregar"
    font.pixelSize: 14
    leftPadding: Responsive.dp(2)
    rightPadding: Responsive.dp(2)
    topPadding: Responsive.dp(1)
    bottomPadding: Responsive.dp(1)

    background: Rectangle {
        radius: Responsive.dp(2)
        color: Theme.primary
        opacity: root.down ? 0.85 : 1
    }
    contentItem: RowLayout {
        spacing: 6
        Icon { name: root.iconName; color: "white"; size: 20 }
        Text { text: root.text; font: root.font; color: "white" }
    }
}
