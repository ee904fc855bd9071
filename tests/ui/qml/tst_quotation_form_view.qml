import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Quotations

// The quotation form over the real controller and the sample shop: the
// banner and customer field of a new quotation, the lines table and cards,
// the quantity field of a line, the totals, the keypad buttons.
Item {
    id: root
    width: 1366
    height: 900

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    DialogHost { id: host }

    Component { id: viewComponent; QuotationFormView { anchors.fill: parent } }

    TestCase {
        id: test
        name: "QuotationFormView"
        when: windowShown
        property var view: null

        function cleanup() {
            if (view)
                view.destroy()
            view = null
            wait(0)
            QuotationsSupport.close()
        }

        function open(options, w, h) {
            root.width = w
            root.height = h
            QuotationsSupport.start(options)
            const controller = QuotationsSupport.openForm({ mode: "create" })
            view = createTemporaryObject(viewComponent, root, { controller: controller })
            verify(view)
            return controller
        }

        function test_newQuotationBannerAndCustomer() {
            const controller = open({ count: 0 }, 1366, 900)
            compare(findChild(view, "saveButton").text, "Generar")
            const input = findChild(view, "customerInput")
            compare(input.placeholderText, "CLIENTES - VARIOS")
            const clear = findChild(view, "customerClear")
            verify(clear.visible)
            mouseClick(clear)
            compare(controller.customer.selectedCustomerId, 0)
            compare(input.placeholderText, "Buscar cliente...")
            verify(!clear.visible)
            compare(findChild(view, "total").text, "S/ 0.00")
            verify(findChild(view, "emptyLines").visible)
        }

        function test_linesTableQuantityAndTotals() {
            const controller = open({ count: 0, keypad: false }, 1366, 900)
            QuotationsSupport.addLine(1, 2)   // cola 2.50, taxed
            QuotationsSupport.addLine(4, 1)   // milk 3.60, exonerated
            const table = findChild(view, "linesTable")
            tryVerify(() => table.visible)
            compare(findChild(view, "total").text, "S/ 8.60")
            compare(findChild(view, "totalTaxed").text, "S/ " + (5 / 1.18).toFixed(2))
            // No keypad buttons with the preference off.
            verify(!findChild(view, "keypadButton").visible)
            // Typing 0 into the first line's quantity removes it.
            const field = findChild(view, "quantityField")
            field.focusInput(true)
            tryVerify(() => field.editing)
            keyClick(Qt.Key_0)
            tryCompare(controller.lines, "lineCount", 1)
        }

        // The quotation's dates are picked in the app's calendar:
        // "Aceptar" writes the tapped day, "Cancelar" leaves the date alone.
        function test_datesPickedInTheCalendar() {
            const controller = open({ count: 0 }, 1366, 900)
            const picker = findChild(view, "datePicker")
            verify(picker)
            waitForRendering(view)
            const pickDay = (boxName, day, button) => {
                mouseClick(findChild(view, boxName))
                tryCompare(picker, "opened", true)
                waitForItemPolished(findChild(picker.contentItem, "monthGrid"))
                waitForRendering(picker.contentItem)
                const cell = findChild(picker.contentItem, "day_" + day)
                verify(cell, "day " + day)
                mouseClick(cell)
                mouseClick(findChild(picker.contentItem, button))
                tryCompare(picker, "visible", false)
                return new Date(picker.pickerState.shownYear, picker.pickerState.shownMonth, day)
            }
            const picked = pickDay("validityDate", 3, "pickerAccept")
            compare(Qt.formatDate(controller.header.validityDate, "yyyy-MM-dd"), Qt.formatDate(picked, "yyyy-MM-dd"))
            pickDay("validityDate", 5, "pickerCancel")
            compare(Qt.formatDate(controller.header.validityDate, "yyyy-MM-dd"), Qt.formatDate(picked, "yyyy-MM-dd"))
        }

        // A window narrowed to a phone's width: the banner no longer shows
        // the badges of the wide layout, and the save button stays whole.
        function test_saveButtonWholeAfterNarrowing_data() {
            return [
                { tag: "new quotation, 400x800", edit: false, w: 400, h: 800, text: "Generar" },
                { tag: "new quotation, 420x860", edit: false, w: 420, h: 860, text: "Generar" },
                { tag: "stored quotation, 400x800", edit: true, w: 400, h: 800, text: "Actualizar" },
            ]
        }
        function test_saveButtonWholeAfterNarrowing(data) {
            root.width = 1366
            root.height = 900
            QuotationsSupport.start({ count: 0 })
            const controller = data.edit ? QuotationsSupport.openEditForm() : QuotationsSupport.openForm({ mode: "create" })
            view = createTemporaryObject(viewComponent, root, { controller: controller })
            const save = findChild(view, "saveButton")
            compare(save.text, data.text)
            waitForRendering(view)
            root.width = data.w
            root.height = data.h
            waitForRendering(view)
            const left = save.mapToItem(root, 0, 0).x
            verify(left >= 0 && left + save.width <= root.width,
                   "save button at " + left + ".." + (left + save.width) + " in a width of " + root.width)
        }

        function test_phoneCards() {
            const controller = open({ count: 0 }, 400, 800)
            QuotationsSupport.addLine(3, 1)
            tryVerify(() => !findChild(view, "emptyLines").visible)
            verify(!findChild(view, "linesTable").visible)
            compare(controller.lines.lineCount, 1)
        }
    }
}
