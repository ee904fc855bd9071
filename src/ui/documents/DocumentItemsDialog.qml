pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Detalle del Documento": the lines of one document, each with its
// position, name, quantity and price, and its total; the document's total
// at the foot. Drawn from the controller's documentItems; closing it
// answers closeDocumentItems.
Popup {
    id: root
    objectName: "documentItemsDialog"

    // The controller's `dialogs` part.
    required property DocumentDialogs controller
    readonly property var details: controller ? controller.documentItems : ({})
    readonly property var rows: details.rows || []

    // Follows the controller's request: open while it says so.
    function follow() {
        if (root.details.open === true)
            root.open()
        else
            root.close()
    }
    Connections {
        target: root.controller
        function onDocumentItemsChanged() { root.follow() }
    }
    Component.onCompleted: follow()

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (root.controller) root.controller.closeDocumentItems()
    width: Math.min((parent ? parent.width : 600) - 24, 600)
    height: Math.min(implicitHeight, Math.min((parent ? parent.height : 700) - 24, 700))
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    padding: 20
    background: Rectangle { color: Theme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: Theme.scrimLight }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                // Takes the row's width, so the close button stands at the
                // dialog's right edge.
                Label { Layout.fillWidth: true; text: "Detalle del Documento"; font.pixelSize: 20; font.bold: true; color: Theme.primaryDark; wrapMode: Text.WordWrap }
                RowLayout {
                    spacing: 8
                    Rectangle {
                        implicitWidth: chip.implicitWidth + 16
                        implicitHeight: chip.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.10)
                        Label { id: chip; objectName: "itemsLabel"; anchors.centerIn: parent; text: root.details.label || ""; color: Theme.primary; font.bold: true }
                    }
                    Label { objectName: "itemsCount"; text: root.details.countText || ""; color: Theme.textSecondary }
                }
            }
            ToolButton {
                objectName: "itemsClose"
                ToolTip.visible: hovered
                ToolTip.text: "Cerrar"
                contentItem: Icon { name: "close"; color: Theme.primaryDark; size: 22 }
                onClicked: root.close()
            }
        }
        ListView {
            id: list
            objectName: "itemRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 140)
            clip: true
            spacing: 12
            model: root.rows
            delegate: Rectangle {
                id: line
                required property var modelData
                width: list.width
                height: Math.max(lineColumn.implicitHeight, totalColumn.implicitHeight) + 20
                radius: 10
                color: Theme.background
                border.color: Theme.border
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Rectangle {
                        width: 30; height: 30; radius: 15
                        color: Theme.primary
                        Label { anchors.centerIn: parent; text: line.modelData.position; color: Theme.surface; font.bold: true }
                    }
                    ColumnLayout {
                        id: lineColumn
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            text: line.modelData.name
                            font.bold: true
                            color: Theme.primaryDark
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        RowLayout {
                            spacing: 6
                            Rectangle {
                                implicitWidth: qty.implicitWidth + 12
                                implicitHeight: qty.implicitHeight + 4
                                radius: 8
                                color: Qt.rgba(Theme.info.r, Theme.info.g, Theme.info.b, 0.10)
                                Label { id: qty; anchors.centerIn: parent; text: line.modelData.quantity; color: Theme.info; font.pixelSize: 12 }
                            }
                            Label { text: line.modelData.unitPrice; color: Theme.textSecondary; font.pixelSize: 12 }
                        }
                    }
                    ColumnLayout {
                        id: totalColumn
                        spacing: 0
                        Label { Layout.alignment: Qt.AlignRight; text: "Total"; color: Theme.textSecondary; font.pixelSize: 11 }
                        Label { Layout.alignment: Qt.AlignRight; text: line.modelData.total; color: Theme.primary; font.bold: true }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 48
            radius: 10
            color: Theme.primary
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                Label { text: "TOTAL DOCUMENTO"; color: Theme.surface; font.bold: true; Layout.fillWidth: true }
                Label { objectName: "itemsTotal"; text: root.details.total || ""; color: Theme.surface; font.bold: true; font.pixelSize: 16 }
            }
        }
    }
}
