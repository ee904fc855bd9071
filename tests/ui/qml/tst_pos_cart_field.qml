import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The sale screen's compact number box: grouping, typing, width, the keypad.
Item {
    id: root
    width: 800
    height: 600

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    // The caller's side: it keeps the raw value and stores what the box
    // reports, as the sale screen's controller does.
    Component {
        id: holderComponent
        Item {
            id: holder
            property string value
            property bool grouping: true
            property var reports: []
            property alias field: field
            width: 300
            height: 60
            CustomInputFieldCompact {
                id: field
                width: 200
                height: 36
                fontSize: 16
                label: "Cant."
                grouping: holder.grouping
                value: holder.value
                onEdited: text => { holder.reports.push(text); holder.value = text }
            }
            TextField { objectName: "elsewhere"; y: 40; width: 100 }
        }
    }
    TextMetrics { id: measure; font.pixelSize: 16; font.weight: Font.DemiBold }
    SignalSpy { id: keypadSpy; target: Dialogs; signalName: "keypadRequested" }

    TestCase {
        name: "CompactField"
        when: windowShown

        function init() {
            Dialogs.hostAttached = true
            keypadSpy.clear()
        }

        function make(value, props) {
            const holder = createTemporaryObject(holderComponent, root, Object.assign({ value: value }, props || {}))
            waitForRendering(holder)
            return holder
        }

        function test_display_data() {
            return [
                { tag: "empty", value: "", shown: "" },
                { tag: "millions", value: "1234567.5", shown: "1,234,567.5" },
                { tag: "two decimals", value: "1500.00", shown: "1,500.00" },
                { tag: "bare point", value: "1234.", shown: "1,234." },
                { tag: "short", value: "999", shown: "999" },
                { tag: "signed", value: "-1234", shown: "-1,234" },
                { tag: "not a number", value: "12a34", shown: "12a34" },
            ]
        }
        function test_display(data) {
            const holder = make(data.value)
            compare(holder.field.displayText, data.shown)
        }

        // An amount in soles (the cart line's price box) reads as money is
        // written everywhere else: no thousands marks, before and after an edit.
        function test_amount_without_grouping() {
            const holder = make("1250.00", { grouping: false })
            compare(holder.field.displayText, "1250.00")
            holder.value = "1234567.50"
            compare(holder.field.displayText, "1234567.50")
            mouseClick(holder.field)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Backspace)
            mouseClick(findChild(holder, "elsewhere"))
            compare(holder.field.displayText, "1234567.5")
        }

        function test_focus_shows_raw_value_all_selected() {
            const holder = make("1234567.5")
            mouseClick(holder.field)
            verify(holder.field.input.activeFocus)
            compare(holder.field.displayText, "1234567.5")
            compare(holder.field.input.selectedText, "1234567.5")
            // Leaving the box groups it again.
            mouseClick(findChild(holder, "elsewhere"))
            compare(holder.field.displayText, "1,234,567.5")
        }

        function test_typed_comma_is_dropped() {
            const holder = make("")
            mouseClick(holder.field)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Comma)
            keyClick(Qt.Key_5)
            compare(holder.reports, ["1", "1", "15"])
            compare(holder.value, "15")
            mouseClick(findChild(holder, "elsewhere"))
            compare(holder.field.displayText, "15")
        }

        function test_outside_change_waits_for_the_focus_to_leave() {
            const holder = make("3")
            holder.value = "1500"
            compare(holder.field.displayText, "1,500")
            mouseClick(holder.field)
            keyClick(Qt.Key_A)
            // The caller puts its own value back while the box is typed in.
            holder.value = "7"
            compare(holder.field.displayText, "a")
            mouseClick(findChild(holder, "elsewhere"))
            compare(holder.field.displayText, "7")
        }

        function test_width_follows_the_text() {
            const holder = make("")
            measure.text = "0.00"
            compare(holder.field.inputWidth, Math.max(40, measure.advanceWidth + 20))
            holder.value = "1234567.89"
            measure.text = "1,234,567.89"
            compare(holder.field.inputWidth, measure.advanceWidth + 20)
            // Never narrower than 40 px.
            const tiny = make("1", {})
            tiny.field.fontSize = 4
            compare(tiny.field.inputWidth, 40)
        }

        function test_keypad_answers_data() {
            return [
                { tag: "accepted", accept: true, text: " 12.5 ", reports: ["12.5"], shown: "12.5" },
                { tag: "big number", accept: true, text: "2500", reports: ["2500"], shown: "2,500" },
                { tag: "cancelled", accept: false, text: "9", reports: [], shown: "3" },
                { tag: "not a number", accept: true, text: "1.2.3", reports: [], shown: "3" },
            ]
        }
        function test_keypad_answers(data) {
            const holder = make("3", { })
            holder.field.useKeypad = true
            mouseClick(holder.field)
            compare(keypadSpy.count, 1)
            compare(keypadSpy.signalArguments[0][2], "Cant.")
            // The box does not keep the focus: the keypad types for it.
            verify(!holder.field.input.activeFocus)
            Dialogs.finishKeypad(keypadSpy.signalArguments[0][0], data.accept, data.text)
            compare(holder.reports, data.reports)
            compare(holder.field.displayText, data.shown)
        }

        function test_keypad_refuses_zero() {
            const holder = make("3")
            holder.field.useKeypad = true
            mouseClick(holder.field)
            const id = keypadSpy.signalArguments[0][0]
            verify(!Dialogs.finishKeypad(id, true, "0"))
            compare(holder.reports, [])
            Dialogs.finishKeypad(id, false, "")
            compare(holder.field.displayText, "3")
        }
    }
}
