/*
 * Builds the HTTP requests of one resource and reduces each reply to a page, a record, a write
 * result or none. Addresses go through resourceUrl, and list queries and the place of the
 * warehouse id depend on isLocal(). Reads mostly log a bad reply and give none or an unsuccessful
 * result, so their callers cannot tell a failure from an absent record by the value alone.
 * findRecords and fetchByIdOrFail throw instead, for callers whose next step depends on that
 * difference. Reads by id test for 404 before the general failure check, which keeps a missing
 * record out of the error log.
 */
#include "resource_api_client.h"

#include "core/json_codec.h"
#include "models/metadata.h"

#include <algorithm>

using namespace ApiClientDetail;

namespace {

const QString LogPrefix = QStringLiteral("[BaseApiProvider] ");
constexpr std::chrono::milliseconds PdfTimeout{60000};

// The record of a one-record reply: the envelope's "data" when the body has
// one, else the body itself.
QVariant recordOf(const HttpReply &reply)
{
    // The key's presence decides, not its value: {"data": null} gives the null and not the
    // envelope, so an envelope is not taken for a record.
    const QVariantMap body = reply.object();
    return body.contains(QStringLiteral("data")) ? body.value(QStringLiteral("data")) : reply.json;
}

} // namespace

ResourceApiClient::ResourceApiClient(const QString &apiUrl, QString endpoint, std::shared_ptr<Logger> logger)
    : SyncRoutesClient(apiUrl, std::move(logger)), m_endpoint(std::move(endpoint))
{
}

QUrl ResourceApiClient::resourceUrl(const QString &suffix, const QVariantMap &query) const
{
    // The suffix is joined as it stands and must bring its own slash: "categories" with "/7" gives
    // "categories/7".
    return urlFor(m_endpoint + suffix, query);
}

QVariantMap ResourceApiClient::clientModeRangeQuery(const GlobalQueryFilter &) const
{
    return {};
}

void ResourceApiClient::logFailure(const QString &operation, const QString &detail) const
{
    // The endpoint is part of the text because the same operation names are logged for every
    // resource.
    logError(LogPrefix + QStringLiteral("Error en ") + operation + QStringLiteral(" (") + m_endpoint
             + QStringLiteral("): ") + detail);
}

QString ResourceApiClient::connectionFailure(const HttpReply &reply)
{
    return failureMessage(reply, QStringLiteral("Error de conexión. Intente de nuevo."));
}

std::optional<QVariantMap> ResourceApiClient::replyRecord(const HttpReply &reply, const QString &operation) const
{
    if (!reply.ok()) {
        logFailure(operation, connectionFailure(reply));
        return std::nullopt;
    }
    // From here none also covers a successful reply with an unusable body, so a caller cannot read
    // it as "not found".
    const QVariant record = recordOf(reply);
    if (!isObjectValue(record)) {
        if (!reply.body.trimmed().isEmpty())
            logFailure(operation, QStringLiteral("respuesta de tipo ") + kindOf(reply));
        return std::nullopt;
    }
    return record.toMap();
}

QString ResourceApiClient::reportUnexpected(const QString &operation) const
{
    const QString error = Logger::describeCurrentException();
    logError(LogPrefix + operation + QStringLiteral(" (") + m_endpoint + QStringLiteral("): ") + error);
    return error;
}

QVariantMap ResourceApiClient::pageQuery(const GlobalQueryFilter &filter, const QVariantMap &filtersLocal) const
{
    if (isLocal()) {
        // The map holds one value per key and a later insert replaces an earlier one. So
        // filtersLocal wins over the date range, and the search value and paging win over
        // filtersLocal: a "page" of 3 in filtersLocal is lost when filter.page is 1.
        QVariantMap query = clientModeRangeQuery(filter);
        for (auto it = filtersLocal.cbegin(); it != filtersLocal.cend(); ++it)
            query.insert(it.key(), it.value());
        if (filter.value && !filter.value->isEmpty())
            query.insert(QStringLiteral("value"), *filter.value);
        query.insert(QStringLiteral("page"), filter.page);
        query.insert(QStringLiteral("pageSize"), filter.pageSize);
        query.insert(QStringLiteral("per_page"), filter.pageSize);
        return query;
    }
    // The precedence is the other way round from client mode: filtersLocal goes in last, so a
    // "page" in it replaces the one from the filter.
    QVariantMap query = filter.toMap();
    for (auto it = filtersLocal.cbegin(); it != filtersLocal.cend(); ++it)
        query.insert(it.key(), it.value());
    return query;
}

