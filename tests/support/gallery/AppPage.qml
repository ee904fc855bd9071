import QtQuick
import QtQuick.Controls
import Pos.Ui

// The page of a screen still to come: as the first page, and opened over
// another one (with its way back).
GalleryPage {
    id: page
    ready: true

    Component { id: placeholder; PlaceholderPage {} }

    StackView {
        id: stack
        anchors.fill: parent
        Component.onCompleted: {
            stack.push(placeholder, { screenTitle: "Punto de venta", route: "/pos" }, StackView.Immediate)
            if (page.galleryState === "placeholder-pushed")
                stack.push(placeholder, { screenTitle: "Registro de errores", route: "/error-logs" }, StackView.Immediate)
        }
    }
}
