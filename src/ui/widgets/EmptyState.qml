import QtQuick
import QtQuick.Controls
import Pos.Ui

// The centred message of an empty list.
Item {
    id: root

    property string icon: "inbox"
    property string message
    property color color: Theme.primaryLight

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, root.width - 48)
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 80
            lineWidth: 1.5
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.5)
        }
        Label {
            objectName: "emptyMessage"
            width: parent.width
            text: root.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.readableOn(Qt.rgba(root.color.r, root.color.g, root.color.b, 0.7), Theme.background)
        }
    }
}
