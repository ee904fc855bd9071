import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The four filters of the sessions list: "Estado", "Usuario", "Fecha de
// Apertura", "Fecha de Cierre". They write the controller's members; the
// filter is applied by "Buscar" or "Aplicar".
GridLayout {
    id: root

    required property CashesController controller
    readonly property var dates: controller.filters.filterDates

    columns: 2
    columnSpacing: 16
    rowSpacing: 12

    GenericDropdown {
        objectName: "stateFilter"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        label: "Estado"
        hint: "Seleccionar estado"
        options: root.controller.filters.stateFilterOptions
        value: root.controller.filters.selectedState
        onChosen: value => root.controller.filters.selectedState = value ? value : ""
    }
    GenericDropdown {
        objectName: "userFilter"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        label: "Usuario"
        hint: "Seleccionar usuario"
        options: root.controller.filters.userFilterOptions
        value: root.controller.filters.selectedUserId
        onChosen: value => root.controller.filters.selectedUserId = value ? value : ""
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Label { text: "Fecha de Apertura"; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary }
        DateRangePickerWidget {
            objectName: "openingRange"
            Layout.fillWidth: true
            startDate: root.dates.openingFrom ? root.dates.openingFrom : null
            endDate: root.dates.openingTo ? root.dates.openingTo : null
            firstDate: new Date(2020, 0, 1)
            lastDate: new Date(2030, 0, 1)
            onRangeSelected: (start, end) => root.controller.filters.setOpeningDates(start, end)
            onCleared: root.controller.filters.setOpeningDates(null, null)
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Label { text: "Fecha de Cierre"; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary }
        DateRangePickerWidget {
            objectName: "closingRange"
            Layout.fillWidth: true
            startDate: root.dates.closingFrom ? root.dates.closingFrom : null
            endDate: root.dates.closingTo ? root.dates.closingTo : null
            firstDate: new Date(2020, 0, 1)
            lastDate: new Date(2030, 0, 1)
            onRangeSelected: (start, end) => root.controller.filters.setClosingDates(start, end)
            onCleared: root.controller.filters.setClosingDates(null, null)
        }
    }
}
