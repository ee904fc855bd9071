#pragma once

#include "pos_cash_gate.h"
#include "pos_customer_list.h"
#include "pos_models.h"
#include "pos_unit_chooser.h"

#include "sale/sale_cart.h"

#include "models/cart.h"
#include "models/cash.h"
#include "models/category.h"
#include "models/document.h"
#include "models/item.h"
#include "models/item_unit_type.h"
#include "models/person.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Router;

// The sale screen's controller: the parked carts and their lines, prices and
// totals, the sales document built from the current cart, the catalogue
// (tabs, item pages, search, categories, favourites, barcode scan), the
// customer list of the cart panels, the open-cash check, the unit chooser
// and the copies of the settings the sale screen reads.
//
// Registered permanently by the sale screen's binding (registerPosBindings)
// in the container group "session", so it lives from the first opening of
// "/pos" until sign-out. It is also registered as the SaleCart the payment
// screen reads; the wiring runs its settings handlers when the settings
// screen announces a stored preference. onInit() runs once.
//
// How the views use it:
//  - bind to the properties; call the Q_INVOKABLEs; no rule lives in QML;
//  - the cart lines are `cartItems` (CartLinesModel); a line is named by its
//    id in every call;
//  - the unit chooser ("Seleccionar Precio" / "Cambiar Unidad") is request
//    state (the part `unitChooser`): draw it while `open`, answer with chooseUnit(row) or
//    cancelUnitChoice();
//  - the "Carrito Inválido" message is request state too
//    (`invalidCartMessageOpen`, dismissInvalidCartMessage());
//  - confirmations and short messages go through UiMessages (the DialogHost
//    draws them).
class PosController : public QObject, public SaleCart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo registra la navegación de la pantalla de venta")

    // --- Carts ---------------------------------------------------------
    // One map per parked cart, in order: {"index", "name" (as stored, ""
    // when none), "displayName" (the name, else "Cesta " + (index + 1)),
    // "lineCount", "isCurrent"}.
    Q_PROPERTY(QVariantList carts READ cartsList NOTIFY cartsChanged)
    Q_PROPERTY(int cartCount READ cartCount NOTIFY cartsChanged)
    Q_PROPERTY(int currentCartIndex READ currentCartIndex NOTIFY currentCartIndexChanged)
    // False at 5 carts: the panels hide their new-cart action.
    Q_PROPERTY(bool canCreateCart READ canCreateCart NOTIFY cartsChanged)
    // The current cart's lines.
    Q_PROPERTY(CartLinesModel *cartItems READ cartItems CONSTANT)
    Q_PROPERTY(int cartItemCount READ cartItemCount NOTIFY cartItemsChanged)
    Q_PROPERTY(QString selectedCartItemId READ selectedCartItemId NOTIFY selectedCartItemIdChanged)
    // The line the cart panel scrolls to; the panel sets it back to "".
    Q_PROPERTY(QString scrollToItemId READ scrollToItemId WRITE setScrollToItemId NOTIFY scrollToItemIdChanged)

    // --- Customer of the current cart (mirrors) -------------------------
    Q_PROPERTY(QString selectedCustomerName READ selectedCustomerName WRITE setSelectedCustomerName NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerNumber READ selectedCustomerNumber NOTIFY customerChanged)
    Q_PROPERTY(qint64 selectedCustomerId READ selectedCustomerId NOTIFY customerChanged)
    Q_PROPERTY(qint64 selectedCustomerRemoteId READ selectedCustomerRemoteId NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerDocType READ selectedCustomerDocType NOTIFY customerChanged)

    // --- Totals ----------------------------------------------------------
    Q_PROPERTY(double total READ total NOTIFY totalsChanged)
    Q_PROPERTY(double subtotal READ subtotal NOTIFY totalsChanged)
    Q_PROPERTY(double igv READ igv NOTIFY totalsChanged)
    Q_PROPERTY(double igvRate READ igvRate NOTIFY igvRateChanged)
    Q_PROPERTY(bool stockControl READ stockControl NOTIFY stockControlChanged)

    // --- Preference copies -----------------------------------------------
    Q_PROPERTY(bool posDiestroEnabled READ posDiestroEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(bool showVirtualKeyboard READ showVirtualKeyboard NOTIFY preferencesChanged)
    Q_PROPERTY(bool showItemQuantityInput READ showItemQuantityInput NOTIFY preferencesChanged)
    Q_PROPERTY(bool allowSellBelowCost READ allowSellBelowCost NOTIFY preferencesChanged)
    Q_PROPERTY(bool roundItemTotals READ roundItemTotals NOTIFY preferencesChanged)
    Q_PROPERTY(bool searchItemsWarehouse READ searchItemsWarehouse NOTIFY preferencesChanged)
    Q_PROPERTY(int productosTabPosition READ productosTabPosition NOTIFY productosTabPositionChanged)
    // The tab indexes that follow from productosTabPosition (favourites: 2).
    Q_PROPERTY(int productsTabIndex READ productsTabIndex NOTIFY productosTabPositionChanged)
    Q_PROPERTY(int categoriesTabIndex READ categoriesTabIndex NOTIFY productosTabPositionChanged)
    Q_PROPERTY(QStringList userPermissions READ userPermissions NOTIFY userPermissionsChanged)
    // The user may see purchase prices ("sales.purchase_unit_price").
    Q_PROPERTY(bool showPurchasePrice READ showPurchasePrice NOTIFY userPermissionsChanged)

    // --- Catalogue -------------------------------------------------------
    // The tab shown; writing it opens that tab (Part of the tab bar).
    Q_PROPERTY(int currentTabIndex READ currentTabIndex WRITE setCurrentTabIndex NOTIFY currentTabIndexChanged)
    // The page last delivered, and that page after the local filters.
    Q_PROPERTY(PosItemListModel *items READ items CONSTANT)
    Q_PROPERTY(PosItemListModel *filteredItems READ filteredItems CONSTANT)
    Q_PROPERTY(PosItemListModel *favoriteItems READ favoriteItems CONSTANT)
    Q_PROPERTY(int totalItems READ totalItems NOTIFY itemsPageChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY itemsPageChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY itemsPageChanged)
    Q_PROPERTY(bool isLoadingItems READ isLoadingItems NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingFavorites READ isLoadingFavorites NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingCategories READ isLoadingCategories NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingMoreCategories READ isLoadingMoreCategories NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingPreviousCategories READ isLoadingPreviousCategories NOTIFY loadingChanged)
    // The search text of the categories and products tabs: writing it is
    // typing (debounced 500 ms).
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    // The favourites' search text (debounced 500 ms).
    Q_PROPERTY(QString favoriteSearchQuery READ favoriteSearchQuery WRITE setFavoriteSearchQuery NOTIFY favoriteSearchQueryChanged)
    Q_PROPERTY(bool isBarcodeSearch READ isBarcodeSearch NOTIFY searchStateChanged)
    // The highlighted row of the item table (view state kept here so it
    // survives a page rebuild; -1 for none).
    Q_PROPERTY(int selectedItemIndex READ selectedItemIndex WRITE setSelectedItemIndex NOTIFY selectedItemIndexChanged)
    Q_PROPERTY(bool isCategorySelected READ isCategorySelected NOTIFY searchStateChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY searchStateChanged)
    // "Todas" first, then the loaded page: {"id", "remoteId", "name"}.
    Q_PROPERTY(QVariantList categories READ categoriesList NOTIFY categoriesChanged)
    Q_PROPERTY(int categoryPage READ categoryPage NOTIFY categoriesChanged)
    Q_PROPERTY(int categoryTotalPages READ categoryTotalPages NOTIFY categoriesChanged)
    Q_PROPERTY(int firstCategoryPage READ firstCategoryPage NOTIFY categoriesChanged)
    Q_PROPERTY(int lastCategoryPage READ lastCategoryPage NOTIFY categoriesChanged)

    // --- Customer list of the cart panels (PosCustomerList) ----------------
    Q_PROPERTY(PosCustomerList *customerList READ customerList CONSTANT)
    // Set by F2; the cart panel opens its customer list and sets it back.
    Q_PROPERTY(bool openCustomerListRequest READ openCustomerListRequest WRITE setOpenCustomerListRequest NOTIFY openCustomerListRequestChanged)



    // --- Open-cash gate (PosCashGate) ------------------------------------
    Q_PROPERTY(PosCashGate *cashGate READ cashGate CONSTANT)

    // --- Unit chooser request (PosUnitChooser) -----------------------------
    Q_PROPERTY(PosUnitChooser *unitChooser READ unitChooser CONSTANT)

    // --- "Carrito Inválido" message --------------------------------------
    Q_PROPERTY(bool invalidCartMessageOpen READ invalidCartMessageOpen NOTIFY invalidCartMessageChanged)
    Q_PROPERTY(QString invalidCartTitle READ invalidCartTitle CONSTANT)
    Q_PROPERTY(QString invalidCartText READ invalidCartText CONSTANT)

public:
    // Every wait of the sale screen (tests shorten them).
    struct Timings {
        std::chrono::milliseconds searchDebounce{500};
        std::chrono::milliseconds favoriteSearchDebounce{500};
        std::chrono::milliseconds cashCheckTimeout{8000};
        std::chrono::milliseconds loadMoreCategoriesDelay{300};
    };

    static constexpr int MaxCarts = 5;
    static constexpr std::chrono::milliseconds SaveDelay{200};
    static constexpr int ItemsPageSize = 50;
    static constexpr int CategoriesPageSize = 1000;
    static constexpr int CustomersPageSize = PosCustomerList::PageSize;
    static inline const QString WalkInName = QStringLiteral("CLIENTES - VARIOS");
    static inline const QString WalkInNumber = QStringLiteral("99999999");
    static inline const QString AllCategories = QStringLiteral("Todas");
    static inline const QString CartsKey = QStringLiteral("pos_carts");
    static inline const QString CurrentCartKey = QStringLiteral("pos_current_cart_index");
    static inline const QString PurchasePricePermission = QStringLiteral("sales.purchase_unit_price");

    explicit PosController(QObject *parent = nullptr);
    ~PosController() override;

    // The carts are written a moment after they change (SaveDelay), once
    // per burst of changes; this writes a waiting change now (done on quit
    // and when the screen closes).
    void saveNowIfPending();

    // Timings for the instances made from now on (and the current one).
    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings);
    const Timings &timings() const { return m_timings; }

    // The start-up of the sale screen, once; completes when every awaited
    // step has (the open-cash check and the permissions included).
    QCoro::Task<void> onInit();
    // Releases the watchers and the "pos" category context; clears the
    // rounding hook.
    void onClose();
    bool isInitialized() const { return m_initialized; }

    // --- Carts (C++ side, also used by the payment screen) ---------------
    const QList<Cart> &cartList() const { return m_carts; }
    // The cart at currentCartIndex (an empty walk-in cart when there is none).
    const Cart &currentCart() const override;
    Q_INVOKABLE int createNewCart();
    Q_INVOKABLE void switchCart(int index);
    Q_INVOKABLE void renameCart(int index, const QString &name);
    // Asks first when the cart has lines ("Eliminar Carrito").
    Q_INVOKABLE void deleteCart(int index);
    QCoro::Task<void> deleteCartTask(int index);
    // After a stored sale: drops the current cart and every empty cart.
    Q_INVOKABLE void removeSoldCartAndCleanupEmpty() override;
    QCoro::Task<void> loadCartsFromPrefs();
    QCoro::Task<void> saveCartsToPrefs();

    // --- Lines -----------------------------------------------------------
    void addToCart(const Item &item, const ItemUnitType &unit, double quantity);
    // Card flow (_handleTap): price check, units, the "Seleccionar Precio"
    // chooser when there are several. With `quantityMode` false the chosen
    // unit goes into the cart with quantity 1; with it true the card gets
    // cardUnitChosen(itemId, unit) and enters its quantity row.
    Q_INVOKABLE void tapItemCard(qint64 itemId, bool quantityMode);
    // The card's add button: `unit` is the map cardUnitChosen gave.
    Q_INVOKABLE void addToCartFromCard(qint64 itemId, const QVariantMap &unit, double quantity);
    // One unit from the item table (Enter or a row).
    Q_INVOKABLE void quickAddToCartFromTable(qint64 itemId);
    QCoro::Task<void> quickAddToCartFromTableTask(Item item);
    void updateCartItem(const QString &lineId, std::optional<double> newPrice, std::optional<double> newQuantity,
                        bool updateController = true);
    // Every edit of the boxes (the text as it stands after the edit).
    Q_INVOKABLE void handlePriceChangeFromWidget(const QString &lineId, const QString &text);
    Q_INVOKABLE void handleQuantityChangeFromWidget(const QString &lineId, const QString &text);
    Q_INVOKABLE void incrementQuantityFromWidget(const QString &lineId);
    // Quantity - 1, or removes the line when that would not be above 0.
    Q_INVOKABLE void decrementQuantityFromWidget(const QString &lineId);
    Q_INVOKABLE void removeFromCart(const QString &lineId);
    // Asks "¿Está seguro de quitar?" and empties the current cart.
    Q_INVOKABLE void resetCurrentCartItems();
    QCoro::Task<void> resetCurrentCartItemsTask();
    Q_INVOKABLE void selectCartItem(const QString &lineId);
    // Up: the line before in cart order (shown below); emits
    // lineFocusRequested for the quantity box of that line.
    Q_INVOKABLE void moveCartFocus(const QString &lineId, bool up);
    // The "Cambiar Unidad" chooser of a line.
    Q_INVOKABLE void changeCartItemUnit(const QString &lineId);
    QCoro::Task<void> changeCartItemUnitTask(QString lineId);
    void disposeControllersForItem(const QString &lineId);
    void disposeAllControllers();
    void calculateTotal();
    double total() const override { return m_cartTotal; }
    double subtotal() const;
    double igv() const;
    // The box texts of a line ("" when the line is unknown).
    Q_INVOKABLE QString quantityText(const QString &lineId) const;
    Q_INVOKABLE QString priceText(const QString &lineId) const;
    static QString formatQuantity(double quantity);

    // --- Document --------------------------------------------------------
    // Checks the lines, then opens "/payment" with {"total": total} and
    // waits for finishPayment().
    Q_INVOKABLE void goToPayment();
    QCoro::Task<void> goToPaymentTask();
    // The payment screen's answer when it closes (false when cancelled).
    // The route leaving the stack without an answer counts as false.
    Q_INVOKABLE void finishPayment(bool result);
    Q_INVOKABLE void dismissInvalidCartMessage();
    // The unsaved document of the current cart. Does not change the cart.
    // Throws AppException when the preference "remoteUserId" is not a whole
    // number (a sale is never attributed to a default user).
    QCoro::Task<Document> generateDocumentFromCurrentCart(QString documentType, QString series,
                                                          QVariantList payments);

    // --- Catalogue -------------------------------------------------------
    QCoro::Task<void> refreshDataWithFilters();
    QCoro::Task<void> refreshData();
    Q_INVOKABLE void changePage(int page);
    Q_INVOKABLE void selectCategory(const QString &name);
    Q_INVOKABLE void resetCategorySelection();
    QCoro::Task<void> refreshCategories();
    QCoro::Task<void> searchCategories(QString text);
    Q_INVOKABLE void loadMoreCategories();
    Q_INVOKABLE void loadPreviousCategories();
    QCoro::Task<void> loadMoreCategoriesTask();
    QCoro::Task<void> loadPreviousCategoriesTask();
    // The category grid's scroll listener: distances in pixels from the top
    // and from the end of the content.
    Q_INVOKABLE void categoriesScrolled(double fromTop, double fromEnd);
    Q_INVOKABLE void searchFavorites(const QString &text);
    QCoro::Task<void> searchFavoritesTask(QString text);
    QCoro::Task<void> refreshFavorites();
    // Opens the barcode scanner and hands its code to the search.
    Q_INVOKABLE void handleBarcodeScan();
    QCoro::Task<void> handleBarcodeScanTask();
    // What a camera scan does with its code: the code becomes the search
    // in barcode mode.
    QCoro::Task<void> applyScannedCode(QString code);
    // Enter in the search field, with the field's text and the item table's
    // highlighted row (-1 for none). A code that is a product's barcode or
    // internal code (exactly, any letter case) adds that product at once,
    // whatever row was highlighted, and empties the field: this is the way
    // of a barcode scanner, which types the code and Enter faster than the
    // search's debounce. Otherwise, on the products tab, the highlighted row
    // is added, but only while the rows shown are those of the text typed;
    // a code of digits that no product has says "Producto no encontrado";
    // and words whose search is still waiting for the debounce are searched
    // at once.
    Q_INVOKABLE void searchEntered(const QString &text, int highlightedRow);
    QCoro::Task<void> searchEnteredTask(QString text, int highlightedRow);
    // The active product whose barcode, else whose internal code, is `code`
    // (any letter case), with the stock of this branch; none when there is
    // none. Failures pass to the caller.
    QCoro::Task<std::optional<Item>> findItemByCode(QString code);
    // The search text the item rows shown answer.
    QString shownItemQuery() const { return m_shownItemQuery; }
    QCoro::Task<void> refreshItemsSection();
    QCoro::Task<void> refreshCategoriesSection();
    QCoro::Task<void> refreshFavoritesSection();
    QCoro::Task<void> refreshAllSections();
    Q_INVOKABLE void refreshAll();
    // The search field's clear button and Esc on the categories and
    // products tabs: barcode mode off, search emptied, then page 1 of the
    // items (a chosen category or the products tab) or the category grid.
    Q_INVOKABLE void clearItemSearch();
    // The favourites' clear button: search emptied, favourites reloaded.
    Q_INVOKABLE void clearFavoriteSearch();
    // The "Inicio" chip: after a scan, the search is cleared and the
    // categories reloaded; otherwise the category choice is reset.
    Q_INVOKABLE void goHome();
    // Pull-to-refresh of each list (fire and forget).
    Q_INVOKABLE void refreshItems();
    Q_INVOKABLE void refreshCategoriesList();
    Q_INVOKABLE void refreshFavoritesList();

    // --- Start-up, customers, cash ---------------------------------------
    void selectCustomer(const Person &person);
    // A row of `customerList.customers` (or any map with the same keys).
    Q_INVOKABLE void selectCustomer(const QVariantMap &person);
    Q_INVOKABLE void goToDocuments();
    Q_INVOKABLE void loadUserPermissions();
    QCoro::Task<void> loadUserPermissionsTask();

    // SaleCart
    QMetaObject::Connection watchCustomer(QObject *context, std::function<void()> onChange) override;

    // The settings' handlers: each re-reads its stored preference.
    void posDiestroListener();
    void posSearchItemsWarehouseListener();
    void refreshVirtualKeyboardVisibility();
    void refreshAllowSellBelowCost();
    void refreshShowItemQuantityInput();
    // Also recomputes the open cart's total.
    void refreshRoundItemTotals();
    void refreshProductosTabPosition();

    // --- Units -----------------------------------------------------------
    QCoro::Task<std::optional<Item>> getItemWithUnitTypes(Item item);
    QCoro::Task<QList<ItemUnitType>> prepareItemUnits(std::optional<Item> item);

    // --- Getters ---------------------------------------------------------
    QVariantList cartsList() const;
    int cartCount() const { return int(m_carts.size()); }
    int currentCartIndex() const { return m_currentCartIndex; }
    bool canCreateCart() const { return m_carts.size() < MaxCarts; }
    CartLinesModel *cartItems() const { return m_cartItems; }
    int cartItemCount() const { return m_cartItems->rowCount(); }
    QString selectedCartItemId() const { return m_selectedCartItemId; }
    QString scrollToItemId() const { return m_scrollToItemId; }
    void setScrollToItemId(const QString &id);
    QString selectedCustomerName() const override { return m_selectedCustomerName; }
    void setSelectedCustomerName(const QString &name);
    QString selectedCustomerNumber() const { return m_selectedCustomerNumber; }
    qint64 selectedCustomerId() const { return m_selectedCustomerId; }
    qint64 selectedCustomerRemoteId() const { return m_selectedCustomerRemoteId; }
    QString selectedCustomerDocType() const override { return m_selectedCustomerDocType; }
    double igvRate() const override { return m_igvRate; }
    bool stockControl() const override { return m_stockControl; }
    bool posDiestroEnabled() const { return m_posDiestroEnabled; }
    bool showVirtualKeyboard() const { return m_showVirtualKeyboard; }
    bool showItemQuantityInput() const { return m_showItemQuantityInput; }
    bool allowSellBelowCost() const { return m_allowSellBelowCost; }
    bool roundItemTotals() const { return m_roundItemTotals; }
    bool searchItemsWarehouse() const { return m_searchItemsWarehouse; }
    int productosTabPosition() const { return m_productosTabPosition; }
    int productsTabIndex() const { return m_productosTabPosition == 2 ? 0 : 1; }
    int categoriesTabIndex() const { return m_productosTabPosition == 2 ? 1 : 0; }
    QStringList userPermissions() const { return m_userPermissions; }
    bool showPurchasePrice() const { return m_userPermissions.contains(PurchasePricePermission); }
    qint64 establishmentId() const override { return m_establishmentId; }
    QString remoteUserId() const { return m_remoteUserId; }
    std::optional<qint64> defaultCustomerId() const { return m_defaultCustomerId; }
    int currentTabIndex() const { return m_currentTabIndex; }
    void setCurrentTabIndex(int index);
    PosItemListModel *items() const { return m_items; }
    PosItemListModel *filteredItems() const { return m_filteredItems; }
    PosItemListModel *favoriteItems() const { return m_favoriteItems; }
    QList<Item> filteredFavoriteItems() const { return m_favoriteItems->items(); }
    int totalItems() const { return m_totalItems; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    bool isLoadingItems() const { return m_isLoadingItems; }
    bool isLoadingFavorites() const { return m_isLoadingFavorites; }
    bool isLoadingCategories() const { return m_isLoadingCategories; }
    bool isLoadingMoreCategories() const { return m_isLoadingMoreCategories; }
    bool isLoadingPreviousCategories() const { return m_isLoadingPreviousCategories; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &text);
    QString favoriteSearchQuery() const { return m_favoriteSearchQuery; }
    void setFavoriteSearchQuery(const QString &text);
    bool isBarcodeSearch() const { return m_isBarcodeSearch; }
    int selectedItemIndex() const { return m_selectedItemIndex; }
    void setSelectedItemIndex(int index)
    {
        if (index == m_selectedItemIndex)
            return;
        m_selectedItemIndex = index;
        emit selectedItemIndexChanged();
    }
    bool isCategorySelected() const { return m_isCategorySelected; }
    QString selectedCategory() const { return m_selectedCategory; }
    const QList<Category> &categoryList() const { return m_categories; }
    QVariantList categoriesList() const;
    int categoryPage() const { return m_categoryPage; }
    int categoryTotalPages() const { return m_categoryTotalPages; }
    int firstCategoryPage() const { return m_firstCategoryPage; }
    int lastCategoryPage() const { return m_lastCategoryPage; }
    bool openCustomerListRequest() const { return m_openCustomerListRequest; }
    void setOpenCustomerListRequest(bool value);
    PosCustomerList *customerList() const { return m_customerList; }
    PosCashGate *cashGate() const { return m_cashGate; }
    PosUnitChooser *unitChooser() const { return m_unitChooser; }
    bool invalidCartMessageOpen() const { return m_invalidCartMessageOpen; }
    static QString invalidCartTitle() { return QStringLiteral("Carrito Inválido"); }
    static QString invalidCartText()
    {
        return QStringLiteral("Hay productos con cantidad o precio inválido (vacio o 0). Revise el carrito de compras.");
    }

signals:
    void cartsChanged();
    void currentCartIndexChanged();
    void cartItemsChanged();
    void selectedCartItemIdChanged();
    void scrollToItemIdChanged();
    void customerChanged();
    void totalsChanged();
    void igvRateChanged();
    void stockControlChanged();
    void preferencesChanged();
    void productosTabPositionChanged();
    void userPermissionsChanged();
    void currentTabIndexChanged();
    void itemsPageChanged();
    void loadingChanged();
    void searchQueryChanged();
    void favoriteSearchQueryChanged();
    void searchStateChanged();
    void selectedItemIndexChanged();
    void categoriesChanged();
    void openCustomerListRequestChanged();
    void invalidCartMessageChanged();
    // A line's box should take the focus: `box` is "quantity" or "price";
    // with `selectAll` its whole text is selected (after the next frame).
    void lineFocusRequested(const QString &lineId, const QString &box, bool selectAll);
    // The controller put a box's text back (bad input): the view moves the
    // cursor to its end.
    void lineTextRestored(const QString &lineId, const QString &box);
    // The search field of the tab shown takes the focus (also after every
    // line added).
    void searchFieldFocusRequested();
    // Enter gave a code that no product has: the field keeps it, selected,
    // so the next scan replaces it.
    void searchCodeNotFound();
    // The item grid jumps to its top (page change).
    void itemsScrollToTopRequested();
    // The category grid moves its scroll position by `dy` pixels.
    void categoriesScrollByRequested(double dy);
    // The card of `itemId` enters its quantity row with this unit (a map to
    // hand back to addToCartFromCard).
    void cardUnitChosen(qint64 itemId, const QVariantMap &unit);
    // The payment screen closed with this answer.
    void paymentFinished(bool result);

private:
    struct LineTexts {
        QString quantity;
        QString price;
        int focusRequest = 0;
    };

    // Carts
    Cart newCart(std::optional<QString> name) const;
    void updateCartReferences();
    void performDeleteCart(int index);
    void refreshLines();
    void saveSoon();
    int lineIndex(const QString &lineId) const;
    static QString lineKey(const CartItem &line);
    static double unitPrice(const CartItem &line);
    static QString priceTextOf(const CartItem &line);
    void initializeControllersForItem(const CartItem &line);
    void updateControllersForItem(const CartItem &line);
    void restoreBox(const CartItem &line, const QString &box);
    void requestLineFocus(const QString &lineId);
    void setSelectedCartItemId(const QString &id);
    void setCustomerMirrors(const Cart &cart);
    void setCartTotal(double value);

    // Catalogue
    void onItemsPage(const QList<Item> &items, qint64 totalCount);
    void onCategoriesPage(const QList<Category> &categories, qint64 totalCount);
    void applyLocalFilters();
    void favoritesFromItems();
    QCoro::Task<void> openTab(int index);
    QCoro::Task<void> openProductsTab();
    QCoro::Task<void> openCategoriesTab();
    QCoro::Task<void> openFavoritesTab(std::optional<int> page = std::nullopt);
    void onFavoritesPage(const QList<Item> &items, qint64 totalCount);
    // Empties the search of the tab shown after a code added its product;
    // the rows are searched again when they answered another text.
    void clearSearchAfterCode();
    QCoro::Task<void> loadInitialFavorites();
    QCoro::Task<void> loadCategoriesPage(int page, std::optional<QString> search);
    void onSearchDebounced();
    void onFavoriteSearchDebounced();
    bool isProductsTab() const { return m_currentTabIndex == productsTabIndex(); }
    void setIsCategorySelected(bool value);
    void setLoadingItems(bool value);
    void setLoadingFavorites(bool value);
    void setLoadingCategories(bool value);
    std::optional<Item> findLoadedItem(qint64 itemId) const;
    QCoro::Task<std::optional<Item>> findItem(qint64 itemId);
    QCoro::Task<void> tapItemCardTask(qint64 itemId, bool quantityMode);

    // Start-up
    QCoro::Task<void> loadConfigurationData();
    QCoro::Task<void> firstItemLoad();
    void readStartPreferences();
    void installRoundingHook();
    static std::optional<qint64> wholeNumber(const QString &text);
    static bool isRouteOpen(const Router &router, const QString &name);

    Timings m_timings;
    bool m_initialized = false;
    bool m_initStarted = false;

    // Carts and lines
    QList<Cart> m_carts;
    int m_currentCartIndex = 0;
    CartLinesModel *m_cartItems = nullptr;
    std::map<QString, LineTexts> m_lineTexts; // by line key
    QString m_selectedCartItemId;
    QString m_scrollToItemId;
    QString m_selectedCustomerName = WalkInName;
    QString m_selectedCustomerNumber = WalkInNumber;
    qint64 m_selectedCustomerId = 1;
    qint64 m_selectedCustomerRemoteId = 1;
    QString m_selectedCustomerDocType = QStringLiteral("0");
    double m_cartTotal = 0;
    bool m_invalidCartMessageOpen = false;
    bool m_paymentOpen = false;
    bool m_paymentResult = false;
    QMetaObject::Connection m_paymentRouteWatch;

    // Settings and start-up
    double m_igvRate = 0.18;
    bool m_stockControl = false;
    bool m_posDiestroEnabled = true;
    bool m_showVirtualKeyboard = true;
    bool m_showItemQuantityInput = false;
    bool m_allowSellBelowCost = false;
    bool m_roundItemTotals = false;
    bool m_searchItemsWarehouse = false;
    int m_productosTabPosition = 1;
    qint64 m_establishmentId = 1;
    QString m_remoteUserId;
    std::optional<qint64> m_defaultCustomerId;
    QStringList m_userPermissions;

    // Catalogue
    int m_currentTabIndex = 0;
    PosItemListModel *m_items = nullptr;
    PosItemListModel *m_filteredItems = nullptr;
    PosItemListModel *m_favoriteItems = nullptr;
    int m_totalItems = 0;
    int m_currentPage = 1;
    int m_totalPages = 1;
    bool m_isLoadingItems = true;
    int m_itemRefreshCount = 0;
    QString m_searchQuery;
    bool m_isBarcodeSearch = false;
    int m_selectedItemIndex = -1;
    bool m_isCategorySelected = false;
    QString m_selectedCategory = AllCategories;
    QList<Category> m_categories;
    bool m_isLoadingCategories = true;
    int m_categoryRefreshCount = 0;
    int m_categoryPage = 1;
    int m_categoryTotalPages = 1;
    int m_firstCategoryPage = 1;
    int m_lastCategoryPage = 1;
    bool m_isLoadingMoreCategories = false;
    bool m_isLoadingPreviousCategories = false;
    bool m_isLoadingFavorites = false;
    QString m_favoriteSearchQuery;
    // The search text of the last item load that finished, when it was the
    // latest one started; loads are numbered to tell.
    QString m_shownItemQuery;
    quint64 m_itemLoadSerial = 0;
    QTimer m_searchDebounce;
    QTimer m_favoriteSearchDebounce;
    // The carts are written once a burst of changes is over (a scan, its
    // chooser and its quantity), not once per change, and never while the
    // screen has yet to draw the change.
    QTimer m_saveTimer;

    bool m_openCustomerListRequest = false;


    PosUnitChooser *m_unitChooser = nullptr;
    PosCashGate *m_cashGate = nullptr;
    PosCustomerList *m_customerList = nullptr;
    // Cancel the "pos" list subscriptions (items, favourites, categories,
    // customers).
    std::function<void()> m_cancelItems;
    std::function<void()> m_cancelFavorites;
    std::function<void()> m_cancelCategories;
    std::function<void()> m_cancelCustomers;
};
