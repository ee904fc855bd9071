import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The phone's filter dialog: the four filters stacked, "Aplicar" and
// "Limpiar" (each closes it); the close icon closes it without applying.
Popup {
    id: root

    required property CashesController controller

    objectName: "cashFilterDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: ((parent ? parent.width : 400) - 32) * 0.95
    height: ((parent ? parent.height : 800) - 32) * 0.7
    padding: 16
    background: Rectangle { color: Theme.surface; radius: 16 }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Filtros de cajas"; font.pixelSize: 18; font.bold: true; color: Theme.text; Layout.fillWidth: true }
            ToolButton {
                objectName: "filterDialogClose"
                contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; color: Theme.text } }
                onClicked: root.close()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: fields.implicitHeight + buttons.implicitHeight + 24
            clip: true
            ColumnLayout {
                width: parent.width
                spacing: 16
                CashFilterFields {
                    id: fields
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    controller: root.controller
                    columns: 1
                }
                RowLayout {
                    id: buttons
                    Layout.fillWidth: true
                    spacing: 12
                    CustomButton {
                        objectName: "applyFiltersButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Aplicar"
                        onClicked: { root.controller.filters.applyFilters(); root.close() }
                    }
                    Button {
                        objectName: "clearFiltersButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 48
                        text: "Limpiar"
                        onClicked: { root.controller.filters.resetFilters(); root.close() }
                        background: Rectangle { radius: 10; color: "transparent"; border.color: Theme.primary; border.width: 1.5 }
                        contentItem: Label { text: "Limpiar"; color: Theme.primary; font.bold: true; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    }
                }
            }
        }
    }
}
