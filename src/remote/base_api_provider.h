#pragma once

#include "resource_api_client.h"

#include "core/date_time.h"
#include "core/logger.h"
#include "models/api_response.h"
#include "models/global_query_filter.h"
#include "models/paginated_items.h"
#include "models/table_record.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

    // Pages read by the reader `make` gives (the record's own
    // directReader) instead of through their maps: only for a provider
    // whose fromJson is the record's own fromMap.
    void readPagesDirectly(std::function<DirectReader<T>()> make) { m_directPages = std::move(make); }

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
        DirectReader<T> direct = m_directPages ? m_directPages() : DirectReader<T>{};
        const RawPage raw = co_await fetchPage(std::move(filter), std::move(filtersLocal), direct.sink.get());
        out.success = raw.success;
        out.message = raw.message;
        if (!raw.success)
            co_return out;
        try {
            out.data.data = raw.direct ? direct.take() : fromJsonList(raw.rows);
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

    // GET "/" + id for a caller that must tell a failed read from a record
    // the server does not hold: none only for 404; a failed request throws
    // RequestFailure and a record it cannot read FormatException.
    QCoro::Task<std::optional<T>> getItemByIdOrFail(qint64 id, std::optional<qint64> warehouseId = std::nullopt)
    {
        const std::optional<QVariantMap> json = co_await fetchByIdOrFail(id, warehouseId);
        if (!json)
            co_return std::nullopt;
        co_return fromJson(*json);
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
    // success false with the server's message; either with the reply's
    // HTTP status.
    QCoro::Task<ApiResponse<T>> createOrUpdateItem(QVariantMap json)
    {
        ApiResponse<T> out;
        const RawWrite raw = co_await postRecord(std::move(json));
        if (!raw.success) {
            out.message = raw.message;
            out.status = raw.status;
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
        out.status = raw.status;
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

    std::function<DirectReader<T>()> m_directPages;
};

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
