import QtQuick
import QtQuick.Controls
import Pos.Ui

// The cash-opening form of the open-cash gate, in overlay mode: a save
// runs the cash check again (and says "Caja aperturada correctamente" when
// a session was opened); cancel leaves for the documents list.
Rectangle {
    id: root
    required property var controller
    property var cashes: null

    function saved(result) {
        root.controller.forceCashCheck()
        if (result === 1)
            Dialogs.showMessage("Caja aperturada correctamente", 1)
    }
    function cancelled() {
        root.controller.goToDocuments()
    }

    implicitHeight: 240
    radius: 16
    color: Theme.surface
    Column {
        anchors.centerIn: parent
        spacing: 16
        Text { text: "Apertura de caja"; font.pixelSize: 18; font.bold: true; color: Theme.text }
        Button { objectName: "cashFormCancel"; text: "Cancelar"; onClicked: root.cancelled() }
    }
}
