import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A field that shows a date range and opens a range picker when tapped.
// Confirming the picker reports both dates (rangeSelected); dismissing it
// changes nothing; the clear button reports `cleared`. The owner keeps the
// dates: the field never writes `startDate` and `endDate` itself, so a
// binding to the owner's filter stays in force and the field shows what
// the filter holds, also after the owner clears it ("Limpiar"). An owner
// with no model of its own writes the reported dates back into the field.
Rectangle {
    id: root

    // JavaScript dates, or null; set (or bound) by the owner.
    property var startDate: null
    property var endDate: null
    // The picker's bounds (null: none).
    property var firstDate: null
    property var lastDate: null
    readonly property string text: picker.pickerState.rangeText(startDate, endDate)
    readonly property alias picker: picker
    readonly property alias pickerState: picker.pickerState

    signal rangeSelected(var start, var end)
    signal cleared()

    function openPicker() {
        picker.openOn(root.startDate, root.endDate)
    }
    function clear() {
        root.cleared()
    }

    implicitWidth: 320
    implicitHeight: 48
    radius: 12
    color: Theme.surface
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Theme.primary : Theme.border
    activeFocusOnTab: true
    Keys.onReturnPressed: openPicker()
    Keys.onEnterPressed: openPicker()
    Keys.onSpacePressed: openPicker()

    MouseArea {
        objectName: "dateRangeTapArea"
        anchors.fill: parent
        onClicked: root.openPicker()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 6
        spacing: 8
        Icon { name: "calendar"; color: Theme.primary; size: 22 }
        Label {
            objectName: "dateRangeText"
            text: root.text
            color: root.startDate || root.endDate ? Theme.text : Theme.textSecondary
            font.pixelSize: 15
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        ToolButton {
            id: clearButton
            objectName: "dateRangeClear"
            visible: !!(root.startDate || root.endDate)
            focusPolicy: Qt.NoFocus
            implicitWidth: 36
            implicitHeight: 36
            background: Rectangle { radius: 18; color: clearButton.down ? Theme.border : "transparent" }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; color: Theme.textSecondary; size: 18 } }
            onClicked: root.clear()
        }
    }

    CalendarPopup {
        id: picker
        objectName: "dateRangePicker"
        title: "Seleccionar rango de fechas"
        range: true
        markColor: Theme.accent
        firstDate: root.firstDate
        lastDate: root.lastDate
        onConfirmed: (start, end) => root.rangeSelected(start, end)
    }
}
