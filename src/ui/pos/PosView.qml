import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The sale screen ("/pos"). It draws the state of PosController and calls
// it: while the open-cash check runs, a spinner over the whole page; then
// the frame with the item section (tabs, search, chips, the category grid,
// the item table and the favourites) and, on tablets and desktops, the cart
// panel beside it (left by default, right when the right-handed layout is
// off); on phones the cart opens from the cart button in a bottom sheet.
// Without an open cash session the cash-opening form covers everything.
// Function keys (not on phones): F1 search, Esc clear, F2 customer, F3/F12
// pay, F4 new cart, Page Up/Down previous/next cart.
FocusScope {
    id: root
    objectName: "posView"

    required property PosController controller
    property LayoutController layout
    // The cash screens' controller, for the cash-opening form.
    property CashesController cashes: null

    readonly property bool phone: Responsive.isPhone
    readonly property bool pageActive: StackView.status === StackView.Active || StackView.view === null
    readonly property bool checkingCash: controller ? controller.cashGate.isCheckingCash : true
    readonly property bool gateShown: !checkingCash && controller !== null && !controller.cashGate.hasOpenCash
    // Function keys act only on the page in front, on tablets and desktops,
    // and never under the cash gate (no sale without an open session).
    readonly property bool keysEnabled: pageActive && !phone && !checkingCash && !gateShown

    readonly property int tabIndex: controller ? controller.catalogue.currentTabIndex : 0
    readonly property int productsTab: controller ? controller.settings.productsTabIndex : 1
    readonly property int categoriesTab: controller ? controller.settings.categoriesTabIndex : 0
    readonly property int favoritesTab: 2
    readonly property bool onFavorites: tabIndex === favoritesTab
    readonly property bool onProducts: tabIndex === productsTab
    readonly property bool onCategories: tabIndex === categoriesTab
    readonly property bool categorySelected: controller ? controller.catalogue.isCategorySelected : false
    readonly property bool barcodeSearch: controller ? controller.catalogue.isBarcodeSearch : false

    // The item section and its search field: null while the first cash
    // check runs (the screen under it is made when the check answers; the
    // section sets this when it is made).
    property ItemSection itemSection: null
    // The cart panel beside the items (null on phones).
    property CartPanel cartPanel: null
    readonly property var searchField: itemSection ? itemSection.searchField : null
    // Built the first time they open (null until then), not with the page.
    property UnitChooserDialog unitDialog: null
    property UnitChooserSheet unitSheet: null
    property KeyboardShortcutsModal shortcutsGuide: null

    focus: true

    // --- what the keys and buttons do --------------------------------------
    // The clear button and Esc on the categories and products tabs.
    function clearItemSearch() { controller.catalogue.clearItemSearch() }
    // The clear button and Esc on the favourites tab.
    function clearFavoriteSearch() { controller.favorites.clearFavoriteSearch() }
    // The "Inicio" chip: back from a scanned code or a category.
    function goHome() { controller.catalogue.goHome() }
    // Pull-to-refresh of the category grid, the items and the favourites.
    function refreshCategories() { controller.categoryList.refreshCategoriesList() }
    function refreshItems() { controller.catalogue.refreshItems() }
    function refreshFavorites() { controller.favorites.refreshFavoritesList() }

    // Typing and scans go to the search field whenever the sale screen can
    // take them (never behind the cash gate).
    readonly property bool saleReady: pageActive && !checkingCash && !gateShown
    onSaleReadyChanged: if (saleReady) Qt.callLater(root.focusSearch)
    function focusSearch() {
        if (root.saleReady && root.searchField && !root.dialogHasFocus())
            root.searchField.forceActiveFocus()
    }
    // An open dialog keeps the keyboard: nothing takes the focus from it.
    function dialogHasFocus() {
        const overlay = root.Overlay.overlay
        for (let item = root.Window.activeFocusItem; item; item = item.parent)
            if (item === overlay)
                return true
        return false
    }
    // Esc: the tab's search is emptied and the focus leaves the field; with
    // the cart's customer list open, Esc only closes it (as its back arrow).
    function escapeSearch() {
        if (cartPanel && cartPanel.view === "customers") {
            cartPanel.toggleCustomerList()
            return
        }
        if (onFavorites)
            clearFavoriteSearch()
        else
            clearItemSearch()
        if (searchField)
            searchField.focus = false
        root.forceActiveFocus()
    }
    function openCustomerList() {
        controller.openCustomerListRequest = true
    }
    function pay() {
        if (controller.lines.cartItemCount > 0)
            controller.goToPayment()
    }
    function newCart() {
        controller.parkedCarts.createNewCart()
    }
    function stepCart(step) {
        const count = controller.parkedCarts.cartCount
        if (count < 2)
            return
        controller.parkedCarts.switchCart((controller.parkedCarts.currentCartIndex + step + count) % count)
    }
    function openShortcutsGuide() {
        if (!shortcutsGuide)
            shortcutsGuide = shortcutsGuideComponent.createObject(root)
        shortcutsGuide.open()
    }

    Component.onCompleted: Qt.callLater(() => { if (root.controller) root.controller.settings.loadUserPermissions() })
    // The layout is built anew for another device class: the permissions
    // are read again then too.
    readonly property int deviceType: Responsive.deviceType
    onDeviceTypeChanged: Qt.callLater(() => { if (root.controller) root.controller.settings.loadUserPermissions() })

    Shortcut { sequence: "F1"; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.focusSearch() }
    Shortcut { sequence: "Esc"; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.escapeSearch() }
    Shortcut { sequence: "F2"; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.openCustomerList() }
    Shortcut { sequences: ["F3", "F12"]; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.pay() }
    Shortcut { sequence: "F4"; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.newCart() }
    Shortcut { sequence: "PgUp"; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.stepCart(-1) }
    Shortcut { sequence: "PgDown"; enabled: root.keysEnabled; autoRepeat: false; onActivated: root.stepCart(1) }

    Connections {
        target: root.controller
        ignoreUnknownSignals: true
        function onSearchFieldFocusRequested() { root.focusSearch() }
        // A code that no product has stays in the field, selected: the next
        // scan replaces it.
        function onSearchCodeNotFound() {
            root.focusSearch()
            if (root.searchField)
                root.searchField.selectAll()
        }
        // A code entered, or a line added: the next scan replaces the text.
        function onSearchTextSelectRequested() {
            root.focusSearch()
            if (root.searchField)
                root.searchField.selectAll()
        }
    }

    // --- checking the cash session ----------------------------------------
    Rectangle {
        objectName: "cashChecking"
        anchors.fill: parent
        visible: root.checkingCash
        color: Theme.background
        Column {
            anchors.centerIn: parent
            spacing: 16
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: root.checkingCash }
            Text { text: "Verificando estado de caja..."; font.pixelSize: 15; color: Theme.textSecondary }
        }
    }

    // --- the normal screen ------------------------------------------------
    // Made once the cash check has answered (the first frame shows only the
    // check), and kept after that.
    Loader {
        id: frameLoader
        objectName: "posFrameLoader"
        anchors.fill: parent
        visible: !root.checkingCash
        property bool built: false
        active: !root.checkingCash || built
        onLoaded: built = true
        sourceComponent: ResponsiveLayout {
            layout: root.layout

            Item {
                anchors.fill: parent

                // A tap on free space takes the focus from a field (and closes
                // the on-screen keyboard).
                TapHandler { onTapped: root.forceActiveFocus() }

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: root.phone ? 6 : 8
                    spacing: 8
                    layoutDirection: root.controller && !root.controller.settings.posDiestroEnabled ? Qt.RightToLeft : Qt.LeftToRight

                    // The cart beside the items (tablets and desktops only: a
                    // phone opens it from the cart button).
                    Loader {
                        id: cartPanel
                        objectName: "cartPanelLoader"
                        active: !root.phone
                        visible: active
                        Layout.fillHeight: true
                        // 4 parts of 11 (the items 7), but never so narrow that a
                        // portrait tablet's cart cannot be read
                        Layout.preferredWidth: Math.max((parent.width - 8) * 4 / 11, Math.min(300, parent.width * 0.45))
                        sourceComponent: TabletCartPanel {
                            controller: root.controller
                            Component.onCompleted: root.cartPanel = this
                        }
                    }

                    ItemSection {
                        Layout.fillHeight: true
                        Layout.fillWidth: true
                        view: root
                        Component.onCompleted: root.itemSection = this
                    }
                }
            }
        }
    }

    // --- "Carrito Inválido" -----------------------------------------------
    // In the window's overlay, above the phone's cart sheet and its dimming
    // (the sheet stays open while the cashier mends the line), at the top of
    // this page.
    property alias invalidCartPopup: invalidCartPopup
    Popup {
        id: invalidCartPopup
        objectName: "invalidCartPopup"
        parent: Overlay.overlay
        z: 100
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        padding: 0
        visible: root.controller !== null && root.controller.invalidCartMessageOpen && root.pageActive
                 && root.visible
        onAboutToShow: {
            const origin = root.mapToItem(parent, 0, 0)
            x = origin.x + 16
            y = origin.y + 16
            width = root.width - 32
        }
        background: Item {}
        contentItem: Rectangle {
            objectName: "invalidCartMessage"
            implicitHeight: invalidColumn.implicitHeight + 24
            radius: 10
            color: Theme.errorPale
            border.color: Theme.errorBorder
            Column {
                id: invalidColumn
                anchors.left: parent.left
                anchors.right: invalidClose.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    width: parent.width
                    text: root.controller ? root.controller.invalidCartTitle : ""
                    font.bold: true
                    font.pixelSize: 15
                    color: Theme.errorDark
                }
                Text {
                    width: parent.width
                    text: root.controller ? root.controller.invalidCartText : ""
                    font.pixelSize: 14
                    color: Theme.errorDark
                    wrapMode: Text.WordWrap
                }
            }
            ToolButton {
                id: invalidClose
                objectName: "invalidCartClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                background: Item {}
                contentItem: Icon { name: "close"; size: 18; color: Theme.errorDark }
                onClicked: root.controller.dismissInvalidCartMessage()
            }
        }
    }

    // --- the open-cash gate -----------------------------------------------
    Rectangle {
        id: gate
        objectName: "cashGate"
        anchors.fill: parent
        visible: root.gateShown
        z: 10
        color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.54)
        // Every tap stops here until a session is open.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

        Flickable {
            id: gateFlick
            anchors.fill: parent
            anchors.margins: 20
            contentWidth: width
            contentHeight: Math.max(height, cashForm.height)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Loader {
                id: cashForm
                objectName: "cashFormLoader"
                active: root.gateShown
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(0, (gateFlick.height - height) / 2)
                width: Math.min(gateFlick.width, 560)
                height: implicitHeight
                sourceComponent: CashGateForm {
                    pos: root.controller
                    controller: root.cashes
                }
            }
        }
    }

    // --- the unit chooser -------------------------------------------------
    // The dialog (the sheet on phones) is built when the chooser first opens.
    function syncUnitChooser() {
        const open = root.controller && root.controller.unitChooser.open
        const other = root.phone ? unitDialog : unitSheet
        if (other && other.opened) {
            other.answered = true
            other.close()
        }
        if (open && root.phone && !unitSheet)
            unitSheet = unitSheetComponent.createObject(root)
        else if (open && !root.phone && !unitDialog)
            unitDialog = unitDialogComponent.createObject(root)
        const chooser = root.phone ? unitSheet : unitDialog
        if (!chooser)
            return
        if (open && !chooser.opened)
            chooser.open()
        else if (!open && (chooser.opened || chooser.visible)) {
            chooser.answered = true
            chooser.close()
        }
    }
    Component { id: unitDialogComponent; UnitChooserDialog { controller: root.controller } }
    Component { id: unitSheetComponent; UnitChooserSheet { controller: root.controller } }

    Component { id: shortcutsGuideComponent; KeyboardShortcutsModal {} }

    readonly property bool unitChooserOpen: controller ? controller.unitChooser.open : false
    onUnitChooserOpenChanged: syncUnitChooser()
}