GlobalQueryFilter ResourceApiClient::pageFilter(const std::optional<GlobalQueryFilter> &filters,
                                                const std::optional<DateTime> &lastSyncTime, qint64 page)
{
    GlobalQueryFilter out;
    if (filters) {
        // The caller's filter but for its page and its name; a given sync
        // mark replaces the filter's own.
        out = *filters;
        out.name.reset();
        if (lastSyncTime)
            out.lastSyncTime = lastSyncTime;
    } else {
        out.column = QStringLiteral("description");
        out.value = QString();
        out.pageSize = 20;
        out.lastSyncTime = lastSyncTime;
    }
    out.page = page;
    return out;
}

// Reads pages of 50 until one comes back empty or the rows received reach the reported total, with
// 40 pages as the limit. With a total of 120 and pages of 50, 50 and 20, `received` goes 50, 100,
// 120 and the loop ends after page 3.
QCoro::Task<QList<QVariantMap>> ResourceApiClient::findRecords(QString column, QString value,
                                                               std::function<bool(const QVariantMap &)> same)
{
    QList<QVariantMap> out;
    GlobalQueryFilter filter;
    filter.column = column;
    filter.value = value;
    filter.pageSize = 50;
    qint64 received = 0;
    for (qint64 page = 1; page <= 40; ++page) {
        filter.page = page;
        // No sink is passed, because the loop below needs the records in `rows` to test and count
        // them. The filter goes by value, so each request keeps its own page number.
        QCoro::Task<RawPage> reading = fetchPage(filter);
        const RawPage raw = co_await std::move(reading);
        // Matches from earlier pages are dropped with the throw; a partial result would look like
        // a finished search.
        if (!raw.success)
            throw RequestFailure(QStringLiteral("No se pudo comprobar si el servidor ya tiene el registro: ")
                                 + raw.message);
        for (const QVariant &row : raw.rows) {
            if (row.typeId() == QMetaType::QVariantMap && same(row.toMap()))
                out.append(row.toMap());
        }
        // Counts the rows received, not the matches, since the total describes the whole search
        // result. Counting matches would make the loop ask for pages beyond the last one.
        received += raw.rows.size();
        if (raw.rows.isEmpty() || received >= raw.totalCount)
            break;
    }
    co_return out;
}

