import QtQuick

// The frame's line icons on a 24 x 24 grid, tinted with one colour: the menu
// entries by their asset name (svgIcon) or standard icon name, and the top
// bar's badges and menu.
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
        "document.svg": { s: ["M6 3h8l4 4v14h-12z", "M14 3v4h4", "M9 12h6", "M9 16h6"] },
        "pos.svg": { s: ["M4 10h16v10h-16z", "M7 10V4h10v6", "M8 14h2", "M14 14h2", "M8 17h8"] },
        "product.svg": { s: ["M3 7l9-4l9 4l-9 4z", "M3 7v10l9 4l9-4V7", "M12 11v10"] },
        "cash.svg": { s: ["M3 6h18v12h-18z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M6 9v0", "M18 15v0"] },
        "configuration.svg": { s: ["M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M12 2v3", "M12 19v3", "M2 12h3", "M19 12h3", "M5 5l2 2", "M17 17l2 2", "M19 5l-2 2", "M7 17l-2 2"] },
        "receipt.svg": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 8h6", "M9 12h6"] },
        "note.svg": { s: ["M5 3h14v18h-14z", "M8 7h8", "M8 11h8", "M8 15h5"] },
        "user.svg": { s: ["M9 4a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2 20c0-4 3-6 7-6s7 2 7 6", "M16 4.5a3 3 0 0 1 0 6", "M18 14c2.5 0.5 4 2.5 4 6"] },
        "category.svg": { s: ["M4 4h7v7h-7z", "M13 4h7v7h-7z", "M4 13h7v7h-7z", "M16.5 13a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
        "arrow_back_ios_new": { s: ["M15 4L7 12L15 20"] },
        "wifi": { s: ["M2 9a15 15 0 0 1 20 0", "M5 12.5a10 10 0 0 1 14 0", "M8.5 16a5 5 0 0 1 7 0"], f: ["M11 19h2v2h-2z"] },
        "wifi_off": { s: ["M2 9a15 15 0 0 1 20 0", "M5 12.5a10 10 0 0 1 14 0", "M8.5 16a5 5 0 0 1 7 0", "M3 3L21 21"], f: ["M11 19h2v2h-2z"] },
        "sync": { s: ["M4 12a8 8 0 0 1 14-5.3", "M18 3v4h-4", "M20 12a8 8 0 0 1-14 5.3", "M6 21v-4h4"] },
        "check_circle": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M7.5 12.5L10.5 15.5L16.5 9.5"] },
        "person": { s: ["M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M4 21c0-4.5 3.5-7 8-7s8 2.5 8 7"] },
        "update": { s: ["M20 12a8 8 0 1 1-2.3-5.7", "M20 4v5h-5", "M12 8v4l3 2"] },
        "info": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 11L12 17"], f: ["M11 7h2v2h-2z"] },
        "logout": { s: ["M10 4h-5v16h5", "M14 8l4 4l-4 4", "M18 12h-10"] },
        "business": { s: ["M4 21V5h9v16", "M13 9h7v12", "M2 21h20", "M7 8h3", "M7 12h3", "M7 16h3", "M16 13h1", "M16 17h1"] }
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
