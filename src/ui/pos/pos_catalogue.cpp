// The item side of the sale screen: tabs, the item pages of the "pos" list,
// the debounced search, barcode scans and the section refreshes (categories
// with their pages and the favourites are in pos_category_lists.cpp).

#include "pos_controller.h"
#include "pos_catalogue_support.h"

#include "ui/scanner/scanner_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/ui_messages.h"
#include "local/search_fold.h"
#include "remote/category_repository.h"
#include "remote/item_repository.h"

#include <QCoroTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

// ---- list streams -----------------------------------------------------------------

void PosController::onItemsPage(const QList<Item> &items, qint64 totalCount)
{
    m_items->setItems(items);
    // The paging shown is that of the tab's own list: the favourites' on
    // their tab.
    if (m_currentTabIndex != 2) {
        m_totalItems = int(totalCount);
        m_totalPages = int(std::ceil(double(totalCount) / ItemsPageSize));
    }
    emit itemsPageChanged();
    applyLocalFilters();
}

void PosController::onFavoritesPage(const QList<Item> &items, qint64 totalCount)
{
    m_favoriteItems->setItems(items);
    if (m_currentTabIndex == 2) {
        m_totalItems = int(totalCount);
        m_totalPages = int(std::ceil(double(totalCount) / ItemsPageSize));
        emit itemsPageChanged();
    }
}

void PosController::applyLocalFilters()
{
    std::optional<qint64> categoryRemoteId;
    bool categoryFound = false;
    for (const Category &c : m_categories) {
        if (c.name == m_selectedCategory) {
            categoryRemoteId = c.remoteId;
            categoryFound = true;
            break;
        }
    }
    const bool all = m_selectedCategory == AllCategories;
    const QString needle = PosCatalogueSupport::folded(m_searchQuery);
    QList<Item> out;
    for (const Item &item : m_items->items()) {
        if (!all) {
            if (!categoryFound || item.categoryId != categoryRemoteId)
                continue;
        }
        if (!needle.isEmpty()) {
            const bool match = PosCatalogueSupport::containsFolded(item.barcode, needle)
                               || (!m_isBarcodeSearch
                                   && (PosCatalogueSupport::containsFolded(item.description, needle) || PosCatalogueSupport::containsFolded(item.internalId, needle)));
            if (!match)
                continue;
        }
        out.append(item);
    }
    m_filteredItems->setItems(out);
}

void PosController::onCategoriesPage(const QList<Category> &categories, qint64 totalCount)
{
    QList<Category> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Category &a, const Category &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    m_categories.clear();
    m_categories.append(PosCatalogueSupport::allCategories());
    m_categories.append(sorted);
    m_categoryTotalPages = int(std::ceil(double(totalCount) / CategoriesPageSize));
    if (m_categoryRefreshCount == 0)
        setLoadingCategories(false);
    m_isLoadingMoreCategories = false;
    emit loadingChanged();
    emit categoriesChanged();
}

QVariantList PosController::categoriesList() const
{
    QVariantList out;
    for (const Category &c : m_categories)
        out.append(QVariantMap{{QStringLiteral("id"), c.id.value_or(-1)},
                               {QStringLiteral("remoteId"), c.remoteId.value_or(-1)},
                               {QStringLiteral("name"), c.name}});
    return out;
}

// ---- flags ----------------------------------------------------------------------

void PosController::setLoadingItems(bool value)
{
    if (m_isLoadingItems == value)
        return;
    m_isLoadingItems = value;
    emit loadingChanged();
}

void PosController::setLoadingFavorites(bool value)
{
    if (m_isLoadingFavorites == value)
        return;
    m_isLoadingFavorites = value;
    emit loadingChanged();
}

void PosController::setLoadingCategories(bool value)
{
    if (m_isLoadingCategories == value)
        return;
    m_isLoadingCategories = value;
    emit loadingChanged();
}

