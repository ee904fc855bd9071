pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Opciones de Reporte": open while the controller asks for it
// (reportOptionsOpen); "Ver PDF" and "Imprimir Ticket" answer it, a tap
// outside dismisses it.
Popup {
    id: root

    required property CashesController controller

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
                { option: "pdf", title: "Ver PDF", subtitle: "Abrir reporte en formato PDF para visualizar", icon: "pdf", tint: Theme.error },
                { option: "ticket", title: "Imprimir Ticket", subtitle: "Imprimir reporte en formato ticket", icon: "print", tint: Theme.info }
            ]
            delegate: ItemDelegate {
                id: option
                required property var modelData
                objectName: "reportOption_" + option.modelData.option
                Layout.fillWidth: true
                padding: 10
                onClicked: root.controller.reports.chooseReportOption(option.modelData.option)
                background: Rectangle { radius: 10; color: option.down ? Theme.background : "transparent" }
                contentItem: RowLayout {
                    spacing: 14
                    Icon { name: option.modelData.icon; color: option.modelData.tint; size: 28 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: option.modelData.title; font.bold: true; color: Theme.text }
                        Label {
                            text: option.modelData.subtitle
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
