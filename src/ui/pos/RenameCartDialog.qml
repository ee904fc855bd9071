import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Renombrar Carrito": one field prefilled with the cart's name. "Guardar"
// and Enter trim the text (blank gives "Cesta " and the cart's position)
// and rename the cart; "Cancelar" changes nothing.
Dialog {
    id: root

    required property PosController controller
    property int cartIndex: -1
    readonly property alias nameField: nameField

    // Opens the dialog for cart `index`, prefilled with `name`.
    function openFor(index, name) {
        cartIndex = index
        nameField.text = name
        open()
    }

    function save() {
        const trimmed = nameField.text.trim()
        controller.parkedCarts.renameCart(cartIndex, trimmed !== "" ? trimmed : "Cesta " + (cartIndex + 1))
        close()
    }

    title: "Renombrar Carrito"
    modal: true
    focus: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Math.max(340, implicitWidth), (parent ? parent.width : 400) - 24)
    padding: 20
    onOpened: {
        nameField.forceActiveFocus()
        nameField.selectAll()
    }

    FocusReturn { popup: root }

    background: Rectangle { radius: 12; color: Theme.surface }
    header: Label {
        text: root.title
        font.pixelSize: 18
        font.bold: true
        color: Theme.text
        padding: 20
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: 6
        Label {
            text: "Nombre del carrito"
            font.pixelSize: 13
            color: Theme.primary
        }
        TextField {
            id: nameField
            objectName: "renameCartField"
            Layout.fillWidth: true
            Layout.minimumWidth: 300
            font.pixelSize: 15
            onAccepted: root.save()
            background: Rectangle {
                implicitHeight: 44
                radius: 8
                border.width: nameField.activeFocus ? 2 : 1
                border.color: nameField.activeFocus ? Theme.primary : Theme.grey
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "renameCartCancel"
            text: "Cancelar"
            flat: true
            Layout.bottomMargin: 16
            onClicked: root.close()
        }
        Button {
            id: saveButton
            objectName: "renameCartSave"
            text: "Guardar"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            contentItem: Text { text: saveButton.text; color: Theme.surface; font.pixelSize: 14; font.bold: true; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            background: Rectangle { implicitWidth: 96; implicitHeight: 40; radius: 8; color: saveButton.down ? Theme.primaryDark : Theme.primary }
            onClicked: root.save()
        }
    }
}
