import QtQuick

// The line icons of the management screens (refresh, delete, category,
// people, arrow up), drawn on a 24 x 24 grid in one colour.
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
        "refresh": { s: ["M19.5 12a7.5 7.5 0 1 1-2.2-5.3", "M19.5 4v4.5h-4.5"] },
        "delete": { s: ["M4 7h16", "M9.5 7V4.5h5V7", "M6.5 7l1 13h9l1-13", "M10.5 11v5.5", "M13.5 11v5.5"] },
        "category": { s: ["M4 4h7v7h-7z", "M13 4h7v7h-7z", "M4 13h7v7h-7z", "M16.5 13a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
        "people": { s: ["M9 4.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6",
                        "M16 5a3 3 0 1 1 0 6", "M18 14.2c2 0.7 3.5 2.6 3.5 5.3"] },
        "arrow-up": { s: ["M12 19V5", "M6 11l6-6l6 6"] }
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
        ctx.lineWidth = lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        for (const d of (shape.s || [])) {
            ctx.beginPath()
            ctx.path = d
            ctx.stroke()
        }
    }
}
