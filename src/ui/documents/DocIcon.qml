import QtQuick

// The line icons of the documents screen, drawn on a 24 x 24 grid in one
// colour (the shared Icon has the general ones; these are this screen's).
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
        "refresh": { s: ["M19 12a7 7 0 1 1-2.05-4.95", "M19 4v4h-4"] },
        "filter": { s: ["M4 5h16l-6 8v6l-4-2v-4z"] },
        "collapse": { s: ["M7 15l5-5l5 5"] },
        "clear": { s: ["M4 5h16l-6 8v6l-4-2v-4z", "M16 15l5 5", "M21 15l-5 5"] },
        "eye": { s: ["M2 12c3-5 6.5-7 10-7s7 2 10 7c-3 5-6.5 7-10 7s-7-2-10-7z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z"] },
        "pdf": { s: ["M6 3h9l4 4v14h-13z", "M15 3v4h4"], f: ["M8 12h8v1.6h-8z", "M8 15.5h6v1.6h-6z"] },
        "print": { s: ["M7 8V3h10v5", "M5 8h14a2 2 0 0 1 2 2v6h-4", "M7 16H3v-6a2 2 0 0 1 2-2", "M7 13h10v8h-10z"] },
        "payments": { s: ["M3 7h15v10h-15z", "M6 4h15v10", "M10.5 10a1.8 1.8 0 1 0 0 4a1.8 1.8 0 1 0 0-4z"] },
        "share": { s: ["M18 3a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M6 9.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M18 16a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M8.2 10.8l7.6-4.4", "M8.2 13.2l7.6 4.4"] },
        "person": { s: ["M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M4 21c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5"] },
        "calendar": { s: ["M4 5h16v15h-16z", "M4 9.5L20 9.5", "M8 3L8 7", "M16 3L16 7"] },
        "clock": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 7v5l3 2"] },
        "more": { f: ["M10.5 4h3v3h-3z", "M10.5 10.5h3v3h-3z", "M10.5 17h3v3h-3z"] },
        "arrow-up": { s: ["M12 19V5", "M6 11l6-6l6 6"] },
        "receipt": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 8h6", "M9 12h6"] },
        "receipt_long": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 7h6", "M9 10.5h6", "M9 14h4"] },
        "credit_card": { s: ["M3 6h18v12h-18z", "M3 10h18", "M6 14.5h4"] },
        "money_off": { s: ["M15 7.5c-.6-1.2-1.8-2-3.3-2c-2 0-3.2 1.1-3.2 2.6c0 3.6 7 2 7 5.8c0 1.6-1.5 2.8-3.6 2.8c-1.7 0-3-.8-3.6-2.2", "M12 3v2.5", "M12 16.7v2.8", "M4 4l16 16"] },
        "description": { s: ["M6 3h9l4 4v14h-13z", "M15 3v4h4", "M9 12h6", "M9 16h6"] },
        "cloud_done": { s: ["M7 18h10a4 4 0 0 0 .5-8a6 6 0 0 0-11.5 1.5a3.3 3.3 0 0 0 1 6.5z", "M9.5 13.5l2 2l3.5-3.5"] },
        "cloud_upload": { s: ["M7 18h10a4 4 0 0 0 .5-8a6 6 0 0 0-11.5 1.5a3.3 3.3 0 0 0 1 6.5z", "M12 16v-5", "M9.8 13l2.2-2.2l2.2 2.2"] },
        "sync_problem": { s: ["M19 12a7 7 0 0 1-11.9 5", "M5 12a7 7 0 0 1 11.9-5", "M17 3v4h-4", "M7 21v-4h4", "M12 8v4"], f: ["M11.1 14h1.8v1.8h-1.8z"] },
        "delete_sweep": { s: ["M4 7h9", "M6 7v12h5v-12", "M7.5 4h2", "M15 9h6", "M15 13h5", "M15 17h4"] },
        "help": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7"], f: ["M11.1 16h1.8v1.8h-1.8z"] }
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
