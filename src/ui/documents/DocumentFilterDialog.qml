import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The phone's filter dialog: 95 % of the screen wide and 85 % high over a
// 40 % dimmed screen, closed by a tap outside or its close button (nothing
// applied); "Aplicar" and "Limpiar" act, then close it.
Popup {
    id: root
    objectName: "documentFilterDialog"

    // The controller's `filters` part.
    required property DocumentListFilters controller

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: (parent ? parent.width : 400) * 0.95
    height: (parent ? parent.height : 800) * 0.85
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    padding: 16
    background: Rectangle { color: Theme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: Theme.scrimLight }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Filtros de búsqueda"
                font.pixelSize: 18
                font.bold: true
                color: Theme.primaryDark
            }
            ToolButton {
                objectName: "filterDialogClose"
                contentItem: Icon { name: "close"; color: Theme.primaryDark; size: 22 }
                onClicked: root.close()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            DocumentFilters {
                width: parent ? parent.width : 0
                controller: root.controller
                phone: true
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            CustomButton {
                objectName: "applyFiltersButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Aplicar"
                onClicked: { root.controller.applyFilters(); root.close() }
            }
            CustomButton {
                objectName: "clearFiltersButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Limpiar"
                color: Theme.textSecondary
                onClicked: { root.controller.resetFilters(); root.close() }
            }
        }
    }
}
