pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The item form ("/item-form"): header with back, title and "Guardar";
// the tabs "General", "Precios" and, for a new product, "Stock"; the busy
// cover while a product is loaded or saved. Everything it shows belongs to
// the ItemFormController; it is prepared once after its first frame and
// cleared when it leaves.
Page {
    id: root
    objectName: "itemFormView"

    required property ItemFormController controller
    property LayoutController layout
    property var itemId: null
    readonly property bool phone: Responsive.isPhone
    // Read once: a touch device's numeric fields use the on-screen keypad.
    property bool useKeypad: false
    property bool initialized: false
    // The tab shown (0 "General", 1 "Precios", 2 "Stock").
    property alias currentTab: tabs.currentIndex

    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Rectangle {
            anchors.fill: parent
            color: Theme.surface

            TapHandler { onTapped: root.forceActiveFocus() }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 0

                // Header.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ToolButton {
                        objectName: "formBack"
                        focusPolicy: Qt.NoFocus
                        contentItem: Icon { name: "arrow-left"; color: Theme.primary; size: 24 }
                        onClicked: root.controller.back()
                    }
                    Label {
                        objectName: "formTitle"
                        text: root.controller.title
                        color: Theme.primary
                        font.pixelSize: 20
                        font.bold: true
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    CustomButton {
                        objectName: "formSave"
                        text: "Guardar"
                        onClicked: root.controller.saveItem()
                    }
                }
                Item { Layout.preferredHeight: 16 }

                TabBar {
                    id: tabs
                    objectName: "formTabs"
                    Layout.fillWidth: true
                    Repeater {
                        model: root.controller.showStockTab ? ["General", "Precios", "Stock"] : ["General", "Precios"]
                        delegate: TabButton {
                            id: tab
                            required property string modelData
                            text: modelData
                            contentItem: Label {
                                text: tab.text
                                horizontalAlignment: Text.AlignHCenter
                                color: tab.checked ? Theme.primary : Theme.textSecondary
                                font.bold: tab.checked
                            }
                            background: Rectangle {
                                color: Theme.surface
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 3
                                    color: Theme.primary
                                    visible: tab.checked
                                }
                            }
                        }
                    }
                    background: Rectangle {
                        color: Theme.surface
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                    }
                }
                Item { Layout.preferredHeight: 8 }

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: Math.min(tabs.currentIndex, root.controller.showStockTab ? 2 : 1)

                    // ---- General ----
                    ScrollView {
                        id: generalPage
                        objectName: "generalTab"
                        contentWidth: availableWidth
                        clip: true

                        GridLayout {
                            width: generalPage.availableWidth
                            columns: root.phone ? 1 : 4
                            columnSpacing: 16
                            rowSpacing: 8

                            ItemImagePicker {
                                objectName: "picturePicker"
                                controller: root.controller
                                Layout.fillWidth: true
                                Layout.columnSpan: 1
                                Layout.rowSpan: root.phone ? 1 : 2
                                Layout.preferredWidth: 1
                                Layout.preferredHeight: root.phone ? 150 : Math.max(150, root.height * 0.25)
                                Layout.alignment: Qt.AlignTop
                            }
                            // Name and price (beside the picture on tablets).
                            GridLayout {
                                Layout.fillWidth: true
                                Layout.columnSpan: root.phone ? 1 : 3
                                Layout.preferredWidth: 3
                                columns: root.phone ? 1 : 2
                                columnSpacing: 16
                                // Even shares by weight, so that an error text
                                // under one field never widens its column.
                                CustomInputField {
                                    objectName: "nameField"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    fieldWidth: 0
                                    label: "Nombre del Producto"
                                    text: root.controller.description.text
                                    errorText: root.controller.description.error
                                    onEdited: (text) => root.controller.description.text = text
                                }
                                CustomInputField {
                                    objectName: "salePriceField"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    fieldWidth: 0
                                    label: "Precio Venta Base"
                                    text: root.controller.salePrice.text
                                    errorText: root.controller.salePrice.error
                                    useNumericKeyboard: root.useKeypad
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    onEdited: (text) => root.controller.salePrice.text = text
                                }
                            }
                            GridLayout {
                                Layout.fillWidth: true
                                Layout.columnSpan: root.phone ? 1 : 3
                                Layout.preferredWidth: 3
                                columns: root.phone ? 1 : 3
                                columnSpacing: 16
                                // Shares of the row by weight (4, 3, 3), not by
                                // the longest option, so the unit is read whole
                                // beside the long affectation names.
                                CustomDropdownField {
                                    objectName: "saleAffectationField"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: root.phone ? -1 : 4
                                    label: "Tipo Afectación (Venta)"
                                    options: root.controller.affectationTypeNames
                                    selected: root.controller.choices.selectedSaleAffectation
                                    onChosen: (text) => root.controller.choices.selectedSaleAffectation = text
                                }
                                CustomDropdownField {
                                    objectName: "unitField"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: root.phone ? -1 : 3
                                    label: "Unidad"
                                    options: root.controller.unitTypeNames
                                    selected: root.controller.choices.selectedUnit
                                    onChosen: (text) => root.controller.choices.selectedUnit = text
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: root.phone ? -1 : 3
                                    spacing: 0
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Label {
                                            text: "Categoría"
                                            color: Theme.primary
                                            font.pixelSize: 14
                                            font.weight: Font.DemiBold
                                            Layout.fillWidth: true
                                        }
                                        Button {
                                            objectName: "createCategory"
                                            text: "+ Crear"
                                            flat: true
                                            font.pixelSize: 12
                                            focusPolicy: Qt.NoFocus
                                            onClicked: root.controller.categoryDialog.openCategoryDialog()
                                        }
                                    }
                                    CategorySelectionDialog {
                                        objectName: "formCategory"
                                        Layout.fillWidth: true
                                        Layout.preferredHeight: 48
                                        value: root.controller.choices.formCategoryRow
                                        onSelected: (row) => root.controller.choices.chooseCategory(row)
                                    }
                                }
                            }
                            // Codes.
                            GridLayout {
                                Layout.fillWidth: true
                                Layout.columnSpan: root.phone ? 1 : 4
                                columns: root.phone ? 1 : 2
                                columnSpacing: 16
                                Repeater {
                                    model: [
                                        { label: "Código de Barras", name: "barcodeField", barcode: true },
                                        { label: "Código Interno", name: "internalCodeField", barcode: false }
                                    ]
                                    delegate: CustomInputField {
                                        id: codeField
                                        required property var modelData
                                        objectName: modelData.name
                                        Layout.fillWidth: true
                                        fieldWidth: 0
                                        label: modelData.label
                                        text: modelData.barcode ? root.controller.barcode.text : root.controller.internalCode.text
                                        onEdited: (text) => {
                                            if (modelData.barcode)
                                                root.controller.barcode.text = text
                                            else
                                                root.controller.internalCode.text = text
                                        }
                                        ToolButton {
                                            parent: codeField.field
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            focusPolicy: Qt.NoFocus
                                            contentItem: Icon { name: "scan"; color: Theme.primary; size: 20 }
                                            ToolTip.visible: hovered
                                            ToolTip.text: "Escanear código"
                                            onClicked: root.controller.scanBarcode()
                                        }
                                    }
                                }
                            }
                            GridLayout {
                                Layout.fillWidth: true
                                Layout.columnSpan: root.phone ? 1 : 4
                                columns: root.phone ? 1 : 2
                                columnSpacing: 16
                                CustomDropdownField {
                                    objectName: "brandField"
                                    Layout.fillWidth: true
                                    label: "Marca"
                                    options: root.controller.choices.brandOptions
                                    selected: root.controller.choices.selectedBrand
                                    onChosen: (text) => root.controller.choices.selectedBrand = text
                                }
                                CustomDropdownField {
                                    objectName: "productionAreaField"
                                    Layout.fillWidth: true
                                    label: "Área de Producción"
                                    options: root.controller.choices.productionAreas
                                    selected: root.controller.choices.selectedProductionArea
                                    onChosen: (text) => root.controller.choices.selectedProductionArea = text
                                }
                            }
                            // Favourite.
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.columnSpan: root.phone ? 1 : 4
                                Layout.topMargin: 8
                                CheckBox {
                                    objectName: "favoriteBox"
                                    checked: root.controller.isFavorite
                                    onToggled: root.controller.isFavorite = checked
                                }
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    Label { text: "Marcar como favorito"; color: Theme.primary; font.weight: Font.DemiBold }
                                    Label {
                                        text: "Este producto aparecerá en tu lista de favoritos"
                                        color: Theme.textSecondary
                                        font.pixelSize: 12
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                            }
                            Item { Layout.preferredHeight: 16 }
                        }
                    }

                    // ---- Precios ----
                    ScrollView {
                        id: pricesPage
                        objectName: "pricesTab"
                        contentWidth: availableWidth
                        clip: true

                        ColumnLayout {
                            width: pricesPage.availableWidth
                            spacing: 8

                            GridLayout {
                                visible: !root.phone
                                Layout.fillWidth: true
                                columns: 2
                                columnSpacing: 16
                                CustomInputField {
                                    id: purchaseField
                                    objectName: "purchasePriceField"
                                    Layout.fillWidth: true
                                    fieldWidth: 0
                                    label: "Precio Unitario de Compra"
                                    text: root.controller.purchasePrice.text
                                    useNumericKeyboard: root.useKeypad
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    onEdited: (text) => root.controller.purchasePrice.text = text
                                    ToolButton {
                                        parent: purchaseField.field
                                        visible: !root.useKeypad
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        focusPolicy: Qt.NoFocus
                                        contentItem: Icon { name: "keyboard"; color: Theme.primary; size: 20 }
                                        ToolTip.visible: hovered
                                        ToolTip.text: "Digitar precio"
                                    }
                                }
                                CustomDropdownField {
                                    Layout.fillWidth: true
                                    label: "Tipo Afectación (Compra)"
                                    options: root.controller.affectationTypeNames
                                    selected: root.controller.choices.selectedPurchaseAffectation
                                    onChosen: (text) => root.controller.choices.selectedPurchaseAffectation = text
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: root.phone ? 0 : 24
                                Label {
                                    text: "Listado de precios"
                                    color: Theme.primary
                                    font.bold: true
                                    font.pixelSize: 18
                                    Layout.fillWidth: true
                                }
                                CustomButton {
                                    objectName: "addPrice"
                                    text: "Agregar precio"
                                    labelSize: 14
                                    onClicked: root.controller.prices.addPriceItem()
                                }
                            }
                            Rectangle {
                                visible: !root.phone
                                Layout.fillWidth: true
                                height: 40
                                radius: 8
                                color: Theme.background
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 8
                                    spacing: 16
                                    Label { text: "Unidad"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                                    Label { text: "Descripción"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 2 }
                                    Label { text: "Cantidad"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                                    Label { text: "Precio"; font.bold: true; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                                    Item { Layout.preferredWidth: 40 }
                                }
                            }
                            // The rows in a column of their own: a layout must
                            // not lose the items it places (Qt 6.4 places them
                            // again at the window's next resize before it learns
                            // that they are gone, and crashes). Each change of the
                            // list makes every row anew.
                            Column {
                                id: priceRows
                                Layout.fillWidth: true
                                visible: priceRowRepeater.count > 0
                                spacing: 8
                                Repeater {
                                    id: priceRowRepeater
                                    model: root.controller.prices.priceRows
                                    delegate: PriceRow {
                                        required property var modelData
                                        objectName: "priceRow"
                                        width: priceRows.width
                                        controller: root.controller
                                        row: modelData
                                        phone: root.phone
                                        useKeypad: root.useKeypad
                                    }
                                }
                            }
                            ColumnLayout {
                                visible: root.phone
                                Layout.fillWidth: true
                                Layout.topMargin: 8
                                CustomInputField {
                                    Layout.fillWidth: true
                                    fieldWidth: 0
                                    label: "Precio Unitario de Compra"
                                    text: root.controller.purchasePrice.text
                                    useNumericKeyboard: true
                                    onEdited: (text) => root.controller.purchasePrice.text = text
                                }
                                CustomDropdownField {
                                    Layout.fillWidth: true
                                    label: "Tipo Afectación (Compra)"
                                    options: root.controller.affectationTypeNames
                                    selected: root.controller.choices.selectedPurchaseAffectation
                                    onChosen: (text) => root.controller.choices.selectedPurchaseAffectation = text
                                }
                            }
                            Item { Layout.preferredHeight: 16 }
                        }
                    }

                    // ---- Stock ----
                    ScrollView {
                        id: stockPage
                        objectName: "stockTab"
                        contentWidth: availableWidth
                        clip: true
                        GridLayout {
                            width: stockPage.availableWidth
                            columns: root.phone ? 1 : 2
                            columnSpacing: 16
                            CustomInputField {
                                objectName: "stockField"
                                visible: root.controller.showInitialStock
                                Layout.fillWidth: !root.phone
                                fieldWidth: root.phone ? stockPage.availableWidth * 0.9 : 0
                                label: "Stock Inicial"
                                text: root.controller.stock.text
                                useNumericKeyboard: root.useKeypad
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                onEdited: (text) => root.controller.stock.text = text
                            }
                            CustomInputField {
                                objectName: "stockMinField"
                                Layout.fillWidth: !root.phone
                                fieldWidth: root.phone ? stockPage.availableWidth * 0.9 : 0
                                label: "Stock Mínimo"
                                text: root.controller.stockMin.text
                                useNumericKeyboard: root.phone ? root.useKeypad : true
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                onEdited: (text) => root.controller.stockMin.text = text
                            }
                        }
                    }
                }
            }

            // Busy cover.
            Rectangle {
                objectName: "busyCover"
                anchors.fill: parent
                visible: root.controller.isLoading
                color: Qt.rgba(0, 0, 0, 0.3)
                MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true }
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                    Label { text: "Procesando..."; color: Theme.surface; font.bold: true; font.pixelSize: 16 }
                }
            }
        }
    }

    ImageSourceSheet { controller: root.controller }

    GenericFormDialog {
        id: categoryDialog
        objectName: "categoryDialog"
        title: "Nueva categoría"
        busy: root.controller.isLoading
        visible: root.controller.categoryDialog.categoryDialogOpen
        onTextChanged: root.controller.categoryDialog.categoryName = text
        onSave: root.controller.categoryDialog.createCategory()
        onClosed: root.controller.categoryDialog.closeCategoryDialog()
    }

    Component.onCompleted: {
        useKeypad = DeviceTactil.isTouch
        if (root.layout)
            root.layout.setIndexFromRoute("/items", {})
        Qt.callLater(function() {
            if (root.initialized)
                return
            root.initialized = true
            root.controller.initializeFormFor(root.itemId)
        })
    }
    Component.onDestruction: root.controller.resetController()
}
