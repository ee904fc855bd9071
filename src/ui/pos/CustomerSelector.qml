import QtQuick
import QtQuick.Controls
import Pos.Ui

// The current cart's customer: a bordered box with a person icon and the
// name on one line; a tap opens the customer list.
ItemDelegate {
    id: root

    property string customerName

    objectName: "cartCustomerSelector"
    focusPolicy: Qt.NoFocus
    implicitHeight: 44
    padding: 10
    background: Rectangle {
        radius: 8
        color: root.down ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.06) : Theme.surface
        border.width: 1
        border.color: Theme.border
    }
    contentItem: Row {
        spacing: 10
        Icon { name: "person"; color: Theme.primary; size: 20; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "cartCustomerName"
            width: root.availableWidth - 30
            anchors.verticalCenter: parent.verticalCenter
            text: root.customerName
            color: Theme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
