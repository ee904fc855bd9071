pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The format chooser of a card's "Ver PDF" and "Compartir": two entries;
// choosing one closes the dialog, then raises its key. Closing it any other
// way raises nothing.
Popup {
    id: root
    objectName: "documentOptionsDialog"

    // "view" or "share".
    property string kind: "view"
    // The id of the document it was opened for.
    property var documentId
    signal chosen(var documentId, string key)

    readonly property var entries: kind === "share"
        ? [ { key: "share_pdf", title: "PDF A4", subtitle: "Documento formal en tamaño A4", icon: "pdf", color: Theme.error },
            { key: "share_ticket", title: "Ticket", subtitle: "Comprobante pequeño para compartir", icon: "receipt_long", color: Theme.info } ]
        : [ { key: "pdf", title: "PDF A4", subtitle: "Documento formal en tamaño A4", icon: "pdf", color: Theme.error },
            { key: "view_ticket", title: "Ticket", subtitle: "Comprobante pequeño para visualizar", icon: "receipt_long", color: Theme.info } ]

    function openFor(kindName, id) {
        kind = kindName
        documentId = id
        open()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min((parent ? parent.width : 400) * 0.8, 400)
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    padding: 20
    background: Rectangle { color: Theme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: Theme.scrimLight }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            objectName: "optionsTitle"
            Layout.fillWidth: true
            text: root.kind === "share" ? "Seleccionar formato para compartir" : "Seleccionar formato para ver"
            font.pixelSize: 18
            font.bold: true
            color: Theme.primaryDark
            wrapMode: Text.WordWrap
        }
        // The choices in a column of their own: a layout must not lose the
        // items it places (Qt 6.4 places them again at the window's next
        // resize before it learns that they are gone, and crashes). The
        // choices are made anew when the dialog opens for the other format.
        Column {
            id: choices
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: root.entries
                ItemDelegate {
                    id: choice
                    required property var modelData
                    objectName: "option_" + choice.modelData.key
                    width: choices.width
                    contentItem: RowLayout {
                        spacing: 12
                        Icon { name: choice.modelData.icon; color: choice.modelData.color; size: 28 }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label { text: choice.modelData.title; font.bold: true; color: Theme.primaryDark }
                            Label { Layout.fillWidth: true; text: choice.modelData.subtitle; color: Theme.textSecondary; font.pixelSize: 12; wrapMode: Text.WordWrap }
                        }
                    }
                    onClicked: {
                        const key = choice.modelData.key
                        const id = root.documentId
                        root.close()
                        root.chosen(id, key)
                    }
                }
            }
        }
    }
}
