import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.PosCart

// The phone cart panel over a real sale-screen controller: what differs
// from the tablet panel, and the inline customer form handing its stored
// customer to the cart.
Item {
    id: root
    width: 400
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    readonly property var pos: PosCartSupport.controller

    Component {
        id: panelComponent
        PhoneCartPanel {
            width: root.width
            height: root.height * 0.7
            controller: root.pos
            searchDebounceMs: 10
            searchFocusDelayMs: 0
        }
    }

    TestCase {
        name: "PhoneCartPanel"
        when: windowShown

        property var panel

        function init() {
            PosCartSupport.resetCarts()
            PosCartSupport.setVirtualKeyboard(false)
            panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
        }

        function test_strip_and_grip_bar() {
            compare(findChild(panel, "cartChips").height, 50)
            const grip = findChild(panel, "cartGripBar")
            verify(grip.visible)
            compare(grip.width, 40)
            compare(grip.height, 4)
        }

        function test_scrolling_to_the_end_loads_the_next_page() {
            PosCartSupport.addCustomers("Cliente telefono ", 25)
            mouseClick(findChild(panel, "cartCustomerSelector"))
            tryVerify(() => !pos.customerList.isLoadingCustomers && pos.customerList.customers.length === 10)
            waitForRendering(panel)
            panel.customerSection.customerList.list.positionViewAtEnd()
            tryVerify(() => pos.customerList.customers.length === 20, 3000)
        }

        function test_inline_form_back_returns_to_the_list() {
            mouseClick(findChild(panel, "cartCustomerSelector"))
            mouseClick(findChild(panel, "customerListNew"))
            compare(panel.view, "form")
            verify(panel.customersController !== null)
            const form = findChild(panel, "cartInlineForm")
            verify(form.visible)
            panel.showCustomerForm = false
            compare(panel.view, "customers")
        }

        // A customer made in the cart's own form is stored and becomes the
        // cart's customer with its stored id (a name of this run only, so a
        // row of an earlier run cannot answer for it).
        function test_inline_form_stores_the_customer_and_hands_it_to_the_cart() {
            const stamp = String(Date.now() % 100000000).padStart(8, "1")
            const letters = stamp.split("").map(d => String.fromCharCode(65 + Number(d))).join("")
            const name = "CLIENTE MOVIL " + letters
            compare(PosCartSupport.customerRows(name), 0)
            mouseClick(findChild(panel, "cartCustomerSelector"))
            mouseClick(findChild(panel, "customerListNew"))
            compare(panel.view, "form")
            const c = panel.customersController
            tryVerify(() => !c.isLoading && c.form.identityDocumentTypes.length > 0)
            const form = findChild(panel, "cartCustomerForm")
            verify(form !== null)
            c.form.selectedDocumentTypeId = "1"
            const number = findChild(form, "customerNumber").field
            mouseClick(number)
            testSupport.typeText(number, stamp)
            compare(c.form.number.text, stamp)
            const nameField = findChild(form, "customerName").field
            mouseClick(nameField)
            testSupport.typeText(nameField, name.toLowerCase())
            mouseClick(findChild(form, "customerFormSave"))

            tryCompare(panel, "view", "normal", 5000)
            compare(PosCartSupport.customerRows(name), 1)
            const stored = PosCartSupport.storedCustomer(name)
            verify(stored.id > 0)
            const chosen = PosCartSupport.currentCustomer()
            compare(chosen.name, name)
            compare(chosen.id, stored.id)
            compare(chosen.number, stamp)
            // Not in the back office yet: no back-office id, never the
            // walk-in customer's.
            compare(chosen.remoteId, 0)
            compare(findChild(panel, "cartCustomerName").text, name)
        }

    }
}
