import QtQuick
import QtQuick.Controls
import Pos.Ui

// The search box of the lists. Every change of its text writes `query` and
// then reports `changed`; the clear button empties both and reports once.
// It never asks for the focus by itself.
TextField {
    id: root

    property string query
    property string hint
    property color fillColor: Theme.surface
    property color accentColor: Theme.primary
    property real cornerRadius: 12
    property string errorText

    signal changed()

    placeholderText: hint
    font.pixelSize: 15
    leftPadding: 44
    rightPadding: query !== "" ? 44 : 16
    topPadding: 10
    bottomPadding: 10

    background: Rectangle {
        implicitHeight: 46
        radius: root.cornerRadius
        color: root.fillColor
        border.width: root.enabled ? 1.5 : 0
        border.color: root.errorText !== "" ? Theme.error : root.accentColor
    }

    onTextChanged: {
        query = text
        changed()
    }

    Icon {
        name: "search"
        color: root.accentColor
        size: 22
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
    }
    ToolButton {
        objectName: "searchClear"
        visible: root.query !== ""
        focusPolicy: Qt.NoFocus
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        contentItem: Icon { name: "close"; color: root.accentColor; size: 18 }
        background: Item {}
        onClicked: {
            if (root.text !== "") {
                root.clear()
            } else {
                root.query = ""
                root.changed()
            }
        }
    }
}
