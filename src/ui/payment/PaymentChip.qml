import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One payment line as a chip: its icon, "Efectivo: S/12.50" and a close
// button that removes it. Tapping the chip edits its amount.
AbstractButton {
    id: root

    property string iconName: "payment"
    // "Efectivo: S/12.50"
    property string label

    signal removeClicked()

    text: label
    implicitHeight: 40
    implicitWidth: row.implicitWidth + 16
    focusPolicy: Qt.TabFocus
    Keys.onDeletePressed: root.removeClicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    background: Rectangle {
        radius: 20
        color: root.down ? Qt.lighter(Theme.primaryLight, 1.05) : Theme.primaryTint
        border.width: root.visualFocus ? 2 : 1
        border.color: Theme.primary
    }
    contentItem: Item {}

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 6
        Icon {
            name: root.iconName
            size: 18
            color: Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            objectName: "chipLabel"
            text: root.label
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.primaryDark
            Layout.alignment: Qt.AlignVCenter
        }
        ToolButton {
            id: removeButton
            objectName: "chipRemove"
            focusPolicy: Qt.NoFocus
            implicitWidth: 30
            implicitHeight: 30
            Layout.alignment: Qt.AlignVCenter
            background: Rectangle { radius: 15; color: removeButton.down ? Theme.primaryLight : "transparent" }
            contentItem: Item {
                Icon { anchors.centerIn: parent; name: "close"; size: 16; color: Theme.primaryDark }
            }
            onClicked: root.removeClicked()
            Accessible.name: "Quitar pago"
        }
    }
}
