import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.SignIn

// The server selection dialog over its real state: the current server in
// the field, "Conectar" with an empty, a bad and a good address, Enter in
// the field, and "Cancelar".
Item {
    id: root
    width: 800
    height: 1200

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component { id: dialogComponent; ServerSelectionDialog {} }

    TestCase {
        name: "ServerDialog"
        when: windowShown

        function openDialog(current) {
            const state = SignInTestSupport.createServerSelection(current)
            const dialog = createTemporaryObject(dialogComponent, root, { controller: state })
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function child(dialog, name) {
            return findChild(dialog.contentItem, name)
        }

        function test_current_server_and_connect() {
            const dialog = openDialog("http://10.0.0.5:8080")
            const field = child(dialog, "manualAddressField")
            compare(field.text, "10.0.0.5:8080")
            mouseClick(child(dialog, "connectServerButton"))
            compare(SignInTestSupport.decisions(), 1)
            compare(SignInTestSupport.lastDecision(), "http://10.0.0.5:8080")
        }

        function test_empty_and_bad_addresses() {
            const dialog = openDialog("")
            const field = child(dialog, "manualAddressField")
            compare(field.text, "")
            mouseClick(child(dialog, "connectServerButton"))
            compare(SignInTestSupport.decisions(), 0)
            verify(dialog.opened)

            field.forceActiveFocus()
            for (const ch of "10.0.0.9/api") keyClick(ch)
            keyClick(Qt.Key_Return)
            compare(SignInTestSupport.decisions(), 0)
            verify(child(dialog, "manualAddressError").visible)

            field.selectAll()
            keyClick(Qt.Key_Backspace)
            verify(!child(dialog, "manualAddressError").visible)
            for (const ch of " caja-2:9090 ") keyClick(ch)
            keyClick(Qt.Key_Return)
            compare(SignInTestSupport.decisions(), 1)
            compare(SignInTestSupport.lastDecision(), "http://caja-2:9090")
        }

        function test_cancel() {
            const dialog = openDialog("http://10.0.0.5:8080")
            mouseClick(child(dialog, "cancelServerButton"))
            compare(SignInTestSupport.decisions(), 1)
            compare(SignInTestSupport.lastDecision(), "<cancelado>")
        }
    }
}
