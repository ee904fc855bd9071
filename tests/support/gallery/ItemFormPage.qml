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
        description: page.galleryState === "errors" ? "" : "Queso Fresco de Cajamarca 1kg"
        salePrice: page.galleryState === "errors" ? "-3" : "18.5"
        nameError: page.galleryState === "errors" ? "El nombre del producto es requerido." : ""
        priceError: page.galleryState === "errors" ? "El precio de venta debe ser un número válido." : ""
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
