#pragma once

#include "core/coro_helpers.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "models/api_response.h"
#include "models/app_exception.h"
#include "models/global_query_filter.h"
#include "models/paginated_items.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHttpMultiPart;
class QNetworkAccessManager;

// A request that could not be completed: no reply, a deadline passed, or a
// status outside 200-299 where the caller needs one. Thrown only by callers
// that turn a failed reply into an error (sync steps, client-mode writes use
// ApiException); the providers themselves report failures by their results.
class RequestFailure : public std::runtime_error
{
public:
    explicit RequestFailure(const QString &message, int status = 0);
    int status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_status;
};

// One outgoing request. Build it with ApiClientBase::urlFor / the resource
// helpers and hand it to ApiClientBase::send.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // A JSON body (object or list): sent compact with "Content-Type: application/json".
    std::optional<QVariant> json;
    // A raw body and its media type, used when `json` is empty.
    QByteArray body;
    QByteArray contentType;
    // A multipart body, built afresh for every attempt (a retry needs a new
    // one); Qt sets its Content-Type with the boundary, never set by hand.
    std::function<QHttpMultiPart *()> multipart;
    // Extra headers (never "Authorization": the client decides that).
    QList<std::pair<QByteArray, QByteArray>> headers;
    // False: a 401 is returned as it is, without a silent re-login.
    bool retryOnUnauthorized = true;
    // Overrides the client's request deadline for this request.
    std::optional<std::chrono::milliseconds> timeout;
};

// What came back for one request (after a possible re-login and retry).
struct HttpReply {
    int status = 0;            // HTTP status; 0 when no reply arrived
    QByteArray body;           // the reply body as received
    QVariant json;             // the body decoded as JSON; invalid when empty or not JSON
    QString errorText;         // transport failure or deadline text; empty when a reply arrived
    bool timedOut = false;     // the deadline passed and the reply was aborted
    QList<std::pair<QByteArray, QByteArray>> headers; // reply headers as received

    // A reply with a status from 200 to 299.
    bool ok() const { return status >= 200 && status < 300 && errorText.isEmpty(); }
    // A reply arrived (any status).
    bool hasReply() const { return status > 0; }
    // The body when it is a JSON object, else an empty map.
    QVariantMap object() const;
    bool isObject() const;
    // The value of a reply header (case-insensitive name); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The server's own message: body "message", else body "error" (the shop
    // server's plain error body); empty when there is neither.
    QString serverMessage() const;
    // The failure's own description: the transport or deadline text, or
    // "Error HTTP " + status for a reply outside 200-299; empty when ok().
    QString failureDescription() const;
};

// The non-template part of every back-office / shop-server client: its own
// QNetworkAccessManager, its base address, the bearer token rule, deadlines
// and the silent re-login with one retry on 401. Plain clients (branches,
// catalogues, configuration, identity look-ups) derive from it directly.
class ApiClientBase
{
public:
    // Process-wide session services, set once by the start-up wiring (tests
    // set their own). Every member may be empty.
    struct SessionHooks {
        // Whether the stored token can still be used (JwtService::isTokenValid).
        // Empty: the token is taken as valid.
        std::function<bool()> isTokenValid;
        // The silent re-login (AuthProvider::refreshToken): the new token, or
        // none / empty when no token can be had. It stores the token itself.
        std::function<QCoro::Task<std::optional<QString>>()> relogin;
        // Goes to "/sign-in", removing every other route.
        std::function<void()> navigateToSignIn;
        // Shows the error message (title, text) at the bottom of the screen.
        std::function<void(const QString &title, const QString &text)> showMessage;
    };
    static void setSessionHooks(SessionHooks hooks);
    static const SessionHooks &sessionHooks();
    static void resetSessionHooks();

    static constexpr std::chrono::milliseconds defaultRequestTimeout{30000};

    explicit ApiClientBase(QString baseApiUrl = QString(), std::shared_ptr<Logger> logger = Logger::shared());
    virtual ~ApiClientBase();
    ApiClientBase(const ApiClientBase &) = delete;
    ApiClientBase &operator=(const ApiClientBase &) = delete;

