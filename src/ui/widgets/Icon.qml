import QtQuick
import Pos.Ui
import "IconPaths.js" as IconPaths

// A small line icon on a 24 x 24 grid in one colour, drawn as SVG through an
// Image (Qt's svg image plugin renders it at the item's size, so it stays
// sharp at any size and costs no painting in QML).
//
// Every icon is one entry of `paths` in IconPaths.js: its strokes (s) and
// fills (f) as SVG path data on the 24 grid. To add an icon, add an entry; a
// name written with "_" finds the entry written with "-" ("cloud_done" is
// "cloud-done").
// An unknown name draws nothing.
Item {
    id: root

    property string name
    property color color: Theme.text
    property real size: 24
    property real lineWidth: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size


    readonly property var shape: IconPaths.paths[String(name).replace(/_/g, "-")]

    // The icon as an SVG document: the colour as RGB plus its opacity (SVG
    // has no "#aarrggbb").
    readonly property string svg: {
        if (!shape)
            return ""
        const hex = (v) => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        const rgb = "#" + hex(color.r) + hex(color.g) + hex(color.b)
        const alpha = Math.round(color.a * 1000) / 1000
        let body = ""
        for (const d of (shape.s || []))
            body += "<path d='" + d + "' fill='none' stroke='" + rgb + "' stroke-opacity='" + alpha
                    + "' stroke-width='" + lineWidth + "' stroke-linecap='round' stroke-linejoin='round'/>"
        for (const d of (shape.f || []))
            body += "<path d='" + d + "' fill='" + rgb + "' fill-opacity='" + alpha + "'/>"
        return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>" + body + "</svg>"
    }

    Image {
        objectName: "iconImage"
        anchors.fill: parent
        visible: root.svg !== ""
        source: root.svg === "" ? "" : "data:image/svg+xml;utf8," + encodeURIComponent(root.svg)
        sourceSize.width: Math.max(1, Math.ceil(root.width * Screen.devicePixelRatio))
        sourceSize.height: Math.max(1, Math.ceil(root.height * Screen.devicePixelRatio))
        smooth: true
    }
}
