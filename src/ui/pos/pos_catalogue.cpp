// The item side of the sale screen's catalogue: tabs, the item pages of the
// "pos" list, the debounced search, barcode scans and Enter in the field.

#include "pos_catalogue.h"
#include "pos_support.h"
#include "pos_controller.h"

#include "ui/widgets/code_scan.h"

#include "core/coro_helpers.h"
#include "core/property_update.h"
#include "core/ui_messages.h"
#include "remote/connectivity_service.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// A code as a scanner types it (and as no product name reads): digits only.
bool looksLikeScannedCode(const QString &text)
{
    // The pattern needs at least one digit, so an empty text is not a code: "7501" matches,
    // "7501a" and "" do not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

void showSearchError(const QString &message)
{
    detached(showCustomSnackbar(message, SnackbarType::error), QStringLiteral("Error mostrando mensaje"));
}

} // namespace

// Wires two sources of reloads: the single-shot debounce timer, which runs the search once typing
// pauses, and the follower, whose signals start a background reading of the page on screen. The
// models, the timer's connection and the follower all belong to this object.
PosCatalogue::PosCatalogue(PosController *owner)
    : QObject(owner),
      m_owner(owner),
      m_items(new PosItemListModel(this)),
      m_filteredItems(new PosItemListModel(this)),
      m_selectedCategory(PosSupport::AllCategories)
{
    m_searchDebounce.setSingleShot(true);
    connect(&m_searchDebounce, &QTimer::timeout, this, &PosCatalogue::onSearchDebounced);
    m_follow = new ClientFollow(
        QStringLiteral("/pos"), [owner] { return owner->timings().clientFollow; }, this);
    connect(m_follow, &ClientFollow::due, this,
            [this] { detached(followOtherDevices(), QStringLiteral("Error al actualizar productos")); });
    // Shown again: what was read before may be old.
    connect(m_follow, &ClientFollow::shownAgain, this,
            [this] { detached(readShownPageAfresh(), QStringLiteral("Error al actualizar productos")); });
}

bool PosCatalogue::isProductsTab() const
{
    return m_currentTabIndex == m_owner->settings()->productsTabIndex();
}

// ---- pages ------------------------------------------------------------------------

void PosCatalogue::setPaging(qint64 totalCount)
{
    // Rounds up so that a partly filled last page counts: with 20 rows a page, 41 rows would give
    // 3 pages. No rows give 0 pages, and changePage then refuses every page.
    m_totalItems = int(totalCount);
    m_totalPages = int(std::ceil(double(totalCount) / ItemsPageSize));
}

void PosCatalogue::onItemsPage(const QList<Item> &items, qint64 totalCount)
{
    // Identifies the page by the request behind it. The text is the one the load was started with,
    // not the live search text, which may have changed while the answer was on its way.
    const PageOf pageOf{m_currentTabIndex, m_currentPage,      m_requestedItemQuery,
                        m_isBarcodeSearch,  m_isCategorySelected, m_selectedCategory};
    m_pageReloaded = m_shownPageOf && *m_shownPageOf == pageOf;
    m_shownPageOf = pageOf;
    // The ids are taken before applyLocalFilters replaces the rows. A row without an id is kept as
    // -1 so that positions in this list still equal row numbers.
    m_rowsBeforePage.clear();
    for (const Item &item : m_filteredItems->items())
        m_rowsBeforePage.append(item.id.value_or(-1));
    const auto how = m_pageReloaded ? PosItemListModel::Replace::SamePage : PosItemListModel::Replace::NewPage;
    bool changed = m_items->setItems(items, how);
    // The paging shown is that of the tab's own list: the favourites' on
    // their tab.
    if (m_currentTabIndex != FavoritesTab) {
        // The old figures are kept for comparison, because a changed total must be announced even
        // when the rows themselves are equal.
        const int total = m_totalItems, pages = m_totalPages;
        setPaging(totalCount);
        changed = changed || total != m_totalItems || pages != m_totalPages;
    }
    // The page shown read again as it was (a till reads it every few
    // seconds) changes nothing on screen.
    if (!m_pageReloaded || changed)
        emit itemsPageChanged();
    // The filter call stands first in the condition because it must run for a new page too; the
    // other way round, short-circuiting would leave the old rows in the filtered list.
    if (applyLocalFilters(how) || !m_pageReloaded)
        emit itemsPageShown(m_pageReloaded);
}

