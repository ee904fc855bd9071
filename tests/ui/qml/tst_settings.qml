import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.Settings

// The settings screen and the error-log viewer with the real controller
// that the settings route makes.
Item {
    id: root
    width: 800
    height: 1200

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component { id: settingsView; ConfigurationsView { anchors.fill: parent } }
    Component { id: logsView; ErrorLogsView { anchors.fill: parent } }

    TestCase {
        name: "Settings"
        when: windowShown

        // Opens the settings route again: a new controller that loads the
        // stored preferences.
        function freshController() {
            SettingsSupport.prepare(0)
            const controller = SettingsSupport.open()
            verify(controller)
            return controller
        }

        function expand(view, cardName) {
            const card = findChild(view, cardName)
            verify(card)
            mouseClick(findChild(card, "cardHeader"))
            tryCompare(card, "expanded", true)
            waitForRendering(view)
            return card
        }

        // Each case starts at the tablet size.
        function cleanup() {
            root.width = 800
            root.height = 1200
        }

        // The view is closed before its controller goes, as the route does.
        function close(view) {
            view.destroy()
            wait(0)
        }

        function test_a_switch_toggled_in_the_view_persists() {
            const controller = freshController()
            let view = settingsView.createObject(root, { controller: controller })
            let box = findChild(expand(view, "posCard"), "searchItemsWarehouseCheck")
            // Never stored: shown on, as the sale screen treats it.
            verify(box.checked)
            mouseClick(box)
            compare(controller.searchItemsWarehouse, false)
            verify(!box.checked)
            close(view)

            const next = freshController()
            compare(next.searchItemsWarehouse, false)
            view = settingsView.createObject(root, { controller: next })
            box = findChild(expand(view, "posCard"), "searchItemsWarehouseCheck")
            verify(!box.checked)
            // Back on; the box keeps following the controller after a click.
            mouseClick(box)
            verify(box.checked)
            compare(next.searchItemsWarehouse, true)
            close(view)
            compare(freshController().searchItemsWarehouse, true)
        }

        function test_contact_phone_typed_is_stored() {
            const controller = freshController()
            const view = settingsView.createObject(root, { controller: controller })
            const card = expand(view, "contactCard")
            const field = findChild(findChild(card, "contactPhoneField"), "inputField")
            mouseClick(field)
            keyClick(Qt.Key_9)
            keyClick(Qt.Key_8)
            compare(controller.contactPhone, "98")
            close(view)
            compare(freshController().contactPhone, "98")
        }

        // "Agregar" with blanks keeps the dialog open; a malformed address
        // closes it and adds nothing.
        function test_add_printer_dialog() {
            const controller = freshController()
            const view = settingsView.createObject(root, { controller: controller })
            const dialog = view.addPrinterDialog
            view.openAddPrinter()
            tryCompare(dialog, "opened", true)
            const field = findChild(findChild(dialog.contentItem, "printerAddressField"), "inputField")
            const accept = findChild(dialog.contentItem, "addPrinterAccept")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            compare(field.text, "  ")
            mouseClick(accept)
            verify(dialog.opened)
            field.text = "10.0.0.300"
            mouseClick(accept)
            tryCompare(dialog, "visible", false)
            compare(controller.printers.isPrinterBusy, false)
            compare(controller.printers.foundPrinters.length, 0)
            close(view)
        }

        // On a phone the found printers' names, with their addresses, are
        // shown whole beside the "Seleccionar" button.
        function test_printer_names_whole_on_a_phone() {
            root.width = 400
            root.height = 800
            const view = createTemporaryObject(settingsView, root, { controller: freshController() })
            view.openPrinters()
            const sheet = view.printersSheet
            tryCompare(sheet, "opened", true)
            const names = []
            const walk = (it) => {
                if (it.text !== undefined && String(it.text).startsWith("Impresora Red"))
                    names.push(it)
                for (let i = 0; i < it.children.length; ++i)
                    walk(it.children[i])
            }
            tryVerify(() => { names.length = 0; walk(sheet.contentItem); return names.length === 2 }, 5000)
            waitForRendering(sheet.contentItem)
            for (const name of names)
                verify(!name.truncated, "\"" + name.text + "\" cut at " + name.width)
            sheet.close()
        }

        // The views the routes name load from the module.
        function test_route_views_load() {
            for (const url of ["qrc:/Pos/Ui/settings/ConfigurationsView.qml", "qrc:/Pos/Ui/errorlogs/ErrorLogsView.qml"]) {
                const component = Qt.createComponent(url)
                compare(component.status, Component.Ready, url + " " + component.errorString())
            }
        }

        function test_server_cards_only_in_server_mode() {
            const view = createTemporaryObject(settingsView, root, { controller: freshController() })
            verify(!findChild(view, "serverCard").visible)
            verify(!findChild(view, "maintenanceCard").visible)
            verify(findChild(view, "syncCard").visible)
        }

        function test_empty_log_and_busy() {
            const controller = freshController()
            const view = createTemporaryObject(logsView, root, { controller: controller })
            const text = findChild(view, "logsText")
            compare(controller.errorLog.errorLogs, "")
            compare(text.text, "No hay logs disponibles.")
            verify(text.visible || findChild(view, "logsScroller").visible)
        }
    }
}
