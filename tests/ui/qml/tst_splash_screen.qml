import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import PosTest.Splash

// The start-up screen over a real controller: what each state shows, and
// "Reintentar" and the shared server selection dialog reaching the
// controller.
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

        // The small grey credit of the footer reads on the white (4.5 to 1).
        function test_footer_credit_reads_on_white() {
            const controller = SplashSupport.clientStart(false)
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            const texts = []
            const walk = (it) => {
                if (it.text === screen.creditText)
                    texts.push(it)
                for (let i = 0; i < it.children.length; ++i)
                    walk(it.children[i])
            }
            walk(screen)
            compare(texts.length, 1)
            const lum = (c) => {
                const f = (v) => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
                return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b)
            }
            const a = lum(texts[0].color), b = lum(screen.color)
            const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
            verify(ratio >= 4.5, "credit at " + ratio.toFixed(2) + " to 1")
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

        // Client mode that gave up, its "Reintentar" pressed: the shared
        // server selection dialog, open over the screen.
        function openPicker(screen, controller) {
            tryCompare(controller, "hasError", true)
            mouseClick(item(screen, "splashRetry"))
            const loader = item(screen, "splashServerPicker")
            tryVerify(() => loader.item && loader.item.opened)
            return loader.item
        }

        function typeAddress(dialog, text) {
            const field = findChild(dialog.contentItem, "manualAddressField")
            verify(field)
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const ch of text)
                keyClick(ch)
        }

        // Client mode that gave up: the hint; "Reintentar" opens the server
        // picker; an address with a path is refused there; the chosen server
        // that does not answer is said.
        function test_client_failure_hint_and_server_picker() {
            const controller = SplashSupport.clientStart(true)
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            tryCompare(controller, "hasError", true)
            const hint = item(screen, "splashHint")
            verify(hint.visible)
            compare(hint.text, "Verifique que el servidor esté encendido\n y en la misma red WiFi")
            compare(item(screen, "splashFailure").text, "No se pudo encontrar el servidor local.")

            const dialog = openPicker(screen, controller)
            typeAddress(dialog, "127.0.0.1:9/api")
            mouseClick(findChild(dialog.contentItem, "connectServerButton"))
            verify(dialog.opened)
            verify(findChild(dialog.contentItem, "manualAddressError").visible)
            compare(SplashSupport.lastKnownServer(), "")

            typeAddress(dialog, "127.0.0.1:9")
            keyClick(Qt.Key_Return)
            tryCompare(controller, "serverSelectionOpen", false)
            compare(SplashSupport.lastKnownServer(), "http://127.0.0.1:9")
            tryCompare(controller, "hasError", true)
            compare(item(screen, "splashFailure").text, "No se pudo conectar al servidor seleccionado.")
            verify(item(screen, "splashHint").visible)
            compare(SplashSupport.currentRoute, "/splash")
        }

        // "Cancelar" closes the picker and brings "Reintentar" back.
        function test_cancelling_the_picker_offers_retry_again() {
            const controller = SplashSupport.clientStart(true)
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            const dialog = openPicker(screen, controller)
            verify(!item(screen, "splashRetry").visible)
            mouseClick(findChild(dialog.contentItem, "cancelServerButton"))
            tryCompare(controller, "serverSelectionOpen", false)
            tryVerify(() => item(screen, "splashRetry").visible)
            verify(item(screen, "splashHint").visible)
            compare(SplashSupport.lastKnownServer(), "")
        }
    }
}
