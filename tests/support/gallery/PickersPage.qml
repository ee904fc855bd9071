import QtQuick
import QtQuick.Controls
import Pos.Ui
import Pos.Tests.People

// The category and customer picker fields, closed, and the category dialog
// open over stored sample categories.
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
            if (page.galleryState === "category-dialog") {
                PeopleSupport.categories(6, ["ABARROTES", "BEBIDAS", "LÁCTEOS Y HUEVOS", "LIMPIEZA DEL HOGAR",
                                             "PANADERÍA", "CUIDADO PERSONAL Y BELLEZA PARA TODA LA FAMILIA"])
                categories.openDialog()
            }
            page.ready = true
        }
    }
}
