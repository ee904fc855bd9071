import QtQuick

// The line icons of the products screens, drawn on a 24 x 24 grid in one
// colour: product box, scanner, refresh, bin, pencil, camera, pictures,
// add-a-photo, upward arrow and back arrow.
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

    readonly property var shapes: ({
        "box": { s: ["M3 7.5L12 3L21 7.5L21 16.5L12 21L3 16.5z", "M3 7.5L12 12L21 7.5", "M12 12L12 21"] },
        "scan": { s: ["M3 8V4h4", "M17 4h4v4", "M21 16v4h-4", "M7 20H3v-4", "M7 8v8", "M10 8v8", "M13 8v8", "M17 8v8"] },
        "refresh": { s: ["M19 12a7 7 0 1 1-2.05-4.95", "M19 4v4h-4"] },
        "bin": { s: ["M4 6h16", "M9 6V4h6v2", "M6 6l1 14h10l1-14", "M10 10v7", "M14 10v7"] },
        "pencil": { s: ["M4 20l1-5L16 4l4 4L9 19z", "M14 6l4 4"] },
        "camera": { s: ["M3 8h4l2-3h6l2 3h4v11H3z", "M12 10a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
        "pictures": { s: ["M3 5h18v14H3z", "M3 16l5-5l4 4l3-3l6 6"], f: ["M15 7.5h2.5v2.5H15z"] },
        "add-photo": { s: ["M3 8h4l2-3h5", "M21 12v7H3V8", "M12 10a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M19 2v6", "M16 5h6"] },
        "arrow-up": { s: ["M12 20V5", "M6 11l6-6l6 6"] },
        "back": { s: ["M20 12H5", "M11 6l-6 6l6 6"] },
        "close": { s: ["M6 6L18 18", "M18 6L6 18"] }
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
