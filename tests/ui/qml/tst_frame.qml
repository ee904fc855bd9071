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
            Rectangle { objectName: "screenBody"; anchors.fill: parent; color: "#EEEEEE" }
        }
    }

    TestCase {
        name: "Frame"
        when: windowShown

        function init() {
            root.width = 400
            root.height = 800
        }

        // The frame of the documents' C.P.E entry, offline and without a
        // synchronisation service, in a router opened there.
        function documentsFrame() {
            FrameSupport.router("/documents", { mode: "electronic" })
            const layout = FrameSupport.frame({ route: "/documents", arguments: { mode: "electronic" },
                                                online: false, sync: false })
            return createTemporaryObject(frameComponent, root, { layout: layout })
        }

        function test_phone_and_wide_shapes() {
            const frame = documentsFrame()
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
            const frame = documentsFrame()
            const layout = frame.layout
            compare(layout.visibleMenuItems[0].title, "Regresar")
            compare(layout.selectedIndex, 1)
            // "N. Ventas" in the bottom bar.
            tryVerify(() => findChild(frame, "bottomEntry2") !== null)
            const notes = findChild(frame, "bottomEntry2")
            mouseClick(notes)
            compare(layout.selectedIndex, 2)
            const router = FrameSupport.router()
            compare(router.currentRoute, "/documents")
            compare(router.arguments().mode, "notes")

            // "Clientes" in the sidebar of a wide window.
            root.width = 1200
            root.height = 900
            tryVerify(() => findChild(frame, "sidebarEntry3") !== null)
            const customers = findChild(frame, "sidebarEntry3")
            tryVerify(() => customers.visible && customers.width > 0)
            mouseClick(customers)
            compare(router.currentRoute, "/customers")
            compare(layout.selectedIndex, 3)

            // The keyboard: a focused entry opens on Enter.
            const quotations = findChild(frame, "sidebarEntry4")
            quotations.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(router.currentRoute, "/quotations")
            compare(layout.selectedIndex, 4)

            // The pinned "Regresar" goes back to the sale screen.
            mouseClick(findChild(frame, "sidebarEntry0"))
            compare(router.currentRoute, "/pos")
        }

        // No user signed in: no menu at all.
        function test_no_menu_no_bars() {
            const frame = createTemporaryObject(frameComponent, root,
                                                { layout: FrameSupport.frame({ signedIn: false, sync: false }) })
            verify(!findChild(frame, "bottomBar").visible)
            compare(findChild(frame, "frameBody").height, 800 - findChild(frame, "navbar").height)
            root.width = 1200
            root.height = 900
            verify(!findChild(frame, "sidebar").visible)
            compare(findChild(frame, "frameBody").x, 0)
        }

        function test_version_entry_shows_help() {
            const frame = documentsFrame()
            const note = findChild(frame, "helpNote")
            verify(!note.visible)
            frame.layout.account.onUserMenuSelected("version")
            verify(note.visible)
        }

        function test_clock_and_badges_read_the_controller() {
            const frame = documentsFrame()
            root.width = 1200
            root.height = 900
            const time = findChild(frame, "clockTime")
            tryVerify(() => time.visible)
            compare(time.text, "09:05:03")
            compare(findChild(frame, "clockDate").text, "07/03/2025")
            compare(findChild(frame, "fullGreeting").text, "Buenos días, Ana Quispe")
            compare(findChild(frame, "connectionLabel").text, "Offline")
            // No synchronisation service: no sync button.
            verify(!findChild(frame, "syncButton").visible)
        }
    
        // On a phone a company name wider than its room takes two smaller
        // lines, whole, inside the bar; a tap shows both names whole.
        function test_phone_top_bar_long_names() {
            const frame = createTemporaryObject(frameComponent, root, { layout: FrameSupport.frame({
                establishmentName: "Tienda Principal - Av. Los Próceres 1234, San Juan de Lurigancho" }) })
            const bar = findChild(frame, "navbar")
            const company = findChild(frame, "companyName")
            const branch = findChild(frame, "establishmentName")
            waitForRendering(frame)
            tryCompare(company, "lineCount", 2)
            verify(!company.truncated, "company name cut")
            compare(company.font.pixelSize, 11)
            for (const label of [company, branch]) {
                const p = label.mapToItem(bar, 0, 0)
                verify(p.y >= 0 && p.y + label.height <= bar.height + 0.5,
                       label.objectName + " outside the bar: " + p.y + " + " + label.height)
            }
            const b = branch.mapToItem(bar, 0, 0)
            const c = company.mapToItem(bar, 0, 0)
            verify(b.y >= c.y + company.contentHeight - 0.5, "branch drawn over the company name")

            mouseClick(company)
            const tip = findChild(frame, "companyTip")
            tryCompare(tip, "visible", true)
            compare(tip.text, "Comercializadora Ñandú del Perú S.A.C.\nTienda Principal - Av. Los Próceres 1234, San Juan de Lurigancho")

            // Wider, one line of the usual size.
            root.width = 1200
            root.height = 900
            tryVerify(() => company.font.pixelSize === 14)
            compare(company.lineCount, 1)
        }
    }
}
