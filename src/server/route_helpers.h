#pragma once

#include "server_reply.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class RouteWrapper;

// Helpers for the list and record routes of every resource.
namespace RouteHelpers {

// The text of a route a device without local data sources does not offer.
QString unavailableText();

// Largest page size a list route serves; larger requests get this size.
inline constexpr int MaxPageSize = 1000;

// Whether `body` holds an object under `key`.
bool hasObject(const QVariantMap &body, const QString &key);

// Adds {"start", "end"} under `key` from the query parameters `startName` and
// `endName` (an absent one is null); adds nothing when both are absent.
void addRangeFilter(QVariantMap &filters, const ServerRequest &request, const QString &key, const QString &startName,
                    const QString &endName);

// The request body as a JSON object. Throws std::runtime_error with a
// Spanish text when it is empty, not JSON or not an object.
QVariantMap readJsonObject(const ServerRequest &request);

// The 404 {"error": text} replies of a resource whose data source is not
// registered: GET and PUT of each path (relative to `prefix`, "/" for the
// prefix itself) and, with `otherMethods`, every method.
void addUnavailableRoutes(RouteWrapper &wrapper, const QString &prefix, const QStringList &getPaths,
                          const QStringList &putPaths, const QString &text = unavailableText(),
                          bool everyMethod = false);

// After a successful write: when the connectivity service is registered and
// online and a SyncService is registered, starts the background
// synchronisation of `model` (SyncService::Model as int) without waiting
// for it. Never throws.
void startBackgroundSync(int model);
// The same, awaited (routes whose reply waits for it). Never throws.
QCoro::Task<void> runBackgroundSync(int model);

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

// A list page of a store whose search looks at `searchColumns`: the list
// parameters (no "column" accepted), the filters that `filtersOf` reads,
// the page metadata with "totalAmount" and those filters, and each record
// as toMapForApiLocal(). Throws what the store and `filtersOf` throw.
template<typename Store>
ServerReply searchedListPage(Store &store, const ServerRequest &request,
                             const std::function<QVariantMap(const ServerRequest &)> &filtersOf,
                             const QStringList &searchColumns)
{
    const ListParams params = readListParams(request, {});
    const QVariantMap filters = filtersOf(request);
    const qint64 total = store.getTotalCount(filters, searchColumns, params.search);
    const QVariantMap meta = pageMetadata(request, total, params.pageSize, params.page, true, filters);
    const auto page = store.getPaginatedItems(params.pageSize, params.page, filters, params.orderBy, searchColumns,
                                              params.search);
    QVariantList data;
    data.reserve(page.size());
    for (const auto &record : page)
        data.append(record.toMapForApiLocal());
    return listReply(data, meta);
}

} // namespace RouteHelpers
