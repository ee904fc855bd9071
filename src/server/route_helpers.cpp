/*
 * Turns requests into checked values and results into replies for route handlers, and passes
 * stored writes on to the desktop's screens and the synchronisation service. Reading goes from the
 * raw query or body to typed parameters, with unusable input ending in an exception or a fallback.
 * Writes take another path: announceWrite() gathers change kinds in one process-wide record, and a
 * zero-delay timer empties it through announcePending(). Both sync entry points announce first and
 * then start the same synchronisation; one waits for it up to a bound, the other lets it run
 * detached.
 */
#include "route_helpers.h"

#include "route_wrapper.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "remote/connectivity_service.h"
#include "local/sql.h"
#include "models/app_exception.h"
#include "remote/sync_service.h"

#include <QTimer>

#include <exception>

// Gives 0 when the segment is not a number or does not fit 64 bits, so a caller cannot tell "abc"
// from "0". Negative numbers come through unchanged.
qint64 RouteHelpers::pathId(const ServerRequest &request, const QString &name)
{
    bool ok = false;
    const qint64 id = request.pathParam(name).toLongLong(&ok);
    return ok ? id : 0;
}

RouteHelpers::ListParams RouteHelpers::readListParams(const ServerRequest &request, const QStringList &columns)
{
    // The lower-case name is tried only when the capitalised one is null. With "Page=abc&page=3"
    // the text is "abc", the parse fails and the fallback 1 is used, not 3.
    const auto number = [&](const QString &upper, const QString &lower, int fallback) {
        QString text = request.queryValue(upper);
        if (text.isNull())
            text = request.queryValue(lower);
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok ? value : fallback;
    };
    ListParams params;
    params.page = number(QStringLiteral("Page"), QStringLiteral("page"), 1);
    params.pageSize = number(QStringLiteral("PageSize"), QStringLiteral("pageSize"), 10);
    // A size of 0 or less is refused, while the other bounds are corrected silently: page -4
    // becomes 1 and a size above MaxPageSize becomes MaxPageSize. pageMetadata() divides by the
    // size, so it must stay positive.
    if (params.pageSize <= 0)
        throw std::invalid_argument("el tamaño de página debe ser mayor que 0");
    params.page = std::max(params.page, 1);
    params.pageSize = std::min(params.pageSize, MaxPageSize);
    params.search = request.queryValue(QStringLiteral("value"));
    const QString column = request.queryValue(QStringLiteral("column"));
    // The column becomes part of ORDER BY text, where a name cannot be bound as a parameter, so
    // only a name found in the caller's list gets through. An unknown or missing one sorts newest
    // first instead of failing.
    params.orderBy = !column.isEmpty() && columns.contains(column) ? column + QStringLiteral(" ASC")
                                                                   : QStringLiteral("created_at DESC");
    return params;
}

// Checks the requested column against the table itself, then hands readListParams() a list holding
// just that name, or an empty list, which leads to the created_at order.
RouteHelpers::ListParams RouteHelpers::readTableListParams(const ServerRequest &request, const QString &table)
{
    const QString column = request.queryValue(QStringLiteral("column"));
    const bool known = !column.isEmpty() && Sql::isColumn(table, column);
    return readListParams(request, known ? QStringList{column} : QStringList{});
}

