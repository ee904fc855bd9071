import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Configuración de Impresora": find and choose the receipt printer, and
// the two printing switches.
SettingsCard {
    id: root
    objectName: "printerCard"

    required property ConfigurationsController controller
    // The chosen printer's fields (a map).
    readonly property var selectedPrinter: root.controller.printers.selectedPrinter
    signal openPrinters()

    title: "Configuración de Impresora"
    icon: "printer"

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        RoundButton {
            objectName: "searchPrintersButton"
            implicitWidth: 44
            implicitHeight: 44
            ToolTip.visible: hovered
            ToolTip.text: "Buscar impresoras"
            onClicked: root.openPrinters()
            background: Rectangle { radius: 22; color: Theme.primary }
            contentItem: Item {
                Icon { anchors.centerIn: parent; name: "search"; color: Theme.surface; size: 22 }
            }
        }
        Label {
            text: "Busque impresoras disponibles"
            font.pixelSize: 14
            color: Theme.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    // No printer chosen.
    Rectangle {
        objectName: "noPrinterCard"
        visible: !root.controller.printers.hasSelectedPrinter
        Layout.fillWidth: true
        implicitHeight: noPrinter.implicitHeight + 24
        radius: 10
        color: Theme.warningTint
        border.color: Theme.warningBorder
        RowLayout {
            id: noPrinter
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Icon { name: "warning"; color: Theme.warning; size: 26 }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label { text: "No hay impresora seleccionada"; font.bold: true; font.pixelSize: 14; color: Theme.text; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                Label { text: "Busca y selecciona una impresora para imprimir tickets"; font.pixelSize: 13; color: Theme.textSecondary; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            }
        }
    }

    // The chosen printer.
    Rectangle {
        objectName: "selectedPrinterCard"
        visible: root.controller.printers.hasSelectedPrinter
        Layout.fillWidth: true
        implicitHeight: chosen.implicitHeight + 24
        radius: 10
        color: Theme.primaryTint
        border.color: Theme.primaryLight
        ColumnLayout {
            id: chosen
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Impresora Seleccionada"; font.bold: true; font.pixelSize: 15; color: Theme.primaryDark; Layout.fillWidth: true }
                ToolButton {
                    objectName: "removePrinterButton"
                    flat: true
                    background: Item {}
                    ToolTip.visible: hovered
                    ToolTip.text: "Remover impresora"
                    onClicked: root.controller.printers.removeSelectedPrinter()
                    contentItem: Item {
                        implicitWidth: 24; implicitHeight: 24
                        Icon { anchors.centerIn: parent; name: "cancel"; color: Theme.error; size: 24 }
                    }
                }
            }
            Label {
                objectName: "selectedPrinterName"
                text: root.selectedPrinter.name || ""
                font.pixelSize: 15
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                text: "Tipo: " + (root.selectedPrinter.typeName || "")
                font.pixelSize: 13
                color: Theme.textSecondary
                Layout.fillWidth: true
            }
            Label {
                text: "Dirección: " + (root.selectedPrinter.address || "")
                font.pixelSize: 13
                color: Theme.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    SettingsCheckBox {
        objectName: "directPrintCheck"
        text: "Impresión Directa (Imprimir ticket inmediatamente al pagar)"
        value: root.controller.directPrintEnabled
        onChangedTo: (checked) => root.controller.toggleDirectPrint(checked)
    }
    SettingsCheckBox {
        objectName: "printLogoCheck"
        text: "Imprimir Logo en Comprobantes"
        value: root.controller.printLogoEnabled
        onChangedTo: (checked) => root.controller.togglePrintLogo(checked)
    }
}
