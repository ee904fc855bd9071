#pragma once

// A table's stored rows as text that tells apart every value's SQLite type
// and value (1 from 1.0 from '1', NULL from ''), for tests that compare
// what two ways of writing the same rows left behind.

#include "local/database_helper.h"
#include "local/sql.h"

#include <QStringList>

namespace TestSupport {

// Each row of `table`, in rowid order (a table's ids), as "column=type:value" for every
// column, values as SQL literals (reals with 17 digits).
inline QStringList typedRows(const QString &table)
{
    QSqlDatabase db = DatabaseHelper::instance().database();
    QStringList columns;
    for (const QVariantMap &column : Sql::select(db, QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        columns << column.value(QStringLiteral("name")).toString();
    QStringList values;
    for (const QString &c : columns)
        values << QStringLiteral("'%1=' || typeof(%1) || ':' || CASE WHEN typeof(%1) = 'real' "
                                 "THEN printf('%!.17g', %1) ELSE quote(%1) END")
                      .arg(c);
    QStringList out;
    const auto rows = Sql::select(db, QStringLiteral("SELECT ") + values.join(QStringLiteral(" || ' | ' || "))
                                          + QStringLiteral(" AS row FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    for (const QVariantMap &row : rows)
        out << row.value(QStringLiteral("row")).toString();
    return out;
}

} // namespace TestSupport
