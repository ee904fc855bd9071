#include "item_warehouse_local_data_source.h"

namespace {

const QString kWarehouseTable = QStringLiteral("item_warehouse");

} // namespace

ItemWarehouseLocalDataSource::ItemWarehouseLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<ItemWarehouse>(kWarehouseTable, helper, std::move(logger))
{
}

ItemWarehouseLocalDataSource::Condition ItemWarehouseLocalDataSource::listCondition(const ListQuery &query) const
{
    Condition c{QStringLiteral("1 = 1"), {}};
    if (!query.searchQuery.isEmpty())
        Sql::appendSearch(c.sql, c.args, Sql::checkedColumns(kWarehouseTable, query.searchColumns), query.searchQuery);
    Sql::appendEquals(c.sql, c.args, kWarehouseTable, query.filters);
    return c;
}

QList<ItemWarehouse> ItemWarehouseLocalDataSource::readPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo items paginados de ") + kWarehouseTable, [&] {
        const QString &orderBy = query.orderBy;
        const QString order
            = Sql::checkedOrderBy(kWarehouseTable, orderBy.trimmed().isEmpty() ? QStringLiteral("id DESC") : orderBy);
        const Condition c = listCondition(query);
        const qint64 offset = query.offset();
        const QString sql = QStringLiteral("SELECT * FROM item_warehouse WHERE ") + c.sql
            + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") + QString::number(query.pageSize)
            + QStringLiteral(" OFFSET ") + QString::number(offset);
        return fromRows(Sql::select(database(), sql, c.args));
    });
}

qint64 ItemWarehouseLocalDataSource::countPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de ") + kWarehouseTable, [&] {
        const Condition c = listCondition(query);
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(*) as count FROM item_warehouse WHERE ") + c.sql,
                           c.args)
            .toLongLong();
    });
}

QVariantMap ItemWarehouseLocalDataSource::rowFor(QSqlDatabase &db, const ItemWarehouse &stock)
{
    QVariantMap row = rowWithoutId(stock);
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
        return inTransaction(db, [&] { return Sql::insert(db, kWarehouseTable, rowFor(db, stock), Sql::Conflict::Replace); });
    });
}

int ItemWarehouseLocalDataSource::updateItem(const ItemWarehouse &stock, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando item_warehouse"), [&] {
        QSqlDatabase db = database();
        inTransaction(db, [&] {
            Sql::update(db, kWarehouseTable, rowFor(db, stock), QStringLiteral("id = ?"), {id}, Sql::Conflict::Replace);
        });
        return int(id);
    });
}

QVariantMap ItemWarehouseLocalDataSource::toMapForApi(const ItemWarehouse &stock) const
{
    return backOfficeBody(stock);
}
