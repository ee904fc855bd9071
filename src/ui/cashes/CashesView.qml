import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The cash sessions screen ("/cashes"), inside the frame of the main
// screens. An administrator sees every session (cards on a phone, a table
// on wider screens) with filters and the opening button; any other user
// sees the card of his own session, or an empty state with "Aperturar Caja".
// Everything it shows comes from the CashesController.
Page {
    id: root

    required property CashesController controller
    property LayoutController layout

    readonly property bool phone: Responsive.isPhone
    readonly property bool admin: controller.isAdmin
    readonly property string content: controller.contentKind

    // The phone's filter dialog (the filter button's action there).
    function openFilterDialog() { filterDialog.open() }

    objectName: "cashesView"
    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header: the title, then the buttons at the right end.
            // Anchors and a Row, not a RowLayout: in Qt 6.4 a layout inside
            // another one that is resized again before the window's next
            // polish keeps the places it gave its items for their earlier
            // sizes, so "Abrir caja" (shown from tablets up) and the filter
            // button (its text follows the window's class) stood where the
            // previous size put them.
            Item {
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.bottomMargin: 4
                implicitHeight: Math.max(title.implicitHeight, headerButtons.height)
                Label {
                    id: title
                    objectName: "cashesTitle"
                    anchors.left: parent.left
                    anchors.right: headerButtons.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.admin ? "Listado de cajas" : "Mi Caja"
                    font.pixelSize: 22
                    font.bold: true
                    color: Theme.text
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
                        contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "refresh"; color: Theme.primary } }
                        onClicked: root.controller.refresh()
                    }
                    Button {
                        id: filterButton
                        objectName: "filterButton"
                        visible: root.admin
                        readonly property bool expanded: !root.phone && root.controller.filters.showFilters
                        anchors.verticalCenter: parent.verticalCenter
                        implicitHeight: 40
                        onClicked: {
                            if (root.phone)
                                root.openFilterDialog()
                            else
                                root.controller.filters.showFilters = !root.controller.filters.showFilters
                        }
                        background: Rectangle { radius: 10; color: filterButton.down ? Theme.primaryLight : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.10) }
                        contentItem: RowLayout {
                            spacing: 6
                            Icon { name: filterButton.expanded ? "collapse" : "filter"; size: 18; color: Theme.primary }
                            Label {
                                objectName: "filterButtonLabel"
                                text: filterButton.expanded ? "[-Ver menos]" : "Filtros"
                                color: Theme.primary
                                font.bold: true
                            }
                        }
                    }
                    Button {
                        id: openButton
                        objectName: "headerOpenCashButton"
                        visible: root.admin && !root.phone
                        anchors.verticalCenter: parent.verticalCenter
                        implicitHeight: 40
                        onClicked: root.controller.form.openCashForm()
                        background: Rectangle { radius: 10; color: openButton.down ? Theme.primaryDark : Theme.primary }
                        contentItem: RowLayout {
                            spacing: 6
                            Icon { name: "plus"; size: 18; color: Theme.surface }
                            Label { text: "Abrir caja"; color: Theme.surface; font.bold: true }
                        }
                    }
                }
            }

            // The inline filter panel (administrator, wide screens).
            Item {
                id: panelHolder
                objectName: "filterPanel"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                readonly property bool shown: root.admin && !root.phone && root.controller.filters.showFilters
                Layout.preferredHeight: shown ? panel.implicitHeight : 0
                Behavior on Layout.preferredHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                clip: true
                visible: Layout.preferredHeight > 0

                Rectangle {
                    id: panel
                    objectName: "filterPanelBox"
                    width: parent.width
                    implicitHeight: panelColumn.implicitHeight + 32
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.border
                    ColumnLayout {
                        id: panelColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 12
                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: "Filtros de cajas"; font.pixelSize: 16; font.bold: true; color: Theme.text; Layout.fillWidth: true }
                            ToolButton {
                                objectName: "searchFiltersButton"
                                onClicked: root.controller.filters.applyFilters()
                                contentItem: RowLayout {
                                    spacing: 4
                                    Icon { name: "search"; size: 18; color: Theme.primary }
                                    Label { text: "Buscar"; color: Theme.primary; font.bold: true }
                                }
                            }
                            ToolButton {
                                objectName: "clearPanelButton"
                                onClicked: root.controller.filters.resetFilters()
                                contentItem: RowLayout {
                                    spacing: 4
                                    Icon { name: "filter-list"; size: 18; color: Theme.textSecondary }
                                    Label { text: "Limpiar"; color: Theme.textSecondary; font.bold: true }
                                }
                            }
                        }
                        CashFilterFields {
                            Layout.fillWidth: true
                            controller: root.controller
                            columns: 2
                        }
                    }
                }
            }

            // The content.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                SkeltonList {
                    objectName: "cashesSkeleton"
                    visible: root.content === "loading"
                    anchors.fill: parent
                    anchors.margins: 12
                    count: 10
                    rowHeight: 60
                }

                CashGrid {
                    id: grid
                    visible: root.content === "list"
                    anchors.fill: parent
                    controller: root.controller
                    cashes: visible ? root.controller.filteredCashes : []
                    onEditRequested: cash => root.controller.form.openCashForm(cash.id)
                }

                // Empty states and the summary card: a scrolling area that
                // takes the pull-down refresh even when shorter than the screen.
                Flickable {
                    id: single
                    objectName: "cashesSingle"
                    visible: root.content === "emptyAdmin" || root.content === "card" || root.content === "emptyUser"
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: Math.max(height + 1, singleColumn.implicitHeight + 24)
                    boundsBehavior: Flickable.DragOverBounds
                    onDragEnded: if (contentY < -70) root.controller.refresh()

                    ColumnLayout {
                        id: singleColumn
                        x: 12
                        y: 12
                        width: single.width - 24
                        spacing: 16

                        EmptyState {
                            objectName: "cashesEmptyAdmin"
                            visible: root.content === "emptyAdmin"
                            Layout.fillWidth: true
                            Layout.topMargin: 40
                            icon: "receipt"
                            message: "No se encontraron cajas."
                        }

                        Loader {
                            active: root.content === "card"
                            visible: active
                            Layout.fillWidth: true
                            sourceComponent: ActiveCashWidget {
                                width: singleColumn.width
                                controller: root.controller
                                cash: root.controller.summaryCash
                            }
                        }

                        ColumnLayout {
                            visible: root.content === "emptyUser"
                            Layout.fillWidth: true
                            Layout.topMargin: 40
                            spacing: 8
                            EmptyState {
                                objectName: "cashesEmptyUser"
                                Layout.fillWidth: true
                                icon: "receipt"
                                message: "No tienes una caja abierta actualmente."
                            }
                            OpenCashButton {
                                objectName: "emptyOpenCashButton"
                                // At most 320 wide, centred: a width bound to
                                // the column's own could stay at a value the
                                // column had before (0 as it first shows).
                                Layout.alignment: Qt.AlignHCenter
                                Layout.fillWidth: true
                                Layout.maximumWidth: 320
                                controller: root.controller
                            }
                        }
                    }
                }

                // Phone: the administrator's add button.
                RoundButton {
                    id: phoneAddButton
                    objectName: "phoneAddButton"
                    visible: root.admin && root.phone
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    width: 56
                    height: 56
                    z: 6
                    onClicked: root.controller.form.openCashForm()
                    background: Rectangle { radius: width / 2; color: phoneAddButton.down ? Theme.primaryDark : Theme.primary }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "plus"; color: Theme.surface } }
                }
            }
        }
    }

    CashFilterDialog {
        id: filterDialog
        controller: root.controller
    }

    ReportOptionsDialog {
        controller: root.controller
    }

    // The cash form as a dialog (toCashForm): open while the controller asks.
    Popup {
        id: formDialog
        objectName: "cashFormDialog"
        parent: Overlay.overlay
        modal: true
        focus: true
        visible: root.controller.form.cashFormDialogOpen
        // A tap outside leaves the form's state as it is.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        anchors.centerIn: parent
        padding: 0
        background: Item {}
        onClosed: root.controller.form.closeCashFormDialog()
        contentItem: CashFormModal {
            controller: root.controller
            onCloseRequested: formDialog.close()
        }
    }
}
