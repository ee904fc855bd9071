import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The item selection part of the sale screen: the three tabs (in the order
// of the "productosTabPosition" setting), the search row (with the cart
// button on phones), the chips row and the tab pages.
Item {
    id: root

    // The PosView (its controller and its tab tests). Untyped: a property of
    // type PosView here would make PosView and this file need each other,
    // which the QML type loader refuses as a cyclic dependency.
    required property var view
    readonly property PosController controller: view.controller
    readonly property var tabTitles: controller && controller.settings.productosTabPosition !== 1
                                     ? ["Productos", "Categorías", "Favoritos"]
                                     : ["Categorías", "Productos", "Favoritos"]
    readonly property bool showCartButton: view.phone && (view.onProducts || view.onFavorites
                                                          || (view.onCategories && view.categorySelected))
    readonly property string hint: view.onFavorites ? "Buscar en favoritos..."
                                   : (view.onProducts || view.categorySelected ? "Buscar productos..." : "Buscar categorías...")
    readonly property string tabQuery: !controller ? "" : (view.onFavorites ? controller.favorites.favoriteSearchQuery : controller.catalogue.searchQuery)
    readonly property alias searchField: searchField
    // The products table is built the first time its tab shows (null until
    // then) and kept after that.
    readonly property ProductListTableWidget productTable: productsLoader.item
    // The category grid and the favourites grid are likewise built when
    // first shown.
    readonly property bool categoryGridShown: view.onCategories && controller !== null
                                              && !controller.categoryList.isLoadingCategories
                                              && !view.categorySelected && !view.barcodeSearch
    readonly property CategorySection categoryGrid: categoryGridLoader.item
    readonly property ItemPosGrid favoritesGrid: favoritesGridLoader.item
    readonly property alias itemGrid: itemGrid
    readonly property alias tabBar: tabBar
    readonly property alias cartSheet: cartSheet

    function pageIndex(page) {
        // "categories" | "products" | "favorites" -> the tab index
        return page === "favorites" ? 2 : (page === "products" ? view.productsTab : view.categoriesTab)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        TabBar {
            id: tabBar
            objectName: "posTabBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 35
            currentIndex: root.view.tabIndex
            onCurrentIndexChanged: {
                if (root.controller && currentIndex !== root.controller.catalogue.currentTabIndex)
                    root.controller.catalogue.currentTabIndex = currentIndex
                // Whatever tab opens, typing and scans go to its search.
                if (root.view.pageActive)
                    root.view.focusSearch()
            }
            background: Rectangle { color: Theme.surface; radius: 8 }
            Repeater {
                model: root.tabTitles
                delegate: TabButton {
                    id: tab
                    required property string modelData
                    required property int index
                    objectName: "posTab_" + index
                    text: modelData
                    focusPolicy: Qt.NoFocus
                    height: 35
                    contentItem: Text {
                        text: tab.text
                        font.pixelSize: 14
                        font.bold: tab.checked
                        color: tab.checked ? Theme.primary : Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Item {
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: tab.checked ? 3 : 1
                            color: tab.checked ? Theme.primary : Theme.border
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 40

            PosSearchField {
                id: searchField
                anchors.left: parent.left
                anchors.right: root.showCartButton ? cartButton.left : parent.right
                anchors.rightMargin: root.showCartButton ? 8 : 0
                height: 40
                hint: root.hint
                query: root.tabQuery
                onEdited: (text) => {
                    if (root.view.onFavorites)
                        root.controller.favorites.favoriteSearchQuery = text
                    else
                        root.controller.catalogue.searchQuery = text
                }
                onClearRequested: {
                    if (root.view.onFavorites)
                        root.view.clearFavoriteSearch()
                    else
                        root.view.clearItemSearch()
                }
                onScanRequested: root.controller.catalogue.handleBarcodeScan()
                // Enter, on every tab, hands the text to the controller: a
                // scanned code adds its product whatever row is highlighted;
                // on the products tab other text adds the highlighted row
                // once the rows are those of the text.
                Keys.onPressed: (event) => {
                    const key = event.key
                    if (key === Qt.Key_Return || key === Qt.Key_Enter) {
                        if (!event.isAutoRepeat)
                            root.controller.catalogue.searchEntered(searchField.text, root.view.onProducts ? root.productTable.selectedIndex : -1)
                        event.accepted = true
                    } else if (root.view.onProducts) {
                        const rows = root.controller.catalogue.filteredItems.count
                        const index = root.productTable.selectedIndex
                        if (key === Qt.Key_Down) {
                            if (index < rows - 1)
                                root.productTable.selectedIndex = index + 1
                            event.accepted = true
                        } else if (key === Qt.Key_Up) {
                            if (index > 0)
                                root.productTable.selectedIndex = index - 1
                            event.accepted = true
                        }
                    } else if (key === Qt.Key_Down) {
                        const next = searchField.nextItemInFocusChain(true)
                        if (next)
                            next.forceActiveFocus()
                        event.accepted = true
                    }
                }
            }

            AbstractButton {
                id: cartButton
                objectName: "phoneCartButton"
                visible: root.showCartButton
                focusPolicy: Qt.NoFocus
                anchors.right: parent.right
                width: 40
                height: 40
                background: Rectangle { radius: 20; color: Theme.primary; opacity: cartButton.down ? 0.8 : 1 }
                contentItem: Item {
                    Icon { anchors.centerIn: parent; name: "cart"; size: 20; color: Theme.surface }
                }
                Rectangle {
                    objectName: "cartBadge"
                    readonly property int lines: root.controller ? root.controller.lines.cartItemCount : 0
                    visible: lines > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.rightMargin: -4
                    anchors.topMargin: -4
                    width: Math.max(18, badgeText.implicitWidth + 8)
                    height: 18
                    radius: 9
                    color: Theme.error
                    Text {
                        id: badgeText
                        objectName: "cartBadgeText"
                        anchors.centerIn: parent
                        text: parent.lines
                        color: Theme.surface
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
                onClicked: cartSheet.open()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            spacing: 8

            PosChip {
                objectName: "homeChip"
                visible: root.view.tabIndex === 0 && (root.view.categorySelected || root.view.barcodeSearch)
                iconName: "home"
                text: "Inicio"
                onClicked: root.view.goHome()
            }
            PosChip {
                objectName: "categoryChip"
                visible: root.view.tabIndex === 0 && root.view.categorySelected
                text: root.controller ? root.controller.catalogue.selectedCategory : ""
                selected: true
                Layout.maximumWidth: root.width * 0.45
            }
            Item { Layout.fillWidth: true }
            PosChip {
                objectName: "shortcutsChip"
                iconName: "keyboard"
                text: "Atajos"
                ToolTip.visible: hovered
                ToolTip.text: "Ver atajos de teclado"
                onClicked: root.view.openShortcutsGuide()
            }
        }

        Item {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true

            // A till back on this screen reads the page shown afresh: what
            // it read before is covered until then, so that no old stock or
            // list passes for the shop's. The pages under it keep their
            // rows, scroll and highlight; the search keeps the keyboard.
            Rectangle {
                objectName: "posReadingAfresh"
                anchors.fill: parent
                z: 10
                visible: root.controller ? root.controller.catalogue.isReadingAfresh : false
                color: Theme.background
                BusyIndicator {
                    anchors.centerIn: parent
                    running: parent.visible
                }
                // Taps wait for the fresh page.
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
            }

            // categories page
            Item {
                objectName: "categoriesPage"
                anchors.fill: parent
                visible: root.view.onCategories
                BusyIndicator {
                    objectName: "posCategoriesLoading"
                    anchors.centerIn: parent
                    visible: root.controller ? root.controller.categoryList.isLoadingCategories : false
                    running: visible
                }
                // The grid is made the first time it shows (a sale screen
                // opened on another tab, or still loading, has none until
                // then) and kept after that.
                Loader {
                    id: categoryGridLoader
                    anchors.fill: parent
                    property bool built: false
                    active: root.categoryGridShown || built
                    onLoaded: built = true
                    sourceComponent: CategorySection {
                        visible: root.categoryGridShown
                        categories: root.controller ? root.controller.categoryList.categories : []
                        loadingMore: root.controller ? root.controller.categoryList.isLoadingMoreCategories : false
                        loadingPrevious: root.controller ? root.controller.categoryList.isLoadingPreviousCategories : false
                        selectedName: root.controller ? root.controller.catalogue.selectedCategory : ""
                        rowsSource: root.controller ? root.controller.categoryList : null
                        onCategoryTapped: (category) => root.controller.catalogue.selectCategory(category.name)
                        onRefreshRequested: root.view.refreshCategories()
                        onScrolled: (fromTop, fromEnd) => root.controller.categoryList.categoriesScrolled(fromTop, fromEnd)
                    }
                }
                RoundButton {
                    objectName: "categoriesToTop"
                    visible: root.categoryGrid !== null && root.categoryGrid.visible && root.categoryGrid.categoryCount > 0
                             && root.controller && root.controller.categoryList.lastCategoryPage > 1
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    width: 40
                    height: 40
                    focusPolicy: Qt.NoFocus
                    background: Rectangle { radius: 20; color: Theme.primary }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "arrow-up"; size: 20; color: Theme.surface } }
                    onClicked: root.categoryGrid.scrollToTop()
                }
                ItemPosGrid {
                    id: itemGrid
                    view: root.view
                    anchors.fill: parent
                    visible: root.controller && !root.controller.categoryList.isLoadingCategories
                             && (root.view.categorySelected || root.view.barcodeSearch)
                    controller: root.controller
                }
            }

            // products page (this file is not "ComponentBehavior: Bound": Qt
            // 6.4 refuses to build a bound component from a Loader)
            Loader {
                id: productsLoader
                anchors.fill: parent
                property bool built: false
                active: root.view.onProducts || built
                onLoaded: built = true
                sourceComponent: ProductListTableWidget {
                    objectName: "productsPage"
                    visible: root.view.onProducts
                    controller: root.controller
                }
            }

            // favourites page
            Item {
                id: favoritesPage
                objectName: "favoritesPage"
                anchors.fill: parent
                visible: root.view.onFavorites
                readonly property bool loading: root.controller ? root.controller.favorites.isLoadingFavorites : false
                readonly property int count: root.controller ? root.controller.favorites.favoriteItems.count : 0
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: parent.loading
                    running: visible
                }
                Column {
                    objectName: "favoritesEmpty"
                    anchors.centerIn: parent
                    visible: !parent.loading && parent.count === 0
                    spacing: 8
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "heart-outline"; size: 56; lineWidth: 1.5; color: Theme.grey }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No hay productos favoritos"
                        font.pixelSize: 16
                        font.bold: true
                        color: Theme.textSecondary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        text: "Los productos marcados como favoritos\naparecerán aquí"
                        font.pixelSize: 13
                        color: Theme.grey
                    }
                }
                Loader {
                    id: favoritesGridLoader
                    anchors.fill: parent
                    property bool built: false
                    active: root.view.onFavorites || built
                    onLoaded: built = true
                    sourceComponent: ItemPosGrid {
                        objectName: "favoritesGrid"
                        view: root.view
                        visible: !favoritesPage.loading && favoritesPage.count > 0
                        controller: root.controller
                        items: root.controller ? root.controller.favorites.favoriteItems : undefined
                        favoritesMode: true
                    }
                }
            }
        }
    }

    Connections {
        target: root.controller
        ignoreUnknownSignals: true
        // The controller keeps the grid's place when it adds or drops a page.
        function onCategoriesScrollByRequested(dy) {
            if (root.categoryGrid)
                root.categoryGrid.scrollBy(dy)
        }
    }

    // What is typed while the sheet is open goes to the search; once it
    // closes, typing and scans go to the search field again.
    PhoneCartSheet {
        id: cartSheet
        controller: root.controller
        searchField: root.searchField
        onClosed: root.view.focusSearch()
    }
}
