#pragma once

#include <QHash>
#include <QStringList>

// Version 1 of the local database: 42 tables and the item indexes. The
// statements are the one description of the tables: their names and columns
// are read from them.
namespace SchemaV1 {

inline constexpr int version = 1;

const QStringList &statements();
const QStringList &tableNames();
// The columns of a table in creation order; empty for an unknown table.
QStringList columnsOf(const QString &table);

} // namespace SchemaV1
