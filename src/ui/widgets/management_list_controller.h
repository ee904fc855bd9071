#pragma once

#include "remote/base_repository.h"
#include "core/ui_messages.h"
#include "remote/sync_service.h"
#include "load_more_mixin.h"
#include "page_window.h"
#include "screen_support.h"
#include "shown_pages.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ConnectivityService;
class Logger;

// What the management list controllers (cash sessions, customers, items,
// categories) share: one paged, searchable list of records fed by the page
// stream of a repository's list context. A page event replaces the whole
// list; scrolling to the end appends the next page (loadMore), scrolling
// back to the top prepends the previous one (loadPrevious), and the page
// selector jumps to a page (changePage). The search text reloads page 1
// once it has stayed unchanged for the debounce.
//
// A subclass owns the records themselves, says where fetched pages go
// (placePagesIn) and how to reload a page (reloadThroughStream); this base
// keeps the page numbers and flags, the scroll listeners, the search
// debounce and the delayed message.
class ManagementListController : public QObject, public LoadMoreMixin
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Base de los controladores de listas")

    // The search text of the list. Written by the search box; 500 ms after
    // its last change page 1 is reloaded with it.
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY pagesChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY pagesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY pagesChanged)
    Q_PROPERTY(int firstLoadedPage READ firstLoadedPage NOTIFY pagesChanged)
    Q_PROPERTY(int lastLoadedPage READ lastLoadedPage NOTIFY pagesChanged)
    // A (re)load is under way: list screens show placeholder rows.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Set by a refresh button or pull-down before it calls refreshData();
    // cleared by the next page event.
    Q_PROPERTY(bool isRefreshing READ isRefreshing WRITE setRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool isLoadingPrevious READ isLoadingPrevious NOTIFY isLoadingPreviousChanged)

