import QtQuick

// A small line icon drawn on a 24 x 24 grid, in one colour.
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
        "close": { s: ["M6 6L18 18", "M18 6L6 18"] },
        "search": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5"] },
        "plus": { s: ["M12 5L12 19", "M5 12L19 12"] },
        "chevron-left": { s: ["M15 5L8 12L15 19"] },
        "chevron-right": { s: ["M9 5L16 12L9 19"] },
        "arrow-down": { s: ["M7 10L12 15L17 10"] },
        "check-circle": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M7.5 12.5L10.5 15.5L16.5 9.5"] },
        "error": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 7L12 13"], f: ["M11 15.5h2v2h-2z"] },
        "warning": { s: ["M12 3L22 20L2 20z", "M12 9L12 14"], f: ["M11 16h2v2h-2z"] },
        "info": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 11L12 17"], f: ["M11 7h2v2h-2z"] },
        "keyboard": { s: ["M3 6h18v12h-18z", "M8 15L16 15"], f: ["M6 8.5h2v2h-2z", "M9.5 8.5h2v2h-2z", "M13 8.5h2v2h-2z", "M16.5 8.5h2v2h-2z"] },
        "calendar": { s: ["M4 5h16v15h-16z", "M4 9.5L20 9.5", "M8 3L8 7", "M16 3L16 7"] },
        "inbox": { s: ["M3 13L6 5h12l3 8v6h-18z", "M3 13h5l1.5 2.5h5l1.5-2.5h5"] },
        "receipt": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 8h6", "M9 12h6"] },
        "backspace": { s: ["M8 5h13v14h-13l-6-7z", "M11 9L17 15", "M17 9L11 15"] }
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
