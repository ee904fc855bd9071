#pragma once

#include <QSet>

#include "base_local_data_source.h"

#include "models/item.h"

#include <QHash>

#include <optional>

class BulkRows;

// The shop's products (table "items") with their sale units
// ("item_unit_types"), their price per warehouse ("item_warehouse_prices")
// and their stock per warehouse ("item_warehouse"). A product and its
// children are always written in one transaction.
//
// The products page and its count share one query shape, so a page and its
// total always agree. Search columns and filter keys name columns of "items";
// the filter keys "warehouse_id" (the page's warehouse) and "is_favorite"
// (the favourite mark) are read apart. Any other identifier fails the call
// before a query runs; values are always bound.
class ItemLocalDataSource : public BaseLocalDataSource<Item>
{
public:
    explicit ItemLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                 std::shared_ptr<Logger> logger = Logger::shared());

    // A copy of the filters with every flag, and every text "true"/"false"
    // (any case), turned into 1 or 0; other values stay.
    static QVariantMap processFiltersForSqlite(const QVariantMap &filters);

    // One page of active products that have a stock row (with "warehouse_id",
    // a stock row in that warehouse; without it the warehouse is 1). Each
    // product carries its active sale units, its price (with "warehouse_id"
    // the first price stored for that warehouse, all of which are listed;
    // without it the highest over all warehouses; its own sale price when no
    // price row is stored) and the stock of its first stock row there.
    // "is_favorite" must be a flag, "true"/"false" or 1/0, "warehouse_id" an
    // integer; any other key is a column of "items" compared with "=" (a null
    // value matches nothing). The search text is matched with LIKE "%text%"
    // against every search column, "%" and "_" in it staying wildcards; the
    // case of every letter folds alike on both sides (Ñ/ñ and É/é as well as
    // A/a, see SearchFold) and accents are kept. `orderBy` is a column of
    // "items" (with or without "i.") and an optional ASC/DESC; ties go by
    // newest id.
    QList<Item> getPaginatedItems(int pageSize, int page = 1, const QVariantMap &filters = {},
                                  const QString &orderBy = QStringLiteral("created_at DESC"),
                                  const QStringList &searchColumns = {},
                                  const QString &searchQuery = {}) override;

    // The number of products the page would list over all pages under the
    // same search and filters.
    qint64 getTotalCount(const QVariantMap &filters = {}, const QStringList &searchColumns = {},
                         const QString &searchQuery = {}) override;

    // The number of active products, whether or not they have stock rows:
    // none means the next product download must be a full one.
    qint64 getActiveItemCount();
    // Records where a downloaded picture of the product with this back-office
    // id now lives; touches nothing else of the row. Gives the rows changed.
    int updateImagePaths(qint64 remoteId, const std::optional<QString> &image,
                         const std::optional<QString> &imageSmall, const QString &imageMedium);

    // Writes one downloaded page of products: each is matched to a stored
    // product by its back-office id (updated in place, keeping its local id)
    // or inserted, and its sale units, stock rows and warehouse prices are
    // replaced by the downloaded ones. Every product is written on its own
    // savepoint: one that cannot be stored is logged, left out (appended to
    // `skipped` when given) and the others are kept; a locked database ends
    // the whole page, storing none of it. A child whose id another row
    // already holds is stored under a new id, its back-office id kept in
    // remote_id. Gives the stored products whose image changed and must be
    // fetched (not empty, not the "imagen-no-disponible" placeholder).
    QList<Item> syncRemoteItemsBatch(const QList<Item> &items, QList<Item> *skipped = nullptr);

    // Flat rows of active products with their sale units, one row per unit
    // (one row with empty unit keys for a product without units), each with
    // "base_price" and "warehouse_stock". With a warehouse (> 0): that
    // warehouse's units of any status and the price and stock stored for it;
    // otherwise the active units of every warehouse and the product's own
    // price and stock. Optional conditions on the product's id and sync state.
    QList<QVariantMap> getItemsWithUnitTypes(std::optional<qint64> itemId = std::nullopt,
                                             const std::optional<QString> &status = std::nullopt,
                                             std::optional<qint64> warehouseId = std::nullopt);

    // One active product with its sale units, warehouse prices and stock rows
    // (only those of the warehouse when one >= 1 is given); none when no
    // active product has the id.
    std::optional<Item> getItemWithUnitTypesById(qint64 id, std::optional<qint64> warehouseId = std::nullopt);

    // The product with that back-office id, active or not, with all its sale
    // units (highest default price first); price and stock are its own.
    std::optional<Item> getItemByRemoteId(qint64 remoteId) override;

    // Stores a new product with its sale units (each given a new uuid),
    // warehouse prices and stock rows, all under the new id, in one
    // transaction. A product row the database skips stores nothing.
    qint64 insertItem(const Item &item) override;

    // Rewrites product `id` and then each child by its sync state:
    // "PENDING_DELETE" with an id removes that row, a child without id is
    // inserted, any other is updated in place (a sale unit keeps its uuid,
    // or gets one). Only children of this product are updated or removed; a
    // child whose id is not one of them is inserted as new. Children the
    // lists do not mention stay. ItemNotFoundException, writing nothing, when
    // no product has the id. Gives the product rows changed.
    int updateItem(const Item &item, qint64 id) override;

    // What changes whenever anything the products' reads see may have
    // changed: the shared connection reopened, a row written on it (in any
    // table, triggers included) or a commit by another connection or
    // process. Equal stamps read before and after mean the same data. A
    // stamp taken inside an open transaction equals none: its writes may
    // still be rolled back.
    struct DataStamp {
        quint64 connection = 0;
        std::pair<qint64, qint64> changes{-1, -1};
        bool settled = false; // no transaction open on the connection
        bool operator==(const DataStamp &o) const
        {
            return settled && o.settled && connection == o.connection && changes == o.changes;
        }
    };
    DataStamp dataStamp();

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Item &item) const override;