// Keeps the highlight on the same item, not the same position, when a page is read again. If the
// item at row 3 now stands at row 5, the result is 5. If it is gone, the old row is clamped: row 9
// in a list of 8 gives 7. A new page or an empty list gives 0.
int PosCatalogue::rowAfterPage(int highlightedRow) const
{
    const int rows = m_filteredItems->rowCount();
    if (!m_pageReloaded || rows == 0)
        return 0;
    if (highlightedRow >= 0 && highlightedRow < m_rowsBeforePage.size()) {
        const int row = m_filteredItems->indexOfItem(m_rowsBeforePage.at(highlightedRow));
        if (row >= 0)
            return row;
    }
    return std::clamp(highlightedRow, 0, rows - 1);
}

void PosCatalogue::onFavoritesPageCount(qint64 totalCount)
{
    // A count that arrives after the cashier has left the favourites must not overwrite the paging
    // of the other tab.
    if (m_currentTabIndex != FavoritesTab)
        return;
    const int total = m_totalItems, pages = m_totalPages;
    setPaging(totalCount);
    if (total != m_totalItems || pages != m_totalPages)
        emit itemsPageChanged();
}

void PosCatalogue::setCurrentPage(int page)
{
    // Only stores and announces the page. Callers start the load afterwards, since loadItems reads
    // the page number from this member.
    m_currentPage = page;
    emit itemsPageChanged();
}

// The two levels of optional tell two cases apart: an empty outer value means no category has that
// name, an empty inner one means the category exists but has no remote id. The loose form ignores
// case and outer spaces, so " Bebidas" finds "bebidas". The first match wins.
std::optional<std::optional<qint64>> PosCatalogue::categoryRemoteId(const QString &name, bool loose) const
{
    const QString wanted = loose ? name.trimmed().toLower() : name;
    for (const Category &c : m_owner->categoryList()->categoryList())
        if ((loose ? c.name.trimmed().toLower() : c.name) == wanted)
            return c.remoteId;
    return std::nullopt;
}

// Narrows the loaded rows to the chosen category and the live search text, without asking the
// repository. It returns what the filtered model's setItems reports, which onItemsPage uses to
// decide whether the page has to be announced.
bool PosCatalogue::applyLocalFilters(PosItemListModel::Replace how)
{
    const auto category = categoryRemoteId(m_selectedCategory, false);
    const bool all = m_selectedCategory == PosSupport::AllCategories;
    const QString needle = PosSupport::folded(m_searchQuery);
    QList<Item> out;
    for (const Item &item : m_items->items()) {
        // A chosen name that is not in the category list lets no row through, rather than showing
        // rows of every category.
        if (!all && (!category || item.categoryId != *category))
            continue;
        if (needle.isEmpty() || PosSupport::itemMatches(item, needle, m_isBarcodeSearch))
            out.append(item);
    }
    return m_filteredItems->setItems(out, how);
}

// ---- flags ----------------------------------------------------------------------

void PosCatalogue::setLoadingItems(bool value)
{
    updateProperty(this, m_isLoadingItems, value, &PosCatalogue::loadingChanged);
}

void PosCatalogue::setSelectedItemIndex(int index)
{
    updateProperty(this, m_selectedItemIndex, index, &PosCatalogue::selectedItemIndexChanged);
}

void PosCatalogue::setIsCategorySelected(bool value)
{
    // categoryLeft follows only a real change from true to false; setting false twice does not
    // empty the favourites search again.
    if (updateProperty(this, m_isCategorySelected, value, &PosCatalogue::searchStateChanged) && !value)
        emit categoryLeft(); // leaving a category empties the favourites search
}

void PosCatalogue::clearSearchText()
{
    // Stopping the timer keeps a search for the old text from running after the field was emptied.
    // Nothing is reloaded here: callers start the load they need.
    m_searchDebounce.stop();
    if (!m_searchQuery.isEmpty()) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
}

void PosCatalogue::leaveBarcodeMode()
{
    if (m_isBarcodeSearch) {
        m_isBarcodeSearch = false;
        emit searchStateChanged();
    }
}

void PosCatalogue::reloadFirstPage()
{
    // The page is set first because the load reads it as soon as it starts.
    setCurrentPage(1);
    detached(refreshDataWithFilters(), QStringLiteral("Error al refrescar items"));
}

