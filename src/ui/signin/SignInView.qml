import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Pos.Ui

// The sign-in screen ("/sign-in"): two panes (form and banner) on tablets
// and in landscape, one scrolling column on phones in portrait.
Rectangle {
    id: root

    required property SignInController controller

    // Per cent of the window's width, height and diagonal (read as
    // properties, so bindings follow a resize).
    function wp(p) { return Responsive.width * p / 100 }
    function hp(p) { return Responsive.height * p / 100 }
    function dp(p) { return Math.sqrt(Responsive.width * Responsive.width + Responsive.height * Responsive.height) * p / 100 }

    readonly property bool twoPanes: Responsive.isTablet || Responsive.isLandscape
    readonly property bool active: StackView.status === StackView.Active || StackView.view === null

    objectName: "signInView"
    color: Theme.surface

    // A tap outside the fields drops the keyboard focus.
    TapHandler { onTapped: root.forceActiveFocus() }

    Component.onCompleted: form.focusFirst()

    // ---- two panes ------------------------------------------------------------
    Item {
        id: leftPane
        visible: root.twoPanes
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.twoPanes ? parent.width / 2 : parent.width

        Flickable {
            id: tabletScroll
            anchors.fill: parent
            anchors.leftMargin: root.wp(8) / 2
            anchors.rightMargin: anchors.leftMargin
            anchors.topMargin: root.hp(4)
            anchors.bottomMargin: root.hp(4)
            contentWidth: width
            contentHeight: Math.max(height, formHolder.implicitHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Item {
                id: formHolder
                width: tabletScroll.width
                height: tabletScroll.contentHeight
                implicitHeight: form.implicitHeight
            }
        }
    }

    Item {
        id: rightPane
        visible: root.twoPanes
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width / 2

        // The banner, cut to its shape.
        Canvas {
            id: banner
            objectName: "banner"
            anchors.fill: parent
            anchors.leftMargin: root.wp(2)
            anchors.rightMargin: root.wp(2)
            anchors.topMargin: root.hp(2)
            anchors.bottomMargin: root.hp(11)
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const w = width, h = height, r = 0.05 * w
                ctx.beginPath()
                ctx.moveTo(0, 2 * r)
                ctx.quadraticCurveTo(0, 0, 2 * r, 0)
                ctx.lineTo(w - 2 * r, 0)
                ctx.quadraticCurveTo(w, 0, w, 2 * r)
                ctx.lineTo(w, h - 3 * r)
                ctx.quadraticCurveTo(w, h, w - 4 * r, h)
                ctx.lineTo(2 * r, h)
                ctx.quadraticCurveTo(0, h, 0, h - 2 * r)
                ctx.closePath()
                const gradient = ctx.createLinearGradient(0, 0, w, h)
                gradient.addColorStop(0, Theme.primary)
                gradient.addColorStop(1, Theme.primaryDark)
                ctx.shadowColor = "rgba(0,0,0,0.25)"
                ctx.shadowBlur = 12
                ctx.fillStyle = gradient
                ctx.fill()
            }
            Column {
                anchors.centerIn: parent
                width: parent.width * 0.8
                spacing: 12
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Zorvane POS"
                    color: Theme.surface
                    font.pixelSize: Math.min(48, Math.max(24, root.dp(3.2)))
                    font.weight: Font.Black
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Ventas, caja y documentos de su tienda en un solo lugar."
                    color: Theme.textOnPrimaryMuted
                    font.pixelSize: Math.min(20, Math.max(14, root.dp(1.5)))
                }
            }
        }

        Column {
            objectName: "versionBlock"
            anchors.right: parent.right
            anchors.rightMargin: root.wp(4)
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.hp(2)
            spacing: 2
            Label {
                anchors.right: parent.right
                text: "v" + root.controller.appVersion
                font.weight: Font.Bold
                font.pixelSize: Math.min(18, Math.max(13, root.dp(1.6)))
                color: Theme.textDark
            }
            Label {
                anchors.right: parent.right
                text: root.controller.appName !== "" ? root.controller.appName : "Punto de venta"
                font.pixelSize: Math.min(14, Math.max(11, root.dp(1.3)))
                color: Theme.textSecondary
            }
        }
    }

    // ---- one column -----------------------------------------------------------
    Flickable {
        id: phoneScroll
        visible: !root.twoPanes
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: width
        contentHeight: Math.max(height, phoneHolder.implicitHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Item {
            id: phoneHolder
            width: phoneScroll.width
            height: phoneScroll.contentHeight
            implicitHeight: form.implicitHeight + 40
        }
    }

    Column {
        visible: !root.twoPanes
        anchors.right: parent.right
        anchors.rightMargin: root.wp(5)
        y: root.hp(85)
        spacing: 2
        Label {
            anchors.right: parent.right
            text: "v" + root.controller.appVersion
            font.weight: Font.Medium
            font.pixelSize: Math.max(12, root.dp(1.4))
            color: Theme.textSecondary
        }
        Label {
            anchors.right: parent.right
            text: root.controller.appName !== "" ? root.controller.appName : "Punto de venta"
            font.pixelSize: Math.max(10, root.dp(1.1))
            color: Theme.grey
        }
    }

    // The one form, moved between the two layouts.
    SignInForm {
        id: form
        controller: root.controller
        parent: root.twoPanes ? formHolder : phoneHolder
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (parent.height - implicitHeight) / 2)
        width: Math.min(root.twoPanes ? 400 : 320, parent.width, root.wp(Responsive.isTablet ? 50 : 80))
        maxWidth: root.twoPanes ? 400 : 320
    }

    ModeMenuButton {
        controller: root.controller
        anchors.right: root.twoPanes ? leftPane.right : parent.right
        anchors.rightMargin: root.wp(1)
        y: root.hp(root.twoPanes ? 2 : 5)
    }

    // The server selection dialog while the controller has it open.
    Loader {
        active: root.controller.server.serverSelection !== null && root.controller.server.serverSelection !== undefined
                && root.Window.window !== null
        sourceComponent: ServerSelectionDialog {
            controller: root.controller.server.serverSelection
            Component.onCompleted: open()
        }
    }
}
