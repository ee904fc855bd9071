import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Test.Frame
import Pos.Tests.People

// The categories screen inside the frame, over a real controller and
// sample categories: the list (cards on phones, the table with its
// page selector elsewhere), loading, empty, and the name dialog.
GalleryPage {
    id: page

    // The frame's real controller, on the categories' entry of the products
    // menu.
    readonly property LayoutController frameSample: FrameSupport.frame({ route: "/categories" })

    // The real controller over stored categories; "loading" is a client
    // device whose shop server has not answered yet.
    readonly property CategoriesController controller: galleryState === "loading"
        ? PeopleSupport.loadingCategories()
        : PeopleSupport.categories(galleryState === "empty" ? 0 : 24,
                                   ["ABARROTES", "BEBIDAS", "LÁCTEOS Y HUEVOS", "LIMPIEZA DEL HOGAR", "PANADERÍA",
                                    "CONGELADOS", "FRUTAS Y VERDURAS", "CUIDADO PERSONAL Y BELLEZA PARA TODA LA FAMILIA",
                                    "GOLOSINAS", "MASCOTAS"])

    CategoriesView {
        id: view
        anchors.fill: parent
        controller: page.controller
        layout: page.frameSample
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "dialog-new") {
                page.controller.openDialog()
            } else if (page.galleryState === "dialog-edit") {
                const row = page.controller.categories.find((c) => c.name === "LÁCTEOS Y HUEVOS")
                page.controller.openDialog(row.id)
            }
            page.ready = true
        }
    }
}