    // The address that every path of this client starts with (ends with "/").
    QString baseApiUrl() const { return m_baseApiUrl; }
    void setBaseApiUrl(const QString &url) { m_baseApiUrl = url; }
    // True while the client talks to a shop server (client mode, mode 1).
    bool isLocal() const { return m_isLocal; }
    void setLocal(bool local) { m_isLocal = local; }
    // The deadline of every request of this client.
    std::chrono::milliseconds requestTimeout() const { return m_timeout; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QNetworkAccessManager &network() const { return *m_network; }
    const std::shared_ptr<Logger> &logger() const { return m_logger; }

    // baseApiUrl + path, with the query (values in their text form,
    // percent-encoded; an invalid value is left out).
    QUrl urlFor(const QString &path, const QVariantMap &query = {}) const;
    // The query text of a map: key=value pairs joined by "&", both percent-encoded.
    static QString encodeQuery(const QVariantMap &query);
    // The text form of a query value (bool as true/false, dates as ISO-8601).
    static QString queryText(const QVariant &value);

    // Whether the bearer token may go to this address: only to the server
    // this client was pointed at (same scheme, host and port as baseApiUrl),
    // and in client mode only while that is the shop server the user signed
    // in to (`last_known_server` equal to `subdomain`).
    bool mayAttachToken(const QUrl &url) const;
    // The headers of one request to `url`: "Authorization: Bearer <token>"
    // when the token may go there and one is stored, else none.
    QList<std::pair<QByteArray, QByteArray>> getAuthHeaders(const QUrl &url) const;

    // Sends one request: token per mayAttachToken (re-login first when the
    // stored token is no longer valid; when that fails the session ends and
    // nothing is sent), Content-Type on JSON bodies, the deadline (the reply
    // is aborted when it passes), and on a 401 one silent re-login and one
    // retry; a retry refused again ends the session. Concurrent requests
    // share one re-login and its outcome. Never throws for network or HTTP
    // failures: they are in the reply.
    QCoro::Task<HttpReply> send(HttpRequest request);

    // Shorthands for send().
    QCoro::Task<HttpReply> get(const QUrl &url);
    QCoro::Task<HttpReply> postJson(const QUrl &url, const QVariant &json, bool retryOnUnauthorized = true);

    // The message of an unsuccessful reply: the server's message, else the
    // failure's description, else `fallback`.
    static QString failureMessage(const HttpReply &reply, const QString &fallback);
    // Throws RequestFailure unless the reply is ok() (sync steps use it).
    static void requireOk(const HttpReply &reply);

    // The session has ended: logs the warning, navigates to "/sign-in" and
    // queues the "Sesión expirada" message 100 ms later, once while one is queued.
    void endSession();

    // The process's one silent re-login: joins the one under way and gives
    // its outcome, else runs `relogin` (its failure reaches this caller;
    // those waiting on it get none). An empty token counts as none.
    static QCoro::Task<std::optional<QString>> sharedRelogin(
        std::function<QCoro::Task<std::optional<QString>>()> relogin);

protected:
    // "Error al ..." lines and the like go through here (never with secrets).
    void logError(const QString &message, const QString &error = QString()) const;

private:
    QCoro::Task<HttpReply> sendOnce(const HttpRequest &request, const QString &token);
    // A usable token in place of `staleToken`: the outcome of the re-login
    // under way, else a token stored since `staleToken` was sent, else the
    // outcome of one new re-login, which ends the session when it fails.
    // None when the session has ended.
    QCoro::Task<std::optional<QString>> renewToken(QString staleToken);

    QString m_baseApiUrl;
    bool m_isLocal = false;
    std::chrono::milliseconds m_timeout = defaultRequestTimeout;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::shared_ptr<Logger> m_logger;
};

// The non-template part of a resource client: `endpoint`, the addressing per
// operating mode and every request of the resource operations, with replies
// still as decoded JSON. BaseApiProvider<T> turns them into records.
class ResourceApiClient : public ApiClientBase
{
public:
    // A list page as received: records still as JSON maps.
    struct RawPage {
        bool success = false;
        QString message;
        QVariantList rows;
        qint64 totalCount = 0;
    };
    // A write as received: the decoded body when the server reported success.
    struct RawWrite {
        bool success = false;
        QString message;
        QVariantMap body;
    };