// Errors inside the try, thrown or reported by the reply, end as `success` false with a message,
// so a caller has to test `success` before it reads an empty page as the end of the list.
QCoro::Task<ResourceApiClient::RawPage> ResourceApiClient::fetchPage(GlobalQueryFilter filter,
                                                                    QVariantMap filtersLocal,
                                                                    Json::RecordSink *records)
{
    RawPage out;
    try {
        HttpRequest request;
        request.url = resourceUrl(QString(), pageQuery(filter, filtersLocal));
        // With a sink the body is left as text for readPage, which saves building a decoded tree
        // that would then go unused.
        request.decodeJson = records == nullptr;
        HttpReply reply = co_await send(std::move(request));
        if (!reply.ok()) {
            out.message = connectionFailure(reply);
            logFailure(QStringLiteral("getItemsPaginated"), out.message);
            co_return out;
        }
        if (records) {
            QVariant meta;
            // On this path `rows` stays empty even for a full page; `direct` tells the caller that
            // the records are in the sink.
            if (Json::readPage(reply.body, *records, meta)) {
                out.totalCount = Metadata::fromJson(meta.toMap()).totalCount;
                out.direct = true;
                out.success = true;
                out.message = QStringLiteral("Datos obtenidos con éxito.");
                co_return out;
            }
            // Decoding was switched off for this request, so without this step the checks below
            // would find no object in a body that readPage could not take.
            reply.json = Json::tryDecode(reply.body);
        }
        const QVariantMap body = reply.object();
        QVariant meta = body.value(QStringLiteral("meta"));
        // The header is consulted only when the body has "data" and no "meta" key. A "meta" that
        // is present but is not an object is not replaced by the header and fails the check below.
        if (reply.isObject() && body.contains(QStringLiteral("data")) && !body.contains(QStringLiteral("meta"))) {
            // The shop server repeats the page metadata in X-Pagination.
            const QByteArray header = reply.header("X-Pagination");
            if (!header.isEmpty())
                meta = Json::tryDecode(header);
        }
        const QVariant data = body.value(QStringLiteral("data"));
        if (!reply.isObject() || !isListValue(data) || !isObjectValue(meta)) {
            out.message = QStringLiteral("Formato de respuesta inesperado del servidor.");
            // The log gets the kind and size of the reply, not its content.
            logFailure(QStringLiteral("getItemsPaginated"),
                       out.message + QStringLiteral(" Tipo recibido: ") + kindOf(reply) + QStringLiteral(", ")
                           + QString::number(reply.body.size()) + QStringLiteral(" bytes."));
            co_return out;
        }
        out.totalCount = Metadata::fromJson(meta.toMap()).totalCount;
        out.rows = data.toList();
        out.success = true;
        out.message = QStringLiteral("Datos obtenidos con éxito.");
    } catch (...) {
        // Discards whatever was filled in before the exception, so a failed page carries no total,
        // rows or `direct` flag.
        out = RawPage{};
        out.message = QStringLiteral("Ocurrió un error inesperado: ")
            + reportUnexpected(QStringLiteral("Error en getItemsPaginated"));
    }
    co_return out;
}

