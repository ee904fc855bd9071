import QtQuick
import Pos.Ui

// The cart panel of the sale screen on tablets and desktops, beside the
// items. Place it with:
//   TabletCartPanel { controller: <PosController> }
// Optional: customersController (the "pos_inline" customer form controller;
// asked for on first use when not given).
CartPanel {
    id: root
    objectName: "tabletCartPanel"
    phone: false
}
