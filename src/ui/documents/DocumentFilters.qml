import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The filter controls of the documents list, bound to the selections of
// the controller's filters part (DocumentsController.filters). `phone` lays them one a line (the filter dialog) with the
// phone's texts; otherwise two rows (the inline panel). Nothing loads until
// "Buscar" / "Aplicar".
ColumnLayout {
    id: root

    // The controller's `filters` part.
    required property DocumentListFilters controller
    property bool phone: false

    readonly property var typeEntries: [{ id: "", description: phone ? "Todos" : "Seleccionar" },
                                        ...(controller ? controller.documentTypeOptions : [])]
    readonly property var seriesEntries: [{ id: "", description: phone ? "Todas" : "Seleccionar" },
                                          ...(controller ? controller.seriesOptions : [])]

    function dateOrNull(d) { return d && !isNaN(d.getTime()) ? d : null }
    // A chosen customer row has a name; "no customer" is an empty map.
    function named(row) { return row.name !== undefined }

    spacing: phone ? 4 : 8

    // Inline: type, series and number in equal widths. Phone: the type on
    // its own line, then series and number side by side.
    GridLayout {
        Layout.fillWidth: true
        columns: root.phone ? 2 : 3
        columnSpacing: 12
        rowSpacing: 4

        GenericDropdown {
            objectName: "typeFilter"
            visible: root.controller && root.controller.showTypeFilter
            Layout.columnSpan: root.phone ? 2 : 1
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumWidth: 0
            label: "Tipo comprobante"
            hint: "Seleccionar tipo"
            options: root.typeEntries
            value: root.controller ? root.controller.selectedDocumentTypeId : ""
            onChosen: (value) => {
                root.controller.selectedDocumentTypeId = value || ""
                root.controller.updateAvailableSeries(value || "")
            }
        }
        GenericDropdown {
            objectName: "seriesFilter"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumWidth: 0
            label: "Serie"
            hint: "Seleccionar"
            options: root.seriesEntries
            value: root.controller ? root.controller.selectedSeries : ""
            onChosen: (value) => root.controller.selectedSeries = value || ""
        }
        CustomInputField {
            id: numberField
            objectName: "numberFilter"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignTop
            fieldWidth: 0
            label: "Número"
            hint: root.phone ? "" : "Ingresar"
            text: root.controller ? root.controller.numberText : ""
            onEdited: (text) => root.controller.numberText = text
        }
    }

    // Inline: the dates in two shares, the customer and the state in one
    // each. Phone: one a line.
    GridLayout {
        Layout.fillWidth: true
        columns: root.phone ? 1 : 3
        columnSpacing: 12
        rowSpacing: 4

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 200
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Label { text: "Fechas"; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary }
            DateRangePickerWidget {
                objectName: "dateFilter"
                Layout.fillWidth: true
                firstDate: new Date(2020, 0, 1)
                lastDate: new Date(2030, 0, 1)
                startDate: root.dateOrNull(root.controller ? root.controller.startDate : null)
                endDate: root.dateOrNull(root.controller ? root.controller.endDate : null)
                onRangeSelected: (start, end) => root.controller.setDateRange(start, end)
                onCleared: root.controller.setDateRange(null, null)
            }
        }
        CustomerSelectionDialog {
            objectName: "customerFilter"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignBottom
            Layout.bottomMargin: root.phone ? 0 : 22
            value: root.controller && root.named(root.controller.selectedCustomer)
                   ? root.controller.selectedCustomer : null
            onSelected: (row) => root.controller.selectedCustomer = row || ({})
        }
        GenericDropdown {
            objectName: "stateFilter"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignTop
            label: "Estado"
            hint: root.phone ? "Seleccionar estado" : "Seleccionar"
            options: root.controller ? root.controller.stateTypeOptions : []
            value: root.controller ? root.controller.selectedStateTypeId : ""
            onChosen: (value) => root.controller.selectedStateTypeId = value || ""
        }
    }

    Connections {
        target: root.controller
        // "Limpiar" empties the number typed (the range shown follows the
        // controller's dates through its bindings).
        function onFiltersChanged() {
            if (numberField.text !== root.controller.numberText)
                numberField.text = root.controller.numberText
        }
    }
}
