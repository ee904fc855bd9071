import QtQuick
import Pos.Ui

// The cart panel of the sale screen on phones: the content of the cart's
// bottom sheet (fill the sheet with it). Place it with:
//   PhoneCartPanel { controller: <PosController> }
// It scrolls its lines itself; dragging the sheet is the sheet's. It emits
// payRequested() once "Cobrar" has sent the cart to payment (not when the
// controller refused the cart), so the sheet may close. Optional: customersController, as on the tablet.
CartPanel {
    id: root
    objectName: "phoneCartPanel"
    phone: true
}
