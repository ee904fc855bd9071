import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The tablet and desktop table: a header row and one row per document with
// its options menu, type, series-number, customer, issue date and time,
// total, state and sync badges. Wider than the area it scrolls sideways;
// the page selector floats over the bottom while there are two pages or
// more, with a blank strip below the rows so the last ones clear it.
Item {
    id: root
    objectName: "documentTable"

    property var controller: null
    property var rows: []
    property int currentPage: 1
    property int totalPages: 0

    signal action(int row, string key)
    signal pageRequested(int page)

    readonly property var columnWidths: [80, 130, 140, 0, 130, 120, 140, 180]
    readonly property var titles: ["Acciones", "Tipo", "Serie-Número", "Cliente", "Fecha emisión", "Total", "Estado", "Sincronizado"]
    readonly property real fixedWidth: 80 + 130 + 140 + 130 + 120 + 140 + 180
    readonly property real tableWidth: Math.max(width, fixedWidth + 220)
    readonly property real customerWidth: tableWidth - fixedWidth
    readonly property bool paged: totalPages >= 2

    function widthOf(column) { return column === 3 ? customerWidth : columnWidths[column] }

    Flickable {
        id: sideways
        anchors.fill: parent
        contentWidth: root.tableWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar { policy: root.tableWidth > root.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        ListView {
            id: list
            objectName: "documentRows"
            width: root.tableWidth
            height: sideways.height
            clip: true
            model: root.rows
            boundsBehavior: Flickable.DragOverBounds
            headerPositioning: ListView.OverlayHeader
            footer: Item { width: 1; height: root.paged ? Responsive.hp(8) : 0 }
            onDragEnded: if (contentY - originY < -60 && root.controller) root.controller.refresh()
            ScrollBar.vertical: ScrollBar {}

            header: Rectangle {
                z: 2
                width: root.tableWidth
                height: 44
                color: "#E6F0F1"
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: root.titles
                        Label {
                            required property string modelData
                            required property int index
                            width: root.widthOf(index)
                            height: 44
                            leftPadding: 12
                            verticalAlignment: Text.AlignVCenter
                            text: modelData
                            font.bold: true
                            font.pixelSize: 13
                            color: "#0A3F43"
                        }
                    }
                }
            }

            delegate: Rectangle {
                id: rowItem
                required property var modelData
                required property int index
                width: root.tableWidth
                height: 58
                color: index % 2 === 0 ? "white" : "#FAFAFA"
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#EEEEEE" }

                Row {
                    anchors.fill: parent
                    Item {
                        width: root.widthOf(0)
                        height: parent.height
                        ToolButton {
                            objectName: "rowMenuButton"
                            anchors.centerIn: parent
                            ToolTip.visible: hovered
                            ToolTip.text: "Opciones"
                            contentItem: DocIcon { name: "more"; color: "#0A3F43"; size: 20 }
                            onClicked: menu.popup()
                        }
                        Menu {
                            id: menu
                            objectName: "rowMenu"
                            Repeater {
                                model: [
                                    { key: "view_items", text: "Ver Items", icon: "eye", color: "#006A71" },
                                    { key: "pdf", text: "Ver PDF A4", icon: "pdf", color: "#F44336" },
                                    { key: "view_ticket", text: "Ver Ticket", icon: "receipt_long", color: "#2196F3" },
                                    { key: "ticket", text: "Imprimir Ticket", icon: "print", color: "#2196F3" },
                                    { key: "view_payments", text: "Resumen de Pagos", icon: "payments", color: "#006A71" },
                                    { key: "share_pdf", text: "Compartir PDF", icon: "share", color: "#006A71" },
                                    { key: "share_ticket", text: "Compartir Ticket", icon: "share", color: "#006A71" }
                                ]
                                MenuItem {
                                    required property var modelData
                                    objectName: "menu_" + modelData.key
                                    text: modelData.text
                                    contentItem: Row {
                                        spacing: 10
                                        leftPadding: 4
                                        DocIcon { name: modelData.icon; color: modelData.color; size: 18; anchors.verticalCenter: parent.verticalCenter }
                                        Label { text: modelData.text; color: "#0A3F43"; anchors.verticalCenter: parent.verticalCenter }
                                    }
                                    onTriggered: root.action(rowItem.index, modelData.key)
                                }
                            }
                        }
                    }
                    Label {
                        width: root.widthOf(1); height: parent.height; leftPadding: 12
                        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight
                        text: rowItem.modelData.typeName; color: "#0A3F43"
                    }
                    Label {
                        width: root.widthOf(2); height: parent.height; leftPadding: 12
                        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight
                        text: rowItem.modelData.label; color: "#0A3F43"; font.bold: true
                    }
                    Label {
                        width: root.widthOf(3); height: parent.height; leftPadding: 12; rightPadding: 8
                        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight
                        text: rowItem.modelData.customer; color: "#0A3F43"
                    }
                    Column {
                        width: root.widthOf(4)
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 12
                        Label { text: rowItem.modelData.date; color: "#0A3F43" }
                        Label { text: rowItem.modelData.time; color: "#757575"; font.pixelSize: 11 }
                    }
                    Label {
                        width: root.widthOf(5); height: parent.height; leftPadding: 12
                        verticalAlignment: Text.AlignVCenter
                        text: rowItem.modelData.total; color: "#0A3F43"; font.bold: true
                    }
                    Item {
                        width: root.widthOf(6); height: parent.height
                        StatusBadge { anchors.verticalCenter: parent.verticalCenter; x: 12; info: rowItem.modelData.state; bordered: true }
                    }
                    Item {
                        width: root.widthOf(7); height: parent.height
                        SyncBadge { anchors.verticalCenter: parent.verticalCenter; x: 12; info: rowItem.modelData.sync }
                    }
                }
            }
        }
    }

    FloatingPagination {
        objectName: "pagination"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        currentPage: root.currentPage
        totalPages: root.totalPages
        onPageRequested: (page) => root.pageRequested(page)
    }
}
