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
    required property var controller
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
    background: Rectangle { color: "white"; radius: 16 }
    Overlay.modal: Rectangle { color: "#66000000" }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label { text: "Pagos del comprobante"; font.pixelSize: root.narrow ? 18 : 22; font.bold: true; color: "#0A3F43" }
                Label { objectName: "paymentsLabel"; text: root.summary.label || ""; color: "#757575" }
            }
            ToolButton {
                objectName: "paymentsClose"
                contentItem: DocIcon { name: "close"; color: "#0A3F43"; size: 22 }
                onClicked: root.close()
            }
        }
        Label {
            objectName: "noPayments"
            visible: root.rows.length === 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No hay pagos registrados para este documento."
            color: "#757575"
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
                valueColor: root.summary.pendingDue ? "#F44336" : Theme.successText
            }
        }
    }

    component SummaryRow: RowLayout {
        property string label
        property string amount
        property bool bold: false
        property color valueColor: "#0A3F43"
        spacing: 12
        Label { text: parent.label; font.bold: parent.bold; font.pixelSize: parent.bold ? 16 : 14; color: "#0A3F43"
                Layout.preferredWidth: 180 }
        Label { text: parent.amount; font.bold: true; font.pixelSize: parent.bold ? 16 : 14; color: parent.valueColor
                Layout.minimumWidth: 100; horizontalAlignment: Text.AlignRight }
    }

    Component {
        id: tableHeader
        Rectangle {
            width: list.width
            height: 40
            color: "#E6F0F1"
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
                        color: "#0A3F43"
                    }
                }
            }
        }
    }
    Component {
        id: rowDelegate
        Rectangle {
            required property var modelData
            width: list.width
            height: 40
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#EEEEEE" }
            Row {
                anchors.fill: parent
                Repeater {
                    model: [ [modelData.label, 0.16], [modelData.date, 0.18], [modelData.method, 0.24], [modelData.reference, 0.24], [modelData.amount, 0.18] ]
                    Label {
                        required property var modelData
                        required property int index
                        width: list.width * modelData[1]
                        height: 40
                        leftPadding: 8
                        rightPadding: 8
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: index === 4 ? Text.AlignRight : Text.AlignLeft
                        elide: Text.ElideRight
                        text: modelData[0]
                        color: "#0A3F43"
                    }
                }
            }
        }
    }
    Component {
        id: cardDelegate
        Rectangle {
            required property var modelData
            objectName: "paymentCard"
            width: list.width
            height: cardColumn.implicitHeight + 20
            radius: 10
            color: "#F7FAFA"
            border.color: "#E0E0E0"
            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: 10
                spacing: 4
                RowLayout {
                    Label { text: modelData.label; font.bold: true; color: "#0A3F43"; Layout.fillWidth: true }
                    Label { text: modelData.amount; font.bold: true; color: "#006A71" }
                }
                RowLayout {
                    spacing: 6
                    DocIcon { name: "calendar"; size: 14; color: "#757575" }
                    Label { text: modelData.date; color: "#757575"; font.pixelSize: 12 }
                    Item { width: 8 }
                    DocIcon { name: "payments"; size: 14; color: "#757575" }
                    Label { text: modelData.method; color: "#757575"; font.pixelSize: 12 }
                }
                Label {
                    visible: modelData.reference !== ""
                    text: "Ref: " + modelData.reference
                    color: "#757575"
                    font.pixelSize: 12
                }
            }
        }
    }
}
