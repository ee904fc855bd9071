// The sale screen's favourites tab.

#include "pos_favorites.h"
#include "pos_support.h"
#include "pos_controller.h"

#include "core/coro_helpers.h"

#include <QPointer>

namespace {

// One page of the favourites' own list; it arrives through that list.
QCoro::Task<void> loadFavoritesPage(int page, int pageSize, std::optional<QString> search)
{
    // This context's filters are cleared before the new one is set, so a filter left over from an
    // earlier load cannot narrow the page. The other way round, the clear would drop is_favorite
    // as well.
    auto repo = PosSupport::itemRepository();
    const QString context = ItemRepository::PosFavoritesContext;
    repo->clearFiltersForContext(context);
    repo->setFilterForContext(QStringLiteral("is_favorite"), true, context);
    co_await repo->refreshData(context, page, pageSize, search);
}

} // namespace

PosFavorites::PosFavorites(PosController *owner)
    : QObject(owner), m_owner(owner), m_favoriteItems(new PosItemListModel(this))
{
    m_favoriteSearchDebounce.setSingleShot(true);
    connect(&m_favoriteSearchDebounce, &QTimer::timeout, this, &PosFavorites::onFavoriteSearchDebounced);
}

// Tells a reread from a new page by comparing what was asked for last with what is on show. Page 2
// of 10 rows without a search, asked for twice in a row, is a SamePage replacement; another page,
// size or search text makes it a NewPage. The first page to arrive has nothing to compare with and
// counts as new.
void PosFavorites::onFavoritesPage(const QList<Item> &items, qint64 totalCount)
{
    const bool reloaded = m_shownPageOf && m_requestedPageOf && *m_shownPageOf == *m_requestedPageOf;
    m_shownPageOf = m_requestedPageOf;
    m_favoriteItems->setItems(items, reloaded ? PosItemListModel::Replace::SamePage : PosItemListModel::Replace::NewPage);
    m_owner->catalogue()->onFavoritesPageCount(totalCount);
}

QCoro::Task<void> PosFavorites::loadPage(int page, int pageSize, std::optional<QString> search)
{
    // Recorded before the load starts, because onFavoritesPage labels the arriving rows with this
    // value.
    m_requestedPageOf = PageOf{page, pageSize, search};
    co_await loadFavoritesPage(page, pageSize, std::move(search));
}

QCoro::Task<void> PosFavorites::reloadShownFavorites()
{
    if (!m_shownPageOf)
        co_return;
    // A copy, since an arriving page reassigns m_shownPageOf while this coroutine waits.
    const PageOf shown = *m_shownPageOf;
    co_await PosSupport::awaitLogged(this, loadPage(shown.page, shown.pageSize, shown.search),
                                     QStringLiteral("Error al recargar favoritos: "));
}

void PosFavorites::setLoadingFavorites(bool value)
{
    updateProperty(this, m_isLoadingFavorites, value, &PosFavorites::loadingChanged);
}

// Draws on the catalogue's loaded items alone, so the result can be shorter than the full list of
// favourites. An empty needle, from `searched` false or no text typed, lets every loaded favourite
// through.
void PosFavorites::favoritesFromItems(bool searched)
{
    const QString needle = searched ? PosSupport::folded(m_favoriteSearchQuery) : QString();
    QList<Item> out;
    for (const Item &item : m_owner->catalogue()->items()->items()) {
        if (item.isFavorite && (needle.isEmpty() || PosSupport::itemMatches(item, needle)))
            out.append(item);
    }
    m_favoriteItems->setItems(out);
}

QCoro::Task<void> PosFavorites::loadOrFallBack(QCoro::Task<void> load, QString failure, bool searched)
{
    // The load is held by the wait: a page that comes after this screen
    // went touches nothing of it.
    OwnedLoad wait(this, std::move(load), failure);
    // False means this object went during the wait, so no member may be read or written after it.
    if (!co_await wait)
        co_return;
    // The substitute rows go in before the flag drops, so the end of loading already finds them in
    // the model.
    if (wait.error())
        favoritesFromItems(searched);
    setLoadingFavorites(false);
}

