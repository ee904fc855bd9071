import QtQuick

// One of the orbit's small pictures, drawn on a 24 x 24 grid in one colour.
Canvas {
    id: root

    property string name
    property color color: "#006A71"
    property real size: 24

    width: size
    height: size

    readonly property var shapes: ({
        // document scanner: the frame's corners and the scan line
        "scanner": ["M3 8V4h4", "M17 4h4v4", "M21 16v4h-4", "M7 20H3v-4", "M6 12L18 12"],
        // people: two heads and shoulders
        "people": ["M9 4a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M3 20c0-4 3-6 6-6s6 2 6 6", "M16 5a2.5 2.5 0 1 1 0 5",
                   "M17 14c2.5 0.5 4 2.5 4 6"],
        // inventory: a box with its lid
        "inventory": ["M3 4h18v5H3z", "M5 9v11h14V9", "M10 13h4"],
        // point of sale: the register and its screen
        "pos": ["M4 12h16v8H4z", "M7 4h10v5H7z", "M12 9v3", "M8 16h2", "M14 16h2"],
        // category: a circle, a square and a triangle
        "category": ["M12 3L17 11H7z", "M17.5 13.5a3.5 3.5 0 1 0 0.01 0z", "M4 14h6v6H4z"],
        // point of sale, rounded
        "pos-rounded": ["M6 11h12a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2z",
                        "M8 4h8a1 1 0 0 1 1 1v6H7V5a1 1 0 0 1 1-1z", "M9 16h6"],
        // settings: a toothed wheel
        "settings": ["M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M12 2v3", "M12 19v3", "M2 12h3", "M19 12h3",
                     "M5 5l2 2", "M17 17l2 2", "M19 5l-2 2", "M7 17l-2 2"],
        // refresh: an open circle with its arrow head
        "refresh": ["M19 12a7 7 0 1 1-2.05-4.95", "M19 4v4h-4"]
    })

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const paths = shapes[name]
        if (!paths)
            return
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = color
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        for (const d of paths) {
            ctx.beginPath()
            ctx.path = d
            ctx.stroke()
        }
    }
}
