import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Configuración del POS": the sale screen's switches and two choices.
SettingsCard {
    id: root
    objectName: "posCard"

    required property ConfigurationsController controller

    title: "Configuración del POS"
    icon: "cart"

    Label {
        text: "Configure la parte visual de su POS"
        font.pixelSize: 14
        color: Theme.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    SettingsCheckBox {
        objectName: "posDiestroCheck"
        text: "POS para diestros"
        value: root.controller.posDiestroEnabled
        onChangedTo: (checked) => root.controller.togglePOSDiestro(checked)
    }
    SettingsCheckBox {
        objectName: "searchItemsWarehouseCheck"
        text: "Productos por local"
        value: root.controller.searchItemsWarehouse
        onChangedTo: (checked) => root.controller.toggleSearchItemsWarehouse(checked)
    }
    SettingsCheckBox {
        objectName: "showVirtualKeyboardCheck"
        text: "Habilitar Teclado Numérico Virtual"
        value: root.controller.showVirtualKeyboard
        onChangedTo: (checked) => root.controller.toggleShowVirtualKeyboard(checked)
    }
    SettingsCheckBox {
        objectName: "allowSellBelowCostCheck"
        text: "Permitir venta bajo costo (pérdida)"
        value: root.controller.allowSellBelowCost
        onChangedTo: (checked) => root.controller.toggleAllowSellBelowCost(checked)
    }
    SettingsCheckBox {
        objectName: "showItemQuantityInputCheck"
        text: "Mostrar sección rápida de cantidad y agregar (POS)"
        value: root.controller.showItemQuantityInput
        onChangedTo: (checked) => root.controller.toggleShowItemQuantityInput(checked)
    }
    SettingsCheckBox {
        objectName: "roundItemTotalsCheck"
        text: "Redondear total por producto a décimas"
        value: root.controller.roundItemTotals
        onChangedTo: (checked) => root.controller.toggleRoundItemTotals(checked)
    }
    SettingsCheckBox {
        objectName: "showPostSaleModalCheck"
        text: "Mostrar diálogo de éxito después de la venta"
        value: root.controller.showPostSaleModal
        onChangedTo: (checked) => root.controller.toggleShowPostSaleModal(checked)
    }
    GenericDropdown {
        objectName: "productosTabDropdown"
        label: "Posición del Tab \"Productos\""
        value: root.controller.productosTabPosition
        options: [
            { id: 1, description: "Seleccionar primero Categorías" },
            { id: 2, description: "Seleccionar primero Productos" }
        ]
        Layout.preferredWidth: Responsive.isPhone ? -1 : 300
        Layout.fillWidth: Responsive.isPhone
        onChosen: (value) => root.controller.setProductosTabPosition(value)
    }
    GenericDropdown {
        objectName: "receiptTypeDropdown"
        label: "Tipo de comprobante por defecto"
        value: root.controller.defaultReceiptType
        options: [
            { id: "NOTA DE VENTA", description: "Nota de Venta" },
            { id: "FACTURA", description: "Factura Electrónica" },
            { id: "BOLETA", description: "Boleta de Venta" }
        ]
        Layout.preferredWidth: Responsive.isPhone ? -1 : 300
        Layout.fillWidth: Responsive.isPhone
        onChosen: (value) => root.controller.setDefaultReceiptType(value)
    }
}