// ---- tabs -------------------------------------------------------------------------

void PosCatalogue::setCurrentTabIndex(int index)
{
    // The favourites tab has the highest index, so it is the upper bound. Choosing the current tab
    // again does not reload it.
    if (index < 0 || index > FavoritesTab || index == m_currentTabIndex)
        return;
    m_currentTabIndex = index;
    emit currentTabIndexChanged();
    detached(openTab(index), QStringLiteral("Error al abrir pestaña"));
}

// The positions of the products and categories tabs come from the settings, so they are compared
// at run time. An index that is neither favourites nor categories opens the products.
QCoro::Task<void> PosCatalogue::openTab(int index)
{
    if (index == FavoritesTab)
        co_await m_owner->favorites()->openFavoritesTab();
    else if (index == m_owner->settings()->categoriesTabIndex())
        co_await openCategoriesTab();
    else
        co_await openProductsTab();
}

QCoro::Task<void> PosCatalogue::openProductsTab()
{
    QPointer<PosCatalogue> self(this);
    try {
        PosSupport::itemRepository()->clearFiltersForPos();
        setIsCategorySelected(false);
        m_selectedCategory = PosSupport::AllCategories;
        // Sent by hand because setIsCategorySelected stays silent when the flag was already false,
        // although the category name may have changed.
        emit searchStateChanged();
        setCurrentPage(1);
        co_await refreshDataWithFilters();
        // The wait may outlive this object, so it is checked before the signal is sent.
        if (!self)
            co_return;
        emit searchFieldFocusRequested();
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al abrir tab productos: "));
    }
}

QCoro::Task<void> PosCatalogue::openCategoriesTab()
{
    try {
        PosSupport::itemRepository()->clearFiltersForPos();
        // Items are loaded here only when a category, a search text or a scan narrows them; the
        // bare category grid needs no item load.
        if (m_isCategorySelected || !m_searchQuery.isEmpty() || m_isBarcodeSearch)
            co_await refreshDataWithFilters();
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al abrir tab categorías: "));
    }
}

// ---- search -----------------------------------------------------------------------

void PosCatalogue::setSearchQuery(const QString &text)
{
    // True while the field holds typed text that has not been entered. fieldHolds, onLineAdded and
    // onUnitChooserOpened rely on it to avoid wiping or selecting what the cashier is still
    // typing.
    m_typingInSearch = !text.isEmpty();
    PosSupport::typeDebounced(this, m_searchQuery, text, &PosCatalogue::searchQueryChanged, m_searchDebounce,
                  m_owner->timings().searchDebounce);
}

void PosCatalogue::onSearchDebounced()
{
    // Emptying the field also ends a barcode search, so the next words are matched as ordinary
    // text.
    if (m_searchQuery.isEmpty())
        leaveBarcodeMode();
    if (itemsShown())
        reloadFirstPage();
    else
        detached(m_owner->categoryList()->searchCategories(m_searchQuery), QStringLiteral("Error al buscar categorías"));
}

// ---- item loads ---------------------------------------------------------------------

QCoro::Task<void> PosCatalogue::firstItemLoad()
{
    const bool alive = co_await PosSupport::awaitLogged(this, PosSupport::itemRepository()->refreshForPos(),
                                                        QStringLiteral("Error al refrescar items: "));
    // A filtered refresh started meanwhile lowers the loading flag itself when it ends; lowering
    // it here would hide that load.
    if (alive && m_itemRefreshCount == 0)
        setLoadingItems(false);
}

