pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The server selection dialog: the servers the network search found, a
// new search, and an address typed by hand. It never closes itself: the
// controller's opener closes it once a server is chosen or "Cancelar" is
// pressed.
Popup {
    id: root

    required property ServerSelectionController controller

    // Per cent of the window's width, height and diagonal (read as
    // properties, so bindings follow a resize).
    function wp(p) { return Responsive.width * p / 100 }
    function hp(p) { return Responsive.height * p / 100 }
    function dp(p) { return Math.sqrt(Responsive.width * Responsive.width + Responsive.height * Responsive.height) * p / 100 }

    objectName: "serverSelectionDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: Math.min(parent ? parent.width - 32 : 360, Math.max(root.wp(40), 340))
    padding: 24
    background: Rectangle { radius: 16; color: Theme.surface }

    onOpened: manualField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Seleccionar Servidor Local"
                font.weight: Font.Bold
                font.pixelSize: 18
                color: Theme.text
                wrapMode: Text.WordWrap
            }
            ToolButton {
                id: refreshServersButton
                background: Rectangle { radius: 8; color: refreshServersButton.down ? Theme.shadow : "transparent" }
                objectName: "refreshServersButton"
                focusPolicy: Qt.NoFocus
                contentItem: Item {
                    implicitWidth: 26; implicitHeight: 26
                    Icon { anchors.centerIn: parent; name: "refresh"; size: 24; color: Theme.primary }
                }
                onClicked: root.controller.refresh()
                Accessible.name: "Buscar de nuevo"
            }
        }

        Label { text: "Servidores descubiertos:"; color: Theme.textSecondary; font.pixelSize: 14 }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: root.controller.isScanning ? 56 : serverList.contentHeight
            BusyIndicator {
                objectName: "scanSpinner"
                anchors.centerIn: parent
                visible: root.controller.isScanning
                running: visible
                palette.dark: Theme.primary
            }
            ListView {
                id: serverList
                objectName: "serverList"
                anchors.fill: parent
                visible: !root.controller.isScanning
                interactive: false
                model: root.controller.isScanning ? [] : root.controller.servers
                delegate: ItemDelegate {
                    id: serverRow
                    required property string modelData
                    width: serverList.width
                    objectName: "serverRow"
                    onClicked: root.controller.choose(serverRow.modelData)
                    contentItem: RowLayout {
                        spacing: 10
                        Icon { name: "desktop"; size: 22; color: Theme.primary }
                        Label {
                            Layout.fillWidth: true
                            text: root.controller.displayOf(serverRow.modelData)
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: Theme.text
                        }
                        Icon {
                            objectName: "currentMark"
                            visible: root.controller.isCurrent(serverRow.modelData)
                            name: "check-circle"
                            size: 20
                            color: Theme.success
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

        Label { text: "O ingresar dirección manual:"; color: Theme.textSecondary; font.pixelSize: 14 }

        TextField {
            id: manualField
            objectName: "manualAddressField"
            Layout.fillWidth: true
            placeholderText: "ej: 192.168.1.100:8080"
            text: root.controller.manualText
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onTextEdited: root.controller.manualText = text
            onAccepted: root.controller.connectTyped()
            background: Rectangle {
                radius: 8
                border.width: manualField.activeFocus ? 2 : 1
                border.color: root.controller.errorText !== "" ? Theme.error : (manualField.activeFocus ? Theme.primary : Theme.grey)
            }
        }
        Label {
            objectName: "manualAddressError"
            visible: root.controller.errorText !== ""
            Layout.fillWidth: true
            text: root.controller.errorText
            color: Theme.error
            wrapMode: Text.WordWrap
            font.pixelSize: 12
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 10
            Item { Layout.fillWidth: true }
            Button {
                id: cancelServerButton
                objectName: "cancelServerButton"
                text: "Cancelar"
                focusPolicy: Qt.NoFocus
                onClicked: root.controller.cancel()
                contentItem: Label { text: cancelServerButton.text; color: Theme.surface; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { radius: 8; color: Theme.error; implicitWidth: 100; implicitHeight: 40 }
            }
            Button {
                id: connectServerButton
                objectName: "connectServerButton"
                text: "Conectar"
                focusPolicy: Qt.NoFocus
                onClicked: root.controller.connectTyped()
                contentItem: Label { text: connectServerButton.text; color: Theme.surface; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { radius: 8; color: Theme.primary; implicitWidth: 100; implicitHeight: 40 }
            }
        }
    }
}
