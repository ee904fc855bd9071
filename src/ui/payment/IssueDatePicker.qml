import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A one-day calendar between two dates, in the accent colour. "Aceptar"
// reports the chosen day at local midnight; "Cancelar" changes nothing.
Popup {
    id: root

    // JavaScript dates: the first and last choosable days, the initial day.
    property var firstDate: null
    property var lastDate: null
    property var initialDate: null
    readonly property alias pickerState: pickerState

    signal datePicked(var date)

    parent: Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 400) - 32, 380)
    padding: 16
    background: Rectangle { color: Theme.surface; radius: 16 }

    // The calendar keeps one day chosen: a tap replaces it.
    DateRangePickerState {
        id: pickerState
        firstDate: root.firstDate
        lastDate: root.lastDate
    }

    function choose(date) {
        pickerState.begin(date, date)
    }
    function confirm() {
        const range = pickerState.confirmedRange()
        if (range.length !== 2)
            return
        root.close()
        root.datePicked(range[0])
    }

    onAboutToShow: choose(initialDate)

    contentItem: ColumnLayout {
        spacing: 8
        Keys.onReturnPressed: root.confirm()
        Keys.onEnterPressed: root.confirm()

        Label {
            text: "Fecha de Emisión"
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "previousMonth"
                background: Rectangle { radius: 18; color: parent.down ? Theme.border : "transparent" }
                enabled: pickerState.canGoBack
                focusPolicy: Qt.NoFocus
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    PaymentIcon { anchors.centerIn: parent; name: "chevron-left"; color: parent.parent.enabled ? Theme.text : Theme.border; size: 20 }
                }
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
            ToolButton {
                objectName: "nextMonth"
                background: Rectangle { radius: 18; color: parent.down ? Theme.border : "transparent" }
                enabled: pickerState.canGoForward
                focusPolicy: Qt.NoFocus
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    PaymentIcon { anchors.centerIn: parent; name: "chevron-right"; color: parent.parent.enabled ? Theme.text : Theme.border; size: 20 }
                }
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
                readonly property bool chosen: inMonth && pickerState.pendingText !== "" && pickerState.isEndpoint(localDate)
                objectName: inMonth ? "day_" + model.day : ""
                implicitHeight: 36
                radius: 18
                color: chosen ? Theme.primary : "transparent"
                border.width: model.today && inMonth && !chosen ? 1 : 0
                border.color: Theme.primary
                Label {
                    anchors.centerIn: parent
                    text: day.model.day
                    opacity: day.inMonth ? 1 : 0.5
                    font.pixelSize: 14
                    font.bold: day.chosen
                    color: day.chosen ? Theme.surface : (day.selectable ? Theme.text : Theme.border)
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
            Button {
                id: cancelButton
                objectName: "dateCancel"
                text: "Cancelar"
                flat: true
                contentItem: Text {
                    text: cancelButton.text; font: cancelButton.font; color: Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.close()
            }
            Button {
                id: okButton
                objectName: "dateAccept"
                text: "Aceptar"
                enabled: pickerState.canConfirm
                flat: true
                font.bold: true
                contentItem: Text {
                    text: okButton.text; font: okButton.font
                    color: okButton.enabled ? Theme.primary : Theme.border
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.confirm()
            }
        }
    }
}
