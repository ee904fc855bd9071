import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A field that shows a date range and opens a range picker when tapped.
// Confirming the picker writes both dates (and reports them); dismissing
// it changes nothing; the clear button empties both.
Rectangle {
    id: root

    // JavaScript dates, or null.
    property var startDate: null
    property var endDate: null
    // The picker's bounds (null: none).
    property var firstDate: null
    property var lastDate: null
    readonly property string text: pickerState.rangeText(startDate, endDate)
    readonly property alias picker: picker
    readonly property alias pickerState: pickerState

    signal rangeSelected(var start, var end)
    signal cleared()

    function openPicker() {
        pickerState.begin(root.startDate, root.endDate)
        picker.open()
    }
    function clear() {
        root.startDate = null
        root.endDate = null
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

    DateRangePickerState {
        id: pickerState
        firstDate: root.firstDate
        lastDate: root.lastDate
    }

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
        Icon { name: "calendar"; color: Theme.accent; size: 22 }
        Label {
            objectName: "dateRangeText"
            text: root.text
            color: root.startDate || root.endDate ? Theme.text : Theme.textSecondary
            font.pixelSize: 15
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "dateRangeClear"
            visible: !!(root.startDate || root.endDate)
            focusPolicy: Qt.NoFocus
            implicitWidth: 36
            implicitHeight: 36
            background: Rectangle { radius: 18; color: parent.down ? Theme.border : "transparent" }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; color: Theme.textSecondary; size: 18 } }
            onClicked: root.clear()
        }
    }

    Popup {
        id: picker
        objectName: "dateRangePicker"
        parent: Overlay.overlay
        modal: true
        focus: true
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 400) - 32, 380)
        padding: 16
        background: Rectangle { color: Theme.surface; radius: 16 }

        function confirm() {
            const range = pickerState.confirmedRange()
            if (range.length !== 2)
                return
            root.startDate = range[0]
            root.endDate = range[1]
            picker.close()
            root.rangeSelected(range[0], range[1])
        }

        contentItem: ColumnLayout {
            spacing: 8
            Keys.onReturnPressed: picker.confirm()
            Keys.onEnterPressed: picker.confirm()

            Label {
                text: "Seleccionar rango de fechas"
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            Label {
                objectName: "pendingText"
                text: pickerState.pendingText
                font.pixelSize: 20
                font.bold: true
                color: Theme.text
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
                        Icon { anchors.centerIn: parent; name: "chevron-left"; color: parent.parent.enabled ? Theme.text : Theme.border; size: 20 }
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
                        Icon { anchors.centerIn: parent; name: "chevron-right"; color: parent.parent.enabled ? Theme.text : Theme.border; size: 20 }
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
                    // The grid's own dates are at midnight UTC; the state
                    // reads local days.
                    readonly property var localDate: new Date(model.year, model.month, model.day)
                    readonly property bool selectable: inMonth && pickerState.isSelectable(localDate)
                    readonly property bool endpoint: inMonth && pickerState.pendingText !== "" && pickerState.isEndpoint(localDate)
                    readonly property bool inRange: inMonth && pickerState.pendingText !== "" && pickerState.isInRange(localDate)
                    objectName: inMonth ? "day_" + model.day : ""
                    implicitHeight: 36
                    radius: 18
                    color: endpoint ? Theme.accent : (inRange ? Qt.lighter(Theme.accent, 1.6) : "transparent")
                    border.width: model.today && inMonth && !endpoint ? 1 : 0
                    border.color: Theme.accent
                    Label {
                        anchors.centerIn: parent
                        text: day.model.day
                        opacity: day.inMonth ? 1 : 0.5
                        font.pixelSize: 14
                        font.bold: day.endpoint
                        color: day.selectable ? Theme.text : Theme.border
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: day.selectable
                        onClicked: pickerState.tap(day.localDate)
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    id: cancelButton
                    objectName: "pickerCancel"
                    text: "Cancelar"
                    flat: true
                    contentItem: Text {
                        text: cancelButton.text; font: cancelButton.font; color: Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: picker.close()
                }
                Button {
                    id: okButton
                    objectName: "pickerAccept"
                    text: "Aceptar"
                    enabled: pickerState.canConfirm
                    flat: true
                    font.bold: true
                    contentItem: Text {
                        text: okButton.text; font: okButton.font
                        color: okButton.enabled ? Theme.primary : Theme.border
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: picker.confirm()
                }
            }
        }
    }
}
