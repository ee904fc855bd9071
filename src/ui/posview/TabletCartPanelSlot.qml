import QtQuick
import Pos.Ui

// Where the tablet and desktop cart panel goes beside the items.
Rectangle {
    id: root
    required property var controller
    radius: 12
    color: Theme.surface
    border.color: Theme.border
    EmptyCartWidget { anchors.centerIn: parent; visible: !root.controller || root.controller.cartItemCount === 0 }
}
