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
    // 2 % of the screen diagonal across, 1 % up and down, never less than
    // a finger's room
    leftPadding: Math.max(16, Responsive.diagonal * 0.02)
    rightPadding: Math.max(16, Responsive.diagonal * 0.02)
    topPadding: Math.max(10, Responsive.diagonal * 0.01)
    bottomPadding: Math.max(10, Responsive.diagonal * 0.01)
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: Responsive.diagonal * 0.02
        color: Theme.primary
        opacity: root.down ? 0.85 : 1
    }
    contentItem: RowLayout {
        spacing: 6
        Icon { name: root.iconName; color: Theme.surface; size: 20 }
        Text { text: root.text; font: root.font; color: Theme.surface }
    }
}
