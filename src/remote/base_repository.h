#pragma once

#include "base_api_provider.h"
#include "local/base_local_data_source.h"
#include "repository_ids.h"

#include "core/date_time.h"
#include "core/logger.h"
#include "models/app_exception.h"
#include "models/global_query_filter.h"
#include "models/paginated_items.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// How failures travel in this folder, one rule per layer:
// - Requests (ApiClientBase::send and the providers' operations) never throw
//   for a network or HTTP failure: they return a result that says so
//   (HttpReply, ApiResponse or RawPage with success false, an empty
//   optional or list, false). The one exception is a read of one record
//   whose result has no room for a failure and whose caller must tell a
//   failure from "nothing there": sign-in (AuthProvider), a branch by id,
//   a product read for a sale's stock check (getItemByIdOrFail), the
//   whole catalogue download and the two settings records throw
//   RequestFailure (no reply, a deadline, a status outside 2xx) or
//   FormatException (a body that is not the record), through
//   ApiClientBase::requireOkLogged and requireObjectLogged.
// - Repositories turn a failed result into an exception (ApiException with
//   the server's message; RequestFailure and local store errors pass
//   through), so a caller awaits one operation and catches one error. Where
//   a screen shows a fallback rather than an error, the operation's comment
//   says so and it never throws: a list refresh reports its failure as an
//   error event of the context's stream, a pick-list comes back empty, the
//   branch list gives the default branch, and the shop server's PDF and
//   print requests give none or false (printOnLocalServerOrThrow throws).
// - Pushes go on past a refused or failing record and report which
//   records failed (PushReport, thrown at the end as PushIncomplete).

// One event of a page stream: a page, or an error message.
template<typename T>
struct PageEvent {
    std::optional<PaginatedItems<T>> page;
    QString error;
    bool isError() const { return !page.has_value(); }
};

// A replaying stream of pages: a new listener first receives the latest
// event, then every later one, synchronously, in the order added.
template<typename T>
class PageStream
{
public:
    using Listener = std::function<void(const PageEvent<T> &)>;

    // Registers a listener and replays the latest event to it; returns its id.
    int listen(Listener listener)
    {
        const int id = ++m_lastId;
        m_listeners.emplace(id, listener);
        if (m_latest)
            listener(*m_latest);
        return id;
    }
    // Removes a listener (unknown ids are ignored).
    void cancel(int id) { m_listeners.erase(id); }
    // Delivers a page.
    void add(PaginatedItems<T> page) { deliver(PageEvent<T>{std::move(page), QString()}); }
    // Delivers an error event with its message.
    void addError(const QString &message) { deliver(PageEvent<T>{std::nullopt, message}); }
    // The latest event, if any.
    const std::optional<PageEvent<T>> &latest() const { return m_latest; }
    int listenerCount() const { return int(m_listeners.size()); }

private:
    void deliver(PageEvent<T> event)
    {
        m_latest = std::move(event);
        const auto listeners = m_listeners; // a listener may cancel itself
        for (const auto &entry : listeners)
            entry.second(*m_latest);
    }

    std::map<int, Listener> m_listeners;
    std::optional<PageEvent<T>> m_latest;
    int m_lastId = 0;
};

// A push that could not deliver every pending record of its table. It is
// raised once the push has gone through all of them. `holdsPull`: a failed
// record is already known to the back office (it has a remote id), so the
// back office's copy of it must not be pulled in this cycle. A creation
// that failed has no copy to overwrite: its pull may run, and adopts the
// record when the back office stored it after all.
class PushIncomplete : public AppException
{
public:
    PushIncomplete(QString table, QList<qint64> failedIds, bool holdsPull);
    const QString &table() const { return m_table; }
    const QList<qint64> &failedIds() const { return m_failedIds; }
    bool holdsPull() const { return m_holdsPull; }

private:
    QString m_table;
    QList<qint64> m_failedIds;
    bool m_holdsPull = false;
};

// The records of one push that did not go through.
struct PushReport {
    QString table;
    QList<qint64> failedIds;
    bool holdsPull = false;

