import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A document on a phone: type, series and number, customer, date and time,
// the three amounts, and at the bottom the sync badge and the five actions;
// the state badge over the top-right corner. A tap outside the buttons
// does nothing.
Item {
    id: root

    // The controller's row map.
    required property var row
    signal action(string key)
    signal pdfOptionsRequested()
    signal shareOptionsRequested()

    readonly property color cardColor: row.cardColor
    readonly property color mainText: Theme.primaryDark
    readonly property color secondaryText: Theme.textSecondary

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        border.color: Qt.rgba(root.cardColor.r, root.cardColor.g, root.cardColor.b, 0.30)
        border.width: 1

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6

            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                Layout.rightMargin: badge.width - 8
                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: Qt.rgba(root.cardColor.r, root.cardColor.g, root.cardColor.b, 0.15)
                    Icon {
                        anchors.centerIn: parent
                        name: root.row.typeIcon
                        color: root.cardColor
                        size: 22
                    }
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Label {
                        objectName: "cardLabel"
                        Layout.fillWidth: true
                        text: root.row.label
                        font.pixelSize: 16
                        font.bold: true
                        color: root.mainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        text: root.row.typeName
                        font.pixelSize: 12
                        color: root.secondaryText
                    }
                }
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Icon { name: "person"; size: 16; color: root.secondaryText }
                Label {
                    Layout.fillWidth: true
                    text: root.row.customer
                    color: root.mainText
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            RowLayout {
                spacing: 6
                Icon { name: "calendar"; size: 14; color: root.secondaryText }
                Label { text: root.row.date; font.pixelSize: 12; color: root.secondaryText }
                Item { width: 8 }
                Icon { name: "clock"; size: 14; color: root.secondaryText }
                Label { text: root.row.time; font.pixelSize: 12; color: root.secondaryText }
            }
            AmountRow { label: "T. Gravado:"; amount: root.row.taxed; Layout.fillWidth: true }
            AmountRow { label: "T. IGV:"; amount: root.row.igv; Layout.fillWidth: true }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
            AmountRow { label: "TOTAL:"; amount: root.row.total; isTotal: true; Layout.fillWidth: true }
            Item { Layout.fillHeight: true }
            // The sync badge and the five actions on one line; when a long
            // badge leaves no room for all five, the badge takes a line of its
            // own above them, so no action is ever pushed off the card.
            Item {
                id: bottomArea
                objectName: "cardBottom"
                Layout.fillWidth: true
                readonly property bool oneLine: syncBadge.implicitWidth + 8 + actions.implicitWidth <= width
                Layout.preferredHeight: oneLine ? 36 : syncBadge.implicitHeight + 6 + 36
                SyncBadge {
                    id: syncBadge
                    objectName: "cardSyncBadge"
                    x: 0
                    y: bottomArea.oneLine ? (36 - height) / 2 : 0
                    width: Math.min(implicitWidth, bottomArea.width)
                    height: implicitHeight
                    info: root.row.sync
                }
                RowLayout {
                    id: actions
                    objectName: "cardActions"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 36
                    spacing: 6
                    ActionIconButton { objectName: "viewItemsButton"; iconName: "eye"; color: Theme.primaryDark; tip: "Ver Items"; onClicked: root.action("view_items") }
                    ActionIconButton { objectName: "pdfButton"; iconName: "pdf"; color: Theme.error; tip: "Ver PDF"; onClicked: root.pdfOptionsRequested() }
                    ActionIconButton { objectName: "ticketButton"; iconName: "print"; color: Theme.info; tip: "Imprimir Ticket"; onClicked: root.action("ticket") }
                    ActionIconButton { objectName: "paymentsButton"; iconName: "payments"; color: Theme.primary; tip: "Resumen de Pagos"; onClicked: root.action("view_payments") }
                    ActionIconButton { objectName: "shareButton"; iconName: "share"; color: Theme.primary; tip: "Compartir"; onClicked: root.shareOptionsRequested() }
                }
            }
        }
    }
    StatusBadge {
        id: badge
        objectName: "cardStatus"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        info: root.row.state
    }
}
