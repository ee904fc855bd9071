import QtQuick
import QtQuick.Controls
import Pos.Ui

// The phone's card grid: `columns` cards a row, 16 apart, each 1.2 times as
// wide as tall, built as they scroll into view; a spinner cell after the
// cards while the next page loads. Reaching the end asks for the next page;
// pulling down past the top refreshes.
GridView {
    id: root
    objectName: "documentGrid"

    required property DocumentsController controller
    property var rows: []
    property int columns: 1
    property bool loadingMore: false

    // By the document's id ("id" of its row), not its position.
    signal action(var documentId, string key)
    signal pdfOptionsRequested(var documentId)
    signal shareOptionsRequested(var documentId)

    readonly property int cellCount: rows.length + (loadingMore ? 1 : 0)

    clip: true
    boundsBehavior: Flickable.DragOverBounds
    cellWidth: width / Math.max(columns, 1)
    cellHeight: (cellWidth - 16) / 1.2 + 16
    model: cellCount

    delegate: Item {
        id: cell
        required property int index
        width: root.cellWidth
        height: root.cellHeight
        readonly property bool spinner: root.loadingMore && index === root.cellCount - 1

        BusyIndicator {
            anchors.centerIn: parent
            visible: cell.spinner
            running: visible
        }
        Loader {
            anchors.fill: parent
            anchors.margins: 8
            active: !cell.spinner && cell.index < root.rows.length
            sourceComponent: DocumentCard {
                id: card
                row: root.rows[cell.index]
                onAction: (key) => root.action(card.row.id, key)
                onPdfOptionsRequested: root.pdfOptionsRequested(card.row.id)
                onShareOptionsRequested: root.shareOptionsRequested(card.row.id)
            }
        }
    }

    onContentYChanged: {
        if (root.controller && contentHeight > height && !root.loadingMore)
            root.controller.onScrolled(contentY - originY, contentHeight - height)
    }
    onDragEnded: if (contentY - originY < -60 && root.controller) root.controller.refresh()

    ScrollBar.vertical: ScrollBar {}
}
