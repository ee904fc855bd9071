import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One quotation on a phone: header (mark, title, "Cotización"), customer,
// date and time, total and taxed amount; the options menu at the top
// right, the state badge at the bottom right and the sync badge at the
// bottom left. A tap elsewhere raises "edit".
Rectangle {
    id: card
    property var row: ({})
    property color cardColor: Theme.primary
    // The quotation's id ("id" of its row) and the action's key.
    signal action(var quotationId, string key)

    radius: 12
    color: Theme.surface
    border.color: Qt.rgba(cardColor.r, cardColor.g, cardColor.b, 0.3)

    MouseArea { anchors.fill: parent; onClicked: card.action(card.row.id, "edit") }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.bottomMargin: 30
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 32
            spacing: 8
            Rectangle {
                width: 34; height: 34; radius: 17
                color: Qt.rgba(card.cardColor.r, card.cardColor.g, card.cardColor.b, 0.15)
                Icon { anchors.centerIn: parent; name: "request-quote"; color: card.cardColor; size: 20 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { objectName: "cardTitle"; Layout.fillWidth: true; text: card.row.title || ""; font.bold: true; elide: Text.ElideRight; color: Theme.primaryDark }
                Label { text: "Cotización"; font.pixelSize: 11; color: Theme.textSecondary }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.skeletonBase }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Icon { name: "person"; color: Theme.textSecondary; size: 16 }
                    Label { objectName: "cardCustomer"; Layout.fillWidth: true; text: card.row.customer || ""; elide: Text.ElideRight; color: Theme.primaryDark }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Icon { name: "calendar"; color: Theme.textSecondary; size: 16 }
                    Label { Layout.fillWidth: true; text: (card.row.dateText || "") + " " + (card.row.timeText || ""); font.pixelSize: 11; color: Theme.textSecondary; elide: Text.ElideRight }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                spacing: 2
                Label { objectName: "cardTotal"; Layout.alignment: Qt.AlignRight; text: card.row.totalText || ""; font.bold: true; font.pixelSize: 18; color: Theme.primary }
                Label { Layout.alignment: Qt.AlignRight; text: card.row.totalTaxedText || ""; font.pixelSize: 9; color: Theme.textSecondary }
            }
        }
    }

    QuotationButton {
        objectName: "cardMenuButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
        iconName: "more"
        iconSize: 20
        color: Theme.primaryDark
        tip: "Opciones"
        onClicked: menu.popup()
        QuotationMenu {
            id: menu
            row: card.row
            onAction: (key) => card.action(menu.heldRow.id, key)
        }
    }
    QuotationBadge {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: card.row.statusText || ""
        textColor: card.row.statusColor || Theme.textSecondary
        fill: card.row.statusBackground || Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.1)
    }
    QuotationBadge {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: card.row.syncCardText || ""
        textColor: card.row.syncColor || Theme.textSecondary
        fill: card.row.syncBackground || Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.1)
        outline: card.row.syncBorder || "transparent"
        iconName: card.row.syncIcon || "help"
        tip: card.row.syncTooltip || ""
    }
}
