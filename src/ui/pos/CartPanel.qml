import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The cart side of the sale screen, shared by the tablet panel and the phone
// panel (`phone`). Three views: the normal one (carts, customer, lines,
// total and the two closing buttons), the customer list, and the inline
// customer form. It holds no sale data: everything is read from and sent to
// the sale screen's controller.
//
// Given: controller (PosController); phone; customersController (optional:
// the "pos_inline" customer form controller; when not given it is asked for
// the first time "Nuevo Cliente" is pressed).
Item {
    id: root

    required property PosController controller
    property bool phone: false
    property CustomersController customersController: null
    // The waits of the customer search (tests shorten them).
    property int searchDebounceMs: 500
    property int searchFocusDelayMs: 100

    property bool showCustomerList: false
    property bool showCustomerForm: false
    // Below 250 px of height the tablet panel scrolls as one column.
    readonly property bool shortLayout: !phone && height < 250
    readonly property string view: showCustomerForm ? "form" : (showCustomerList ? "customers" : "normal")
    readonly property alias renameDialog: renameDialog
    // The customer list (null until it first opens).
    readonly property CustomerListSection customerSection: customerSectionLoader.item
    readonly property alias lines: lines

    // "Cobrar" sent the cart to payment (not when the controller refused it).
    signal payRequested()

    function toggleCustomerList() {
        showCustomerList = !showCustomerList
        if (showCustomerList) {
            root.customerSection.searchField.text = ""
            controller.customerList.filterCustomers("")
            searchDebounce.restart()
            searchFocusTimer.restart()
        }
    }

    function chooseCustomer(person) {
        controller.parkedCarts.selectCustomer(person)
        showCustomerList = false
    }

    function createNewCustomer() {
        if (!customersController)
            customersController = InlineCustomerForm.controller()
        if (!customersController)
            return
        customersController.clearForm()
        showCustomerForm = true
    }

    // The inline form stored a customer: it becomes the cart's customer and
    // the lines come back.
    function customerCreated(person) {
        controller.parkedCarts.selectCustomer(person)
        showCustomerForm = false
        showCustomerList = false
    }

    // The customer list and form hide with the field or entry that had the
    // keyboard (a customer chosen by a click or with Enter, the back arrow,
    // Escape, the form saved): the keyboard goes back to the sale screen's
    // search field, so the next scan is taken. On a phone the cart's sheet
    // keeps it while open.
    // Asked once the change has settled; the timer goes with the panel, so a
    // panel torn down meanwhile (a change of layout) asks nothing.
    onViewChanged: {
        if (view === "normal")
            focusBackTimer.restart()
    }
    Timer {
        id: focusBackTimer
        interval: 0
        onTriggered: root.controller.searchFieldFocusRequested()
    }

    function scrollToLine(lineId) {
        lines.scrollToLine(lineId)
    }

    Timer {
        id: searchDebounce
        objectName: "customerSearchDebounce"
        interval: root.searchDebounceMs
        onTriggered: root.controller.customerList.filterCustomers(root.customerSection.searchField.text)
    }
    Timer {
        id: searchFocusTimer
        interval: root.searchFocusDelayMs
        onTriggered: if (root.showCustomerList && !root.showCustomerForm) root.customerSection.searchField.forceActiveFocus()
    }

    Connections {
        target: root.controller ? root.controller.lines : null
        function onScrollToItemIdChanged() {
            const id = root.controller.lines.scrollToItemId
            if (id === "")
                return
            root.controller.lines.scrollToItemId = ""
            // After the frame, so a line just added has its delegate.
            Qt.callLater(root.scrollToLine, id)
        }
    }

    Connections {
        target: root.controller
        function onOpenCustomerListRequestChanged() {
            if (!root.controller.openCustomerListRequest)
                return
            if (!root.showCustomerList)
                root.toggleCustomerList()
            root.controller.openCustomerListRequest = false
        }
    }

    RenameCartDialog {
        id: renameDialog
        controller: root.controller
    }

    // --- Normal view ----------------------------------------------------
    Flickable {
        id: normalView
        objectName: "cartNormalView"
        anchors.fill: parent
        visible: root.view === "normal"
        interactive: root.shortLayout
        clip: true
        contentWidth: width
        contentHeight: root.shortLayout ? normalColumn.implicitHeight : height
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: normalColumn
            width: normalView.width
            height: root.shortLayout ? implicitHeight : normalView.height
            spacing: root.phone ? 0 : 1

            CartChips {
                controller: root.controller
                Layout.fillWidth: true
                Layout.leftMargin: root.phone ? 12 : 0
                Layout.rightMargin: root.phone ? 12 : 0
                Layout.preferredHeight: root.phone ? 50 : 40
                onRenameRequested: (index, name) => renameDialog.openFor(index, name)
            }
            // The phone sheet's grip bar.
            Rectangle {
                objectName: "cartGripBar"
                visible: root.phone
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                implicitWidth: 40
                implicitHeight: 4
                radius: 2
                color: Theme.grey
            }

            Rectangle {
                id: card
                objectName: "cartCard"
                Layout.fillWidth: true
                Layout.fillHeight: !root.shortLayout
                Layout.preferredHeight: root.shortLayout ? cardColumn.implicitHeight + 2 * cardColumn.anchors.margins : -1
                radius: root.phone ? 0 : 12
                color: Theme.surface
                border.width: root.phone ? 0 : 1
                border.color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.12)

                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: root.phone ? 0 : Math.max(4, Responsive.width * 0.5 / 100)
                    spacing: 0

                    CustomerSelector {
                        Layout.fillWidth: true
                        Layout.margins: root.phone ? 12 : 6
                        customerName: root.controller ? root.controller.parkedCarts.selectedCustomerName : ""
                        onClicked: root.toggleCustomerList()
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }
                    CartLinesList {
                        id: lines
                        controller: root.controller
                        phone: root.phone
                        fullHeight: root.shortLayout
                        Layout.fillWidth: true
                        Layout.fillHeight: !root.shortLayout
                        Layout.preferredHeight: root.shortLayout ? implicitHeight : -1
                        Layout.margins: root.phone ? 8 : 4
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border; visible: !root.phone }
                    // The phone's footer band: rounded top corners and a
                    // light shadow above it.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: footer.implicitHeight + footer.anchors.topMargin + footer.anchors.bottomMargin
                        radius: root.phone ? 16 : 0
                        color: Theme.surface
                        Rectangle {
                            visible: root.phone
                            z: -1
                            anchors.fill: parent
                            anchors.topMargin: -3
                            radius: 16
                            color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.08)
                        }
                        CartFooter {
                            id: footer
                            controller: root.controller
                            compact: root.phone
                            anchors.fill: parent
                            anchors.leftMargin: root.phone ? 12 : Responsive.width / 100
                            anchors.rightMargin: root.phone ? 12 : Responsive.width / 100
                            anchors.topMargin: root.phone ? 10 : Responsive.height / 100
                            anchors.bottomMargin: root.phone ? 10 : Responsive.height / 100
                            onPayClicked: root.payRequested()
                        }
                    }
                }
            }
        }
    }

    // --- Customer list and inline form ------------------------------------
    Rectangle {
        id: customersCard
        objectName: "cartCustomersCard"
        visible: root.view !== "normal"
        readonly property real screenH: Responsive.height > 0 ? Responsive.height : root.height
        x: root.phone ? 0 : Math.min(Responsive.width * 2 / 100, root.width * 0.02)
        width: root.width - 2 * x
        y: root.phone ? 0 : Math.min(Responsive.width * 2 / 100, root.height * 0.05)
        height: root.phone ? root.height
                           : Math.min(root.height - 2 * y, Math.max(screenH * 0.70, Math.min(screenH * 0.85, root.height - 2 * y)))
        radius: root.phone ? 0 : 12
        color: root.phone ? "transparent" : Theme.surface
        border.width: root.phone ? 0 : 1
        border.color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.12)

        // Made the first time the list opens, and kept after that.
        Loader {
            id: customerSectionLoader
            anchors.fill: parent
            anchors.margins: root.phone ? 0 : (root.width < 360 ? 4 : 8)
            property bool built: false
            active: root.view === "customers" || built
            onLoaded: built = true
            sourceComponent: CustomerListSection {
                visible: root.view === "customers"
                controller: root.controller
                phone: root.phone
                onBackRequested: root.toggleCustomerList()
                onNewCustomerRequested: root.createNewCustomer()
                onCustomerChosen: person => root.chooseCustomer(person)
                onSearchEdited: text => {
                    root.controller.customerList.filterCustomers(text)
                    searchDebounce.restart()
                }
            }
        }

        Flickable {
            id: formScroller
            objectName: "cartInlineForm"
            anchors.fill: parent
            anchors.margins: root.phone ? 16 : 8
            visible: root.view === "form"
            clip: true
            contentWidth: width
            contentHeight: formLoader.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Loader {
                id: formLoader
                width: formScroller.width
                active: root.showCustomerForm && root.customersController !== null
                sourceComponent: CustomerFormContent {
                    objectName: "cartCustomerForm"
                    width: formLoader.width
                    controller: root.customersController
                    isInline: true
                    onBackRequested: root.showCustomerForm = false
                    onSaved: customer => root.customerCreated(customer)
                }
            }
        }
    }
}