void PosController::setIsCategorySelected(bool value)
{
    if (m_isCategorySelected == value)
        return;
    m_isCategorySelected = value;
    emit searchStateChanged();
    if (!value) {
        // Leaving a category empties the favourites search.
        m_favoriteSearchDebounce.stop();
        if (!m_favoriteSearchQuery.isEmpty()) {
            m_favoriteSearchQuery.clear();
            emit favoriteSearchQueryChanged();
        }
    }
}

// ---- tabs -------------------------------------------------------------------------

void PosController::setCurrentTabIndex(int index)
{
    if (index < 0 || index > 2 || index == m_currentTabIndex)
        return;
    m_currentTabIndex = index;
    emit currentTabIndexChanged();
    detached(openTab(index), QStringLiteral("Error al abrir pestaña"));
}

QCoro::Task<void> PosController::openTab(int index)
{
    if (index == 2)
        co_await openFavoritesTab();
    else if (index == categoriesTabIndex())
        co_await openCategoriesTab();
    else
        co_await openProductsTab();
}

QCoro::Task<void> PosController::openProductsTab()
{
    QPointer<PosController> self(this);
    try {
        PosCatalogueSupport::itemRepository()->clearFiltersForPos();
        setIsCategorySelected(false);
        m_selectedCategory = AllCategories;
        emit searchStateChanged();
        m_currentPage = 1;
        emit itemsPageChanged();
        co_await refreshDataWithFilters();
        if (!self)
            co_return;
        emit searchFieldFocusRequested();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al abrir tab productos: "));
    }
}

QCoro::Task<void> PosController::openCategoriesTab()
{
    try {
        PosCatalogueSupport::itemRepository()->clearFiltersForPos();
        if (m_isCategorySelected || !m_searchQuery.isEmpty() || m_isBarcodeSearch)
            co_await refreshDataWithFilters();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al abrir tab categorías: "));
    }
}

QCoro::Task<void> PosController::openFavoritesTab(std::optional<int> page)
{
    QPointer<PosController> self(this);
    try {
        setLoadingFavorites(true);
        auto repo = PosCatalogueSupport::itemRepository();
        const QString context = ItemRepository::PosFavoritesContext;
        repo->clearFiltersForContext(context);
        repo->setFilterForContext(QStringLiteral("is_favorite"), true, context);
        m_currentPage = page.value_or(1);
        emit itemsPageChanged();
        co_await repo->refreshData(context, m_currentPage, ItemsPageSize, PosCatalogueSupport::noneWhenEmpty(m_favoriteSearchQuery));
        if (!self)
            co_return;
        setLoadingFavorites(false);
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al abrir tab favoritos: "));
        if (!self)
            co_return;
        setLoadingFavorites(false);
    }
}

// ---- search -----------------------------------------------------------------------

void PosController::setSearchQuery(const QString &text)
{
    if (text == m_searchQuery)
        return;
    m_searchQuery = text;
    emit searchQueryChanged();
    m_searchDebounce.setInterval(int(m_timings.searchDebounce.count()));
    m_searchDebounce.start();
}

void PosController::onSearchDebounced()
{
    if (m_searchQuery.isEmpty() && m_isBarcodeSearch) {
        m_isBarcodeSearch = false;
        emit searchStateChanged();
    }
    if (isProductsTab() || m_isCategorySelected) {
        m_currentPage = 1;
        emit itemsPageChanged();
        detached(refreshDataWithFilters(), QStringLiteral("Error al refrescar items"));
    } else {
        detached(searchCategories(m_searchQuery), QStringLiteral("Error al buscar categorías"));
    }
}

void PosController::setFavoriteSearchQuery(const QString &text)
{
    if (text == m_favoriteSearchQuery)
        return;
    m_favoriteSearchQuery = text;
    emit favoriteSearchQueryChanged();
    m_favoriteSearchDebounce.setInterval(int(m_timings.favoriteSearchDebounce.count()));
    m_favoriteSearchDebounce.start();
}

void PosController::onFavoriteSearchDebounced()
{
    detached(openFavoritesTab(), QStringLiteral("Error al abrir tab favoritos"));
}

// ---- item loads ---------------------------------------------------------------------

