import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The cart's closing band: the number of lines and the total, then
// "Cancelar" (empties the cart after asking) and "Cobrar" (to payment),
// both disabled while the cart has no lines. `compact`: the phone's
// smaller buttons.
ColumnLayout {
    id: root

    required property PosController controller
    property bool compact: false
    readonly property int lineCount: controller ? controller.lines.cartItemCount : 0

    // "Cobrar" sent the cart to payment (not emitted when the controller
    // refused the cart).
    signal payClicked()

    spacing: compact ? 6 : 10

    Rectangle {
        objectName: "cartSummaryBand"
        Layout.fillWidth: true
        implicitHeight: summaryRow.implicitHeight + (root.compact ? 12 : 16)
        radius: 8
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
        RowLayout {
            id: summaryRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            Text {
                objectName: "cartSummaryCount"
                text: "(" + root.lineCount + " Prod. ) Total:"
                color: Theme.text
                font.pixelSize: root.compact ? 14 : 16
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
            }
            Text {
                objectName: "cartSummaryTotal"
                text: Money.text(root.controller ? root.controller.lines.total : 0)
                color: Theme.primary
                font.pixelSize: root.compact || root.width < 320 ? 18 : 22
                font.bold: true
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Button {
            id: cancelButton
            objectName: "cartCancelButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: root.compact ? 42 : 50
            enabled: root.lineCount > 0
            focusPolicy: Qt.NoFocus
            background: Rectangle {
                radius: 10
                color: cancelButton.down ? Theme.errorPale : Theme.surface
                border.width: 1.5
                border.color: Theme.error
                opacity: cancelButton.enabled ? 1 : 0.45
            }
            contentItem: Row {
                spacing: 6
                opacity: cancelButton.enabled ? 1 : 0.45
                Item { width: Math.max(0, (cancelButton.availableWidth - cancelIcon.width - cancelText.implicitWidth - 6) / 2); height: 1 }
                Icon { id: cancelIcon; name: "trash"; color: Theme.error; size: root.compact ? 18 : 20; anchors.verticalCenter: parent.verticalCenter }
                Text { id: cancelText; text: "Cancelar"; color: Theme.error; font.pixelSize: root.compact || root.width < 320 ? 14 : 16; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: root.controller.lines.resetCurrentCartItems()
        }
        Button {
            id: payButton
            objectName: "cartPayButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: root.compact ? 42 : 50
            enabled: root.lineCount > 0
            focusPolicy: Qt.NoFocus
            background: Rectangle {
                radius: 10
                color: payButton.down ? Theme.primaryDark : Theme.primary
                opacity: payButton.enabled ? 1 : 0.45
            }
            contentItem: Row {
                spacing: 6
                Item { width: Math.max(0, (payButton.availableWidth - payIcon.width - payText.implicitWidth - 6) / 2); height: 1 }
                Icon { id: payIcon; name: "send"; color: Theme.surface; size: root.compact ? 18 : 20; anchors.verticalCenter: parent.verticalCenter }
                Text { id: payText; text: "Cobrar"; color: Theme.surface; font.pixelSize: root.compact || root.width < 320 ? 14 : 16; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: {
                root.controller.goToPayment()
                // A cart the controller refused stays on screen with its
                // message.
                if (!root.controller.invalidCartMessageOpen)
                    root.payClicked()
            }
        }
    }
}
