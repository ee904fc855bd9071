#pragma once

#include "base_repository.h"
#include "item_api_provider.h"
#include "local/item_local_data_source.h"
#include "local/item_warehouse_local_data_source.h"

#include "models/item.h"
#include "models/item_warehouse.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The products repository. With a local store (modes 0 and 2) reads and
// writes go to the items tables and synchronisation exchanges products with
// the back office; without one (client mode) everything goes over HTTP to
// the shop server.
//
// Synchronisation (called by the synchronisation service):
// - syncRemoteItems: pages of 100 products ("description" order), each page
//   written by the store in one transaction with a savepoint per product (a
//   product that cannot be stored is logged and skipped), at most 500 pages;
//   a full pull when no active product is stored (or when asked), otherwise
//   the changes since the table's sync mark (else the newest local
//   updated_at). A product whose change, or a change to one of its units,
//   stock rows or prices, waits for a push is never replaced: it is skipped
//   and asked for again. Changed product images are fetched in the
//   background.
// - syncLocalChanges: products pending creation, then update, then deletion,
//   each uploaded on its own with its sale units through one POST; an
//   accepted product becomes "SYNCED" (with the back-office id of the reply
//   for a creation), a refused one keeps its state and is reported by
//   PushIncomplete once every product was tried.
class ItemRepository : public BaseRepository<Item>
{
public:
    static constexpr int pullPageSize = 100;
    static constexpr int pullLastPage = 500;
    // Pulled products are stored this many at a time, in one transaction
    // (a commit per page of 100 cost more than the page itself).
    static constexpr int pullWriteBatch = 1000;
    // Pages asked for ahead of the one being stored.
    static constexpr int pullReadAhead = 4;
    static inline const QString PosContext = QStringLiteral("pos");
    // The sale screen's favourites: a list of their own beside "pos".
    static inline const QString PosFavoritesContext = QStringLiteral("pos-favorites");
    // The sale screen's look-up of a scanned or typed code (no stream).
    static inline const QString PosCodeContext = QStringLiteral("pos-code");
    static inline const QString ItemsContext = QStringLiteral("items");
    static inline const QString SearchColumnDescription = QStringLiteral("description");

    // `localDataSource` is null in client mode.
    ItemRepository(std::shared_ptr<ItemApiProvider> provider, std::shared_ptr<ItemLocalDataSource> localDataSource,
                   std::shared_ptr<Logger> logger = Logger::shared());
    ~ItemRepository() override;

    const std::shared_ptr<ItemApiProvider> &itemApiProvider() const { return m_itemProvider; }
    const std::shared_ptr<ItemLocalDataSource> &itemLocalDataSource() const { return m_items; }

    // ---- list contexts -------------------------------------------------------
    // Reload a page of the sale screen's ("pos") / items screen's ("items")
    // context and deliver it to that context's stream.
    QCoro::Task<void> refreshForPos(std::optional<int> page = std::nullopt, std::optional<int> pageSize = std::nullopt,
                                    std::optional<QString> searchQuery = std::nullopt);
    QCoro::Task<void> refreshForItems(std::optional<int> page = std::nullopt,
                                      std::optional<int> pageSize = std::nullopt,
                                      std::optional<QString> searchQuery = std::nullopt);
    std::shared_ptr<PageStream<Item>> itemsStreamForPos() { return getItemsStream(PosContext); }
    std::shared_ptr<PageStream<Item>> itemsStreamForItems() { return getItemsStream(ItemsContext); }
    // Sets ("category_id", "warehouse_id", "is_favorite"...) or, for a null
    // value, removes a filter of the "pos" context.
    void setFilterForPos(const QString &key, const QVariant &value);
    void clearFiltersForPos();
    // Forgets the "pos" context's search text, filters and page.
    void clearPosContext();

    // ---- reads ---------------------------------------------------------------
    // The stored product with that back-office id and its units; always none
    // without a local store.
    QCoro::Task<std::optional<Item>> getItemByRemoteId(qint64 remoteId);
    // The product with its units (and that warehouse's prices and stock):
    // from the local store, else GET "items/<id>" of the shop server with
    // "warehouse_id" as a query parameter.
    QCoro::Task<std::optional<Item>> getItemWithUnitTypesById(qint64 id,
                                                              std::optional<qint64> warehouseId = std::nullopt);
    // The same read where a failure must not pass for a missing product
    // (the stock a sale checks): none only when the store or the shop
    // server does not hold it (404); a request that fails throws
    // RequestFailure.
    QCoro::Task<std::optional<Item>> getItemWithUnitTypesByIdOrFail(qint64 id,
                                                                    std::optional<qint64> warehouseId = std::nullopt);

