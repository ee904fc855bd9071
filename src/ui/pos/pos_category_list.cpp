// The sale screen's category grid with its pages.

#include "pos_category_list.h"
#include "pos_support.h"
#include "pos_controller.h"

#include "core/coro_helpers.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>

// Loads category pages and keeps the current one as rows sorted by name behind a fixed first
// entry. The cashier's loads go through loadCategoriesPage, which notes the page and search and
// asks the repository; the rows are set when onCategoriesPage is handed a page.
// reloadShownCategories reads the noted page itself and puts its rows in directly. Both paths
// share m_listVersion: loads and delivered pages raise it, and a quiet reload that finds it
// changed drops its answer.
PosCategoryList::PosCategoryList(PosController *owner) : QObject(owner), m_owner(owner) {}

void PosCategoryList::showRows(const QList<Category> &categories)
{
    QList<Category> sorted = categories;
    // The sort is stable, so names that differ only in case keep the order received, and an
    // unchanged page gives the same rows again, which reloadShownCategories relies on when it
    // compares.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Category &a, const Category &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    m_categories.clear();
    m_categories.append(PosSupport::allCategories());
    m_categories.append(sorted);
}

void PosCategoryList::onCategoriesPage(const QList<Category> &categories, qint64 totalCount)
{
    ++m_listVersion;
    showRows(categories);
    m_pages.setTotalFor(totalCount, CategoriesPageSize);
    // While a counted search is running the flag stays up; searchCategories lowers it when the
    // last one ends.
    if (m_categoryRefreshCount == 0)
        setLoadingCategories(false);
    m_pages.loadingMore = false;
    emit loadingChanged();
    emit categoriesChanged();
}

QVariantList PosCategoryList::categoriesList() const
{
    QVariantList out;
    for (const Category &c : m_categories)
        out.append(QVariantMap{{QStringLiteral("id"), c.id.value_or(-1)},
                               {QStringLiteral("remoteId"), c.remoteId.value_or(-1)},
                               {QStringLiteral("name"), c.name}});
    return out;
}

void PosCategoryList::setLoadingCategories(bool value)
{
    updateProperty(this, m_isLoadingCategories, value, &PosCategoryList::loadingChanged);
}

QCoro::Task<void> PosCategoryList::loadCategoriesPage(int page, std::optional<QString> search)
{
    // Raised before the request goes out, so a quiet reload already in flight is dropped even if
    // it answers first.
    ++m_listVersion;
    m_shownPage = page;
    m_shownSearch = search;
    co_await PosSupport::categoryRepository()->refreshForPos(CategoriesPageSize, page, search);
}

QCoro::Task<void> PosCategoryList::refreshCategories()
{
    m_categories.clear();
    m_categories.append(PosSupport::allCategories());
    co_await searchCategories(m_owner->catalogue()->searchQuery());
}