public:
    static constexpr int pageSize = 10;

    // Every wait of the list, injectable so tests need not wait.
    struct Timings {
        int loadMoreDelay = 300;  // ms before loadMore fetches
        int searchDebounce = 500; // ms of a steady search text before page 1 reloads
        int snackbarDelay = 100;  // ms before a delayed message is shown
    };

    // `listContext`: the list context of the repository ("cash",
    // "customers", ...).
    explicit ManagementListController(QString listContext, QObject *parent = nullptr);
    ~ManagementListController() override;

    void setTimings(Timings timings);
    const Timings &timings() const { return m_timings; }
    const QString &listContext() const { return m_listContext; }

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &text);
    int currentPage() const { return m_pages.current; }
    int totalPages() const { return m_pages.total; }
    int totalCount() const { return m_totalCount; }
    int firstLoadedPage() const { return m_pages.first; }
    int lastLoadedPage() const { return m_pages.last; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    void setRefreshing(bool on);
    bool isLoadingMore() const { return m_pages.loadingMore; }
    bool isLoadingPrevious() const { return m_pages.loadingPrevious; }

    // The sync service of server mode (mode 2), else null.
    const std::shared_ptr<SyncService> &syncService() const { return m_syncService; }

    // Appends the next page (after the load-more delay); nothing while one
    // is loading or on the last page. A failure is passed on.
    QCoro::Task<void> loadNextPage();
    // Prepends the previous page; asks the view to move its offset by 120
    // pixels a row (scrollOffsetRequested) so the rows on screen stay put.
    QCoro::Task<void> loadPrevious();
    // Reloads the list (each controller says how).
    virtual QCoro::Task<void> refreshData() = 0;
    // What the list shows changed elsewhere (a sale, a form, another device,
    // a synchronisation): the pages on screen are read again, with the
    // search and filters they were read with, and replace the rows in place.
    // No loading state, no page or scroll change. While the list loads (a
    // page, more rows, a refresh) the reading waits for the load to end; one
    // overtaken by a load is made again with the pages it left, one
    // overtaken by a new search is dropped (the search loads its page). A
    // page left empty (its rows went) gives way to the last page there is.
    QCoro::Task<void> reloadShownPages();

    // The page selector: ignored below 1, above totalPages or on the
    // current page.
    Q_INVOKABLE void changePage(int page);
    // The view's scroll report (offset, its minimum and maximum extent):
    // runs the load-more listener (exactly at the end) and the list's own
    // listener (near the end: next page; near the top: previous page).
    Q_INVOKABLE void scrolled(qreal offset, qreal minExtent, qreal maxExtent);
    // The refresh button and pull-down: isRefreshing, then refreshData().
    Q_INVOKABLE void refresh();

    // Releases what the controller holds; nothing is asked for afterwards.
    virtual void onClose();

signals:
    void searchQueryChanged();
    void pagesChanged();
    void isLoadingChanged();
    void isRefreshingChanged();
    void isLoadingMoreChanged();
    void isLoadingPreviousChanged();
    // The view moves its list by `delta` pixels (after rows were prepended).
    void scrollOffsetRequested(qreal delta);
    // Around rows put in place of the shown ones (reloadShownPages): the
    // view stays where it is (see ScrollKeeper.qml).
    void rowsReloadingInPlace();
    void rowsReloadedInPlace();

protected:
    // Set-up shared by all: the load-more listener, the sync service of
    // mode 2 (its failure logged with `syncLookupFailure`), the menu entry.
    void initList(const QString &syncLookupFailure);

    // The hook of a subclass: reload `page` through the stream (the page
    // event replaces the list).
    virtual QCoro::Task<void> reloadThroughStream(int page) = 0;

    // Where the pages fetched directly (no stream event: the previous and
    // next pages) go: `page` of `repository` in this list's context and
    // search, its rows put after `rows` (before them for the previous page)
    // and handed to `set`; nothing is set for an empty page. The subclass
    // says so once, when it is made.
    template<typename Repository, typename Row>
    void placePagesIn(std::shared_ptr<Repository> repository, const QList<Row> &rows,
                      std::function<void(QList<Row>)> set);
    // A listener of the list's page stream: each page replaces the rows
    // (through `set`) and updates the page numbers; error events are ignored.
    template<typename Row>
    typename PageStream<Row>::Listener pageListener(std::function<void(QList<Row>)> set);
    // Listens to the list's page stream with a pageListener until onClose
    // (or the next call).
    template<typename Row>
    void listenToPages(std::shared_ptr<PageStream<Row>> stream, std::function<void(QList<Row>)> set);
    // The common body of refreshData: shows `page` as the only loaded page
    // and reloads it through the stream, after a full sync of `model` when
    // refreshing in mode 2. A failure is logged after `failureLog` and shown
    // as `failureMessage` (while `onlyWhile` holds, when given).
    QCoro::Task<void> reloadShownPage(int page, SyncService::Model model, QString failureLog, QString failureMessage,
                                      std::function<bool()> onlyWhile = {});

    // The page event's bookkeeping, after the subclass replaced its list.
    void pageEventArrived(qint64 totalCount);
    void setLoading(bool on);
    void setPages(int current, int first, int last);
    void setTotals(int totalCount, int totalPages);
    // Shows a message after the delay, closing one on screen; `onlyWhile`
    // (when given) must still hold then.
    void safeShowSnackbar(const QString &message, SnackbarType type, std::function<bool()> onlyWhile = {});

    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<SyncService> m_syncService;

private:
    void loadMore() override;
    void searchSettled();
    // Fetches the page after the current one, or (`previous`) the one
    // before the first loaded, under its own busy flag; a failure is passed
    // on once the flag is down.
    QCoro::Task<void> loadAdjacentPage(bool previous);
    template<typename Repository, typename Row>
    QCoro::Task<int> fetchPageInto(std::shared_ptr<Repository> repository, const QList<Row> &rows,
                                   std::function<void(QList<Row>)> set, int page, bool atTop);

    QString m_listContext;
    // The page stream's subscription (a PageSubscription<Row>).
    std::shared_ptr<void> m_pageSubscription;
    // Fetches a page and adds its rows at the end or, with `atTop`, at the
    // top; gives the number of rows added (see placePagesIn).
    std::function<QCoro::Task<int>(int page, bool atTop)> m_fetchPage;
    // Reads pages `first` to `last` and, when they hold rows and
    // `stillShown` holds, puts their rows in place of the list's; gives the
    // total count read (-1 when the list went or a page could not be read,
    // which is logged) and whether rows were put (see placePagesIn).
    struct PagesRead {
        qint64 total = -1;
        bool put = false;
    };
    std::function<QCoro::Task<PagesRead>(int first, int last, std::function<bool()> stillShown)> m_readPages;
    QCoro::Task<void> reloadLastPage(qint64 total);
    template<typename Repository, typename Row>
    QCoro::Task<PagesRead> readPagesInto(std::shared_ptr<Repository> repository, std::function<void(QList<Row>)> set,
                                      int first, int last, std::function<bool()> stillShown);
    // Counts what changes the pages shown (page events, page and search
    // changes), so that an in-place reload overtaken by one is dropped.
    int m_listVersion = 0;
    // A reload of what changed elsewhere asked while the list loads.
    OwedReload m_owedReload;
    // A page has been shown (an in-place reload has something to keep).
    bool m_listed = false;
    Timings m_timings;
    QTimer m_searchDebounce;
    QString m_searchQuery;
    PageWindow m_pages;
    int m_totalCount = 0;
    bool m_isLoading = false;
    bool m_isRefreshing = false;
    int m_loadMoreRequests = 0;
};

