import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Pos.Ui

// The product add dialog, the self-update's dialogs and the date-range
// field, over a plain page.
GalleryPage {
    id: page

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Label { text: "Documentos"; font.pixelSize: 22; font.bold: true; color: Theme.text }
        DateRangePickerWidget {
            id: range
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            onRangeSelected: (start, end) => { range.startDate = start; range.endDate = end }
            onCleared: { range.startDate = null; range.endDate = null }
        }
        Label { text: "Cotización en curso"; font.pixelSize: 16; color: Theme.textSecondary }
        Item { Layout.fillHeight: true }
    }

    ProductAddDialog {
        id: productAdd
        item: ({ name: "GASEOSA", description: "Gaseosa Inca Kola 500 ml botella" })
        initialQuantity: 1
        initialPrice: 12.5
        useNumericKeyboard: true
    }

    // Stands in for the update service: the same properties and texts.
    QtObject {
        id: fakeUpdate
        property bool progressDialogOpen: false
        property real progress: 0
        property string progressTitle: progress > 0 ? "Descargando actualización" : "Preparando descarga"
        property string progressText: progress > 0 ? Math.round(progress * 100) + "%" : "Iniciando descarga..."
        property string errorMessage: ""
        property bool questionOpen: false
        property bool dialogsAttached: false
        function answerQuestion(update) { questionOpen = false }
    }

    UpdateDialogs { service: fakeUpdate }
    DialogHost { id: host }

    Timer {
        id: settle
        interval: 50
        onTriggered: page.ready = true
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }

    function begin() {
        switch (galleryState) {
        case "product-add":
            productAdd.open()
            break
        case "product-add-locked":
            productAdd.canEditPrice = false
            productAdd.initialPrice = 3.14159
            productAdd.open()
            break
        case "update-question":
            fakeUpdate.questionOpen = true
            break
        case "update-preparing":
            fakeUpdate.progressDialogOpen = true
            break
        case "update-downloading":
            fakeUpdate.progress = 0.42
            fakeUpdate.progressDialogOpen = true
            break
        case "update-error":
            fakeUpdate.errorMessage = "La actualización automática no está disponible en este sistema."
            break
        case "date-range-start":
            range.startDate = new Date(2026, 2, 5)
            break
        case "date-range-end":
            range.endDate = new Date(2026, 2, 31)
            break
        case "date-range-both":
            range.startDate = new Date(2026, 2, 5)
            range.endDate = new Date(2026, 2, 20)
            break
        case "date-range-picker":
            range.startDate = new Date(2026, 2, 5)
            range.endDate = new Date(2026, 2, 20)
            range.openPicker()
            break
        }
        settle.start()
    }
}
