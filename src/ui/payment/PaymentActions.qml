import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Cancelar" and the pay button, of equal width side by side. The pay
// button reads "Pagar (con crédito)" on orange while the lines are short
// of the total, waits while a payment is being processed, and is off while
// the sale cannot be paid (no document type to issue).
RowLayout {
    id: root

    property bool credit: false
    property bool processing: false
    property bool canPay: true
    property real buttonHeight: 52

    readonly property alias payButton: payButton
    readonly property alias cancelButton: cancelButton

    signal cancelClicked()
    signal payClicked()

    spacing: 12

    Button {
        id: cancelButton
        objectName: "cancelButton"
        text: "Cancelar"
        enabled: !root.processing
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: root.buttonHeight
        font.pixelSize: 16
        font.bold: true
        background: Rectangle {
            radius: 12
            color: cancelButton.down ? Theme.errorPale : Theme.surface
            border.width: cancelButton.visualFocus ? 3 : 1.5
            border.color: Theme.error
            opacity: cancelButton.enabled ? 1 : 0.5
        }
        contentItem: Item {
            implicitWidth: cancelRow.implicitWidth
            implicitHeight: cancelRow.implicitHeight
            RowLayout {
                id: cancelRow
                anchors.centerIn: parent
                spacing: 8
                Icon { name: "cancel"; size: 20; color: Theme.error }
                Text { text: cancelButton.text; font: cancelButton.font; color: Theme.error }
            }
        }
        onClicked: root.cancelClicked()
        Keys.onReturnPressed: if (enabled) root.cancelClicked()
        Keys.onEnterPressed: if (enabled) root.cancelClicked()
    }

    Button {
        id: payButton
        objectName: "payButton"
        text: root.credit ? "Pagar (con crédito)" : "Pagar"
        enabled: !root.processing && root.canPay
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: root.buttonHeight
        leftPadding: 8
        rightPadding: 8
        font.pixelSize: 16
        font.bold: true
        background: Rectangle {
            radius: 12
            color: root.credit ? Theme.warning : Theme.primary
            opacity: root.processing || !root.canPay ? 0.6 : (payButton.down ? 0.85 : 1)
            border.width: payButton.visualFocus ? 3 : 0
            border.color: Theme.primaryDark
        }
        contentItem: Item {
            implicitWidth: payRow.implicitWidth
            implicitHeight: payRow.implicitHeight
            RowLayout {
                id: payRow
                anchors.centerIn: parent
                spacing: 8
                visible: !root.processing
                // White on the teal; the dark text on the orange of a credit
                // sale, where white would not read.
                Icon { name: root.credit ? "credit" : "payment"; size: 20; color: payLabel.color }
                Text {
                    id: payLabel
                    objectName: "payLabel"
                    text: payButton.text
                    font: payButton.font
                    color: root.credit ? Theme.textOn(Theme.warning) : Theme.surface
                    // A narrow button takes the label on two centred lines
                    // at its full size rather than shrink or cut it.
                    Layout.maximumWidth: payButton.availableWidth - 28
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 2
                    lineHeight: 0.9
                }
            }
            BusyIndicator {
                objectName: "paySpinner"
                anchors.centerIn: parent
                width: 28
                height: 28
                running: root.processing
                visible: root.processing
                palette.dark: Theme.surface
            }
        }
        onClicked: root.payClicked()
        Keys.onReturnPressed: if (enabled) root.payClicked()
        Keys.onEnterPressed: if (enabled) root.payClicked()
    }
}
