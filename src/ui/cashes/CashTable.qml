pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The sessions of one page as a table (tablet and desktop), with row
// actions and, for more than one page, the floating page selector over a
// band of 8 % of the screen height below the table.
Item {
    id: root

    required property CashesController controller
    required property var cashes

    readonly property int pages: controller.totalPages
    readonly property real band: pages > 1 ? (Responsive.height > 0 ? Responsive.height : height) * 0.08 : 0
    // Column widths at their narrowest: the balance columns as wide as
    // their widest amount (measured on the rows shown), the texts and dates
    // wrapping; a wider card shares out the rest. Only when even these do
    // not fit does the table scroll sideways, with its cue.
    function longest(key) {
        let best = ""
        for (const c of cashes) {
            const t = c[key] === undefined || c[key] === null ? "" : String(c[key])
            if (t.length > best.length)
                best = t
        }
        return best
    }
    TextMetrics { id: openingMetrics; font.pixelSize: 14; text: root.longest("beginningBalanceText") }
    TextMetrics { id: balanceMetrics; font.pixelSize: 14; font.bold: true; text: root.longest("balanceText") }
    TextMetrics { id: referenceMetrics; font.pixelSize: 14; font.bold: true; text: root.longest("referenceNumber") }
    TextMetrics { id: dayMetrics; font.pixelSize: 14; text: "00/00/0000" }
    // 8 pixels each side of a cell's text; the three actions (36 pixels
    // each) side by side.
    readonly property real cellPadding: 16
    readonly property var columnWidths: [
        Math.min(140, Math.max(76, Math.ceil(referenceMetrics.advanceWidth) + cellPadding + 2)),
        68,
        Math.ceil(dayMetrics.advanceWidth) + cellPadding + 2,
        Math.ceil(dayMetrics.advanceWidth) + cellPadding + 2,
        Math.max(76, Math.ceil(openingMetrics.advanceWidth) + cellPadding + 2),
        Math.max(76, Math.ceil(balanceMetrics.advanceWidth) + cellPadding + 2),
        80,
        112
    ]
    readonly property var shares: [2, 2, 1, 1, 1, 1, 0, 0]
    readonly property real minimumWidth: columnWidths.reduce((a, b) => a + b, 0)
    readonly property real spare: Math.max(0, flick.width - minimumWidth)
    function columnWidth(i) { return columnWidths[i] + spare * shares[i] / 8 }

    signal editRequested(var cash)

    objectName: "cashTable"

    Rectangle {
        id: tableCard
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.band
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        clip: true

        Flickable {
            id: flick
            objectName: "cashTableFlick"
            anchors.fill: parent
            anchors.margins: 1
            contentWidth: Math.max(width, root.minimumWidth)
            contentHeight: table.height
            boundsBehavior: Flickable.StopAtBounds
            // Mouse drags move it as touch does (Flickable's default).
            interactive: true
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}

            Column {
                id: table
                width: flick.contentWidth

                // Header row.
                Rectangle {
                    id: titles
                    width: parent.width
                    height: Math.max(44, titleRow.implicitHeight + 12)
                    color: Theme.background
                    Row {
                        id: titleRow
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: ["Referencia", "Vendedor", "Apertura", "Cierre", "Saldo Inicial", "Saldo Final", "Estado", "Acciones"]
                            delegate: Label {
                                required property string modelData
                                required property int index
                                width: root.columnWidth(index)
                                leftPadding: 8
                                rightPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                wrapMode: Text.WordWrap
                                horizontalAlignment: index === 4 || index === 5 || index === 7 ? Text.AlignRight : Text.AlignLeft
                                text: modelData
                                font.bold: true
                                color: Theme.textSecondary
                            }
                        }
                    }
                }

                Repeater {
                    model: root.cashes
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool open: modelData.state === true
                        objectName: "cashRow_" + index
                        width: table.width
                        height: 52
                        color: rowArea.containsMouse ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.05) : "transparent"

                        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.border }

                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.editRequested(row.modelData)
                        }

                        Row {
                            anchors.fill: parent
                            CellText { w: root.columnWidth(0); text: row.modelData.referenceNumber ? row.modelData.referenceNumber : ""; font.bold: true; wrapMode: Text.WrapAtWordBoundaryOrAnywhere }
                            CellText { w: root.columnWidth(1); text: row.modelData.user ? row.modelData.user : "N/A" }
                            CellText { w: root.columnWidth(2); text: row.modelData.openingText }
                            CellText { w: root.columnWidth(3); text: row.open || !row.modelData.closingText ? "-" : row.modelData.closingText }
                            CellText { objectName: "openingBalanceCell"; w: root.columnWidth(4); text: row.modelData.beginningBalanceText; color: Theme.successText; wrapMode: Text.NoWrap; horizontalAlignment: Text.AlignRight }
                            CellText {
                                objectName: "finalBalanceCell"
                                wrapMode: Text.NoWrap
                                horizontalAlignment: Text.AlignRight
                                w: root.columnWidth(5)
                                text: row.modelData.balanceText
                                color: row.open ? Theme.warningText : Theme.infoDark
                                font.bold: row.open
                            }
                            Item {
                                width: root.columnWidth(6)
                                height: parent.height
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: 8
                                    width: badge.implicitWidth + 16
                                    height: badge.implicitHeight + 6
                                    radius: height / 2
                                    color: row.open ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : Theme.errorPale
                                    Label {
                                        id: badge
                                        objectName: "stateBadge"
                                        anchors.centerIn: parent
                                        text: row.open ? "ABIERTA" : "CERRADA"
                                        color: row.open ? Theme.primary : Theme.error
                                        font.pixelSize: 11
                                        font.bold: true
                                    }
                                }
                            }
                            Item {
                                width: root.columnWidth(7)
                                height: parent.height
                                Row {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 0
                                    TableAction {
                                        objectName: "rowReport"
                                        iconName: "bar-chart"; tip: "Reporte"; tint: Theme.primary
                                        onClicked: root.controller.reports.showReportOptions(row.modelData.id)
                                    }
                                    TableAction {
                                        objectName: "rowClose"
                                        visible: row.open
                                        iconName: "clock"; tip: "Cerrar"; tint: Theme.warningText
                                        onClicked: root.controller.closing.requestCloseCash(row.modelData.id)
                                    }
                                    TableAction {
                                        objectName: "rowDelete"
                                        iconName: "delete"; tip: "Eliminar"; tint: Theme.error
                                        onClicked: root.controller.closing.requestDeleteCash(row.modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    SideScrollCue {
        anchors.fill: tableCard
        anchors.margins: 1
        flickable: flick
        headerHeight: titles.height
        rowsBottom: table.height - flick.contentY
    }

    FloatingPagination {
        objectName: "cashPagination"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        z: 2
        currentPage: root.controller.currentPage
        totalPages: root.pages
        onPageRequested: page => root.controller.changePage(page)
    }

    component CellText: Label {
        property real w
        width: w
        height: 52
        leftPadding: 8
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 14
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: Theme.text
    }

    component TableAction: ToolButton {
        id: action
        property string iconName
        property string tip
        property color tint
        implicitWidth: 36
        implicitHeight: 36
        ToolTip.visible: hovered
        ToolTip.text: tip
        ToolTip.delay: 400
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: action.iconName; color: action.tint; size: 20 }
        }
    }
}
