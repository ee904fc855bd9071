import QtQuick

// The line icons of the sign-in, branch and scanner screens, drawn on a
// 24 x 24 grid in one colour.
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

    readonly property var cameraBody: "M3 7h4l2-3h6l2 3h4v13h-18z"
    readonly property var shapes: ({
        "server": { s: ["M4 4h16v7h-16z", "M4 13h16v7h-16z"], f: ["M7 6.5h2v2h-2z", "M7 15.5h2v2h-2z"] },
        "qr": { s: ["M3 3h7v7h-7z", "M14 3h7v7h-7z", "M3 14h7v7h-7z"],
                f: ["M5.5 5.5h2v2h-2z", "M16.5 5.5h2v2h-2z", "M5.5 16.5h2v2h-2z", "M14 14h3v3h-3z",
                    "M18 18h3v3h-3z", "M14 19h2v2h-2z", "M19 14h2v2h-2z"] },
        "search": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5"] },
        "person": { s: ["M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7"] },
        "lock": { s: ["M5 11h14v10h-14z", "M8 11V7a4 4 0 0 1 8 0v4"] },
        "eye": { s: ["M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z",
                     "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z"] },
        "eye-off": { s: ["M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z",
                         "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M3 3L21 21"] },
        "building": { s: ["M4 21V4h10v17", "M14 9h6v12", "M2 21h20"],
                      f: ["M7 7h2v2h-2z", "M10 7h2v2h-2z", "M7 11h2v2h-2z", "M10 11h2v2h-2z", "M7 15h2v2h-2z",
                          "M10 15h2v2h-2z", "M16 12h2v2h-2z", "M16 16h2v2h-2z"] },
        "settings": { s: ["M12 8.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M12 2v3", "M12 19v3", "M2 12h3",
                          "M19 12h3", "M4.9 4.9l2.1 2.1", "M17 17l2.1 2.1", "M4.9 19.1l2.1-2.1", "M17 7l2.1-2.1"] },
        "cloud": { s: ["M7 18h10a4 4 0 0 0 0.5-8a6 6 0 0 0-11.5 1.5a3.5 3.5 0 0 0 1 6.5z"] },
        "desktop": { s: ["M3 4h18v12h-18z", "M8 20h8", "M12 16v4"] },
        "storage": { s: ["M3 4h18v5h-18z", "M3 9.5h18v5h-18z", "M3 15h18v5h-18z"],
                     f: ["M6 5.8h2v1.5h-2z", "M6 11.3h2v1.5h-2z", "M6 16.8h2v1.5h-2z"] },
        "check": { s: ["M5 12.5L10 17.5L19 7"] },
        "check-circle": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M7.5 12.5L10.5 15.5L16.5 9.5"] },
        "refresh": { s: ["M20 12a8 8 0 1 1-2.3-5.7", "M20 4v5h-5"] },
        "shop": { s: ["M3 9l2-5h14l2 5", "M3 9h18", "M5 9v11h14v-11", "M10 20v-6h4v6"] },
        "pin": { s: ["M12 21s-7-6.5-7-12a7 7 0 0 1 14 0c0 5.5-7 12-7 12z", "M12 7a2 2 0 1 0 0 4a2 2 0 1 0 0-4z"] },
        "flash-on": { s: ["M13 2L5 14h6l-1 8l8-12h-6z"] },
        "flash-off": { s: ["M13 2L5 14h6l-1 8l8-12h-6z", "M3 3L21 21"] },
        "camera-rear": { s: ["M3 7h4l2-3h6l2 3h4v13h-18z", "M12 9.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
        "camera-front": { s: ["M3 7h4l2-3h6l2 3h4v13h-18z", "M12 9.5a2 2 0 1 0 0 4a2 2 0 1 0 0-4z",
                              "M8.5 18c0.5-2 2-3 3.5-3s3 1 3.5 3"] },
        "camera-off": { s: ["M3 7h4l2-3h6l2 3h4v13h-18z", "M12 9.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z",
                            "M2 2L22 22"] },
        "back": { s: ["M20 12H5", "M11 6L5 12L11 18"] }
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
