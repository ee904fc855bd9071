import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Pagos del comprobante": the payments of one document as cards when the
// dialog is narrow (under 600) and as a table otherwise, and the summary
// (total, paid, pending in red while something is owed). Drawn from the
// controller's dialogs part (paymentSummary); closing it answers
// closePaymentSummary.
Popup {
    id: root
    objectName: "paymentSummaryDialog"

    // The controller's `dialogs` part.
    required property DocumentDialogs controller
    readonly property var summary: controller ? controller.paymentSummary : ({})
    readonly property var rows: summary.rows || []
    readonly property bool narrow: width < 600

    // Follows the controller's request: open while it says so.
    function follow() {
        if (root.summary.open === true)
            root.open()
        else
            root.close()
    }
    Connections {
        target: root.controller
        function onPaymentSummaryChanged() { root.follow() }
    }
    Component.onCompleted: follow()

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (root.controller) root.controller.closePaymentSummary()
    width: Math.min((parent ? parent.width : 800) - 24, 800)
    height: Math.min(implicitHeight, (parent ? parent.height : 800) * 0.85)
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    padding: 20
    background: Rectangle { color: Theme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: Theme.scrimLight }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                // Takes the row's width, so the close button stands at the
                // dialog's right edge.
                Label { Layout.fillWidth: true; text: "Pagos del comprobante"; font.pixelSize: root.narrow ? 18 : 22; font.bold: true; color: Theme.primaryDark; wrapMode: Text.WordWrap }
                Label { objectName: "paymentsLabel"; text: root.summary.label || ""; color: Theme.textSecondary }
            }
            ToolButton {
                objectName: "paymentsClose"
                contentItem: Icon { name: "close"; color: Theme.primaryDark; size: 22 }
                onClicked: root.close()
            }
        }
        Label {
            objectName: "noPayments"
            visible: root.rows.length === 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No hay pagos registrados para este documento."
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
        }
        ListView {
            id: list
            objectName: "paymentRows"
            visible: root.rows.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 120)
            clip: true
            model: root.rows
            spacing: root.narrow ? 8 : 0
            header: root.narrow ? null : tableHeader
            delegate: root.narrow ? cardDelegate : rowDelegate
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 4
            SummaryRow { label: "Monto:"; amount: root.summary.total || "" }
            SummaryRow { label: "Adelanto de pago:"; amount: root.summary.paid || "" }
            SummaryRow {
                objectName: "pendingRow"
                label: "Pendiente de pago:"
                amount: root.summary.pending || ""
                bold: true
                valueColor: root.summary.pendingDue ? Theme.error : Theme.successText
            }
        }
    }

    component SummaryRow: RowLayout {
        property string label
        property string amount
        property bool bold: false
        property color valueColor: Theme.primaryDark
        spacing: 12
        Label { text: parent.label; font.bold: parent.bold; font.pixelSize: parent.bold ? 16 : 14; color: Theme.primaryDark
                Layout.preferredWidth: 180 }
        Label { text: parent.amount; font.bold: true; font.pixelSize: parent.bold ? 16 : 14; color: parent.valueColor
                Layout.minimumWidth: 100; horizontalAlignment: Text.AlignRight }
    }

    Component {
        id: tableHeader
        Rectangle {
            width: list.width
            height: 40
            color: Theme.primaryTint
            Row {
                anchors.fill: parent
                Repeater {
                    model: [ ["#", 0.16], ["Fecha de pago", 0.18], ["Método de pago", 0.24], ["Referencia", 0.24], ["Monto", 0.18] ]
                    Label {
                        required property var modelData
                        required property int index
                        width: list.width * modelData[1]
                        height: 40
                        leftPadding: 8
                        rightPadding: 8
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: index === 4 ? Text.AlignRight : Text.AlignLeft
                        text: modelData[0]
                        font.bold: true
                        color: Theme.primaryDark
                    }
                }
            }
        }
    }
    Component {
        id: rowDelegate
        Rectangle {
            id: entry
            required property var modelData
            width: list.width
            height: 40
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.skeletonBase }
            Row {
                anchors.fill: parent
                Repeater {
                    model: [ [entry.modelData.label, 0.16], [entry.modelData.date, 0.18], [entry.modelData.method, 0.24], [entry.modelData.reference, 0.24], [entry.modelData.amount, 0.18] ]
                    Label {
                        id: cellLabel
                        required property var modelData
                        required property int index
                        width: list.width * cellLabel.modelData[1]
                        height: 40
                        leftPadding: 8
                        rightPadding: 8
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: index === 4 ? Text.AlignRight : Text.AlignLeft
                        elide: Text.ElideRight
                        text: cellLabel.modelData[0]
                        color: Theme.primaryDark
                    }
                }
            }
        }
    }
    Component {
        id: cardDelegate
        Rectangle {
            id: payment
            required property var modelData
            objectName: "paymentCard"
            width: list.width
            height: cardColumn.implicitHeight + 20
            radius: 10
            color: Theme.background
            border.color: Theme.border
            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: 10
                spacing: 4
                RowLayout {
                    Label { text: payment.modelData.label; font.bold: true; color: Theme.primaryDark; Layout.fillWidth: true }
                    Label { text: payment.modelData.amount; font.bold: true; color: Theme.primary }
                }
                RowLayout {
                    spacing: 6
                    Icon { name: "calendar"; size: 14; color: Theme.textSecondary }
                    Label { text: payment.modelData.date; color: Theme.textSecondary; font.pixelSize: 12 }
                    Item { width: 8 }
                    Icon { name: "payments"; size: 14; color: Theme.textSecondary }
                    Label { text: payment.modelData.method; color: Theme.textSecondary; font.pixelSize: 12 }
                }
                Label {
                    visible: payment.modelData.reference !== ""
                    text: "Ref: " + payment.modelData.reference
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
            }
        }
    }
}
