// The customer form's body (Nuevo Cliente / Editar Cliente), drawn over a
// CustomersController's form state.
//
// Properties:
//   controller      (required) the CustomersController; the sale screen's
//                   cart uses InlineCustomerForm.controller() (tag "pos_inline").
//   isInline        the cart layout: every field in one column, the save
//                   button shows only its icon, and a successful save emits
//                   saved(customer) instead of closing the route.
//   backClosesRoute the back arrow also closes the current route (default:
//                   when not inline).
// Signals:
//   backRequested()     the back arrow was pressed.
//   saved(var customer) inline only: the customer was stored; `customer` is
//                       {"id" (local id), "remoteId" (back-office id, absent
//                       until the back office has it), "name", "number",
//                       "identityDocumentTypeId", ...} (CustomersController::toMap).
import QtQuick
import QtQuick.Controls
import Pos.Ui

Item {
    id: root
    required property var controller
    property bool isInline: false
    property bool backClosesRoute: !isInline
    signal backRequested()
    signal saved(var customer)
    implicitWidth: 480
    implicitHeight: 520
}
