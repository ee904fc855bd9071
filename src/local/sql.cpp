/*
 * Runs SQL on a Qt connection and turns the results into variant maps. Apart from exec, the calls
 * that run a statement go through withStatement, which prepares or reuses it, binds the values and
 * lets a short lambda pick the result. For the shared connection, two static caches outlive the
 * calls: idle QSqlQuery objects, and raw sqlite3 statements that callers take and give back;
 * clearStatementCache empties both. The caches have no lock, so they rely on that connection
 * staying on one thread. Names cannot be bound like values, so insert, update and remove check
 * them against SchemaV1 before building the text.
 */
#include "sql.h"

#include <algorithm>

#include "schema_v1.h"
#include "sql_statements.h"
#include "store_indexes.h"

#include "core/date_time.h"
#include "models/app_exception.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

#include <sqlite3.h>

namespace Sql {

namespace {

// The exception carries the driver's text alone, or a fixed message when that is blank; the
// statement is left out of it.
[[noreturn]] void fail(const QSqlError &error, const QString &sql)
{
    QString text = error.text();
    if (text.trimmed().isEmpty())
        text = QStringLiteral("Error de base de datos");
    Q_UNUSED(sql);
    throw DatabaseException(text);
}

// The leading space lets the result follow the verb directly: "INSERT" + " OR IGNORE" + " INTO ".
// None adds nothing.
QString conflictPrefix(Conflict conflict)
{
    switch (conflict) {
    case Conflict::Ignore:
        return QStringLiteral(" OR IGNORE");
    case Conflict::Replace:
        return QStringLiteral(" OR REPLACE");
    case Conflict::None:
        break;
    }
    return {};
}

} // namespace

QVariant bindable(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType::fromType<QString>()); // NULL
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (value.metaType() == QMetaType::fromType<DateTime>())
        return value.value<DateTime>().toIsoString();
    // Goes through DateTime so that both date types are stored in the same text form and compare
    // alike in SQL.
    if (value.typeId() == QMetaType::QDateTime)
        return DateTime::fromQDateTime(value.toDateTime()).toIsoString();
    return value;
}

// Hands back the live query, not yet on a row: the caller steps it with next(), forwards only. It
// is prepared anew on each call and never enters the cache.
QSqlQuery exec(QSqlDatabase db, const QString &sql, const QVariantList &args)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError(), sql);
    for (const QVariant &a : args)
        query.addBindValue(bindable(a));
    if (!query.exec())
        fail(query.lastError(), sql);
    return query;
}

namespace {

// Prepared statements of the shared connection, kept between calls: a
// statement is taken out while it runs (a nested run of the same text
// prepares its own), reset when done and put back.
const QString kSharedConnection = QStringLiteral("pos-master");
constexpr int kMaxCachedStatements = 256;

QHash<QString, QList<QSqlQuery>> &statementCache()
{
    static QHash<QString, QList<QSqlQuery>> cache;
    return cache;
}

// The number of idle queries over all the lists of statementCache. It has to change with every
// take, append and clear, or the limit stops matching what is held.
int &cachedCount()
{
    static int count = 0;
    return count;
}

// Runs one statement and returns what `fn` reads from it. `fn` must copy out all it needs, because
// the query is finished before the result goes back. If a step throws, the query is destroyed
// rather than put back, and the count stays right because it was lowered on taking.
template<typename Fn>
auto withStatement(QSqlDatabase db, const QString &sql, const QVariantList &args, Fn &&fn)
{
    const bool shared = db.connectionName() == kSharedConnection;
    std::optional<QSqlQuery> query;
    if (shared) {
        auto found = statementCache().find(sql);
        if (found != statementCache().end() && !found->isEmpty()) {
            query = found->takeLast();
            --cachedCount();
        }
    }
    if (!query) {
        query.emplace(db);
        query->setForwardOnly(true);
        if (!query->prepare(sql))
            fail(query->lastError(), sql);
    }
    // Binding by position overwrites the values a reused query still holds from its last run.
    for (qsizetype i = 0; i < args.size(); ++i)
        query->bindValue(int(i), bindable(args[i]));
    if (!query->exec())
        fail(query->lastError(), sql);
    auto result = fn(*query);
    // Ends the read now: an idle statement left in the middle of its rows would keep SQLite's read
    // transaction open.
    query->finish();
    if (shared) {
        // At 256 idle queries the whole cache is dropped, not just the oldest entry; the query at
        // hand then goes in as the first one.
        if (cachedCount() >= kMaxCachedStatements) {
            statementCache().clear();
            cachedCount() = 0;
        }
        statementCache()[sql].append(std::move(*query));
        ++cachedCount();
    }
    return result;
}

// SQLite statements kept for the shared connection (see keepStatement),
// with the handle they were prepared on.
constexpr int kMaxKeptStatements = 32;

// Owns the statements in its lists until they are taken. All of them were prepared on `handle`,
// and `count` is the sum of the list sizes.
struct KeptStatements {
    sqlite3 *handle = nullptr;
    QHash<QString, QList<sqlite3_stmt *>> byText;
    int count = 0;
};

KeptStatements &keptStatements()
{
    static KeptStatements kept;
    return kept;
}

// Null for a connection other than the shared one, which is how both keepStatement and
// takeKeptStatement turn such connections away.
sqlite3 *sharedHandle(const QSqlDatabase &db)
{
    if (db.connectionName() != kSharedConnection)
        return nullptr;
    return StoreIndexes::connectionHandle(db);
}

void finalizeKept()
{
    KeptStatements &kept = keptStatements();
    for (const QList<sqlite3_stmt *> &list : std::as_const(kept.byText)) {
        for (sqlite3_stmt *statement : list)
            sqlite3_finalize(statement);
    }
    kept.byText.clear();
    kept.count = 0;
    kept.handle = nullptr;
}

} // namespace

