import QtQuick
import QtQuick.Controls
import Pos.Ui

// A product's picture from a view map's "imageSource", or the grey
// placeholder with a product box when there is none or it fails to load.
Rectangle {
    id: root

    property string source
    property real iconSize: 40

    color: Theme.skeletonBase
    radius: 8
    clip: true

    Image {
        id: picture
        objectName: "itemPicture"
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
    Icon {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        name: "box"
        size: root.iconSize
        lineWidth: 1.6
        color: Theme.grey
    }
}
