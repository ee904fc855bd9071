import QtQuick
import QtQuick.Controls
import Pos.Ui

// The state badge of a document: its text in bold in the state colour on
// the colour at 10 %; the table's pill has a thin border.
Rectangle {
    id: root

    // {text, color, background, border} from the controller's row.
    property var info: ({})
    property bool bordered: false

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: bordered ? height / 2 : 6
    color: info.background || "transparent"
    border.width: bordered ? 1 : 0
    border.color: info.border || "transparent"

    Label {
        id: label
        objectName: "statusText"
        anchors.centerIn: parent
        text: root.info.text || ""
        color: Theme.readableOn(root.info.color || Theme.textSecondary, root.color)
        font.pixelSize: 11
        font.bold: true
    }
}
