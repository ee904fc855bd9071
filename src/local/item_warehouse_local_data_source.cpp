#include "item_warehouse_local_data_source.h"

namespace {

const QString kTable = QStringLiteral("item_warehouse");

} // namespace

ItemWarehouseLocalDataSource::ItemWarehouseLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<ItemWarehouse>(kTable, helper, std::move(logger))
{
}

ItemWarehouseLocalDataSource::Condition ItemWarehouseLocalDataSource::listCondition(
    const QVariantMap &filters, const QStringList &searchColumns, const QString &searchQuery) const
{
    Condition c{QStringLiteral("1 = 1"), {}};
    if (!searchQuery.isEmpty() && !searchColumns.isEmpty()) {
        const QString pattern = QLatin1Char('%') + searchQuery + QLatin1Char('%'); // LIKE folds the case (search_fold.h)
        QStringList terms;
        for (const QString &column : searchColumns) {
            Sql::requireColumn(kTable, column);
            terms << column + QStringLiteral(" LIKE ?");
            c.args << pattern;
        }
        c.sql += QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        if (!it.value().isValid() || it.value().isNull())
            continue;
        Sql::requireColumn(kTable, it.key());
        c.sql += QStringLiteral(" AND ") + it.key() + QStringLiteral(" = ?");
        c.args << it.value();
    }
    return c;
}

QList<ItemWarehouse> ItemWarehouseLocalDataSource::getPaginatedItems(int pageSize, int page,
                                                                     const QVariantMap &filters,
                                                                     const QString &orderBy,
                                                                     const QStringList &searchColumns,
                                                                     const QString &searchQuery)
{
    return guarded(QStringLiteral("Error obteniendo items paginados de ") + kTable, [&] {
        const QString order
            = Sql::checkedOrderBy(kTable, orderBy.trimmed().isEmpty() ? QStringLiteral("id DESC") : orderBy);
        const Condition c = listCondition(filters, searchColumns, searchQuery);
        const qint64 offset = qint64(pageSize) * (qint64(page) - 1);
        const QString sql = QStringLiteral("SELECT * FROM item_warehouse WHERE ") + c.sql
            + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") + QString::number(pageSize)
            + QStringLiteral(" OFFSET ") + QString::number(offset);
        return fromRows(Sql::select(database(), sql, c.args));
    });
}

qint64 ItemWarehouseLocalDataSource::getTotalCount(const QVariantMap &filters, const QStringList &searchColumns,
                                                   const QString &searchQuery)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de ") + kTable, [&] {
        const Condition c = listCondition(filters, searchColumns, searchQuery);
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(*) as count FROM item_warehouse WHERE ") + c.sql,
                           c.args)
            .toLongLong();
    });
}

QVariantMap ItemWarehouseLocalDataSource::rowFor(QSqlDatabase &db, const ItemWarehouse &stock)
{
    QVariantMap row = toMap(stock);
    row.remove(QStringLiteral("id"));
    if (stock.itemId == stock.remoteItemId) {
        const auto item = Sql::selectOne(db, QStringLiteral("SELECT id FROM items WHERE remote_id = ? LIMIT 1"),
                                         {stock.remoteItemId});
        if (item)
            row.insert(QStringLiteral("item_id"), item->value(QStringLiteral("id")));
    }
    return row;
}

qint64 ItemWarehouseLocalDataSource::insertItem(const ItemWarehouse &stock)
{
    return guarded(QStringLiteral("Error insertando item_warehouse"), [&] {
        QSqlDatabase db = database();
        return inTransaction(db, [&] { return Sql::insert(db, kTable, rowFor(db, stock), Sql::Conflict::Replace); });
    });
}

int ItemWarehouseLocalDataSource::updateItem(const ItemWarehouse &stock, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando item_warehouse"), [&] {
        QSqlDatabase db = database();
        inTransaction(db, [&] {
            Sql::update(db, kTable, rowFor(db, stock), QStringLiteral("id = ?"), {id}, Sql::Conflict::Replace);
        });
        return int(id);
    });
}

QVariantMap ItemWarehouseLocalDataSource::toMapForApi(const ItemWarehouse &stock) const
{
    QVariantMap body = stock.toMapForApi();
    if (stock.remoteId) {
        body.insert(QStringLiteral("id"), *stock.remoteId);
        body.remove(QStringLiteral("remote_id"));
    } else {
        body.remove(QStringLiteral("id"));
    }
    return body;
}
