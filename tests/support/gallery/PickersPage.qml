import QtQuick
import QtQuick.Controls
import Pos.Ui

// The category and customer picker fields, closed and with the dialog open
// (the gallery has no repository: the list holds the all entry alone).
GalleryPage {
    id: page

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        CategorySelectionDialog {
            id: categories
            label: "Categoría"
            width: Math.min(parent.width, 360)
        }
        CustomerSelectionDialog {
            id: customers
            width: Math.min(parent.width, 360)
            value: ({ id: 3, name: "Juan Pérez Ñahui" })
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "category-dialog")
                categories.openDialog()
            page.ready = true
        }
    }
}