    // Notes a failed record; `knownRemotely`: it has a remote id.
    void failed(std::optional<qint64> localId, bool knownRemotely)
    {
        failedIds.append(localId.value_or(0));
        holdsPull = holdsPull || knownRemotely;
    }
    // Throws PushIncomplete when a record failed.
    void throwIfFailed() const;
};

// The record-type-independent state and helpers of a repository: search
// texts, filters and current pages per list context, the repository filter,
// ordering of local reads, remote queries and sync log lines.
class RepositoryContexts
{
public:
    static inline const QString DefaultContext = QStringLiteral("default");
    static constexpr int defaultPageSize = 10;

    explicit RepositoryContexts(QStringList searchColumns, std::shared_ptr<Logger> logger);
    virtual ~RepositoryContexts();

    // Sets a filter of the context; a null (invalid) value removes the key.
    void setFilterForContext(const QString &key, const QVariant &value, const QString &context = DefaultContext);
    // Forgets the context's filters.
    void clearFiltersForContext(const QString &context);
    // Forgets the context's search text, filters and current page (the stream stays).
    void clearContext(const QString &context);
    // Sets the repository filter "category_id", or removes it for none.
    void setFilter(const QVariant &value);

    // The context's filters (empty when never configured).
    QVariantMap filtersForContext(const QString &context) const;
    // The context's last search text (none when never set).
    std::optional<QString> searchQueryForContext(const QString &context) const;
    // The context's last page (1 when never set).
    int currentPageForContext(const QString &context) const;
    // The repository filter ("category_id" only).
    QVariantMap repositoryFilter() const { return m_repositoryFilter; }

    const QStringList &searchColumns() const { return m_searchColumns; }
    const std::shared_ptr<Logger> &logger() const { return m_logger; }
    int pageSize() const { return defaultPageSize; }

    // Equality filters and order of a local read: "orderBy"/"orderDir" taken
    // out and turned into "<column> <dir>" ("DESC" when no dir), else
    // "created_at DESC".
    struct LocalQuery {
        QVariantMap filters;
        QString orderBy;
    };
    static LocalQuery localQuery(const QVariantMap &contextFilters);
    // The server query of a page: column = first search column when the
    // text is not empty, value = text or "", page and page size.
    GlobalQueryFilter remoteFilter(int page, int pageSize, const QString &searchQuery) const;

    // Sync marks, shared with the repositories of single records:
    // The time an incremental pull of a table asks changes since: its sync
    // mark, else the newest updated_at it stores.
    static std::optional<DateTime> changesSince(LocalTableAccess &table);
    // Writes the sync mark of a table: the greatest updated_at received,
    // never beyond (just before) the oldest record skipped.
    // Not written when a record without a date was skipped.
    static void advanceSyncMark(const QString &table, const std::optional<DateTime> &newest,
                                const std::optional<DateTime> &oldestSkipped, bool skippedUndated = false);

protected:
    // Remembers the search text (none clears it) and page of a context.
    void rememberContext(const QString &context, const std::optional<QString> &searchQuery, int page);
    // Logs that a pulled record could not be stored in `table`, with the
    // error; call inside a catch block.
    void logStoreFailure(const QString &table) const;
    // Logs "<prefix> (id remoto <id>): " and the error (no id: "ninguno")
    // for a pulled record that could not be read or stored; call inside a
    // catch block.
    void logPulledFailure(const QString &prefix, const std::optional<qint64> &remoteId) const;
    // Whether the exception being handled is a failed request: a
    // RequestFailure, a time-out, and with `apiRefusals` an ApiException.
    // Call inside a catch block.
    static bool handlingRequestFailure(bool apiRefusals = true);
    // Logs "<prefix> + error" for request failures (handlingRequestFailure)
    // and "<otherPrefix> + error" otherwise; call inside a catch block.
    void logSyncFailure(const QString &requestPrefix, const QString &otherPrefix) const;
    // Logs "Error al refrescar datos: " style lines at error level.
    void logError(const QString &message, const QString &error = QString()) const;
    // For the catch block of a pull or push that goes on to reload a list
    // first: logs `prefix` followed by the error and gives the exception, to
    // be rethrown afterwards (refreshThenRethrow).
    std::exception_ptr keptFailure(const QString &prefix) const;
    // The same, logged as logSyncFailure logs it.
    std::exception_ptr keptSyncFailure(const QString &requestPrefix, const QString &otherPrefix) const;

