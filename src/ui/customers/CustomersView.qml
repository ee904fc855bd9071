import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customers screen ("/customers"): header, search box, and the list
// (cards on phones, a paged table on tablets and desktops). "Agregar" and a
// tap on a customer open the form screen. Everything it shows is the
// controller's.
Page {
    id: root
    objectName: "customersView"

    required property CustomersController controller
    property LayoutController layout

    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Rectangle {
            anchors.fill: parent
            color: Theme.surface

            CustomersBody {
                anchors.fill: parent
                anchors.margins: 16
                controller: root.controller
            }
        }
    }
}
