import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Tests.CashCustomers

// The cash-opening form (as the sale screen's gate shows it, over a dimmed
// layer) and the customer form (its own screen, and inline as in the cart
// panel), each over a real controller with sample data.
GalleryPage {
    id: page

    // The cash controller (a real one over sample users), its form ready to
    // open a session: a cashier's, offline, or an administrator's.
    property CashesController cashController: null

    function buildCash() {
        const c = CashCustomersSupport.cashes(galleryState === "cash-form-admin", galleryState === "cash-form-offline")
        cashController = c
    }

    function cashReady() {
        const c = cashController
        return !c.isLoading && c.staff.userNames.length === 3 && c.isAdmin === (galleryState === "cash-form-admin")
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
            Loader {
                id: cashForm
                x: (parent.width - width) / 2
                y: Math.max(0, (page.height - 40 - height) / 2)
                active: page.cashController !== null
                sourceComponent: CashFormModal {
                    controller: page.cashController
                    isOverlay: true
                }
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

    Component.onCompleted: {
        if (cashShot)
            buildCash()
    }

    Timer {
        interval: 50
        running: true
        repeat: true
        onTriggered: {
            if (page.cashShot) {
                if (!page.cashReady())
                    return
                // Offline, opening the form finds no connection and says so.
                if (page.galleryState === "cash-form-offline")
                    page.cashController.form.openCashForm()
                else
                    page.cashController.form.prepareForm()
                if (page.galleryState === "cash-form-admin")
                    page.cashController.form.referenceNumber.text = "CAJA-02"
            }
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
            stop()
            page.ready = true
        }
    }
}
