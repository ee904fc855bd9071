import QtQuick

// The line icons of the sale screen, drawn on a 24 x 24 grid in one colour
// (the shared Icon has the general ones; these are the sale screen's own).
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
        "close": { s: ["M6 6L18 18", "M18 6L6 18"] },
        "search": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5"] },
        "plus": { s: ["M12 5L12 19", "M5 12L19 12"] },
        "minus": { s: ["M5 12L19 12"] },
        "home": { s: ["M3 11L12 3L21 11", "M5.5 9v11h13v-11", "M10 20v-6h4v6"] },
        "cart": { s: ["M2 3h3l2.5 12h11l2.5-8h-15", "M9 19.5a1.2 1.2 0 1 0 0.01 0z", "M17 19.5a1.2 1.2 0 1 0 0.01 0z"] },
        "cart-add": { s: ["M2 3h3l2.5 12h11l2.5-8h-15", "M9 19.5a1.2 1.2 0 1 0 0.01 0z", "M17 19.5a1.2 1.2 0 1 0 0.01 0z", "M13 8.5v4", "M11 10.5h4"] },
        "heart": { f: ["M12 20.5L4.2 12.8a4.6 4.6 0 0 1 6.5-6.5L12 7.6l1.3-1.3a4.6 4.6 0 0 1 6.5 6.5z"] },
        "heart-outline": { s: ["M12 20.5L4.2 12.8a4.6 4.6 0 0 1 6.5-6.5L12 7.6l1.3-1.3a4.6 4.6 0 0 1 6.5 6.5z"] },
        "scan": { s: ["M3 8V3h5", "M16 3h5v5", "M21 16v5h-5", "M8 21H3v-5", "M7 8v8", "M10 8v8", "M13 8v8", "M17 8v8"] },
        "arrow-up": { s: ["M12 19V5", "M6 11l6-6l6 6"] },
        "box": { s: ["M3 7.5L12 3l9 4.5v9L12 21l-9-4.5z", "M3 7.5L12 12l9-4.5", "M12 12v9"] },
        "person-search": { s: ["M9 4a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2.5 20c0-3.5 3-6 6.5-6c1 0 2 0.2 2.8 0.6", "M17 13a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M19.2 18.2L21.5 20.5"] },
        "pos": { s: ["M5 3h14v6h-14z", "M4 12h16l1 9h-18z", "M8 15h2", "M14 15h2", "M8 18h8"] },
        "keyboard": { s: ["M3 6h18v12h-18z", "M8 15L16 15"], f: ["M6 8.5h2v2h-2z", "M9.5 8.5h2v2h-2z", "M13 8.5h2v2h-2z", "M16.5 8.5h2v2h-2z"] },
        "price": { s: ["M3 12V3h9l9 9l-9 9z", "M8 7.5a0.8 0.8 0 1 0 0.01 0z"] },
        "chevron-left": { s: ["M15 5L8 12L15 19"] },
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
