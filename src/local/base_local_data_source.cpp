/*
 * Builds SQL text for one table and runs it through the Sql helpers on the connection that
 * DatabaseHelper hands out. Values travel as bound parameters, but a table or column name cannot
 * be bound, so caller-supplied names are checked before they are joined into the text. The member
 * operations that log their own failures run inside guarded, which passes the error to
 * handleFailure and rethrows it. pageRows, countRows, markDeleted and selectRow leave that
 * wrapping to their callers, so that one failure is handled once.
 */
#include "base_local_data_source.h"

#include "models/app_exception.h"

LocalTableAccess::LocalTableAccess(QString tableName, DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : m_tableName(std::move(tableName))
    , m_helper(helper)
    , m_logger(logger ? std::move(logger) : Logger::shared())
{
    // Checks the member, not the parameter, which has already been moved from. The queries below
    // join this name in without checking it again.
    Sql::requireTable(m_tableName);
}

void LocalTableAccess::handleFailure(const QString &message) noexcept
{
    // Works only while an exception is being handled, as in guarded's catch block. Being noexcept,
    // an exception escaping from here would end the program instead of reaching the caller.
    const std::exception_ptr current = std::current_exception();
    const QString text = Logger::describe(current);
    m_logger->error(message, text);
    // The lock is recognised by its message text, case-sensitively: "database is locked" matches,
    // while a constraint error is only logged.
    if (text.contains(QLatin1String("locked")) && m_helper.isOpen()) {
        m_logger->warning(QStringLiteral("Cerrando conexión bloqueada de ") + m_tableName);
        m_helper.closeDatabase();
    }
}

LocalTableAccess::Condition LocalTableAccess::activeCondition(const ListQuery &query) const
{
    // Placeholders are positional, so each step must append its SQL and its arguments together.
    // Without filters or search the result stays "status = ?" with the single argument 1.
    Condition c{QStringLiteral("status = ?"), {1}};
    Sql::appendEquals(c.sql, c.args, m_tableName, query.filters);
    if (!query.searchQuery.isEmpty())
        Sql::appendSearch(c.sql, c.args, Sql::checkedColumns(m_tableName, query.searchColumns), query.searchQuery);
    return c;
}

QList<QVariantMap> LocalTableAccess::pageRows(const ListQuery &query)
{
    const QString order = Sql::checkedOrderBy(m_tableName, query.orderBy);
    const Condition c = activeCondition(query);
    // Page size and offset are integers, so they can be written straight into the text. Page 3 of
    // size 10 gives LIMIT 10 OFFSET 20, and page 1 gives OFFSET 0.
    const QString sql = QStringLiteral("SELECT * FROM ") + m_tableName + QStringLiteral(" WHERE ") + c.sql
        + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") + QString::number(query.pageSize)
        + QStringLiteral(" OFFSET ") + QString::number(query.offset());
    return Sql::select(database(), sql, c.args);
}

qint64 LocalTableAccess::countRows(const ListQuery &query)
{
    // Sharing the condition with pageRows keeps the total in step with the pages; page size, page
    // and order play no part here.
    const Condition c = activeCondition(query);
    return Sql::scalar(database(),
                       QStringLiteral("SELECT COUNT(*) as count FROM ") + m_tableName + QStringLiteral(" WHERE ")
                           + c.sql,
                       c.args)
        .toLongLong();
}

qint64 LocalTableAccess::countAll(const QString &message)
{
    return guarded(message, [&] {
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(*) as count FROM ") + m_tableName).toLongLong();
    });
}

QString LocalTableAccess::softDeleteFailure(qint64 id) const
{
    return QStringLiteral("Error eliminando suavemente item ID: ") + QString::number(id) + QStringLiteral(" en ")
        + m_tableName;
}

int LocalTableAccess::markDeleted(qint64 id)
{
    // Some tables (series) have no status column: only the sync state and
    // the time mark the deletion there.
    const bool hasStatus = Sql::isColumn(m_tableName, QStringLiteral("status"));
    // The 0 is a literal, so both variants take the same three arguments in the same order.
    const QString set = hasStatus ? QStringLiteral(" SET status = 0, sync_status = ?, updated_at = ?")
                                  : QStringLiteral(" SET sync_status = ?, updated_at = ?");
    // The row stays in the table. With status 0 it leaves the paged lists, but a lookup by id
    // still finds it. The result is 0 when no row has the id.
    return Sql::exec(database(), QStringLiteral("UPDATE ") + m_tableName + set + QStringLiteral(" WHERE id = ?"),
                     {QStringLiteral("PENDING_DELETE"), DateTime::now().toIsoString(), id})
        .numRowsAffected();
}

int LocalTableAccess::softDeleteItem(qint64 id)
{
    return guarded(softDeleteFailure(id), [&] { return markDeleted(id); });
}

std::optional<DateTime> LocalTableAccess::getLastSyncTime()
{
    return guarded(QStringLiteral("Error obteniendo último tiempo de sincronización de ") + m_tableName,
                   [&]() -> std::optional<DateTime> {
                       // MAX over stored text follows time order only while the rows share one ISO
                       // layout and time zone.
                       const QVariant v = Sql::scalar(database(), QStringLiteral("SELECT MAX(updated_at) as last_sync_time FROM ")
                                                                      + m_tableName);
                       if (!v.isValid())
                           return std::nullopt;
                       const auto parsed = DateTime::parseIso(v.toString());
                       // An unreadable time is an error, not an empty result, so callers can tell
                       // it from a table without times.
                       if (!parsed)
                           throw DatabaseException(QStringLiteral("Fecha no válida en ") + m_tableName + QStringLiteral(": ")
                                                   + v.toString());
                       return parsed;
                   });
}

bool LocalTableAccess::hasData(const QString &table)
{
    // A static method has no m_helper, m_logger or guarded, so it uses the shared instances and
    // its own catch, which logs and rethrows but does not close a locked connection.
    try {
        Sql::requireTable(table);
        return Sql::scalar(DatabaseHelper::instance().database(),
                           QStringLiteral("SELECT COUNT(*) as count FROM ") + table)
                   .toLongLong()
            > 0;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error verificando datos en ") + table,
                                Logger::describeCurrentException());
        throw;
    }
}