QCoro::Task<void> PosController::refreshDataWithFilters()
{
    QPointer<PosController> self(this);
    ++m_itemRefreshCount;
    setLoadingItems(true);
    const quint64 serial = ++m_itemLoadSerial;
    const QString query = m_searchQuery;
    try {
        auto repo = PosCatalogueSupport::itemRepository();
        repo->clearFiltersForPos();
        if (m_isCategorySelected && m_selectedCategory != AllCategories) {
            const QString wanted = m_selectedCategory.trimmed().toLower();
            for (const Category &c : m_categories) {
                if (c.name.trimmed().toLower() == wanted) {
                    repo->setFilterForPos(QStringLiteral("category_id"),
                                          c.remoteId ? QVariant(*c.remoteId) : QVariant());
                    break;
                }
            }
        }
        if (m_searchItemsWarehouse)
            repo->setFilterForPos(QStringLiteral("warehouse_id"), m_establishmentId);
        co_await repo->refreshForPos(m_currentPage, ItemsPageSize, PosCatalogueSupport::noneWhenEmpty(query));
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al refrescar items: "));
    }
    if (!self)
        co_return;
    if (serial == m_itemLoadSerial)
        m_shownItemQuery = query;
    m_itemRefreshCount = std::max(0, m_itemRefreshCount - 1);
    if (m_itemRefreshCount == 0)
        setLoadingItems(false);
}

QCoro::Task<void> PosController::refreshData()
{
    QPointer<PosController> self(this);
    setLoadingItems(true);
    const quint64 serial = ++m_itemLoadSerial;
    const QString query = m_searchQuery;
    try {
        auto repo = PosCatalogueSupport::itemRepository();
        if (m_selectedCategory != AllCategories) {
            for (const Category &c : m_categories) {
                if (c.name == m_selectedCategory) {
                    repo->setFilter(c.remoteId ? QVariant(*c.remoteId) : QVariant());
                    break;
                }
            }
        }
        co_await repo->refreshForPos(m_currentPage, ItemsPageSize, query);
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al refrescar items: "));
    }
    if (!self)
        co_return;
    if (serial == m_itemLoadSerial)
        m_shownItemQuery = query;
    setLoadingItems(false);
}

void PosController::changePage(int page)
{
    if (page < 1 || page > m_totalPages || page == m_currentPage)
        return;
    m_currentPage = page;
    emit itemsPageChanged();
    emit itemsScrollToTopRequested();
    if (m_currentTabIndex == 2)
        detached(openFavoritesTab(page), QStringLiteral("Error al abrir tab favoritos"));
    else
        detached(refreshDataWithFilters(), QStringLiteral("Error al refrescar items"));
}

void PosController::selectCategory(const QString &name)
{
    m_selectedCategory = name;
    setIsCategorySelected(true);
    emit searchStateChanged();
    m_searchDebounce.stop();
    if (!m_searchQuery.isEmpty()) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
    m_currentPage = 1;
    emit itemsPageChanged();
    detached(refreshDataWithFilters(), QStringLiteral("Error al refrescar items"));
    emit searchFieldFocusRequested();
}

void PosController::resetCategorySelection()
{
    setIsCategorySelected(false);
    m_searchDebounce.stop();
    if (!m_searchQuery.isEmpty()) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
    m_currentPage = 1;
    emit itemsPageChanged();
    detached(refreshCategories(), QStringLiteral("Error al refrescar categorías"));
}

// ---- barcode ----------------------------------------------------------------------

void PosController::handleBarcodeScan()
{
    detached(handleBarcodeScanTask(), QStringLiteral("Error al escanear"));
}

QCoro::Task<void> PosController::handleBarcodeScanTask()
{
    QPointer<PosController> self(this);
    const auto code = co_await ScannerController::scan(ScannerController::Kind::Barcode);
    if (!self || !code || code->isEmpty())
        co_return;
    co_await applyScannedCode(*code);
}

