import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Impresión Directa": the switch and, under the title, where the receipt
// goes: the shop server, the chosen printer, or no printer.
Rectangle {
    id: root

    property bool checked: false
    // The line under the title, and its kind: "server" (blue italics),
    // "printer" (plain, one line) or "none" (orange italics).
    property string lineText
    property string lineKind: "none"

    signal toggled(bool value)

    readonly property color stateColor: checked ? Theme.primary : Theme.grey

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: checked ? Theme.primary : Theme.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 22
            color: Qt.rgba(root.stateColor.r, root.stateColor.g, root.stateColor.b, 0.12)
            Icon { anchors.centerIn: parent; name: "printer"; size: 24; color: root.stateColor }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Impresión Directa"
                font.pixelSize: 15
                font.bold: true
                color: root.checked ? Theme.primary : Theme.textSecondary
            }
            Label {
                objectName: "directPrintSubtitle"
                Layout.fillWidth: true
                text: root.lineText
                color: root.lineKind === "server" ? Theme.info
                    : (root.lineKind === "printer" ? Theme.textSecondary : Theme.warning)
                font.italic: root.lineKind !== "printer"
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Switch {
            id: toggle
            objectName: "directPrintSwitch"
            checked: root.checked
            onToggled: {
                const value = checked
                // The switch follows the controller's state again.
                checked = Qt.binding(() => root.checked)
                root.toggled(value)
            }
            indicator: Rectangle {
                implicitWidth: 48
                implicitHeight: 26
                x: toggle.leftPadding
                y: parent.height / 2 - height / 2
                radius: 13
                color: toggle.checked ? Theme.primary : Theme.border
                border.width: toggle.visualFocus ? 2 : 0
                border.color: Theme.primaryDark
                Rectangle {
                    x: toggle.checked ? parent.width - width - 3 : 3
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: Theme.surface
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
}
