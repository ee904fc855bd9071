/*
 * Drives a paged list whose rows belong to a subclass. Searches, page changes and refreshes go
 * through reloadThroughStream(), and the page event then ends in pageEventArrived(); scrolling and
 * in-place reloads fetch directly through the functions set by placePagesIn(). Changes to the
 * shown pages raise m_listVersion, which lets a slower in-place reload notice that it was
 * overtaken. Coroutines hold a QPointer to the controller and test it after a wait before touching
 * members, since the controller may be destroyed meanwhile.
 */
#include "management_list_controller.h"

#include "core/property_update.h"
#include "screen_support.h"
#include "frame_link.h"

#include "remote/connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/sync_service.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>
#include <cmath>

ManagementListController::ManagementListController(QString listContext, QObject *parent)
    : QObject(parent)
    , m_logger(Logger::shared())
    , m_connectivity(Container::findOrNull<ConnectivityService>())
    , m_listContext(std::move(listContext))
{
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(m_timings.searchDebounce);
    connect(&m_searchDebounce, &QTimer::timeout, this, &ManagementListController::searchSettled);
    // Busy covers all three kinds of load, and the signals handed over are those of the same three
    // flags; a new kind of load needs adding to both.
    m_owedReload.attach(
        this, [this] { return m_isLoading || m_pages.loadingMore || m_pages.loadingPrevious; },
        [this] { detached(reloadShownPages(), QStringLiteral("Error al recargar la lista")); },
        &ManagementListController::isLoadingChanged, &ManagementListController::isLoadingMoreChanged,
        &ManagementListController::isLoadingPreviousChanged);
}

ManagementListController::~ManagementListController() = default;

void ManagementListController::setTimings(Timings timings)
{
    m_timings = timings;
    // The timer keeps its own interval, so storing the new timings alone would not change the
    // debounce.
    m_searchDebounce.setInterval(m_timings.searchDebounce);
}

void ManagementListController::initList(const QString &syncLookupFailure)
{
    loadMoreOnInit();
    if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 2) {
        try {
            m_syncService = Container::find<SyncService>();
        } catch (const std::exception &error) {
            // The list goes on with a null m_syncService, and reloadShownPage() then skips the
            // sync.
            m_logger->error(syncLookupFailure + QString::fromUtf8(error.what()));
        }
    }
    // The shell's menu shows this screen's section (only when it is a screen
    // of its own: the cart's inline controller never is the current route).
    QPointer<ManagementListController> self(this);
    // Queued on the event loop, so the route is read after the caller has returned; the controller
    // may be gone by then.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const QString route = Router::current().currentRoute();
        if (!route.isEmpty())
            FrameLink::screenShown(route);
    });
}

void ManagementListController::setSearchQuery(const QString &text)
{
    // Each change restarts the single-shot timer: with 500 ms, changes at 0, 200 and 400 ms lead
    // to one search, at 900 ms.
    if (updateProperty(this, m_searchQuery, text, &ManagementListController::searchQueryChanged))
        m_searchDebounce.start();
}

void ManagementListController::searchSettled()
{
    if (isClosed())
        return;
    // Marks any in-place reload under way as overtaken before the new search is sent.
    ++m_listVersion;
    m_pages.current = 1;
    emit pagesChanged();
    detached(reloadThroughStream(1), QStringLiteral("Error al buscar en la lista"));
}

void ManagementListController::setRefreshing(bool on)
{
    updateProperty(this, m_isRefreshing, on, &ManagementListController::isRefreshingChanged);
}

void ManagementListController::setLoading(bool on)
{
    updateProperty(this, m_isLoading, on, &ManagementListController::isLoadingChanged);
}

void ManagementListController::setPages(int current, int first, int last)
{
    ++m_listVersion;
    m_pages.current = current;
    m_pages.first = first;
    m_pages.last = last;
    emit pagesChanged();
}

void ManagementListController::setTotals(int totalCount, int totalPages)
{
    m_totalCount = totalCount;
    m_pages.total = totalPages;
    emit pagesChanged();
}

