import QtQuick
import Pos.Ui
import Pos.Tests.Items

// The products screen over a real controller and the sample shop: the
// list (22 products, three pages), the loading rows (a deletion waiting for
// a shop server that has not answered) and the empty result of a search.
GalleryPage {
    id: page

    readonly property ItemsController controller: galleryState === "loading" ? ItemsSupport.loadingItems()
                                                                             : ItemsSupport.items(15)

    ItemsView {
        anchors.fill: parent
        controller: page.controller
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "empty")
                page.controller.searchTextEdited("zzz")
        }
    }
    // Ready once the list shows what the state asks for.
    Timer {
        interval: 20
        running: !page.ready
        repeat: true
        onTriggered: {
            const c = page.controller
            if (page.galleryState === "loading")
                page.ready = c.isLoading
            else if (page.galleryState === "empty")
                page.ready = c.searchQuery === "zzz" && c.items.length === 0
            else
                page.ready = c.items.length > 0
        }
    }
}