// Starts one item load and waits for it. It returns false only when this object was destroyed
// during the wait, after which callers must not touch members; a load that failed is logged and
// still returns true. A quiet load does not raise the loading flag.
QCoro::Task<bool> PosCatalogue::loadItems(bool withFilters, bool quiet)
{
    if (!quiet)
        setLoadingItems(true);
    // Numbers the loads so that a late, older one cannot claim the screen. If load 1 for "ca" ends
    // after load 2 for "cafe", 1 differs from 2 and the shown query stays "cafe".
    const quint64 serial = ++m_itemLoadSerial;
    // A copy, because the member may change while the page is awaited.
    const QString query = m_searchQuery;
    std::optional<QCoro::Task<void>> load;
    try {
        auto repo = PosSupport::itemRepository();
        std::optional<QString> search = query;
        if (withFilters) {
            // The chosen category and the branch's warehouse, afresh.
            repo->clearFiltersForPos();
            if (m_isCategorySelected && m_selectedCategory != PosSupport::AllCategories) {
                // A category without a remote id filters on a null value; a name that is not found
                // sets no category filter at all.
                if (const auto remoteId = categoryRemoteId(m_selectedCategory, true))
                    repo->setFilterForPos(QStringLiteral("category_id"), *remoteId ? QVariant(**remoteId) : QVariant());
            }
            const PosScreenSettings *settings = m_owner->settings();
            if (settings->searchItemsWarehouse())
                repo->setFilterForPos(QStringLiteral("warehouse_id"), settings->establishmentId());
            search = PosSupport::noneWhenEmpty(query);
        } else if (m_selectedCategory != PosSupport::AllCategories) {
            if (const auto remoteId = categoryRemoteId(m_selectedCategory, false))
                repo->setFilter(*remoteId ? QVariant(**remoteId) : QVariant());
        }
        // Set before the request is made, since onItemsPage uses it to tell which query a page
        // answers.
        m_requestedItemQuery = query;
        load.emplace(repo->refreshForPos(m_currentPage, ItemsPageSize, search));
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al refrescar items: "));
    }
    // The page is awaited through a wait that goes with this frame.
    if (load) {
        const bool alive =
            co_await PosSupport::awaitLogged(this, std::move(*load), QStringLiteral("Error al refrescar items: "));
        if (!alive)
            co_return false;
    }
    if (serial == m_itemLoadSerial)
        m_shownItemQuery = query;
    co_return true;
}

QCoro::Task<void> PosCatalogue::refreshDataWithFilters()
{
    // Counts overlapping refreshes so that the loading flag falls with the last of them: two at
    // once go 1, 2, 1, 0, and only the 0 lowers it.
    ++m_itemRefreshCount;
    const bool alive = co_await loadItems(true);
    // The object is gone, and the counter with it, so nothing may be touched after this.
    if (!alive)
        co_return;
    m_itemRefreshCount = std::max(0, m_itemRefreshCount - 1);
    if (m_itemRefreshCount == 0)
        setLoadingItems(false);
}

QCoro::Task<void> PosCatalogue::refreshData()
{
    const bool alive = co_await loadItems(false);
    if (alive)
        setLoadingItems(false);
}

QCoro::Task<void> PosCatalogue::refreshSection()
{
    setLoadingItems(true);
    const bool alive =
        co_await PosSupport::awaitLogged(this, refreshDataWithFilters(), QStringLiteral("Error al refrescar items: "));
    if (alive && m_itemRefreshCount == 0)
        setLoadingItems(false);
}

QCoro::Task<void> PosCatalogue::reloadShownItems()
{
    try {
        // The quiet form shows no loading state and leaves the refresh counter alone, so a
        // background reading is not taken for a load of the cashier's own.
        co_await loadItems(true, true);
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al refrescar items: "));
    }
}

// Reads again whatever list is on screen: favourites, items or the category grid. A barcode search
// counts as items, whichever tab it was started from.
QCoro::Task<void> PosCatalogue::reloadShownPage()
{
    if (m_currentTabIndex == FavoritesTab)
        co_await m_owner->favorites()->reloadShownFavorites();
    else if (itemsShown() || m_isBarcodeSearch)
        co_await reloadShownItems();
    else
        co_await m_owner->categoryList()->reloadShownCategories();
}

void PosCatalogue::refreshItems()
{
    detached(refreshSection(), QStringLiteral("Error al refrescar items"));
}

void PosCatalogue::changePage(int page)
{
    // Also refuses any page while the total is 0, and the current page, which would only load the
    // same rows again.
    if (page < 1 || page > m_totalPages || page == m_currentPage)
        return;
    setCurrentPage(page);
    emit itemsScrollToTopRequested();
    if (m_currentTabIndex == FavoritesTab)
        detached(m_owner->favorites()->openFavoritesTab(page), QStringLiteral("Error al abrir tab favoritos"));
    else
        detached(refreshDataWithFilters(), QStringLiteral("Error al refrescar items"));
}