    // The sync mark of a table (the installation settings), else none.
    static std::optional<DateTime> syncMarkOf(const QString &table);
    // The "updated_at" of a stored-row map as an instant; none when absent.
    static std::optional<DateTime> updatedAtOf(const QVariantMap &row);
    // The "remote_id" of a stored-row map; none when absent or not a number.
    static std::optional<qint64> remoteIdOf(const QVariantMap &row);
    // The "id" of a map; none when absent or not a number.
    static std::optional<qint64> idOf(const QVariantMap &row);
    // Whether a sync state waits for a push ("PENDING_CREATE", "PENDING_UPDATE",
    // "PENDING_DELETE").
    static bool isPendingState(const QString &syncStatus);
    // Looks for the local pending twin of a pulled record, one key after the
    // other (column -> the pulled row's value), and gives it the pulled
    // record's remote id. A key of "external_id" alone comes first; when the
    // pulled record has one, the later (natural) keys only match rows without
    // one, so two distinct records are never merged. Gives the local id.
    static std::optional<qint64> adoptPendingTwin(LocalTableAccess &local, const QVariantMap &pulledRow,
                                                  qint64 remoteId, const QList<QStringList> &keys,
                                                  const std::shared_ptr<Logger> &logger);

private:
    QStringList m_searchColumns;
    std::shared_ptr<Logger> m_logger;
    QHash<QString, std::optional<QString>> m_searchQueries;
    QHash<QString, QVariantMap> m_filters;
    QHash<QString, int> m_pages;
    QVariantMap m_repositoryFilter;
};

// The generic repository of records of type T: the provider (always), the
// local data source (modes 0 and 2; null in mode 1), per-context filters and
// page streams, and the generic pull and push. Resource repositories derive
// from it and add their own operations.
template<typename T>
class BaseRepository : public RepositoryContexts
{
public:
    using Provider = BaseApiProvider<T>;
    using LocalSource = BaseLocalDataSource<T>;

    BaseRepository(std::shared_ptr<Provider> provider, std::shared_ptr<LocalSource> localDataSource,
                   QStringList searchColumns = {}, std::shared_ptr<Logger> logger = Logger::shared())
        : RepositoryContexts(std::move(searchColumns), std::move(logger)),
          m_provider(std::move(provider)),
          m_local(std::move(localDataSource))
    {
    }

    const std::shared_ptr<Provider> &apiProvider() const { return m_provider; }
    const std::shared_ptr<LocalSource> &localDataSource() const { return m_local; }
    // Whether reads and writes go to the local database (modes 0 and 2).
    bool isLocal() const { return m_local != nullptr; }

    // One page of the context (search text: the given one, else the
    // context's). Local errors pass through; a failed server read throws
    // ApiException with the server's message.
    QCoro::Task<PaginatedItems<T>> getPage(int page, int pageSize, QString context = DefaultContext,
                                           std::optional<QString> searchQuery = std::nullopt)
    {
        const QString search = searchQuery ? *searchQuery : searchQueryForContext(context).value_or(QString());
        if (m_local)
            co_return readLocalPage(page, pageSize, search, filtersForContext(context));
        auto reply = co_await m_provider->getItemsPaginated(remoteFilter(page, pageSize, search),
                                                            remoteListFilters(filtersForContext(context)));
        if (!reply.success)
            throw ApiException(reply.message);
        co_return std::move(reply.data);
    }

