import QtQuick
import QtQuick.Controls
import Pos.Ui

// The frame of a gallery page: fills the window, feeds the device classes.
Rectangle {
    id: root

    property string galleryState
    property bool ready: false
    default property alias content: body.data

    color: Theme.background

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Item { id: body; anchors.fill: parent }
}
