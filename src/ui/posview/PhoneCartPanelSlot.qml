import QtQuick
import Pos.Ui

// Where the phone cart panel goes in the cart sheet.
Item {
    id: root
    required property var controller
    EmptyCartWidget { anchors.centerIn: parent; visible: !root.controller || root.controller.cartItemCount === 0 }
}
