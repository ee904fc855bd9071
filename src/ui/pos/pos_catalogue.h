#pragma once

#include "pos_models.h"

#include "ui/widgets/client_follow.h"

#include "models/item.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <functional>
#include <optional>

class PosController;

// The item side of the sale screen's catalogue: the tabs, the item pages of
// the "pos" list with their local filters, the chosen category, the
// debounced search, barcode scans and Enter in the search field. The
// category grid is PosCategoryList, the favourites PosFavorites. Owned by
// the PosController and reached from QML as its `catalogue`.
class PosCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    // The tab shown; writing it opens that tab.
    Q_PROPERTY(int currentTabIndex READ currentTabIndex WRITE setCurrentTabIndex NOTIFY currentTabIndexChanged)
    // The page last delivered, and that page after the local filters.
    Q_PROPERTY(PosItemListModel *items READ items CONSTANT)
    Q_PROPERTY(PosItemListModel *filteredItems READ filteredItems CONSTANT)
    Q_PROPERTY(int totalItems READ totalItems NOTIFY itemsPageChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY itemsPageChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY itemsPageChanged)
    Q_PROPERTY(bool isLoadingItems READ isLoadingItems NOTIFY loadingChanged)
    // The search text of the categories and products tabs: writing it is
    // typing (debounced 500 ms).
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isBarcodeSearch READ isBarcodeSearch NOTIFY searchStateChanged)
    // The highlighted row of the item table (view state kept here so it
    // survives a page rebuild; -1 for none).
    Q_PROPERTY(int selectedItemIndex READ selectedItemIndex WRITE setSelectedItemIndex NOTIFY selectedItemIndexChanged)
    Q_PROPERTY(bool isCategorySelected READ isCategorySelected NOTIFY searchStateChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY searchStateChanged)
    // A client device back on the sale screen reads the page shown afresh:
    // until it is in, the item side covers what was read before (see
    // followOtherDevices).
    Q_PROPERTY(bool isReadingAfresh READ isReadingAfresh NOTIFY readingAfreshChanged)

