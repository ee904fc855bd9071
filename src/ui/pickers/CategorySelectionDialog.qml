import QtQuick
import Pos.Ui

// The category picker field of the item form ("Todas" when no value).
SelectionDialogField {
    emptyText: "Todas"
    dialogTitle: "Seleccionar categoría"
    searchHint: "Buscar categoría..."
    openList: function() { return Pickers.openCategoryDialog() }
    closeList: function() { Pickers.closeCategoryDialog() }
}
