import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The keypad's keys as the user presses them, and the keypad field:
// typing reported, the field written only on "Aceptar", cancel once.
Item {
    id: root
    width: 800
    height: 1200

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: keyboardComponent
        NumericKeyboard { width: 400; title: "Cantidad" }
    }
    Component {
        id: fieldComponent
        Item {
            anchors.fill: parent
            property alias field: input
            property alias host: host
            CustomInputField {
                id: input
                x: 20; y: 20
                label: "Precio"
                useNumericKeyboard: true
                text: "3"
            }
            DialogHost { id: host }
        }
    }

    TestCase {
        name: "NumericKeypad"
        when: windowShown

        function press(keyboard, keys) {
            for (const key of keys)
                mouseClick(findChild(keyboard, "key_" + key))
        }

        function test_keys_data() {
            return [
                { tag: "leading zeros", keys: ["0", "0", "5"], display: "5" },
                { tag: "point first", keys: [".", "."], display: "0." },
                { tag: "ten digits", keys: ["1","2","3","4","5","6","7","8","9","0","1","."], display: "1234567890" },
                { tag: "three decimals", keys: ["1","2",".","3","4","5","6"], display: "12.345" },
                { tag: "backspace", keys: ["4","2","backspace"], display: "4" },
                { tag: "backspace on empty", keys: ["backspace"], display: "0" },
            ]
        }
        function test_keys(data) {
            const keyboard = createTemporaryObject(keyboardComponent, root)
            press(keyboard, data.keys)
            compare(findChild(keyboard, "keypadDisplay").text, data.display)
        }

        function test_display_and_clear() {
            const keyboard = createTemporaryObject(keyboardComponent, root)
            compare(findChild(keyboard, "keypadTitle").text, "Cantidad: ")
            // A title written with its colon ("Nuevo Precio:") gets no second one.
            keyboard.title = "Nuevo Precio:"
            compare(findChild(keyboard, "keypadTitle").text, "Nuevo Precio: ")
            keyboard.title = "Cantidad"
            const clear = findChild(keyboard, "keypadClear")
            compare(clear.opacity, 0)
            verify(clear.width > 0) // its place is kept while hidden
            press(keyboard, ["7"])
            compare(clear.opacity, 1)
            mouseClick(clear)
            compare(findChild(keyboard, "keypadDisplay").text, "0")
            compare(clear.opacity, 0)
        }

        function test_zero_accept_data() {
            return [ { tag: "zero refused", allowZero: false }, { tag: "zero allowed", allowZero: true } ]
        }
        function test_zero_accept(data) {
            const keyboard = createTemporaryObject(keyboardComponent, root, { allowZero: data.allowZero })
            const accepted = createTemporaryObject(signalSpy, root, { target: keyboard, signalName: "accepted" })
            const accept = findChild(keyboard, "keypadAccept")
            verify(!accept.enabled)
            press(keyboard, ["0"])
            compare(accept.enabled, data.allowZero)
            mouseClick(accept)
            compare(accepted.count, data.allowZero ? 1 : 0)
        }

        function test_no_point_without_decimals() {
            const keyboard = createTemporaryObject(keyboardComponent, root, { allowDecimal: false })
            verify(!findChild(keyboard, "key_.").visible)
            verify(findChild(keyboard, "key_0").visible)
        }

        function openFieldKeypad(page) {
            mouseClick(findChild(page.field, "inputField"))
            tryCompare(page.host, "openCount", 1)
            const dialog = page.host.openDialogs[0]
            tryCompare(dialog, "opened", true)
            return dialog.contentItem
        }

        function test_field_accept_replaces_text() {
            const page = createTemporaryObject(fieldComponent, root)
            const edited = createTemporaryObject(signalSpy, root, { target: page.field, signalName: "edited" })
            const done = createTemporaryObject(signalSpy, root, { target: page.field, signalName: "keypadDone" })
            const keypad = openFieldKeypad(page)
            compare(findChild(keypad, "keypadTitle").text, "Precio: ")
            // The keypad starts empty, not from the field's value.
            compare(findChild(keypad, "keypadDisplay").text, "0")
            press(keypad, ["7", ".", "5"])
            compare(page.field.text, "3")
            compare(edited.count, 3)
            compare(edited.signalArguments.map(a => a[0]), ["7", "7.", "7.5"])
            mouseClick(findChild(keypad, "keypadAccept"))
            compare(page.field.text, "7.5")
            compare(done.count, 1)
            tryCompare(page.host, "openCount", 0)
        }

        // On a phone the title and the figure both read whole: the title
        // takes a second line rather than losing its end.
        function test_phone_title_and_figure_whole() {
            const keyboard = createTemporaryObject(keyboardComponent, root, { width: 300, title: "Nuevo Precio" })
            press(keyboard, ["9", "9", "9", "9", "9", ".", "9", "9"])
            waitForRendering(keyboard)
            const title = findChild(keyboard, "keypadTitle")
            const display = findChild(keyboard, "keypadDisplay")
            verify(!title.truncated, "title cut: " + title.text)
            verify(display.implicitWidth <= display.width + 0.5, display.text + " wider than its place " + display.width)
        }

        function test_field_cancel_keeps_text_and_cancels_once() {
            const page = createTemporaryObject(fieldComponent, root)
            const edited = createTemporaryObject(signalSpy, root, { target: page.field, signalName: "edited" })
            const cancelled = createTemporaryObject(signalSpy, root, { target: page.field, signalName: "keypadCancelled" })
            const keypad = openFieldKeypad(page)
            press(keypad, ["9"])
            mouseClick(findChild(keypad, "keypadCancel"))
            tryCompare(page.host, "openCount", 0)
            compare(page.field.text, "3")
            compare(edited.count, 1)
            compare(cancelled.count, 1)
        }

        // A tap outside keeps the keypad open; Escape is "Cancelar".
        function test_outside_tap_keeps_keypad_open() {
            const page = createTemporaryObject(fieldComponent, root)
            const cancelled = createTemporaryObject(signalSpy, root, { target: page.field, signalName: "keypadCancelled" })
            openFieldKeypad(page)
            mouseClick(root, 5, root.height - 5)
            compare(page.host.openCount, 1)
            keyClick(Qt.Key_Escape)
            tryCompare(page.host, "openCount", 0)
            compare(cancelled.count, 1)
        }
    }

    Component { id: signalSpy; SignalSpy {} }
}
