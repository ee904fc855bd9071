import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Detalle de Cotización": the lines of one quotation (position, name,
// quantity, unit price, line total) and its total. Drawn while the
// list's itemsDetail is open; closing it tells the itemsDetail.
Dialog {
    id: dialog
    objectName: "quotationItemsDialog"
    property var detail: null

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(parent ? parent.width * 0.95 : 600, 600)
    height: Math.min(parent ? parent.height * 0.85 : 600, 640)
    visible: detail ? detail.open : false
    onClosed: if (detail && detail.open) detail.close()
    padding: 16
    background: Rectangle { radius: 16; color: Theme.surface }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Detalle de Cotización"; font.bold: true; font.pixelSize: 17; color: Theme.primary; Layout.fillWidth: true }
            Rectangle {
                radius: 10; color: Theme.primaryTint
                implicitWidth: chip.implicitWidth + 16; implicitHeight: 24
                Label { id: chip; anchors.centerIn: parent; text: dialog.detail ? dialog.detail.chip : ""; font.bold: true }
            }
            QuotationButton { objectName: "itemsDialogClose"; iconName: "close"; iconSize: 20; color: Theme.textSecondary; tip: "Cerrar"; onClicked: dialog.close() }
        }
        Label {
            visible: dialog.detail && dialog.detail.loading
            text: "Cargando items..."
        }
        Label {
            visible: dialog.detail && !dialog.detail.loading && dialog.detail.lines.length === 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "No hay items para mostrar o no se pudo cargar la información."
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            model: dialog.detail ? dialog.detail.lines : []
            delegate: RowLayout {
                id: detailLine
                required property var modelData
                width: ListView.view.width
                spacing: 10
                Rectangle {
                    width: 28; height: 28; radius: 14; color: Theme.primaryTint
                    Label { anchors.centerIn: parent; text: detailLine.modelData.position; font.bold: true; color: Theme.primary }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { Layout.fillWidth: true; text: detailLine.modelData.name; font.bold: true; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                    Label { text: detailLine.modelData.quantityText + "   " + detailLine.modelData.unitPriceText; font.pixelSize: 12; color: Theme.textSecondary }
                }
                ColumnLayout {
                    spacing: 0
                    Label { Layout.alignment: Qt.AlignRight; text: "Total"; font.pixelSize: 11; color: Theme.textSecondary }
                    Label { Layout.alignment: Qt.AlignRight; text: detailLine.modelData.totalText; font.bold: true }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 8
            color: Theme.primaryTint
            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                Label { text: "TOTAL COTIZACIÓN"; font.bold: true; Layout.fillWidth: true }
                Label { text: dialog.detail ? dialog.detail.totalText : ""; font.bold: true; color: Theme.primary }
            }
        }
    }
}