// Passes ownership to the caller, who must finalize the statement or return it through
// keepStatement. Null means nothing fits and the caller prepares its own. Neither function resets
// the statement or clears its bindings.
sqlite3_stmt *takeKeptStatement(QSqlDatabase db, const QString &sql)
{
    KeptStatements &kept = keptStatements();
    sqlite3 *handle = sharedHandle(db);
    if (!handle || handle != kept.handle)
        return nullptr;
    auto found = kept.byText.find(sql);
    if (found == kept.byText.end() || found->isEmpty())
        return nullptr;
    --kept.count;
    return found->takeLast();
}

// True means the statement now belongs here; false leaves it with the caller, who still has to
// finalize it. It is refused when null, when prepared on another handle, or when 32 are already
// held.
bool keepStatement(QSqlDatabase db, const QString &sql, sqlite3_stmt *statement)
{
    KeptStatements &kept = keptStatements();
    sqlite3 *handle = sharedHandle(db);
    if (!handle || !statement || sqlite3_db_handle(statement) != handle)
        return false;
    // Statements work only on the handle they were prepared on, so a new handle drops the old ones
    // first. This also sets the count to 0 before the limit is tested.
    if (kept.handle != handle)
        finalizeKept();
    if (kept.count >= kMaxKeptStatements)
        return false;
    kept.handle = handle;
    kept.byText[sql].append(statement);
    ++kept.count;
    return true;
}

// Two equal stamps mean no rows changed in between: the first number grows with this connection's
// own changes, the second moves when another connection commits. {-1, -1} means there was no
// handle, so two of those being equal proves nothing.
std::pair<qint64, qint64> changeStamp(QSqlDatabase db)
{
    sqlite3 *connection = StoreIndexes::connectionHandle(db);
    if (!connection)
        return {-1, -1};
    return {qint64(sqlite3_total_changes64(connection)),
            scalar(db, QStringLiteral("PRAGMA data_version")).toLongLong()};
}

// Belongs before the shared connection is closed, since an unfinalized statement keeps SQLite from
// closing it fully.
void clearStatementCache()
{
    statementCache().clear();
    cachedCount() = 0;
    finalizeKept();
}

int execute(QSqlDatabase db, const QString &sql, const QVariantList &args)
{
    return withStatement(db, sql, args, [](QSqlQuery &q) { return q.numRowsAffected(); });
}

// The query must already stand on a row. When two columns share a name, the later one wins, so
// joins need aliases.
QVariantMap rowOf(const QSqlQuery &query)
{
    QVariantMap row;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QVariant v = query.value(i);
        row.insert(rec.fieldName(i), v.isNull() ? QVariant() : v);
    }
    return row;
}