// The current page is left as requested while the loaded range becomes 1 to 1. After
// changePage(3), reloadShownPages() therefore sees a single page and reads page 3. The flags drop
// last, so whoever reacts to them finds the new counts in place.
void ManagementListController::pageEventArrived(qint64 totalCount)
{
    ++m_listVersion;
    m_listed = true;
    m_pages.first = m_pages.last = 1;
    m_totalCount = int(totalCount);
    m_pages.setTotalFor(totalCount, pageSize);
    emit pagesChanged();
    setLoading(false);
    setRefreshing(false);
}

QCoro::Task<void> ManagementListController::reloadShownPage(int page, SyncService::Model model, QString failureLog,
                                                            QString failureMessage, std::function<bool()> onlyWhile)
{
    QPointer<ManagementListController> self(this);
    setLoading(true);
    setPages(page, page, page);
    try {
        // The sync comes before the reload so that the page is read after it; a load that is no
        // refresh skips it.
        if (m_syncService && isRefreshing())
            co_await m_syncService->startFullBackgroundSync(SyncService::Options::forModel(model, searchQuery()));
        if (!self)
            co_return;
        // Asks for the current page again instead of `page`, because the selector may have moved
        // during the sync.
        co_await reloadThroughStream(currentPage());
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(failureLog + error);
            safeShowSnackbar(failureMessage, SnackbarType::error, std::move(onlyWhile));
        }
    }
    // Also lowers the flag when the reload failed or brought no page event.
    if (self)
        setLoading(false);
}

QCoro::Task<void> ManagementListController::reloadShownPages()
{
    if (isClosed() || !m_readPages || !m_listed)
        co_return;
    QPointer<ManagementListController> self(this);
    for (;;) {
        // Tested again on every turn, since the load that overtook the last reading may still be
        // running.
        if (m_owedReload.owedWhileBusy())
            co_return; // read again once the load ends
        // A list that loads more as it scrolls shows pages first to last; one
        // with a page selector shows the current page.
        const bool several = m_pages.last > m_pages.first;
        // Loaded pages 2 to 4 are read as 2 to 4; a range of 1 to 1 with current page 3 is read as
        // 3 to 3.
        const int first = several ? m_pages.first : m_pages.current;
        const int last = several ? m_pages.last : m_pages.current;
        const int version = m_listVersion;
        const QString search = searchQuery();
        // Evaluated by readPagesInto() after its wait, just before the rows are replaced, so that
        // rows of an older page or search are not put over newer ones.
        const auto stillShown = [self, version, search] {
            return self && !self->isClosed() && self->m_listVersion == version && self->searchQuery() == search;
        };
        QCoro::Task<PagesRead> reading = m_readPages(first, last, stillShown);
        const PagesRead read = co_await std::move(reading);
        if (!self || read.total < 0 || isClosed())
            co_return;
        // Compared apart from the version: typing changes the text at once, while the version
        // rises only when the debounce ends.
        if (searchQuery() != search)
            co_return; // the new search loads its own first page
        if (m_listVersion != version)
            continue; // a load moved the pages meanwhile: the ones it left
        if (!read.put) {
            // The page shown has no rows left: the last page there is.
            if (first > 1)
                co_await reloadLastPage(read.total);
            co_return;
        }
        m_totalCount = int(read.total);
        m_pages.setTotalFor(read.total, pageSize);
        emit pagesChanged();
        co_return;
    }
}

QCoro::Task<void> ManagementListController::reloadLastPage(qint64 total)
{
    PageWindow window;
    window.setTotalFor(total, pageSize);
    // The floor of 1 keeps a list without records on page 1.
    const int page = std::max(1, window.total);
    setPages(page, page, page);
    co_await reloadThroughStream(page);
}

void ManagementListController::loadMore()
{
    // Counts requests, not fetched pages; scrolled() compares the count to learn whether the mixin
    // has just asked.
    ++m_loadMoreRequests;
    detached(loadNextPage(), QStringLiteral("Error al cargar más registros"));
}

