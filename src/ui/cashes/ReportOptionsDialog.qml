import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Opciones de Reporte": open while the controller asks for it
// (reportOptionsOpen); "Ver PDF" and "Imprimir Ticket" answer it, a tap
// outside dismisses it.
Popup {
    id: root

    required property var controller

    objectName: "reportOptionsDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    visible: controller.reports.reportOptionsOpen
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) * 0.8)
    padding: 20
    background: Rectangle { color: Theme.surface; radius: 16 }

    onClosed: root.controller.reports.closeReportOptions()

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            text: "Opciones de Reporte"
            font.pixelSize: 18
            font.bold: true
            color: Theme.text
            Layout.bottomMargin: 8
        }
        Repeater {
            model: [
                { option: "pdf", title: "Ver PDF", subtitle: "Abrir reporte en formato PDF para visualizar", icon: "pdf", tint: "#F44336" },
                { option: "ticket", title: "Imprimir Ticket", subtitle: "Imprimir reporte en formato ticket", icon: "printer", tint: "#2196F3" }
            ]
            delegate: ItemDelegate {
                required property var modelData
                objectName: "reportOption_" + modelData.option
                Layout.fillWidth: true
                padding: 10
                onClicked: root.controller.reports.chooseReportOption(modelData.option)
                background: Rectangle { radius: 10; color: parent.down ? Theme.background : "transparent" }
                contentItem: RowLayout {
                    spacing: 14
                    CashIcon { name: modelData.icon; color: modelData.tint; size: 28 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: modelData.title; font.bold: true; color: Theme.text }
                        Label {
                            text: modelData.subtitle
                            color: Theme.textSecondary
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
