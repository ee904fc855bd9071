import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The date-range field: its text for each range, the picker's taps,
// confirming, dismissing, the bounds and the clear button.
Item {
    id: root
    width: 800
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    // A field with no model: it takes back what it reports.
    Component {
        id: fieldComponent
        DateRangePickerWidget {
            id: own
            x: 20; y: 20; width: 360
            onRangeSelected: (start, end) => { own.startDate = start; own.endDate = end }
            onCleared: { own.startDate = null; own.endDate = null }
        }
    }
    // A field bound to a filter it does not own, as the filter panels bind
    // theirs: a pick or a clear goes to the filter, and the field shows
    // whatever the filter holds afterwards.
    QtObject {
        id: filter
        property var start: null
        property var end: null
    }
    Component {
        id: boundComponent
        DateRangePickerWidget {
            x: 20; y: 20; width: 360
            startDate: filter.start
            endDate: filter.end
            onRangeSelected: (start, end) => { filter.start = start; filter.end = end }
            onCleared: { filter.start = null; filter.end = null }
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "DateRangePicker"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function openPicker(field) {
            field.openPicker()
            tryCompare(field.picker, "opened", true)
            settle(field)
        }

        // Layouts settle before a day is clicked by its place on screen.
        function settle(field) {
            waitForItemPolished(field.picker.contentItem)
            waitForItemPolished(find(field.picker.contentItem, "monthGrid"))
            waitForRendering(field.picker.contentItem)
        }

        function day(field, n) {
            return find(field.picker.contentItem, "day_" + n)
        }

        function sameDay(a, b) {
            return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
        }

        function test_text_data() {
            return [
                { tag: "both", start: new Date(2026, 2, 5), end: new Date(2026, 2, 20), text: "05/03/2026 - 20/03/2026" },
                { tag: "start only", start: new Date(2026, 0, 9), end: null, text: "Desde: 09/01/2026" },
                { tag: "end only", start: null, end: new Date(2026, 11, 31), text: "Hasta: 31/12/2026" },
                { tag: "none", start: null, end: null, text: "Seleccionar rango de fechas" }
            ]
        }

        function test_text(data) {
            const field = createTemporaryObject(fieldComponent, root, { startDate: data.start, endDate: data.end })
            compare(field.text, data.text)
            compare(find(field, "dateRangeText").text, data.text)
        }

        function test_clear_empties_both() {
            const field = createTemporaryObject(fieldComponent, root, { endDate: new Date(2026, 5, 1) })
            const cleared = createTemporaryObject(spyComponent, root, { target: field, signalName: "cleared" })
            const clear = find(field, "dateRangeClear")
            verify(clear.visible)
            mouseClick(clear)
            compare(field.startDate, null)
            compare(field.endDate, null)
            compare(field.text, "Seleccionar rango de fechas")
            compare(cleared.count, 1)
            verify(!clear.visible)
        }

        function test_pick_and_confirm_a_range() {
            const field = createTemporaryObject(fieldComponent, root,
                                                { startDate: new Date(2026, 2, 2), endDate: new Date(2026, 2, 4) })
            const selected = createTemporaryObject(spyComponent, root, { target: field, signalName: "rangeSelected" })
            mouseClick(find(field, "dateRangeTapArea"))
            tryCompare(field.picker, "opened", true)
            settle(field)
            // The current range is the starting one, in its month.
            compare(find(field.picker.contentItem, "shownTitle").text, "Marzo 2026")
            compare(find(field.picker.contentItem, "pendingText").text, "02/03/2026 - 04/03/2026")
            mouseClick(day(field, 12))
            compare(find(field.picker.contentItem, "pendingText").text, "12/03/2026 - Fin")
            mouseClick(day(field, 10)) // before the start: starts again there
            mouseClick(day(field, 15))
            compare(find(field.picker.contentItem, "pendingText").text, "10/03/2026 - 15/03/2026")
            mouseClick(find(field.picker.contentItem, "pickerAccept"))
            tryCompare(field.picker, "visible", false)
            compare(field.text, "10/03/2026 - 15/03/2026")
            compare(selected.count, 1)
            verify(sameDay(selected.signalArguments[0][0], new Date(2026, 2, 10)))
            verify(sameDay(selected.signalArguments[0][1], new Date(2026, 2, 15)))
        }

        function test_one_day_range() {
            const field = createTemporaryObject(fieldComponent, root,
                                                { startDate: new Date(2026, 6, 1), endDate: new Date(2026, 6, 1) })
            openPicker(field)
            mouseClick(day(field, 7))
            mouseClick(day(field, 7))
            mouseClick(find(field.picker.contentItem, "pickerAccept"))
            compare(field.text, "07/07/2026 - 07/07/2026")
        }

        function test_dismissing_changes_nothing() {
            const field = createTemporaryObject(fieldComponent, root,
                                                { startDate: new Date(2026, 2, 2), endDate: new Date(2026, 2, 4) })
            openPicker(field)
            mouseClick(day(field, 20))
            mouseClick(find(field.picker.contentItem, "pickerCancel"))
            tryCompare(field.picker, "visible", false)
            compare(field.text, "02/03/2026 - 04/03/2026")
            openPicker(field)
            mouseClick(day(field, 21))
            keyClick(Qt.Key_Escape)
            tryCompare(field.picker, "visible", false)
            compare(field.text, "02/03/2026 - 04/03/2026")
        }

        // The field never writes its own dates, so it keeps following the
        // filter: after a pick, the filter emptied elsewhere ("Limpiar")
        // empties the field; after its own clear button, a range the
        // filter gets is shown again.
        function test_bound_field_follows_its_filter() {
            filter.start = new Date(2026, 11, 1)
            filter.end = new Date(2026, 11, 14)
            const field = createTemporaryObject(boundComponent, root)
            compare(field.text, "01/12/2026 - 14/12/2026")
            openPicker(field)
            mouseClick(day(field, 3))
            mouseClick(day(field, 9))
            mouseClick(find(field.picker.contentItem, "pickerAccept"))
            tryCompare(field.picker, "visible", false)
            verify(sameDay(filter.start, new Date(2026, 11, 3)))
            compare(field.text, "03/12/2026 - 09/12/2026")
            filter.start = null
            filter.end = null
            compare(field.text, "Seleccionar rango de fechas")
            compare(find(field, "dateRangeText").text, "Seleccionar rango de fechas")
            verify(!find(field, "dateRangeClear").visible)
            filter.start = new Date(2026, 0, 9)
            compare(field.text, "Desde: 09/01/2026")
            mouseClick(find(field, "dateRangeClear"))
            compare(filter.start, null)
            compare(field.startDate, null)
            filter.end = new Date(2026, 11, 31)
            compare(field.text, "Hasta: 31/12/2026")
            filter.start = null
            filter.end = null
        }

        function test_bounds() {
            const field = createTemporaryObject(fieldComponent, root, {
                startDate: new Date(2026, 2, 10), endDate: new Date(2026, 2, 12),
                firstDate: new Date(2026, 2, 5), lastDate: new Date(2026, 3, 20) })
            openPicker(field)
            verify(!find(field.picker.contentItem, "previousMonth").enabled)
            mouseClick(day(field, 3)) // before the first date: nothing
            compare(find(field.picker.contentItem, "pendingText").text, "10/03/2026 - 12/03/2026")
            mouseClick(find(field.picker.contentItem, "nextMonth"))
            settle(field)
            compare(find(field.picker.contentItem, "shownTitle").text, "Abril 2026")
            verify(!find(field.picker.contentItem, "nextMonth").enabled)
            mouseClick(day(field, 25)) // after the last date: nothing
            compare(find(field.picker.contentItem, "pendingText").text, "10/03/2026 - 12/03/2026")
        }
    }
}
