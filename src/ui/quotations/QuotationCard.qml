import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One quotation on a phone: header (mark, title, "Cotización"), customer,
// date and time, total and taxed amount; the options menu at the top
// right, the state badge at the bottom right and the sync badge at the
// bottom left. A tap elsewhere raises "edit".
Rectangle {
    id: card
    property var row: ({})
    property color cardColor: "#006A71"
    signal action(string key)

    radius: 12
    color: "white"
    border.color: Qt.rgba(cardColor.r, cardColor.g, cardColor.b, 0.3)

    MouseArea { anchors.fill: parent; onClicked: card.action("edit") }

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
                Label { anchors.centerIn: parent; text: "\u25a4"; color: card.cardColor; font.pixelSize: 16 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { objectName: "cardTitle"; Layout.fillWidth: true; text: card.row.title || ""; font.bold: true; elide: Text.ElideRight; color: "#0A3F43" }
                Label { text: "Cotización"; font.pixelSize: 11; color: "#757575" }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: "#EEEEEE" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                spacing: 4
                Label { Layout.fillWidth: true; text: "\u263a " + (card.row.customer || ""); elide: Text.ElideRight; color: "#0A3F43" }
                Label { Layout.fillWidth: true; text: "\u25a6 " + (card.row.dateText || "") + " " + (card.row.timeText || ""); font.pixelSize: 11; color: "#757575"; elide: Text.ElideRight }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                spacing: 2
                Label { Layout.alignment: Qt.AlignRight; text: card.row.totalText || ""; font.bold: true; font.pixelSize: 18; color: "#006A71" }
                Label { Layout.alignment: Qt.AlignRight; text: card.row.totalTaxedText || ""; font.pixelSize: 9; color: "#757575" }
            }
        }
    }

    ToolButton {
        objectName: "cardMenuButton"
        anchors.top: parent.top
        anchors.right: parent.right
        text: "\u22ee"
        font.pixelSize: 18
        ToolTip.visible: hovered
        ToolTip.text: "Opciones"
        onClicked: menu.popup()
        QuotationMenu {
            id: menu
            row: card.row
            onAction: (key) => card.action(key)
        }
    }
    QuotationBadge {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: card.row.statusText || ""
        textColor: card.row.statusColor || "#757575"
        fill: card.row.statusBackground || "#1A9E9E9E"
    }
    QuotationBadge {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: card.row.syncCardText || ""
        textColor: card.row.syncColor || "#757575"
        fill: card.row.syncBackground || "#1A9E9E9E"
        outline: card.row.syncBorder || "transparent"
        glyph: "\u2601"
        tip: card.row.syncTooltip || ""
    }
}
