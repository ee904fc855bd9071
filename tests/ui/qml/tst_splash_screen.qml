import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import PosTest.Splash

// The start-up screen over a real controller: what each state shows, and
// "Reintentar" and the server picker reaching the controller.
Item {
    id: root
    width: 400
    height: 800

    Component {
        id: screenComponent
        SplashScreen { anchors.fill: parent }
    }

    Component {
        id: shortBox
        Item { width: 400; height: 300 }
    }

    TestCase {
        name: "SplashScreen"
        when: windowShown

        function cleanup() {
            SplashSupport.reset()
        }

        function item(screen, name) {
            const found = findChild(screen, name)
            verify(found, name)
            return found
        }

        // The screen starts the sequence once it is drawn.
        function test_working_state_shows_status_and_percentage() {
            const controller = SplashSupport.clientStart(false)
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            tryCompare(item(screen, "splashStatus"), "text", "Modo cliente. Buscando servidor local...")
            verify(item(screen, "splashProgress").visible)
            compare(item(screen, "splashPercent").text, "0%")
            verify(!item(screen, "splashBarFill").visible)
            verify(!item(screen, "splashRetry").visible)
            verify(!item(screen, "splashHint").visible)

            SplashSupport.setProgress(controller, 0.237)
            compare(item(screen, "splashPercent").text, "23%")
            verify(item(screen, "splashBarFill").visible)
            SplashSupport.setProgress(controller, 1)
            compare(item(screen, "splashPercent").text, "100%")
        }

        // A window 300 pixels high keeps the animation at 200 and scrolls.
        function test_short_window_scrolls() {
            const controller = SplashSupport.clientStart(false)
            const box = createTemporaryObject(shortBox, root)
            const screen = screenComponent.createObject(box, { controller: controller })
            compare(item(screen, "splashOrbit").height, 200)
            const scroll = item(screen, "splashScroll")
            verify(scroll.contentHeight > scroll.height)
        }

        // A failed first start shows its message and "Reintentar"; the
        // button (Enter here, a tap below) runs the controller's retry, which (no synchronisation
        // service) opens the branch list.
        function test_retry_button_calls_the_controller() {
            const controller = SplashSupport.failedFirstStart()
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            tryCompare(controller, "hasError", true)
            const retry = item(screen, "splashRetry")
            verify(retry.visible)
            compare(item(screen, "splashFailure").text,
                    "Error: Se necesita conexión a internet para la primera sincronización.")
            verify(!item(screen, "splashProgress").visible)
            verify(!item(screen, "splashDone").visible)

            // From the keyboard: the button holds the focus.
            tryCompare(retry, "activeFocus", true)
            keyClick(Qt.Key_Return)
            tryCompare(SplashSupport, "currentRoute", "/establishment-list")
        }

        // Client mode that gave up: the hint; "Reintentar" opens the server
        // picker, and the chosen server that does not answer is said.
        function test_client_failure_hint_and_server_picker() {
            const controller = SplashSupport.clientStart(true)
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            tryCompare(controller, "hasError", true)
            const hint = item(screen, "splashHint")
            verify(hint.visible)
            compare(hint.text, "Verifique que el servidor esté encendido\n y en la misma red WiFi")
            compare(item(screen, "splashFailure").text, "No se pudo encontrar el servidor local.")

            mouseClick(item(screen, "splashRetry"))
            const picker = item(screen, "splashServerPicker")
            tryCompare(picker, "opened", true)
            const field = findChild(picker.contentItem, "splashServerAddress")
            verify(field)
            field.text = "http://127.0.0.1:9"
            mouseClick(findChild(picker.contentItem, "splashServerConnect"))
            tryCompare(picker, "visible", false)
            tryCompare(controller, "hasError", true)
            compare(item(screen, "splashFailure").text, "No se pudo conectar al servidor seleccionado.")
            verify(item(screen, "splashHint").visible)
            compare(SplashSupport.currentRoute, "/splash")
        }
    }
}
