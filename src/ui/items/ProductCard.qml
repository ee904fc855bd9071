import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// One product on the phone grid: picture, name, code, unit and stock, the
// price badge and the delete button. A tap elsewhere edits the product.
Rectangle {
    id: root

    // A view map of ItemsController.items.
    required property var item
    property real pictureHeight: 80

    signal editRequested(var id)
    signal deleteRequested(var id)

    radius: 12
    color: Theme.surface
    border.color: Theme.border
    border.width: 1

    MouseArea {
        objectName: "cardTap"
        anchors.fill: parent
        onClicked: root.editRequested(root.item.id)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        ItemPicture {
            Layout.fillWidth: true
            Layout.preferredHeight: root.pictureHeight
            source: root.item.imageSource
        }
        Label {
            objectName: "cardName"
            Layout.fillWidth: true
            text: root.item.displayName
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.text
        }
        Label {
            visible: root.item.internalId !== ""
            Layout.fillWidth: true
            text: "Código: " + root.item.internalId
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Label {
            visible: root.item.unitTypeId !== ""
            Layout.fillWidth: true
            text: "Unidad: " + root.item.unitTypeId
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Label {
            objectName: "cardStock"
            visible: root.item.hasStock
            Layout.fillWidth: true
            text: "Stock: " + root.item.stockText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.item.stockPositive ? Theme.primary : Theme.error
        }
        Item { Layout.fillHeight: true }
    }

    // The price badge.
    Rectangle {
        x: 14
        y: 14
        radius: 8
        color: Theme.primary
        width: price.implicitWidth + 12
        height: price.implicitHeight + 6
        Label {
            id: price
            anchors.centerIn: parent
            text: root.item.priceText
            color: Theme.surface
            font.pixelSize: 12
            font.bold: true
        }
    }
    RoundButton {
        objectName: "cardDelete"
        x: root.width - width - 10
        y: 10
        width: 30
        height: 30
        padding: 0
        focusPolicy: Qt.NoFocus
        background: Rectangle { radius: 15; color: Theme.error }
        contentItem: Icon { name: "delete"; color: Theme.surface; size: 18; lineWidth: 1.8 }
        onClicked: root.deleteRequested(root.item.id)
    }
}
