import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "/splash": the animated logo, then the start-up's status line with its
// progress, a check mark when a step is done, or "Reintentar" when it
// failed; the shop-server hint; the branding footer. The sequence starts
// once the first frame is drawn.
Rectangle {
    id: root
    objectName: "splashScreen"

    required property SplashController controller
    // Branding of the application.
    property string creditText: "Desarrollado por Zorvane"
    property string productName: "Zorvane POS"

    // The controller's fields; the page may outlive its controller during
    // the exit transition, so each reads safely.
    readonly property bool failed: !!controller && controller.hasError
    readonly property bool done: !!controller && controller.isCompleted
    readonly property bool hinted: !!controller && controller.showServerHint
    readonly property string status: controller ? controller.statusMessage : ""
    readonly property real progress: controller ? controller.progress : 0
    readonly property bool pickerOpen: !!controller && !!controller.serverSelection

    property bool started: false

    color: Theme.surface

    function begin() {
        if (started || !controller || typeof controller.start !== "function")
            return
        started = true
        controller.start()
    }

    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onFrameSwapped() { root.begin() }
    }

    Flickable {
        id: flick
        objectName: "splashScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: content
            width: flick.width
            height: flick.contentHeight
            spacing: 0

            Item { Layout.preferredHeight: 60 }

            OrbitAnimation {
                objectName: "splashOrbit"
                readonly property real side: Math.max(200, Math.min(350, root.height * 0.45))
                Layout.preferredWidth: side
                Layout.preferredHeight: side
                Layout.alignment: Qt.AlignHCenter
                running: root.visible
            }

            Item { Layout.preferredHeight: 60 }

            // Failed: what went wrong, and try again.
            Text {
                objectName: "splashFailure"
                visible: root.failed && root.status !== ""
                text: root.status
                color: Theme.error
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.preferredWidth: Math.min(300, root.width - 32)
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 12
            }
            Button {
                id: retryButton
                objectName: "splashRetry"
                visible: root.failed
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 48
                leftPadding: 24
                rightPadding: 24
                // Enter tries again without reaching for the mouse.
                onVisibleChanged: if (visible) forceActiveFocus()
                Component.onCompleted: if (visible) forceActiveFocus()
                onClicked: root.controller.retryInitialization()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 24
                    color: Theme.error
                    opacity: retryButton.down ? 0.85 : 1
                    border.width: retryButton.visualFocus ? 2 : 0
                    border.color: Theme.primaryDark
                }
                contentItem: RowLayout {
                    spacing: 8
                    Icon {
                        name: "refresh"
                        color: Theme.surface
                        size: 20
                    }
                    Text {
                        text: "Reintentar"
                        color: Theme.surface
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
            }

            // Done: the check mark.
            Icon {
                objectName: "splashDone"
                visible: !root.failed && root.done
                name: "check-circle"
                size: 40
                color: Theme.primary
                Layout.alignment: Qt.AlignHCenter
            }

            // Working: the status line, the percentage and the bar.
            ColumnLayout {
                objectName: "splashProgress"
                visible: !root.failed && !root.done
                Layout.fillWidth: false
                Layout.preferredWidth: Math.min(300, root.width - 32)
                Layout.alignment: Qt.AlignHCenter
                spacing: 12

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Text {
                        objectName: "splashStatus"
                        text: (root.controller ? root.controller.displayMessage : "")
                        color: Theme.textSecondary
                        font.pixelSize: 14
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "splashPercent"
                        text: root.controller ? root.controller.progressText : ""
                        color: Theme.primary
                        font.pixelSize: 14
                        font.bold: true
                    }
                }

                // The bar: 8 pixels, rounded; while the progress is zero a
                // segment runs back and forth.
                Rectangle {
                    id: track
                    objectName: "splashBar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 8
                    radius: 4
                    color: Theme.skeletonBase
                    clip: true

                    readonly property bool indeterminate: root.progress <= 0

                    Rectangle {
                        objectName: "splashBarFill"
                        visible: !track.indeterminate
                        height: parent.height
                        radius: 4
                        color: Theme.primary
                        width: parent.width * Math.max(0, Math.min(1, root.progress))
                        Behavior on width { NumberAnimation { duration: 500 } }
                    }
                    Rectangle {
                        id: runner
                        visible: track.indeterminate
                        height: parent.height
                        width: parent.width * 0.3
                        radius: 4
                        color: Theme.primary
                        SequentialAnimation on x {
                            running: track.indeterminate && root.visible
                            loops: Animation.Infinite
                            NumberAnimation { from: -runner.width; to: track.width; duration: 1200; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 16 }

            Text {
                objectName: "splashHint"
                visible: root.hinted
                text: (root.controller ? root.controller.serverHint : "")
                color: Theme.textSecondary
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: 24 }

            // Footer: the credit in the darker grey, which reads on white.
            Text {
                objectName: "splashCredit"
                text: root.creditText
                color: Theme.textSecondary
                font.pixelSize: 11
                Layout.alignment: Qt.AlignHCenter
            }
            RowLayout {
                spacing: 6
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.bottomMargin: 24
                Rectangle {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    radius: 10
                    color: Theme.primary
                    Text {
                        anchors.centerIn: parent
                        text: "Z"
                        color: Theme.surface
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
                Text {
                    text: root.productName
                    color: Theme.primary
                    font.pixelSize: 18
                    font.bold: true
                }
            }
        }
    }

    // Client mode: the shop server to connect to, in the same dialog as
    // the sign-in screen's. It cannot be dismissed by a tap outside; a
    // choice or "Cancelar" closes it through the controller.
    Loader {
        objectName: "splashServerPicker"
        active: root.pickerOpen && root.Window.window !== null
        sourceComponent: ServerSelectionDialog {
            controller: root.controller.serverSelection
            Component.onCompleted: open()
        }
    }
}
