import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// Messages and dialogs as the user sees them.
Item {
    id: root
    width: 800
    height: 1200

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    DialogHost { id: host }

    Component {
        id: formComponent
        GenericFormDialog { title: "Nueva categoría" }
    }
    Component { id: signalSpy; SignalSpy {} }

    // Where the messages show: a table row taking taps through a handler,
    // and a button on it.
    Component {
        id: rowBehindComponent
        Rectangle {
            width: root.width
            height: 200
            property int taps: 0
            property alias clicks: buttonBehind.clicks
            TapHandler { onTapped: ++parent.taps }
            Button {
                id: buttonBehind
                property int clicks: 0
                anchors.fill: parent
                onClicked: ++clicks
            }
        }
    }

    // What a screen behind a dialog would do with the keys it receives.
    FocusScope {
        id: behind
        width: 200
        height: 40
        property int enters: 0
        property int typed: 0
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                ++enters
            else if (event.text !== "")
                ++typed
        }
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function test_snackbar_drops_calls_while_busy() {
            const title = findChild(host.snackbar, "snackbarTitle")
            const message = findChild(host.snackbar, "snackbarMessage")
            Dialogs.showMessage("Venta guardada", 1)
            Dialogs.showMessage("Segundo mensaje", 0)
            tryCompare(message, "text", "Venta guardada")
            compare(title.text, "Éxito")
            tryCompare(host.snackbar, "showing", true)
            tryCompare(Dialogs, "snackbarBusy", false)
            compare(message.text, "Venta guardada")
            Dialogs.showMessage("Sin stock", 0)
            tryCompare(message, "text", "Sin stock")
            compare(title.text, "Error")
            compare(findChild(host.snackbar, "snackbar").color, Theme.error)
            verify(findChild(host.snackbar, "snackbar").width <= 400)
            tryCompare(Dialogs, "snackbarBusy", false)
        }

        // A message shown before the window changes size stays in the
        // middle of it, over nothing it was not over before.
        function test_snackbar_stays_centred_when_the_window_resizes() {
            tryCompare(Dialogs, "snackbarBusy", false)
            Dialogs.showMessage("Caja aperturada", 1)
            const card = findChild(host.snackbar, "snackbar")
            tryCompare(card, "y", 20)
            const window = root.Window.window
            const before = card.x
            const width = window.width
            window.width = width + 600
            tryVerify(() => host.snackbar.width === width + 600)
            compare(card.x, before + 300)
            window.width = width
            tryVerify(() => host.snackbar.width === width)
            compare(card.x, before)
            tryCompare(Dialogs, "snackbarBusy", false)
        }

        // A tap on the message acts on nothing behind it; a sideways swipe
        // takes it away.
        function test_snackbar_keeps_its_taps() {
            const behind = createTemporaryObject(rowBehindComponent, root)
            tryCompare(Dialogs, "snackbarBusy", false)
            Dialogs.showMessage("Producto no encontrado", 0)
            tryCompare(findChild(host.snackbar, "snackbarMessage"), "text", "Producto no encontrado")
            const card = findChild(host.snackbar, "snackbar")
            tryCompare(card, "y", 20)
            mouseClick(card)
            compare(behind.taps, 0)
            compare(behind.clicks, 0)
            verify(host.snackbar.showing)

            mousePress(card)
            for (let step = 1; step <= 10; ++step)
                mouseMove(card, card.width / 2 + 20 * step, card.height / 2)
            verify(card.x > (host.snackbar.width - card.width) / 2 + 100)
            mouseRelease(card, card.width / 2 + 200, card.height / 2)
            compare(host.snackbar.showing, false)
            compare(behind.taps, 0)
            compare(behind.clicks, 0)
            tryCompare(Dialogs, "snackbarBusy", false)
        }

        function test_confirm_default_text_and_outside_tap() {
            const finished = createTemporaryObject(signalSpy, root, { target: Dialogs, signalName: "confirmFinished" })
            const id = Dialogs.openConfirm("Cerrar Sesión", "¿Está seguro de que desea cerrar sesión?")
            tryCompare(host, "openCount", 1)
            const dialog = host.openDialogs[0]
            tryCompare(dialog, "opened", true)
            const accept = findChild(dialog.contentItem, "confirmAccept")
            compare(accept.text, "Sí")
            compare(accept.contentItem.color, Theme.primary)
            compare(findChild(dialog.contentItem, "confirmCancel").text, "Cancelar")
            mouseClick(root, 5, 5)
            compare(host.openCount, 1)
            compare(finished.count, 0)
            mouseClick(accept)
            compare(finished.count, 1)
            compare([finished.signalArguments[0][0], finished.signalArguments[0][1]], [id, true])
            tryCompare(host, "openCount", 0)
        }

        function test_confirm_cancel_answers_no() {
            const finished = createTemporaryObject(signalSpy, root, { target: Dialogs, signalName: "confirmFinished" })
            const id = Dialogs.openConfirm("Confirmación", "¿Desea cerrar la aplicación?", "Sí", "", "No", "#F44336")
            tryCompare(host, "openCount", 1)
            const dialog = host.openDialogs[0]
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "confirmAccept").contentItem.color, Theme.primary)
            compare(findChild(dialog.contentItem, "confirmCancel").text, "No")
            compare(findChild(dialog.contentItem, "confirmCancel").contentItem.color, Theme.error)
            mouseClick(findChild(dialog.contentItem, "confirmCancel"))
            tryCompare(host, "openCount", 0)
            compare(finished.count, 1)
            compare([finished.signalArguments[0][0], finished.signalArguments[0][1]], [id, false])
        }

        // An open keypad or question takes the keyboard: Enter accepts
        // (the keypad only a valid number), Escape cancels, nothing reaches
        // the item behind, and the focus comes back to it afterwards.
        function test_keys_stay_in_the_dialog_data() {
            return [
                { tag: "keypad, Enter", kind: "keypad", keys: [Qt.Key_2, Qt.Key_Period, Qt.Key_5, Qt.Key_Return], answer: true, text: "2.5" },
                { tag: "keypad, comma and Backspace", kind: "keypad", keys: [Qt.Key_1, Qt.Key_Comma, Qt.Key_9, Qt.Key_Backspace, Qt.Key_4, Qt.Key_Enter], answer: true, text: "1.4" },
                { tag: "keypad, Escape", kind: "keypad", keys: [Qt.Key_7, Qt.Key_Escape], answer: false, text: "" },
                { tag: "keypad, Enter on nothing", kind: "keypad", keys: [Qt.Key_Return, Qt.Key_0, Qt.Key_Return], answer: undefined },
                { tag: "question, Enter", kind: "confirm", keys: [Qt.Key_Return], answer: true },
                { tag: "question, Escape", kind: "confirm", keys: [Qt.Key_5, Qt.Key_Escape], answer: false }
            ]
        }
        function test_keys_stay_in_the_dialog(data) {
            behind.enters = 0
            behind.typed = 0
            behind.forceActiveFocus()
            const keypad = data.kind === "keypad"
            const finished = createTemporaryObject(signalSpy, root, { target: Dialogs, signalName: keypad ? "keypadFinished" : "confirmFinished" })
            const id = keypad ? Dialogs.openKeypad(true, "Cantidad", false) : Dialogs.openConfirm("Quitar productos", "¿Está seguro de quitar?")
            tryCompare(host, "openCount", 1)
            const dialog = host.openDialogs[0]
            tryCompare(dialog, "opened", true)
            for (const key of data.keys)
                keyClick(key)
            compare(behind.enters, 0)
            compare(behind.typed, 0)
            if (data.answer === undefined) {
                // "0" is no quantity: the keypad stays open.
                compare(finished.count, 0)
                compare(host.openCount, 1)
                keyClick(Qt.Key_Escape)
                tryCompare(host, "openCount", 0)
                return
            }
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], id)
            compare(finished.signalArguments[0][1], data.answer)
            if (keypad)
                compare(finished.signalArguments[0][2], data.text)
            tryCompare(host, "openCount", 0)
            tryCompare(behind, "activeFocus", true)
        }

        function test_name_form() {
            const form = createTemporaryObject(formComponent, root)
            const saved = createTemporaryObject(signalSpy, root, { target: form, signalName: "save" })
            form.open()
            tryCompare(form, "opened", true)
            const save = findChild(form.contentItem, "formSave")
            form.text = "   "
            mouseClick(save)
            compare(findChild(form.contentItem, "formError").text, "Campo requerido")
            compare(saved.count, 0)
            form.text = "  Bebidas  "
            mouseClick(save)
            compare(saved.count, 1)
            compare(saved.signalArguments[0][0], "Bebidas")
            compare(form.opened, true) // the caller closes it
            form.busy = true
            verify(findChild(form.contentItem, "formSpinner").visible)
            mouseClick(save)
            compare(saved.count, 1)
            form.close()
        }
    }
}
