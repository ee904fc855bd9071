import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Aperturar Caja": the open-session check, then the opening form. While
// the check runs it is grey, disabled, and shows a spinner and
// "Verificando...".
Button {
    id: root

    required property CashesController controller
    readonly property bool checking: controller.form.isCheckingOpenCash

    enabled: !checking
    implicitHeight: 48
    onClicked: root.controller.form.openCashForm()

    background: Rectangle {
        radius: 10
        color: root.checking ? Theme.grey : (root.down ? Theme.primaryDark : Theme.primary)
    }
    contentItem: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        BusyIndicator {
            visible: root.checking
            running: root.checking
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Icon { visible: !root.checking; name: "lock"; size: 18; color: Theme.surface }
        Label {
            objectName: "openCashLabel"
            text: root.checking ? "Verificando..." : "Aperturar Caja"
            color: Theme.surface
            font.bold: true
            font.pixelSize: 16
        }
        Item { Layout.fillWidth: true }
    }
}
