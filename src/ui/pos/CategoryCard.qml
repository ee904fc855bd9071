import QtQuick
import QtQuick.Controls
import Pos.Ui

// One category tile: the name in capitals, centred, two lines at most.
// Selected: filled in the accent colour with white text; else white with a
// thin grey border and a soft shadow. The change fades over 200 ms.
AbstractButton {
    id: root
    objectName: "categoryCard_" + name

    property string name
    property bool selected: false

    signal tapped()

    focusPolicy: Qt.NoFocus
    onClicked: tapped()

    background: Item {
        Rectangle {
            // soft shadow
            visible: !root.selected
            x: 0
            y: 2
            width: parent.width
            height: parent.height
            radius: 10
            color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.08)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: root.selected ? Theme.primary : Theme.surface
            border.width: root.selected ? 0 : 1
            border.color: Theme.border
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
    contentItem: Text {
        text: root.name.toUpperCase()
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: Responsive.isPhone ? 10 : 11
        font.bold: true
        font.letterSpacing: 0.5
        color: root.selected ? Theme.surface : Theme.greyDark
        leftPadding: 6
        rightPadding: 6
        Behavior on color { ColorAnimation { duration: 200 } }
    }
}