void PosCatalogue::selectCategory(const QString &name)
{
    // The name is stored before the flag changes, so listeners to that change already read the new
    // category.
    m_selectedCategory = name;
    setIsCategorySelected(true);
    // Needed when moving from one category to another: the flag stays true, so
    // setIsCategorySelected sends nothing.
    emit searchStateChanged();
    // Cleared before the reload, because the load takes its search text from the field and would
    // otherwise look for the old words inside the category.
    clearSearchText();
    reloadFirstPage();
    emit searchFieldFocusRequested();
}

void PosCatalogue::resetCategorySelection()
{
    setIsCategorySelected(false);
    clearSearchText();
    setCurrentPage(1);
    detached(m_owner->categoryList()->refreshCategories(), QStringLiteral("Error al refrescar categorías"));
}

void PosCatalogue::redrawItems()
{
    m_items->setItems(m_items->items());
}

// Puts the search state back to its start without loading anything; the caller decides when the
// list is read again.
void PosCatalogue::resetAfterSale()
{
    setIsCategorySelected(false);
    clearSearchText();
    m_isBarcodeSearch = false;
    emit searchStateChanged();
    setCurrentPage(1);
}

void PosCatalogue::clearItemSearch()
{
    // The timer is stopped first so that a pending search cannot run besides the one started
    // below.
    m_searchDebounce.stop();
    leaveBarcodeMode();
    clearSearchText();
    if (itemsShown())
        reloadFirstPage();
    else
        detached(m_owner->categoryList()->searchCategories(QString()), QStringLiteral("Error al buscar categorías"));
}

void PosCatalogue::goHome()
{
    if (!m_isBarcodeSearch) {
        resetCategorySelection();
        return;
    }
    m_searchDebounce.stop();
    leaveBarcodeMode();
    clearSearchText();
    detached(m_owner->categoryList()->refreshCategories(), QStringLiteral("Error al refrescar categorías"));
}

// ---- barcode ----------------------------------------------------------------------

void PosCatalogue::handleBarcodeScan()
{
    detached(handleBarcodeScanTask(), QStringLiteral("Error al escanear"));
}

QCoro::Task<void> PosCatalogue::handleBarcodeScanTask()
{
    QPointer<PosCatalogue> self(this);
    const auto code = co_await CodeScan::ask(CodeScan::Kind::Barcode);
    // The screen may be closed while the scanner is open, and a scan may end without a code;
    // either way nothing is searched.
    if (!self || !code || code->isEmpty())
        co_return;
    co_await applyScannedCode(*code);
}

QCoro::Task<void> PosCatalogue::applyScannedCode(QString code)
{
    if (code.isEmpty())
        co_return;
    // The favourites have their own search, so the code goes there and the item search state stays
    // as it was.
    if (m_currentTabIndex == FavoritesTab) {
        co_await m_owner->favorites()->searchFavoritesTask(code);
        co_return;
    }
    m_isBarcodeSearch = true;
    emit searchStateChanged();
    m_searchDebounce.stop();
    // The text is written directly and not through setSearchQuery, which would start the debounce
    // and mark the field as being typed in. The load below runs at once instead.
    if (m_searchQuery != code) {
        m_searchQuery = code;
        emit searchQueryChanged();
    }
    setCurrentPage(1);
    co_await refreshDataWithFilters();
}

// ---- Enter in the search field -----------------------------------------------------

QCoro::Task<std::optional<Item>> PosCatalogue::findItemByCode(QString code)
{
    const QString wanted = PosSupport::folded(code.trimmed());
    if (wanted.isEmpty())
        co_return std::nullopt;
    auto repo = PosSupport::itemRepository();
    const QString context = ItemRepository::PosCodeContext;
    repo->clearFiltersForContext(context);
    const PosScreenSettings *settings = m_owner->settings();
    if (settings->searchItemsWarehouse())
        repo->setFilterForContext(QStringLiteral("warehouse_id"), settings->establishmentId(), context);
    const auto page = co_await repo->getPage(1, ItemsPageSize, context, code.trimmed());
    // A barcode wins over an internal code that happens to read the same.
    for (const Item &item : page.data)
        if (item.barcode && PosSupport::folded(*item.barcode) == wanted)
            co_return item;
    for (const Item &item : page.data)
        if (item.internalId && PosSupport::folded(*item.internalId) == wanted)
            co_return item;
    co_return std::nullopt;
}