QCoro::Task<std::optional<QVariantList>> ResourceApiClient::fetchList(GlobalQueryFilter filter)
{
    const HttpReply reply = co_await get(resourceUrl(QString(), filter.toMap()));
    if (!reply.ok()) {
        logFailure(QStringLiteral("getAllListItems"), connectionFailure(reply));
        co_return std::nullopt;
    }
    // An empty list is a valid answer and comes back as an empty list; none is kept for a failed
    // request or another shape of body.
    if (isListValue(reply.json))
        co_return reply.json.toList();
    const QVariant data = reply.object().value(QStringLiteral("data"));
    if (isListValue(data))
        co_return data.toList();
    logError(QStringLiteral("Error inesperado en getAllListItems: Formato de respuesta no válido. Se esperaba List o "
                            "Map con \"data\". Tipo recibido: ")
             + kindOf(reply) + QStringLiteral(". Longitud: ") + QString::number(reply.body.size()));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QVariantMap>> ResourceApiClient::fetchSingle(std::optional<DateTime> lastSyncTime)
{
    QVariantMap query;
    if (lastSyncTime)
        query.insert(QStringLiteral("last_sync_time"), lastSyncTime->toIsoString());
    const HttpReply reply = co_await get(resourceUrl(QString(), query));
    // The caller gets the same none for an empty answer as for a failed request; only the log
    // tells them apart.
    if (reply.status == 204 || (reply.ok() && reply.body.trimmed().isEmpty()))
        co_return std::nullopt;
    co_return replyRecord(reply, QStringLiteral("getSingleItem"));
}

HttpRequest ResourceApiClient::byIdRequest(qint64 id, std::optional<qint64> warehouseId) const
{
    HttpRequest request;
    // A warehouse id of 0 or less counts as not given, and the request then goes out without one
    // in either mode.
    const bool withWarehouse = warehouseId && *warehouseId > 0;
    QVariantMap query;
    if (withWarehouse && isLocal())
        query.insert(QStringLiteral("warehouse_id"), *warehouseId);
    else if (withWarehouse)
        request.json = QVariantMap{{QStringLiteral("warehouse_id"), *warehouseId}};
    request.url = resourceUrl(QStringLiteral("/") + QString::number(id), query);
    return request;
}

std::optional<QVariantMap> ResourceApiClient::byIdRecord(const HttpReply &reply) const
{
    if (reply.body.trimmed().isEmpty())
        return std::nullopt;
    if (!reply.isObject()) {
        logFailure(QStringLiteral("getItemById"), QStringLiteral("respuesta de tipo ") + kindOf(reply));
        return std::nullopt;
    }
    // Unlike replyRecord, this does not unwrap "data": if the server sends an envelope, the caller
    // receives the envelope.
    return reply.object();
}

QCoro::Task<std::optional<QVariantMap>> ResourceApiClient::fetchById(qint64 id, std::optional<qint64> warehouseId)
{
    const HttpReply reply = co_await send(byIdRequest(id, warehouseId));
    // Has to come before the ok() test, which a 404 also fails and which would log it as an error.
    if (reply.status == 404)
        co_return std::nullopt;
    if (!reply.ok()) {
        logFailure(QStringLiteral("getItemById"), connectionFailure(reply));
        co_return std::nullopt;
    }
    co_return byIdRecord(reply);
}

QCoro::Task<std::optional<QVariantMap>> ResourceApiClient::fetchByIdOrFail(qint64 id,
                                                                          std::optional<qint64> warehouseId)
{
    const HttpReply reply = co_await send(byIdRequest(id, warehouseId));
    if (reply.status == 404)
        co_return std::nullopt;
    if (!reply.ok()) {
        // No answer at all (refused, cut, past the deadline) is said as a
        // connection error, not in the transport's own words (send() logs
        // those). Only a device without a store of its own reads a product
        // from a server: a client device, whose server is the shop's.
        const bool answered = reply.hasReply() && reply.errorText.isEmpty();
        const QString message = answered ? connectionFailure(reply) : NoShopServerText;
        logFailure(QStringLiteral("getItemById"), message);
        throw RequestFailure(message, reply.status);
    }
    // An empty body is not turned into none as byIdRecord does; it goes through the same object
    // check as other successful replies.
    co_return requireObjectLogged(reply, LogPrefix + QStringLiteral("Error en getItemById (") + m_endpoint
                                             + QStringLiteral("): "));
}

QCoro::Task<std::optional<QVariantMap>> ResourceApiClient::fetchByRemoteId(qint64 remoteId)
{
    const HttpReply reply = co_await get(resourceUrl(QStringLiteral("/remote/") + QString::number(remoteId)));
    // Both statuses leave before replyRecord, which would log a 404 as a failure.
    if (reply.status == 404 || reply.status == 204)
        co_return std::nullopt;
    co_return replyRecord(reply, QStringLiteral("getByRemoteId"));
}

QCoro::Task<std::optional<QVariantMap>> ResourceApiClient::fetchWithRelations(qint64 id)
{
    const HttpReply reply = co_await get(resourceUrl(QStringLiteral("/") + QString::number(id)));
    if (reply.status == 404)
        co_return std::nullopt;
    if (!reply.ok()) {
        logFailure(QStringLiteral("getItemWithRelationsById"), connectionFailure(reply));
        co_return std::nullopt;
    }
    const QVariant data = reply.object().value(QStringLiteral("data"));
    // Only the envelope is accepted here: a bare record without "data" is logged and gives none,
    // whereas fetchByRemoteId takes either form.
    if (!isObjectValue(data)) {
        logFailure(QStringLiteral("getItemWithRelationsById"),
                   QStringLiteral("respuesta sin \"data\" de tipo ") + kindOf(reply));
        co_return std::nullopt;
    }
    co_return data.toMap();
}

QCoro::Task<ResourceApiClient::RawWrite> ResourceApiClient::postRecord(QVariantMap json)
{
    RawWrite out;
    const HttpReply reply = co_await postJson(resourceUrl(), json, /*retryOnUnauthorized=*/false);
    // Copied before the checks so that every return below carries it: a refused write keeps the
    // server's status.
    out.status = reply.status;
    if (!reply.hasReply() || !reply.errorText.isEmpty()) { // none, or cut off on the way
        out.message = reply.errorText.isEmpty() ? QStringLiteral("Error inesperado en la conexión") : reply.errorText;
        logError(LogPrefix + QStringLiteral("Error de conexión en createOrUpdateItem (") + m_endpoint
                 + QStringLiteral("): ") + out.message);
        co_return out;
    }
    if (!reply.isObject()) {
        out.message = QStringLiteral("Respuesta inesperada del servidor");
        logError(LogPrefix + out.message + QStringLiteral(" (") + m_endpoint + QStringLiteral("): tipo ")
                 + kindOf(reply) + QStringLiteral(", estado ") + QString::number(reply.status));
        co_return out;
    }
    const QVariantMap body = reply.object();
    // The body decides, not the status: a 200 whose "success" is false or missing is a refusal,
    // and its message is looked up below.
    if (isStrictTrue(body.value(QStringLiteral("success")))) {
        out.success = true;
        out.body = body;
        co_return out;
    }
    // The server's own message goes first, and the general text stands in only when it gave none,
    // so a failed write has a message to show.
    out.message = reply.serverMessage();
    if (out.message.isEmpty())
        out.message = QStringLiteral("Error en la operación");
    logError(LogPrefix + QStringLiteral("Error del servidor: ") + out.message);
    co_return out;
}

QCoro::Task<std::optional<QVariant>> ResourceApiClient::getRawData(QString path)
{
    const HttpReply reply = co_await get(resourceUrl(path));
    // Stricter than ok(): another 2xx status, such as 204, is logged as an error and gives none.
    if (reply.status != 200) {
        logError(QStringLiteral("Error en getRawData(") + path + QStringLiteral("): ")
                 + connectionFailure(reply));
        co_return std::nullopt;
    }
    if (reply.json.isValid())
        co_return reply.json;
    // A body that did not decode as JSON is returned as text, so the caller has to check the type
    // of the variant.
    co_return QVariant(QString::fromUtf8(reply.body));
}

QCoro::Task<ApiResponse<bool>> ResourceApiClient::deleteItem(qint64 id)
{
    ApiResponse<bool> out;
    HttpRequest request;
    request.method = "DELETE";
    request.url = resourceUrl(QStringLiteral("/") + QString::number(id));
    const HttpReply reply = co_await send(std::move(request));
    // Any 2xx is a deletion (202 included), unless the body says success
    // false; the shop server's item and person routes answer without an
    // envelope.
    if (reply.ok()) {
        const QVariantMap body = reply.object();
        // Only an explicit false counts as a refusal: {"message": "ok"} is a deletion, {"success":
        // false} is not. postRecord is the opposite and needs an explicit true.
        if (isStrictFalse(body.value(QStringLiteral("success")))) {
            out.message = failureMessage(reply, QStringLiteral("Fallo al eliminar"));
            logFailure(QStringLiteral("deleteItem"), out.message);
            co_return out;
        }
        out.success = true;
        out.data = true;
        out.message = QStringLiteral("Operación exitosa.");
        co_return out;
    }
    // A 404 ends here too, so deleting a record the server no longer holds is reported as a
    // failure.
    out.message = connectionFailure(reply);
    logFailure(QStringLiteral("deleteItem"), out.message);
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> ResourceApiClient::generatePdfOnServer(QVariantMap json)
{
    HttpRequest request;
    request.method = "POST";
    request.url = resourceUrl(QStringLiteral("/generate-pdf"));
    request.json = json;
    // PdfTimeout is a lower bound: a request timeout of 30 s is raised to 60 s, while one of 90 s
    // stays at 90 s.
    request.timeout = std::max(requestTimeout(), PdfTimeout);
    const HttpReply reply = co_await send(std::move(request));
    if (reply.status == 200)
        co_return reply.body;
    logError(QStringLiteral("Error generando PDF en servidor: ")
             + connectionFailure(reply));
    co_return std::nullopt;
}

QCoro::Task<bool> ResourceApiClient::printOnLocalServer(QVariantMap json)
{
    const HttpReply reply = co_await postJson(resourceUrl(QStringLiteral("/print")), json);
    if (reply.status == 200) {
        // An object speaks for itself, so one without "success" gives false despite the 200;
        // without an object the status alone counts.
        if (reply.isObject())
            co_return isStrictTrue(reply.object().value(QStringLiteral("success")));
        co_return true;
    }
    logError(QStringLiteral("Error enviando impresión a servidor local: ")
             + connectionFailure(reply));
    co_return false;
}
