pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pos.Ui

// The cue of a table wider than its card: at each edge that hides columns,
// a fade over the cut and a round arrow button that moves the table by most
// of its visible width. Lay it over the Flickable (anchors.fill). The arrow
// sits level with the column titles (`headerHeight`), where the eye starts
// and no row's buttons are; without titles, in the middle of the rows shown
// (`rowsBottom`: where the last row ends, in the cue's coordinates), never
// below them. The fade ends with the rows too.
Item {
    id: root
    objectName: "sideScrollCue"

    required property Flickable flickable
    property color fadeColor: Theme.surface
    property real headerHeight: 0
    property real rowsBottom: height
    readonly property real shownBottom: Math.max(0, Math.min(height, rowsBottom))

    readonly property real hiddenLeft: flickable ? flickable.contentX - flickable.originX : 0
    readonly property real hiddenRight: flickable ? flickable.contentWidth - flickable.width - hiddenLeft : 0
    readonly property bool moreLeft: hiddenLeft > 1
    readonly property bool moreRight: hiddenRight > 1
    // The table is moving after a tap on an arrow.
    readonly property bool sliding: slide.running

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
            height: Math.max(root.shownBottom, root.headerHeight, Math.min(root.height, 34))
            x: edge.atRight ? root.width - width : 0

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
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(0, (root.headerHeight > 0 ? root.headerHeight : root.shownBottom) / 2 - height / 2)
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
