import QtQuick
import QtQuick.Controls
import Pos.Ui

// The page of a screen that a later version brings: its title and a short
// notice, with a way back when it was opened over another page.
Page {
    id: root
    objectName: "placeholderPage"

    required property string screenTitle
    required property string route
    // The frame's controller on the main screens (not used here).
    property LayoutController layout

    readonly property bool active: StackView.status === StackView.Active || StackView.view === null
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.primary }
        height: 56
        ToolButton {
            id: backButton
            objectName: "placeholderBack"
            visible: root.canGoBack
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            focusPolicy: Qt.NoFocus
            background: Rectangle {
                radius: width / 2
                color: backButton.pressed ? Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.25) : "transparent"
            }
            contentItem: Icon { name: "chevron-left"; color: Theme.surface; size: 24 }
            onClicked: if (root.active) Navigation.back()
            Accessible.name: "Volver"
        }
        Label {
            objectName: "placeholderTitle"
            anchors.left: backButton.visible ? backButton.right : parent.left
            anchors.leftMargin: backButton.visible ? 4 : 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.screenTitle
            color: Theme.surface
            elide: Text.ElideRight
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "info"
            size: 72
            lineWidth: 1.5
            color: Theme.primaryLight
        }
        Label {
            objectName: "placeholderMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Esta pantalla llega pronto"
            color: Theme.primaryDark
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "«" + root.screenTitle + "» estará disponible en una próxima versión."
            color: Theme.textSecondary
            font.pixelSize: 16
        }
    }
}