void PosCatalogue::searchEntered(const QString &text, int highlightedRow)
{
    detached(searchEnteredTask(text, highlightedRow), QStringLiteral("Error al buscar el producto"));
}

// The text is taken by value because the task goes on after the signal handler that started it has
// returned.
QCoro::Task<void> PosCatalogue::searchEnteredTask(QString text, int highlightedRow)
{
    m_typingInSearch = false;
    // What was entered (a code or a word) stays on screen while it is
    // answered, selected: the next scan replaces it rather than joining it.
    if (!text.trimmed().isEmpty())
        emit searchTextSelectRequested();
    co_await enterInTurn(text, highlightedRow, false);
}

void PosCatalogue::enterCodesTypedInChooser(const QStringList &codes)
{
    // The whole batch is listed before the first task starts, since each task removes its own code
    // when its turn comes, and a chooser opened by one shows those still waiting.
    m_codesFromChooser += codes;
    for (const QString &code : codes)
        detached(enterInTurn(code, -1, true), QStringLiteral("Error al buscar el producto"));
}

// Answers entries strictly in the order they were made, even when a later lookup would be quicker.
// Each takes the next number from m_entries and waits until that many entries have been answered,
// so fast scans reach the cart in sequence.
QCoro::Task<void> PosCatalogue::enterInTurn(QString text, int highlightedRow, bool typedInChooser)
{
    QPointer<PosCatalogue> self(this);
    co_await Turn{this, m_entries++};
    try {
        if (typedInChooser)
            co_await answerCodeTypedInChooser(text);
        else
            co_await answerEntry(text, highlightedRow);
    } catch (...) {
        // The error stops here so that finishEntry still runs; if it were skipped, the entries
        // behind this one would wait for ever.
        PosSupport::logError(QStringLiteral("Error al buscar el producto: "));
    }
    if (self)
        finishEntry();
}

// Hands the turn on by number: when entry 0 ends, the count becomes 1 and the waiter stored under
// 1 is resumed. With nobody waiting, the handle is null and nothing happens. The resume goes
// through the event loop, so the next entry does not run inside the frame of the one that is
// ending.
void PosCatalogue::finishEntry()
{
    const quint64 next = ++m_answeredEntries;
    QMetaObject::invokeMethod(this, [this, next] {
        if (const std::coroutine_handle<> waiter = m_turnWaiters.take(next))
            waiter.resume();
    }, Qt::QueuedConnection);
}

QString PosCatalogue::tabSearchText() const
{
    return m_currentTabIndex == FavoritesTab ? m_owner->favorites()->favoriteSearchQuery() : m_searchQuery;
}

// True when the field still shows this code and nothing was typed since, which is the condition
// for clearing it without losing newer text. The code must be passed trimmed.
bool PosCatalogue::fieldHolds(const QString &code) const
{
    return !m_typingInSearch && tabSearchText().trimmed() == code;
}

// Reports a failed lookup apart from an empty one, so that callers do not announce "not found" for
// a code that could not be checked. The error has already been shown when this returns.
QCoro::Task<PosCatalogue::CodeLookup> PosCatalogue::lookUpEnteredCode(QString code)
{
    QPointer<PosCatalogue> self(this);
    CodeLookup lookup;
    try {
        lookup.item = co_await findItemByCode(code);
    } catch (...) {
        lookup.failed = true;
        const QString error = Logger::describeCurrentException();
        Logger::shared()->error(QStringLiteral("Error al buscar el producto: ") + error);
        if (self)
            showSearchError(QStringLiteral("Error al buscar el producto: ") + error);
    }
    co_return lookup;
}

QCoro::Task<void> PosCatalogue::answerCodeTypedInChooser(QString code)
{
    QPointer<PosCatalogue> self(this);
    // Its turn: it no longer waits (a chooser it opens shows those after it).
    m_codesFromChooser.removeOne(code);
    const CodeLookup found = co_await lookUpEnteredCode(code);
    if (!self || found.failed)
        co_return;
    if (found.item)
        co_await m_owner->itemPicker()->quickAddToCartFromTableTask(*found.item);
    else
        showSearchError(QStringLiteral("Producto no encontrado"));
}