QCoro::Task<void> PosFavorites::loadInitialFavorites()
{
    setLoadingFavorites(true);
    co_await loadOrFallBack(loadPage(1, 10, std::nullopt),
                            QStringLiteral("Error al cargar favoritos iniciales: "), true);
}

QCoro::Task<void> PosFavorites::openFavoritesTab(std::optional<int> page)
{
    setLoadingFavorites(true);
    // Without a page given, the tab opens on page 1. The page number is kept by the catalogue, so
    // it is set there before the load.
    const int shown = page.value_or(1);
    m_owner->catalogue()->setCurrentPage(shown);
    auto load = loadPage(shown, PosCatalogue::ItemsPageSize, PosSupport::noneWhenEmpty(m_favoriteSearchQuery));
    const bool alive =
        co_await PosSupport::awaitLogged(this, std::move(load), QStringLiteral("Error al abrir tab favoritos: "));
    if (alive)
        setLoadingFavorites(false);
}

void PosFavorites::setFavoriteSearchQuery(const QString &text)
{
    m_owner->catalogue()->noteSearchTyped(text);
    PosSupport::typeDebounced(this, m_favoriteSearchQuery, text, &PosFavorites::favoriteSearchQueryChanged,
                  m_favoriteSearchDebounce, m_owner->timings().favoriteSearchDebounce);
}

// Passes no page, so a changed search starts again from page 1 and does not stay on a page number
// of the former results.
void PosFavorites::onFavoriteSearchDebounced()
{
    detached(openFavoritesTab(), QStringLiteral("Error al abrir tab favoritos"));
}

void PosFavorites::searchNow()
{
    // Without the stop, the timer would still run out later and load the same search a second
    // time.
    m_favoriteSearchDebounce.stop();
    onFavoriteSearchDebounced();
}

void PosFavorites::dropSearch()
{
    m_favoriteSearchDebounce.stop();
    if (!m_favoriteSearchQuery.isEmpty()) {
        m_favoriteSearchQuery.clear();
        emit favoriteSearchQueryChanged();
    }
}

void PosFavorites::clearSearchAfterCode()
{
    // Read before dropSearch, which empties the text; afterwards this would be false in every
    // case.
    const bool hadText = !m_favoriteSearchQuery.isEmpty();
    dropSearch();
    if (hadText)
        onFavoriteSearchDebounced();
}

void PosFavorites::searchFavorites(const QString &text)
{
    detached(searchFavoritesTask(text), QStringLiteral("Error al buscar en favoritos"));
}

QCoro::Task<void> PosFavorites::searchFavoritesTask(QString text)
{
    // This task starts the load itself, so a typed search still waiting must not start another.
    m_favoriteSearchDebounce.stop();
    if (m_favoriteSearchQuery != text) {
        m_favoriteSearchQuery = text;
        emit favoriteSearchQueryChanged();
    }
    setLoadingFavorites(true);
    co_await loadOrFallBack(openFavoritesTab(), QStringLiteral("Error al buscar en favoritos: "), false);
}

QCoro::Task<void> PosFavorites::refreshFavorites()
{
    // The search has to be emptied first: openFavoritesTab builds its request from
    // m_favoriteSearchQuery.
    dropSearch();
    co_await openFavoritesTab();
}

QCoro::Task<void> PosFavorites::refreshSection()
{
    setLoadingFavorites(true);
    const bool alive =
        co_await PosSupport::awaitLogged(this, refreshFavorites(), QStringLiteral("Error al refrescar favoritos: "));
    if (alive)
        setLoadingFavorites(false);
}

void PosFavorites::refreshFavoritesList()
{
    detached(refreshSection(), QStringLiteral("Error al refrescar favoritos"));
}

void PosFavorites::clearFavoriteSearch()
{
    detached(refreshFavorites(), QStringLiteral("Error al refrescar favoritos"));
}