QCoro::Task<void> PosCategoryList::searchCategories(QString text)
{
    // Searches can overlap, so they are counted: with two running, the first to end leaves 1 and
    // the loading state stays; the second leaves 0 and clears it.
    ++m_categoryRefreshCount;
    setLoadingCategories(true);
    m_pages.showOnly(1);
    emit categoriesChanged();
    OwnedLoad wait(this, loadCategoriesPage(1, PosSupport::noneWhenEmpty(text)));
    if (!co_await wait)
        co_return;
    // The failure is held until the count and flag are lowered, so a failed load does not leave
    // the grid loading, and only then passed to the caller.
    const std::exception_ptr failure = wait.error();
    m_categoryRefreshCount = std::max(0, m_categoryRefreshCount - 1);
    if (m_categoryRefreshCount == 0)
        setLoadingCategories(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> PosCategoryList::refreshSection()
{
    setLoadingCategories(true);
    const bool alive =
        co_await PosSupport::awaitLogged(this, refreshCategories(), QStringLiteral("Error al refrescar categorías: "));
    if (alive && m_categoryRefreshCount == 0)
        setLoadingCategories(false);
}

QCoro::Task<void> PosCategoryList::reloadShownCategories()
{
    QPointer<PosCategoryList> self(this);
    const int version = m_listVersion;
    const int page = m_shownPage;
    PaginatedItems<Category> read;
    try {
        auto reading = PosSupport::categoryRepository()->getPage(page, CategoriesPageSize, CategoryRepository::PosContext,
                                                                 m_shownSearch.value_or(QString()));
        read = co_await std::move(reading);
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al recargar categorías: "));
        co_return;
    }
    // Overtaken by a load of the cashier's, or a later page now empty: the
    // rows shown stay.
    if (!self || version != m_listVersion || (read.data.isEmpty() && page > 1))
        co_return;
    // Read as they are shown (a till reads them every few seconds): the
    // grid is left alone.
    const QVariantList shown = categoriesList();
    const int totalPages = m_pages.total;
    showRows(read.data);
    m_pages.setTotalFor(read.totalCount, CategoriesPageSize);
    // Only id, remoteId, name and the page total are compared. A change in another field is
    // already in m_categories by now but emits nothing.
    if (categoriesList() == shown && m_pages.total == totalPages)
        co_return;
    emit rowsReloadingInPlace();
    emit categoriesChanged();
    emit rowsReloadedInPlace();
}

void PosCategoryList::refreshCategoriesList()
{
    detached(refreshSection(), QStringLiteral("Error al refrescar categorías"));
}

void PosCategoryList::loadMoreCategories()
{
    detached(loadMoreCategoriesTask(), QStringLiteral("Error al cargar más categorías"));
}

QCoro::Task<void> PosCategoryList::loadMoreCategoriesTask()
{
    co_await loadAdjacentPage(true);
}

void PosCategoryList::loadPreviousCategories()
{
    detached(loadPreviousCategoriesTask(), QStringLiteral("Error al cargar categorías anteriores"));
}

QCoro::Task<void> PosCategoryList::loadPreviousCategoriesTask()
{
    co_await loadAdjacentPage(false);
}

QCoro::Task<void> PosCategoryList::loadAdjacentPage(bool forward)
{
    // A reference into m_pages, so it must not be written once this object is gone; hence the
    // check on self before the flag is lowered.
    bool &loading = m_pages.loading(forward);
    if (loading || !(forward ? m_pages.hasNext() : m_pages.hasPrevious()))
        co_return;
    QPointer<PosCategoryList> self(this);
    loading = true;
    emit loadingChanged();
    try {
        const auto delay = m_owner->timings().loadMoreCategoriesDelay;
        if (forward && delay.count() > 0) {
            co_await QCoro::sleepFor(delay);
            if (!self)
                co_return;
        }
        // Worked out after the delay, so it follows the page window as it stands then.
        const int page = m_pages.adjacent(forward);
        OwnedLoad wait(this, loadCategoriesPage(page, PosSupport::noneWhenEmpty(m_owner->catalogue()->searchQuery())));
        if (!co_await wait)
            co_return;
        // Rethrown inside the try, so the failure is logged below and the page is not counted as
        // added.
        if (const std::exception_ptr error = wait.error())
            std::rethrow_exception(error);
        if (!forward)
            emit categoriesScrollByRequested(120);
        m_pages.added(page, forward);
        emit categoriesChanged();
    } catch (...) {
        PosSupport::logError(forward ? QStringLiteral("Error al cargar más categorías: ")
                         : QStringLiteral("Error al cargar categorías anteriores: "));
    }
    if (!self)
        co_return;
    loading = false;
    emit loadingChanged();
}

void PosCategoryList::categoriesScrolled(double fromTop, double fromEnd)
{
    // Exactly 200 pixels still counts. With fromTop 150 and fromEnd 900 only the previous page is
    // asked for; content short enough to be near both ends can ask for both.
    if (fromEnd <= 200 && m_pages.hasNext() && !m_pages.loadingMore)
        loadMoreCategories();
    if (fromTop <= 200 && m_pages.hasPrevious() && !m_pages.loadingPrevious)
        loadPreviousCategories();
}
