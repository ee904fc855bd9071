pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The keyboard shortcuts guide of the sale screen: what F2, F4 and F3/F12
// do. 600 pixels wide (90 % of the width on phones), at most 85 % of the
// window's height; the close button and "Entendido" both close it.
Popup {
    id: root
    objectName: "shortcutsGuide"

    readonly property var rows: [
        { icon: "person-search", key: "F2", text: "Buscar / Asignar Cliente" },
        { icon: "cart-add", key: "F4", text: "Nueva Cesta / Carrito" },
        { icon: "pos", key: "F3 / F12", text: "Ir a Cobrar (Pantalla de Pago)" }
    ]

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    anchors.centerIn: parent
    width: Responsive.isPhone ? Responsive.width * 0.9 : Math.min(600, Responsive.width - 32)
    height: Math.min(column.implicitHeight, Responsive.height * 0.85)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    FocusReturn { popup: root }

    background: Rectangle { radius: 16; color: Theme.surface }

    // Enter is "Entendido"; Escape closes too.
    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0
        focus: true
        Keys.onPressed: (event) => {
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape)
                root.close()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Icon { name: "keyboard"; color: Theme.primary; size: 26 }
            Label {
                Layout.fillWidth: true
                text: "Guía de Atajos de Teclado"
                font.pixelSize: 18
                font.bold: true
                color: Theme.text
                wrapMode: Text.WordWrap
            }
            ToolButton {
                objectName: "shortcutsClose"
                focusPolicy: Qt.NoFocus
                background: Item {}
                contentItem: Icon { name: "close"; color: Theme.textSecondary; size: 20 }
                onClicked: root.close()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: bodyColumn.implicitHeight + 32
            contentHeight: bodyColumn.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: bodyColumn
                x: 16
                y: 16
                width: body.width - 32
                spacing: 12
                Label {
                    width: parent.width
                    text: "Usa tu teclado para navegar rápidamente por las funciones principales del Punto de Venta."
                    wrapMode: Text.WordWrap
                    font.pixelSize: 14
                    color: Theme.textSecondary
                }
                Repeater {
                    model: root.rows
                    delegate: Rectangle {
                        id: shortcutRow
                        required property var modelData
                        width: bodyColumn.width
                        height: Math.max(48, rowLayout.implicitHeight + 16)
                        radius: 10
                        color: Theme.background
                        RowLayout {
                            id: rowLayout
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 12
                            Icon { name: shortcutRow.modelData.icon; color: Theme.primary; size: 22 }
                            Rectangle {
                                Layout.preferredWidth: Math.max(44, keyText.implicitWidth + 16)
                                Layout.preferredHeight: 28
                                radius: 6
                                color: Theme.surface
                                border.color: Theme.grey
                                border.width: 1
                                Text {
                                    id: keyText
                                    anchors.centerIn: parent
                                    text: shortcutRow.modelData.key
                                    font.family: "monospace"
                                    font.bold: true
                                    font.pixelSize: 13
                                    color: Theme.text
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: shortcutRow.modelData.text
                                wrapMode: Text.WordWrap
                                font.pixelSize: 14
                                color: Theme.text
                            }
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
        Button {
            id: understoodButton
            objectName: "shortcutsUnderstood"
            Layout.alignment: Qt.AlignRight
            Layout.margins: 12
            text: "Entendido"
            focusPolicy: Qt.NoFocus
            contentItem: Text {
                text: understoodButton.text
                color: Theme.surface
                font.bold: true
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { implicitWidth: 120; implicitHeight: 40; radius: 10; color: Theme.primary }
            onClicked: root.close()
        }
    }
}
