import QtQuick

// The line icons of the cash sessions screens, drawn on a 24 x 24 grid in
// one colour.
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
        "refresh": { s: ["M19 12a7 7 0 1 1-2.05-4.95", "M19 4v4.5h-4.5"] },
        "filter": { s: ["M3 5h18l-7 8.5v5.5l-4 2v-7.5z"] },
        "collapse": { s: ["M6 15l6-6l6 6"] },
        "add": { s: ["M12 5L12 19", "M5 12L19 12"] },
        "close": { s: ["M6 6L18 18", "M18 6L6 18"] },
        "search": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5"] },
        "clear": { s: ["M4 6h16", "M7 12h10", "M10 18h4"] },
        "register": { s: ["M4 11h16v9h-16z", "M6 11l1.5-5h9l1.5 5", "M9 3h6v3h-6z", "M8 15h2", "M14 15h2"] },
        "chart": { s: ["M4 20h16", "M7 16v-5", "M12 16v-9", "M17 16v-3"] },
        "clock": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 7.5v5l3 2"] },
        "share": { s: ["M18 3.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M6 9.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M18 15.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M8.2 10.8l7.6-4.3", "M8.2 13.2l7.6 4.3"] },
        "delete": { s: ["M4 6h16", "M9 6V4h6v2", "M6 6l1 14h10l1-14", "M10 10v6", "M14 10v6"] },
        "pdf": { s: ["M6 3h9l4 4v14h-13z", "M15 3v4h4", "M9 13h6", "M9 17h4"] },
        "printer": { s: ["M7 9V3h10v6", "M5 9h14v8h-14z", "M7 14h10v7h-10z"] },
        "person": { s: ["M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M4 21c0-4 4-6 8-6s8 2 8 6"] },
        "calendar": { s: ["M4 5h16v15h-16z", "M4 9.5L20 9.5", "M8 3L8 7", "M16 3L16 7"] },
        "money": { s: ["M2 6h20v12h-20z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M5 9v6", "M19 9v6"] },
        "phone": { s: ["M5 3h4l2 5l-2.5 1.5a11 11 0 0 0 6 6l1.5-2.5l5 2v4a2 2 0 0 1-2 2a16 16 0 0 1-16-16a2 2 0 0 1 2-2z"] },
        "mobile": { s: ["M7 2h10v20h-10z", "M11 18h2"] },
        "lock": { s: ["M5 11h14v10h-14z", "M8 11V7a4 4 0 0 1 8 0v4"] },
        "edit": { s: ["M4 20h4l11-11l-4-4l-11 11z", "M13.5 6.5l4 4"] },
        "dot": { f: ["M12 7a5 5 0 1 0 0 10a5 5 0 1 0 0-10z"] }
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
