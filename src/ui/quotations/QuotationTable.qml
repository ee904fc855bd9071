import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The quotations of tablets and desktops: a table (actions menu, series and
// number, customer, issue date and time, total, state, sync) and the
// floating page selector while there are 2 or more pages. The customer
// column takes the room left; the total column is as wide as the widest
// total shown, so an amount is always read whole. When the columns do not
// fit, the table scrolls sideways under a scrollbar that stays visible.
Item {
    id: table
    property var rows: []
    property int currentPage: 1
    property int totalPages: 1
    // Whose in-place reloads the table stays where it is through (see
    // ScrollKeeper.qml).
    property QtObject reloadSource: null
    // The quotation's id ("id" of its row) and the action's key.
    signal action(var quotationId, string key)
    signal pageRequested(int page)
    signal refreshRequested()

    readonly property var titles: ["Acciones", "Serie-Número", "Cliente", "Fecha emisión", "Total", "Estado", "Sincronizado"]
    readonly property int customerColumn: 2
    readonly property real minimumCustomerWidth: 160
    readonly property real totalWidth: {
        let widest = 0
        for (const row of rows)
            widest = Math.max(widest, amountMetrics.advanceWidth(row.totalText || ""))
        return Math.max(100, Math.ceil(widest) + 2 * cellPadding)
    }
    // Each column at least as wide as its heading, read whole.
    readonly property var fixedWidths: {
        const base = [64, 120, 0, 110, totalWidth, 130, 170]
        return base.map((w, i) => i === customerColumn ? 0
                                  : Math.max(w, Math.ceil(headMetrics.advanceWidth(titles[i])) + 2 * cellPadding))
    }
    readonly property real fixedWidth: {
        let sum = 0
        for (const w of fixedWidths) sum += w
        return sum
    }
    readonly property real tableWidth: Math.max(width, fixedWidth + minimumCustomerWidth)
    readonly property bool sideways: tableWidth > width + 0.5
    readonly property real cellPadding: 12
    readonly property alias horizontalBar: horizontalBar

    function widthOf(column) { return column === customerColumn ? tableWidth - fixedWidth : fixedWidths[column] }

    FontMetrics { id: amountMetrics; font.pixelSize: 14; font.bold: true }
    FontMetrics { id: headMetrics; font.pixelSize: 13; font.bold: true }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Flickable {
            id: horizontal
            objectName: "quotationTableScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: table.tableWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar {
                id: horizontalBar
                objectName: "quotationTableSideways"
                policy: table.sideways ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ScrollKeeper { view: list; source: table.reloadSource }
            ListView {
                id: list
                objectName: "quotationTable"
                width: table.tableWidth
                height: horizontal.height
                clip: true
                model: table.rows.length
                boundsBehavior: Flickable.DragAndOvershootBounds
                onDragEnded: if (contentY - originY < -60) table.refreshRequested()
                headerPositioning: ListView.OverlayHeader
                footer: Item { width: 1; height: table.sideways ? 16 : 0 }
                header: Rectangle {
                    width: list.width
                    height: 44
                    z: 2
                    color: Theme.primaryTint
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: table.titles
                            Label {
                                id: headerCell
                                required property string modelData
                                required property int index
                                width: table.widthOf(headerCell.index)
                                height: 44
                                leftPadding: table.cellPadding
                                rightPadding: table.cellPadding
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: headerCell.index === 4 ? Text.AlignRight : Text.AlignLeft
                                text: headerCell.modelData
                                font: headMetrics.font
                                color: Theme.primaryDark
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    id: rowDelegate
                    required property int index
                    readonly property var row: table.rows[rowDelegate.index]
                    width: list.width
                    height: 56
                    color: rowDelegate.index % 2 ? Theme.background : Theme.surface
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.skeletonBase }
                    Row {
                        anchors.fill: parent
                        Item {
                            width: table.widthOf(0); height: parent.height
                            QuotationButton {
                                objectName: "rowMenuButton"
                                anchors.centerIn: parent
                                iconName: "more"
                                iconSize: 20
                                color: Theme.primaryDark
                                tip: "Opciones"
                                onClicked: rowMenu.popup()
                                QuotationMenu {
                                    id: rowMenu
                                    row: rowDelegate.row
                                    withDividers: false
                                    onAction: (key) => table.action(rowMenu.heldRow.id, key)
                                }
                            }
                        }
                        Label {
                            width: table.widthOf(1); height: parent.height
                            leftPadding: table.cellPadding; rightPadding: 4
                            verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight
                            text: rowDelegate.row.title; font.bold: true; color: Theme.primaryDark
                        }
                        Label {
                            width: table.widthOf(2); height: parent.height
                            leftPadding: table.cellPadding; rightPadding: 8
                            verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight
                            text: rowDelegate.row.customer; color: Theme.primaryDark
                        }
                        Column {
                            width: table.widthOf(3)
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: table.cellPadding
                            Label { text: rowDelegate.row.dateText; color: Theme.primaryDark }
                            Label { text: rowDelegate.row.timeText; font.pixelSize: 11; color: Theme.textSecondary }
                        }
                        Label {
                            objectName: "totalCell"
                            width: table.widthOf(4); height: parent.height
                            leftPadding: table.cellPadding; rightPadding: table.cellPadding
                            verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                            text: rowDelegate.row.totalText; font: amountMetrics.font; color: Theme.primaryDark
                        }
                        Item {
                            width: table.widthOf(5); height: parent.height
                            QuotationBadge {
                                x: table.cellPadding; anchors.verticalCenter: parent.verticalCenter
                                text: rowDelegate.row.statusText; textColor: rowDelegate.row.statusColor; fill: rowDelegate.row.statusBackground
                            }
                        }
                        Item {
                            width: table.widthOf(6); height: parent.height
                            QuotationBadge {
                                objectName: "syncBadge"
                                x: table.cellPadding; anchors.verticalCenter: parent.verticalCenter
                                text: rowDelegate.row.syncTableText; textColor: rowDelegate.row.syncColor; fill: rowDelegate.row.syncBackground
                                outline: rowDelegate.row.syncBorder; iconName: rowDelegate.row.syncIcon || "help"; tip: rowDelegate.row.syncTooltip
                            }
                        }
                    }
                }
            }
        }
        Item {
            objectName: "pagerStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: table.totalPages >= 2 ? Responsive.height * 8 / 100 : 0
        }
    }

    // Columns cut at the right edge sit behind a fade and an arrow, as in
    // the other tables (the Flickable lies at the layout's top left).
    SideScrollCue {
        x: horizontal.x
        y: horizontal.y
        width: horizontal.width
        height: horizontal.height
        flickable: horizontal
        fadeColor: Theme.surface
    }

    FloatingPagination {
        objectName: "pager"
        visible: table.totalPages >= 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        currentPage: table.currentPage
        totalPages: table.totalPages
        onPageRequested: (page) => table.pageRequested(page)
    }
}