    // Loads a page of the context and delivers it (or an error event) to
    // the context's stream; remembers the search text and page. Never throws.
    virtual QCoro::Task<void> refreshData(QString context = DefaultContext, std::optional<int> page = std::nullopt,
                                          std::optional<int> pageSize = std::nullopt,
                                          std::optional<QString> searchQuery = std::nullopt)
    {
        try {
            rememberContext(context, searchQuery, page.value_or(1));
            const QString search = searchQueryForContext(context).value_or(QString());
            const int pageNo = page.value_or(currentPageForContext(context));
            const int size = pageSize.value_or(defaultPageSize);
            if (m_local) {
                // Nobody listens to the context: its page would be dropped,
                // so it is not read (a sync step refreshes the "default"
                // list after every pull and push, read by no screen).
                if (!hasStream(context))
                    co_return;
                try {
                    addToStream(readLocalPage(pageNo, size, search, filtersForContext(context)), context);
                } catch (...) {
                    const QString error = Logger::describeCurrentException();
                    logError(QStringLiteral("Error cargando desde base de datos local: ") + error);
                    addErrorToStream(error, context);
                }
                co_return;
            }
            try {
                const auto reply = co_await m_provider->getItemsPaginated(
                    remoteFilter(pageNo, size, search), remoteListFilters(filtersForContext(context)));
                if (reply.success)
                    addToStream(reply.data, context);
                else
                    addErrorToStream(reply.message, context);
            } catch (...) {
                const QString error = Logger::describeCurrentException();
                logError(QStringLiteral("Error cargando desde API: ") + error);
                addErrorToStream(error, context);
            }
        } catch (...) {
            const QString error = Logger::describeCurrentException();
            logError(QStringLiteral("Error al refrescar datos: ") + error);
            addErrorToStream(error, context);
        }
    }

    // The context's replaying stream, created on first request.
    std::shared_ptr<PageStream<T>> getItemsStream(const QString &context)
    {
        auto &stream = m_streams[context];
        if (!stream)
            stream = std::make_shared<PageStream<T>>();
        return stream;
    }
    // The stream of the context "default".
    std::shared_ptr<PageStream<T>> itemsStream() { return getItemsStream(DefaultContext); }
    // Whether anybody has asked for the context's stream.
    bool hasStream(const QString &context) const { return m_streams.contains(context); }

    // Delivers a page to the context's stream when it exists; else nothing.
    void addToStream(PaginatedItems<T> page, const QString &context = DefaultContext)
    {
        if (auto it = m_streams.find(context); it != m_streams.end())
            it.value()->add(std::move(page));
    }
    // Delivers an error event to the context's stream when it exists.
    void addErrorToStream(const QString &message, const QString &context = DefaultContext)
    {
        if (auto it = m_streams.find(context); it != m_streams.end())
            it.value()->addError(message);
    }

    // The first 10 records matching the text, for pick-lists (no context
    // state; errors reach the caller).
    QCoro::Task<PaginatedItems<T>> fetchDialogItems(QString searchQuery)
    {
        if (m_local) {
            PaginatedItems<T> out;
            out.data = m_local->getPaginatedItems(defaultPageSize, 1, {}, QStringLiteral("id DESC"), searchColumns(),
                                                  searchQuery);
            out.totalCount = m_local->getTotalCount({}, searchColumns(), searchQuery);
            co_return out;
        }
        auto reply = co_await m_provider->getItemsPaginated(remoteFilter(1, defaultPageSize, searchQuery));
        if (!reply.success)
            throw ApiException(reply.message);
        co_return std::move(reply.data);
    }

    // The generic pull into the local table (nothing without one): a first
    // fill when the table has no matching rows, else the changes since the
    // table's sync mark (or newest updated_at; everything when fullSync),
    // matched by remote id. A record that cannot be stored is logged and
    // skipped. Refreshes the default list afterwards; errors are rethrown
    // after the refresh.
    virtual QCoro::Task<void> syncRemoteItems(bool fullSync = false, std::optional<QString> searchQuery = std::nullopt)
    {
        if (!m_local)
            co_return;
        const QString search = searchQuery.value_or(QString());
        const auto pull = [&]() -> QCoro::Task<void> {
            const qint64 localCount = m_local->getTotalCount({}, searchColumns(), search);
            PullMarks marks;
            bool complete = false;
            if (localCount == 0) {
                const auto fetched = co_await m_provider->fetchAllItems(firstFillFilter(search));
                complete = fetched.complete;
                QList<T> rows;
                for (const T &record : fetched.records) {
                    QVariantMap row = pulledRow(record);
                    marks.seen(updatedAtOf(row));
                    rows.append(m_local->fromMap(row));
                }
                m_local->insertAll(rows);
            } else {
                std::optional<DateTime> since;
                if (!fullSync)
                    since = incrementalSince();
                GlobalQueryFilter filter;
                filter.page = 1;
                filter.pageSize = defaultPageSize;
                const auto fetched = co_await m_provider->fetchAllItems(filter, since);
                complete = fetched.complete;
                for (const T &record : fetched.records)
                    storePulled(record, marks);
            }
            // A search pulls only part of the table: it never moves the mark.
            if (complete && search.isEmpty())
                marks.advanceSyncMark(m_local->tableName());
        };
        co_await stepThenRefresh(pull, DefaultContext, searchQuery, PullFailure);
    }