// One listener on a page stream, cancelled when the subscription is
// cancelled, replaced or destroyed.
template<typename Row>
class PageSubscription
{
public:
    PageSubscription() = default;
    PageSubscription(const PageSubscription &) = delete;
    PageSubscription &operator=(const PageSubscription &) = delete;
    ~PageSubscription() { cancel(); }

    void listen(std::shared_ptr<PageStream<Row>> stream, typename PageStream<Row>::Listener listener)
    {
        cancel();
        m_stream = std::move(stream);
        m_id = m_stream->listen(std::move(listener));
    }
    void cancel()
    {
        if (m_stream && m_id)
            m_stream->cancel(m_id);
        m_stream.reset();
        m_id = 0;
    }

private:
    std::shared_ptr<PageStream<Row>> m_stream;
    int m_id = 0;
};

template<typename Repository, typename Row>
void ManagementListController::placePagesIn(std::shared_ptr<Repository> repository, const QList<Row> &rows,
                                            std::function<void(QList<Row>)> set)
{
    m_fetchPage = [this, repository, &rows, set](int page, bool atTop) {
        return fetchPageInto<Repository, Row>(repository, rows, set, page, atTop);
    };
    m_readPages = [this, repository, set](int first, int last, std::function<bool()> stillShown) {
        return readPagesInto<Repository, Row>(repository, set, first, last, std::move(stillShown));
    };
}

template<typename Repository, typename Row>
QCoro::Task<ManagementListController::PagesRead> ManagementListController::readPagesInto(std::shared_ptr<Repository> repository,
                                                            std::function<void(QList<Row>)> set, int first,
                                                            int last, std::function<bool()> stillShown)
{
    const QString context = listContext();
    const QString search = searchQuery();
    // Started as its own statement: GCC 12 may destroy a by-value argument
    // of a coroutine called inside a co_await expression twice.
    QCoro::Task<ShownPagesRead<Row>> reading = readShownPages<Row>(
        this, first, last,
        [repository, context, search](int page) { return repository->getPage(page, pageSize, context, search); },
        [this] { m_logger->error(QStringLiteral("Error al recargar la lista: ") + currentErrorText()); });
    const ShownPagesRead<Row> shown = co_await std::move(reading);
    if (!shown.read)
        co_return PagesRead{};
    if (!stillShown() || shown.emptied)
        co_return PagesRead{shown.total, false};
    emit rowsReloadingInPlace();
    set(shown.rows);
    emit rowsReloadedInPlace();
    co_return PagesRead{shown.total, true};
}

template<typename Repository, typename Row>
QCoro::Task<int> ManagementListController::fetchPageInto(std::shared_ptr<Repository> repository,
                                                         const QList<Row> &rows,
                                                         std::function<void(QList<Row>)> set, int page, bool atTop)
{
    QPointer<ManagementListController> self(this);
    const auto got = co_await repository->getPage(page, pageSize, listContext(), searchQuery());
    if (!self || got.data.isEmpty())
        co_return 0;
    set(atTop ? got.data + rows : rows + got.data);
    co_return int(got.data.size());
}

template<typename Row>
typename PageStream<Row>::Listener ManagementListController::pageListener(std::function<void(QList<Row>)> set)
{
    QPointer<ManagementListController> self(this);
    return [self, set](const PageEvent<Row> &event) {
        if (!self || event.isError())
            return;
        set(event.page->data);
        self->pageEventArrived(event.page->totalCount);
    };
}

template<typename Row>
void ManagementListController::listenToPages(std::shared_ptr<PageStream<Row>> stream,
                                             std::function<void(QList<Row>)> set)
{
    m_pageSubscription.reset();
    auto subscription = std::make_shared<PageSubscription<Row>>();
    subscription->listen(std::move(stream), pageListener<Row>(std::move(set)));
    m_pageSubscription = std::move(subscription);
}