QList<QVariantMap> select(QSqlDatabase db, const QString &sql, const QVariantList &args)
{
    return withStatement(db, sql, args, [](QSqlQuery &query) {
        QList<QVariantMap> rows;
        // The column names are read once: every row has the same.
        QStringList names;
        while (query.next()) {
            if (names.isEmpty()) {
                const QSqlRecord rec = query.record();
                for (int i = 0; i < rec.count(); ++i)
                    names << rec.fieldName(i);
            }
            QVariantMap row;
            for (int i = 0; i < names.size(); ++i) {
                const QVariant v = query.value(i);
                row.insert(names[i], v.isNull() ? QVariant() : v);
            }
            rows.append(row);
        }
        return rows;
    });
}

// With 1200 ids this runs three statements, of 500, 500 and 200 marks. No ids means no query and
// an empty list. An id repeated within a chunk gives its row once, but repeated across chunks it
// gives the row again.
QList<QVariantMap> selectIn(QSqlDatabase db, const QString &head, const QList<qint64> &ids, const QString &tail)
{
    constexpr qsizetype chunk = 500;
    QList<QVariantMap> rows;
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        const qsizetype count = std::min(chunk, ids.size() - from);
        QStringList marks;
        marks.fill(QStringLiteral("?"), count);
        QVariantList args;
        args.reserve(count);
        for (qsizetype i = from; i < from + count; ++i)
            args << ids[i];
        rows += select(db, head + marks.join(QStringLiteral(", ")) + tail, args);
    }
    return rows;
}

// Reads the first row only; further rows are ignored, so the statement's own order decides which
// one is given.
std::optional<QVariantMap> selectOne(QSqlDatabase db, const QString &sql, const QVariantList &args)
{
    return withStatement(db, sql, args, [](QSqlQuery &query) -> std::optional<QVariantMap> {
        if (!query.next())
            return std::nullopt;
        return rowOf(query);
    });
}

QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &args)
{
    return withStatement(db, sql, args, [](QSqlQuery &query) -> QVariant {
        if (!query.next())
            return {};
        // A stored NULL and a missing row look the same to the caller.
        const QVariant v = query.value(0);
        return v.isNull() ? QVariant() : v;
    });
}

qint64 insert(QSqlDatabase db, const QString &table, const QVariantMap &row, Conflict conflict)
{
    requireTable(table);
    QStringList columns;
    QStringList marks;
    QVariantList args;
    // The map iterates in key order, so rows with the same columns give the same text and can
    // reuse a cached statement: {b: 2, a: 1} becomes "(a, b) VALUES (?, ?)" with 1, 2.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        requireColumn(table, it.key());
        columns << it.key();
        marks << QStringLiteral("?");
        args << it.value();
    }
    QString sql = QStringLiteral("INSERT") + conflictPrefix(conflict) + QStringLiteral(" INTO ") + table;
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    return withStatement(db, sql, args, [](QSqlQuery &query) -> qint64 {
        // Checked first because after a skipped row SQLite still reports the id of an earlier
        // insert.
        if (query.numRowsAffected() <= 0)
            return 0;
        return query.lastInsertId().toLongLong();
    });
}

int update(QSqlDatabase db, const QString &table, const QVariantMap &row, const QString &where,
           const QVariantList &whereArgs, Conflict conflict)
{
    requireTable(table);
    // Without columns the SET list would be empty and the statement invalid, so nothing runs and
    // no row counts as changed.
    if (row.isEmpty())
        return 0;
    QStringList sets;
    QVariantList args;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        requireColumn(table, it.key());
        sets << it.key() + QStringLiteral(" = ?");
        args << it.value();
    }
    // The SET marks come before those of `where` in the text, so the values must be added in that
    // order.
    args += whereArgs;
    const QString sql = QStringLiteral("UPDATE") + conflictPrefix(conflict) + QLatin1Char(' ') + table
        + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where;
    return execute(db, sql, args);
}

// `where` goes in as given and cannot be empty: a bare "WHERE " fails to prepare instead of
// deleting every row.
int remove(QSqlDatabase db, const QString &table, const QString &where, const QVariantList &whereArgs)
{
    requireTable(table);
    return execute(db, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + where, whereArgs);
}

void requireTable(const QString &table)
{
    if (!SchemaV1::tableNames().contains(table))
        throw AppException(QStringLiteral("Tabla no válida: ") + table);
}