    // `_baseApiUrl` = apiUrl + "synchronizations/" (the back office).
    ResourceApiClient(const QString &apiUrl, QString endpoint, std::shared_ptr<Logger> logger = Logger::shared());

    // The resource path ("categories", "persons/customers", ...).
    const QString &endpoint() const { return m_endpoint; }
    // Mode 1: the address as it is (shop server + "/api/"), isLocal true;
    // other modes: address + "synchronizations/", isLocal false.
    virtual void updateBaseUrl(const QString &address, int mode);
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
    // come as the X-Pagination header).
    QCoro::Task<RawPage> fetchPage(GlobalQueryFilter filter, QVariantMap filtersLocal = {});
    // GET with filter.toMap(); a JSON list, or an object's "data" list.
    QCoro::Task<std::optional<QVariantList>> fetchList(GlobalQueryFilter filter);
    // GET [?last_sync_time=...]: the envelope's "data" object or the body itself.
    QCoro::Task<std::optional<QVariantMap>> fetchSingle(std::optional<DateTime> lastSyncTime = std::nullopt);
    // GET "/" + id (warehouse_id as a query parameter in client mode, as a
    // JSON body otherwise); the body read whole. 404 gives none quietly.
    QCoro::Task<std::optional<QVariantMap>> fetchById(qint64 id, std::optional<qint64> warehouseId = std::nullopt);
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
    QString m_endpoint;
};

// The generic HTTP client of one resource whose records are T. Providers of
// a resource derive from it, give their endpoint and, where the records need
// it, their own fromJson. No operation throws: see each result on failure.
template<typename T>
class BaseApiProvider : public ResourceApiClient
{
public:
    BaseApiProvider(const QString &apiUrl, QString endpoint, std::shared_ptr<Logger> logger = Logger::shared())
        : ResourceApiClient(apiUrl, std::move(endpoint), std::move(logger))
    {
    }

    // One record from its JSON object (throws for a record it cannot read).
    virtual T fromJson(const QVariantMap &json) const { return T::fromMap(json); }

    // Every element of a JSON list through fromJson; throws FormatException
    // for an element that is not an object.
    QList<T> fromJsonList(const QVariantList &rows) const
    {
        QList<T> out;
        out.reserve(rows.size());
        for (const QVariant &row : rows)
            out.append(fromJson(requireObject(row)));
        return out;
    }

    // One page: success with the records and totalCount; failure with an
    // empty page and the message.
    QCoro::Task<ApiResponse<PaginatedItems<T>>> getItemsPaginated(GlobalQueryFilter filter,
                                                                  QVariantMap filtersLocal = {})
    {
        ApiResponse<PaginatedItems<T>> out;
        const RawPage raw = co_await fetchPage(std::move(filter), std::move(filtersLocal));
        out.success = raw.success;
        out.message = raw.message;
        if (!raw.success)
            co_return out;
        try {
            out.data.data = fromJsonList(raw.rows);
            out.data.totalCount = raw.totalCount;
        } catch (...) {
            out = {};
            out.message = unexpectedMessage(reportUnexpected(QStringLiteral("Error en getItemsPaginated")));
        }
        co_return out;
    }

    // Every page in turn until totalCount records are gathered, an
    // unsuccessful page or an empty page; `complete` is false when a page
    // failed (the records gathered so far are kept).
    struct AllItems {
        QList<T> records;
        bool complete = false;
    };
    QCoro::Task<AllItems> fetchAllItems(std::optional<GlobalQueryFilter> filters = std::nullopt,
                                        std::optional<DateTime> lastSyncTime = std::nullopt)
    {
        AllItems all;
        for (qint64 page = 1;; ++page) {
            const auto reply = co_await getItemsPaginated(pageFilter(filters, lastSyncTime, page));
            if (!reply.success)
                break;
            all.records.append(reply.data.data);
            if (reply.data.data.isEmpty() || all.records.size() >= reply.data.totalCount) {
                all.complete = true;
                break;
            }
        }
        co_return all;
    }
    // The records of fetchAllItems (what was gathered so far on a failure).
    QCoro::Task<QList<T>> getAllItems(std::optional<GlobalQueryFilter> filters = std::nullopt,
                                      std::optional<DateTime> lastSyncTime = std::nullopt)
    {
        AllItems all = co_await fetchAllItems(std::move(filters), std::move(lastSyncTime));
        co_return std::move(all.records);
    }

