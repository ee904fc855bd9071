#pragma once

#include "base_local_data_source.h"

#include "models/item_warehouse.h"

// Stock rows that arrive on their own (table "item_warehouse"). A row from
// the back office names its product by the back-office id; it is stored
// under the local product's id when that product is here.
//
// The table has no active flag: every row is listed and counted. Search
// columns, filter keys and the ordering must name columns of
// "item_warehouse"; anything else fails the call before a query runs.
class ItemWarehouseLocalDataSource : public BaseLocalDataSource<ItemWarehouse>
{
public:
    explicit ItemWarehouseLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                          std::shared_ptr<Logger> logger = Logger::shared());

    // Stores the row (without its id) and gives the new id.
    qint64 insertItem(const ItemWarehouse &stock) override;

    // Rewrites row `id`; gives `id` whether or not a row changed.
    int updateItem(const ItemWarehouse &stock, qint64 id) override;

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const ItemWarehouse &stock) const override;

protected:
    // One page of stock rows: filters with a value compare with "=", the
    // search text (lower case) with LIKE on every search column.
    QList<ItemWarehouse> readPage(const ListQuery &query) override;
    // The number of rows the page would list over all pages.
    qint64 countPage(const ListQuery &query) override;

private:
    Condition listCondition(const ListQuery &query) const;
    // The row to write: a back-office row (item_id equal to remote_item_id)
    // takes the local id of its product when that product is stored.
    QVariantMap rowFor(QSqlDatabase &db, const ItemWarehouse &stock);
};
