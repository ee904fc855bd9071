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

    required property DocumentsController controller
    property var rows: []
    property int currentPage: 1
    property int totalPages: 0

    // The listed document's id ("id" of its row) and the action's key.
    signal action(var documentId, string key)
    signal pageRequested(int page)

    readonly property var titles: ["Acciones", "Tipo", "Serie-Número", "Cliente", "Fecha emisión", "Total", "Estado", "Sincronizado"]
    readonly property bool paged: totalPages >= 2

    // Column widths. A column never gets narrower than its widest figure or
    // badge (measured on the rows shown); text columns wrap, and the space
    // a wide card leaves over goes mostly to the customer. Only when even
    // these widths do not fit does the table scroll sideways, with its cue.
    function longest(key, sub) {
        let best = ""
        for (const r of rows) {
            const v = sub ? (r[key] ? r[key][sub] : "") : r[key]
            const t = v === undefined || v === null ? "" : String(v)
            if (t.length > best.length)
                best = t
        }
        return best
    }
    TextMetrics { id: totalMetrics; font.bold: true; font.pixelSize: 14; text: root.longest("total") }
    TextMetrics { id: labelMetrics; font.bold: true; font.pixelSize: 14; text: root.longest("label") }
    TextMetrics { id: dateMetrics; font.pixelSize: 14; text: root.longest("date") || "00/00/0000" }
    TextMetrics { id: stateMetrics; font.bold: true; font.pixelSize: 11; text: root.longest("state", "text") }
    TextMetrics { id: syncMetrics; font.bold: true; font.pixelSize: 10; text: root.longest("sync", "text") }
    readonly property real cellPadding: 20
    readonly property var minimumWidths: [
        84,
        80,
        Math.max(100, Math.ceil(labelMetrics.advanceWidth) + cellPadding + 2),
        110,
        Math.max(96, Math.ceil(dateMetrics.advanceWidth) + cellPadding + 2),
        Math.max(80, Math.ceil(totalMetrics.advanceWidth) + cellPadding + 2),
        Math.max(90, Math.ceil(stateMetrics.advanceWidth) + 16 + cellPadding + 2),
        Math.max(110, Math.ceil(syncMetrics.advanceWidth) + 14 + 18 + cellPadding + 2)
    ]
    // How the space over the minimum is shared out (customer first).
    readonly property var shares: [0, 1, 1, 4, 1, 1, 0, 0]
    readonly property real minimumWidth: minimumWidths.reduce((a, b) => a + b, 0)
    readonly property real tableWidth: Math.max(width, minimumWidth)
    readonly property real spare: tableWidth - minimumWidth

    function widthOf(column) { return minimumWidths[column] + spare * shares[column] / 9 }

    Flickable {
        id: sideways
        anchors.fill: parent
        contentWidth: root.tableWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar { policy: root.tableWidth > root.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        ScrollKeeper { view: list; source: root.controller }
        ListView {
            id: list
            objectName: "documentRows"
            width: root.tableWidth
            height: sideways.height
            clip: true
            // By count: rows read again in place (the same number of them)
            // update the rows on screen instead of making them anew, each
            // with its menu.
            model: root.rows.length
            boundsBehavior: Flickable.DragOverBounds
            headerPositioning: ListView.OverlayHeader
            footer: Item { width: 1; height: root.paged ? Responsive.height * 8 / 100 : 0 }
            onDragEnded: if (contentY - originY < -60 && root.controller) root.controller.refresh()
            ScrollBar.vertical: ScrollBar {}

            header: Rectangle {
                z: 2
                width: root.tableWidth
                height: Math.max(44, titleRow.implicitHeight + 12)
                color: Theme.primaryTint
                Row {
                    id: titleRow
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: root.titles
                        Label {
                            required property string modelData
                            required property int index
                            width: root.widthOf(index)
                            leftPadding: 12
                            rightPadding: 8
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: index === 5 ? Text.AlignRight : Text.AlignLeft
                            wrapMode: Text.WordWrap
                            text: modelData
                            font.bold: true
                            font.pixelSize: 13
                            color: Theme.primaryDark
                        }
                    }
                }
            }

            delegate: Rectangle {
                id: rowItem
                required property int index
                readonly property var document: root.rows[rowItem.index] || ({})
                width: root.tableWidth
                height: 58
                color: index % 2 === 0 ? Theme.surface : Theme.background
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.skeletonBase }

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
                            contentItem: Icon { name: "more"; color: Theme.primaryDark; size: 20 }
                            onClicked: menu.popup()
                        }
                        Menu {
                            id: menu
                            objectName: "rowMenu"
                            // The document the menu was opened on: the row
                            // under it may show another one by the time an
                            // entry is chosen (a new document at the top).
                            property var documentId
                            onAboutToShow: menu.documentId = rowItem.document.id
                            Repeater {
                                model: [
                                    { key: "view_items", text: "Ver Items", icon: "eye", color: Theme.primary },
                                    { key: "pdf", text: "Ver PDF A4", icon: "pdf", color: Theme.error },
                                    { key: "view_ticket", text: "Ver Ticket", icon: "receipt_long", color: Theme.info },
                                    { key: "ticket", text: "Imprimir Ticket", icon: "print", color: Theme.info },
                                    { key: "view_payments", text: "Resumen de Pagos", icon: "payments", color: Theme.primary },
                                    { key: "share_pdf", text: "Compartir PDF", icon: "share", color: Theme.primary },
                                    { key: "share_ticket", text: "Compartir Ticket", icon: "share", color: Theme.primary }
                                ]
                                MenuItem {
                                    id: action
                                    required property var modelData
                                    objectName: "menu_" + action.modelData.key
                                    text: action.modelData.text
                                    contentItem: Row {
                                        spacing: 10
                                        leftPadding: 4
                                        Icon { name: action.modelData.icon; color: action.modelData.color; size: 18; anchors.verticalCenter: parent.verticalCenter }
                                        Label { text: action.modelData.text; color: Theme.primaryDark; anchors.verticalCenter: parent.verticalCenter }
                                    }
                                    onTriggered: root.action(menu.documentId, action.modelData.key)
                                }
                            }
                        }
                    }
                    Label {
                        width: root.widthOf(1); height: parent.height; leftPadding: 12; rightPadding: 8
                        verticalAlignment: Text.AlignVCenter; wrapMode: Text.WordWrap
                        maximumLineCount: 2; elide: Text.ElideRight
                        text: rowItem.document.typeName; color: Theme.primaryDark
                    }
                    Label {
                        objectName: "labelCell"
                        width: root.widthOf(2); height: parent.height; leftPadding: 12; rightPadding: 8
                        verticalAlignment: Text.AlignVCenter; wrapMode: Text.WrapAnywhere
                        text: rowItem.document.label; color: Theme.primaryDark; font.bold: true; font.pixelSize: 14
                    }
                    Label {
                        width: root.widthOf(3); height: parent.height; leftPadding: 12; rightPadding: 8
                        verticalAlignment: Text.AlignVCenter; wrapMode: Text.WordWrap
                        maximumLineCount: 2; elide: Text.ElideRight
                        text: rowItem.document.customer; color: Theme.primaryDark
                    }
                    Column {
                        width: root.widthOf(4)
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 12
                        Label { text: rowItem.document.date; color: Theme.primaryDark; font.pixelSize: 14 }
                        Label { text: rowItem.document.time; color: Theme.textSecondary; font.pixelSize: 11 }
                    }
                    Label {
                        objectName: "totalCell"
                        width: root.widthOf(5); height: parent.height; leftPadding: 12; rightPadding: 8
                        verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignRight
                        text: rowItem.document.total; color: Theme.primaryDark; font.bold: true; font.pixelSize: 14
                    }
                    Item {
                        width: root.widthOf(6); height: parent.height
                        StatusBadge { anchors.verticalCenter: parent.verticalCenter; x: 12; info: rowItem.document.state; bordered: true }
                    }
                    Item {
                        width: root.widthOf(7); height: parent.height
                        SyncBadge { objectName: "syncBadge"; anchors.verticalCenter: parent.verticalCenter; x: 12; info: rowItem.document.sync }
                    }
                }
            }
        }
    }

    SideScrollCue {
        anchors.fill: sideways
        anchors.bottomMargin: root.paged ? Responsive.height * 8 / 100 : 0
        flickable: sideways
        fadeColor: Theme.surface
        headerHeight: list.headerItem ? list.headerItem.height : 0
        rowsBottom: list.contentHeight - (list.footerItem ? list.footerItem.height : 0) - (list.contentY - list.originY)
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
