import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Pos.Ui

// Messages and dialogs over a plain page.
GalleryPage {
    id: page

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        CustomInputField {
            id: price
            label: "Precio"
            text: "3.00"
            useNumericKeyboard: true
        }
        Label { text: "Venta en curso"; font.pixelSize: 18; color: Theme.text }
        Item { Layout.fillHeight: true }
    }

    GenericFormDialog {
        id: form
        title: "Nueva categoría"
    }

    DialogHost { id: host }

    Timer {
        id: settle
        interval: 50
        onTriggered: page.ready = true
    }

    function keypad() {
        return host.openDialogs.length > 0 ? host.openDialogs[0].contentItem : null
    }

    // Opens what the state asks for once the page is in a shown window.
    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 10
        onTriggered: page.begin()
    }

    function begin() {
        switch (galleryState) {
        case "snackbar-success":
            Dialogs.showMessage("Venta registrada correctamente", 1)
            break
        case "snackbar-error":
            Dialogs.showMessage("No se pudo conectar con el servidor. Verifique su conexión e intente nuevamente.", 0)
            break
        case "confirm":
            Dialogs.openConfirm("Cerrar Sesión", "¿Está seguro de que desea cerrar sesión?", "Cerrar Sesión", "#F44336")
            break
        case "form-error":
            form.open()
            form.submit()
            break
        case "keypad":
        case "keypad-zero":
            price.openKeypad()
            break
        }
        Qt.callLater(step)
    }

    function step() {
        const k = keypad()
        if (k && galleryState === "keypad") {
            for (const key of ["1", "2", ".", "5"])
                findKey(k, key).clicked()
        } else if (k && galleryState === "keypad-zero") {
            findKey(k, "0").clicked()
        }
        settle.start()
    }

    function findKey(item, key) {
        if (item.objectName === "key_" + key)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findKey(item.children[i], key)
            if (found)
                return found
        }
        return null
    }
}
