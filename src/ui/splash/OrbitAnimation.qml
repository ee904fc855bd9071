pragma ComponentBehavior: Bound
import QtQuick
import Pos.Ui

// The start-up screen's decoration: the logo pulsing in a white circle, a
// faint dashed ring turning one way and seven pictures orbiting the other
// way while each stays upright. The orbit's radius breathes between 100 and
// 140 (on a 400-pixel square; scaled to the item's side).
Item {
    id: root

    // Whether the drivers run (off when the screen is hidden).
    property bool running: visible

    readonly property real side: Math.min(width, height)
    readonly property real unit: side / 400
    // Driven by the animations below.
    property real orbitRadius: 100
    property real turn: 0
    property real pulse: 1.0

    readonly property real radius: orbitRadius * unit
    readonly property var icons: ["scanner", "people", "inventory", "pos", "category", "pos-rounded", "settings"]

    NumberAnimation on turn {
        running: root.running
        from: 0
        to: 360
        duration: 25000
        loops: Animation.Infinite
    }
    SequentialAnimation on orbitRadius {
        running: root.running
        loops: Animation.Infinite
        NumberAnimation { from: 100; to: 140; duration: 3000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 140; to: 100; duration: 3000; easing.type: Easing.InOutQuad }
    }
    SequentialAnimation on pulse {
        running: root.running
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 1.05; duration: 3000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.05; to: 1.0; duration: 3000; easing.type: Easing.InOutQuad }
    }

    // The dashed ring, 2.8 times the orbit's radius across, turning against
    // the orbit: one dash of 10/r radians every 20/r radians.
    Canvas {
        id: ring
        anchors.centerIn: parent
        width: root.radius * 2.8
        height: width
        rotation: -root.turn
        opacity: 0.35
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = width / 2 - 1
            if (r <= 0)
                return
            ctx.strokeStyle = Theme.primaryLight
            ctx.lineWidth = 2
            const dash = 10 / r
            for (let a = 0; a < 2 * Math.PI; a += 20 / r) {
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, a, a + dash)
                ctx.stroke()
            }
        }
    }

    // The orbit: seven pictures evenly spaced, each kept upright.
    Item {
        id: orbit
        anchors.centerIn: parent
        width: 0
        height: 0
        rotation: root.turn

        Repeater {
            model: root.icons
            delegate: Rectangle {
                required property int index
                required property string modelData
                readonly property real angle: 2 * Math.PI * index / root.icons.length
                width: 40 * Math.max(root.unit, 0.6)
                height: width
                radius: width / 2
                color: Theme.surface
                border.color: Theme.border
                x: Math.cos(angle) * root.radius - width / 2
                y: Math.sin(angle) * root.radius - height / 2
                rotation: -root.turn

                Icon {
                    anchors.centerIn: parent
                    size: parent.width * 0.6
                    name: parent.modelData
                    color: Theme.primary
                }
            }
        }
    }

    // The logo in its pulsing white circle.
    Rectangle {
        objectName: "splashLogo"
        anchors.centerIn: parent
        width: 110 * Math.max(root.unit, 0.6)
        height: width
        radius: width / 2
        color: Theme.surface
        border.color: Theme.primaryLight
        border.width: 2
        scale: root.pulse

        Text {
            anchors.centerIn: parent
            text: "Z"
            font.pixelSize: parent.width * 0.55
            font.bold: true
            color: Theme.primary
        }
    }
}
