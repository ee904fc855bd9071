import QtQuick
import QtQuick.Controls

// The actions of one quotation: "Ver Items", "Editar", the PDFs, print,
// "Anular" and the shares. Annulled quotations have no "Editar" and no
// "Anular"; the card's menu has dividers, the table's has none.
Menu {
    id: menu

    property var row: ({})
    property bool withDividers: true
    readonly property bool annulled: row && row.isAnnulled === true

    signal action(string key)

    component Entry: MenuItem {
        property string key
        property color mark: "#006A71"
        property string glyph
        visible: true
        height: visible ? implicitHeight : 0
        contentItem: Row {
            spacing: 10
            Label { text: glyph; color: mark; font.pixelSize: 15; width: 18; horizontalAlignment: Text.AlignHCenter }
            Label { text: parent.parent.text }
        }
        onTriggered: menu.action(key)
    }
    component Divider: MenuSeparator {
        height: visible ? implicitHeight : 0
    }

    Entry { objectName: "menuViewItems"; key: "view_items"; text: "Ver Items"; glyph: "\u25c9" }
    Entry { objectName: "menuEdit"; key: "edit"; text: "Editar"; glyph: "\u270e"; visible: !menu.annulled }
    Divider { visible: menu.withDividers }
    Entry { objectName: "menuPdf"; key: "pdf"; text: "Ver PDF A4"; glyph: "\u25a4"; mark: "#F44336" }
    Entry { objectName: "menuTicket"; key: "ticket"; text: "Ver Ticket"; glyph: "\u2261"; mark: "#2196F3" }
    Entry { objectName: "menuPrint"; key: "print"; text: "Imprimir Cotización"; glyph: "\u2399"; mark: "#607D8B" }
    Divider { visible: menu.withDividers && !menu.annulled }
    Entry { objectName: "menuAnular"; key: "anular"; text: "Anular"; glyph: "\u2716"; mark: "#F44336"; visible: !menu.annulled }
    Divider { visible: menu.withDividers }
    Entry { objectName: "menuShare"; key: "share"; text: "Compartir PDF"; glyph: "\u21aa"; mark: "#009688" }
    Entry { objectName: "menuShareTicket"; key: "share_ticket"; text: "Compartir Ticket"; glyph: "\u21aa"; mark: "#3F51B5" }
}
