#pragma once

#include "database_helper.h"
#include "sql.h"

#include "core/date_time.h"
#include "core/logger.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The parts of the generic table access that do not depend on the record type.
class LocalTableAccess
{
public:
    LocalTableAccess(QString tableName, DatabaseHelper &helper, std::shared_ptr<Logger> logger);
    virtual ~LocalTableAccess() = default;

    const QString &tableName() const { return m_tableName; }
    QSqlDatabase database() { return m_helper.database(); }
    DatabaseHelper &dbHelper() { return m_helper; }
    const std::shared_ptr<Logger> &logger() const { return m_logger; }

    virtual int softDeleteItem(qint64 id);
    virtual std::optional<DateTime> getLastSyncTime();

    // The stored row of a local id as the table holds it; none when absent.
    std::optional<QVariantMap> rowById(qint64 id);
    // A row still waiting for its creation to reach the back office (no
    // remote id, a pending sync state) whose columns equal `key`; none when
    // a key value is missing or no row matches. With `withoutExternalId`
    // only rows without an external id count.
    std::optional<qint64> pendingTwinId(const QVariantMap &key, bool withoutExternalId = false);
    // Gives a row without one the back office's id; its content and sync
    // state stay as they are.
    void adoptRemoteId(qint64 id, qint64 remoteId);

    // SELECT COUNT(*) FROM table WHERE <countableCondition>.
    static bool hasData(const QString &table);
    static QList<QVariantMap> getColumnsForSelection(const QString &table, const QString &column);

protected:
    struct Condition {
        QString sql;
        QVariantList args;
    };
    // status = 1, then the filters (null values skipped), then the search.
    Condition activeCondition(const QVariantMap &filters, const QStringList &searchColumns,
                              const QString &searchQuery) const;
    QList<QVariantMap> pageRows(int pageSize, int page, const QVariantMap &filters, const QString &orderBy,
                                const QStringList &searchColumns, const QString &searchQuery);
    qint64 countRows(const QVariantMap &filters, const QStringList &searchColumns, const QString &searchQuery);

    // Runs fn; on failure logs message with the error, closes the shared
    // connection when the database reported itself locked, and rethrows.
    template<typename Fn>
    auto guarded(const QString &message, Fn &&fn) -> decltype(fn())
    {
        try {
            return fn();
        } catch (...) {
            handleFailure(message);
            throw;
        }
    }
    void handleFailure(const QString &message) noexcept;

private:
    QString m_tableName;
    DatabaseHelper &m_helper;
    std::shared_ptr<Logger> m_logger;
};

// Generic access to one table whose rows are records of type T. A store
// supplies the conversions and may replace any operation with its own.
template<typename T>
class BaseLocalDataSource : public LocalTableAccess
{
public:
    explicit BaseLocalDataSource(QString tableName, DatabaseHelper &helper = DatabaseHelper::instance(),
                                 std::shared_ptr<Logger> logger = Logger::shared())
        : LocalTableAccess(std::move(tableName), helper, std::move(logger))
    {
    }

    virtual T fromMap(const QVariantMap &row) const { return T::fromMap(row); }
    virtual QVariantMap toMap(const T &item) const { return item.toMapForDb(); }
    virtual QVariantMap toMapForApi(const T &item) const { return toMap(item); }

    virtual QList<T> getPaginatedItems(int pageSize, int page = 1, const QVariantMap &filters = {},
                                       const QString &orderBy = QStringLiteral("id DESC"),
                                       const QStringList &searchColumns = {}, const QString &searchQuery = {})
    {
        return guarded(QStringLiteral("Error obteniendo items paginados de ") + tableName(), [&] {
            return fromRows(pageRows(pageSize, page, filters, orderBy, searchColumns, searchQuery));
        });
    }

    virtual qint64 getTotalCount(const QVariantMap &filters = {}, const QStringList &searchColumns = {},
                                 const QString &searchQuery = {})
    {
        return guarded(QStringLiteral("Error obteniendo conteo total de ") + tableName(),
                       [&] { return countRows(filters, searchColumns, searchQuery); });
    }

    virtual std::optional<T> getItemById(qint64 id)
    {
        return guarded(QStringLiteral("Error buscando item por ID: ") + QString::number(id) + QStringLiteral(" en ")
                           + tableName(),
                       [&]() -> std::optional<T> {
                           const auto row = Sql::selectOne(database(), QStringLiteral("SELECT * FROM ") + tableName()
                                                               + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                                           {id});
                           if (!row)
                               return std::nullopt;
                           return fromMap(*row);
                       });
    }

    virtual std::optional<T> getItemByRemoteId(qint64 remoteId)
    {
        return guarded(QStringLiteral("Error buscando item por remoteId: ") + QString::number(remoteId)
                           + QStringLiteral(" en ") + tableName(),
                       [&]() -> std::optional<T> {
                           const auto row = Sql::selectOne(database(), QStringLiteral("SELECT * FROM ") + tableName()
                                                               + QStringLiteral(" WHERE remote_id = ? LIMIT 1"),
                                                           {remoteId});
                           if (!row)
                               return std::nullopt;
                           return fromMap(*row);
                       });
    }

    virtual QList<T> getAllItems()
    {
        return guarded(QStringLiteral("Error obteniendo todos los registros de ") + tableName(), [&] {
            return fromRows(Sql::select(database(), QStringLiteral("SELECT * FROM ") + tableName()));
        });
    }

    virtual QList<T> getItemsByStatus(const QString &syncStatus)
    {
        return guarded(QStringLiteral("Error obteniendo items con status ") + syncStatus + QStringLiteral(" de ")
                           + tableName(),
                       [&] {
                           return fromRows(Sql::select(database(), QStringLiteral("SELECT * FROM ") + tableName()
                                                           + QStringLiteral(" WHERE sync_status = ?"),
                                                       {syncStatus}));
                       });
    }

    // Inserts the row without its id and gives the new id.
    virtual qint64 insertItem(const T &item)
    {
        return guarded(QStringLiteral("Error insertando item en ") + tableName(), [&] {
            QVariantMap row = toMap(item);
            row.remove(QStringLiteral("id"));
            return Sql::insert(database(), tableName(), row, Sql::Conflict::Replace);
        });
    }

    virtual int updateItem(const T &item, qint64 id)
    {
        return guarded(QStringLiteral("Error actualizando item ID: ") + QString::number(id) + QStringLiteral(" en ")
                           + tableName(),
                       [&] {
                           return Sql::update(database(), tableName(), toMap(item), QStringLiteral("id = ?"), {id},
                                              Sql::Conflict::Replace);
                       });
    }

    // One transaction; rows that break a constraint are skipped.
    virtual void insertAll(const QList<T> &items, bool removeId = true)
    {
        guarded(QStringLiteral("Error insertando items en ") + tableName(), [&] {
            QSqlDatabase db = database();
            inTransaction(db, [&] {
                for (const T &item : items) {
                    QVariantMap row = toMap(item);
                    if (removeId)
                        row.remove(QStringLiteral("id"));
                    Sql::insert(db, tableName(), row, Sql::Conflict::Ignore);
                }
            });
        });
    }

protected:
    QList<T> fromRows(const QList<QVariantMap> &rows) const
    {
        QList<T> out;
        out.reserve(rows.size());
        for (const QVariantMap &row : rows)
            out.append(fromMap(row));
        return out;
    }
};
