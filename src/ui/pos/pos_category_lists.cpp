// The sale screen's categories with their pages and its favourites.

#include "pos_controller.h"
#include "pos_catalogue_support.h"

#include "core/coro_helpers.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>

// ---- categories ---------------------------------------------------------------------

QCoro::Task<void> PosController::loadCategoriesPage(int page, std::optional<QString> search)
{
    // A failed read throws through to the caller: searchCategories rethrows it after its clean-up,
    // the two paging tasks log it and end.
    co_await PosCatalogueSupport::categoryRepository()->refreshForPos(CategoriesPageSize, page, search);
}

QCoro::Task<void> PosController::refreshCategories()
{
    // The list starts again from "Todas", then the first page of the search.
    m_categories.clear();
    m_categories.append(PosCatalogueSupport::allCategories());
    co_await searchCategories(m_searchQuery);
}

QCoro::Task<void> PosController::searchCategories(QString text)
{
    QPointer<PosController> self(this);
    // Searches can overlap, so they are counted: with two running, the first to end takes the
    // count from 2 to 1 and the loading state stays; the second brings it to 0 and clears it.
    ++m_categoryRefreshCount;
    setLoadingCategories(true);
    m_categoryPage = m_firstCategoryPage = m_lastCategoryPage = 1;
    emit categoriesChanged();
    // The exception is held until the count and the loading state are put right, then rethrown. If
    // the controller is destroyed during the await, no member may be touched and the exception is
    // dropped.
    std::exception_ptr failure;
    try {
        co_await loadCategoriesPage(1, PosCatalogueSupport::noneWhenEmpty(text));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_categoryRefreshCount = std::max(0, m_categoryRefreshCount - 1);
    if (m_categoryRefreshCount == 0)
        setLoadingCategories(false);
    if (failure)
        std::rethrow_exception(failure);
}

void PosController::loadMoreCategories()
{
    detached(loadMoreCategoriesTask(), QStringLiteral("Error al cargar más categorías"));
}

QCoro::Task<void> PosController::loadMoreCategoriesTask()
{
    if (m_isLoadingMoreCategories || m_categoryPage >= m_categoryTotalPages)
        co_return;
    QPointer<PosController> self(this);
    m_isLoadingMoreCategories = true;
    emit loadingChanged();
    try {
        if (m_timings.loadMoreCategoriesDelay.count() > 0)
            co_await QCoro::sleepFor(m_timings.loadMoreCategoriesDelay);
        if (!self)
            co_return;
        // Worked out after the delay: if a search put m_categoryPage back to 1 during the wait,
        // page 2 is read, not the one after the old page.
        const int page = m_categoryPage + 1;
        co_await loadCategoriesPage(page, PosCatalogueSupport::noneWhenEmpty(m_searchQuery));
        if (!self)
            co_return;
        // Moves on only after a successful read; a failure on page 3 leaves m_categoryPage at 2,
        // so the next call asks for 3 again.
        m_categoryPage = m_lastCategoryPage = page;
        emit categoriesChanged();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al cargar más categorías: "));
    }
    if (!self)
        co_return;
    // Reached after success and after a logged failure alike; left set, the flag would block every
    // later load.
    m_isLoadingMoreCategories = false;
    emit loadingChanged();
}

void PosController::loadPreviousCategories()
{
    detached(loadPreviousCategoriesTask(), QStringLiteral("Error al cargar categorías anteriores"));
}

QCoro::Task<void> PosController::loadPreviousCategoriesTask()
{
    if (m_firstCategoryPage <= 1 || m_isLoadingPreviousCategories)
        co_return;
    QPointer<PosController> self(this);
    m_isLoadingPreviousCategories = true;
    emit loadingChanged();
    try {
        // Walks backwards from the first page held: 3 leads to 2. m_categoryPage stays as it is,
        // so loading forwards goes on from where it was.
        const int page = m_firstCategoryPage - 1;
        co_await loadCategoriesPage(page, PosCatalogueSupport::noneWhenEmpty(m_searchQuery));
        if (!self)
            co_return;
        emit categoriesScrollByRequested(120);
        m_firstCategoryPage = page;
        emit categoriesChanged();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al cargar categorías anteriores: "));
    }
    if (!self)
        co_return;
    m_isLoadingPreviousCategories = false;
    emit loadingChanged();
}

void PosController::categoriesScrolled(double fromTop, double fromEnd)
{
    // Each direction has its own flag, so a list short enough to be within 200 of both ends can
    // start both loads in one call.
    if (fromEnd <= 200 && m_categoryPage < m_categoryTotalPages && !m_isLoadingMoreCategories)
        loadMoreCategories();
    if (fromTop <= 200 && m_firstCategoryPage >= 2 && !m_isLoadingPreviousCategories)
        loadPreviousCategories();
}

// ---- favourites ----------------------------------------------------------------------

void PosController::favoritesFromItems()
{
    // An empty needle lets every favourite through; otherwise a match in the description, the
    // internal id or the barcode is enough. Only items already in m_items are looked at; nothing
    // is read from the repository.
    const QString needle = PosCatalogueSupport::folded(m_favoriteSearchQuery);
    QList<Item> out;
    for (const Item &item : m_items->items()) {
        if (!item.isFavorite)
            continue;
        if (!needle.isEmpty() && !PosCatalogueSupport::containsFolded(item.description, needle) && !PosCatalogueSupport::containsFolded(item.internalId, needle)
            && !PosCatalogueSupport::containsFolded(item.barcode, needle))
            continue;
        out.append(item);
    }
    m_favoriteItems->setItems(out);
}

QCoro::Task<void> PosController::loadInitialFavorites()
{
    QPointer<PosController> self(this);
    setLoadingFavorites(true);
    try {
        // The page arrives through the favourites' list (onFavoritesPage).
        auto repo = PosCatalogueSupport::itemRepository();
        const QString context = ItemRepository::PosFavoritesContext;
        // Filters still set in this context would narrow the favourites, so they are cleared
        // before is_favorite is set.
        repo->clearFiltersForContext(context);
        repo->setFilterForContext(QStringLiteral("is_favorite"), true, context);
        co_await repo->refreshData(context, 1, 10, std::nullopt);
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al cargar favoritos iniciales: "));
        if (!self)
            co_return;
        // Without the page, the favourites among the items already loaded stand in, still narrowed
        // by the current search text.
        favoritesFromItems();
    }
    if (!self)
        co_return;
    setLoadingFavorites(false);
}

void PosController::searchFavorites(const QString &text)
{
    detached(searchFavoritesTask(text), QStringLiteral("Error al buscar en favoritos"));
}

QCoro::Task<void> PosController::searchFavoritesTask(QString text)
{
    QPointer<PosController> self(this);
    // A debounce still waiting would start another search after this one.
    m_favoriteSearchDebounce.stop();
    if (m_favoriteSearchQuery != text) {
        // Stored before openFavoritesTab, which is given no text of its own.
        m_favoriteSearchQuery = text;
        emit favoriteSearchQueryChanged();
    }
    setLoadingFavorites(true);
    try {
        co_await openFavoritesTab();
    } catch (...) {
        PosCatalogueSupport::logError(QStringLiteral("Error al buscar en favoritos: "));
        if (!self)
            co_return;
        // Unlike favoritesFromItems, this fallback ignores the search text and shows every
        // favourite among the loaded items.
        QList<Item> favourites;
        for (const Item &item : m_items->items())
            if (item.isFavorite)
                favourites.append(item);
        m_favoriteItems->setItems(favourites);
    }
    if (!self)
        co_return;
    setLoadingFavorites(false);
}

QCoro::Task<void> PosController::refreshFavorites()
{
    m_favoriteSearchDebounce.stop();
    if (!m_favoriteSearchQuery.isEmpty()) {
        m_favoriteSearchQuery.clear();
        emit favoriteSearchQueryChanged();
    }
    // Nothing is caught here, so a failure reaches the caller.
    co_await openFavoritesTab();
}

