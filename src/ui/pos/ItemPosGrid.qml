pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// A page of items as cards (phone 2 columns, tablet 4, desktop 5; fewer
// where cards would be under 130 pixels), with the floating page selector. Item mode shows the controller's filtered items
// with their loading, empty and search states; favourites mode shows the
// list it is given. Pulling down past the top reloads.
Item {
    id: root

    required property PosController controller
    // The PosView, whose operations the search header and the refresh use
    // (untyped, as in ItemSection: PosView holds this grid).
    property var view: null
    // By device class, but never cards under 130 pixels (a portrait tablet
    // beside its cart), where a name would not read.
    property int columns: Math.max(1, Math.min(Responsive.isPhone ? 2 : (Responsive.isTablet ? 4 : 5),
                                               Math.floor((width + 8) / 138)))
    // The item model to show (PosItemListModel); unset, the controller's
    // filtered items.
    property var items: undefined
    property bool favoritesMode: false

    readonly property var shownItems: items !== undefined ? items : (controller ? controller.catalogue.filteredItems : [])
    readonly property int itemCount: shownItems ? shownItems.count : 0
    readonly property string searchQuery: controller ? controller.catalogue.searchQuery : ""
    readonly property int totalPages: controller ? controller.catalogue.totalPages : 0
    readonly property int currentPage: controller ? controller.catalogue.currentPage : 1
    readonly property bool loadingFirstPage: !favoritesMode && controller !== null && controller.catalogue.isLoadingItems && currentPage === 1
    readonly property real cardWidth: Math.max(60, (flick.width - (columns - 1) * 8) / columns)
    readonly property alias flickable: flick
    // The cards are made the first time the grid shows (a grid behind
    // another tab, or waiting for a category, holds none until then) and
    // follow the model from there on.
    property bool cardsBuilt: false
    onVisibleChanged: if (visible) cardsBuilt = true
    Component.onCompleted: if (visible) cardsBuilt = true

    function itemAt(index) {
        return shownItems.get(index)
    }
    function scrollToTop() { flick.contentY = 0 }
    function clearSearch() { if (root.view) root.view.clearItemSearch() }

    // The card whose keypad is open, and that keypad's id.
    property var keypadCard: null
    property int keypadId: 0

    Connections {
        target: Dialogs
        function onKeypadFinished(id, accepted, text) {
            if (id !== root.keypadId || !root.keypadCard)
                return
            if (accepted)
                root.keypadCard.takeQuantityText(text)
            root.keypadCard = null
            root.keypadId = 0
        }
    }

    Connections {
        target: root.controller
        ignoreUnknownSignals: true
        // The controller chose a unit for a card that wanted quantity mode.
        function onItemsScrollToTopRequested() { if (!root.favoritesMode) root.scrollToTop() }
        function onCardUnitChosen(itemId, unit) {
            for (let i = 0; i < cards.count; ++i) {
                const card = cards.itemAt(i)
                if (card && card.itemId === itemId) {
                    card.enterQuantityMode(unit)
                    card.forceActiveFocus()
                    return
                }
            }
        }
    }

    Column {
        objectName: "itemsLoading"
        visible: root.loadingFirstPage
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
        Text { text: "Cargando productos..."; color: Theme.textSecondary; font.pixelSize: 14 }
    }

    Column {
        objectName: "itemsEmpty"
        visible: !root.loadingFirstPage && root.itemCount === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 10
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "box"; size: 56; lineWidth: 1.5; color: Theme.grey }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No se encontraron productos."
            color: Theme.textSecondary
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
        Text {
            visible: !root.favoritesMode && root.searchQuery !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Buscando: \"" + root.searchQuery + "\""
            color: Theme.grey
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "clearSearchButton"
            visible: !root.favoritesMode && root.searchQuery !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            focusPolicy: Qt.NoFocus
            text: "Limpiar búsqueda"
            contentItem: Row {
                spacing: 6
                Icon { name: "close"; size: 16; color: Theme.surface; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Limpiar búsqueda"; color: Theme.surface; font.bold: true; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
            }
            background: Rectangle { implicitHeight: 40; radius: 10; color: Theme.error }
            onClicked: root.clearSearch()
        }
    }

    Flickable {
        id: flick
        objectName: "itemGrid"
        visible: !root.loadingFirstPage && root.itemCount > 0
        anchors.fill: parent
        anchors.topMargin: Responsive.height / 100
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: {
            if (verticalOvershoot < -70) {
                if (root.view) {
                    if (root.favoritesMode)
                        root.view.refreshFavorites()
                    else
                        root.view.refreshItems()
                }
            }
        }

        Column {
            id: column
            width: flick.width
            spacing: 0

            Row {
                objectName: "searchHeader"
                visible: !root.favoritesMode && root.searchQuery !== ""
                width: parent.width
                height: visible ? 40 : 0
                spacing: 8
                Icon { name: "search"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width - 18 - 36 - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Resultados para: \"" + root.searchQuery + "\""
                    font.bold: true
                    font.pixelSize: 14
                    color: Theme.text
                    elide: Text.ElideRight
                }
                ToolButton {
                    objectName: "searchHeaderClear"
                    width: 36
                    height: 36
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    contentItem: Icon { name: "close"; size: 18; color: Theme.error }
                    onClicked: root.clearSearch()
                }
            }

            Grid {
                id: flow
                width: parent.width
                columns: root.columns
                columnSpacing: 8
                rowSpacing: 6
                Repeater {
                    id: cards
                    model: root.cardsBuilt ? root.shownItems : null
                    delegate: ItemCard {
                        required property int index
                        required property var model
                        objectName: "itemCard_" + index
                        width: root.cardWidth
                        item: model
                        showPurchasePrice: root.controller ? root.controller.settings.showPurchasePrice : false
                        showVirtualKeyboard: root.controller ? root.controller.settings.showVirtualKeyboard : true
                        onTapped: root.controller.itemPicker.tapItemCard(itemId, root.controller.settings.showItemQuantityInput || Responsive.isPhone)
                        // the controller refuses it with its message
                        onDisabledTapped: root.controller.itemPicker.tapItemCard(itemId, false)
                        onAddRequested: (unit, quantity) => root.controller.itemPicker.addToCartFromCard(itemId, unit, quantity)
                        // The keypad takes the keyboard while it is open and
                        // gives the focus back to the card: Enter then adds.
                        onKeypadRequested: {
                            root.keypadCard = this
                            root.keypadId = Dialogs.openKeypad(true, "Cantidad", false)
                        }
                    }
                }
            }

            Item { width: 1; height: Responsive.height * 2 / 100 }
            Item { width: 1; height: root.totalPages < 2 ? Responsive.height * 5 / 100 : Responsive.height * 8 / 100 }
        }
    }

    FloatingPagination {
        objectName: "itemPagination"
        visible: !root.favoritesMode && root.totalPages >= 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        currentPage: root.currentPage
        totalPages: root.totalPages
        onPageRequested: (page) => root.controller.catalogue.changePage(page)
    }
}
