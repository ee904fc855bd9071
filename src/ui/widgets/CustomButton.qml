import QtQuick
import QtQuick.Controls
import Pos.Ui

// A filled button with a loading state: a spinner instead of the label,
// and presses ignored while loading.
Button {
    id: root

    property bool loading: false
    property color color: Theme.primary
    property real labelSize: 16

    enabled: !loading
    implicitHeight: 50
    font.pixelSize: labelSize
    font.weight: Font.ExtraBold
    opacity: loading ? 0.85 : 1
    Behavior on opacity { NumberAnimation { duration: 300 } }

    background: Rectangle {
        radius: 12
        color: root.color
        opacity: root.loading ? 0.6 : (root.down ? 0.85 : 1)
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Text {
            id: label
            anchors.centerIn: parent
            text: root.text
            font: root.font
            color: Theme.surface
            opacity: root.loading ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 250 } }
        }
        BusyIndicator {
            objectName: "buttonSpinner"
            anchors.centerIn: parent
            width: 24
            height: 24
            running: root.loading
            opacity: root.loading ? 1 : 0
            visible: opacity > 0
            palette.dark: Theme.surface
            Behavior on opacity { NumberAnimation { duration: 250 } }
        }
    }
}
