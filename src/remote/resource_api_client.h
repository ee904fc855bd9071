#pragma once

#include "api_client_base.h"

#include "core/date_time.h"
#include "core/json_codec.h"
#include "models/api_response.h"
#include "models/global_query_filter.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The non-template part of a resource client: `endpoint`, the addressing per
// operating mode and every request of the resource operations, with replies
// still as decoded JSON. BaseApiProvider<T> turns them into records.
class ResourceApiClient : public SyncRoutesClient
{
public:
    // A list page as received: records still as JSON maps, or (`direct`)
    // already handed to the record sink the page was fetched with.
    struct RawPage {
        bool success = false;
        QString message;
        QVariantList rows;
        qint64 totalCount = 0;
        bool direct = false;
    };
    // A write as received: the decoded body when the server reported success.
    struct RawWrite {
        bool success = false;
        QString message;
        QVariantMap body;
        int status = 0; // the reply's HTTP status; 0 when none arrived
    };

    // The base address is apiUrl + "synchronizations/" (the back office).
    ResourceApiClient(const QString &apiUrl, QString endpoint, std::shared_ptr<Logger> logger = Logger::shared());

    // The resource path ("categories", "persons/customers", ...).
    const QString &endpoint() const { return m_endpoint; }
    // baseApiUrl + endpoint + suffix (`_buildUrl`), with the query.
    QUrl resourceUrl(const QString &suffix = QString(), const QVariantMap &query = {}) const;

    // The list query: in client mode filtersLocal + "value" (when not empty),
    // "page", "pageSize", "per_page" and clientModeRangeQuery; otherwise
    // filter.toMap() with filtersLocal on top.
    QVariantMap pageQuery(const GlobalQueryFilter &filter, const QVariantMap &filtersLocal = {}) const;
    // The filter of page `page` of getAllItems: a copy of `filters` (or
    // column "description", value "", page size 20) with lastSyncTime.
    static GlobalQueryFilter pageFilter(const std::optional<GlobalQueryFilter> &filters,
                                        const std::optional<DateTime> &lastSyncTime, qint64 page);

    // GET one list page; reads {"data": [...], "meta": {...}} (meta may also
    // come as the X-Pagination header). With `records`, the records are read
    // straight from the body's text into it (Json::readPage) when it can;
    // otherwise, or when it cannot, they are decoded into `rows`.
    QCoro::Task<RawPage> fetchPage(GlobalQueryFilter filter, QVariantMap filtersLocal = {},
                                   Json::RecordSink *records = nullptr);
    // The records of the resource whose `column` holds `value` (the list's
    // search, every page) that `same` accepts. A sender whose creation got
    // no answer looks here before posting it again. Throws RequestFailure
    // when a page cannot be read: nothing is posted again on a guess.
    QCoro::Task<QList<QVariantMap>> findRecords(QString column, QString value,
                                                std::function<bool(const QVariantMap &)> same);
    // GET with filter.toMap(); a JSON list, or an object's "data" list.
    QCoro::Task<std::optional<QVariantList>> fetchList(GlobalQueryFilter filter);
    // GET [?last_sync_time=...]: the envelope's "data" object or the body itself.
    QCoro::Task<std::optional<QVariantMap>> fetchSingle(std::optional<DateTime> lastSyncTime = std::nullopt);
    // GET "/" + id (warehouse_id as a query parameter in client mode, as a
    // JSON body otherwise); the body read whole. 404 gives none quietly.
    QCoro::Task<std::optional<QVariantMap>> fetchById(qint64 id, std::optional<qint64> warehouseId = std::nullopt);
    // The same read for a caller that must tell a failed read from a
    // record the server does not hold: 404 gives none; no answer, a
    // deadline or another status outside 2xx throws RequestFailure ("No se
    // pudo conectar con el servidor local. Intente de nuevo." when nothing
    // answered), a body that is not an object FormatException.
    QCoro::Task<std::optional<QVariantMap>> fetchByIdOrFail(qint64 id, std::optional<qint64> warehouseId = std::nullopt);
    // GET "/remote/" + remoteId: the envelope's "data" or the body. 404 quietly none.
    QCoro::Task<std::optional<QVariantMap>> fetchByRemoteId(qint64 remoteId);
    // GET "/" + id: the envelope's "data" object. 404 quietly none.
    QCoro::Task<std::optional<QVariantMap>> fetchWithRelations(qint64 id);
    // POST the JSON body to the resource; every status is read as a reply
    // (no re-login). Success only for a JSON object with "success" true.
    QCoro::Task<RawWrite> postRecord(QVariantMap json);

    // GET endpoint + path: the decoded 200 body as it is; none otherwise.
    QCoro::Task<std::optional<QVariant>> getRawData(QString path);
    // DELETE "/" + id: success for 200/204 (unless the body says success
    // false), failure with the server's message otherwise.
    QCoro::Task<ApiResponse<bool>> deleteItem(qint64 id);
    // POST "/generate-pdf": the PDF bytes on 200, none otherwise.
    QCoro::Task<std::optional<QByteArray>> generatePdfOnServer(QVariantMap json);
    // POST "/print": 200 with an object gives its "success"; any other 200 true.
    QCoro::Task<bool> printOnLocalServer(QVariantMap json);

protected:
    // Client-mode query keys for the filter's date range, under the shop
    // server route's names (documents, quotations: "start_date"/"end_date").
    // None by default: the range is not sent in client mode.
    virtual QVariantMap clientModeRangeQuery(const GlobalQueryFilter &filter) const;

    // Inside a catch block: logs "<operation>: <error>" (error level) and
    // returns the error's text.
    QString reportUnexpected(const QString &operation) const;

private:
    // Logs "[BaseApiProvider] Error en <operation> (<endpoint>): <detail>".
    void logFailure(const QString &operation, const QString &detail) const;
    // The message of a failed reply, "Error de conexión. Intente de nuevo." at worst.
    static QString connectionFailure(const HttpReply &reply);
    // The record of an answer to `operation` (the object, or its "data"
    // object); none, with the failure logged, when the request failed or
    // the answer holds no object (an empty answer is not logged).
    std::optional<QVariantMap> replyRecord(const HttpReply &reply, const QString &operation) const;
    // GET "/" + id, with the warehouse as fetchById sends it.
    HttpRequest byIdRequest(qint64 id, std::optional<qint64> warehouseId) const;
    // The object of a successful reply to fetchById; none for an empty body
    // and, logged, for one that is not an object.
    std::optional<QVariantMap> byIdRecord(const HttpReply &reply) const;

    QString m_endpoint;
};