    // GET with filter.toMap(): every record of the list; empty on failure.
    QCoro::Task<QList<T>> getAllListItems(GlobalQueryFilter filter)
    {
        const auto rows = co_await fetchList(std::move(filter));
        co_return rows ? convertOr(*rows, QStringLiteral("Error inesperado en getAllListItems")) : QList<T>{};
    }

    // GET [?last_sync_time=...]: the one record, or none.
    QCoro::Task<std::optional<T>> getSingleItem(std::optional<DateTime> lastSyncTime = std::nullopt)
    {
        co_return convertOne(co_await fetchSingle(lastSyncTime), QStringLiteral("Error en getSingleItem"));
    }

    // GET "/" + id: the record, or none (404 quietly).
    QCoro::Task<std::optional<T>> getItemById(qint64 id, std::optional<qint64> warehouseId = std::nullopt)
    {
        co_return convertOne(co_await fetchById(id, warehouseId), QStringLiteral("Error en getItemById"));
    }

    // GET "/remote/" + remoteId: the record, or none (404 quietly).
    QCoro::Task<std::optional<T>> getByRemoteId(qint64 remoteId)
    {
        co_return convertOne(co_await fetchByRemoteId(remoteId), QStringLiteral("Error en getByRemoteId"));
    }

    // GET "/" + id, reading the envelope's "data": the record, or none.
    QCoro::Task<std::optional<T>> getItemWithRelationsById(qint64 id)
    {
        co_return convertOne(co_await fetchWithRelations(id), QStringLiteral("Error en getItemWithRelationsById"));
    }

    // POST the record's JSON: the envelope with the stored record, or
    // success false with the server's message.
    QCoro::Task<ApiResponse<T>> createOrUpdateItem(QVariantMap json)
    {
        ApiResponse<T> out;
        const RawWrite raw = co_await postRecord(std::move(json));
        if (!raw.success) {
            out.message = raw.message;
            co_return out;
        }
        try {
            out = ApiResponse<T>::fromJson(raw.body, [this](const QVariant &data) {
                return fromJson(requireObject(data));
            });
            if (out.message.isEmpty())
                out.message = QStringLiteral("Operación exitosa.");
        } catch (...) {
            out = {};
            out.message = QStringLiteral("Excepción inesperada: ")
                + reportUnexpected(QStringLiteral("Error inesperado en createOrUpdateItem"));
        }
        co_return out;
    }

protected:
    // The value as a JSON object; throws FormatException otherwise.
    static QVariantMap requireObject(const QVariant &value);
    // "Ocurrió un error inesperado: " + text.
    static QString unexpectedMessage(const QString &text);

private:
    QList<T> convertOr(const QVariantList &rows, const QString &operation) const
    {
        try {
            return fromJsonList(rows);
        } catch (...) {
            reportUnexpected(operation);
            return {};
        }
    }
    std::optional<T> convertOne(const std::optional<QVariantMap> &json, const QString &operation) const
    {
        if (!json)
            return std::nullopt;
        try {
            return fromJson(*json);
        } catch (...) {
            reportUnexpected(operation);
            return std::nullopt;
        }
    }
};

namespace ApiClientDetail {
QVariantMap requireObject(const QVariant &value);
}

template<typename T>
QVariantMap BaseApiProvider<T>::requireObject(const QVariant &value)
{
    return ApiClientDetail::requireObject(value);
}

template<typename T>
QString BaseApiProvider<T>::unexpectedMessage(const QString &text)
{
    return QStringLiteral("Ocurrió un error inesperado: ") + text;
}
