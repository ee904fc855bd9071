// The cash-opening form (Aperturar Caja / Editar Caja), drawn over the
// CashesController's form state.
//
// Properties:
//   controller          (required) the CashesController.
//   isOverlay           the form sits inside the sale screen (the open-cash
//                       gate): saving and cancelling never close anything here;
//                       the placer reacts to saved/cancelled.
//   showOfflineWarning  show the offline notice whatever the controller says
//                       (the sale screen passes its own offline flag).
// Signals:
//   saved(int result)   a save gave 1 (session opened) or 2 (an already open
//                       session of the user was loaded instead).
//   cancelled()         "Cancelar" or the close icon; the form was reset.
//   closeRequested()    not an overlay: the dialog holding the form should close
//                       (after a save or a cancel).
import QtQuick
import QtQuick.Controls
import Pos.Ui

Item {
    id: root
    required property var controller
    property bool isOverlay: false
    property bool showOfflineWarning: false
    signal saved(int result)
    signal cancelled()
    signal closeRequested()
    implicitWidth: 480
    implicitHeight: 420
}
