#pragma once

#include <QSqlDatabase>
#include <QStringList>

struct sqlite3;

// Look-up structures beside the 42 tables: indexes on the child tables'
// parent ids, on the back-office ids and on what the lists sort by, and a
// trigram full-text index over the products' search columns, kept in step
// with "items" by triggers. They are created when the database opens, if
// they are missing, so a file made before them gets them too; the tables,
// their columns and user_version are untouched.
namespace StoreIndexes {

// The name of the products' full-text index.
inline constexpr const char *itemSearchTable = "items_search";

// The columns of "items" the full-text index covers.
const QStringList &itemSearchColumns();

// The table where the full-text index keeps its copy of each product's
// search columns and state (SQLite's own layout: "id", the product's id, then
// "c0", "c1"... in the order the index declares its columns).
QString itemSearchContentTable();
// The column of that table holding `column` ("status" or one of the search
// columns).
QString itemSearchContentColumn(const QString &column);

// Creates what is missing on an open connection, each index only where its
// table exists. Gives whether the products' full-text index is in place,
// with its content table as described above.
bool ensure(QSqlDatabase &db);

// Whether the shared connection's file has the products' full-text index
// and the indexes above in place (set when it opens, cleared when it
// closes); searches scan the products without them.
bool itemSearchReady();
void setItemSearchReady(bool ready);
// Counts the openings and closings of the shared connection (each sets the
// flag above): a count read before and after a read tells whether both were
// made on the same connection, whose change counters can be compared.
quint64 connectionSerial();

// The SQLite connection under an open Qt one; null for any other driver.
sqlite3 *connectionHandle(const QSqlDatabase &db);

} // namespace StoreIndexes