private:
    struct PageQuery {
        qint64 warehouseId = 1;
        bool warehouseMode = false;
        QString from; // stock rows joined with their products
        QString where;
        QVariantList whereArgs;
    };
    PageQuery pageQuery(const QVariantMap &filters, const QStringList &searchColumns,
                        const QString &searchQuery) const;

    // A stored product as a download finds it by its back-office id.
    struct StoredProduct {
        qint64 id = 0;
        std::optional<QString> image;
        QHash<QString, QList<qint64>> children; // child ids by table
        bool pending = false; // the product or one of its children waits for a push
    };
    using StoredProducts = QHash<qint64, StoredProduct>; // by back-office id
    static StoredProducts storedProducts(QSqlDatabase &db, const QList<Item> &items);
    // What one pass over a downloaded batch stored and left out.
    struct BatchOutcome {
        struct LeftOut {
            Item item;
            std::optional<qint64> keptId; // the stored product kept for its pending change
            QString error;                // why it could not be stored otherwise
        };
        QList<Item> withNewImage;
        QList<LeftOut> leftOut; // in the batch's order
    };
    // Writes the products in order. With `eachOnItsOwn` every product has a
    // savepoint of its own and one that fails is left out; otherwise the
    // first failure ends the pass by throwing. A locked database always throws.
    BatchOutcome writeProducts(BulkRows &rows, const QList<Item> &items, StoredProducts &stored, bool eachOnItsOwn);
    // `insertedId`, when not 0, is the id of the product's row, written
    // already with the batch's other new products. The product written
    // names the ids of its children only with `childIds`.
    class NewChildren;
    StoredProduct storeRemoteProduct(BulkRows &rows, const Item &item, const std::optional<StoredProduct> &stored,
                                     qint64 insertedId, bool *fetchImage, NewChildren *newChildren = nullptr,
                                     bool childIds = true);
    // One child row of an update. `keyColumns` (with "item_id") name the
    // row's natural key, or none; `written` holds the rows this update has
    // already written.
    void writeChild(QSqlDatabase &db, const QString &table, QVariantMap row, const QString &syncStatus,
                    qint64 itemId, const QStringList &keyColumns, QSet<qint64> &written);
};
