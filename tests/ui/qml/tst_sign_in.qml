import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.SignIn

// The sign-in screen with its real controller against the back-office
// double: the mode switch, the fields and their checks, the password eye,
// the layouts by window shape, and signing in from the keyboard.
Item {
    id: root
    width: 400
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component { id: viewComponent; SignInView { anchors.fill: parent } }

    TestCase {
        name: "SignIn"
        when: windowShown

        function init() {
            root.width = 400
            root.height = 800
        }

        function openScreen(mode) {
            const controller = SignInTestSupport.createController(mode)
            const view = createTemporaryObject(viewComponent, root, { controller: controller })
            verify(view)
            // Opening has loaded the mode and the remembered values.
            tryCompare(controller, "selectedMode", mode)
            wait(20)
            return view
        }

        function field(view, name) {
            return findChild(view, name)
        }

        function typeInto(input, text) {
            input.field.forceActiveFocus()
            for (const ch of text)
                keyClick(ch)
        }

        function test_mode_menu_switches_the_first_field() {
            const view = openScreen(2)
            const customer = field(view, "customerField")
            compare(customer.label, "Subdominio")
            compare(customer.hint, "Ingrese su subdominio")
            typeInto(customer, "tienda")
            compare(view.controller.customer.text, "tienda")

            mouseClick(findChild(view, "modeMenuButton"))
            const menu = findChild(view, "modeMenu")
            tryCompare(menu, "opened", true)
            const cliente = menu.itemAt(1)
            compare(cliente.text, "Cliente")
            mouseClick(cliente)
            compare(view.controller.selectedMode, 1)
            compare(SignInTestSupport.storedMode(), 1)
            compare(customer.label, "Servidor local")
            compare(customer.text, "tienda")
            // No server chosen yet: no server line.
            verify(!findChild(view, "serverLine").visible)
            verify(findChild(view, "serverQrButton").visible)

            mouseClick(findChild(view, "modeMenuButton"))
            tryCompare(menu, "opened", true)
            mouseClick(menu.itemAt(0))
            compare(view.controller.selectedMode, 0)
            compare(customer.label, "Subdominio")
        }

        function test_field_checks_show_under_the_fields() {
            const view = openScreen(0)
            typeInto(field(view, "customerField"), "mi tienda")
            typeInto(field(view, "passwordField"), "   ")
            mouseClick(findChild(view, "signInButton"))
            compare(findChild(field(view, "customerField"), "inputError").text, "Subdominio no válido")
            compare(findChild(field(view, "passwordField"), "inputError").text, "Contraseña inválida")
            compare(SignInTestSupport.loginRequests(), 0)
            compare(SignInTestSupport.currentRoute(), "/sign-in")
        }

        function test_password_eye() {
            const view = openScreen(0)
            const input = field(view, "passwordField").field
            compare(input.echoMode, TextInput.Password)
            mouseClick(findChild(view, "passwordEyeButton"))
            compare(input.echoMode, TextInput.Normal)
            mouseClick(findChild(view, "passwordEyeButton"))
            compare(input.echoMode, TextInput.Password)
        }

        function test_layout_by_window_shape_data() {
            return [
                { tag: "phone portrait", w: 400, h: 800, twoPanes: false },
                { tag: "short and wide", w: 800, h: 450, twoPanes: true },
                { tag: "tablet portrait", w: 800, h: 1200, twoPanes: true },
                { tag: "desktop portrait", w: 1000, h: 1400, twoPanes: false },
                { tag: "desktop landscape", w: 1920, h: 1080, twoPanes: true }
            ]
        }
        function test_layout_by_window_shape(data) {
            root.width = data.w
            root.height = data.h
            const view = openScreen(0)
            compare(view.twoPanes, data.twoPanes)
            compare(findChild(view, "banner").visible, data.twoPanes)
            verify(field(view, "customerField").visible)
        }

        // Keyboard only: Enter moves from field to field and signs in; the
        // user name is completed with the subdomain.
        function test_sign_in_from_the_keyboard() {
            const view = openScreen(0)
            tryVerify(() => field(view, "customerField").field.activeFocus)
            for (const ch of "tienda") keyClick(ch)
            keyClick(Qt.Key_Return)
            verify(field(view, "usernameField").field.activeFocus)
            for (const ch of "caja1") keyClick(ch)
            keyClick(Qt.Key_Return)
            verify(field(view, "passwordField").field.activeFocus)
            for (const ch of "clave-1") keyClick(ch)
            keyClick(Qt.Key_Return)
            // A press while signing in does nothing.
            verify(view.controller.loading)
            verify(!findChild(view, "signInButton").enabled)
            mouseClick(findChild(view, "signInButton"))
            tryVerify(() => SignInTestSupport.currentRoute() === "/splash", 5000)
            compare(SignInTestSupport.loginRequests(), 1)
            compare(SignInTestSupport.lastLoginUser(), "caja1@tienda.pe")
            compare(field(view, "usernameField").text, "caja1@tienda.pe")
        }
    }
}
