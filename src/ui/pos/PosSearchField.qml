import QtQuick
import QtQuick.Controls
import Pos.Ui

// The sale screen's search box: a search icon, the text, and at its end the
// scan button and, while there is a query, the clear button. It reports
// the user's edits; its text follows `query` when the controller changes it
// (a scanned code, a clear).
TextField {
    id: root
    objectName: "posSearchField"

    property string query
    property string hint

    signal edited(string text)
    signal clearRequested()
    signal scanRequested()

    placeholderText: hint
    font.pixelSize: 14
    leftPadding: 38
    rightPadding: trailing.width + 8
    topPadding: 6
    bottomPadding: 6
    selectByMouse: true

    onQueryChanged: if (text !== query) text = query
    Component.onCompleted: text = query
    onTextEdited: root.edited(text)

    background: Rectangle {
        implicitHeight: 40
        radius: 10
        color: Theme.surface
        border.width: root.activeFocus ? 1.5 : 1
        border.color: root.activeFocus ? Theme.primary : Theme.border
    }

    Icon {
        name: "search"
        color: Theme.primary
        size: 20
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        ToolButton {
            objectName: "searchClearButton"
            visible: root.query !== ""
            focusPolicy: Qt.NoFocus
            width: 32
            height: 32
            background: Item {}
            contentItem: Icon { name: "close"; color: Theme.textSecondary; size: 18 }
            onClicked: root.clearRequested()
        }
        ToolButton {
            objectName: "scanButton"
            focusPolicy: Qt.NoFocus
            width: 34
            height: 32
            background: Item {}
            contentItem: Icon { name: "scan"; color: Theme.primary; size: 20 }
            ToolTip.visible: hovered
            ToolTip.text: "Escanear código"
            onClicked: root.scanRequested()
        }
    }
}
