import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The customer list of the cart panels, on plain data: labels, colours,
// the empty text, the choice and the end of the list.
Item {
    id: root
    width: 800
    height: 600

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: listComponent
        CustomerList { width: 400; height: 500 }
    }
    Component { id: spyComponent; SignalSpy {} }

    function customers(count) {
        const out = []
        for (let i = 0; i < count; ++i)
            out.push({ id: i + 1, remoteId: i + 100, name: "Cliente " + (i + 1), number: "4000000" + i, identityDocumentTypeId: "1" })
        return out
    }

    TestCase {
        name: "CustomerList"
        when: windowShown

        function test_document_labels_data() {
            return [
                { tag: "walk-in", type: "0", number: "99999999", shown: "DOC: 99999999" },
                { tag: "dni", type: "1", number: "45879632", shown: "DNI: 45879632" },
                { tag: "ruc", type: "6", number: "20601234567", shown: "RUC: 20601234567" },
                { tag: "ce", type: "4", number: "001234567", shown: "CE: 001234567" },
                { tag: "passport", type: "7", number: "AB12345", shown: "PASAPORTE: AB12345" },
                { tag: "other", type: "B", number: "X1", shown: "DOC: X1" },
            ]
        }
        function test_document_labels(data) {
            const list = createTemporaryObject(listComponent, root, {
                customers: [{ id: 1, remoteId: 1, name: "Alguien", number: data.number, identityDocumentTypeId: data.type }] })
            waitForRendering(list)
            compare(findChild(list, "customerDocument").text, data.shown)
        }

        function test_ninth_customer_takes_the_first_colour_again() {
            const list = createTemporaryObject(listComponent, root, { customers: customers(9) })
            waitForRendering(list)
            const first = list.list.itemAtIndex(0).tone
            const second = list.list.itemAtIndex(1).tone
            list.list.positionViewAtEnd()
            const ninth = list.list.itemAtIndex(8)
            verify(ninth !== null)
            compare(ninth.tone, first)
            compare(first, Theme.primary)
            verify(second !== first)
        }

        function test_empty_list_says_so() {
            const list = createTemporaryObject(listComponent, root, { customers: [] })
            verify(findChild(list, "customerListEmpty").visible)
            compare(findChild(list, "customerListEmpty").text, "No se encontraron clientes")
        }

        function test_tap_and_enter_choose_the_customer() {
            const list = createTemporaryObject(listComponent, root, { customers: customers(3) })
            const chosen = createTemporaryObject(spyComponent, root, { target: list, signalName: "customerChosen" })
            waitForRendering(list)
            mouseClick(list.list.itemAtIndex(1))
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0].remoteId, 101)
            list.list.itemAtIndex(2).forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(chosen.signalArguments[1][0].name, "Cliente 3")
        }

        function test_reports_the_end_of_the_list() {
            const list = createTemporaryObject(listComponent, root, { customers: customers(30) })
            const nearEnd = createTemporaryObject(spyComponent, root, { target: list, signalName: "nearEnd" })
            waitForRendering(list)
            compare(nearEnd.count, 0)
            list.list.positionViewAtEnd()
            verify(nearEnd.count > 0)
        }
    }
}
