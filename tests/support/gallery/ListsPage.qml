import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// List pieces: page selector, placeholders while loading, the empty state.
GalleryPage {
    id: page
    ready: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        GenericSearchField {
            hint: "Buscar documentos"
            Layout.fillWidth: true
        }
        SkeltonList {
            visible: page.galleryState === "loading"
            Layout.fillWidth: true
        }
        EmptyState {
            visible: page.galleryState === "empty"
            icon: "receipt"
            message: "No se encontraron documentos."
            Layout.fillWidth: true
            Layout.topMargin: page.height * 0.1
        }
        Item { Layout.fillHeight: true }
        FloatingPagination {
            currentPage: page.galleryState === "empty" ? 1 : 5
            totalPages: page.galleryState === "empty" ? 2 : 10
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