// Text being typed while entries are still waiting is moved from the search field to the chooser
// that has just opened. The text is read before the field is cleared, and the typing flag is
// lowered because the typing goes on in the chooser.
void PosCatalogue::onUnitChooserOpened()
{
    m_owner->unitChooser()->showCodesAhead(m_codesFromChooser);
    const bool typing = m_typingInSearch;
    m_typingInSearch = false;
    const QString typed = tabSearchText();
    if (!typing || !entriesWaiting() || typed.isEmpty())
        return;
    clearSearchAfterCode();
    m_owner->unitChooser()->holdTyped(typed);
}

void PosCatalogue::takeBackTypedText(const QString &text)
{
    if (m_currentTabIndex == FavoritesTab)
        m_owner->favorites()->setFavoriteSearchQuery(text);
    else
        setSearchQuery(text);
    // Set last, because setSearchQuery lowers the flag when the text is empty.
    m_typingInSearch = true;
}

void PosCatalogue::onLineAdded()
{
    // Selecting the text now would make the cashier's next key replace the code being typed.
    if (m_typingInSearch && entriesWaiting())
        return;
    emit searchTextSelectRequested();
}

// Tries the readings of an entry from surest to loosest: an exact code, then the highlighted row,
// then a "not found" for digits, and last a search for words. An empty text skips the lookup, so
// Enter in an empty field can still add the highlighted row.
QCoro::Task<void> PosCatalogue::answerEntry(QString text, int highlightedRow)
{
    QPointer<PosCatalogue> self(this);
    const QString code = text.trimmed();
    if (!code.isEmpty()) {
        const CodeLookup found = co_await lookUpEnteredCode(code);
        if (!self || found.failed)
            co_return;
        if (found.item) {
            // The lookup took time; if the cashier has begun another text meanwhile, it stays in
            // the field.
            if (fieldHolds(code))
                clearSearchAfterCode();
            co_await m_owner->itemPicker()->quickAddToCartFromTableTask(*found.item);
            co_return;
        }
    }

    PosFavorites *favorites = m_owner->favorites();
    const bool onFavourites = m_currentTabIndex == FavoritesTab;
    // The rows on screen answer the text typed only once its search ran.
    const bool pending = onFavourites ? favorites->isSearchPending()
                                      : (m_searchDebounce.isActive() || text != m_searchQuery
                                         || m_shownItemQuery != m_searchQuery);
    // A row counts only when the rows answer the entered text. If "cafe" is entered while the rows
    // are still those of "ca", the entry is pending and the row is not added, as it may be a
    // different product.
    if (!onFavourites && isProductsTab() && !pending && highlightedRow >= 0
        && highlightedRow < m_filteredItems->rowCount()) {
        co_await m_owner->itemPicker()->quickAddToCartFromTableTask(m_filteredItems->items().at(highlightedRow));
        co_return;
    }
    if (looksLikeScannedCode(code)) {
        showSearchError(QStringLiteral("Producto no encontrado"));
        if (fieldHolds(code))
            emit searchCodeNotFound();
        co_return;
    }
    if (!pending)
        co_return;
    // Words: searched now rather than after the debounce.
    if (onFavourites) {
        favorites->searchNow();
    } else {
        // Stopped before the search is run by hand, or the timer would run it a second time.
        m_searchDebounce.stop();
        onSearchDebounced();
    }
}

void PosCatalogue::clearSearchAfterCode()
{
    if (m_currentTabIndex == FavoritesTab) {
        m_owner->favorites()->clearSearchAfterCode();
        return;
    }
    // Read before clearSearchText stops the timer; afterwards an active timer could no longer be
    // told from a search that has run.
    const bool searchRan = !m_searchDebounce.isActive();
    const bool hadText = !m_searchQuery.isEmpty();
    leaveBarcodeMode();
    clearSearchText();
    // Rows (or the category grid) searched for another text are searched
    // again for none.
    if (itemsShown() ? !m_shownItemQuery.isEmpty() : (hadText && searchRan))
        onSearchDebounced();
}

// ---- following the other devices (client mode) ------------------------------------------

void PosCatalogue::startFollowing()
{
    m_follow->watch();
}

void PosCatalogue::stopFollowing()
{
    m_follow->stop();
}