public:
    static constexpr int ItemsPageSize = 50;
    static constexpr int FavoritesTab = 2;

    explicit PosCatalogue(PosController *owner);

    // A page of the "pos" item list.
    void onItemsPage(const QList<Item> &items, qint64 totalCount);
    // A page of the favourites' list: its paging is shown on their tab.
    void onFavoritesPageCount(qint64 totalCount);
    // The favourites asked for page `page`.
    void setCurrentPage(int page);
    QCoro::Task<void> openTab(int index);
    // The repository's default page at start-up; the loading flag, true
    // from the start, comes down when it ends.
    QCoro::Task<void> firstItemLoad();
    QCoro::Task<void> refreshDataWithFilters();
    QCoro::Task<void> refreshData();
    QCoro::Task<void> refreshSection();
    // The page shown read again after its items changed elsewhere (a sale,
    // a form, another device): no loading state, and the rows, the search
    // and the highlighted row stay when the page holds the same items.
    QCoro::Task<void> reloadShownItems();
    Q_INVOKABLE void refreshItems();
    // The page the item side shows read again in place, as reloadShownItems
    // reads the items: the favourites on their tab (their page and search
    // kept), the items of the products tab, of the category opened or of a
    // scan, else the category grid. Rows that read the same are left alone.
    QCoro::Task<void> reloadShownPage();

    // A client device (mode 1) hears nothing of what the other devices
    // store: while "/pos" is the page shown there, reloadShownPage runs
    // every `clientFollow` (the controller's timings), and when the screen
    // is shown again it runs at once, with isReadingAfresh up until that
    // reading is shown. Nothing runs on another mode, while another page is
    // shown, without a network link, or while the cashier's own load or
    // search of the page is under way. startFollowing watches the page
    // shown (from the screen's start), stopFollowing ends it (its close).
    void startFollowing();
    void stopFollowing();
    bool isFollowing() const { return m_follow->isFollowing(); }
    // One reading of the timer's. It never waits: while another reading of
    // the page shown runs or waits, it is skipped.
    QCoro::Task<void> followOtherDevices();
    // Readings of the page shown (the timer's, the one made when the screen
    // is shown again, the reload of a change announced here) run one at a
    // time, each answer shown before the next is asked: otherwise a slow
    // answer read earlier could be shown after a newer one. `read` runs
    // once the reading under way, if any, and those asked before it have
    // ended. Its failure passes to the caller.
    QCoro::Task<void> readInTurn(std::function<QCoro::Task<void>()> read);
    bool isReadingAfresh() const { return m_readingAfresh; }
    Q_INVOKABLE void changePage(int page);
    Q_INVOKABLE void selectCategory(const QString &name);
    Q_INVOKABLE void resetCategorySelection();
    // After a sale: the item views redraw (stock) and the search starts again.
    void redrawItems();
    void resetAfterSale();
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
    // at once. Entries are taken one at a time, in the order entered: a
    // scan that comes while the one before is still being looked up (or its
    // price chosen) waits its turn. A code's text is selected as it is
    // entered, so the next scan replaces it; the field is emptied (or the
    // code kept, selected, when no product has it) only while it still
    // holds that code and nothing was typed since.
    Q_INVOKABLE void searchEntered(const QString &text, int highlightedRow);
    QCoro::Task<void> searchEnteredTask(QString text, int highlightedRow);
    // Codes typed while the unit chooser was open, after it closed: each is
    // looked up in turn as a scan is (its product added, its own chooser
    // opened, or "Producto no encontrado").
    void enterCodesTypedInChooser(const QStringList &codes);
    // The unit chooser opened: text typed into the search since the Enter
    // being answered (the next scan had begun) goes to the chooser, which
    // holds it; the text left in the field is no longer being typed. Codes
    // typed in an earlier chooser that still wait show in this one.
    void onUnitChooserOpened();
    // Text typed while the chooser was open and not ended with Enter: the
    // search field takes it back, as typed.
    void takeBackTypedText(const QString &text);
    // A line was added: the search text is selected, so the next scan
    // replaces it, unless the next code is being typed into it.
    void onLineAdded();
    // The favourites' search was typed into.
    void noteSearchTyped(const QString &text) { m_typingInSearch = !text.isEmpty(); }
    // The active product whose barcode, else whose internal code, is `code`
    // (any letter case), with the stock of this branch; none when there is
    // none. Failures pass to the caller.
    QCoro::Task<std::optional<Item>> findItemByCode(QString code);
    // The search text the item rows shown answer.
    QString shownItemQuery() const { return m_shownItemQuery; }
    // The search field's clear button and Esc on the categories and
    // products tabs: barcode mode off, search emptied, then page 1 of the
    // items (a chosen category or the products tab) or the category grid.
    Q_INVOKABLE void clearItemSearch();
    // The "Inicio" chip: after a scan, the search is cleared and the
    // categories reloaded; otherwise the category choice is reset.
    Q_INVOKABLE void goHome();
    void stopSearch() { m_searchDebounce.stop(); }

    int currentTabIndex() const { return m_currentTabIndex; }
    void setCurrentTabIndex(int index);
    PosItemListModel *items() const { return m_items; }
    PosItemListModel *filteredItems() const { return m_filteredItems; }
    int totalItems() const { return m_totalItems; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    bool isLoadingItems() const { return m_isLoadingItems; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &text);
    bool isBarcodeSearch() const { return m_isBarcodeSearch; }
    int selectedItemIndex() const { return m_selectedItemIndex; }
    void setSelectedItemIndex(int index);
    bool isCategorySelected() const { return m_isCategorySelected; }
    QString selectedCategory() const { return m_selectedCategory; }
    // Where the item table's highlight goes once a page is shown, given the
    // row it was on: the first row for a new page (another page, search,
    // category or tab); for the same page read again, the row of the same
    // product, or the nearest row when that product has left the page.
    Q_INVOKABLE int rowAfterPage(int highlightedRow) const;

signals:
    void currentTabIndexChanged();
    void itemsPageChanged();
    void loadingChanged();
    void searchQueryChanged();
    void searchStateChanged();
    void selectedItemIndexChanged();
    // The search field of the tab shown takes the focus.
    void searchFieldFocusRequested();
    // Enter gave a code that no product has.
    void searchCodeNotFound();
    // The search field's text is selected (the next typing replaces it).
    void searchTextSelectRequested();
    // The item grid jumps to its top (page change).
    void itemsScrollToTopRequested();
    // The chosen category was left: the favourites' search empties.
    void categoryLeft();
    // An item page is in `items` and `filteredItems`: `reloaded` when it
    // is the page shown read again (see rowAfterPage).
    void itemsPageShown(bool reloaded);
    void readingAfreshChanged();

private:
    // Gives whether the rows shown changed.
    bool applyLocalFilters(PosItemListModel::Replace how);
    // A reading may run now: a link, and nothing of the cashier's pending.
    bool mayReadShownPage() const;
    QCoro::Task<void> readShownPageAfresh();
    // reloadShownPage, unless the cashier's own load or search started
    // meanwhile (it brings the page itself).
    QCoro::Task<void> reloadShownPageIfFree();
    // Suspends a reading until the turn is passed to it (see readInTurn).
    struct ReadingTurn {
        PosCatalogue *catalogue;
        bool await_ready() const noexcept { return !catalogue->m_pageReading; }
        void await_suspend(std::coroutine_handle<> waiter) { catalogue->m_readingWaiters.append(waiter); }
        void await_resume() const noexcept {}
    };
    // Runs `read` holding the turn, then passes it on.
    QCoro::Task<void> readHoldingTurn(std::function<QCoro::Task<void>()> read);
    // The reading that held the turn has ended: the first one waiting gets
    // it, from the event loop.
    void passReadingTurn();
    // What an item page is the page of: a page delivered for the same as
    // the one shown is that page read again.
    struct PageOf {
        int tab = -1;
        int page = 0;
        QString search;
        bool barcode = false;
        bool categorySelected = false;
        QString category;
        bool operator==(const PageOf &) const = default;
    };
    // One load of the "pos" item page for the search typed now (`withFilters`:
    // the category and warehouse filters set afresh). Gives whether this
    // object outlived it.
    QCoro::Task<bool> loadItems(bool withFilters, bool quiet = false);
    QCoro::Task<void> openProductsTab();
    QCoro::Task<void> openCategoriesTab();
    // Empties the search of the tab shown after a code added its product;
    // the rows are searched again when they answered another text.
    void clearSearchAfterCode();
    // One entry, once those before it are answered: text entered in the
    // field with its highlighted row, or a code typed in the chooser.
    QCoro::Task<void> enterInTurn(QString text, int highlightedRow, bool typedInChooser);
    QCoro::Task<void> answerEntry(QString text, int highlightedRow);
    QCoro::Task<void> answerCodeTypedInChooser(QString code);
    // findItemByCode for an entry: a failure is logged and shown, and
    // comes back as `failed`.
    struct CodeLookup {
        bool failed = false;
        std::optional<Item> item;
    };
    QCoro::Task<CodeLookup> lookUpEnteredCode(QString code);
    bool entriesWaiting() const { return m_answeredEntries != m_entries; }
    // Suspends an entry until the entries before it are answered. Each
    // waiting entry is resumed once, by the end of the one before it (a
    // signal heard by every waiter could reach one that had already gone
    // on, when two entries ended before the queue ran).
    struct Turn {
        PosCatalogue *catalogue;
        quint64 turn;
        bool await_ready() const noexcept { return catalogue->m_answeredEntries == turn; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { catalogue->m_turnWaiters.insert(turn, waiter); }
        void await_resume() const noexcept {}
    };
    // An entry was answered: the next one goes, from the event loop.
    void finishEntry();
    // The search text of the tab shown.
    QString tabSearchText() const;
    // The field still holds the entered `code`, untouched since.
    bool fieldHolds(const QString &code) const;
    void onSearchDebounced();
    // Search text emptied (debounce stopped); barcode mode off.
    void clearSearchText();
    void leaveBarcodeMode();
    // Page 1 of the items again, loaded.
    void reloadFirstPage();
    bool isProductsTab() const;
    bool itemsShown() const { return isProductsTab() || m_isCategorySelected; }
    void setIsCategorySelected(bool value);
    void setLoadingItems(bool value);
    void setPaging(qint64 totalCount);
    // The remote id of the category named `name` among the loaded ones.
    std::optional<std::optional<qint64>> categoryRemoteId(const QString &name, bool loose) const;

    PosController *m_owner;
    int m_currentTabIndex = 0;
    PosItemListModel *m_items;
    PosItemListModel *m_filteredItems;
    int m_totalItems = 0;
    int m_currentPage = 1;
    int m_totalPages = 1;
    bool m_isLoadingItems = true;
    int m_itemRefreshCount = 0;
    QString m_searchQuery;
    bool m_isBarcodeSearch = false;
    int m_selectedItemIndex = -1;
    bool m_isCategorySelected = false;
    QString m_selectedCategory;
    // The search text of the last item load that finished, when it was the
    // latest one started; loads are numbered to tell.
    QString m_shownItemQuery;
    quint64 m_itemLoadSerial = 0;
    // The search text of the last item page asked for; what the page shown
    // is the page of; the items of the filtered rows before the last page,
    // and whether that page was the one shown read again.
    QString m_requestedItemQuery;
    std::optional<PageOf> m_shownPageOf;
    QList<qint64> m_rowsBeforePage;
    bool m_pageReloaded = false;
    QTimer m_searchDebounce;
    // Entries numbered as they come, and how many have been answered.
    quint64 m_entries = 0;
    quint64 m_answeredEntries = 0;
    // The entries waiting for their turn, by number.
    QHash<quint64, std::coroutine_handle<>> m_turnWaiters;
    // Codes typed in a unit chooser that wait for their turn, in order.
    QStringList m_codesFromChooser;
    // The search field holds text typed after its last Enter (the next
    // code, perhaps, while an entry is still being answered).
    bool m_typingInSearch = false;
    // Following the other devices (client mode).
    ClientFollow *m_follow = nullptr;
    bool m_readingAfresh = false;
    // Readings of the page shown made when the screen was shown again, not
    // yet shown (the cover stays up while there is one).
    int m_afreshReadings = 0;
    // A reading of the page shown holds the turn; the readings waiting for
    // it, in the order asked.
    bool m_pageReading = false;
    QList<std::coroutine_handle<>> m_readingWaiters;
};
