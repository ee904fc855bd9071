import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// An administrator's sessions: on a phone a list of cards, endless both
// ways, with a veil while a report is produced; on tablet and desktop a
// one-page table with the floating page selector.
Item {
    id: root

    required property CashesController controller
    required property var cashes

    readonly property bool phone: Responsive.isPhone
    readonly property bool loadingMore: controller.isLoadingMore
    readonly property bool loadingPrevious: controller.isLoadingPrevious
    // The phone list's rows: a spinner row on top while the previous page
    // loads, one per session, a spinner row at the end while the next loads.
    readonly property var rows: {
        const out = []
        if (loadingPrevious)
            out.push({ spinner: true })
        for (const cash of cashes)
            out.push({ spinner: false, cash: cash })
        if (loadingMore)
            out.push({ spinner: true })
        return out
    }
    readonly property alias list: list

    signal editRequested(var cash)

    objectName: "cashGrid"

    ScrollKeeper { id: keeper; view: list; source: root.controller }

    ListView {
        id: list
        objectName: "cashList"
        visible: root.phone
        anchors.fill: parent
        anchors.margins: 12
        model: root.rows
        spacing: 0
        boundsBehavior: Flickable.DragOverBounds
        delegate: Item {
            id: entry
            required property var modelData
            width: list.width
            height: entry.modelData.spinner ? 48 : card.height + 16
            BusyIndicator {
                visible: entry.modelData.spinner
                running: visible
                anchors.centerIn: parent
                width: 28
                height: 28
            }
            Loader {
                id: card
                active: !entry.modelData.spinner
                width: parent.width
                sourceComponent: CashCard {
                    width: list.width
                    controller: root.controller
                    cash: entry.modelData.cash
                    onEditRequested: root.editRequested(entry.modelData.cash)
                }
            }
        }
        onContentYChanged: if (!keeper.holding) root.controller.scrolled(contentY - originY, 0, Math.max(0, contentHeight - height))
        // Pulling the list down past its top asks for a refresh.
        onDragEnded: if (contentY - originY < -70) root.controller.refresh()
    }

    Connections {
        target: root.controller
        function onScrollOffsetRequested(delta) { if (root.phone) list.contentY += delta }
    }

    CashTable {
        visible: !root.phone
        anchors.fill: parent
        anchors.margins: 12
        controller: root.controller
        cashes: root.phone ? [] : root.cashes
        onEditRequested: cash => root.editRequested(cash)
    }

    // The report veil of the phone list.
    Rectangle {
        objectName: "reportOverlay"
        anchors.fill: parent
        visible: root.phone && opacity > 0
        opacity: root.controller.reports.isGeneratingReport ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: root.controller.reports.isGeneratingReport ? 300 : 0 } }
        color: Theme.scrim
        z: 5
        MouseArea { anchors.fill: parent }

        Rectangle {
            anchors.centerIn: parent
            width: Math.max(150, (Responsive.width > 0 ? Responsive.width : root.width) * 0.25)
            height: Math.max(130, (Responsive.height > 0 ? Responsive.height : root.height) * 0.3)
            radius: 14
            color: Theme.surface
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 16
                spacing: 10
                BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: root.controller.reports.isGeneratingReport }
                Label {
                    objectName: "reportStatus"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.controller.reports.reportStatusMessage
                    color: Theme.text
                }
                Label {
                    visible: Object.keys(root.controller.activeCashReport).length > 0
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Reporte: " + root.controller.activeReportReference
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
            }
        }
    }
}
