import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Tests.CashCustomers

// The cash-opening form (as the sale screen's gate shows it, over a dimmed
// layer) and the customer form (its own screen, and inline as in the cart
// panel), with stand-in controllers holding sample values.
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

    // The customers controller, with its form part.
    QtObject {
        id: customerStandIn
        readonly property bool errors: page.galleryState === "customer-errors"
        property bool isLoading: false
        property QtObject form: QtObject {
            property bool isEditing: false
            property var identityDocumentTypes: [
                { id: "0", description: "DOC.TRIB.NO.DOM.SIN.RUC" }, { id: "1", description: "DNI" },
                { id: "4", description: "CARNET DE EXTRANJERÍA" }, { id: "6", description: "RUC" },
                { id: "7", description: "PASAPORTE" }
            ]
            property var personTypes: [{ id: 1, description: "Cliente" }, { id: 2, description: "Proveedor" }]
            property string selectedDocumentTypeId: customerStandIn.errors ? "1" : "6"
            property int selectedPersonTypeId: 1
            property FieldStandIn number: FieldStandIn { text: customerStandIn.errors ? "4567891" : "20456789123"; error: customerStandIn.errors ? "Debe tener 8 dígitos" : "" }
            property FieldStandIn name: FieldStandIn { text: customerStandIn.errors ? "" : "DISTRIBUIDORA LOS ANDES S.A.C."; error: customerStandIn.errors ? "Nombre inválido" : "" }
            property FieldStandIn tradeName: FieldStandIn {}
            property FieldStandIn address: FieldStandIn { text: "Av. Los Andes 456, Lima" }
            property FieldStandIn telephone: FieldStandIn {}
            property FieldStandIn email: FieldStandIn {}
            property string documentTypeError: ""
            property string personTypeError: ""
            property string remainingDigitsMessage: customerStandIn.errors ? "Faltan 1 dígitos" : ""
            property string lookupServiceName: selectedDocumentTypeId === "1" ? "RENIEC" : "SUNAT"
            property bool isOptionalExpanded: page.galleryState !== "customer-inline"
            function searchDocumentNumber() {}
        }
        function submit(callback) {}
    }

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
            height: fullForm.implicitHeight + 2 * pad
            readonly property real pad: Responsive.isPhone ? 0 : 24
            radius: Responsive.isPhone ? 0 : 16
            color: Responsive.isPhone ? "transparent" : Theme.surface
            border.color: Responsive.isPhone ? "transparent" : Theme.border
            CustomerFormContent {
                id: fullForm
                x: card.pad
                y: card.pad
                width: card.width - 2 * card.pad
                controller: customerStandIn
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
            contentHeight: inlineForm.implicitHeight
            clip: true
            CustomerFormContent {
                id: inlineForm
                width: parent.width
                controller: customerStandIn
                isInline: true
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
            stop()
            page.ready = true
        }
    }
}
