import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Payment

// The payment screen over the real payment and sale screen controllers:
// a sample shop's database, a cart with two lines, the "/payment" route's
// own binding.
Item {
    id: root
    width: 1366
    height: 900

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    DialogHost { id: host }

    Component { id: viewComponent; PaymentView { anchors.fill: parent } }

    SignalSpy { id: messages; target: Dialogs; signalName: "snackbarRequested" }

    // The page goes when the route leaves it, before its controller does.
    Connections {
        target: PaymentSupport
        function onPaymentPageClosed() {
            if (test.view) {
                test.view.destroy()
                test.view = null
            }
        }
    }

    TestCase {
        id: test
        name: "PaymentView"
        when: windowShown

        property var view: null
        property var controller: null

        function init() {
            root.width = 1366
            root.height = 900
            // A message of the last test would cover the top of the screen.
            host.snackbar.hide()
            messages.clear()
        }
        function cleanup() {
            // The view goes before its controller, as with the route.
            if (view)
                view.destroy()
            view = null
            controller = null
            wait(0)
            PaymentSupport.close()
        }

        // Opens "/payment" over a cart of the sample shop and waits for the
        // screen to load.
        function open(options) {
            const screen = PaymentSupport.open(options || {})
            verify(screen.controller, "the route gave no controller")
            controller = screen.controller
            view = createTemporaryObject(viewComponent, root, { controller: screen.controller, pos: screen.pos })
            tryCompare(controller, "isLoading", false)
            waitForRendering(view)
            return view
        }
        // Contrast of two opaque colours, 1 to 21.
        function contrast(a, b) {
            const lum = (c) => {
                const f = (v) => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
                return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b)
            }
            const la = lum(a), lb = lum(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }
        function find(name) {
            const item = findChild(view, name)
            verify(item, name)
            return item
        }
        // What the user reads in a label (the visible ones only).
        function textOf(name) {
            const item = find(name)
            verify(item.visible, name + " visible")
            return item.text
        }
        function chipLabels() {
            const labels = []
            for (let i = 0; ; ++i) {
                const chip = findChild(view, "paymentChip_" + i)
                if (!chip)
                    break
                labels.push(chip.label)
            }
            return labels
        }
        function lastMessage() {
            return messages.count > 0 ? messages.signalArguments[messages.count - 1][1] : ""
        }
        // Messages are shown a moment after they are asked for.
        function expectMessage(text) {
            tryVerify(() => lastMessage() === text, 3000, "message \"" + text + "\", last: \"" + lastMessage() + "\"")
        }
        function waitMessagesFree() {
            tryCompare(Dialogs, "snackbarBusy", false)
        }
        function payButton() { return find("paymentActions").payButton }
        function chooseMethod(dialog, description) {
            const combo = findChild(dialog.contentItem, "addPaymentMethod").combo
            for (let i = 0; i < dialog.methods.length; ++i) {
                if (dialog.methods[i].description === description) {
                    combo.activated(i)
                    return
                }
            }
            fail("no method " + description)
        }

        function test_opens_with_one_cash_line_for_the_whole_total() {
            open()
            const total = controller.totalAmount
            verify(total > 0)
            const money = total.toFixed(2)
            compare(textOf("totalToPay"), "S/ " + money)
            compare(textOf("changeText"), "Vuelto: S/ 0.00")
            compare(chipLabels(), ["Efectivo: S/" + money])
            compare(textOf("remainingText"), "Restante: S/ 0.00")
            compare(find("quickPay_Efectivo").isSelected, true)
            compare(find("payLabel").text, "Pagar")
            // The customer and the cart's lines beside the form.
            verify(find("saleSummary").visible)
            compare(textOf("summaryCustomer"), "Cliente: " + screenPos().parkedCarts.selectedCustomerName)
            compare(find("summaryLines").count, screenPos().lines.cartItemCount)
        }

        function screenPos() { return view.pos }

        function test_a_second_method_takes_the_remaining_amount() {
            // Whole soles: the remaining amount is exact.
            open({ total: 10 })
            const total = controller.totalAmount
            // The desktop edits a chip in a dialog.
            mouseClick(find("paymentChip_0"))
            const editor = find("paymentForm").editDialog
            tryCompare(editor, "opened", true)
            compare(editor.amountText, total.toFixed(2))
            editor.amountText = ""
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_Return)
            tryCompare(editor, "visible", false)
            compare(chipLabels(), ["Efectivo: S/5.00"])
            const remaining = (total - 5).toFixed(2)
            compare(textOf("remainingText"), "Crédito: S/ " + remaining)
            verify(Qt.colorEqual(find("remainingText").color, Theme.warning))
            compare(find("payLabel").text, "Pagar (con crédito)")
            compare(textOf("changeText"), "Vuelto: S/ 0.00")

            // "Agregar" proposes the remaining amount; more than it is refused.
            mouseClick(find("addPaymentButton"))
            const dialog = find("paymentForm").addDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.amountText, remaining)
            compare(dialog.methods[dialog.methodIndex].description, "Efectivo")
            chooseMethod(dialog, "Yape")
            dialog.amountText = (total - 4).toFixed(2)
            mouseClick(findChild(dialog.contentItem, "addPaymentAccept"))
            tryCompare(dialog, "visible", false)
            expectMessage("El monto supera el restante: S/ " + remaining)
            compare(chipLabels(), ["Efectivo: S/5.00"])
            waitMessagesFree()

            // Nothing or zero keeps the dialog open with its warning.
            mouseClick(find("addPaymentButton"))
            tryCompare(dialog, "opened", true)
            dialog.amountText = "0"
            mouseClick(findChild(dialog.contentItem, "addPaymentAccept"))
            expectMessage("El monto debe ser mayor a 0")
            verify(dialog.visible)
            waitMessagesFree()

            chooseMethod(dialog, "Yape")
            dialog.amountText = remaining
            mouseClick(findChild(dialog.contentItem, "addPaymentAccept"))
            tryCompare(dialog, "visible", false)
            compare(chipLabels(), ["Efectivo: S/5.00", "Yape: S/" + remaining])
            compare(textOf("remainingText"), "Restante: S/ 0.00")
            verify(Qt.colorEqual(find("remainingText").color, "#2E7D32"))
            compare(find("payLabel").text, "Pagar")
            // The payment taken, Enter pays: "Pagar" has the keyboard.
            tryVerify(() => payButton().activeFocus, 3000, "\"Pagar\" takes the keyboard after \"Agregar\"")
            // Cash and Yape: no quick-pay button is the method of the payments.
            compare(find("quickPay_Efectivo").isSelected, false)
            compare(find("quickPay_Yape").isSelected, false)
        }

        function test_amount_editor_ignores_what_is_not_a_positive_number_data() {
            return [{ tag: "zero", text: "0" }, { tag: "negative", text: "-5" }, { tag: "letters", text: "abc" }]
        }
        function test_amount_editor_ignores_what_is_not_a_positive_number(data) {
            open()
            const before = chipLabels()
            mouseClick(find("paymentChip_0"))
            const editor = find("paymentForm").editDialog
            tryCompare(editor, "opened", true)
            editor.amountText = data.text
            mouseClick(findChild(editor.contentItem, "editAmountSave"))
            verify(editor.visible)
            compare(chipLabels(), before)
            mouseClick(findChild(editor.contentItem, "editAmountCancel"))
            tryCompare(editor, "visible", false)
            compare(chipLabels(), before)
        }

        function test_no_payment_line_is_a_sale_on_credit() {
            open()
            const total = controller.totalAmount.toFixed(2)
            mouseClick(findChild(find("paymentChip_0"), "chipRemove"))
            verify(!findChild(view, "paymentChip_0"))
            verify(textOf("noPayments") === "No hay pagos agregados")
            compare(textOf("remainingText"), "Crédito: S/ " + total)
            compare(find("payLabel").text, "Pagar (con crédito)")
            verify(Qt.colorEqual(payButton().background.color, Theme.warning))
            // The label reads on the orange (bold 16 px: 4.5 to 1).
            const onOrange = contrast(find("payLabel").color, payButton().background.color)
            verify(onOrange >= 4.5, "label on orange at " + onOrange.toFixed(2) + " to 1")
            // Quick pay puts the whole amount back in one line.
            mouseClick(find("quickPay_Yape"))
            compare(chipLabels(), ["Yape: S/" + total])
            compare(find("quickPay_Yape").isSelected, true)
            compare(find("payLabel").text, "Pagar")
            verify(Qt.colorEqual(payButton().background.color, Theme.primary))
        }

        function test_summary_columns_follow_the_screen_width_data() {
            return [
                { tag: "599", width: 599, labels: ["Cant", "Und", "Producto", "Total"] },
                { tag: "799", width: 799, labels: ["Cant", "Und", "Producto", "P.Uni", "Total"] },
                { tag: "800", width: 800, labels: ["Cant.", "Und.", "Producto", "P. Unit.", "Total"] }
            ]
        }
        function test_summary_columns_follow_the_screen_width(data) {
            // A tablet: the shortest side stays above a phone's.
            root.width = data.width
            root.height = 1000
            open()
            const labels = []
            for (let i = 0; i < 5; ++i) {
                const header = find("summaryHeader_" + i)
                if (header.visible)
                    labels.push(header.text)
            }
            compare(labels, data.labels)
        }

        function test_sales_note_totals_show_only_the_total() {
            open()
            const types = controller.documentTypes.map(t => t.id)
            verify(types.indexOf("80") >= 0 && types.indexOf("03") >= 0)
            mouseClick(find("documentType_" + types.indexOf("80")))
            compare(controller.selectedDocumentTypeId, "80")
            verify(!find("subtotalRow").visible)
            verify(!find("igvRow").visible)
            verify(find("totalRow").visible)
            mouseClick(find("documentType_" + types.indexOf("03")))
            compare(controller.selectedDocumentTypeId, "03")
            verify(find("subtotalRow").visible)
            verify(find("igvRow").visible)
            compare(findChild(find("totalRow"), "amount").text, "S/ " + screenPos().total.toFixed(2))
        }

        function test_phone_edits_with_the_keypad_and_has_no_summary() {
            root.width = 400
            root.height = 800
            open()
            verify(!find("saleSummary").visible)
            mouseClick(find("paymentChip_0"))
            tryCompare(host, "openCount", 1)
            const keypad = findChild(host.openDialogs[0].contentItem, "numericKeyboard")
            verify(keypad)
            verify(!find("paymentForm").editDialog.visible)
            compare(findChild(keypad, "keypadTitle").text.indexOf("Editar monto - Efectivo"), 0)
            mouseClick(findChild(keypad, "key_7"))
            mouseClick(findChild(keypad, "keypadAccept"))
            tryCompare(host, "openCount", 0)
            tryVerify(() => chipLabels()[0] === "Efectivo: S/7.00")
            compare(textOf("remainingText"), "Crédito: S/ " + (controller.totalAmount - 7).toFixed(2))
        }

        function test_paying_waits_then_offers_the_post_sale_dialog() {
            open()
            const stored = PaymentSupport.storedDocuments()
            const pay = payButton()
            const enabledSpy = createTemporaryObject(spyComponent, test, { target: pay, signalName: "enabledChanged" })
            const waitingSpy = createTemporaryObject(spyComponent, test, { target: find("processingDialog"), signalName: "openedChanged" })
            // A second press while the first runs stores nothing more.
            mouseClick(pay)
            mouseClick(pay)
            tryCompare(controller, "postSaleDialogOpen", true)
            compare(PaymentSupport.storedDocuments(), stored + 1)
            verify(enabledSpy.count >= 1, "the pay button was disabled while the sale was processed")
            verify(waitingSpy.count >= 1, "the waiting dialog showed")
            const dialog = find("postSaleDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "postSaleDocument").text, controller.soldDocumentLabel)
            verify(controller.soldDocumentLabel.indexOf("-") > 0)

            // "Nueva venta": back to the sale screen, the payment screen's
            // controller gone, the sold cart dropped.
            const pos = screenPos()
            mouseClick(findChild(dialog.contentItem, "postSaleNewSale"))
            compare(PaymentSupport.currentRoute(), "/pos")
            verify(!PaymentSupport.paymentRegistered())
            compare(pos.lines.cartItemCount, 0)
        }
        Component { id: spyComponent; SignalSpy {} }

        // A shop without document types: the form says so and "Pagar" is
        // off, so neither a click nor Enter pays; the cart stays.
        function test_without_a_document_type_pay_is_off() {
            open({ documentTypes: false })
            const stored = PaymentSupport.storedDocuments()
            const lines = screenPos().lines.cartItemCount
            verify(lines > 0)
            compare(controller.documentTypes.length, 0)
            tryVerify(() => findChild(view, "noDocumentTypesNotice") && findChild(view, "noDocumentTypesNotice").visible,
                      3000, "the form says there is no document type")
            const pay = payButton()
            verify(!pay.enabled, "\"Pagar\" is enabled without a document type")
            mouseClick(pay)
            pay.forceActiveFocus()
            keyClick(Qt.Key_Return)
            wait(50)
            verify(!controller.isProcessing)
            compare(PaymentSupport.storedDocuments(), stored)
            compare(screenPos().lines.cartItemCount, lines)
            compare(messages.count, 0)
        }

        function test_post_sale_share_and_print() {
            const printer = PaymentSupport.startPrinter()
            open({ printer: true })
            mouseClick(payButton())
            tryCompare(controller, "postSaleDialogOpen", true)
            const dialog = find("postSaleDialog")
            const label = controller.soldDocumentLabel
            const printedWithSale = PaymentSupport.printedBytes()
            verify(printedWithSale > 0, "direct printing sent the receipt")
            waitMessagesFree()

            mouseClick(findChild(dialog.contentItem, "postSalePrint"))
            tryVerify(() => PaymentSupport.printedBytes() > printedWithSale, 5000, "the receipt was printed again")

            waitMessagesFree()
            messages.clear()
            mouseClick(findChild(dialog.contentItem, "postSaleShare"))
            expectMessage("Ticket compartido correctamente")
            const shared = PaymentSupport.sharedFiles()
            compare(shared.length, 1)
            verify(shared[0].endsWith(label + ".pdf"), shared[0])
            // The post-sale dialog stays for the next step.
            verify(dialog.visible)
            verify(!controller.pdfDialogOpen)
        }

        function test_cancel_keeps_the_cart_data() {
            return [{ tag: "desktop", width: 1366, height: 900 }, { tag: "phone", width: 400, height: 800 }]
        }
        function test_cancel_keeps_the_cart(data) {
            root.width = data.width
            root.height = data.height
            open()
            const pos = screenPos()
            const lines = pos.lines.cartItemCount
            const stored = PaymentSupport.storedDocuments()
            mouseClick(find("paymentActions").cancelButton)
            compare(PaymentSupport.currentRoute(), "/pos")
            compare(pos.lines.cartItemCount, lines)
            compare(PaymentSupport.storedDocuments(), stored)
        }

        function test_issue_date_picked_in_the_calendar() {
            open()
            const before = controller.selectedDateText
            compare(textOf("issueDateText"), before)
            compare(textOf("issueDateRange"), "Rango permitido: " + controller.firstAllowedDateText + " hasta hoy")
            mouseClick(find("issueDateBox"))
            const picker = find("paymentForm").dateSection.picker
            tryCompare(picker, "opened", true)
            waitForItemPolished(findChild(picker.contentItem, "monthGrid"))
            waitForRendering(picker.contentItem)
            const first = controller.firstAllowedDate
            // The window's first day, in its month.
            if (picker.pickerState.shownMonth !== first.getMonth()) {
                mouseClick(findChild(picker.contentItem, "previousMonth"))
                waitForRendering(picker.contentItem)
            }
            const firstDay = findChild(picker.contentItem, "day_" + first.getDate())
            verify(firstDay)
            mouseClick(firstDay)
            mouseClick(findChild(picker.contentItem, "dateAccept"))
            tryCompare(picker, "visible", false)
            compare(controller.selectedDateText, controller.firstAllowedDateText)
            compare(textOf("issueDateText"), controller.firstAllowedDateText)
        }
    }
}
