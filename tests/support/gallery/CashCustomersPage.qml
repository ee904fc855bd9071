import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Tests.CashCustomers

// The cash-opening form (as the sale screen's gate shows it, over a dimmed
// layer) and the customer form (its own screen, and inline as in the cart
// panel): the cash form with a stand-in controller holding sample values,
// the customer form over a real customers controller.
GalleryPage {
    id: page

    // The cash controller's form state.
    QtObject {
        id: cashStandIn
        signal cashFormSaveFinished(int result)
        readonly property var form: cashStandIn
        readonly property var staff: cashStandIn
        property bool isEditing: false
        property bool isBusy: false
        property bool canChooseUser: page.galleryState === "cash-form-admin"
        property var userNames: ["Ana Ríos", "Mario Soto", "Zoila Ñique"]
        property FieldStandIn user: FieldStandIn { text: "Mario Soto" }
        property FieldStandIn beginningBalance: FieldStandIn { text: "0" }
        property FieldStandIn referenceNumber: FieldStandIn { text: page.galleryState === "cash-form-admin" ? "CAJA-02" : "" }
        property bool showOfflineWarning: page.galleryState === "cash-form-offline"
        function resetController() {}
        function submitCashForm() {}
        function chooseUser(name) { user.text = name }
        function editBeginningBalance() {}
    }

    // The customers controller (the cart's inline one for
    // "customer-inline"), made for the customer states only.
    readonly property bool customerShot: galleryState.startsWith("customer")
    readonly property CustomersController customerController: customerShot
        ? CashCustomersSupport.customers(inlineShot) : null

    readonly property bool cashShot: galleryState.startsWith("cash")
    readonly property bool inlineShot: galleryState === "customer-inline"

    // The sale screen's gate: the form over a dark layer.
    Rectangle {
        visible: page.cashShot
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        Flickable {
            anchors.fill: parent
            anchors.margins: 20
            contentWidth: width
            contentHeight: Math.max(height, cashForm.height)
            CashFormModal {
                id: cashForm
                x: (parent.width - width) / 2
                y: Math.max(0, (page.height - 40 - height) / 2)
                controller: cashStandIn
                isOverlay: true
            }
        }
    }

    // The customer form: in a white card on wider screens, alone on phones.
    Flickable {
        visible: !page.cashShot && !page.inlineShot
        anchors.fill: parent
        anchors.margins: Responsive.diagonal * 0.02
        contentWidth: width
        contentHeight: card.height
        Rectangle {
            id: card
            width: parent.width
            height: fullForm.height + 2 * pad
            readonly property real pad: Responsive.isPhone ? 0 : 24
            radius: Responsive.isPhone ? 0 : 16
            color: Responsive.isPhone ? "transparent" : Theme.surface
            border.color: Responsive.isPhone ? "transparent" : Theme.border
            Loader {
                id: fullForm
                active: page.customerShot && !page.inlineShot
                x: card.pad
                y: card.pad
                width: card.width - 2 * card.pad
                sourceComponent: CustomerFormContent { controller: page.customerController }
            }
        }
    }

    // The cart panel's inline form: a card of the cart's width.
    Rectangle {
        visible: page.inlineShot
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: parent.width * 0.02
        width: Responsive.isPhone ? parent.width * 0.96 : Math.min(parent.width * 0.4, 520)
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        Flickable {
            anchors.fill: parent
            anchors.margins: 16
            contentWidth: width
            contentHeight: inlineForm.height
            clip: true
            Loader {
                id: inlineForm
                active: page.inlineShot
                width: parent.width
                sourceComponent: CustomerFormContent { controller: page.customerController; isInline: true }
            }
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.customerShot) {
                // What the user typed; "customer-errors" then saves.
                const errors = page.galleryState === "customer-errors"
                const form = page.customerController.form
                form.selectedDocumentTypeId = errors ? "1" : "6"
                form.number.text = errors ? "4567891" : "20456789123"
                form.name.text = errors ? "" : "DISTRIBUIDORA LOS ANDES S.A.C."
                form.address.text = "Av. Los Andes 456, Lima"
                form.isOptionalExpanded = !page.inlineShot
                if (errors)
                    page.customerController.submit()
            }
            page.ready = true
        }
    }
}
