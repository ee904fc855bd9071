import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The picker fields: the closed field's text, the dialog over its list
// controller (no repository here: the all entry alone), choosing and
// cancelling.
Item {
    id: root
    width: 400
    height: 800

    Component {
        id: categoryComponent
        CategorySelectionDialog {
            property var chosen: []
            width: 300
            onSelected: row => chosen.push(row)
        }
    }
    Component {
        id: customerComponent
        CustomerSelectionDialog { width: 300 }
    }

    TestCase {
        name: "Pickers"
        when: windowShown

        function test_closed_field_texts() {
            const category = createTemporaryObject(categoryComponent, root)
            compare(findChild(category, "pickerValue").text, "Todas")
            category.value = { id: 7, name: "Bebidas" }
            compare(findChild(category, "pickerValue").text, "Bebidas")
            const customer = createTemporaryObject(customerComponent, root)
            compare(findChild(customer, "pickerValue").text, "Todos")
            compare(customer.label, "Cliente")
        }

        function test_choose_the_all_entry() {
            const field = createTemporaryObject(categoryComponent, root)
            mouseClick(findChild(field, "pickerField"))
            tryCompare(field.dialog, "opened", true)
            verify(field.controller)
            tryCompare(field.controller, "isLoading", false)
            compare(field.controller.items.length, 1)
            compare(field.controller.items[0].name, "Todas")
            const row = findChild(field.dialog.contentItem, "pickerRow0")
            verify(row)
            mouseClick(row)
            compare(field.chosen.length, 1)
            compare(field.chosen[0].id, 0)
            tryCompare(field.dialog, "visible", false)
            verify(field.controller === null)
        }

        function test_current_value_is_checked_by_its_text() {
            const field = createTemporaryObject(categoryComponent, root)
            field.value = { id: 0, name: "Todas" }
            mouseClick(findChild(field, "pickerField"))
            tryCompare(field.dialog, "opened", true)
            tryCompare(field.controller, "isLoading", false)
            const row = findChild(field.dialog.contentItem, "pickerRow0")
            verify(findChild(row, "pickerCheck").visible)
            field.value = { id: 5, name: "Bebidas" }
            verify(!findChild(row, "pickerCheck").visible)
            field.closeDialog()
        }

        function test_cancel_chooses_nothing() {
            const field = createTemporaryObject(categoryComponent, root)
            mouseClick(findChild(field, "pickerField"))
            tryCompare(field.dialog, "opened", true)
            const cancel = findChild(field.dialog.footer, "pickerCancel")
            mouseClick(cancel)
            tryCompare(field.dialog, "visible", false)
            compare(field.chosen.length, 0)
        }
    }
}
