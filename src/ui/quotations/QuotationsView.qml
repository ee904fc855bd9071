import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The quotations list ("/quotations"): the header (refresh, add, filters),
// the filters (an inline panel on tablets and desktops, a dialog on
// phones), the list (cards on phones, a table with the page selector on
// wider screens), the busy overlay of an action and the lines dialog. It
// only draws QuotationsController and calls it.
Page {
    id: root
    objectName: "quotationsView"

    required property QuotationsController controller
    property LayoutController layout

    readonly property bool phone: Responsive.isPhone
    readonly property var rows: root.controller ? root.controller.filteredQuotations : []
    readonly property color teal: Theme.primary
    // The issue-date range field's label, in the panel and in the dialog.
    readonly property string dateLabel: "Fecha de Emisión - Rango de fechas"
    readonly property alias filterDialog: filterDialog
    readonly property alias itemsDialog: itemsDialog
    readonly property alias list: listLoader
    // The list or card grid in the loader (untyped: either component).
    readonly property var shownList: listLoader.item

    background: Rectangle { color: Theme.surface }

    function toDate(value) {
        return value && !isNaN(value.getTime()) ? value : null
    }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Item {
            anchors.fill: parent

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 16
                spacing: 0

                // --- Header ------------------------------------------------
                // Anchors and a Row, not a RowLayout: in Qt 6.4 a layout
                // inside another one that is resized again before the
                // window's next polish keeps the places it gave its items
                // for their earlier sizes (the title's size and the
                // buttons' texts follow the window).
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(title.implicitHeight, headerButtons.height)

                    Label {
                        id: title
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Cotizaciones"
                        font.bold: true
                        font.pixelSize: Math.max(18, Math.min(30, Responsive.diagonal * 2.2 / 100))
                        color: root.teal
                    }
                    // The controls scroll sideways when they do not fit.
                    Flickable {
                        anchors.left: title.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: headerButtons.height
                        contentWidth: headerButtons.width
                        contentHeight: headerButtons.height
                        flickableDirection: Flickable.HorizontalFlick
                        interactive: contentWidth > width
                        clip: true
                        Row {
                            id: headerButtons
                            x: Math.max(0, parent.parent.width - width)
                            spacing: root.phone ? 4 : 8
                            QuotationButton {
                                objectName: "refreshButton"
                                iconName: "refresh"
                                iconSize: 22
                                tip: "Actualizar"
                                onClicked: root.controller.refresh(true, true)
                            }
                            QuotationButton {
                                objectName: "addButton"
                                kind: "filled"
                                iconName: "plus"
                                // On a phone's narrow header the plus alone, its tip in words.
                                text: root.phone ? "" : "Agregar"
                                tip: "Agregar"
                                onClicked: root.controller.actions.goToCreateQuotation()
                            }
                            QuotationButton {
                                objectName: "filterButton"
                                readonly property bool open: !root.phone && root.controller && root.controller.filters.showFilters
                                iconName: open ? "collapse" : "filter"
                                text: open ? "[-Ver menos]" : "Filtros"
                                onClicked: {
                                    if (root.phone)
                                        filterDialog.open()
                                    else
                                        root.controller.filters.showFilters = !root.controller.filters.showFilters
                                }
                            }
                        }
                    }
                }

                Item { Layout.preferredHeight: Responsive.height * 2 / 100 }

                // --- Inline filters (tablet, desktop) --------------------------
                Rectangle {
                    id: inlinePanel
                    objectName: "inlineFilters"
                    readonly property bool open: !root.phone && root.controller && root.controller.filters.showFilters
                    Layout.fillWidth: true
                    Layout.preferredHeight: open ? panelColumn.implicitHeight + 24 : 0
                    Layout.bottomMargin: open ? 16 : 0
                    visible: Layout.preferredHeight > 0
                    clip: true
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.border
                    Behavior on Layout.preferredHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

                    ColumnLayout {
                        id: panelColumn
                        objectName: "inlineFiltersColumn"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: "Filtros de búsqueda"; font.bold: true; font.pixelSize: 16; color: Theme.primaryDark; Layout.fillWidth: true }
                            QuotationButton { objectName: "searchFilters"; iconName: "search"; text: "Buscar"; onClicked: root.controller.refresh(false, true) }
                            QuotationButton { objectName: "clearFilters"; iconName: "clear"; text: "Limpiar"; color: Theme.textSecondary; onClicked: root.controller.resetFilters() }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            CustomInputField {
                                objectName: "numberFilter"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 2
                                label: "Número de Cotización"
                                hint: "Ej: 001"
                                labelFontSize: 14
                                fieldWidth: 0
                                text: root.controller ? root.controller.filters.numberText : ""
                                onEdited: (value) => root.controller.filters.numberText = value
                            }
                            GenericDropdown {
                                objectName: "stateFilter"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: "Estado"
                                hint: "Seleccionar"
                                options: root.controller ? root.controller.filters.stateTypes : []
                                value: root.controller && root.controller.filters.selectedStateTypeId !== "" ? root.controller.filters.selectedStateTypeId : null
                                onChosen: (value) => root.controller.filters.selectedStateTypeId = value ? value : ""
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            ColumnLayout {
                                Layout.fillWidth: false
                                Layout.preferredWidth: (panelColumn.width - 12) * 2 / 3
                                Layout.maximumWidth: (panelColumn.width - 12) * 2 / 3
                                spacing: 4
                                Label { text: root.dateLabel; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary; elide: Text.ElideRight; Layout.fillWidth: true }
                                DateRangePickerWidget {
                                    objectName: "dateFilter"
                                    Layout.fillWidth: true
                                    startDate: root.controller ? root.toDate(root.controller.filters.startDate) : null
                                    endDate: root.controller ? root.toDate(root.controller.filters.endDate) : null
                                    firstDate: new Date(2026, 0, 1)
                                    lastDate: new Date(Date.now() + 365 * 24 * 3600 * 1000)
                                    onRangeSelected: (start, end) => { root.controller.filters.startDate = start; root.controller.filters.endDate = end }
                                    onCleared: { root.controller.filters.startDate = new Date(NaN); root.controller.filters.endDate = new Date(NaN) }
                                }
                            }
                            CustomerSelectionDialog {
                                Layout.alignment: Qt.AlignBottom
                                Layout.preferredWidth: Math.max(160, (panelColumn.width - 12) / 3)
                                Layout.maximumWidth: Math.max(160, (panelColumn.width - 12) / 3)
                                label: "Seleccionar Cliente"
                                value: root.controller && root.controller.filters.selectedCustomerName !== "" ? root.controller.filters.selectedCustomer : null
                                onSelected: (row) => root.controller.filters.setSelectedCustomer(row ? row : ({}))
                            }
                        }
                    }
                }

                // --- List area ----------------------------------------------
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    SkeltonList {
                        anchors.fill: parent
                        visible: root.controller && root.controller.isLoading
                        count: 10
                        rowHeight: 60
                    }

                    Flickable {
                        id: emptyArea
                        objectName: "emptyState"
                        anchors.fill: parent
                        visible: root.controller && !root.controller.isLoading && root.rows.length === 0
                        contentHeight: height + 1
                        boundsBehavior: Flickable.DragAndOvershootBounds
                        onDragEnded: if (contentY < -60) root.controller.refresh(true, true)
                        Column {
                            width: emptyArea.width
                            y: Responsive.height * 10 / 100
                            spacing: 8
                            EmptyState {
                                width: parent.width
                                icon: "receipt"
                                message: "No se encontraron cotizaciones."
                                color: Theme.primaryLight
                            }
                            Label {
                                objectName: "loadError"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                visible: text !== ""
                                text: root.controller ? root.controller.loadError : ""
                                color: Theme.error
                            }
                        }
                    }

                    Loader {
                        id: listLoader
                        anchors.fill: parent
                        active: root.controller && !root.controller.isLoading && root.rows.length > 0
                        sourceComponent: root.phone ? cardsComponent : tableComponent
                    }
                }
            }

            // --- Back to top (phones) -------------------------------------------
            RoundButton {
                id: backToTopButton
                objectName: "backToTop"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 20
                width: 52
                height: 52
                visible: root.phone && root.rows.length > 0 && root.controller && root.controller.lastLoadedPage > 1
                Accessible.name: "Volver arriba"
                background: Rectangle { radius: width / 2; color: Theme.primary; opacity: backToTopButton.down ? 0.85 : 1 }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "arrow-up"; color: Theme.surface; size: 24 } }
                onClicked: {
                    // The phone grid (cards), when it is the list shown.
                    const shown = root.shownList
                    if (shown && shown.grid)
                        shown.grid.contentY = 0
                    root.controller.refresh(false, true)
                }
            }

            // --- Busy overlay ---------------------------------------------------
            Rectangle {
                objectName: "processingOverlay"
                anchors.fill: parent
                visible: root.controller && root.controller.isProcessing
                color: Theme.scrim
                MouseArea { anchors.fill: parent; hoverEnabled: true }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 320)
                    height: busyColumn.implicitHeight + 40
                    radius: 12
                    color: Theme.surface
                    Column {
                        id: busyColumn
                        anchors.centerIn: parent
                        width: parent.width - 40
                        spacing: 10
                        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: root.controller ? root.controller.processingMessage : ""
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.controller ? root.controller.processingDocument : ""
                            font.pixelSize: 12
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }

    // --- Card grid (phones) --------------------------------------------------
    Component {
        id: cardsComponent
        Item {
            readonly property alias grid: grid
            GridView {
                id: grid
                objectName: "quotationCards"
                anchors.fill: parent
                clip: true
                cellWidth: width
                cellHeight: width / 2.0 + 16
                boundsBehavior: Flickable.DragAndOvershootBounds
                readonly property bool more: root.controller.isLoadingMore
                readonly property bool previous: root.controller.isLoadingPrevious
                model: root.rows.length + (more ? 1 : 0) + (previous ? 1 : 0)
                onDragEnded: if (contentY < -60) root.controller.refresh(true, true)
                onContentYChanged: {
                    if (keeper.holding)
                        return
                    root.controller.listScrolled(contentY - originY, contentHeight - height - (contentY - originY))
                }
                ScrollKeeper { id: keeper; view: grid; source: root.controller }
                Connections {
                    target: root.controller
                    function onScrollByRequested(dy) { grid.contentY += dy }
                }
                delegate: Item {
                    id: quotationTile
                    required property int index
                    readonly property bool spinner: (grid.previous && quotationTile.index === 0)
                                                    || (grid.more && quotationTile.index === grid.count - 1)
                    readonly property int k: grid.previous ? quotationTile.index - 1 : quotationTile.index
                    width: grid.cellWidth
                    height: grid.cellHeight
                    BusyIndicator { anchors.centerIn: parent; visible: quotationTile.spinner; running: quotationTile.spinner }
                    QuotationCard {
                        anchors.fill: parent
                        anchors.bottomMargin: 16
                        visible: !quotationTile.spinner && quotationTile.k >= 0 && quotationTile.k < root.rows.length
                        row: visible ? root.rows[quotationTile.k] : ({})
                        cardColor: [Theme.primary, Theme.accent, Theme.success, Theme.info, Theme.purple, Theme.pink, Theme.error, Theme.primaryLight][Math.max(0, quotationTile.k) % 8]
                        onAction: (id, key) => root.controller.actions.handleQuotationAction(id, key)
                    }
                }
            }
        }
    }

    // --- Table (tablets, desktops) ---------------------------------------------
    Component {
        id: tableComponent
        QuotationTable {
            rows: root.rows
            reloadSource: root.controller
            currentPage: root.controller.currentPage
            totalPages: root.controller.totalPages
            onAction: (id, key) => root.controller.actions.handleQuotationAction(id, key)
            onPageRequested: (page) => root.controller.changePage(page)
            onRefreshRequested: root.controller.refresh(true, true)
        }
    }

    // --- Filter dialog (phones) ------------------------------------------------
    Dialog {
        id: filterDialog
        objectName: "filterDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: root.phone ? root.width * 0.95 : Math.min(600, root.width * 0.95)
        height: root.phone ? root.height * 0.85 : root.height * 0.7
        Overlay.modal: Rectangle { color: Theme.scrimLight }
        padding: 16
        background: Rectangle { radius: 16; color: Theme.surface }

        contentItem: ColumnLayout {
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Filtros de búsqueda"; font.bold: true; font.pixelSize: 18; color: Theme.primaryDark; Layout.fillWidth: true }
                QuotationButton { objectName: "dialogClose"; iconName: "close"; iconSize: 20; color: Theme.textSecondary; tip: "Cerrar"; onClicked: filterDialog.close() }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: dialogFields.implicitHeight
                ColumnLayout {
                    id: dialogFields
                    width: parent.width
                    spacing: 12
                    CustomerSelectionDialog {
                        Layout.fillWidth: true
                        label: "Seleccionar Cliente"
                        value: root.controller && root.controller.filters.selectedCustomerName !== "" ? root.controller.filters.selectedCustomer : null
                        onSelected: (row) => root.controller.filters.setSelectedCustomer(row ? row : ({}))
                    }
                    // The number and the state side by side; on a phone
                    // one under the other, so "Seleccionar" and each
                    // state read whole.
                    GridLayout {
                        Layout.fillWidth: true
                        columns: root.phone ? 1 : 2
                        columnSpacing: 8
                        rowSpacing: 4
                        CustomInputField {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 3
                            fieldWidth: 0
                            label: "Número de Cotización"
                            hint: "Ej: 001"
                            text: root.controller ? root.controller.filters.numberText : ""
                            onEdited: (value) => root.controller.filters.numberText = value
                        }
                        GenericDropdown {
                            objectName: "dialogStateFilter"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            label: "Estado"
                            hint: "Seleccionar"
                            options: root.controller ? root.controller.filters.stateTypes : []
                            value: root.controller && root.controller.filters.selectedStateTypeId !== "" ? root.controller.filters.selectedStateTypeId : null
                            onChosen: (value) => root.controller.filters.selectedStateTypeId = value ? value : ""
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label { text: root.dateLabel; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary; elide: Text.ElideRight; Layout.fillWidth: true }
                        DateRangePickerWidget {
                            objectName: "dialogDateFilter"
                            Layout.fillWidth: true
                            startDate: root.controller ? root.toDate(root.controller.filters.startDate) : null
                            endDate: root.controller ? root.toDate(root.controller.filters.endDate) : null
                            firstDate: new Date(2026, 0, 1)
                            lastDate: new Date(Date.now() + 365 * 24 * 3600 * 1000)
                            onRangeSelected: (start, end) => { root.controller.filters.startDate = start; root.controller.filters.endDate = end }
                            onCleared: { root.controller.filters.startDate = new Date(NaN); root.controller.filters.endDate = new Date(NaN) }
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                QuotationButton {
                    objectName: "dialogClear"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    kind: "outlined"
                    iconName: "clear"
                    text: "Limpiar Filtros"
                    onClicked: { root.controller.resetFilters(); filterDialog.close() }
                }
                QuotationButton {
                    objectName: "dialogApply"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    kind: "filled"
                    iconName: "check"
                    text: "Aplicar Filtros"
                    onClicked: { root.controller.refresh(false, true); filterDialog.close() }
                }
            }
        }
    }

    // --- Lines dialog ------------------------------------------------------------
    QuotationItemsDialog {
        id: itemsDialog
        detail: root.controller ? root.controller.itemsDetail : null
    }
}