bool PosCatalogue::mayReadShownPage() const
{
    // Without a network link nothing can be read; the cashier's own load,
    // search or entry on the page shown brings that page itself.
    const auto connectivity = Container::findOrNull<ConnectivityService>();
    // A connectivity service that is not registered does not block the reading; only one that
    // reports no link does.
    if ((connectivity && !connectivity->isConnected()) || entriesWaiting())
        return false;
    if (m_currentTabIndex == FavoritesTab) {
        const PosFavorites *favorites = m_owner->favorites();
        return !favorites->isSearchPending() && !favorites->isLoadingFavorites();
    }
    if (m_searchDebounce.isActive())
        return false;
    // The counter covers filtered refreshes and the flag covers the other loads, so both have to
    // be clear.
    if (itemsShown() || m_isBarcodeSearch)
        return m_itemRefreshCount == 0 && !m_isLoadingItems;
    const PosCategoryList *categories = m_owner->categoryList();
    return !categories->isLoadingCategories() && !categories->isLoadingMoreCategories()
        && !categories->isLoadingPreviousCategories();
}

QCoro::Task<void> PosCatalogue::readShownPageAfresh()
{
    // Checked here to avoid covering the page for nothing, and again in reloadShownPageIfFree,
    // because the cashier may have started a search while this reading waited for its turn.
    if (!mayReadShownPage())
        co_return;
    QPointer<PosCatalogue> self(this);
    // What was read before is covered until this reading is shown; a
    // reading under way (the timer's, asked before the screen was left) is
    // older: this one waits for it and runs after it.
    ++m_afreshReadings;
    updateProperty(this, m_readingAfresh, true, &PosCatalogue::readingAfreshChanged);
    try {
        co_await readInTurn([this] { return reloadShownPageIfFree(); });
    } catch (...) {
        if (self)
            PosSupport::logError(QStringLiteral("Error al actualizar productos: "));
    }
    if (!self)
        co_return;
    // With two readings waiting, the first to end leaves 1 and the cover stays; the second leaves
    // 0 and lifts it.
    m_afreshReadings = std::max(0, m_afreshReadings - 1);
    if (m_afreshReadings == 0)
        updateProperty(this, m_readingAfresh, false, &PosCatalogue::readingAfreshChanged);
}

QCoro::Task<void> PosCatalogue::reloadShownPageIfFree()
{
    if (mayReadShownPage())
        co_await reloadShownPage();
}

QCoro::Task<void> PosCatalogue::followOtherDevices()
{
    if (!m_follow->shouldFollow())
        co_return;
    // Another reading runs or waits: it reads the page as newly as this one
    // would.
    if (m_pageReading || m_readingAfresh || !mayReadShownPage())
        co_return;
    QPointer<PosCatalogue> self(this);
    // Taken before the first wait, so no other reading can start between the check above and this
    // one. A reading from the timer is dropped when the turn is taken, whereas readInTurn queues.
    m_pageReading = true;
    try {
        co_await readHoldingTurn([this] { return reloadShownPage(); });
    } catch (...) {
        if (self)
            PosSupport::logError(QStringLiteral("Error al actualizar productos: "));
    }
}

// The function is taken by value so that it lives in this task's frame while it waits for the
// turn.
QCoro::Task<void> PosCatalogue::readInTurn(std::function<QCoro::Task<void>()> read)
{
    co_await ReadingTurn{this};
    m_pageReading = true;
    co_await readHoldingTurn(std::move(read));
}

// Runs a reading whose turn is already held and passes the turn on whether it succeeds or fails.
// The failure is kept and thrown again only afterwards; thrown at once, it would leave the waiting
// readings stuck.
QCoro::Task<void> PosCatalogue::readHoldingTurn(std::function<QCoro::Task<void>()> read)
{
    QPointer<PosCatalogue> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> reading = read();
        co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        passReadingTurn();
    if (failure)
        std::rethrow_exception(failure);
}

void PosCatalogue::passReadingTurn()
{
    // The turn is released only when nobody waits; otherwise it passes straight to the longest
    // waiting reading.
    if (m_readingWaiters.isEmpty()) {
        m_pageReading = false;
        return;
    }
    // The turn stays taken until the next reading has it: nothing else
    // starts in between.
    const std::coroutine_handle<> next = m_readingWaiters.takeFirst();
    // Resumed from the event loop, so the next reading starts after the one that is ending has
    // finished unwinding.
    QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
}
