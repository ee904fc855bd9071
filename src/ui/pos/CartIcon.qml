import QtQuick

// The line icons of the cart panels, drawn on a 24 x 24 grid in one colour.
Canvas {
    id: root

    property string name
    property color color: "black"
    property real size: 24
    property real lineWidth: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    // Each icon: strokes (s) and fills (f) as path data on the 24 grid.
    readonly property var shapes: ({
        "bag": { s: ["M5 8h14l-1 13h-12z", "M9 10V6a3 3 0 0 1 6 0v4"] },
        "person": { s: ["M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M4 21c0-4 4-6 8-6s8 2 8 6"] },
        "person-add": { s: ["M10 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M2 21c0-4 4-6 8-6s8 2 8 6", "M19 6L19 12", "M16 9L22 9"] },
        "trash": { s: ["M4 7h16", "M9 7V4h6v3", "M6 7l1 14h10l1-14", "M10 11L10 17", "M14 11L14 17"] },
        "send": { s: ["M3 20L21 12L3 4L6 12z", "M6 12L13 12"] },
        "minus": { s: ["M5 12L19 12"] },
        "plus": { s: ["M12 5L12 19", "M5 12L19 12"] },
        "close": { s: ["M6 6L18 18", "M18 6L6 18"] },
        "arrow-left": { s: ["M20 12L4 12", "M10 6L4 12L10 18"] },
        "chevron-right": { s: ["M9 5L16 12L9 19"] }
    })

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const shape = shapes[name]
        if (!shape)
            return
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = color
        ctx.fillStyle = color
        ctx.lineWidth = lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        for (const d of (shape.s || [])) {
            ctx.beginPath()
            ctx.path = d
            ctx.stroke()
        }
        for (const d of (shape.f || [])) {
            ctx.beginPath()
            ctx.path = d
            ctx.fill()
        }
    }
}
