import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.People

// The customers screens over a real CustomersController and database file:
// the phone cards with infinite scrolling, the tablet table with its page
// selector and cell rules, deleting from the table, and the form screen's
// validation.
Item {
    id: root
    width: 800
    height: 1000

    Component {
        id: listComponent
        CustomersView { anchors.fill: parent }
    }
    Component {
        id: formComponent
        CustomerFormView { anchors.fill: parent }
    }

    SignalSpy { id: confirmSpy; target: Dialogs; signalName: "confirmRequested" }

    TestCase {
        name: "CustomersScreens"
        when: windowShown

        function cleanup() {
            Dialogs.hostAttached = false
            PeopleSupport.reset()
        }

        function sized(width, height) {
            root.width = width
            root.height = height
            Responsive.width = width
            Responsive.height = height
        }

        function started(count, extra) {
            const c = PeopleSupport.customers(count, extra || [])
            tryCompare(c, "isLoading", false)
            return c
        }

        function visibleNamed(item, name) {
            const found = []
            const walk = (node) => {
                if (!node)
                    return
                if (node.objectName === name && node.visible)
                    found.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            // In the order on screen.
            return found.sort((a, b) => a.mapToItem(root, 0, 0).y - b.mapToItem(root, 0, 0).y)
        }

        function test_phone_cards_scroll_for_more() {
            sized(400, 800)
            const c = started(25)
            const view = createTemporaryObject(listComponent, root, { controller: c })
            const grid = findChild(view, "customerCards")
            verify(grid)
            tryCompare(c.customers, "length", 10)
            // Near the end the next page is appended, then the last one.
            grid.contentY = grid.contentHeight - grid.height
            c.scrolled(grid.contentY - grid.originY, 0, grid.contentHeight - grid.height)
            tryCompare(c.customers, "length", 20)
            c.scrolled(2000, 0, 2000)
            tryCompare(c.customers, "length", 25)
            tryVerify(() => findChild(view, "customersToTop").visible)
            // Back to the top: the first ten again.
            mouseClick(findChild(view, "customersToTop"))
            tryCompare(c.customers, "length", 10)
            compare(c.customers[0].name, "CLIENTE 25")
        }

        function test_tablet_table_pages_and_cells() {
            sized(800, 1000)
            const c = started(25, [
                { name: "", number: "X1", identity_document_type_id: "0", telephone: "" },
                { name: "zoila", number: "20111111111", identity_document_type_id: "6", email: "z@correo.pe" }
            ])
            const view = createTemporaryObject(listComponent, root, { controller: c })
            const table = findChild(view, "customerTable")
            verify(table)
            tryVerify(() => visibleNamed(table, "customerRow").length === 10)
            waitForRendering(table)
            const pager = findChild(view, "customerPagination")
            verify(pager.visible)
            compare(c.totalPages, 3)

            // The two extra customers are the newest: the first rows.
            const names = visibleNamed(table, "customerRowName")
            compare(names[1].text, "zoila")
            const docs = visibleNamed(table, "customerRowDocument")
            compare(docs[0].text, "DOC")
            compare(docs[1].text, "RUC")
            const phones = visibleNamed(table, "customerRowTelephone")
            compare(phones[0].text, "")
            compare(phones[1].text, "-")
            compare(visibleNamed(table, "customerRowEmail")[1].text, "z@correo.pe")

            c.changePage(3)
            tryVerify(() => visibleNamed(table, "customerRow").length === 7)
        }

        // On a wide desktop the columns stretch to fill the card, but the
        // address keeps to 200 pixels on one line, cut with an ellipsis.
        function test_wide_table_caps_the_address() {
            sized(1920, 1080)
            const c = started(2, [{ name: "lejos", number: "40000009", identity_document_type_id: "1",
                                    address: "Av. Circunvalación del Golf Los Incas 1234, Urbanización Camacho, Santiago de Surco, Lima" }])
            const view = createTemporaryObject(listComponent, root, { controller: c })
            const table = findChild(view, "customerTable")
            tryVerify(() => visibleNamed(table, "customerRow").length === 3)
            const scroller = findChild(table, "customerTableScroller")
            const addresses = visibleNamed(table, "customerRowAddress")
            compare(addresses[0].width, 200)
            verify(addresses[0].truncated)
            compare(addresses[0].lineCount, 1)
            // The other columns take the rest: the table fills the card.
            verify(table.cell(0) > 220)
            fuzzyCompare(scroller.contentWidth, scroller.width, 1)
        }

        function test_exactly_one_page_has_no_selector() {
            sized(800, 1000)
            const c = started(10)
            const view = createTemporaryObject(listComponent, root, { controller: c })
            tryVerify(() => visibleNamed(findChild(view, "customerTable"), "customerRow").length === 10)
            verify(!findChild(view, "customerPagination").visible)
            compare(findChild(view, "listTitle").text, "Clientes")
        }

        function test_delete_from_the_table() {
            sized(1280, 900)
            const c = started(2)
            const view = createTemporaryObject(listComponent, root, { controller: c })
            const table = findChild(view, "customerTable")
            tryVerify(() => visibleNamed(table, "customerRowDelete").length === 2)
            // The actions column is the last one: scroll the table to it.
            const scroller = findChild(table, "customerTableScroller")
            scroller.contentX = scroller.contentWidth - scroller.width
            Dialogs.hostAttached = true
            confirmSpy.clear()
            mouseClick(visibleNamed(table, "customerRowDelete")[0])
            confirmSpy.wait(2000)
            compare(confirmSpy.signalArguments[0][1], "Eliminar Cliente")
            compare(confirmSpy.signalArguments[0][2], "¿Está seguro de que desea eliminar al cliente \"CLIENTE 02\"?")
            Dialogs.answerConfirm(confirmSpy.signalArguments[0][0], true)
            tryCompare(c.customers, "length", 1)
            const stored = PeopleSupport.storedCustomers().filter((p) => p.name === "CLIENTE 02")
            compare(stored[0].status, false)
        }

        function test_form_refuses_a_short_dni() {
            sized(800, 1000)
            const c = started(0)
            tryVerify(() => c.form.identityDocumentTypes.length === 5)
            c.toCustomerForm()
            const form = createTemporaryObject(formComponent, root, { controller: c })
            compare(findChild(form, "customerFormTitle").text, "Nuevo Cliente")
            c.form.selectedDocumentTypeId = "1"
            const number = findChild(form, "customerNumber").field
            mouseClick(number)
            testSupport.typeText(number, "4567891")
            const name = findChild(form, "customerName").field
            mouseClick(name)
            testSupport.typeText(name, "josé pérez")
            mouseClick(findChild(form, "customerFormSave"))
            tryCompare(c.form.number, "error", "Debe tener 8 dígitos")
            compare(c.form.number.text, "4567891")
            compare(PeopleSupport.storedCustomers().length, 0)

            // Type "4": no look-up, any number.
            c.form.selectedDocumentTypeId = "4"
            verify(!findChild(form, "customerLookup").visible)
            mouseClick(findChild(form, "customerFormSave"))
            tryVerify(() => PeopleSupport.storedCustomers().length === 1)
            compare(PeopleSupport.storedCustomers()[0].name, "JOSÉ PÉREZ")
        }
    }
}