    // ---- writes (each reloads the "default" context when done) -----------------
    // Stores a copy in "PENDING_CREATE" with its branch stock row
    // (withBranchStock), or in client mode posts the local-server JSON (the
    // shop server adds the row); a refusal raises ApiException with the
    // server's message.
    QCoro::Task<void> createItem(Item item);
    // Rewrites the product under its local id in "PENDING_UPDATE"
    // (ItemNotFoundException when there is none), or in client mode posts it.
    QCoro::Task<void> updateItem(Item item);
    // Soft-deletes the product (status 0, "PENDING_DELETE"), or in client
    // mode sends DELETE "items/<id>"; a refused delete raises ApiException.
    QCoro::Task<void> deleteItem(qint64 id);

    // A product created on this device is stocked in its branch's warehouse
    // from the start: unless it already lists a stock row for `warehouseId`,
    // one is added holding the product's stock (0 when none), pending
    // creation like the product. Without it the product is missing from
    // every list until a synchronisation brings the back office's row.
    static Item withBranchStock(Item item, qint64 warehouseId);
    // The branch a new product is stocked in: its own warehouse id when set,
    // else the preference "establishmentId" (1 when absent).
    static qint64 branchWarehouseOf(const Item &item);

    // Uploads a product image (see ItemApiProvider::uploadImage); none on any failure.
    QCoro::Task<std::optional<UploadImageResult>> uploadImage(QString filePath);

    // ---- synchronisation -------------------------------------------------------
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override;
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // Background image downloads still running (started by pulls).
    int runningImageDownloads() const;

    // The sale units of one product's flat item-and-unit rows (rows with a
    // unit id), in row order.
    static QList<ItemUnitType> unitsOfRows(const QList<QVariantMap> &rows);

private:
    struct ImageJobs;

    QCoro::Task<void> pullProducts(bool fullSync, QString search);
    void startImageDownloads(QList<Item> products);
    static QCoro::Task<void> downloadImagesInBackground(std::shared_ptr<ItemApiProvider> provider,
                                                        std::shared_ptr<ItemLocalDataSource> local,
                                                        std::shared_ptr<Logger> logger, QList<Item> products,
                                                        std::shared_ptr<ImageJobs> jobs,
                                                        std::function<void()> afterWritten);

    QCoro::Task<void> pushPendingProducts(QString status, PushReport &report);
    // The back-office id of a product that the back office already holds
    // under this one's description and branch (an earlier attempt whose
    // answer was lost). Throws when the back office cannot be asked.
    QCoro::Task<std::optional<qint64>> productHeldAtBackOffice(Item product);
    // The answer a creation found there stands for.
    static ApiResponse<Item> heldAnswer(qint64 remoteId);
    QCoro::Task<void> pushProduct(QList<QVariantMap> rows, QString status, PushReport &report);
    QCoro::Task<void> pushDeletion(Item product, PushReport &report);
    // After a creation was accepted but the product changed meanwhile: keep
    // its pending changes and record only the back-office id.
    void recordRemoteIdOnly(qint64 localId, qint64 remoteId);

    std::shared_ptr<ItemApiProvider> m_itemProvider;
    std::shared_ptr<ItemLocalDataSource> m_items;
    std::shared_ptr<ImageJobs> m_imageJobs;
    std::shared_ptr<int> m_alive; // background work checks it before touching the repository
};

// The stock rows repository: the generic behaviour plus its own pull.
class ItemWarehouseRepository : public BaseRepository<ItemWarehouse>
{
public:
    // `localDataSource` is null in client mode.
    ItemWarehouseRepository(std::shared_ptr<ItemWarehouseApiProvider> provider,
                            std::shared_ptr<ItemWarehouseLocalDataSource> localDataSource,
                            std::shared_ptr<Logger> logger = Logger::shared());

    // Nothing while the stock table is empty (stock rows then come with the
    // products' pull); otherwise every row changed since the table's sync
    // mark (else its newest updated_at), matched to a stored row by its
    // back-office id (or the row the products' pull stored for the same
    // product and warehouse) and updated in place, or inserted. A row that
    // cannot be stored is logged and skipped. A pulled row that this device
    // also holds without a back-office id (the same product and warehouse,
    // created here with its product) is that row: it takes the back-office
    // id instead of a second row being added; while it waits for its own
    // push it keeps its stock. `fullSync` is accepted and ignored.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override;

protected:
    // The push is the generic one, except that a stock row created here goes
    // up only after its product: while the product has no back-office id the
    // row waits (it is not a failure), and once it has one the row is sent
    // naming it.
    std::optional<PushKind> preparePush(ItemWarehouse &record, PushKind listed) override;
    // A stock row the back office may already hold is looked for by its
    // product (the back office's id, as its pull reads it) and warehouse.
    QCoro::Task<std::optional<qint64>> heldAtBackOffice(QVariantMap row) override;

private:
    void storeStockRow(const ItemWarehouse &record, PullMarks &marks);
    // The back-office id of the product with that local id, if it has one.
    std::optional<qint64> productRemoteId(qint64 localItemId) const;
    // The stock row of the product with that back-office id in that
    // warehouse that has no back-office id of its own.
    std::optional<ItemWarehouse> localRowWithoutRemoteId(qint64 remoteItemId, qint64 warehouseId) const;

    std::shared_ptr<ItemWarehouseLocalDataSource> m_stock;
};
