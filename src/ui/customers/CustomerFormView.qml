import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customer form screen ("/customer-form"), opened by the list with the
// form already cleared or loaded (CustomersController.toCustomerForm): the
// form body scrolls, alone on phones and in a white card elsewhere; a veil
// with "Procesando..." covers it while the controller is busy.
Page {
    id: root
    objectName: "customerFormView"

    required property CustomersController controller
    property LayoutController layout

    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Item {
            anchors.fill: parent

            // A tap outside the fields takes the focus away.
            MouseArea {
                anchors.fill: parent
                onClicked: root.forceActiveFocus()
            }
            Flickable {
                id: scroller
                anchors.fill: parent
                anchors.margins: Responsive.diagonal * 0.02
                contentWidth: width
                contentHeight: holder.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}

                Rectangle {
                    id: holder
                    readonly property bool carded: !Responsive.isPhone
                    readonly property real pad: carded ? 24 : 0
                    width: scroller.width
                    height: form.implicitHeight + 2 * pad
                    radius: carded ? 16 : 0
                    color: carded ? Theme.surface : "transparent"
                    border.width: carded ? 1 : 0
                    border.color: Theme.border

                    CustomerFormContent {
                        id: form
                        x: holder.pad
                        y: holder.pad
                        width: holder.width - 2 * holder.pad
                        controller: root.controller
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "customerFormBusy"
        anchors.fill: parent
        visible: root.controller.isLoading
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 12
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible; palette.dark: Theme.surface }
            Label { text: "Procesando..."; color: Theme.surface; font.bold: true; font.pixelSize: 16 }
        }
    }
}
