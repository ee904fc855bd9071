pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One session on the phone list: reference and state chip, its balances,
// and the actions "Reporte", "Cerrar" (open only), "Compartir", "Eliminar".
// A tap outside the actions opens its edit form.
Rectangle {
    id: root

    required property CashesController controller
    required property var cash

    readonly property bool open: cash.state === true
    readonly property color stateColor: open ? Theme.primary : Theme.error
    readonly property int actionCount: open ? 4 : 3

    signal editRequested()

    objectName: "cashCard"
    implicitHeight: content.implicitHeight + 28
    radius: 14
    color: Theme.surface
    border.width: 2
    border.color: Qt.rgba(stateColor.r, stateColor.g, stateColor.b, 0.3)

    MouseArea {
        anchors.fill: parent
        onClicked: root.editRequested()
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "cardReference"
                Layout.fillWidth: true
                text: root.cash.referenceNumber ? root.cash.referenceNumber : ""
                font.bold: true
                font.pixelSize: 16
                color: Theme.text
                elide: Text.ElideRight
            }
            Rectangle {
                implicitWidth: chip.implicitWidth + 16
                implicitHeight: chip.implicitHeight + 6
                radius: height / 2
                color: root.stateColor
                Label {
                    id: chip
                    objectName: "cardState"
                    anchors.centerIn: parent
                    text: root.open ? "APERTURADA" : "CERRADA"
                    color: Theme.surface
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }

        CashInfoLine { icon: "person"; label: "Vendedor:"; value: root.cash.user ? root.cash.user : "N/A" }
        CashInfoLine { icon: "calendar"; label: "Apertura:"; value: root.cash.openingText }
        CashInfoLine { icon: "money"; whole: true; label: "Saldo inicial:"; value: root.cash.beginningBalanceText; valueColor: Theme.successText }
        CashInfoLine {
            visible: !root.open && !!root.cash.closingText
            icon: "clock"; label: "Cierre:"; value: root.cash.closingText
        }
        CashInfoLine {
            objectName: "cardBalance"
            icon: "bar-chart"
            whole: true
            label: root.open ? "Saldo actual:" : "Saldo final:"
            value: root.cash.balanceText
            valueColor: root.open ? Theme.warningText : Theme.infoDark
        }
        CashInfoLine {
            objectName: "cardSales"
            visible: root.cash.sales > 0
            icon: "money"; whole: true; label: "Ingresos (Ventas):"; value: root.cash.salesText; valueColor: Theme.successText
        }

        Row {
            id: actions
            objectName: "cardActions"
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: (width - (root.actionCount * buttonWidth)) / Math.max(1, root.actionCount - 1)
            readonly property real buttonWidth: width / root.actionCount - 4

            Repeater {
                model: [
                    { key: "report", label: "Reporte", icon: "bar-chart", tint: Theme.primary, shown: true },
                    { key: "close", label: "Cerrar", icon: "clock", tint: Theme.warningText, shown: root.open },
                    { key: "share", label: "Compartir", icon: "share", tint: Theme.infoDark, shown: true },
                    { key: "delete", label: "Eliminar", icon: "delete", tint: Theme.error, shown: true }
                ]
                delegate: AbstractButton {
                    id: action
                    required property var modelData
                    objectName: "cardAction_" + action.modelData.key
                    visible: action.modelData.shown
                    width: actions.buttonWidth
                    height: 50
                    onClicked: {
                        if (action.modelData.key === "report")
                            root.controller.reports.showReportOptions(root.cash.id)
                        else if (action.modelData.key === "close")
                            root.controller.closing.requestCloseCash(root.cash.id)
                        else if (action.modelData.key === "share")
                            root.controller.reports.requestShareReport(root.cash.id)
                        else
                            root.controller.closing.requestDeleteCash(root.cash.id)
                    }
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(action.modelData.tint.r, action.modelData.tint.g, action.modelData.tint.b, parent.down ? 0.25 : 0.12)
                    }
                    contentItem: Column {
                        spacing: 2
                        topPadding: 5
                        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: action.modelData.icon; size: 20; color: action.modelData.tint }
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: action.modelData.label
                            color: action.modelData.tint
                            font.pixelSize: 11
                            font.bold: true
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
