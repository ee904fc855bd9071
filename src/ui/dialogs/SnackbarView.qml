import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The floating message at the top of the window: at most 400 wide, 20 away
// from the edges, shown for a while, swiped away sideways.
Item {
    id: root

    property string title
    property string message
    property int type: 0
    property color backgroundColor: Theme.error
    readonly property bool showing: card.visible && state === "shown"
    readonly property var icons: ["error", "check-circle", "warning", "info"]

    anchors.fill: parent

    function show(title, message, type, color) {
        root.title = title
        root.message = message
        root.type = type
        root.backgroundColor = color
        card.x = Qt.binding(function() { return (root.width - card.width) / 2 })
        hideTimer.restart()
        root.state = ""
        root.state = "shown"
    }
    function hide() {
        hideTimer.stop()
        root.state = ""
    }

    Timer {
        id: hideTimer
        interval: Dialogs.snackbarVisibleMs
        onTriggered: root.hide()
    }

    Rectangle {
        id: card
        objectName: "snackbar"
        width: Math.min(400, root.width - 40)
        height: row.implicitHeight + 24
        x: (root.width - width) / 2
        y: -height - 10
        radius: 12
        color: root.backgroundColor
        visible: y > -height - 10

        // The card takes every press on it, so a tap on the message acts on
        // nothing behind it; its drag handler, which sees the press first,
        // takes the point over once it moves sideways. (In Qt 6.4 a press
        // that only a drag handler sees reaches the handlers of the items
        // behind, a table row's or a top bar's among them.)
        MouseArea {
            anchors.fill: parent
            DragHandler {
                target: card
                yAxis.enabled: false
                onActiveChanged: {
                    if (!active && Math.abs(card.x - (root.width - card.width) / 2) > card.width / 3)
                        root.hide()
                    else if (!active)
                        card.x = Qt.binding(function() { return (root.width - card.width) / 2 })
                }
            }
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Icon { name: root.icons[root.type] || "info"; color: Theme.textOn(root.backgroundColor); size: 26; Layout.alignment: Qt.AlignVCenter }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    objectName: "snackbarTitle"
                    text: root.title
                    color: Theme.textOn(root.backgroundColor)
                    font.pixelSize: 16
                    font.bold: true
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "snackbarMessage"
                    text: root.message
                    color: Theme.textOn(root.backgroundColor)
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    states: State {
        name: "shown"
        PropertyChanges { target: card; y: 20 }
    }
    transitions: [
        Transition {
            to: "shown"
            NumberAnimation { property: "y"; duration: Dialogs.snackbarSlideMs; easing.type: Easing.OutCubic }
        },
        Transition {
            from: "shown"
            NumberAnimation { property: "y"; duration: 200 }
        }
    ]
}
