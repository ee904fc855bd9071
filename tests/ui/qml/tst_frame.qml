import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Test.Frame

// The frame with a real layout controller and router: phone and wide
// shapes follow the size, and a tapped entry switches the section.
Item {
    id: root
    width: 400
    height: 800

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component {
        id: frameComponent
        ResponsiveLayout {
            anchors.fill: parent
            layout: FrameSupport.layout
            Rectangle { objectName: "screenBody"; anchors.fill: parent; color: "#EEEEEE" }
        }
    }

    Component {
        id: emptyFrameComponent
        ResponsiveLayout {
            anchors.fill: parent
            layout: FrameSupport.emptyLayout
        }
    }

    TestCase {
        name: "Frame"
        when: windowShown

        function init() {
            root.width = 400
            root.height = 800
        }

        function test_phone_and_wide_shapes() {
            const frame = createTemporaryObject(frameComponent, root)
            const sidebar = findChild(frame, "sidebar")
            const bottomBar = findChild(frame, "bottomBar")
            const body = findChild(frame, "frameBody")
            verify(Responsive.isPhone)
            verify(bottomBar.visible)
            verify(!sidebar.visible)
            compare(bottomBar.height, 60)
            compare(body.y + body.height, bottomBar.y)
            compare(body.x, 0)

            root.width = 1200
            root.height = 900
            verify(Responsive.isDesktop)
            tryCompare(sidebar, "visible", true)
            verify(!bottomBar.visible)
            compare(sidebar.width, 1200 * 0.09)
            compare(body.x, sidebar.width)
            compare(body.y + body.height, 900)

            root.width = 800
            root.height = 1200
            verify(Responsive.isTablet)
            compare(sidebar.width, 84) // 7 % would leave 56 pixels

            root.width = 400
            root.height = 800
            tryCompare(bottomBar, "visible", true)
            verify(!sidebar.visible)
        }

        function test_tap_switches_section() {
            const frame = createTemporaryObject(frameComponent, root)
            const layout = FrameSupport.layout
            compare(layout.visibleMenuItems[0].title, "Regresar")
            compare(layout.selectedIndex, 1)
            // "N. Ventas" in the bottom bar.
            tryVerify(() => findChild(frame, "bottomEntry2") !== null)
            const notes = findChild(frame, "bottomEntry2")
            mouseClick(notes)
            compare(layout.selectedIndex, 2)
            compare(FrameSupport.router.currentRoute, "/documents")
            compare(FrameSupport.router.arguments().mode, "notes")

            // "Clientes" in the sidebar of a wide window.
            root.width = 1200
            root.height = 900
            tryVerify(() => findChild(frame, "sidebarEntry3") !== null)
            const customers = findChild(frame, "sidebarEntry3")
            tryVerify(() => customers.visible && customers.width > 0)
            mouseClick(customers)
            compare(FrameSupport.router.currentRoute, "/customers")
            compare(layout.selectedIndex, 3)

            // The keyboard: a focused entry opens on Enter.
            const quotations = findChild(frame, "sidebarEntry4")
            quotations.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(FrameSupport.router.currentRoute, "/quotations")
            compare(layout.selectedIndex, 4)

            // The pinned "Regresar" goes back to the sale screen.
            mouseClick(findChild(frame, "sidebarEntry0"))
            compare(FrameSupport.router.currentRoute, "/pos")
        }

        function test_no_menu_no_bars() {
            const frame = createTemporaryObject(emptyFrameComponent, root)
            verify(!findChild(frame, "bottomBar").visible)
            compare(findChild(frame, "frameBody").height, 800 - findChild(frame, "navbar").height)
            root.width = 1200
            root.height = 900
            verify(!findChild(frame, "sidebar").visible)
            compare(findChild(frame, "frameBody").x, 0)
        }

        function test_version_entry_shows_help() {
            const frame = createTemporaryObject(frameComponent, root)
            const note = findChild(frame, "helpNote")
            verify(!note.visible)
            FrameSupport.layout.account.onUserMenuSelected("version")
            verify(note.visible)
        }

        function test_clock_and_badges_read_the_controller() {
            const frame = createTemporaryObject(frameComponent, root)
            root.width = 1200
            root.height = 900
            const time = findChild(frame, "clockTime")
            tryVerify(() => time.visible)
            compare(time.text, FrameSupport.layout.clock.currentTime)
            compare(findChild(frame, "connectionLabel").text, "Offline")
            // No synchronisation service: no sync button.
            verify(!findChild(frame, "syncButton").visible)
        }
    }
}
