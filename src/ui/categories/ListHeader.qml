import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The header of a management list: its title on the left, the refresh
// button ("Actualizar") and the shared "Agregar" button on the right.
RowLayout {
    id: root

    property string title

    signal refreshRequested()
    signal addRequested()

    spacing: 8

    Label {
        objectName: "listTitle"
        Layout.fillWidth: true
        text: root.title
        font.pixelSize: Responsive.isPhone ? 22 : 26
        font.weight: Font.Bold
        color: Theme.text
        elide: Text.ElideRight
    }
    ToolButton {
        objectName: "listRefresh"
        Accessible.name: "Actualizar"
        ToolTip.visible: hovered
        ToolTip.text: "Actualizar"
        contentItem: Icon { name: "refresh"; color: Theme.primary; size: 24 }
        onClicked: root.refreshRequested()
    }
    ElevatedButtonWidget {
        objectName: "listAdd"
        Layout.minimumWidth: implicitWidth
        Layout.minimumHeight: implicitHeight
        onClicked: root.addRequested()
    }
}
