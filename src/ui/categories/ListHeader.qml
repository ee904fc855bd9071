import QtQuick
import QtQuick.Controls
import Pos.Ui

// The header of a management list: its title on the left, the refresh
// button ("Actualizar") and the shared "Agregar" button on the right.
// Anchors and a Row, not a RowLayout: in Qt 6.4 a layout inside another one
// (the screen's column) that is resized again before the window's next
// polish keeps the places it gave its items for their earlier sizes, and
// the title's size and the button's padding follow the window.
Item {
    id: root

    property string title

    signal refreshRequested()
    signal addRequested()

    implicitHeight: Math.max(titleLabel.implicitHeight, buttons.height)

    Label {
        id: titleLabel
        objectName: "listTitle"
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.pixelSize: Responsive.isPhone ? 22 : 26
        font.weight: Font.Bold
        color: Theme.text
        elide: Text.ElideRight
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        ToolButton {
            objectName: "listRefresh"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Actualizar"
            ToolTip.visible: hovered
            ToolTip.text: "Actualizar"
            contentItem: Icon { name: "refresh"; color: Theme.primary; size: 24 }
            onClicked: root.refreshRequested()
        }
        ElevatedButtonWidget {
            objectName: "listAdd"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.addRequested()
        }
    }
}
