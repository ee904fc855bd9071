pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pos.Ui

// The cue of a table wider than its card: at each edge that hides columns,
// a fade over the cut and a round arrow button that moves the table by most
// of its visible width. Lay it over the Flickable (anchors.fill).
Item {
    id: root

    required property Flickable flickable
    property color fadeColor: Theme.surface

    readonly property real hiddenLeft: flickable ? flickable.contentX - flickable.originX : 0
    readonly property real hiddenRight: flickable ? flickable.contentWidth - flickable.width - hiddenLeft : 0
    readonly property bool moreLeft: hiddenLeft > 1
    readonly property bool moreRight: hiddenRight > 1

    function step(direction) {
        if (!flickable)
            return
        const limit = flickable.originX + Math.max(0, flickable.contentWidth - flickable.width)
        const target = flickable.contentX + direction * flickable.width * 0.8
        slide.to = Math.max(flickable.originX, Math.min(limit, target))
        slide.restart()
    }

    NumberAnimation {
        id: slide
        target: root.flickable
        property: "contentX"
        duration: 250
        easing.type: Easing.OutCubic
    }

    Repeater {
        model: [{ side: "left", icon: "chevron-left" }, { side: "right", icon: "chevron-right" }]
        delegate: Item {
            id: edge
            required property var modelData
            readonly property bool atRight: edge.modelData.side === "right"
            objectName: edge.atRight ? "sideScrollCueRight" : "sideScrollCueLeft"
            visible: edge.atRight ? root.moreRight : root.moreLeft
            width: 44
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: edge.atRight ? parent.right : undefined
            anchors.left: edge.atRight ? undefined : parent.left

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(root.fadeColor.r, root.fadeColor.g, root.fadeColor.b, edge.atRight ? 0 : 0.95) }
                    GradientStop { position: 1; color: Qt.rgba(root.fadeColor.r, root.fadeColor.g, root.fadeColor.b, edge.atRight ? 0.95 : 0) }
                }
            }
            RoundButton {
                id: cueButton
                objectName: edge.atRight ? "sideScrollRight" : "sideScrollLeft"
                anchors.verticalCenter: parent.verticalCenter
                anchors.horizontalCenter: parent.horizontalCenter
                width: 34
                height: 34
                focusPolicy: Qt.NoFocus
                Accessible.name: edge.atRight ? "Ver más columnas a la derecha" : "Ver columnas a la izquierda"
                ToolTip.visible: hovered
                ToolTip.text: edge.atRight ? "Más columnas" : "Columnas anteriores"
                ToolTip.delay: 400
                background: Rectangle {
                    radius: width / 2
                    color: cueButton.down ? Theme.primaryDark : Theme.primary
                    opacity: 0.9
                }
                contentItem: Item {
                    Icon { anchors.centerIn: parent; name: edge.modelData.icon; color: Theme.surface; size: 20 }
                }
                onClicked: root.step(edge.atRight ? 1 : -1)
            }
        }
    }
}
