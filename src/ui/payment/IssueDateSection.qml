import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Fecha de Emisión": the issue date in a box that opens the calendar, and
// the allowed range under it.
ColumnLayout {
    id: root

    // "2026-03-02"
    property string dateText
    // "Rango permitido: 2026-02-27 hasta hoy"
    property string rangeText
    // JavaScript dates for the calendar.
    property var selectedDate: null
    property var firstDate: null
    property var lastDate: null
    readonly property alias picker: picker

    signal datePicked(var date)

    function openPicker() {
        picker.open()
    }

    spacing: 6

    RowLayout {
        spacing: 12
        Label {
            text: "Fecha de Emisión"
            font.pixelSize: 16
            font.bold: true
            color: Theme.text
        }
        Rectangle {
            id: box
            objectName: "issueDateBox"
            implicitWidth: dateRow.implicitWidth + 24
            implicitHeight: 42
            radius: 10
            color: Theme.surface
            border.width: activeFocus ? 2 : 1
            border.color: activeFocus ? Theme.primary : Theme.grey
            activeFocusOnTab: true
            Keys.onReturnPressed: root.openPicker()
            Keys.onEnterPressed: root.openPicker()
            Keys.onSpacePressed: root.openPicker()
            RowLayout {
                id: dateRow
                anchors.centerIn: parent
                spacing: 8
                Icon { name: "calendar"; size: 18; color: Theme.primary }
                Label {
                    objectName: "issueDateText"
                    text: root.dateText
                    font.pixelSize: 15
                    color: Theme.text
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.openPicker()
            }
        }
    }
    Label {
        objectName: "issueDateRange"
        text: root.rangeText
        font.pixelSize: 12
        color: Theme.textSecondary
    }

    CalendarPopup {
        id: picker
        objectName: "issueDatePicker"
        title: "Fecha de Emisión"
        firstDate: root.firstDate
        lastDate: root.lastDate
        cancelObjectName: "dateCancel"
        acceptObjectName: "dateAccept"
        // Opens on the chosen day, however it is opened.
        onAboutToShow: choose(root.selectedDate)
        onConfirmed: (start) => root.datePicked(start)
    }
}
