import QtQuick
import Pos.Ui

// The products screen with sample rows: the list, the loading rows and the
// empty result of a search.
GalleryPage {
    id: page

    ItemsStandIn {
        id: standIn
        isLoading: page.galleryState === "loading"
        items: page.galleryState === "empty" ? [] : standIn.sampleItems
        searchQuery: page.galleryState === "empty" ? "zzz" : ""
    }

    ItemsView {
        anchors.fill: parent
        controller: standIn
    }

    Component.onCompleted: ready = true
}
