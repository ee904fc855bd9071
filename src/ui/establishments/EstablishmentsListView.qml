import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The branch selection screen ("/establishment-list"): one card per branch;
// pulling the list down (or F5, or the refresh button) reloads it.
Rectangle {
    id: root

    required property EstablishmentsListController controller

    // Per cent of the window's width, height and diagonal (read as
    // properties, so bindings follow a resize).
    function wp(p) { return Responsive.width * p / 100 }
    function hp(p) { return Responsive.height * p / 100 }
    function dp(p) { return Math.sqrt(Responsive.width * Responsive.width + Responsive.height * Responsive.height) * p / 100 }
    readonly property bool active: StackView.status === StackView.Active || StackView.view === null
    readonly property int columns: Responsive.isDesktop ? 6 : (Responsive.isTablet ? 4 : (Responsive.isLandscape ? 3 : 2))
    readonly property real aspect: Responsive.isDesktop ? 1.0 : (Responsive.isTablet ? 1.5 : 1.1)
    readonly property real gap: root.wp(Responsive.isPhone ? 1.5 : 2)

    objectName: "establishmentsListView"
    color: Theme.surface

    Shortcut { sequence: "F5"; enabled: root.active; onActivated: root.controller.refresh() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Label {
            text: "Selección de Sucursal"
            font.weight: Font.Bold
            font.pixelSize: Math.min(32, Math.max(20, root.dp(2.2)))
            color: Theme.primary
        }

        Item { Layout.preferredHeight: root.hp(1.5) }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 14
            color: Theme.background
            border.color: Theme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        id: refreshButton
                        background: Rectangle { radius: 8; color: refreshButton.down ? Theme.shadow : "transparent" }
                        objectName: "refreshButton"
                        focusPolicy: Qt.NoFocus
                        contentItem: Item { implicitWidth: 24; implicitHeight: 24
                            Icon { anchors.centerIn: parent; name: "refresh"; size: 22; color: Theme.primary } }
                        onClicked: root.controller.refresh()
                        Accessible.name: "Actualizar"
                    }
                    Rectangle {
                        objectName: "totalBadge"
                        Layout.preferredWidth: Math.max(totalRow.implicitWidth + 24, root.wp(Responsive.isPhone ? 35 : 25))
                        Layout.preferredHeight: 40
                        radius: 20
                        color: Theme.surface
                        border.color: Theme.primaryLight
                        RowLayout {
                            id: totalRow
                            anchors.centerIn: parent
                            spacing: 6
                            Icon { name: "shop"; size: 20; color: Theme.primary }
                            Label {
                                objectName: "totalLabel"
                                text: "Total: " + root.controller.total
                                font.weight: Font.Bold
                                color: Theme.primaryDark
                            }
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    // Loading: skeleton rows that can be pulled.
                    Flickable {
                        id: loadingView
                        anchors.fill: parent
                        visible: root.controller.isLoading
                        contentHeight: skeleton.height
                        clip: true
                        SkeltonList { id: skeleton; width: parent.width; count: 10; rowHeight: 60 }
                    }

                    // Empty: the message, pulled to retry.
                    Flickable {
                        id: emptyView
                        anchors.fill: parent
                        visible: !root.controller.isLoading && root.controller.total === 0
                        contentHeight: height + 1
                        clip: true
                        onDragEnded: if (contentY < -60) root.controller.refresh()
                        EmptyState {
                            objectName: "emptyState"
                            y: root.hp(8)
                            width: parent.width
                            icon: "inbox"
                            message: "No se encontraron establecimientos."
                        }
                    }

                    GridView {
                        id: grid
                        objectName: "establishmentsGrid"
                        anchors.fill: parent
                        visible: !root.controller.isLoading && root.controller.total > 0
                        clip: true
                        focus: visible
                        keyNavigationEnabled: true
                        boundsBehavior: Flickable.DragOverBounds
                        model: root.controller.establishments
                        cellWidth: width / root.columns
                        // Never shorter than a card with two-line name and address.
                        cellHeight: Math.max(cellWidth / root.aspect, 140)
                        onDragEnded: if (contentY < -60) root.controller.refresh()
                        Keys.onReturnPressed: root.controller.select(currentIndex)
                        Keys.onEnterPressed: root.controller.select(currentIndex)
                        highlight: Item {}
                        delegate: Item {
                            id: cell
                            required property var modelData
                            required property int index
                            width: grid.cellWidth
                            height: grid.cellHeight
                            Rectangle {
                                objectName: "establishmentCard"
                                anchors.fill: parent
                                anchors.margins: root.gap / 2
                                radius: 12
                                color: Theme.surface
                                border.width: grid.activeFocus && grid.currentIndex === cell.index ? 2 : 1
                                border.color: grid.activeFocus && grid.currentIndex === cell.index ? Theme.primary : Theme.border
                                ColumnLayout {
                                    anchors.fill: parent
                                    anchors.margins: root.wp(Responsive.isPhone ? 1.5 : 2) / 2
                                    spacing: 4
                                    Item { Layout.fillHeight: true }
                                    Icon {
                                        Layout.alignment: Qt.AlignHCenter
                                        name: "shop"
                                        size: Math.max(22, Math.min(root.hp(Responsive.isPhone ? 8 : 6), root.wp(Responsive.isPhone ? 8 : 6), cell.height * 0.3))
                                        color: Theme.primary
                                        lineWidth: 1.6
                                    }
                                    Label {
                                        objectName: "cardDescription"
                                        Layout.fillWidth: true
                                        horizontalAlignment: Text.AlignHCenter
                                        text: cell.modelData.description
                                        font.weight: Font.Bold
                                        color: Theme.text
                                        wrapMode: Text.WordWrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                    }
                                    RowLayout {
                                        Layout.alignment: Qt.AlignHCenter
                                        Layout.maximumWidth: parent.width
                                        spacing: 3
                                        Icon { name: "pin"; size: 14; color: Theme.textSecondary; lineWidth: 1.8 }
                                        Label {
                                            objectName: "cardAddress"
                                            Layout.maximumWidth: parent.Layout.maximumWidth - 20
                                            horizontalAlignment: Text.AlignHCenter
                                            text: cell.modelData.address !== "" ? cell.modelData.address : "N/N"
                                            color: Theme.textSecondary
                                            font.pixelSize: 12
                                            wrapMode: Text.WordWrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                        }
                                    }
                                    Item { Layout.fillHeight: true }
                                }
                                TapHandler {
                                    onTapped: {
                                        grid.currentIndex = cell.index
                                        root.controller.select(cell.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