QCoro::Task<void> ManagementListController::loadNextPage()
{
    // The flag is raised before the first wait, so a second scroll report during the delay or the
    // fetch stops here.
    if (m_pages.loadingMore || !m_pages.hasNext())
        co_return;
    co_await loadAdjacentPage(false);
}

QCoro::Task<void> ManagementListController::loadPrevious()
{
    if (!m_pages.hasPrevious() || m_pages.loadingPrevious)
        co_return;
    co_await loadAdjacentPage(true);
}

QCoro::Task<void> ManagementListController::loadAdjacentPage(bool previous)
{
    QPointer<ManagementListController> self(this);
    // Refers to a flag inside this controller, so it must not be used after a wait until `self`
    // has been tested.
    bool &busy = m_pages.loading(!previous);
    const auto busyChanged =
        previous ? &ManagementListController::isLoadingPreviousChanged : &ManagementListController::isLoadingMoreChanged;
    updateProperty(this, busy, true, busyChanged);
    const int page = m_pages.adjacent(!previous);
    // Kept until the busy flag is down: rethrowing at once would leave it raised and block later
    // loads in this direction.
    std::exception_ptr failure;
    try {
        if (!previous && m_timings.loadMoreDelay > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.loadMoreDelay));
            if (!self)
                co_return;
        }
        int added = 0;
        if (m_fetchPage) {
            const int fetched = co_await m_fetchPage(page, previous);
            added = fetched;
        }
        if (!self)
            co_return;
        // An empty page leaves the page numbers and the version alone, so an in-place reload under
        // way stays valid.
        if (added > 0) {
            ++m_listVersion;
            // The rows are already in the list here; 10 prepended rows ask for a move of 1200
            // pixels.
            if (previous)
                emit scrollOffsetRequested(qreal(added) * 120.0);
            m_pages.added(page, !previous);
            emit pagesChanged();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    updateProperty(this, busy, false, busyChanged);
    if (failure)
        std::rethrow_exception(failure);
}

void ManagementListController::changePage(int page)
{
    if (!m_pages.canChangeTo(page))
        return;
    ++m_listVersion;
    m_pages.current = page;
    emit pagesChanged();
    detached(reloadThroughStream(page), QStringLiteral("Error al cambiar de página"));
}

void ManagementListController::scrolled(qreal offset, qreal minExtent, qreal maxExtent)
{
    // The mixin's listener: exactly at the end.
    const int requestsBefore = m_loadMoreRequests;
    // With a maximum of 1000, offset 1000 makes the mixin call loadMore(), which raises the count
    // and keeps the near-end check quiet; offset 850 passes only the near-end check, as 1000 <=
    // 1050.
    onScrolled(offset, maxExtent);
    if (isClosed())
        return;
    // The list's own listener: near the end, near the top. Both fire at the
    // very end, and one fetch must serve them both.
    if (maxExtent <= offset + 200.0 && m_loadMoreRequests == requestsBefore)
        detached(loadNextPage(), QStringLiteral("Error al cargar más registros"));
    // A list too short to scroll can be near both ends at once, so one report may ask for both
    // neighbours; each loader's own guard decides.
    if (offset <= minExtent + 50.0)
        detached(loadPrevious(), QStringLiteral("Error al cargar registros anteriores"));
}

void ManagementListController::refresh()
{
    // Must precede refreshData(), because reloadShownPage() reads this flag to decide on the sync.
    setRefreshing(true);
    detached(refreshData(), QStringLiteral("Error al refrescar la lista"));
}

void ManagementListController::onClose()
{
    // Dropping the subscription destroys it, and its destructor cancels the stream listener. A
    // coroutine still waiting is not stopped by this; reloadShownPages() checks isClosed() when it
    // resumes.
    m_pageSubscription.reset();
    m_searchDebounce.stop();
    loadMoreOnClose();
}

void ManagementListController::safeShowSnackbar(const QString &message, SnackbarType type,
                                                std::function<bool()> onlyWhile)
{
    showSnackbarLater(this, message, type, std::chrono::milliseconds(m_timings.snackbarDelay), std::move(onlyWhile));
}
