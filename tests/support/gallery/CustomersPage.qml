import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui
import Pos.Test.Frame
import Pos.Tests.People

// The customers screens inside the frame, over a real controller and
// sample customers: the list (cards on phones, the table with its
// page selector elsewhere), loading, empty, and the form screen for a new
// and for an existing customer.
GalleryPage {
    id: page

    readonly property bool formShot: galleryState.startsWith("form")

    // The frame's real controller, on the customers' entry of the documents
    // menu.
    readonly property LayoutController frameSample: FrameSupport.frame({ route: "/customers" })

    // The real controller over stored customers (the newest six are the
    // samples below, in the order of the list); "loading" is a client
    // device whose shop server has not answered yet.
    readonly property CustomersController controller: galleryState === "loading"
        ? PeopleSupport.loadingCustomers()
        : PeopleSupport.customers(galleryState === "empty" ? 0 : 20, galleryState === "empty" ? [] : [
            { name: "DISTRIBUIDORA LOS ANDES S.A.C.", trade_name: "LOS ANDES", number: "20456789123",
              identity_document_type_id: "6", telephone: "014567890", email: "ventas@losandes.pe",
              address: "Av. Los Andes 456, Lima" },
            { name: "QUISPE HUAMÁN MARÍA", number: "45678912", identity_document_type_id: "1", telephone: "987654321",
              address: "Jr. Las Flores 120, Cusco" },
            { name: "JOSÉ PÉREZ ÑAUPARI", number: "001234567", identity_document_type_id: "4", email: "jose.perez@correo.pe" },
            { name: "", number: "X-12", identity_document_type_id: "0", telephone: "" },
            { name: "BODEGA SAN MARTÍN E.I.R.L.", trade_name: "BODEGA DOÑA ROSA", number: "20111222333",
              identity_document_type_id: "6", address: "Jr. Unión 123, Arequipa" },
            { name: "SMITH JOHN", number: "AB1234567", identity_document_type_id: "7" }
        ])

    Loader {
        anchors.fill: parent
        sourceComponent: page.formShot ? formView : listView
    }
    Component {
        id: listView
        CustomersView { controller: page.controller; layout: page.frameSample }
    }
    Component {
        id: formView
        CustomerFormView { controller: page.controller; layout: page.frameSample }
    }

    // The form as "Agregar" and a tap on a customer leave it: cleared (a
    // RUC chosen), or loaded with a stored customer.
    Timer {
        interval: 50
        running: true
        onTriggered: {
            if (page.galleryState === "form-new") {
                page.controller.clearForm()
                page.controller.form.selectedDocumentTypeId = "6"
            } else if (page.galleryState === "form-edit") {
                const row = page.controller.customers.find((c) => c.name === "QUISPE HUAMÁN MARÍA")
                page.controller.editCustomer(row.id)
                page.controller.form.isOptionalExpanded = true
            }
            page.ready = true
        }
    }
}
