import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The product add dialog as the user sees it: its starting texts, typing,
// "Agregar" and "Cancelar", and the locked price.
Item {
    id: root
    width: 800
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: dialogComponent
        ProductAddDialog {
            item: ({ name: "GASEOSA", description: "Gaseosa Inca 500 ml" })
            initialQuantity: 1
            initialPrice: 12.5
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "ProductAddDialog"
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

        function openDialog(properties) {
            const dialog = createTemporaryObject(dialogComponent, root, properties || {})
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function input(dialog, field) {
            return find(find(dialog.contentItem, field), "numberInput")
        }

        function test_starting_texts_and_title() {
            const dialog = openDialog()
            compare(find(dialog.contentItem, "dialogTitle").text, "Agregar Producto")
            compare(find(dialog.contentItem, "itemTitle").text, "Gaseosa Inca 500 ml")
            compare(input(dialog, "quantityField").text, "1.0")
            compare(input(dialog, "priceField").text, "12.50")
            verify(!find(find(dialog.contentItem, "priceField"), "permissionNote").visible)
        }

        function test_typed_comma_quantity_is_added() {
            const dialog = openDialog()
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "add" })
            const quantity = input(dialog, "quantityField")
            quantity.forceActiveFocus()
            quantity.selectAll()
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_Comma)
            keyClick(Qt.Key_5)
            compare(quantity.text, "2,5")
            mouseClick(find(dialog.contentItem, "addButton"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 2.5)
            compare(spy.signalArguments[0][1], 12.5)
            tryCompare(dialog, "visible", false)
        }

        function test_enter_on_price_adds() {
            const dialog = openDialog()
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "add" })
            const price = input(dialog, "priceField")
            price.forceActiveFocus()
            price.selectAll()
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Return)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][1], 12.5) // empty: the starting price
        }

        function test_cancel_adds_nothing() {
            const dialog = openDialog()
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "add" })
            mouseClick(find(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(spy.count, 0)
        }

        function test_locked_price() {
            const dialog = openDialog({ canEditPrice: false, useNumericKeyboard: true, initialPrice: 3.14159 })
            const priceField = find(dialog.contentItem, "priceField")
            const price = input(dialog, "priceField")
            verify(price.readOnly)
            compare(price.text, "3.14")
            verify(find(priceField, "permissionNote").visible)
            compare(find(priceField, "permissionNote").text, "No tienes permisos para modificar el precio")
            verify(!find(priceField, "keypadButton").visible)
            verify(find(find(dialog.contentItem, "quantityField"), "keypadButton").visible)
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "add" })
            mouseClick(find(dialog.contentItem, "addButton"))
            compare(spy.signalArguments[0][1], 3.14)
        }

        // The quotation form shows one dialog per product through bindings
        // that change together: the dialog may be shown before its starting
        // price arrives. The price shown is the product's all the same, for
        // a seller who may change it and for one who may not; a price the
        // user typed stays as typed.
        function test_price_arriving_after_the_dialog_shows() {
            const cases = [{ canEditPrice: true }, { canEditPrice: false }]
            for (const c of cases) {
                const dialog = createTemporaryObject(dialogComponent, root, { initialPrice: 0, canEditPrice: c.canEditPrice })
                for (const price of [4.1, 7.5]) {
                    dialog.visible = true
                    dialog.initialPrice = price
                    tryCompare(dialog, "opened", true)
                    compare(input(dialog, "priceField").text, price.toFixed(2), "locked: " + !c.canEditPrice)
                    const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "add" })
                    mouseClick(find(dialog.contentItem, "addButton"))
                    compare(spy.signalArguments[0][1], price)
                    tryCompare(dialog, "visible", false)
                    dialog.initialPrice = 0
                }
            }
            const dialog = createTemporaryObject(dialogComponent, root, { initialPrice: 0 })
            dialog.visible = true
            tryCompare(dialog, "opened", true)
            const price = input(dialog, "priceField")
            price.forceActiveFocus()
            price.selectAll()
            keyClick(Qt.Key_9)
            dialog.initialPrice = 5
            compare(price.text, "9")
        }
    }
}
