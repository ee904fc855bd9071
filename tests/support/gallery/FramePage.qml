import QtQuick
import QtQuick.Controls
import Pos.Ui
import Pos.Test.Frame

// The frame around a main screen with a sample shop: the main menu, the
// documents and products sub-menus, the user menu open, a sync running
// offline. The frame's real controller, signed in as an administrator of a
// company and branch with long names.
GalleryPage {
    id: page

    readonly property LayoutController sample: FrameSupport.frame(page.frameOptions())

    function frameOptions() {
        const options = {
            route: galleryState === "documents" ? "/documents" : galleryState === "products" ? "/items" : "/pos",
            arguments: galleryState === "documents" ? { mode: "notes" } : {},
            establishmentName: "Tienda Principal - Av. Los Próceres 1234, San Juan de Lurigancho",
            online: galleryState !== "syncing"
        }
        if (galleryState === "syncing")
            options.syncProgress = 0.379
        return options
    }

    ResponsiveLayout {
        id: frame
        anchors.fill: parent
        layout: sample
        Rectangle {
            anchors.fill: parent
            anchors.margins: 16
            radius: 12
            color: Theme.surface
            Text {
                anchors.centerIn: parent
                text: "Contenido de la pantalla"
                color: Theme.textSecondary
                font.pixelSize: 16
            }
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "user-menu") {
                frame.navbar.openUserMenu()
            }
            page.ready = true
        }
    }
}
