#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Small statement helpers over the shared connection. Every failure throws a
// DatabaseException carrying the driver's text; values are always bound.
namespace Sql {

enum class Conflict { None, Ignore, Replace };

QSqlQuery exec(QSqlDatabase db, const QString &sql, const QVariantList &args = {});
QList<QVariantMap> select(QSqlDatabase db, const QString &sql, const QVariantList &args = {});
std::optional<QVariantMap> selectOne(QSqlDatabase db, const QString &sql, const QVariantList &args = {});
// The rows of `head` + "?, ?, ..." (one mark per id) + `tail`, asked in
// chunks of 500 ids (SQLite's parameters are limited): head ends with
// "IN (" and tail starts with ")". The rows of each chunk follow those of
// the chunk before, each chunk in the order its statement gives.
QList<QVariantMap> selectIn(QSqlDatabase db, const QString &head, const QList<qint64> &ids,
                            const QString &tail = QStringLiteral(")"));
// The first column of the first row, or an invalid QVariant.
QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &args = {});

// INSERT [OR IGNORE|OR REPLACE] of a row map; gives the new row id, or 0
// when the conflict rule skipped the row.
qint64 insert(QSqlDatabase db, const QString &table, const QVariantMap &row, Conflict conflict = Conflict::None);
// UPDATE [OR REPLACE] ... SET the row's columns WHERE where; gives the rows changed.
int update(QSqlDatabase db, const QString &table, const QVariantMap &row, const QString &where,
           const QVariantList &whereArgs, Conflict conflict = Conflict::None);
int remove(QSqlDatabase db, const QString &table, const QString &where, const QVariantList &whereArgs);

// Identifiers that come from callers must name a known column of the table
// (or table); anything else is refused before any query runs.
void requireTable(const QString &table);
void requireColumn(const QString &table, const QString &column);
bool isColumn(const QString &table, const QString &column);
// "column" or "column ASC|DESC" on a known column of the table.
QString checkedOrderBy(const QString &table, const QString &orderBy);

// A date filter given as {"start", "end"} (either may be missing): appends
// " AND column BETWEEN ? AND ?", ">= ?" or "<= ?" with its values.
void appendRange(QString &sql, QVariantList &args, const QString &column, const QVariantMap &range);

// A child table read with its parent in one statement of LEFT JOINs: the
// child's columns travel under `prefix` so that they do not clash with the
// parent's own, its id as `idAlias`.
struct JoinedChild {
    QString alias;         // the table's alias in the statement ("di")
    QString idAlias;       // the alias of its id ("item_id")
    QString prefix;        // the prefix of its other columns ("di_")
    QStringList columns;   // the columns read besides the id
    QString listKey;       // where its rows go in the parent's map
    QString parentColumn;  // its column naming the parent ("document_id")
    QString table;         // the child table ("document_items")
};
// "alias.id as idAlias" and "alias.column as prefixcolumn" for each column.
QStringList joinedSelect(const JoinedChild &child);
// Groups the rows of such a statement into one map per parent, in the order
// of the rows: the parent's `headerColumns`, and under each child's
// `listKey` its distinct rows (with "id" and the parent's id) in row order.
QList<QVariantMap> groupJoined(const QList<QVariantMap> &rows, const QStringList &headerColumns,
                               const QList<JoinedChild> &children);

// The rows of `table` (under `alias`) in one sync state with their
// children, read in one statement of LEFT JOINs and grouped as groupJoined
// groups them: newest `created_at` first, each child's rows by local id.
// `extraSelect` and `extraJoin` bring columns of another table to the
// parent ("s.remote_id as series_id" and its join); `extraColumns` names
// them for the grouping. `extraOrder` orders parents of the same
// `created_at` (", c.id DESC").
struct ParentQuery {
    QString table;
    QString alias;
    QList<JoinedChild> children;
    QString extraSelect;
    QString extraJoin;
    QStringList extraColumns;
    QString extraOrder;
};
QList<QVariantMap> selectWithChildren(QSqlDatabase db, const ParentQuery &query, const QString &syncStatus);

// The rows of a synchronisation state: " AND <prefix>sync_status = ?", and
// for a state other than "SYNCED" also the condition of the tables' indexes
// of rows waiting to go up, so that the look-up reads those rows alone
// instead of the whole table.
QString syncStatusTerm(const QString &syncStatus, const QString &prefix = QString());

// " AND (e1 LIKE ? OR e2 LIKE ? ...)" over the given SQL expressions, with
// the search text bound once for each as "%text%" (LIKE folds the case, see
// search_fold.h). Nothing when the text or the list is empty.
void appendSearch(QString &sql, QVariantList &args, const QStringList &expressions, const QString &text);
// " AND <prefix>key = ?" for each filter with a value (null ones add
// nothing), its key checked against the columns of `table`; `prefix` is
// the table's alias with its dot ("p.") or empty.
void appendEquals(QString &sql, QVariantList &args, const QString &table, const QVariantMap &filters,
                  const QString &prefix = {});
// The columns, each checked against the columns of `table`, as
// `prefix` + column.
QStringList checkedColumns(const QString &table, const QStringList &columns, const QString &prefix = {});

// A value as it is bound: booleans as 1/0, date-times as ISO text.
QVariant bindable(const QVariant &value);
// A row with SQL NULLs as invalid QVariants, as the readers expect.
QVariantMap rowOf(const QSqlQuery &query);

} // namespace Sql
