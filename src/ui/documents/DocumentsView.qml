import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The sales-documents screen ("/documents"), in the frame of the main
// screens: the title by mode with the refresh and filter buttons, the
// inline filter panel (tablets and desktops), then a skeleton while the
// first page loads, the cards (phones) or the paged table, or the empty
// state. The busy overlay of a running action, the back-to-top button and
// the dialogs lie over it. Everything comes from DocumentsController.
Page {
    id: root
    objectName: "documentsView"

    required property DocumentsController controller
    property LayoutController layout

    readonly property bool phone: Responsive.isPhone
    readonly property bool pageActive: StackView.status === StackView.Active || StackView.view === null
    readonly property var rows: controller ? controller.rows : []
    readonly property alias filterDialog: filterDialog
    readonly property alias optionsDialog: optionsDialog

    background: Rectangle { color: Theme.surface }

    function raise(documentId, key) { root.controller.handleDocumentAction(documentId, key) }
    function toggleFilters() {
        if (root.phone)
            filterDialog.open()
        else
            root.controller.filters.showFilters = !root.controller.filters.showFilters
    }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Item {
            id: body
            anchors.fill: parent

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: root.phone ? 8 : 16
                spacing: 0

                // Header: the title, then the buttons at the right end.
                // Anchors and a Row, not a RowLayout: in Qt 6.4 a layout
                // inside another one that is resized again before the
                // window's next polish keeps the places it gave its items
                // for their earlier sizes, so the filter button, whose text
                // follows the window's class, stood where the previous size
                // put it (past the window's edge).
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(title.implicitHeight, headerButtons.height)
                    Label {
                        id: title
                        objectName: "documentsTitle"
                        anchors.left: parent.left
                        anchors.right: headerButtons.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.controller ? root.controller.title : ""
                        font.bold: true
                        font.pixelSize: Math.max(18, Responsive.diagonal * 2.2 / 100)
                        color: Theme.primaryDark
                        elide: Text.ElideRight
                    }
                    Row {
                        id: headerButtons
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ToolButton {
                            objectName: "refreshButton"
                            anchors.verticalCenter: parent.verticalCenter
                            ToolTip.visible: hovered
                            ToolTip.text: "Actualizar"
                            contentItem: Icon { name: "refresh"; color: Theme.primary; size: 22 }
                            onClicked: root.controller.refresh()
                        }
                        Button {
                            id: filterButton
                            objectName: "filterButton"
                            readonly property bool open: !root.phone && root.controller && root.controller.filters.showFilters
                            anchors.verticalCenter: parent.verticalCenter
                            text: open ? "[-Ver menos]" : "Filtros"
                            flat: true
                            icon.width: 0
                            contentItem: Row {
                                spacing: 6
                                Icon { anchors.verticalCenter: parent.verticalCenter; name: filterButton.open ? "collapse" : "filter"; color: Theme.primary; size: 20 }
                                Label { anchors.verticalCenter: parent.verticalCenter; text: filterButton.text; color: Theme.primary; font.bold: true }
                            }
                            onClicked: root.toggleFilters()
                        }
                    }
                }
                Item { Layout.preferredHeight: Responsive.height * 2 / 100 }

                // Inline filter panel.
                Rectangle {
                    id: panel
                    objectName: "inlineFilters"
                    readonly property bool shown: !root.phone && root.controller && root.controller.filters.showFilters
                    Layout.fillWidth: true
                    Layout.preferredHeight: shown ? panelColumn.implicitHeight + 24 : 0
                    Layout.bottomMargin: shown ? 16 : 0
                    visible: Layout.preferredHeight > 0
                    clip: true
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.border
                    Behavior on Layout.preferredHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

                    ColumnLayout {
                        id: panelColumn
                        objectName: "inlineFiltersColumn"
                        x: 12
                        y: 12
                        width: panel.width - 24
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: "Filtros de búsqueda"; font.bold: true; font.pixelSize: 16; color: Theme.primaryDark; Layout.fillWidth: true }
                            Button {
                                objectName: "searchButton"
                                flat: true
                                contentItem: Row {
                                    spacing: 6
                                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "search"; color: Theme.primary; size: 18 }
                                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Buscar"; color: Theme.primary; font.bold: true }
                                }
                                onClicked: root.controller.filters.applyFilters()
                            }
                            Button {
                                objectName: "clearButton"
                                flat: true
                                contentItem: Row {
                                    spacing: 6
                                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "clear"; color: Theme.textSecondary; size: 18 }
                                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Limpiar"; color: Theme.textSecondary; font.bold: true }
                                }
                                onClicked: root.controller.filters.resetFilters()
                            }
                        }
                        Loader {
                            Layout.fillWidth: true
                            active: !root.phone
                            sourceComponent: DocumentFilters { controller: root.controller.filters; phone: false }
                        }
                    }
                }

                // Content.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    SkeltonList {
                        objectName: "documentsSkeleton"
                        anchors.fill: parent
                        visible: root.controller && root.controller.isLoading
                        count: 10
                        rowHeight: 60
                    }
                    DocumentGrid {
                        id: grid
                        anchors.fill: parent
                        visible: root.phone && !root.controller.isLoading && root.rows.length > 0
                        controller: root.controller
                        rows: visible ? root.rows : []
                        columns: 1
                        loadingMore: root.controller ? root.controller.isLoadingMore : false
                        onAction: (id, key) => root.raise(id, key)
                        onPdfOptionsRequested: (id) => optionsDialog.openFor("view", id)
                        onShareOptionsRequested: (id) => optionsDialog.openFor("share", id)
                    }
                    DocumentTable {
                        id: table
                        anchors.fill: parent
                        visible: !root.phone && !root.controller.isLoading && root.rows.length > 0
                        controller: root.controller
                        rows: visible ? root.rows : []
                        currentPage: root.controller ? root.controller.currentPage : 1
                        totalPages: root.controller ? root.controller.totalPages : 0
                        onAction: (id, key) => root.raise(id, key)
                        onPageRequested: (page) => root.controller.changePage(page)
                    }
                    Flickable {
                        objectName: "documentsEmpty"
                        anchors.fill: parent
                        visible: root.controller && !root.controller.isLoading && root.rows.length === 0
                        contentHeight: height + 1
                        boundsBehavior: Flickable.DragOverBounds
                        onDragEnded: if (contentY < -60) root.controller.refresh()
                        ColumnLayout {
                            width: parent.width
                            y: Responsive.height * 10 / 100
                            spacing: 8
                            EmptyState {
                                Layout.fillWidth: true
                                icon: "receipt"
                                message: "No se encontraron documentos."
                            }
                            Label {
                                objectName: "loadErrorText"
                                visible: root.controller && root.controller.loadError !== ""
                                Layout.fillWidth: true
                                Layout.leftMargin: 24
                                Layout.rightMargin: 24
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: root.controller ? "Error al cargar documentos: " + root.controller.loadError : ""
                                color: Theme.error
                            }
                        }
                    }
                }
            }

            RoundButton {
                objectName: "backToTopButton"
                visible: root.controller && root.controller.showBackToTop
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                width: 56
                height: 56
                background: Rectangle { radius: 28; color: Theme.primary }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "arrow-up"; color: Theme.surface; size: 24 } }
                onClicked: root.controller.refresh()
            }

            // Busy overlay of a running print, PDF or share.
            Rectangle {
                objectName: "processingOverlay"
                anchors.fill: parent
                visible: root.controller && root.controller.files.isProcessing
                color: Theme.scrim
                MouseArea { anchors.fill: parent; hoverEnabled: true }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.max(parent.width * 0.25, 220)
                    height: Math.max(parent.height * 0.30, 170)
                    radius: 16
                    color: Theme.surface
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: parent.width - 24
                        spacing: 10
                        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                        Label {
                            objectName: "processingMessage"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: root.controller ? root.controller.files.processingMessage : ""
                            font.bold: true
                            color: Theme.primaryDark
                        }
                        Label {
                            objectName: "processingDocument"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: root.controller ? root.controller.files.processingDocument : ""
                            font.pixelSize: 12
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.controller
        function onScrollToTopRequested() {
            grid.positionViewAtBeginning()
        }
    }

    DocumentFilterDialog { id: filterDialog; controller: root.controller.filters }
    DocumentOptionsDialog { id: optionsDialog; onChosen: (id, key) => root.raise(id, key) }
    PaymentSummaryDialog { controller: root.controller.dialogs }
    DocumentItemsDialog { controller: root.controller.dialogs }

    Component.onCompleted: if (root.layout) root.layout.setIndexFromRoute("/documents", { mode: root.controller ? root.controller.mode : "all" })
}
