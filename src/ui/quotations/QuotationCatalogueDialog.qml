pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The quotation form's catalogue: first a category grid with its search,
// then the products of the chosen category with the product search (text
// or barcode), pages and "Agregar" on each product. It stays open while
// products are added; its state lives in the controller.
Popup {
    id: dialog
    objectName: "catalogueDialog"
    required property QuotationFormController controller
    property bool phone: false
    readonly property bool productState: controller ? controller.catalogue.isCategorySelected : false

    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: phone ? parent.width - 20 : Math.min(1000, parent.width - 80)
    height: parent.height * 0.8
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    padding: 16
    background: Rectangle { radius: 16; color: Theme.surface }


    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            QuotationButton {
                objectName: "catalogueBack"
                visible: dialog.productState
                iconName: "arrow-left"
                iconSize: 22
                color: Theme.primaryDark
                tip: "Volver a categorías"
                onClicked: dialog.controller.catalogue.resetCategory()
            }
            Label {
                Layout.fillWidth: true
                text: dialog.productState ? dialog.controller.catalogue.selectedCategoryName : "Selecciona una categoría"
                font.bold: true
                font.pixelSize: 17
                color: Theme.primary
                elide: Text.ElideRight
            }
            QuotationButton { objectName: "catalogueClose"; iconName: "close"; iconSize: 22; color: Theme.textSecondary; tip: "Cerrar"; onClicked: dialog.close() }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        // Category state.
        TextField {
            objectName: "categorySearch"
            visible: !dialog.productState
            Layout.fillWidth: true
            placeholderText: "Buscar categoría..."
            text: dialog.controller ? dialog.controller.catalogue.categorySearchQuery : ""
            onTextEdited: dialog.controller.catalogue.onCategoriesSearchChanged(text)
            leftPadding: 36
            rightPadding: 40
            Icon { anchors.left: parent.left; anchors.leftMargin: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; color: Theme.textSecondary; size: 18 }
            QuotationButton {
                visible: dialog.controller && dialog.controller.catalogue.categorySearchQuery !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 34
                iconName: "close"
                color: Theme.textSecondary
                tip: "Limpiar"
                onClicked: dialog.controller.catalogue.clearCategoriesSearch()
            }
        }
        GridView {
            id: categoryGrid
            objectName: "categoryGrid"
            visible: !dialog.productState
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            readonly property int columns: dialog.phone ? 2 : 4
            cellWidth: width / columns
            cellHeight: (cellWidth - 12) / 2.5 + 12
            model: dialog.controller ? dialog.controller.catalogue.filteredCategories : []
            delegate: Item {
                id: categoryTile
                required property var modelData
                width: categoryGrid.cellWidth
                height: categoryGrid.cellHeight
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 6
                    radius: 10
                    color: Theme.primaryTint
                    Label {
                        anchors.fill: parent
                        anchors.margins: 6
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        text: categoryTile.modelData.name
                        font.bold: true
                        color: Theme.primaryDark
                    }
                    MouseArea { anchors.fill: parent; onClicked: dialog.controller.catalogue.setCategory(categoryTile.modelData.id) }
                }
            }
        }

        // Product state.
        TextField {
            id: productSearch
            objectName: "productSearch"
            visible: dialog.productState
            Layout.fillWidth: true
            placeholderText: "Buscar productos..."
            text: dialog.controller ? dialog.controller.catalogue.searchQuery : ""
            onTextEdited: dialog.controller.catalogue.onSearchChanged(text)
            leftPadding: 36
            rightPadding: 80
            Icon { anchors.left: parent.left; anchors.leftMargin: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; color: Theme.textSecondary; size: 18 }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                QuotationButton {
                    visible: dialog.controller && dialog.controller.catalogue.searchQuery !== ""
                    implicitHeight: 34
                    iconName: "close"
                    color: Theme.textSecondary
                    tip: "Limpiar"
                    onClicked: dialog.controller.catalogue.clearSearch()
                }
                QuotationButton {
                    objectName: "barcodeButton"
                    implicitHeight: 34
                    iconName: "barcode"
                    color: Theme.primaryDark
                    tip: "Escanear código"
                    onClicked: dialog.controller.catalogue.handleBarcodeScan()
                }
            }
        }
        Item {
            visible: dialog.productState
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: visible
                visible: dialog.controller && dialog.controller.catalogue.isLoadingItems
            }
            Label {
                anchors.centerIn: parent
                visible: dialog.controller && !dialog.controller.catalogue.isLoadingItems && dialog.controller.catalogue.items.length === 0
                text: "No se encontraron productos"
                color: Theme.textSecondary
            }
            ListView {
                objectName: "productList"
                anchors.fill: parent
                clip: true
                visible: dialog.controller && !dialog.controller.catalogue.isLoadingItems
                model: dialog.controller ? dialog.controller.catalogue.items : []
                delegate: Rectangle {
                    id: productCard
                    required property var modelData
                    width: ListView.view.width
                    height: 70
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.skeletonBase }
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 10
                        Rectangle {
                            width: 50; height: 50; radius: 8; color: Theme.skeletonBase
                            Image {
                                anchors.fill: parent
                                source: productCard.modelData.image
                                fillMode: Image.PreserveAspectCrop
                                visible: status === Image.Ready
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { Layout.fillWidth: true; text: productCard.modelData.description; font.bold: true; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                            Label { Layout.fillWidth: true; text: "Código: " + productCard.modelData.code + " | Stock: " + productCard.modelData.stockText; font.pixelSize: 11; color: Theme.textSecondary; elide: Text.ElideRight }
                        }
                        ColumnLayout {
                            spacing: 2
                            Label { Layout.alignment: Qt.AlignRight; text: productCard.modelData.priceText; font.bold: true; color: Theme.primary }
                            CustomButton {
                                objectName: "addItem"
                                Layout.preferredWidth: 90
                                Layout.preferredHeight: 32
                                text: "Agregar"
                                labelSize: 12
                                onClicked: dialog.controller.catalogue.requestAddItem(productCard.modelData.id)
                            }
                        }
                    }
                }
            }
        }
        Row {
            objectName: "pager"
            visible: dialog.productState
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            readonly property int current: dialog.controller ? dialog.controller.catalogue.currentPage : 1
            readonly property int total: dialog.controller ? dialog.controller.catalogue.totalPages : 0
            QuotationButton {
                objectName: "previousPage"
                implicitHeight: 28
                iconName: "chevron-left"
                color: enabled ? Theme.primary : Theme.grey
                tip: "Anterior"
                enabled: parent.current >= 2
                onClicked: dialog.controller.catalogue.changePage(parent.current - 1)
            }
            Repeater {
                model: dialog.controller ? dialog.controller.catalogue.pageButtons : []
                Item {
                    id: pageButton
                    required property var modelData
                    width: pageButton.modelData.kind === "gap" ? 16 : 28
                    height: 28
                    Label { anchors.centerIn: parent; visible: pageButton.modelData.kind === "gap"; text: "..." }
                    Rectangle {
                        visible: pageButton.modelData.kind === "page"
                        anchors.fill: parent
                        radius: 6
                        color: pageButton.modelData.current === true ? Theme.primary : Theme.surface
                        border.color: pageButton.modelData.current ? Theme.primary : Theme.controlBorder
                        Label {
                            anchors.centerIn: parent
                            text: pageButton.modelData.page !== undefined ? pageButton.modelData.page : ""
                            color: pageButton.modelData.current ? Theme.surface : Theme.text
                            font.bold: pageButton.modelData.current === true
                        }
                        MouseArea { anchors.fill: parent; onClicked: dialog.controller.catalogue.changePage(pageButton.modelData.page) }
                    }
                }
            }
            QuotationButton {
                objectName: "nextPage"
                implicitHeight: 28
                iconName: "chevron-right"
                color: enabled ? Theme.primary : Theme.grey
                tip: "Siguiente"
                enabled: parent.current < parent.total
                onClicked: dialog.controller.catalogue.changePage(parent.current + 1)
            }
        }
    }
}
