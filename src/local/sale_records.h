#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// What the stores of sales documents and quotations share: both keep a
// header row ("documents", "quotations") with lines and payments under it,
// read under the alias "d" in their lists, annul a record rather than
// delete it, and show the customer's stored row with it. What differs
// stays in each store (numbering, stock, the cash link, how lines are
// rewritten, which joins a list needs).
namespace SaleRecords {

// Annuls row `id` of `table`: state "11", "PENDING_DELETE", stamped now.
// Gives the rows changed (0 for an unknown id).
int annul(QSqlDatabase db, const QString &table, qint64 id);

// The stored customer (its "persons" row) of a header's customer id; none
// when the header has none or no row has it.
std::optional<QVariantMap> customerRow(QSqlDatabase db, const QVariant &customerId);

// The list's search over `columns` of `table` (as "d.column"), where a
// column of `customerColumns` reads `customerExpression` instead: appended
// as " AND (... LIKE ? OR ...)". Gives whether a customer column was named.
bool appendSearch(QString &sql, QVariantList &args, const QString &table, const QStringList &columns,
                  const QString &text, const QStringList &customerColumns, const QString &customerExpression);

// A "date_of_issue" or "created_at" filter given as {"start", "end"}:
// appended as a range on "d." + key. False, adding nothing, for any other.
bool appendDateRange(QString &sql, QVariantList &args, const QString &key, const QVariant &value);

} // namespace SaleRecords
