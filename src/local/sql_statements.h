#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <utility>

struct sqlite3_stmt;

// More statement helpers of sql.h: reused prepared statements and the file's
// change stamp.
namespace Sql {

// Runs a statement that gives no rows; gives the rows it changed. Like
// select, selectOne, scalar, insert, update and remove, on the shared
// connection it reuses the statement an earlier call prepared with the same
// text (Sql::exec prepares afresh).
int execute(QSqlDatabase db, const QString &sql, const QVariantList &args = {});
// Forgets the prepared statements of the shared connection (before it closes).
void clearStatementCache();
// SQLite's own statements of the shared connection kept between uses (a
// sale's header, lines and payments, prepared once for the connection's
// life instead of once a sale): `takeKeptStatement` gives one kept under
// this text, or null; `keepStatement` keeps a statement reset by its user,
// and gives false, keeping nothing, for another connection or when enough
// are kept (the caller finalizes it then). clearStatementCache finalizes
// them all.
sqlite3_stmt *takeKeptStatement(QSqlDatabase db, const QString &sql);
bool keepStatement(QSqlDatabase db, const QString &sql, sqlite3_stmt *statement);
// A pair that changes whenever a row of the connection's file may have
// changed since it was last read: a write on this connection, or a commit
// by another one.
std::pair<qint64, qint64> changeStamp(QSqlDatabase db);

} // namespace Sql
