import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.CashCustomers

// The customer form's body over a real CustomersController and database
// file: the cart's inline layout creating a customer and handing it on, a
// refused save keeping what was typed, and the wide layout.
Item {
    id: root
    width: 1000
    height: 900

    Component {
        id: formComponent
        CustomerFormContent { width: root.width - 40; x: 20; y: 10 }
    }

    SignalSpy { id: savedSpy; signalName: "saved" }
    SignalSpy { id: backSpy; signalName: "backRequested" }

    TestCase {
        name: "CustomerForm"
        when: windowShown

        function init() {
            Responsive.width = root.width
            Responsive.height = root.height
        }

        function cleanup() {
            savedSpy.clear()
            backSpy.clear()
            CashCustomersSupport.reset()
        }

        function startedController(inlineForm) {
            const c = CashCustomersSupport.customers(inlineForm)
            tryCompare(c, "isLoading", false)
            tryVerify(() => c.form.identityDocumentTypes.length === 5 && c.form.personTypes.length === 2)
            c.clearForm()
            return c
        }

        function makeForm(c, props) {
            const form = createTemporaryObject(formComponent, root, Object.assign({ controller: c }, props || {}))
            verify(form)
            savedSpy.target = form
            backSpy.target = form
            return form
        }

        function typeInto(form, name, text) {
            const input = findChild(form, name).field
            mouseClick(input)
            testSupport.typeText(input, text)
        }

        function test_inline_creation_hands_on_the_customer() {
            const c = startedController(true)
            const form = makeForm(c, { isInline: true })
            compare(findChild(form, "customerFormTitle").text, "Nuevo Cliente")
            compare(findChild(form, "customerFormSave").text, "")
            compare(c.form.selectedDocumentTypeId, "6")
            verify(findChild(form, "customerLookup").visible)
            // Inline, the number sits under the type.
            const type = findChild(form, "customerDocumentType")
            const number = findChild(form, "customerNumber")
            compare(type.mapToItem(form, 0, 0).x, number.mapToItem(form, 0, 0).x)

            c.form.selectedDocumentTypeId = "1"
            typeInto(form, "customerNumber", "4567891")
            compare(findChild(form, "customerDigitsHint").text, "Faltan 1 dígitos")
            keyClick(Qt.Key_2)
            compare(c.form.number.text, "45678912")
            typeInto(form, "customerName", "josé pérez")
            mouseClick(findChild(form, "customerFormSave"))
            savedSpy.wait(3000)
            const customer = savedSpy.signalArguments[0][0]
            verify(customer.id > 0)
            compare(customer.name, "JOSÉ PÉREZ")
            compare(customer.number, "45678912")
            compare(customer.identityDocumentTypeId, "1")
            const stored = CashCustomersSupport.storedCustomers()
            compare(stored.length, 1)
            compare(stored[0].id, customer.id)
            // Emptied for the next one.
            compare(c.form.number.text, "")

            // Inline, the back arrow only reports.
            mouseClick(findChild(form, "customerFormBack"))
            compare(backSpy.count, 1)
        }

        function test_refused_save_keeps_what_was_typed() {
            const c = startedController(true)
            const form = makeForm(c, { isInline: true })
            typeInto(form, "customerNumber", "123")
            mouseClick(findChild(form, "customerFormSave"))
            wait(50)
            compare(savedSpy.count, 0)
            compare(c.form.number.error, "Debe tener 11 dígitos")
            compare(c.form.name.error, "Nombre inválido")
            compare(findChild(findChild(form, "customerNumber"), "inputError").text, "Debe tener 11 dígitos")
            compare(findChild(form, "customerNumber").text, "123")
            compare(CashCustomersSupport.storedCustomers().length, 0)
        }

        function test_wide_layout_and_optional_panel() {
            const c = startedController(false)
            const form = makeForm(c)
            compare(findChild(form, "customerFormSave").text, "Guardar")
            const type = findChild(form, "customerDocumentType")
            const number = findChild(form, "customerNumber")
            verify(number.mapToItem(form, 0, 0).x > type.mapToItem(form, 0, 0).x + 100)
            const fields = findChild(form, "customerOptionalFields")
            verify(!fields.visible)
            mouseClick(findChild(form, "customerOptionalToggle"))
            verify(c.form.isOptionalExpanded)
            verify(fields.visible)
            const email = findChild(form, "customerEmail")
            const phone = findChild(form, "customerTelephone")
            verify(phone.mapToItem(form, 0, 0).x > email.mapToItem(form, 0, 0).x)
            c.form.isEditing = true
            compare(findChild(form, "customerFormTitle").text, "Editar Cliente")
        }
    }
}
