import QtQuick

// The settings screen's line icons, drawn on a 24 x 24 grid in one colour.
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
        "printer": { s: ["M7 9V3h10v6", "M5 17H3v-8h18v8h-2", "M7 14h10v7H7z"] },
        "cart": { s: ["M3 4h2l2.5 11h11L21 8H6.5"], f: ["M8 18.5h2.5v2.5H8z", "M16 18.5h2.5v2.5H16z"] },
        "search": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5"] },
        "search-off": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5", "M3 3L21 21"] },
        "wifi": { s: ["M2 9a15 15 0 0 1 20 0", "M5 12.5a10 10 0 0 1 14 0", "M8.5 16a5 5 0 0 1 7 0"], f: ["M11 18.5h2v2h-2z"] },
        "usb": { s: ["M12 3L12 19", "M9 6L12 3L15 6", "M12 14L7 11V8", "M12 11L17 9V7"], f: ["M10.5 19h3v3h-3z"] },
        "bluetooth": { s: ["M7 7L17 17L12 22V2L17 7L7 17"] },
        "bluetooth-audio": { s: ["M5 7L15 17L10 22V2L15 7L5 17", "M18 9a4 4 0 0 1 0 6"] },
        "close": { s: ["M6 6L18 18", "M18 6L6 18"] },
        "clear": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M9 9L15 15", "M15 9L9 15"] },
        "chevron-right": { s: ["M9 5L16 12L9 19"] },
        "chevron-down": { s: ["M5 9L12 16L19 9"] },
        "chevron-up": { s: ["M5 15L12 8L19 15"] },
        "arrow-left": { s: ["M20 12H4", "M10 6L4 12L10 18"] },
        "warning": { s: ["M12 3L22 20L2 20z", "M12 9L12 14"], f: ["M11 16h2v2h-2z"] },
        "update": { s: ["M20 12a8 8 0 1 1-2.3-5.7", "M20 4v5h-5"] },
        "rocket": { s: ["M12 2c4 3 5 8 3 13H9C7 10 8 5 12 2z", "M9 15l-3 3", "M15 15l3 3", "M10 20h4"], f: ["M11 7h2v2h-2z"] },
        "phone": { s: ["M5 3h4l2 5l-2.5 1.5a11 11 0 0 0 6 6L16 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z"] },
        "email": { s: ["M3 5h18v14H3z", "M3 6l9 7l9-7"] },
        "play": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z"], f: ["M10 8L16 12L10 16z"] },
        "stop": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z"], f: ["M9 9h6v6H9z"] },
        "qr": { s: ["M3 3h7v7H3z", "M14 3h7v7h-7z", "M3 14h7v7H3z", "M14 14h3v3", "M21 14v7h-4", "M14 21v-3"] },
        "trash": { s: ["M4 6h16", "M9 6V3h6v3", "M6 6l1 15h10l1-15", "M10 10v7", "M14 10v7"] },
        "logs": { s: ["M6 3h9l4 4v14H6z", "M15 3v4h4", "M9 12h7", "M9 16h7"] },
        "save": { s: ["M4 4h13l3 3v13H4z", "M8 4v5h8V4", "M8 20v-6h8v6"] },
        "copy": { s: ["M9 9h11v11H9z", "M5 15H4V4h11v1"] },
        "share": { s: ["M18 3a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M6 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M18 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M8.6 10.7L15.4 7.3", "M8.6 13.3L15.4 16.7"] },
        "download": { s: ["M12 3v12", "M7 10l5 5l5-5", "M4 20h16"] },
        "add": { s: ["M12 5L12 19", "M5 12L19 12"] },
        "sync": { s: ["M20 12a8 8 0 0 1-14 5.3", "M4 12a8 8 0 0 1 14-5.3", "M18 3v4h-4", "M6 21v-4h4"] }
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
