import QtQuick
import QtQuick.Controls
import Pos.Ui

// The frame of every main screen: the top bar, then the screen's body with
// the side menu at its left (tablet and desktop) or the bottom bar under it
// (phone). The shape follows the window at every resize.
FocusScope {
    id: root

    required property LayoutController layout
    // The screen's body goes here.
    default property alias body: bodyHolder.data
    readonly property bool phone: Responsive.isPhone
    readonly property alias navbar: navbar

    NavbarView {
        id: navbar
        objectName: "navbar"
        layout: root.layout
        // Without a frame controller (a screen shown on its own) the body
        // takes the whole page.
        visible: root.layout !== null && root.layout !== undefined
        anchors.top: parent.top
        width: parent.width
        height: visible ? implicitHeight : 0
        z: 2
    }

    SidebarView {
        id: sidebar
        objectName: "sidebar"
        layout: root.layout
        visible: !root.phone && entries.length > 0
        anchors.top: navbar.bottom
        anchors.bottom: parent.bottom
        width: visible ? implicitWidth : 0
        z: 1
    }

    Item {
        id: bodyHolder
        objectName: "frameBody"
        anchors.top: navbar.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
    }

    MobileBottomNavBar {
        id: bottomBar
        objectName: "bottomBar"
        layout: root.layout
        visible: root.phone && entries.length > 0
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
        z: 1
    }

    // The logout spinner: nothing else can be touched while it runs.
    Rectangle {
        objectName: "logoutSpinner"
        anchors.fill: parent
        visible: root.layout ? root.layout.account.isLoggingOut : false
        color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.4)
        z: 10
        MouseArea { anchors.fill: parent }
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }

    // The help note at the top, for 3 s.
    Rectangle {
        id: helpNote
        objectName: "helpNote"
        visible: helpTimer.running
        z: 11
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 24, 420)
        height: helpColumn.implicitHeight + 20
        radius: 10
        color: Theme.helpBackground
        Column {
            id: helpColumn
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            width: parent.width - 28
            spacing: 2
            Text { text: "Ayuda"; font.bold: true; font.pixelSize: 14; color: Theme.helpText }
            Text { text: "Centro de ayuda abierto"; font.pixelSize: 13; color: Theme.helpText }
        }
        Timer { id: helpTimer; interval: 3000 }
    }

    Connections {
        target: root.layout
        ignoreUnknownSignals: true
        function onFocusDropRequested() { root.forceActiveFocus() }
    }

    Connections {
        target: root.layout ? root.layout.account : null
        function onHelpRequested() { helpTimer.restart() }
    }
}
