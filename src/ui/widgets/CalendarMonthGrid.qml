import QtQuick
import QtQuick.Controls
import Pos.Ui

// The days of the calendar's shown month (CalendarPopup), marked as the
// picker's state has them; a tap on a choosable day reports it (`tapped`).
//
// This file does not declare `pragma ComponentBehavior: Bound`, unlike the
// other views: Qt 6.4's MonthGrid sets a "pressed" context property in the
// context around each day, and for a bound delegate that is the file's own
// context, which refuses it with one warning a day (42 each time a calendar
// is built). Unbound, each day gets a context of its own from the grid's
// model, and the days' outer ids are listed by tools/qmllint-check as
// information.
MonthGrid {
    id: grid

    required property DateRangePickerState pickerState
    property bool range: false
    property color markColor: Theme.primary

    signal tapped(var date)

    objectName: "monthGrid"

    delegate: Rectangle {
        id: day
        required property var model
        readonly property bool inMonth: model.month === grid.month
        // The grid's own dates are at midnight UTC; the state reads
        // local days.
        readonly property var localDate: new Date(model.year, model.month, model.day)
        readonly property bool selectable: inMonth && grid.pickerState.isSelectable(localDate)
        readonly property bool endpoint: inMonth && grid.pickerState.pendingText !== "" && grid.pickerState.isEndpoint(localDate)
        readonly property bool inRange: grid.range && inMonth && grid.pickerState.pendingText !== "" && grid.pickerState.isInRange(localDate)
        objectName: inMonth ? "day_" + model.day : ""
        implicitHeight: 36
        radius: 18
        color: endpoint ? grid.markColor : (inRange ? Qt.lighter(grid.markColor, 1.6) : "transparent")
        border.width: model.today && inMonth && !endpoint ? 1 : 0
        border.color: grid.markColor
        Label {
            anchors.centerIn: parent
            text: day.model.day
            opacity: day.inMonth ? 1 : 0.5
            font.pixelSize: 14
            font.bold: day.endpoint
            color: day.endpoint ? Theme.textOn(grid.markColor) : (day.selectable ? Theme.text : Theme.border)
        }
        MouseArea {
            anchors.fill: parent
            enabled: day.selectable
            onClicked: grid.tapped(day.localDate)
        }
    }
}
