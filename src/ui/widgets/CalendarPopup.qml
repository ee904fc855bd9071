pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The app's calendar: a month grid in a popup, between two optional bounds,
// with "Cancelar" and "Aceptar". With `range` the first tap picks the start
// and the second the end, and the picked span shows in a header; without it
// a tap replaces the one chosen day. "Aceptar" reports the choice at local
// midnight (`confirmed`); "Cancelar" and tapping outside change nothing.
Popup {
    id: root

    property string title
    property bool range: false
    // JavaScript dates: the first and last choosable days (null: none).
    property var firstDate: null
    property var lastDate: null
    // The colour of the chosen days.
    property color markColor: Theme.primary
    // Names the tests and journeys find the two buttons by.
    property string cancelObjectName: "pickerCancel"
    property string acceptObjectName: "pickerAccept"
    readonly property alias pickerState: pickerState

    // The chosen range; one day twice without `range`.
    signal confirmed(var start, var end)

    // Opens on a range (or one day, given as both), or on nothing.
    function openOn(start, end) {
        pickerState.begin(start, end)
        root.open()
    }
    function choose(date) {
        if (root.range)
            pickerState.tap(date)
        else
            pickerState.begin(date, date)
    }
    function confirm() {
        const picked = pickerState.confirmedRange()
        if (picked.length !== 2)
            return
        root.close()
        root.confirmed(picked[0], picked[1])
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) - 32, 380)
    padding: 16
    background: Rectangle { color: Theme.surface; radius: 16 }

    DateRangePickerState {
        id: pickerState
        firstDate: root.firstDate
        lastDate: root.lastDate
    }

    component MonthButton: ToolButton {
        id: monthButton
        property string iconName
        background: Rectangle { radius: 18; color: monthButton.down ? Theme.border : "transparent" }
        focusPolicy: Qt.NoFocus
        contentItem: Item {
            implicitWidth: 24; implicitHeight: 24
            Icon { anchors.centerIn: parent; name: monthButton.iconName; color: monthButton.enabled ? Theme.text : Theme.border; size: 20 }
        }
    }

    component TextButton: Button {
        id: textButton
        property color ink: Theme.primary
        flat: true
        contentItem: Text {
            text: textButton.text; font: textButton.font
            color: textButton.enabled ? textButton.ink : Theme.border
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: ColumnLayout {
        spacing: 8
        Keys.onReturnPressed: root.confirm()
        Keys.onEnterPressed: root.confirm()

        Label {
            text: root.title
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Label {
            objectName: "pendingText"
            visible: root.range
            text: pickerState.pendingText
            font.pixelSize: 20
            font.bold: true
            color: Theme.text
        }
        RowLayout {
            Layout.fillWidth: true
            MonthButton {
                objectName: "previousMonth"
                iconName: "chevron-left"
                enabled: pickerState.canGoBack
                onClicked: pickerState.previousMonth()
            }
            Label {
                objectName: "shownTitle"
                text: pickerState.shownTitle
                font.pixelSize: 16
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            MonthButton {
                objectName: "nextMonth"
                iconName: "chevron-right"
                enabled: pickerState.canGoForward
                onClicked: pickerState.nextMonth()
            }
        }
        DayOfWeekRow {
            locale: grid.locale
            Layout.fillWidth: true
            delegate: Label {
                required property string shortName
                text: shortName
                font.pixelSize: 12
                color: Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
            }
        }
        CalendarMonthGrid {
            id: grid
            pickerState: pickerState
            range: root.range
            markColor: root.markColor
            month: pickerState.shownMonth
            year: pickerState.shownYear
            locale: Qt.locale("es_PE")
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * 38
            onTapped: date => root.choose(date)
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextButton {
                objectName: root.cancelObjectName
                text: "Cancelar"
                ink: Theme.textSecondary
                onClicked: root.close()
            }
            TextButton {
                objectName: root.acceptObjectName
                text: "Aceptar"
                enabled: pickerState.canConfirm
                font.bold: true
                onClicked: root.confirm()
            }
        }
    }
}
