#pragma once

#include "route_wrapper.h"
#include "server_reply.h"

#include "core/container.h"
#include "core/logger.h"

#include <QCoroTask>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <functional>
#include <memory>
#include <optional>

// Helpers for the list and record routes of every resource.
namespace RouteHelpers {

// The text of a route a device without local data sources does not offer.
QString unavailableText();

// Largest page size a list route serves; larger requests get this size.
inline constexpr int MaxPageSize = 1000;

// Whether `body` holds an object under `key`.
bool hasObject(const QVariantMap &body, const QString &key);

// A record sent again (its answer was lost) carries the key of its first
// attempt: the id of the row of `table` stored under that key (the first
// one), else none; none for a record without a key.
std::optional<qint64> idStoredWithKey(QSqlDatabase db, const QString &table, const std::optional<QString> &externalId);

// Adds the query parameters that are present to the filters, each under
// its own name.
void addQueryFilters(QVariantMap &filters, const ServerRequest &request, const QStringList &parameters);
// Adds the query parameter `parameter`, when present, under `key`.
void addQueryFilter(QVariantMap &filters, const ServerRequest &request, const QString &parameter, const QString &key);

// Adds {"start", "end"} under `key` from the query parameters `startName` and
// `endName` (an absent one is null); adds nothing when both are absent.
void addRangeFilter(QVariantMap &filters, const ServerRequest &request, const QString &key, const QString &startName,
                    const QString &endName);

// The request body as a JSON object. Throws BadRequestException with a
// Spanish text when it is empty, not JSON or not an object.
QVariantMap readJsonObject(const ServerRequest &request);

// The 404 {"error": text} replies of a resource whose data source is not
// registered: GET and PUT of each path (relative to `prefix`, "/" for the
// prefix itself) and, with `otherMethods`, every method.
void addUnavailableRoutes(RouteWrapper &wrapper, const QString &prefix, const QStringList &getPaths,
                          const QStringList &putPaths, const QString &text = unavailableText(),
                          bool everyMethod = false);

// The container's store of a resource; when the container has none (a
// client device), the resource's GET and PUT of `prefix` answer
// unavailableText() and none is given.
template<typename Store>
std::shared_ptr<Store> storeOrUnavailable(RouteWrapper &wrapper, const QString &prefix)
{
    if (Container::isRegistered<Store>())
        return Container::find<Store>();
    addUnavailableRoutes(wrapper, prefix, {QStringLiteral("/")}, {QStringLiteral("/")});
    return nullptr;
}

// The options of a group whose failures answer as envelopes.
RouteOptions envelopeErrors();

// After a successful write of records of `model` (SyncService::Model as
// int): the desktop's screens that show them follow, as after the desktop's
// own writes (DataChanges): a sale or its annulment changes cash sessions,
// sales and stock; a cash session opened or closed also has the sale
// screen's gate check again, quietly. Writes answered in the same turn of
// the event loop are announced once, after it. Never throws.
void announceWrite(int model);

// After a successful write: announceWrite(model), then, when the
// connectivity service is registered and online and a SyncService is
// registered, starts the background synchronisation of `model` without
// waiting for it. Never throws.
void startBackgroundSync(int model);
// The same, awaited (routes whose reply waits for it) for at most
// syncWaitBound(), the time it waits behind a synchronisation already
// running included; the synchronisation goes on past it. Never throws.
QCoro::Task<void> runBackgroundSync(int model);
// How long a write route waits for its synchronisation before it replies:
// well inside a client device's deadline for a request (30 s).
std::chrono::milliseconds syncWaitBound();
void setSyncWaitBound(std::chrono::milliseconds bound);

// A numeric path parameter; missing or not a number gives 0.
qint64 pathId(const ServerRequest &request, const QString &name = QStringLiteral("id"));

struct ListParams {
    int page = 1;
    int pageSize = 10;
    QString search;      // null when "value" is absent
    QString orderBy;     // "<column> ASC" or "created_at DESC"
};
// "Page" (else "page"), "PageSize" (else "pageSize"),
// "value", and "column" checked against `columns` (unknown names ignored).
// A page size above MaxPageSize is served as MaxPageSize; a page below 1 as
// page 1. Throws std::invalid_argument for a page size of 0 or less (a
// negative size would read as "no limit").
ListParams readListParams(const ServerRequest &request, const QStringList &columns);
// The same, with "column" accepted when it names a column of `table`.
ListParams readTableListParams(const ServerRequest &request, const QString &table);

// The page URL of page `page`: the request's origin and path, its query with
// "Page" and "PageSize" set (in place, or appended), values percent-encoded
// as URI components.
QString pageUrl(const ServerRequest &request, int page, int pageSize);

// The page metadata. Throws std::invalid_argument for a page size of 0 or
// less.
// `totalAmount` adds "totalAmount": 0.0; `appliedFilters` adds that object.
QVariantMap pageMetadata(const ServerRequest &request, qint64 totalCount, int pageSize, int currentPage,
                         bool totalAmount = true, const std::optional<QVariantMap> &appliedFilters = std::nullopt);

// {"data": records, "meta": metadata} with the header X-Pagination.
ServerReply listReply(const QVariantList &records, const QVariantMap &meta);

// What one list page of a store reads: the page of `params`, under
// `filters` and the search text over `searchColumns`, in `orderBy` (the
// list parameters' own when empty). With `showFilters` the metadata
// carries the filters as "appliedFilters".
struct PageQuery {
    QVariantMap filters;
    QStringList searchColumns;
    QString search;
    QString orderBy;
    bool showFilters = false;
};

// The list reply of one page of `store`: each record as `toJson` writes it
// (toMapForApiLocal() by default), and the page metadata with
// "totalAmount". Throws what the store throws.
template<typename Store, typename ToJson>
ServerReply storePage(Store &store, const ServerRequest &request, const ListParams &params, const PageQuery &query,
                      ToJson toJson)
{
    const QString orderBy = query.orderBy.isEmpty() ? params.orderBy : query.orderBy;
    const qint64 total = store.getTotalCount(query.filters, query.searchColumns, query.search);
    const QVariantMap meta = pageMetadata(request, total, params.pageSize, params.page, true,
                                          query.showFilters ? std::optional<QVariantMap>(query.filters) : std::nullopt);
    const auto page = store.getPaginatedItems(params.pageSize, params.page, query.filters, orderBy,
                                              query.searchColumns, query.search);
    QVariantList data;
    data.reserve(page.size());
    for (const auto &record : page)
        data.append(toJson(record));
    return listReply(data, meta);
}
template<typename Store>
ServerReply storePage(Store &store, const ServerRequest &request, const ListParams &params, const PageQuery &query)
{
    return storePage(store, request, params, query, [](const auto &record) { return record.toMapForApiLocal(); });
}

// A list page of a store whose search looks at `searchColumns`: the list
// parameters (no "column" accepted), the filters that `filtersOf` reads,
// and the page metadata with those filters. When the store or `filtersOf`
// fails: logged, and the failure envelope 500 with `errorText`.
template<typename Store>
ServerReply searchedListPage(Store &store, const ServerRequest &request,
                             const std::function<QVariantMap(const ServerRequest &)> &filtersOf,
                             const QStringList &searchColumns, Logger &logger, const QString &errorText)
{
    try {
        const ListParams params = readListParams(request, {});
        return storePage(store, request, params, {filtersOf(request), searchColumns, params.search, {}, true});
    } catch (...) {
        logger.error(errorText, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, errorText);
    }
}

// The envelope reply of one record that `read` gives: 404 `notFound` when
// there is none, 500 `errorText` when reading fails.
template<typename Read>
ServerReply recordEnvelope(Read read, const QString &found, const QString &notFound, const QString &errorText)
{
    try {
        const auto record = read();
        if (!record)
            return ServerReply::envelopeError(404, notFound);
        return ServerReply::envelope(record->toMapForApiLocal(), found);
    } catch (...) {
        return ServerReply::envelopeError(500, errorText);
    }
}

// A failure as {"error": `prefix` + the text of the exception being
// handled} (call it inside a catch block).
ServerReply plainFailure(int status, const QString &prefix);

// The plain reply of one record that `read` gives, as `json` writes it:
// 404 {"error": `notFound`} when there is none, 500 with `failurePrefix`
// and the error when reading fails.
template<typename Read, typename Json>
ServerReply plainRecord(Read read, Json json, const QString &notFound, const QString &failurePrefix)
{
    try {
        const auto record = read();
        if (!record)
            return ServerReply::plainError(404, notFound);
        return ServerReply::json(std::invoke(json, *record));
    } catch (...) {
        return plainFailure(500, failurePrefix);
    }
}

// DELETE of the record whose id is in the path: the store's soft delete,
// answered {"message": `deleted`}, or a plain 500 with `failurePrefix`.
template<typename Store>
ServerReply softDeleteReply(Store &store, const ServerRequest &request, const QString &deleted,
                            const QString &failurePrefix)
{
    try {
        store.softDeleteItem(pathId(request));
        return ServerReply::json(QVariantMap{{QStringLiteral("message"), deleted}});
    } catch (...) {
        return plainFailure(500, failurePrefix);
    }
}

// A route handler that runs `handler(store, request)` on the shared store
// (or route context).
template<typename Store, typename Handler>
SyncRouteHandler onStore(std::shared_ptr<Store> store, Handler handler)
{
    return [store, handler](const ServerRequest &request) { return handler(*store, request); };
}
// A route handler that waits: `handler(shared, request)` keeps its own
// share of the store (or route context) while it runs.
template<typename Store, typename Handler>
AsyncRouteHandler onShared(std::shared_ptr<Store> store, Handler handler)
{
    return [store, handler](ServerRequest request) { return handler(store, std::move(request)); };
}

// A write on the store, then, when it answered 200, the background
// synchronisation of `model` (SyncService::Model as int) before the reply.
template<typename Store>
QCoro::Task<ServerReply> writeThenSync(std::shared_ptr<Store> store, ServerRequest request,
                                       ServerReply (*write)(Store &, const ServerRequest &), int model)
{
    ServerReply reply = write(*store, request);
    if (reply.status == 200) {
        QCoro::Task<void> syncing = runBackgroundSync(model);
        co_await syncing;
    }
    co_return reply;
}
// The route handler of such a write.
template<typename Store>
AsyncRouteHandler writingThenSync(std::shared_ptr<Store> store, ServerReply (*write)(Store &, const ServerRequest &),
                                  int model)
{
    return [store, write, model](ServerRequest request) {
        return writeThenSync(store, std::move(request), write, model);
    };
}

} // namespace RouteHelpers