bool isColumn(const QString &table, const QString &column)
{
    return SchemaV1::columnsOf(table).contains(column);
}

void requireColumn(const QString &table, const QString &column)
{
    if (!isColumn(table, column))
        throw AppException(QStringLiteral("Columna no válida para ") + table + QStringLiteral(": ") + column);
}

// Each piece starts with " AND", so `sql` must already hold a WHERE condition. Both ends are
// inclusive, and with neither set nothing is added. `column` is not checked here; the caller must
// pass a known one.
void appendRange(QString &sql, QVariantList &args, const QString &column, const QVariantMap &range)
{
    const QVariant start = range.value(QStringLiteral("start"));
    const QVariant end = range.value(QStringLiteral("end"));
    const bool hasStart = start.isValid() && !start.isNull();
    const bool hasEnd = end.isValid() && !end.isNull();
    if (hasStart && hasEnd) {
        sql += QStringLiteral(" AND ") + column + QStringLiteral(" BETWEEN ? AND ?");
        args << start << end;
    } else if (hasStart) {
        sql += QStringLiteral(" AND ") + column + QStringLiteral(" >= ?");
        args << start;
    } else if (hasEnd) {
        sql += QStringLiteral(" AND ") + column + QStringLiteral(" <= ?");
        args << end;
    }
}

// The result is rebuilt from the captured parts, never copied from the input: "  name desc " gives
// "name DESC". A list of columns, an alias such as "p.name" or a mixed-case "Desc" does not match
// and throws.
QString checkedOrderBy(const QString &table, const QString &orderBy)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\w+)(?:\\s+(ASC|DESC|asc|desc))?\\s*$"));
    const auto m = re.match(orderBy);
    if (!m.hasMatch() || !isColumn(table, m.captured(1)))
        throw AppException(QStringLiteral("Orden no válido para ") + table + QStringLiteral(": ") + orderBy);
    return m.captured(2).isEmpty() ? m.captured(1) : m.captured(1) + QLatin1Char(' ') + m.captured(2).toUpper();
}

} // namespace Sql

// For alias "di", idAlias "item_id" and prefix "di_", a column "total" gives "di.id as item_id"
// and "di.total as di_total", the names groupJoined looks up.
QStringList Sql::joinedSelect(const JoinedChild &child)
{
    QStringList select{child.alias + QStringLiteral(".id as ") + child.idAlias};
    for (const QString &column : child.columns)
        select << child.alias + QLatin1Char('.') + column + QStringLiteral(" as ") + child.prefix + column;
    return select;
}

// Joining several child tables multiplies the rows: a parent with 2 rows in one child and 3 in
// another arrives as 6. The ids in `taken` bring that back to lists of 2 and 3. Each row needs the
// parent's "id"; a missing one reads as 0 and would merge parents.
QList<QVariantMap> Sql::groupJoined(const QList<QVariantMap> &rows, const QStringList &headerColumns,
                                    const QList<JoinedChild> &children)
{
    const auto isSet = [](const QVariant &v) { return v.isValid() && !v.isNull(); };
    // `lists` and `taken` run parallel to `children`: index i is the same child table in all
    // three.
    struct Parent {
        QVariantMap header;
        QList<QVariantList> lists;   // per child table
        QList<QSet<qint64>> taken;   // the child ids already read
    };
    QList<qint64> order;
    QHash<qint64, Parent> byId;

    for (const QVariantMap &row : rows) {
        const qint64 parentId = row.value(QStringLiteral("id")).toLongLong();
        auto found = byId.find(parentId);
        if (found == byId.end()) {
            Parent parent;
            for (const QString &column : headerColumns)
                parent.header.insert(column, row.value(column));
            parent.lists.resize(children.size());
            parent.taken.resize(children.size());
            found = byId.insert(parentId, parent);
            // QHash keeps no order, so the order in which parents first appear is recorded apart.
            order.append(parentId);
        }
        Parent &parent = found.value();
        for (qsizetype i = 0; i < children.size(); ++i) {
            const JoinedChild &child = children[i];
            const QVariant childId = row.value(child.idAlias);
            // A NULL id is the LEFT JOIN's way of saying the parent has no such child; an id seen
            // before is a repeat made by another child's join.
            if (!isSet(childId) || parent.taken[i].contains(childId.toLongLong()))
                continue;
            QVariantMap map;
            for (const QString &column : child.columns)
                map.insert(column, row.value(child.prefix + column));
            // Set after the columns, so that these two values win if `columns` also names them.
            map.insert(QStringLiteral("id"), childId);
            map.insert(child.parentColumn, parentId);
            parent.lists[i].append(map);
            parent.taken[i].insert(childId.toLongLong());
        }
    }

    QList<QVariantMap> out;
    out.reserve(order.size());
    for (qint64 id : std::as_const(order)) {
        const Parent &parent = byId[id];
        QVariantMap map = parent.header;
        // The key is present even for a parent without children, with an empty list.
        for (qsizetype i = 0; i < children.size(); ++i)
            map.insert(children[i].listKey, parent.lists[i]);
        out.append(map);
    }
    return out;
}