QCoro::Task<void> PosController::applyScannedCode(QString code)
{
    if (code.isEmpty())
        co_return;
    if (m_currentTabIndex == 2) {
        co_await searchFavoritesTask(code);
        co_return;
    }
    m_isBarcodeSearch = true;
    emit searchStateChanged();
    m_searchDebounce.stop();
    if (m_searchQuery != code) {
        m_searchQuery = code;
        emit searchQueryChanged();
    }
    m_currentPage = 1;
    emit itemsPageChanged();
    co_await refreshDataWithFilters();
}

// ---- Enter in the search field -----------------------------------------------------

namespace {

// A code as a scanner types it (and as no product name reads): digits only.
bool looksLikeScannedCode(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

void showSearchError(const QString &message)
{
    detached(showCustomSnackbar(message, SnackbarType::error), QStringLiteral("Error mostrando mensaje"));
}

} // namespace

QCoro::Task<std::optional<Item>> PosController::findItemByCode(QString code)
{
    const QString wanted = PosCatalogueSupport::folded(code.trimmed());
    if (wanted.isEmpty())
        co_return std::nullopt;
    auto repo = PosCatalogueSupport::itemRepository();
    const QString context = ItemRepository::PosCodeContext;
    repo->clearFiltersForContext(context);
    if (m_searchItemsWarehouse)
        repo->setFilterForContext(QStringLiteral("warehouse_id"), m_establishmentId, context);
    const auto page = co_await repo->getPage(1, ItemsPageSize, context, code.trimmed());
    // A barcode wins over an internal code that happens to read the same.
    for (const Item &item : page.data)
        if (item.barcode && PosCatalogueSupport::folded(*item.barcode) == wanted)
            co_return item;
    for (const Item &item : page.data)
        if (item.internalId && PosCatalogueSupport::folded(*item.internalId) == wanted)
            co_return item;
    co_return std::nullopt;
}

void PosController::searchEntered(const QString &text, int highlightedRow)
{
    detached(searchEnteredTask(text, highlightedRow), QStringLiteral("Error al buscar el producto"));
}

QCoro::Task<void> PosController::searchEnteredTask(QString text, int highlightedRow)
{
    QPointer<PosController> self(this);
    const QString code = text.trimmed();
    if (!code.isEmpty()) {
        std::optional<Item> found;
        try {
            found = co_await findItemByCode(code);
        } catch (...) {
            const QString error = Logger::describeCurrentException();
            Logger::shared()->error(QStringLiteral("Error al buscar el producto: ") + error);
            if (self)
                showSearchError(QStringLiteral("Error al buscar el producto: ") + error);
            co_return;
        }
        if (!self)
            co_return;
        if (found) {
            clearSearchAfterCode();
            co_await quickAddToCartFromTableTask(*found);
            co_return;
        }
    }

    const bool favourites = m_currentTabIndex == 2;
    // The rows on screen answer the text typed only once its search ran.
    const bool pending = favourites ? m_favoriteSearchDebounce.isActive()
                                    : (m_searchDebounce.isActive() || text != m_searchQuery
                                       || m_shownItemQuery != m_searchQuery);
    if (!favourites && isProductsTab() && !pending && highlightedRow >= 0
        && highlightedRow < m_filteredItems->rowCount()) {
        co_await quickAddToCartFromTableTask(m_filteredItems->items().at(highlightedRow));
        co_return;
    }
    if (looksLikeScannedCode(code)) {
        showSearchError(QStringLiteral("Producto no encontrado"));
        emit searchCodeNotFound();
        co_return;
    }
    if (!pending)
        co_return;
    // Words: searched now rather than after the debounce.
    if (favourites) {
        m_favoriteSearchDebounce.stop();
        onFavoriteSearchDebounced();
    } else {
        m_searchDebounce.stop();
        onSearchDebounced();
    }
}

void PosController::clearSearchAfterCode()
{
    if (m_currentTabIndex == 2) {
        m_favoriteSearchDebounce.stop();
        if (!m_favoriteSearchQuery.isEmpty()) {
            m_favoriteSearchQuery.clear();
            emit favoriteSearchQueryChanged();
            detached(openFavoritesTab(), QStringLiteral("Error al abrir tab favoritos"));
        }
        return;
    }
    const bool searchRan = !m_searchDebounce.isActive();
    const bool hadText = !m_searchQuery.isEmpty();
    m_searchDebounce.stop();
    if (m_isBarcodeSearch) {
        m_isBarcodeSearch = false;
        emit searchStateChanged();
    }
    if (hadText) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
    // Rows (or the category grid) searched for another text are searched
    // again for none.
    const bool itemsShown = isProductsTab() || m_isCategorySelected;
    if (itemsShown ? !m_shownItemQuery.isEmpty() : (hadText && searchRan))
        onSearchDebounced();
}

// ---- section refreshes --------------------------------------------------------------

QCoro::Task<void> PosController::refreshItemsSection()
{
    QPointer<PosController> self(this);
    setLoadingItems(true);
    try {
        co_await refreshDataWithFilters();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al refrescar items: "));
    }
    if (self && m_itemRefreshCount == 0)
        setLoadingItems(false);
}

QCoro::Task<void> PosController::refreshCategoriesSection()
{
    QPointer<PosController> self(this);
    setLoadingCategories(true);
    try {
        co_await refreshCategories();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al refrescar categorías: "));
    }
    if (self && m_categoryRefreshCount == 0)
        setLoadingCategories(false);
}

QCoro::Task<void> PosController::refreshFavoritesSection()
{
    QPointer<PosController> self(this);
    setLoadingFavorites(true);
    try {
        co_await refreshFavorites();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al refrescar favoritos: "));
    }
    if (self)
        setLoadingFavorites(false);
}

QCoro::Task<void> PosController::refreshAllSections()
{
    // Started together; completes when all three have.
    auto items = refreshItemsSection();
    auto categories = refreshCategoriesSection();
    auto favourites = refreshFavoritesSection();
    co_await items;
    co_await categories;
    co_await favourites;
}

void PosController::refreshAll()
{
    detached(refreshAllSections(), QStringLiteral("Error al refrescar secciones"));
}

std::optional<Item> PosController::findLoadedItem(qint64 itemId) const
{
    for (const PosItemListModel *model : {m_filteredItems, m_items, m_favoriteItems}) {
        const int row = model->indexOfItem(itemId);
        if (row >= 0)
            return model->items().at(row);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Item>> PosController::findItem(qint64 itemId)
{
    if (auto loaded = findLoadedItem(itemId))
        co_return loaded;
    co_return co_await PosCatalogueSupport::itemRepository()->getItemWithUnitTypesById(itemId, m_establishmentId);
}

void PosController::clearItemSearch()
{
    m_searchDebounce.stop();
    if (m_isBarcodeSearch) {
        m_isBarcodeSearch = false;
        emit searchStateChanged();
    }
    if (!m_searchQuery.isEmpty()) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
    if (m_isCategorySelected || isProductsTab()) {
        m_currentPage = 1;
        emit itemsPageChanged();
        detached(refreshDataWithFilters(), QStringLiteral("Error al refrescar items"));
    } else {
        detached(searchCategories(QString()), QStringLiteral("Error al buscar categorías"));
    }
}

void PosController::clearFavoriteSearch()
{
    detached(refreshFavorites(), QStringLiteral("Error al refrescar favoritos"));
}

void PosController::goHome()
{
    if (m_isBarcodeSearch) {
        m_searchDebounce.stop();
        m_isBarcodeSearch = false;
        emit searchStateChanged();
        if (!m_searchQuery.isEmpty()) {
            m_searchQuery.clear();
            emit searchQueryChanged();
        }
        detached(refreshCategories(), QStringLiteral("Error al refrescar categorías"));
        return;
    }
    resetCategorySelection();
}

void PosController::refreshItems()
{
    detached(refreshItemsSection(), QStringLiteral("Error al refrescar items"));
}

void PosController::refreshCategoriesList()
{
    detached(refreshCategoriesSection(), QStringLiteral("Error al refrescar categorías"));
}

void PosController::refreshFavoritesList()
{
    detached(refreshFavoritesSection(), QStringLiteral("Error al refrescar favoritos"));
}