QList<QVariantMap> LocalTableAccess::getColumnsForSelection(const QString &table, const QString &column)
{
    try {
        Sql::requireColumn(table, column);
        // Reads every row, soft-deleted ones included, in no promised order.
        return Sql::select(DatabaseHelper::instance().database(),
                           QStringLiteral("SELECT id, ") + column + QStringLiteral(" FROM ") + table);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error obteniendo columnas de selección de ") + table,
                                Logger::describeCurrentException());
        throw;
    }
}

// Takes the connection as an argument so that a caller inside a transaction reads through the same
// one. Copying a QSqlDatabase copies a handle, not the connection.
std::optional<QVariantMap> LocalTableAccess::selectRow(QSqlDatabase db, qint64 id)
{
    return Sql::selectOne(db, QStringLiteral("SELECT * FROM ") + m_tableName + QStringLiteral(" WHERE id = ? LIMIT 1"),
                          {id});
}

std::optional<QVariantMap> LocalTableAccess::rowById(qint64 id)
{
    return guarded(QStringLiteral("Error leyendo fila ID: ") + QString::number(id) + QStringLiteral(" en ")
                       + m_tableName,
                   [&] { return selectRow(database(), id); });
}

std::optional<qint64> LocalTableAccess::pendingTwinId(const QVariantMap &key, bool withoutExternalId)
{
    // Without key terms the query would match any unsent row.
    if (key.isEmpty())
        return std::nullopt;
    QString sql = QStringLiteral("SELECT id FROM ") + m_tableName
        + QStringLiteral(" WHERE remote_id IS NULL AND sync_status IN ('PENDING_CREATE', 'PENDING_UPDATE', "
                         "'PENDING_DELETE')");
    QVariantList args;
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        const QVariant &value = it.value();
        // One blank value ends the whole search: dropping just its term would loosen the match and
        // could pair unrelated rows.
        if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty())
            return std::nullopt;
        Sql::requireColumn(m_tableName, it.key());
        // Text and argument grow in the same pass. Keys "name" and "code" give " AND code = ? AND
        // name = ?", since the map iterates in key order.
        sql += QStringLiteral(" AND ") + it.key() + QStringLiteral(" = ?");
        args << Sql::bindable(value);
    }
    if (withoutExternalId) {
        Sql::requireColumn(m_tableName, QStringLiteral("external_id"));
        sql += QStringLiteral(" AND (external_id IS NULL OR external_id = '')");
    }
    // When several rows match, the lowest id wins, which keeps the choice repeatable.
    sql += QStringLiteral(" ORDER BY id LIMIT 1");
    return guarded(QStringLiteral("Error buscando fila pendiente en ") + m_tableName,
                   [&]() -> std::optional<qint64> {
                       const auto row = Sql::selectOne(database(), sql, args);
                       if (!row)
                           return std::nullopt;
                       return row->value(QStringLiteral("id")).toLongLong();
                   });
}

QSet<qint64> LocalTableAccess::storedRemoteIds(const QList<qint64> &remoteIds)
{
    return guarded(QStringLiteral("Error buscando ids remotos en ") + m_tableName, [&] {
        QSet<qint64> out;
        // The text stops at the open parenthesis because selectIn supplies the list of ids. Ids
        // that no row holds are simply missing from the set.
        const auto rows = Sql::selectIn(database(),
                                        QStringLiteral("SELECT remote_id FROM ") + m_tableName
                                            + QStringLiteral(" WHERE remote_id IN ("),
                                        remoteIds);
        for (const QVariantMap &row : rows)
            out.insert(row.value(QStringLiteral("remote_id")).toLongLong());
        return out;
    });
}

bool LocalTableAccess::hasPendingRowsWithoutRemoteId()
{
    return guarded(QStringLiteral("Error buscando fila pendiente en ") + m_tableName, [&] {
        // Uses the same states as pendingTwinId; the two lists must change together, or a false
        // here would no longer rule out a twin.
        return Sql::selectOne(database(),
                              QStringLiteral("SELECT 1 FROM ") + m_tableName
                                  + QStringLiteral(" WHERE remote_id IS NULL AND sync_status IN ('PENDING_CREATE', "
                                                   "'PENDING_UPDATE', 'PENDING_DELETE') LIMIT 1"))
            .has_value();
    });
}

void LocalTableAccess::adoptRemoteId(qint64 id, qint64 remoteId)
{
    guarded(QStringLiteral("Error guardando id remoto en ") + m_tableName, [&] {
        // The NULL test protects an id already stored: after row 5 takes 90, a call with 91
        // changes nothing and raises no error. Once it has an id, the row no longer counts as a
        // pending twin.
        Sql::exec(database(),
                  QStringLiteral("UPDATE ") + m_tableName
                      + QStringLiteral(" SET remote_id = ? WHERE id = ? AND remote_id IS NULL"),
                  {remoteId, id});
    });
}