// Parents sharing a `created_at` may have their rows interleaved by the child ids that end the
// ORDER BY; groupJoined finds parents by id, so this does no harm. `extraJoin` must begin with a
// space, because it follows the alias directly. `extraSelect` must not produce a column called
// "id", since a later column of the same name replaces the parent's.
QList<QVariantMap> Sql::selectWithChildren(QSqlDatabase db, const ParentQuery &query, const QString &syncStatus)
{
    const QString &a = query.alias;
    QStringList columns{a + QStringLiteral(".*")};
    QString joins;
    QString order = QStringLiteral(" ORDER BY ") + a + QStringLiteral(".created_at DESC") + query.extraOrder;
    for (const JoinedChild &child : query.children) {
        columns << joinedSelect(child);
        joins += QStringLiteral(" LEFT JOIN ") + child.table + QLatin1Char(' ') + child.alias + QStringLiteral(" ON ")
            + a + QStringLiteral(".id = ") + child.alias + QLatin1Char('.') + child.parentColumn;
        order += QStringLiteral(", ") + child.alias + QStringLiteral(".id");
    }
    if (!query.extraSelect.isEmpty())
        columns << query.extraSelect;
    // "WHERE 1=1" gives the sync term, which starts with " AND", something to attach to.
    const QList<QVariantMap> rows =
        select(db,
               QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + query.table
                   + QLatin1Char(' ') + a + query.extraJoin + joins + QStringLiteral(" WHERE 1=1")
                   + syncStatusTerm(syncStatus, a + QLatin1Char('.')) + order,
               {syncStatus});
    return groupJoined(rows, SchemaV1::columnsOf(query.table) + query.extraColumns, query.children);
}

// The caller binds `syncStatus` once, for the single mark. The second condition never changes the
// result; it is written as a literal because SQLite cannot match an index's condition against a
// bound value.
QString Sql::syncStatusTerm(const QString &syncStatus, const QString &prefix)
{
    QString term = QStringLiteral(" AND ") + prefix + QStringLiteral("sync_status = ?");
    if (syncStatus != QLatin1String("SYNCED"))
        term += QStringLiteral(" AND ") + prefix + QStringLiteral("sync_status <> 'SYNCED'");
    return term;
}

void Sql::appendSearch(QString &sql, QVariantList &args, const QStringList &expressions, const QString &text)
{
    if (text.isEmpty() || expressions.isEmpty())
        return;
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    QStringList terms;
    for (const QString &expression : expressions) {
        terms << expression + QStringLiteral(" LIKE ?");
        args << pattern;
    }
    // The parentheses keep the ORs together; without them a match on a later expression would
    // bypass the conditions before it.
    sql += QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

void Sql::appendEquals(QString &sql, QVariantList &args, const QString &table, const QVariantMap &filters,
                       const QString &prefix)
{
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        // "= NULL" matches no row in SQL, so a null filter is left out. Names are checked only for
        // filters that have a value.
        if (!it.value().isValid() || it.value().isNull())
            continue;
        requireColumn(table, it.key());
        sql += QStringLiteral(" AND ") + prefix + it.key() + QStringLiteral(" = ?");
        args << it.value();
    }
}

// Keeps the order and any repeats, and throws at the first unknown name. With prefix "p.", "name"
// becomes "p.name"; the check uses the bare name.
QStringList Sql::checkedColumns(const QString &table, const QStringList &columns, const QString &prefix)
{
    QStringList out;
    out.reserve(columns.size());
    for (const QString &column : columns) {
        requireColumn(table, column);
        out << prefix + column;
    }
    return out;
}
