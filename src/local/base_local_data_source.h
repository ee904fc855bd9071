#pragma once

#include "bulk_rows.h"
#include "database_helper.h"
#include "sql.h"

#include "core/date_time.h"
#include "core/logger.h"
#include "models/app_exception.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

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
    // Which of these back-office ids rows hold, in one pass (a download's
    // batch asks once instead of once a record).
    QSet<qint64> storedRemoteIds(const QList<qint64> &remoteIds);
    // True when some row could be a pending twin: a change of this device,
    // not yet sent, without a back-office id.
    bool hasPendingRowsWithoutRemoteId();

    // SELECT COUNT(*) FROM table WHERE <countableCondition>.
    static bool hasData(const QString &table);
    static QList<QVariantMap> getColumnsForSelection(const QString &table, const QString &column);

    // What a list page asks for (see BaseLocalDataSource::getPaginatedItems);
    // a count reads only the filters and the search.
    struct ListQuery {
        int pageSize = 10;
        int page = 1;
        QVariantMap filters;
        QString orderBy;
        QStringList searchColumns;
        QString searchQuery;

        // The rows a page skips.
        qint64 offset() const { return qint64(pageSize) * (qint64(page) - 1); }
    };

protected:
    struct Condition {
        QString sql;
        QVariantList args;
    };
    // status = 1, then the filters (null values skipped), then the search.
    Condition activeCondition(const ListQuery &query) const;
    QList<QVariantMap> pageRows(const ListQuery &query);
    qint64 countRows(const ListQuery &query);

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

    // guarded around one transaction on the shared connection: fn(db) runs
    // inside it.
    template<typename Fn>
    auto guardedTransaction(const QString &message, Fn &&fn) -> decltype(fn(std::declval<QSqlDatabase &>()))
    {
        return guarded(message, [&] {
            QSqlDatabase db = database();
            return inTransaction(db, [&] { return fn(db); });
        });
    }

    // The stored row of local id `id`, without failure handling.
    std::optional<QVariantMap> selectRow(QSqlDatabase db, qint64 id);

    // What a failed soft delete of row `id` logs.
    QString softDeleteFailure(qint64 id) const;
    // The generic soft delete without its failure handling: status 0 where
    // the table has one, "PENDING_DELETE", stamped now. Gives the rows
    // changed.
    int markDeleted(qint64 id);

    // SELECT COUNT(*) over every row, whatever its state (tables without an
    // active flag); on failure logs `message` (see guarded).
    qint64 countAll(const QString &message);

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
    // The record's row: its toMapForDb (toMap for the code catalogues,
    // whose records name their row writer so).
    virtual QVariantMap toMap(const T &item) const
    {
        if constexpr (requires { item.toMapForDb(); })
            return item.toMapForDb();
        else
            return item.toMap();
    }
    virtual QVariantMap toMapForApi(const T &item) const { return toMap(item); }

    // One page of records (readPage) and the number of records over all
    // pages under the same filters and search (countPage).
    virtual QList<T> getPaginatedItems(int pageSize, int page = 1, const QVariantMap &filters = {},
                                       const QString &orderBy = QStringLiteral("id DESC"),
                                       const QStringList &searchColumns = {}, const QString &searchQuery = {})
    {
        return readPage({pageSize, page, filters, orderBy, searchColumns, searchQuery});
    }

    virtual qint64 getTotalCount(const QVariantMap &filters = {}, const QStringList &searchColumns = {},
                                 const QString &searchQuery = {})
    {
        return countPage({0, 1, filters, {}, searchColumns, searchQuery});
    }

    virtual std::optional<T> getItemById(qint64 id)
    {
        return guarded(QStringLiteral("Error buscando item por ID: ") + QString::number(id) + QStringLiteral(" en ")
                           + tableName(),
                       [&] { return firstRecord(QStringLiteral(" WHERE id = ? LIMIT 1"), {id}); });
    }

    virtual std::optional<T> getItemByRemoteId(qint64 remoteId)
    {
        return guarded(QStringLiteral("Error buscando item por remoteId: ") + QString::number(remoteId)
                           + QStringLiteral(" en ") + tableName(),
                       [&] { return firstRecord(QStringLiteral(" WHERE remote_id = ? LIMIT 1"), {remoteId}); });
    }

    virtual QList<T> getAllItems()
    {
        return readAll(QStringLiteral("Error obteniendo todos los registros de ") + tableName());
    }

    virtual QList<T> getItemsByStatus(const QString &syncStatus)
    {
        return guarded(QStringLiteral("Error obteniendo items con status ") + syncStatus + QStringLiteral(" de ")
                           + tableName(),
                       [&] {
                           return fromRows(Sql::select(database(), QStringLiteral("SELECT * FROM ") + tableName()
                                                           + QStringLiteral(" WHERE 1=1")
                                                           + Sql::syncStatusTerm(syncStatus),
                                                       {syncStatus}));
                       });
    }

    // Inserts the row without its id and gives the new id.
    virtual qint64 insertItem(const T &item)
    {
        return guarded(QStringLiteral("Error insertando item en ") + tableName(),
                       [&] {
                           return Sql::insert(database(), tableName(), rowWithoutId(item), Sql::Conflict::Replace);
                       });
    }

    // The generic insert on a batch's own statements: the same row, rule
    // and error as insertItem.
    qint64 insertItem(BulkRows &rows, const T &item)
    {
        return guarded(QStringLiteral("Error insertando item en ") + tableName(),
                       [&] { return rows.insert(tableName(), rowWithoutId(item), Sql::Conflict::Replace); });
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
    // The generic list: active rows (status 1) whose filter columns equal
    // the filters' values and, with a search text, one of whose search
    // columns is LIKE it; `orderBy` is a checked column of the table. A
    // store with a list of its own replaces both.
    virtual QList<T> readPage(const ListQuery &query)
    {
        return guarded(QStringLiteral("Error obteniendo items paginados de ") + tableName(),
                       [&] { return fromRows(pageRows(query)); });
    }
    virtual qint64 countPage(const ListQuery &query)
    {
        return guarded(QStringLiteral("Error obteniendo conteo total de ") + tableName(),
                       [&] { return countRows(query); });
    }

    QList<T> fromRows(const QList<QVariantMap> &rows) const
    {
        QList<T> out;
        out.reserve(rows.size());
        for (const QVariantMap &row : rows)
            out.append(fromMap(row));
        return out;
    }

    // The first row of "SELECT * FROM table" + `where` as a record; none
    // when no row matches.
    std::optional<T> firstRecord(const QString &where, const QVariantList &args = {})
    {
        const auto row = Sql::selectOne(database(), QStringLiteral("SELECT * FROM ") + tableName() + where, args);
        if (!row)
            return std::nullopt;
        return fromMap(*row);
    }

    // Every row, in stored order; on failure logs `message` (see guarded).
    QList<T> readAll(const QString &message)
    {
        return guarded(message, [&] {
            return fromRows(Sql::select(database(), QStringLiteral("SELECT * FROM ") + tableName()));
        });
    }

    // The record of row `id` read with what `addRelations(db, row)` puts in
    // its row first (children, names of other rows); none when no row has
    // the id. On failure logs `message` (see guarded).
    template<typename Fn>
    std::optional<T> recordWithRelations(qint64 id, const QString &message, Fn addRelations)
    {
        return guarded(message, [&]() -> std::optional<T> {
            QSqlDatabase db = database();
            std::optional<QVariantMap> row = selectRow(db, id);
            if (!row)
                return std::nullopt;
            addRelations(db, *row);
            return fromMap(*row);
        });
    }

    // The record's row without its id: the store numbers a new row, and a
    // rewritten row keeps the id it is addressed by.
    QVariantMap rowWithoutId(const T &item) const
    {
        QVariantMap row = toMap(item);
        row.remove(QStringLiteral("id"));
        return row;
    }

    // Inserts the record as a new row (without its id) that other rows will
    // hang under, and gives its id. A row the insert skipped (it clashes
    // with a stored one) fails with `refusal`: nothing may be written under
    // a stale id.
    qint64 insertParentRow(QSqlDatabase db, const T &item, const QString &refusal)
    {
        const qint64 id = Sql::insert(db, tableName(), rowWithoutId(item), Sql::Conflict::Ignore);
        if (id <= 0)
            throw DatabaseException(refusal);
        return id;
    }

    // Rewrites row `id` with the record, keeping the row's own id (another
    // id under the replace rule would overwrite the row that holds it).
    // Gives the rows changed.
    int rewriteRow(QSqlDatabase db, const T &item, qint64 id)
    {
        return Sql::update(db, tableName(), rowWithoutId(item), QStringLiteral("id = ?"), {id},
                           Sql::Conflict::Replace);
    }

    // The back-office body of a record that the back office knows by its
    // remote id: the record's toMapForApi with "id" the back-office id, or
    // absent, and no "remote_id".
    QVariantMap backOfficeBody(const T &item) const
    {
        QVariantMap body = item.toMapForApi();
        if (item.remoteId)
            body.insert(QStringLiteral("id"), QVariant::fromValue(*item.remoteId));
        else
            body.remove(QStringLiteral("id"));
        body.remove(QStringLiteral("remote_id"));
        return body;
    }
};
