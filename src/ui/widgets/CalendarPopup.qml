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
        MonthGrid {
            id: grid
            objectName: "monthGrid"
            month: pickerState.shownMonth
            year: pickerState.shownYear
            locale: Qt.locale("es_PE")
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * 38
            delegate: Rectangle {
                id: day
                required property var model
                readonly property bool inMonth: model.month === grid.month
                // The grid's own dates are at midnight UTC; the state reads
                // local days.
                readonly property var localDate: new Date(model.year, model.month, model.day)
                readonly property bool selectable: inMonth && pickerState.isSelectable(localDate)
                readonly property bool endpoint: inMonth && pickerState.pendingText !== "" && pickerState.isEndpoint(localDate)
                readonly property bool inRange: root.range && inMonth && pickerState.pendingText !== "" && pickerState.isInRange(localDate)
                objectName: inMonth ? "day_" + model.day : ""
                implicitHeight: 36
                radius: 18
                color: endpoint ? root.markColor : (inRange ? Qt.lighter(root.markColor, 1.6) : "transparent")
                border.width: model.today && inMonth && !endpoint ? 1 : 0
                border.color: root.markColor
                Label {
                    anchors.centerIn: parent
                    text: day.model.day
                    opacity: day.inMonth ? 1 : 0.5
                    font.pixelSize: 14
                    font.bold: day.endpoint
                    color: day.endpoint ? Theme.textOn(root.markColor) : (day.selectable ? Theme.text : Theme.border)
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: day.selectable
                    onClicked: root.choose(day.localDate)
                }
            }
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
