pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The document types as a row of buttons that scrolls sideways; the
// selected one is filled with the accent colour. With no type it shows a
// bordered notice instead.
Item {
    id: root

    // The buttons' labels, in list order.
    property var labels: []
    property int selectedIndex: -1

    signal selected(int index)

    implicitHeight: 52

    Rectangle {
        objectName: "noDocumentTypes"
        visible: root.labels.length === 0
        anchors.fill: parent
        radius: 10
        color: Theme.surface
        border.color: Theme.border
        Label {
            anchors.centerIn: parent
            text: "No hay tipos de documento disponibles"
            color: Theme.textSecondary
            font.pixelSize: 14
        }
    }

    ListView {
        id: list
        objectName: "documentTypeList"
        visible: root.labels.length > 0
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.labels
        delegate: Button {
            id: typeButton
            required property int index
            required property string modelData
            readonly property bool isSelected: index === root.selectedIndex
            objectName: "documentType_" + index
            text: modelData
            height: list.height - 4
            y: 2
            leftPadding: 20
            rightPadding: 20
            font.pixelSize: 15
            font.bold: isSelected
            focusPolicy: Qt.TabFocus
            background: Rectangle {
                radius: 10
                color: typeButton.isSelected ? Theme.primary : Theme.surface
                border.width: typeButton.visualFocus ? 2 : 1
                border.color: typeButton.isSelected ? Theme.primary : (typeButton.visualFocus ? Theme.primary : Theme.grey)
                opacity: typeButton.down ? 0.85 : 1
                // A raised look for the selected button.
                Rectangle {
                    visible: typeButton.isSelected
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    radius: parent.radius
                    color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.18)
                }
            }
            contentItem: Text {
                text: typeButton.text
                font: typeButton.font
                color: typeButton.isSelected ? Theme.surface : Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.selected(index)
            Keys.onReturnPressed: root.selected(index)
            Keys.onEnterPressed: root.selected(index)
        }
    }
}
