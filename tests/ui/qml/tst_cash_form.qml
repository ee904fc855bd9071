import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.CashCustomers

// The cash-opening form over a real CashesController and database file:
// what a cashier and an administrator see, opening a session with the
// mouse and the keyboard, a refused balance, cancelling, the offline notice.
Item {
    id: root
    width: 900
    height: 800

    Component {
        id: formComponent
        CashFormModal { anchors.centerIn: parent }
    }

    SignalSpy { id: savedSpy; signalName: "saved" }
    SignalSpy { id: cancelledSpy; signalName: "cancelled" }
    SignalSpy { id: closeSpy; signalName: "closeRequested" }

    TestCase {
        name: "CashForm"
        when: windowShown

        function init() {
            Responsive.width = root.width
            Responsive.height = root.height
        }

        function cleanup() {
            root.width = 900
            root.height = 800
            savedSpy.clear()
            cancelledSpy.clear()
            closeSpy.clear()
            CashCustomersSupport.reset()
        }

        function startedController(admin, offline) {
            const c = CashCustomersSupport.cashes(admin, offline)
            tryCompare(c, "isLoading", false)
            tryVerify(() => c.staff.userNames.length === 3)
            tryCompare(c, "isAdmin", admin)
            return c
        }

        function makeForm(c, props) {
            const form = createTemporaryObject(formComponent, root, Object.assign({ controller: c }, props || {}))
            verify(form)
            savedSpy.target = form
            cancelledSpy.target = form
            closeSpy.target = form
            return form
        }

        function test_cashier_opens_a_session() {
            const c = startedController(false, true)
            c.form.prepareForm()
            const form = makeForm(c, { isOverlay: true })
            compare(findChild(form, "cashFormTitle").text, "Aperturar Caja")
            compare(findChild(form, "cashFormSave").text, "Aperturar")
            // A cashier cannot change the user.
            verify(findChild(form, "cashUserFixed").visible)
            verify(!findChild(form, "cashUserPicker").visible)
            compare(findChild(form, "cashUserText").text, "Mario Soto")
            compare(findChild(form, "cashBalanceText").text, "0")
            verify(!findChild(form, "cashOfflineWarning").visible)

            const reference = findChild(form, "cashReferenceField").field
            mouseClick(reference)
            testSupport.typeText(reference, "R-7")
            compare(c.form.referenceNumber.text, "R-7")
            // Enter in the reference field saves.
            keyClick(Qt.Key_Return)
            savedSpy.wait(3000)
            compare(savedSpy.signalArguments[0][0], 1)
            compare(closeSpy.count, 0) // an overlay never asks to close
            compare(CashCustomersSupport.storedCashes(), 1)
            compare(c.form.user.text, "")
        }

        function test_refused_balance_keeps_the_form() {
            const c = startedController(false, false)
            c.form.prepareForm()
            const form = makeForm(c)
            c.form.beginningBalance.text = "-10"
            mouseClick(findChild(form, "cashFormSave"))
            tryCompare(c, "isBusy", false)
            wait(50)
            compare(savedSpy.count, 0)
            compare(closeSpy.count, 0)
            compare(c.form.beginningBalance.error, "El saldo inicial debe ser un número válido")
            compare(findChild(form, "cashBalanceText").text, "-10")
            compare(CashCustomersSupport.storedCashes(), 0)
        }

        function test_administrator_picks_and_cancels() {
            const c = startedController(true, false)
            c.form.prepareForm()
            const form = makeForm(c)
            const picker = findChild(form, "cashUserPicker")
            verify(picker.visible)
            verify(!findChild(form, "cashUserFixed").visible)
            compare(picker.label, "Usuario *")
            compare(picker.combo.displayText, "Mario Soto")
            compare(picker.options.length, 3)
            picker.chosen("Ana Ríos")
            compare(c.form.user.text, "Ana Ríos")

            mouseClick(findChild(form, "cashFormCancel"))
            compare(cancelledSpy.count, 1)
            compare(closeSpy.count, 1)
            compare(c.form.user.text, "")
            compare(c.form.beginningBalance.text, "")

            // The close icon does the same.
            mouseClick(findChild(form, "cashFormClose"))
            compare(cancelledSpy.count, 2)
        }

        function test_offline_notice() {
            const c = startedController(false, true)
            c.form.prepareForm()
            const form = makeForm(c, { isOverlay: true })
            const notice = findChild(form, "cashOfflineWarning")
            verify(!notice.visible)
            form.showOfflineWarning = true
            verify(notice.visible)
            form.showOfflineWarning = false
            c.form.openCashForm()
            tryCompare(c.form, "cashFormDialogOpen", true)
            verify(c.form.showOfflineWarning)
            verify(notice.visible)
        }

        // On a phone the offline notice pushes the reference box below the
        // fold: a cue says so, and pressing it brings the box into view.
        function test_phone_offline_reference_reachable() {
            root.width = 400
            root.height = 800
            Responsive.width = 400
            Responsive.height = 800
            const c = startedController(false, true)
            c.form.prepareForm()
            const form = makeForm(c, { isOverlay: true, showOfflineWarning: true })
            waitForRendering(form)
            const reference = findChild(form, "cashReferenceField")
            const cue = findChild(form, "cashFormMoreBelow")
            const inView = () => {
                const p = reference.mapToItem(form, 0, 0)
                const top = cue.parent.mapToItem(form, 0, 0).y
                return p.y + reference.height <= top + cue.parent.height + 0.5
            }
            if (!inView()) {
                verify(cue.visible, "the reference box is below the fold with no cue")
                mouseClick(findChild(form, "cashFormMoreButton"))
                tryVerify(inView)
                tryCompare(cue, "visible", false)
            }
        }
    }
}
