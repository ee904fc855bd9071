import QtQuick
import QtQuick.Controls
import Pos.Ui

// The actions of one quotation: "Ver Items", "Editar", the PDFs, print,
// "Anular" and the shares. Annulled quotations have no "Editar" and no
// "Anular"; the card's menu has dividers, the table's has none.
Menu {
    id: menu

    property var row: ({})
    property bool withDividers: true
    // The row the menu was opened on: the row under it may show another
    // quotation by the time an entry is chosen (the list read again). An
    // entry acts on this row's quotation ("id" of heldRow).
    property var heldRow: ({})
    readonly property var shownRow: menu.opened ? menu.heldRow : menu.row
    readonly property bool annulled: shownRow && shownRow.isAnnulled === true

    signal action(string key)

    onAboutToShow: menu.heldRow = menu.row

    component Entry: MenuItem {
        id: entry
        property string key
        property color mark: Theme.primary
        property string iconName
        visible: true
        height: visible ? implicitHeight : 0
        contentItem: Row {
            spacing: 10
            leftPadding: 4
            Icon { anchors.verticalCenter: parent.verticalCenter; name: entry.iconName; color: entry.mark; size: 18 }
            Label { anchors.verticalCenter: parent.verticalCenter; text: entry.text; color: Theme.primaryDark }
        }
        onTriggered: menu.action(entry.key)
    }
    component Divider: MenuSeparator {
        height: visible ? implicitHeight : 0
    }

    Entry { objectName: "menuViewItems"; key: "view_items"; text: "Ver Items"; iconName: "eye" }
    Entry { objectName: "menuEdit"; key: "edit"; text: "Editar"; iconName: "edit"; visible: !menu.annulled }
    Divider { visible: menu.withDividers }
    Entry { objectName: "menuPdf"; key: "pdf"; text: "Ver PDF A4"; iconName: "pdf"; mark: Theme.error }
    Entry { objectName: "menuTicket"; key: "ticket"; text: "Ver Ticket"; iconName: "receipt-long"; mark: Theme.info }
    Entry { objectName: "menuPrint"; key: "print"; text: "Imprimir Cotización"; iconName: "print"; mark: Theme.blueGrey }
    Divider { visible: menu.withDividers && !menu.annulled }
    Entry { objectName: "menuAnular"; key: "anular"; text: "Anular"; iconName: "delete"; mark: Theme.error; visible: !menu.annulled }
    Divider { visible: menu.withDividers }
    Entry { objectName: "menuShare"; key: "share"; text: "Compartir PDF"; iconName: "share"; mark: Theme.teal }
    Entry { objectName: "menuShareTicket"; key: "share_ticket"; text: "Compartir Ticket"; iconName: "share"; mark: Theme.indigo }
}