// Rebuilds the request's own address with another page, keeping its other parameters so that
// filters survive paging. The match is on the exact key: a request with "page=2" keeps it and
// gains "Page=3", which wins when the link is followed because readListParams() asks for "Page"
// first.
QString RouteHelpers::pageUrl(const ServerRequest &request, int page, int pageSize)
{
    auto items = request.query.queryItems(QUrl::FullyDecoded);
    const auto set = [&items](const QString &key, const QString &value) {
        for (auto &item : items) {
            if (item.first == key) {
                item.second = value;
                return;
            }
        }
        items.append({key, value});
    };
    set(QStringLiteral("Page"), QString::number(page));
    set(QStringLiteral("PageSize"), QString::number(pageSize));
    // The items were taken fully decoded, so values are percent-encoded again; an "&" inside a
    // search text would otherwise split it into two parameters.
    QStringList parts;
    for (const auto &[key, value] : std::as_const(items))
        parts.append(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value, "!*'()")));

    const QUrl &url = request.url;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme();
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    // QUrl::port() is -1 when the URL names no port. A port equal to the scheme's default is left
    // out too: http on 80 gives no suffix, http on 8080 gives ":8080".
    const int defaultPort = scheme == QStringLiteral("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin + request.path + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

QVariantMap RouteHelpers::pageMetadata(const ServerRequest &request, qint64 totalCount, int pageSize, int currentPage,
                                       bool totalAmount, const std::optional<QVariantMap> &appliedFilters)
{
    // A negative size would reach the data source as "LIMIT -n", which
    // SQLite reads as no limit at all.
    if (pageSize <= 0)
        throw std::invalid_argument("el tamaño de página debe ser mayor que 0");
    // Rounds up, in 64 bits: 21 records at 10 a page give (21 + 9) / 10 = 3 pages, and 20 give 2.
    // On page 3 of 3 there is no next page, and nextPageUrl is a null value rather than a missing
    // key.
    const qint64 totalPages = totalCount == 0 ? 0 : (totalCount + pageSize - 1) / pageSize;
    const bool hasNext = currentPage < totalPages;
    const bool hasPrevious = currentPage > 1;
    QVariantMap meta{
        {QStringLiteral("totalCount"), totalCount},
        {QStringLiteral("pageSize"), qlonglong(pageSize)},
        {QStringLiteral("currentPage"), qlonglong(currentPage)},
        {QStringLiteral("totalPages"), totalPages},
        {QStringLiteral("hasNextPage"), hasNext},
        {QStringLiteral("hasPreviousPage"), hasPrevious},
        {QStringLiteral("nextPageUrl"), hasNext ? QVariant(pageUrl(request, currentPage + 1, pageSize)) : QVariant()},
        {QStringLiteral("previousPageUrl"),
         hasPrevious ? QVariant(pageUrl(request, currentPage - 1, pageSize)) : QVariant()},
    };
    // Only the key is set up here, with zero; no sum is computed from the records.
    if (totalAmount)
        meta.insert(QStringLiteral("totalAmount"), 0.0);
    if (appliedFilters)
        meta.insert(QStringLiteral("appliedFilters"), *appliedFilters);
    return meta;
}

// The same metadata goes out twice, in the body under "meta" and encoded in the X-Pagination
// header, so a client may read either.
ServerReply RouteHelpers::listReply(const QVariantList &records, const QVariantMap &meta)
{
    ServerReply reply = ServerReply::json(QVariantMap{{QStringLiteral("data"), records}, {QStringLiteral("meta"), meta}});
    reply.withHeader(QByteArrayLiteral("X-Pagination"), Json::encode(meta));
    return reply;
}

QString RouteHelpers::unavailableText()
{
    return QStringLiteral("Endpoint no disponible en modo Cliente");
}

// Finds the row already stored under a client's key, so that a repeated request can be recognised.
// The table name is joined into the SQL and must therefore come from the code, never from a
// request; the key is bound. If several rows share the key, the lowest id is returned.
std::optional<qint64> RouteHelpers::idStoredWithKey(QSqlDatabase db, const QString &table,
                                                    const std::optional<QString> &externalId)
{
    const QString key = externalId.value_or(QString()).trimmed();
    // A missing or blank key identifies nothing, so it must not match rows whose external_id is
    // blank.
    if (key.isEmpty())
        return std::nullopt;
    const auto row = Sql::selectOne(
        db, QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE external_id = ? ORDER BY id LIMIT 1"),
        {key});
    if (!row)
        return std::nullopt;
    return row->value(QStringLiteral("id")).toLongLong();
}

// A missing key and a JSON null both give false, as do arrays and plain values; an empty object
// gives true.
bool RouteHelpers::hasObject(const QVariantMap &body, const QString &key)
{
    return body.value(key).typeId() == QMetaType::QVariantMap;
}

// Only a null value counts as absent. An empty text that is not null is still stored as a filter.
void RouteHelpers::addQueryFilter(QVariantMap &filters, const ServerRequest &request, const QString &parameter,
                                  const QString &key)
{
    const QString value = request.queryValue(parameter);
    if (!value.isNull())
        filters.insert(key, value);
}

void RouteHelpers::addQueryFilters(QVariantMap &filters, const ServerRequest &request, const QStringList &parameters)
{
    for (const QString &parameter : parameters)
        addQueryFilter(filters, request, parameter, parameter);
}

// One bound is enough to add the range. The open side is stored as a null value, so a reader finds
// both "start" and "end" whenever the key exists.
void RouteHelpers::addRangeFilter(QVariantMap &filters, const ServerRequest &request, const QString &key,
                                  const QString &startName, const QString &endName)
{
    const QString start = request.queryValue(startName);
    const QString end = request.queryValue(endName);
    if (start.isNull() && end.isNull())
        return;
    filters.insert(key, QVariantMap{{QStringLiteral("start"), start.isNull() ? QVariant() : QVariant(start)},
                                    {QStringLiteral("end"), end.isNull() ? QVariant() : QVariant(end)}});
}

// An empty body, broken JSON and JSON that is not an object each raise BadRequestException with
// its own message. The decoder's own error text is dropped.
QVariantMap RouteHelpers::readJsonObject(const ServerRequest &request)
{
    if (request.body.trimmed().isEmpty())
        throw BadRequestException(QStringLiteral("El cuerpo de la solicitud está vacío"));
    QVariant value;
    try {
        value = Json::decode(request.body);
    } catch (const std::exception &) {
        throw BadRequestException(QStringLiteral("El cuerpo de la solicitud no es JSON válido"));
    }
    if (value.typeId() != QMetaType::QVariantMap)
        throw BadRequestException(QStringLiteral("El cuerpo de la solicitud no es un objeto JSON"));
    return value.toMap();
}

// With everyMethod set, both path lists are ignored and the whole prefix answers 404. The handler
// holds its own copy of the text because it runs long after this call has returned.
void RouteHelpers::addUnavailableRoutes(RouteWrapper &wrapper, const QString &prefix, const QStringList &getPaths,
                                        const QStringList &putPaths, const QString &text, bool everyMethod)
{
    RouteGroup group(wrapper, prefix);
    const SyncRouteHandler handler = [text](const ServerRequest &) { return ServerReply::plainError(404, text); };
    RouteOptions options;
    options.body = RouteOptions::Body::None;
    if (everyMethod) {
        group.add(QHttpServerRequest::Method::AnyKnown, QStringLiteral("/<rest|.*>"), handler, options);
        group.add(QHttpServerRequest::Method::AnyKnown, QStringLiteral("/"), handler, options);
        return;
    }
    for (const QString &path : getPaths)
        group.add(QHttpServerRequest::Method::Get, path, handler, options);
    for (const QString &path : putPaths)
        group.add(QHttpServerRequest::Method::Put, path, handler, options);
}

namespace {

// The kinds of change written since the last announcement, in the order
// they are announced, and whether the open-session gate checks again.
struct PendingChanges {
    QList<DataChanges::Kind> kinds;
    bool openSession = false;
    // True from the moment the timer is set until announcePending() resets the record, which keeps
    // one timer at most in the queue.
    bool scheduled = false;
};

// One record for the process, with no lock: announceWrite() and the timer's callback must run on
// the same thread.
PendingChanges &pendingChanges()
{
    static PendingChanges pending;
    return pending;
}

// Wraps the check in a Task<void>, which announcePending() can hand to detached().
QCoro::Task<void> recheckOpenSession()
{
    co_await DataChanges::instance().openSessionChanged(true);
}

void announcePending()
{
    PendingChanges &pending = pendingChanges();
    const QList<DataChanges::Kind> kinds = pending.kinds;
    const bool openSession = pending.openSession;
    // The record is emptied before anything is announced. A write made by a listener during the
    // loop then starts a new batch with its own timer instead of being wiped by a later reset.
    pending = PendingChanges{};
    DataChanges &changes = DataChanges::instance();
    for (const DataChanges::Kind kind : kinds)
        detached(changes.changed(kind), QStringLiteral("Error al recargar datos cambiados"));
    if (openSession)
        detached(recheckOpenSession(), QStringLiteral("Error verificando estado de caja"));
}

} // namespace

// Maps a written model to the kinds of data it affects and merges them into the pending batch. Two
// documents and an item written before the event loop runs again leave cashSessions, documents and
// items, each announced once.
void RouteHelpers::announceWrite(int model)
{
    using Kind = DataChanges::Kind;
    QList<Kind> kinds;
    bool openSession = false;
    switch (static_cast<SyncService::Model>(model)) {
    case SyncService::Model::Document:
        // A document also reloads cash sessions and items, not just the documents list.
        kinds = {Kind::cashSessions, Kind::documents, Kind::items};
        break;
    case SyncService::Model::Cash:
        kinds = {Kind::cashSessions};
        openSession = true;
        break;
    case SyncService::Model::Item:
    case SyncService::Model::ItemWarehouse:
        kinds = {Kind::items};
        break;
    case SyncService::Model::Person:
        kinds = {Kind::customers};
        break;
    case SyncService::Model::Category:
        kinds = {Kind::categories};
        break;
    case SyncService::Model::Quotation:
        kinds = {Kind::quotations};
        break;
    // Other models have no kind to announce, so no timer is set for them.
    default:
        return;
    }
    PendingChanges &pending = pendingChanges();
    for (const Kind kind : std::as_const(kinds))
        if (!pending.kinds.contains(kind))
            pending.kinds.append(kind);
    // Once asked for, the check stays asked for: an item written after a cash record must not
    // cancel it.
    pending.openSession = pending.openSession || openSession;
    if (pending.scheduled)
        return;
    pending.scheduled = true;
    // A zero delay runs the callback when control is back in the event loop, after the writes of
    // the current turn have been merged.
    QTimer::singleShot(0, &DataChanges::instance(), &announcePending);
}

namespace {

// The synchronisation of `model` when the service is there and online;
// none otherwise.
std::optional<QCoro::Task<void>> syncOf(int model)
{
    // Registration is tested before find() is called on either service. Being offline is treated
    // the same way, as nothing to run and not as an error.
    if (!Container::isRegistered<ConnectivityService>() || !Container::isRegistered<SyncService>())
        return std::nullopt;
    if (!Container::find<ConnectivityService>()->isConnected())
        return std::nullopt;
    const SyncService::Options options =
        SyncService::Options::forModel(static_cast<SyncService::Model>(model), QString());
    return Container::find<SyncService>()->startFullBackgroundSync(options);
}

} // namespace

// The screens are told before the wait, so they do not depend on the synchronisation. No failure
// of the synchronisation is passed to the awaiting caller, since the local write is already stored
// by then.
QCoro::Task<void> RouteHelpers::runBackgroundSync(int model)
{
    announceWrite(model);
    try {
        // Named before the wait: GCC 12 may destroy a by-value argument of a
        // coroutine called inside a co_await expression twice.
        std::optional<QCoro::Task<void>> started = syncOf(model);
        if (!started)
            co_return;
        QCoro::Task<void> running = std::move(*started);
        // Bounded: a slow back office must not make a stored write look
        // failed to the device that sent it (its deadline would pass first).
        // Past the bound the reply goes and the synchronisation goes on.
        QCoro::Task<void> bounded = withTimeout(std::move(running), syncWaitBound());
        co_await std::move(bounded);
    } catch (const TimeoutException &) {
        Logger::shared()->info(QStringLiteral("La sincronización en segundo plano continúa tras responder"));
    } catch (const std::exception &e) {
        Logger::shared()->error(QStringLiteral("Error en sincronización en segundo plano: ") +
                                QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

namespace {
// Holds the bound for both the getter and the setter below; it starts at 15 seconds.
std::chrono::milliseconds &syncWaitBoundValue()
{
    static std::chrono::milliseconds bound{15000};
    return bound;
}
} // namespace

std::chrono::milliseconds RouteHelpers::syncWaitBound()
{
    return syncWaitBoundValue();
}

// Applies to later waits; a runBackgroundSync() already waiting keeps the bound it read when it
// began.
void RouteHelpers::setSyncWaitBound(std::chrono::milliseconds bound)
{
    syncWaitBoundValue() = bound;
}

// Returns without waiting. The catch below covers only what is thrown while starting; once the
// task is detached, its failures are handled there under the label given.
void RouteHelpers::startBackgroundSync(int model)
{
    announceWrite(model);
    try {
        // Nobody waits for it: no bound (a burst of sales waits behind the
        // run under way as one request).
        if (std::optional<QCoro::Task<void>> started = syncOf(model))
            detached(std::move(*started), QStringLiteral("sincronización en segundo plano"));
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error en sincronización en segundo plano: ") +
                                Logger::describeCurrentException());
    }
}

// Describes the exception being handled, so it must be called from inside a catch block.
ServerReply RouteHelpers::plainFailure(int status, const QString &prefix)
{
    return ServerReply::plainError(status, prefix + Logger::describeCurrentException());
}

// Default options except for the error style, so that a route can adjust the rest before
// registering.
RouteOptions RouteHelpers::envelopeErrors()
{
    RouteOptions options;
    options.errorStyle = ErrorStyle::Envelope;
    return options;
}
