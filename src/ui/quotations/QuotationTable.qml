import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The quotations of tablets and desktops: a table (actions menu, series and
// number, customer, issue date and time, total, state, sync) that scrolls
// both ways, and the floating page selector while there are 2 or more
// pages.
Item {
    id: table
    property var rows: []
    property int currentPage: 1
    property int totalPages: 1
    signal action(int row, string key)
    signal pageRequested(int page)
    signal refreshRequested()

    readonly property var columns: [
        { title: "Acciones", width: 90 }, { title: "Serie-Número", width: 150 },
        { title: "Cliente", width: 260 }, { title: "Fecha emisión", width: 130 },
        { title: "Total", width: 120 }, { title: "Estado", width: 130 }, { title: "Sincronizado", width: 170 }]
    readonly property real naturalWidth: {
        let sum = 0
        for (const c of columns) sum += c.width
        return sum
    }
    readonly property real scale: Math.max(1, width / naturalWidth)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Flickable {
            id: horizontal
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: Math.max(width, table.naturalWidth)
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            ScrollBar.horizontal: ScrollBar {}

            ListView {
                id: list
                objectName: "quotationTable"
                width: horizontal.contentWidth
                height: horizontal.height
                clip: true
                model: table.rows.length
                boundsBehavior: Flickable.DragAndOvershootBounds
                onDragEnded: if (contentY < -60) table.refreshRequested()
                headerPositioning: ListView.OverlayHeader
                header: Rectangle {
                    width: list.width
                    height: 44
                    z: 2
                    color: "#E6F0F1"
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: table.columns
                            Label {
                                required property var modelData
                                width: modelData.width * table.scale
                                height: 44
                                leftPadding: 12
                                verticalAlignment: Text.AlignVCenter
                                text: modelData.title
                                font.bold: true
                                color: "#0A3F43"
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    id: rowDelegate
                    required property int index
                    readonly property var row: table.rows[index]
                    width: list.width
                    height: 56
                    color: index % 2 ? "#FAFAFA" : "white"
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#EEEEEE" }
                    Row {
                        anchors.fill: parent
                        Item {
                            width: table.columns[0].width * table.scale; height: parent.height
                            ToolButton {
                                objectName: "rowMenuButton"
                                anchors.verticalCenter: parent.verticalCenter
                                x: 6
                                text: "\u22ee"
                                font.pixelSize: 18
                                ToolTip.visible: hovered
                                ToolTip.text: "Opciones"
                                onClicked: rowMenu.popup()
                                QuotationMenu {
                                    id: rowMenu
                                    row: rowDelegate.row
                                    withDividers: false
                                    onAction: (key) => table.action(index, key)
                                }
                            }
                        }
                        Label { width: table.columns[1].width * table.scale; height: parent.height; leftPadding: 12; verticalAlignment: Text.AlignVCenter; text: row.title; font.bold: true; color: "#0A3F43"; elide: Text.ElideRight }
                        Label { width: table.columns[2].width * table.scale; height: parent.height; leftPadding: 12; verticalAlignment: Text.AlignVCenter; text: row.customer; elide: Text.ElideRight }
                        Column {
                            width: table.columns[3].width * table.scale
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 12
                            Label { text: row.dateText }
                            Label { text: row.timeText; font.pixelSize: 11; color: "#757575" }
                        }
                        Label { width: table.columns[4].width * table.scale; height: parent.height; leftPadding: 12; verticalAlignment: Text.AlignVCenter; text: row.totalText; font.bold: true }
                        Item {
                            width: table.columns[5].width * table.scale; height: parent.height
                            QuotationBadge {
                                x: 12; anchors.verticalCenter: parent.verticalCenter
                                text: row.statusText; textColor: row.statusColor; fill: row.statusBackground
                            }
                        }
                        Item {
                            width: table.columns[6].width * table.scale; height: parent.height
                            QuotationBadge {
                                x: 12; anchors.verticalCenter: parent.verticalCenter
                                text: row.syncTableText; textColor: row.syncColor; fill: row.syncBackground
                                outline: row.syncBorder; glyph: "\u2601"; tip: row.syncTooltip
                            }
                        }
                    }
                }
            }
        }
        Item {
            objectName: "pagerStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: table.totalPages >= 2 ? Responsive.hp(8) : 0
        }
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
