/*
 * Builds the SQL that the stores of sales records share: the update that annuls a header, the
 * lookup of its customer, and the search and date terms added to a list's conditions.
 */
#include "sale_records.h"

#include "sql.h"

#include "core/date_time.h"
#include "models/value_readers.h"

// Does not look at the current state, so annulling a row twice stamps it again and still gives 1.
int SaleRecords::annul(QSqlDatabase db, const QString &table, qint64 id)
{
    return Sql::exec(db,
                     QStringLiteral("UPDATE ") + table
                         + QStringLiteral(" SET state_type_id = ?, sync_status = ?, updated_at = ? WHERE id = ?"),
                     {QStringLiteral("11"), QStringLiteral("PENDING_DELETE"), DateTime::now().toIsoString(), id})
        .numRowsAffected();
}

std::optional<QVariantMap> SaleRecords::customerRow(QSqlDatabase db, const QVariant &customerId)
{
    if (!customerId.isValid() || customerId.isNull())
        return std::nullopt;
    return Sql::selectOne(db, QStringLiteral("SELECT * FROM persons WHERE id = ? LIMIT 1"), {customerId});
}

bool SaleRecords::appendSearch(QString &sql, QVariantList &args, const QString &table, const QStringList &columns,
                               const QString &text, const QStringList &customerColumns,
                               const QString &customerExpression)
{
    if (text.isEmpty() || columns.isEmpty())
        return false;
    bool readsCustomer = false;
    QStringList expressions;
    for (const QString &column : columns) {
        // A customer column is not checked against the table, because the given expression takes
        // its place. The caller must join whatever that expression reads when true comes back.
        if (customerColumns.contains(column)) {
            expressions << customerExpression;
            readsCustomer = true;
        } else {
            expressions << Sql::checkedColumns(table, {column}, QStringLiteral("d."));
        }
    }
    Sql::appendSearch(sql, args, expressions, text);
    return readsCustomer;
}

bool SaleRecords::appendDateRange(QString &sql, QVariantList &args, const QString &key, const QVariant &value)
{
    const bool rangeKey = key == QLatin1String("date_of_issue") || key == QLatin1String("created_at");
    // False for a plain date tells the caller to add its own equality term; true means that the
    // key has been dealt with.
    if (!rangeKey || !isMapValue(value))
        return false;
    Sql::appendRange(sql, args, QStringLiteral("d.") + key, toVariantMap(value));
    return true;
}
