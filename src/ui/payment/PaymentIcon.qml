import QtQuick

// The payment screen's line icons (money, card, phone, share, cart...),
// drawn like the shared Icon on a 24 x 24 grid in one colour.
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
        "money": { s: ["M2 6h20v12h-20z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M5 9L5 9.5", "M19 14.5L19 15"] },
        "card": { s: ["M2 5h20v14h-20z", "M2 9.5L22 9.5", "M5.5 15L10 15"] },
        "phone": { s: ["M7 2h10v20h-10z", "M10.5 5L13.5 5"], f: ["M11 17.5h2v2h-2z"] },
        "payment": { s: ["M2 7h16v11h-16z", "M5 4h16v11", "M6 13L10 13"] },
        "credit": { s: ["M2 5h20v14h-20z", "M2 9.5L22 9.5", "M15 14L19 14", "M17 12L17 16"] },
        "share": { s: ["M18 3a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M6 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M18 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M8.6 10.6L15.4 7.4", "M8.6 13.4L15.4 16.6"] },
        "cart-add": { s: ["M2 3h3l2.5 12h11l2-8h-14", "M13 7.5L13 12.5", "M10.5 10L15.5 10"], f: ["M8 18.5a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0-3 0z", "M16 18.5a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0-3 0z"] },
        "printer": { s: ["M7 3h10v5h-10z", "M4 8h16v9h-3", "M7 17h-3", "M7 13h10v8h-10z"] },
        "document": { s: ["M6 2h8l5 5v15h-13z", "M14 2L14 7L19 7", "M9 12h7", "M9 16h7"] },
        "cancel": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M9 9L15 15", "M15 9L9 15"] },
        "check": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M7.5 12.5L10.5 15.5L16.5 9.5"] },
        "plus": { s: ["M12 5L12 19", "M5 12L19 12"] },
        "close": { s: ["M7 7L17 17", "M17 7L7 17"] },
        "calendar": { s: ["M4 5h16v15h-16z", "M4 9.5L20 9.5", "M8 3L8 7", "M16 3L16 7"] },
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
