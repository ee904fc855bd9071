import QtQuick
import Pos.Ui

// The customer picker field of the document and quotation filters ("Todos"
// when no value).
SelectionDialogField {
    label: "Cliente"
    emptyText: "Todos"
    dialogTitle: "Seleccionar cliente"
    searchHint: "Buscar cliente..."
    openList: function() { return Pickers.openCustomerDialog() }
    closeList: function() { Pickers.closeCustomerDialog() }
}
