import QtQuick
import QtQuick.Controls
import Pos.Ui

// The item form with sample values: the three tabs of a new product, an
// edited product, validation errors, the busy cover, the picture source
// sheet and the inline category dialog.
GalleryPage {
    id: page

    ItemFormStandIn {
        id: standIn
        isEditing: page.galleryState === "edit"
        isLoading: page.galleryState === "busy"
        description.text: page.galleryState === "errors" ? "" : "Queso Fresco de Cajamarca 1kg"
        salePrice.text: page.galleryState === "errors" ? "-3" : "18.5"
        description.error: page.galleryState === "errors" ? "El nombre del producto es requerido." : ""
        salePrice.error: page.galleryState === "errors" ? "El precio de venta debe ser un número válido." : ""
        imageSheetOpen: page.galleryState === "image-sheet"
        categoryDialogOpen: page.galleryState === "category-dialog"
    }

    ItemFormView {
        id: view
        anchors.fill: parent
        controller: standIn
        currentTab: page.galleryState === "prices" ? 1 : page.galleryState === "stock" ? 2 : 0
    }

    Component.onCompleted: ready = true
}
