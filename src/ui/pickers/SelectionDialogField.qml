pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A picker field: shows the current value's text (or the all entry's text)
// and, when tapped, a dialog with a search box over the list controller that
// `openList` registers. Choosing a row reports it through `selected`,
// removes the list controller and closes the dialog; "Cancelar" does the
// same without choosing.
Item {
    id: root

    property string label
    // The current value (a row map), or null.
    property var value: null
    // The text of a row.
    property var displayText: function(row) { return row ? (row.name || "") : "" }
    property string emptyText
    property string dialogTitle
    property string searchHint
    // Register the list controller and start its first load; gives it.
    property var openList
    property var closeList

    readonly property alias dialog: dialog
    property PickerDialogController controller: null

    signal selected(var row)

    implicitWidth: 220
    implicitHeight: 52

    function textOf(row) { return row ? root.displayText(row) : "" }

    function openDialog() {
        controller = root.openList()
        search.text = ""
        dialog.open()
    }

    function closeDialog() {
        dialog.close()
        root.closeList()
        controller = null
    }

    function choose(row) {
        root.selected(row)
        closeDialog()
    }

    // The closed field.
    Rectangle {
        id: box
        objectName: "pickerField"
        anchors.fill: parent
        anchors.topMargin: 8
        radius: Theme.fieldRadius
        color: Theme.surface
        border.width: 1.2
        border.color: Theme.primary
        activeFocusOnTab: true
        Keys.onReturnPressed: root.openDialog()
        Keys.onSpacePressed: root.openDialog()

        Text {
            objectName: "pickerValue"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: arrow.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: root.value ? root.textOf(root.value) : root.emptyText
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: 14
        }
        Icon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow-down"
            size: 20
            color: Theme.textSecondary
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.openDialog()
        }
    }
    Rectangle {
        visible: root.label !== ""
        x: 10
        y: 0
        width: labelText.implicitWidth + 8
        height: labelText.implicitHeight
        color: Theme.surface
        Text {
            id: labelText
            anchors.centerIn: parent
            text: root.label
            color: Theme.primary
            font.pixelSize: 12
        }
    }

    Dialog {
        id: dialog
        objectName: "pickerDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.9 : 400, 480)
        modal: true
        padding: 16
        // Tapping outside closes the dialog and keeps the list controller;
        // the next opening reloads it unfiltered.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { radius: 16; color: Theme.surface }

        header: Column {
            padding: 16
            spacing: 12
            Text {
                text: root.dialogTitle
                font.bold: true
                font.pixelSize: 18
                color: Theme.text
            }
            TextField {
                id: search
                objectName: "pickerSearch"
                width: dialog.width - 32
                placeholderText: root.searchHint
                leftPadding: 38
                font.pixelSize: 15
                background: Rectangle { implicitHeight: 44; radius: 10; color: Theme.skeletonBase }
                onTextEdited: if (root.controller) root.controller.search(text)
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: Theme.textSecondary
                }
            }
        }

        contentItem: Item {
            implicitHeight: (dialog.parent ? dialog.parent.height : 800) * 0.5
            BusyIndicator {
                anchors.centerIn: parent
                running: root.controller ? root.controller.isLoading : false
                visible: running
            }
            ListView {
                id: list
                objectName: "pickerList"
                anchors.fill: parent
                clip: true
                visible: !(root.controller && root.controller.isLoading)
                model: root.controller ? root.controller.items : []
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool isAll: row.modelData.id === 0
                    readonly property bool isCurrent: root.value !== null && root.value !== undefined
                                                    && root.textOf(root.value) === root.textOf(row.modelData)
                    objectName: "pickerRow" + row.index
                    width: list.width
                    contentItem: RowLayout {
                        Text {
                            Layout.fillWidth: true
                            text: root.textOf(row.modelData)
                            font.bold: row.isAll
                            font.italic: row.isAll
                            font.pixelSize: 15
                            color: Theme.text
                            elide: Text.ElideRight
                        }
                        Icon {
                            objectName: "pickerCheck"
                            visible: row.isCurrent
                            name: "check-circle"
                            size: 20
                            color: Theme.primary
                        }
                    }
                    onClicked: root.choose(row.modelData)
                }
            }
        }

        footer: DialogButtonBox {
            background: Item {}
            Button {
                objectName: "pickerCancel"
                text: "Cancelar"
                flat: true
                palette.buttonText: Theme.primary
                font.bold: true
                DialogButtonBox.buttonRole: Dialog.RejectRole
                onClicked: root.closeDialog()
            }
        }

        onOpened: search.forceActiveFocus()
    }
}