    // The generic push (nothing without a local table): "PENDING_CREATE",
    // then "PENDING_UPDATE", then "PENDING_DELETE" rows, one request each
    // through createOrUpdateItem (a creation the back office already holds,
    // see heldAtBackOffice, goes with its id); an accepted row becomes
    // "SYNCED" (unless it changed meanwhile), a refused one stays pending.
    // Refreshes the default list afterwards; errors are rethrown after the
    // refresh, and refused rows are then reported by PushIncomplete.
    virtual QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt)
    {
        if (!m_local)
            co_return;
        PushReport report{m_local->tableName(), {}, false};
        const auto push = [&]() -> QCoro::Task<void> {
            static const QList<std::pair<QString, PushKind>> passes{
                {QStringLiteral("PENDING_CREATE"), PushKind::Create},
                {QStringLiteral("PENDING_UPDATE"), PushKind::Update},
                {QStringLiteral("PENDING_DELETE"), PushKind::Delete}};
            for (const auto &pass : passes) {
                for (T record : m_local->getItemsByStatus(pass.first)) {
                    if (const std::optional<PushKind> kind = preparePush(record, pass.second))
                        co_await pushRecord(record, *kind, report);
                }
            }
        };
        co_await stepThenRefresh(push, DefaultContext, searchQuery, PushFailure);
        report.throwIfFailed();
    }

    // Client-mode write: posts the JSON and gives the stored record; an
    // unsuccessful reply throws ApiException with the server's message.
    QCoro::Task<T> saveRemote(QVariantMap json)
    {
        auto reply = co_await m_provider->createOrUpdateItem(std::move(json));
        if (!reply.success)
            throw ApiException(reply.message);
        co_return std::move(reply.data);
    }
    // Client-mode delete: an unsuccessful reply throws ApiException with the
    // server's message (never reported as done).
    QCoro::Task<void> deleteRemote(qint64 id)
    {
        const auto reply = co_await m_provider->deleteItem(id);
        if (!reply.success)
            throw ApiException(reply.message);
    }
    // Deletes record `id`: soft-deletes its row, or in client mode asks the
    // shop server (deleteRemote). A failure is logged as `failurePrefix`
    // followed by the error, and rethrown. No list is reloaded.
    QCoro::Task<void> deleteRecord(qint64 id, QString failurePrefix)
    {
        try {
            if (m_local)
                m_local->softDeleteItem(id);
            else
                co_await deleteRemote(id);
        } catch (...) {
            logger()->errorAndRethrow(failurePrefix);
        }
    }

