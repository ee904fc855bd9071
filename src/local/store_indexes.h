#pragma once

#include <QSqlDatabase>
#include <QStringList>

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

// Creates what is missing on an open connection, each index only where its
// table exists. Gives whether the products' full-text index is in place.
bool ensure(QSqlDatabase &db);

// Whether the shared connection's file has the products' full-text index
// and the indexes above in place (set when it opens, cleared when it
// closes); searches scan the products without them.
bool itemSearchReady();
void setItemSearchReady(bool ready);

} // namespace StoreIndexes
