import QtQuick
import Pos.Ui

// The cash-opening form of the open-cash gate, in overlay mode: a save
// runs the cash check again (and says "Caja aperturada correctamente" when
// a session was opened); cancel leaves for the documents list.
CashFormModal {
    id: root

    // The sale screen's controller (the cash form's own is `controller`).
    required property PosController pos

    isOverlay: true
    showOfflineWarning: pos ? pos.cashGate.isCashCheckOffline : false

    onSaved: (result) => {
        root.pos.cashGate.forceCashCheck()
        if (result === 1)
            Dialogs.showMessage("Caja aperturada correctamente", 1)
    }
    onCancelled: root.pos.goToDocuments()
}