protected:
    enum class PushKind { Create, Update, Delete };

    // The end of a pull or push: reloads the context's list (with the search
    // text), then rethrows the failure kept from the step, if any.
    QCoro::Task<void> refreshThenRethrow(std::exception_ptr failure, QString context,
                                         std::optional<QString> searchQuery)
    {
        co_await refreshData(context, std::nullopt, std::nullopt, std::move(searchQuery));
        if (failure)
            std::rethrow_exception(failure);
    }

    // How the failure of a whole pull or push is logged: `request` when a
    // request failed (see handlingRequestFailure), `other` otherwise.
    struct FailureText {
        QString request;
        QString other;
    };
    static inline const FailureText PullFailure{QStringLiteral("Error de red o API al sincronizar cambios remotos: "),
                                                QStringLiteral("Error al sincronizar cambios remotos: ")};
    static inline const FailureText PushFailure{QStringLiteral("Error de red o API al sincronizar cambios locales: "),
                                                QStringLiteral("Error al sincronizar cambios locales: ")};

    // A pull or push step and the end each of them has: what `step` throws
    // is logged as `failureText` says and kept while the context's list is
    // reloaded (with the search text), then rethrown.
    QCoro::Task<void> stepThenRefresh(std::function<QCoro::Task<void>()> step, QString context,
                                      std::optional<QString> searchQuery, FailureText failureText)
    {
        std::exception_ptr failure;
        try {
            co_await step();
        } catch (...) {
            failure = keptSyncFailure(failureText.request, failureText.other);
        }
        co_await refreshThenRethrow(failure, std::move(context), std::move(searchQuery));
    }
    // The same with one text for every failure.
    QCoro::Task<void> stepThenRefresh(std::function<QCoro::Task<void>()> step, QString context,
                                      std::optional<QString> searchQuery, const QString &failurePrefix)
    {
        return stepThenRefresh(std::move(step), std::move(context), std::move(searchQuery),
                               FailureText{failurePrefix, failurePrefix});
    }

    // Whether an answered push of a record the back office holds may write
    // its row back as sent: a refused push is noted in the report, and a row
    // that changed since `before` was read stays pending and goes again.
    bool acceptedUnchanged(bool accepted, const std::optional<qint64> &id, const std::optional<QVariantMap> &before,
                           PushReport &report)
    {
        if (!accepted) {
            report.failed(id, true);
            return false;
        }
        return m_local->rowById(id.value_or(0)) == before;
    }

    // Readies a pending row for its push and gives how it is sent, or none
    // to leave it for a later push: as its state says by default.
    virtual std::optional<PushKind> preparePush(T & /*record*/, PushKind listed) { return listed; }

    // The context's filters as a list request to the server sends them
    // (mode 1). As they are by default; documents and quotations rename
    // them to the shop server's parameters.
    virtual QVariantMap remoteListFilters(const QVariantMap &contextFilters) const { return contextFilters; }

    // A local page and total with the context's ordering and equality filters.
    PaginatedItems<T> readLocalPage(int page, int pageSize, const QString &search, const QVariantMap &contextFilters)
    {
        const LocalQuery query = localQuery(contextFilters);
        PaginatedItems<T> out;
        out.data = m_local->getPaginatedItems(pageSize, page, query.filters, query.orderBy, searchColumns(), search);
        out.totalCount = m_local->getTotalCount(query.filters, searchColumns(), search);
        return out;
    }

    // The getAllItems filter of a first fill: none without a search text.
    std::optional<GlobalQueryFilter> firstFillFilter(const QString &search) const
    {
        if (search.isEmpty())
            return std::nullopt;
        GlobalQueryFilter filter = remoteFilter(1, defaultPageSize, search);
        filter.column = searchColumns().isEmpty() ? QStringLiteral("description") : searchColumns().first();
        return filter;
    }

    // The time an incremental pull asks changes since: the table's sync
    // mark, else its newest updated_at.
    std::optional<DateTime> incrementalSince() { return changesSince(*m_local); }

    // What an incremental pull of a dated table asks changes since (none on
    // a full pull); without a mark, `filter` asks for the window from
    // `start` to `now` instead.
    std::optional<DateTime> sinceOrWindow(bool fullSync, GlobalQueryFilter &filter, const DateTime &start,
                                          const DateTime &now)
    {
        std::optional<DateTime> since;
        if (!fullSync)
            since = incrementalSince();
        if (!since) {
            filter.dateStart = start;
            filter.dateEnd = now;
        }
        return since;
    }

    struct PullMarks {
        std::optional<DateTime> newest;
        std::optional<DateTime> oldestSkipped;
        bool skippedUndated = false;
        void seen(const std::optional<DateTime> &at)
        {
            if (at && (!newest || *newest < *at))
                newest = at;
        }
        void skipped(const std::optional<DateTime> &at)
        {
            if (!at)
                skippedUndated = true;
            else if (!oldestSkipped || *at < *oldestSkipped)
                oldestSkipped = at;
        }        // Moves the sync mark of `table` past what this pull has seen.
        void advanceSyncMark(const QString &table) const
        {
            RepositoryContexts::advanceSyncMark(table, newest, oldestSkipped, skippedUndated);
        }
    };

    // The row of a record read from the server: its server id ("remote_id"
    // of the record, else the "id" the server gave it) as "remote_id", no
    // local id, "SYNCED".
    QVariantMap pulledRow(const T &record) const
    {
        QVariantMap row = m_local->toMap(record);
        const auto serverId = remoteIdOf(row) ? remoteIdOf(row) : idOf(row);
        row.remove(QStringLiteral("id"));
        row.insert(QStringLiteral("remote_id"), serverId ? QVariant(*serverId) : QVariant());
        row.insert(QStringLiteral("sync_status"), QStringLiteral("SYNCED"));
        return row;
    }

    // The columns a pulled record is matched on when no stored row has its
    // remote id, tried in order (see adoptPendingTwin); none by default.
    virtual QList<QStringList> adoptionKeys() const { return {}; }
    // The column of the first adoption key by which the back office's list
    // is searched for a creation it may already hold (heldAtBackOffice);
    // none by default: such a creation is posted again.
    virtual QString heldKeyColumn() const { return {}; }

    // The back-office id of a creation that an earlier attempt may have
    // stored there with its answer lost, from the stored row about to be
    // sent; none when the back office does not hold it. The list is asked
    // for the records whose heldKeyColumn holds the row's value, and a
    // record is taken when every column of the first adoption key matches
    // (the keys the pull adopts it by) and no row here has its id already.
    // Throws when the look-up cannot be made: the row then stays pending.
    virtual QCoro::Task<std::optional<qint64>> heldAtBackOffice(QVariantMap row)
    {
        const QString column = heldKeyColumn();
        const QStringList keys = adoptionKeys().value(0);
        if (column.isEmpty() || !keys.contains(column))
            co_return std::nullopt;
        for (const QString &key : keys) {
            if (row.value(key).toString().trimmed().isEmpty())
                co_return std::nullopt; // nor would its pull adopt it
        }
        QCoro::Task<QList<QVariantMap>> finding = m_provider->findRecords(
            column, row.value(column).toString().trimmed(), [keys, row](const QVariantMap &held) {
                return std::all_of(keys.cbegin(), keys.cend(), [&](const QString &key) {
                    return RepositoryIds::sameKeyValue(held.value(key), row.value(key));
                });
            });
        const QList<QVariantMap> held = co_await std::move(finding);
        co_return firstNotStoredHere(held);
    }
    // The back-office id of the first of `held` that no row here has as its
    // remote id (one that a row already stands for is another record).
    std::optional<qint64> firstNotStoredHere(const QList<QVariantMap> &held)
    {
        for (const QVariantMap &record : held) {
            const auto id = RepositoryIds::heldRecordId(record);
            if (id && !m_local->getItemByRemoteId(*id))
                return id;
        }
        return std::nullopt;
    }
    // heldAtBackOffice for a row about to go up as a creation, logged when
    // found; the row as it is sent then carries that id as its remote id.
    QCoro::Task<std::optional<qint64>> takeHeldId(QVariantMap &row, qint64 localId)
    {
        QCoro::Task<std::optional<qint64>> looking = heldAtBackOffice(row);
        const std::optional<qint64> held = co_await std::move(looking);
        if (held) {
            row.insert(QStringLiteral("remote_id"), *held);
            logger()->info(QStringLiteral("[") + m_local->tableName() + QStringLiteral("] local_id=")
                           + QString::number(localId) + QStringLiteral(" ya está en el servidor (id ")
                           + QString::number(*held) + QStringLiteral("); se envía con ese id"));
        }
        co_return held;
    }

    // Stores one pulled record: insert when no row has its remote id and no
    // pending twin takes it (adoptionKeys), else overwrite that row keeping
    // its local id; "SYNCED" either way. A row whose change waits for a push
    // is never overwritten: it is skipped, so the record is asked for again.
    // A record that cannot be stored is logged and skipped.
    void storePulled(const T &record, PullMarks &marks)
    {
        QVariantMap row = pulledRow(record);
        const auto at = updatedAtOf(row);
        try {
            const auto remoteId = remoteIdOf(row);
            std::optional<T> existing;
            if (remoteId)
                existing = m_local->getItemByRemoteId(*remoteId);
            if (!existing) {
                if (remoteId && adoptPendingTwin(*m_local, row, *remoteId, adoptionKeys(), logger())) {
                    marks.skipped(at);
                    return;
                }
                m_local->insertItem(m_local->fromMap(row));
            } else {
                const QVariantMap stored = m_local->toMap(*existing);
                const QString state = stored.value(QStringLiteral("sync_status")).toString();
                if (isPendingState(state)) {
                    logger()->info(QStringLiteral("[") + m_local->tableName() + QStringLiteral("] id remoto ")
                                   + QString::number(*remoteId) + QStringLiteral(" conserva su cambio local (")
                                   + state + QStringLiteral(")"));
                    marks.skipped(at);
                    return;
                }
                const auto localId = idOf(stored);
                row.insert(QStringLiteral("id"), localId ? QVariant(*localId) : QVariant());
                m_local->updateItem(m_local->fromMap(row), localId.value_or(0));
            }
            marks.seen(at);
        } catch (...) {
            logStoreFailure(m_local->tableName());
            marks.skipped(at);
        }
    }

    // Pushes one pending row, read afresh; writes it back as "SYNCED" when
    // accepted and the row did not change while the request was out.
    // Changed meanwhile, it keeps that change and its pending state and only
    // takes the remote id, so the next push sends it. A refused or failing
    // row is noted in the report.
    QCoro::Task<void> pushRecord(T record, PushKind kind, PushReport &report)
    {
        const auto localId = idOf(m_local->toMap(record));
        if (!localId)
            co_return;
        const std::optional<QVariantMap> before = m_local->rowById(*localId);
        if (!before)
            co_return;
        std::optional<qint64> remoteId = remoteIdOf(*before);
        if (kind != PushKind::Create && !remoteId)
            co_return; // never sent as an update or deletion without a server id
        try {
            // An earlier attempt may have been stored there with its answer
            // lost: the row then goes with the id it has there.
            QVariantMap sent = *before;
            if (!remoteId) {
                QCoro::Task<std::optional<qint64>> looking = takeHeldId(sent, *localId);
                remoteId = co_await std::move(looking);
            }
            const auto reply = co_await m_provider->createOrUpdateItem(m_local->toMapForApi(m_local->fromMap(sent)));
            if (!reply.success) {
                report.failed(localId, remoteId.has_value());
                co_return;
            }
            if (!remoteId) {
                const QVariantMap stored = m_local->toMap(reply.data);
                remoteId = remoteIdOf(stored) ? remoteIdOf(stored) : idOf(stored);
            }
            const std::optional<QVariantMap> after = m_local->rowById(*localId);
            if (!after)
                co_return;
            QVariantMap row = *after;
            if (remoteId)
                row.insert(QStringLiteral("remote_id"), *remoteId);
            if (*after == *before) {
                if (kind == PushKind::Delete)
                    row.insert(QStringLiteral("status"), 0);
                row.insert(QStringLiteral("sync_status"), QStringLiteral("SYNCED"));
            }
            m_local->updateItem(m_local->fromMap(row), *localId);
        } catch (...) {
            logError(QStringLiteral("Error al sincronizar registro ID ") + QString::number(*localId)
                     + QStringLiteral(" en ") + m_local->tableName() + QStringLiteral(": ")
                     + Logger::describeCurrentException());
            report.failed(localId, remoteId.has_value());
        }
    }

private:
    std::shared_ptr<Provider> m_provider;
    std::shared_ptr<LocalSource> m_local;
    QHash<QString, std::shared_ptr<PageStream<T>>> m_streams;
};
