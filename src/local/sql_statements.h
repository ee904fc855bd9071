#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <utility>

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
// A pair that changes whenever a row of the connection's file may have
// changed since it was last read: a write on this connection, or a commit
// by another one.
std::pair<qint64, qint64> changeStamp(QSqlDatabase db);

} // namespace Sql
