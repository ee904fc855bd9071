/*
 * Moves products and their stock rows between the local store and the server in both directions. A
 * local write leaves its row in a pending state; the push sends such rows and reads them again
 * before marking them synced, so an edit saved while a request was out is not lost. The products'
 * pull reads pages ahead, stores them in batches and moves the sync mark only after a complete
 * run, while a detached job fetches the pictures. Without a local store, product writes go
 * straight to the server. Failures of a pull or push are held until the lists have been refreshed.
 */
#include "item_repository.h"

#include "media/image_download_service.h"
#include "page_read_ahead.h"
#include "repository_ids.h"
#include "store_or_server.h"

#include "core/coro_helpers.h"
#include "local/download_writes.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QHash>

#include <utility>

namespace {

using RepositoryIds::PendingCreate;
using RepositoryIds::PendingDelete;
using RepositoryIds::PendingUpdate;
using RepositoryIds::Synced;

// Covers both a column the row lacks and one stored as NULL.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

using RepositoryIds::positiveId;

QString descriptionOf(const Item &item)
{
    return item.description.value_or(item.name);
}

// The back-office id a write reply gives a product: its "remote_id", else its "id".
std::optional<qint64> serverIdOf(const Item &reply)
{
    return reply.remoteId ? reply.remoteId : reply.id;
}

// A product as the back office sends it names itself, its stock rows and
// its prices by the back office's own "id": that id is the record's
// back-office id, never a local one.
Item pulledProduct(Item product)
{
    // A product received as id 57 with no remote_id leaves here with remoteId 57 and no id. One
    // that already names a remote_id keeps it.
    if (!product.remoteId)
        product.remoteId = product.id;
    // Cleared so that the back office's number cannot be taken for a local key, where it may
    // belong to another product.
    product.id = std::nullopt;
    // Unlike the product, its stock rows keep their own id next to the remoteId copied from it.
    for (ItemWarehouse &stock : product.itemWarehouses) {
        if (!stock.remoteId)
            stock.remoteId = stock.id;
    }
    for (ItemWarehousePrice &price : product.itemWarehousePrices) {
        if (!price.remoteId)
            price.remoteId = price.id;
    }
    return product;
}

// A back-office id of 0 (or below) names no record: the product, and the
// product its units belong to, are not at the back office yet.
Item withoutZeroRemoteIds(Item product)
{
    // Turning 0 into "none" lets the rest of the code ask only whether remoteId is set to tell a
    // creation from an update.
    if (product.remoteId && *product.remoteId <= 0)
        product.remoteId.reset();
    for (ItemUnitType &unit : product.itemUnitTypes) {
        if (unit.remoteItemId && *unit.remoteItemId <= 0)
            unit.remoteItemId.reset();
    }
    return product;
}

} // namespace

// Held through a shared pointer by the repository and by each running job, so a job that outlives
// the repository can still lower the count.
struct ItemRepository::ImageJobs {
    int running = 0;
};

// The base class is initialised first and gets copies of both pointers; the members then take the
// originals by move. Moving them into the base call instead would leave m_itemProvider and m_items
// null.
ItemRepository::ItemRepository(std::shared_ptr<ItemApiProvider> provider,
                               std::shared_ptr<ItemLocalDataSource> localDataSource, std::shared_ptr<Logger> logger)
    : BaseRepository<Item>(provider, localDataSource,
                           {SearchColumnDescription, QStringLiteral("internal_id"), QStringLiteral("barcode")},
                           std::move(logger)),
      m_itemProvider(std::move(provider)),
      m_items(std::move(localDataSource)),
      m_imageJobs(std::make_shared<ImageJobs>()),
      m_alive(std::make_shared<int>(0))
{
}

// Drops m_alive, after which a picture job that is still running finds its weak pointer expired
// and leaves the refresh out.
ItemRepository::~ItemRepository() = default;

// ---- list contexts ----------------------------------------------------------------

QCoro::Task<void> ItemRepository::refreshForPos(std::optional<int> page, std::optional<int> pageSize,
                                                std::optional<QString> searchQuery)
{
    co_await refreshData(PosContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<void> ItemRepository::refreshForItems(std::optional<int> page, std::optional<int> pageSize,
                                                  std::optional<QString> searchQuery)
{
    co_await refreshData(ItemsContext, page, pageSize, std::move(searchQuery));
}

void ItemRepository::setFilterForPos(const QString &key, const QVariant &value)
{
    setFilterForContext(key, value, PosContext);
}

void ItemRepository::clearFiltersForPos()
{
    clearFiltersForContext(PosContext);
}

void ItemRepository::clearPosContext()
{
    clearContext(PosContext);
}

// ---- reads ---------------------------------------------------------------------

QCoro::Task<std::optional<Item>> ItemRepository::getItemByRemoteId(qint64 remoteId)
{
    try {
        // Without a local store the answer is none and the server is not asked, unlike the reads
        // with unit types below.
        if (!m_items)
            co_return std::nullopt;
        co_return m_items->getItemByRemoteId(remoteId);
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al obtener ítem por remoteId: "));
    }
}

QCoro::Task<std::optional<Item>> ItemRepository::getItemWithUnitTypesById(qint64 id,
                                                                          std::optional<qint64> warehouseId)
{
    // Both ways of reading are handed over as callables, and the first argument tells whether
    // there is a local store to read from.
    co_return co_await readStoreOrServer<std::optional<Item>>(
        m_items != nullptr, [this, id, warehouseId] { return m_items->getItemWithUnitTypesById(id, warehouseId); }, [this, id, warehouseId] { return m_itemProvider->getItemById(id, warehouseId); }, logger(),
        QStringLiteral("Error al obtener ítem con unit types: "));
}

QCoro::Task<std::optional<Item>> ItemRepository::getItemWithUnitTypesByIdOrFail(qint64 id,
                                                                                std::optional<qint64> warehouseId)
{
    // Differs from the read above in the server call alone: getItemByIdOrFail takes the place of
    // getItemById.
    co_return co_await readStoreOrServer<std::optional<Item>>(
        m_items != nullptr, [this, id, warehouseId] { return m_items->getItemWithUnitTypesById(id, warehouseId); },
        [this, id, warehouseId] { return m_itemProvider->getItemByIdOrFail(id, warehouseId); }, logger(),
        QStringLiteral("Error al obtener ítem con unit types: "));
}

// ---- writes --------------------------------------------------------------------

QCoro::Task<void> ItemRepository::createItem(Item item)
{
    try {
        if (m_items) {
            // The product is stored with a stock row for its branch and waits as a pending
            // creation; syncLocalChanges sends it later. No request is made in this branch.
            Item copy = withBranchStock(item, branchWarehouseOf(item));
            copy.syncStatus = PendingCreate;
            m_items->insertItem(copy);
        } else {
            co_await saveRemote(item.toMapForApiLocal());
        }
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al crear ítem: "));
    }
    // Reached only after a successful write, because the handler above rethrows.
    co_await refreshData();
}

QCoro::Task<void> ItemRepository::updateItem(Item item)
{
    try {
        if (m_items) {
            // A local update needs the local id as its key. The 0 in the exception stands for a
            // missing id, not for a product.
            if (!item.id)
                throw ItemNotFoundException(0);
            // A product whose creation has not reached the back office yet
            // has no back-office id (never 0): its push sends it once, as a
            // new product. A back-office id the stored row learnt meanwhile
            // is kept.
            Item copy = withoutZeroRemoteIds(item);
            // Example: a form was opened before the product's creation went up, and the push has
            // since stored back-office id 57. The form's copy has no such id, so 57 is taken from
            // the stored row; without it the next push would treat the product as a creation.
            if (!copy.remoteId) {
                if (const std::optional<Item> stored = m_items->getItemById(*item.id);
                    stored && stored->remoteId && *stored->remoteId > 0)
                    copy.remoteId = stored->remoteId;
            }
            // Set even when the product has no back-office id yet. The push decides between
            // creation and update by that id, not by this state alone.
            copy.syncStatus = PendingUpdate;
            m_items->updateItem(copy, *item.id);
        } else {
            co_await saveRemote(item.toMapForApiLocal());
        }
    } catch (const ItemNotFoundException &) {
        // Caught ahead of the general handler so that a missing product keeps its own type and log
        // text.
        logError(QStringLiteral("No se encontró el ítem a actualizar"));
        throw;
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al actualizar ítem: "));
    }
    co_await refreshData();
}

QCoro::Task<void> ItemRepository::deleteItem(qint64 id)
{
    co_await deleteRecord(id, QStringLiteral("Error al eliminar ítem: "));
    co_await refreshData();
}

Item ItemRepository::withBranchStock(Item item, qint64 warehouseId)
{
    // A row already present for the warehouse is left as it is, so the product's own stock figure
    // never overwrites it.
    for (const ItemWarehouse &row : item.itemWarehouses) {
        if (row.warehouseId == warehouseId)
            return item;
    }
    // A product with stock 12 and no row for warehouse 3 gets one with 12 units there; without a
    // stock figure the row starts at 0.
    ItemWarehouse row;
    row.warehouseId = warehouseId;
    row.stock = item.stock.value_or(0.0);
    row.createdAt = DateTime::stampNow();
    // Copied from createdAt rather than read from the clock again, so both stamps of a new row are
    // equal.
    row.updatedAt = row.createdAt;
    row.syncStatus = PendingCreate;
    item.itemWarehouses.append(row);
    return item;
}

qint64 ItemRepository::branchWarehouseOf(const Item &item)
{
    // An absent warehouse, or one of 0 or below, falls back to the device's "establishmentId", and
    // to 1 when that is not set.
    if (item.warehouseId && *item.warehouseId > 0)
        return *item.warehouseId;
    return Preferences::instance()->getIntOr(QStringLiteral("establishmentId"), 1);
}

QCoro::Task<std::optional<UploadImageResult>> ItemRepository::uploadImage(QString filePath)
{
    try {
        co_return co_await m_itemProvider->uploadImage(std::move(filePath));
    } catch (...) {
        logError(QStringLiteral("Error al subir imagen desde el repository: ") + Logger::describeCurrentException());
    }
    co_return std::nullopt;
}

// ---- pull ----------------------------------------------------------------------

QCoro::Task<void> ItemRepository::syncRemoteItems(bool fullSync, std::optional<QString> searchQuery)
{
    // The exception is kept in a variable because a coroutine may not await inside a catch
    // handler, and the refresh has to be awaited before the failure is passed on.
    std::exception_ptr failure;
    if (m_items) {
        try {
            co_await pullProducts(fullSync, searchQuery.value_or(QString()));
        } catch (...) {
            failure = keptFailure(QStringLiteral("❌ Error crítico en syncRemoteItems: "));
        }
    }
    co_await refreshThenRethrow(failure, DefaultContext, searchQuery);
}

QCoro::Task<void> ItemRepository::pullProducts(bool fullSync, QString search)
{
    // The plain "any active product" count decides a full pull.
    const bool full = fullSync || m_items->getActiveItemCount() == 0;
    // Empty for a full pull, in which case the page requests carry no time limit.
    std::optional<DateTime> since;
    if (!full)
        since = incrementalSince();

    PullMarks marks;
    // Becomes true only when the last page was reached. An error reply, an exception or the page
    // limit leaves it false, the mark stays, and the next pull covers the same range again.
    bool complete = false;
    // Pages wait here until a batch is full, then go to the store together.
    QList<Item> pending;
    // Room for a batch plus a page, because the page that fills a batch may overshoot it: for a
    // batch of 500 and pages of 200, 400 waiting products become 600 before they are stored.
    pending.reserve(pullWriteBatch + pullPageSize);
    auto store = [this, &pending, &marks] {
        if (pending.isEmpty())
            return;
        // The waiting list is emptied before the write. If the write throws, the store() call on
        // the failure path below finds nothing left and does not try the same batch again.
        const QList<Item> products = std::exchange(pending, {});
        pending.reserve(pullWriteBatch + pullPageSize);
        QList<Item> skipped;
        const QList<Item> changedImages = m_items->syncRemoteItemsBatch(products, &skipped);
        // All products of the batch are noted as seen, and those the store could not keep are then
        // noted as skipped as well, so the marks know both groups.
        for (const Item &product : products)
            marks.seen(product.updatedAt);
        for (const Item &product : skipped)
            marks.skipped(product.updatedAt);
        // Only products the store reports as having a changed picture are fetched. The job is
        // detached, so the pull does not wait for it.
        if (!changedImages.isEmpty())
            startImageDownloads(changedImages);
    };
    // The next pages are asked for while a batch is being stored.
    PageReadAhead<ApiResponse<PaginatedItems<Item>>> pages(
        [this, &search, &since](qint64 page) {
            // `search` and `since` are captured by reference and live in this coroutine's frame,
            // so no request may still use them once pullProducts has ended.
            GlobalQueryFilter filter;
            filter.column = SearchColumnDescription;
            filter.page = page;
            filter.value = search;
            filter.pageSize = pullPageSize;
            filter.lastSyncTime = since;
            return m_itemProvider->getItemsPaginated(filter, QVariantMap());
        },
        pullReadAhead);
    std::exception_ptr failure;
    try {
        for (int page = 1;; ++page) {
            auto reply = co_await pages.next();
            // An error reply ends the loop without an exception: the pages already received are
            // still stored below, but the pull does not count as complete.
            if (!reply.success) {
                logError(QStringLiteral("❌ Error en página ") + QString::number(page) + QStringLiteral(" de sync: ")
                         + reply.message);
                break;
            }
            // An empty page means there is nothing more to read, whatever total the server
            // reported.
            if (reply.data.data.isEmpty()) {
                complete = true;
                break;
            }
            // The division rounds up: with 401 products and pages of 200, (401 + 199) / 200 allows
            // reading ahead to page 3. The limit on pages caps the result, so nothing is requested
            // that the loop would not use.
            const qint64 total = reply.data.totalCount;
            pages.aheadUpTo(std::min<qint64>((total + pullPageSize - 1) / pullPageSize, pullLastPage));
            for (Item &received : reply.data.data)
                pending.append(pulledProduct(std::move(received)));
            if (pending.size() >= pullWriteBatch)
                store();

            // With 400 products and pages of 200, page 2 already satisfies this and no third page
            // is awaited. The page number is widened first so that the product is computed in 64
            // bits.
            if (qint64(page) * pullPageSize >= total) {
                complete = true;
                break;
            }
            if (page + 1 > pullLastPage)
                break; // the rest comes with the next pull; the mark stays where it was
        }
    } catch (...) {
        // Kept for after the handler, because the read-ahead has to be settled with co_await
        // first.
        failure = std::current_exception();
    }
    // Runs on success and failure alike, before anything else is stored or thrown.
    co_await pages.settle();
    if (failure) {
        // The pages received before the failure are kept, as they would
        // have been page by page.
        try {
            store();
        } catch (...) {
            // A failure to store at this point is only logged, so that the caller gets the failure
            // that stopped the pull.
            logError(QStringLiteral("❌ Error guardando productos descargados: ") + Logger::describeCurrentException());
        }
        std::rethrow_exception(failure);
    }
    // Writes the last batch, which is usually below the size that triggers a write inside the
    // loop. It must come before the mark moves, or products not yet stored would count as pulled.
    store();
    // A search pulls only part of the table: it never moves the mark.
    if (complete && search.isEmpty())
        marks.advanceSyncMark(m_items->tableName());
}

// ---- background image downloads ------------------------------------------------------

int ItemRepository::runningImageDownloads() const
{
    return m_imageJobs->running;
}

void ItemRepository::startImageDownloads(QList<Item> products)
{
    // The callback captures `this`, yet the job may finish after the repository is gone. The weak
    // pointer is checked before `this` is used.
    std::weak_ptr<int> alive = m_alive;
    auto afterWritten = [this, alive] {
        if (alive.lock())
            detached(refreshData(), QStringLiteral("⚠️ [Background] Error al refrescar ítems"));
    };
    // Raised before the job is started, because the job lowers the count itself and could already
    // do so before detached() returns.
    ++m_imageJobs->running;
    detached(downloadImagesInBackground(m_itemProvider, m_items, logger(), std::move(products), m_imageJobs,
                                        std::move(afterWritten)),
             QStringLiteral("⚠️ [Background] Error descargando imágenes de items"));
}

// Works on its parameters alone and uses no member of the repository, so it can run on after the
// repository has been destroyed. The shared pointers keep the provider, the store and the logger
// alive until it ends.
QCoro::Task<void> ItemRepository::downloadImagesInBackground(std::shared_ptr<ItemApiProvider> provider,
                                                             std::shared_ptr<ItemLocalDataSource> local,
                                                             std::shared_ptr<Logger> logger, QList<Item> products,
                                                             std::shared_ptr<ImageJobs> jobs,
                                                             std::function<void()> afterWritten)
{
    // Lowers the count from a destructor, so it happens on every way out of the coroutine,
    // exceptions included.
    struct Done {
        std::shared_ptr<ImageJobs> jobs;
        ~Done() { --jobs->running; }
    } done{jobs};

    // The picture columns of the whole batch are written in one transaction
    // once its pictures are saved: a commit per product costs more than
    // its download.
    QList<DownloadWrites::PicturePaths> saved;
    // Products whose pictures have the same file name share the file (the
    // first one saved is kept): it is fetched or found once per batch.
    QHash<QString, QString> fileOfName;
    for (const Item &product : products) {
        // The back-office id both names the file when the address does not and finds the row to
        // update, so a product without one is passed over.
        if (!product.image || product.image->isEmpty() || !product.remoteId)
            continue;
        const qint64 remoteId = *product.remoteId;
        try {
            const QString name = ImageDownloadService::itemImageName(*product.image, remoteId);
            // If two products both use "cola.png", the first is downloaded and the second takes
            // the remembered path, but each still gets its own entry in `saved`.
            QString path = fileOfName.value(name);
            if (path.isEmpty()) {
                path = co_await provider->downloadAndSaveImage(*product.image, remoteId);
                // An empty path or the unchanged address means the download failed. It is not
                // remembered, so the next product with that file name tries again.
                if (!path.isEmpty() && path != *product.image)
                    fileOfName.insert(name, path);
            }
            if (!local)
                continue;
            // Only the picture columns change; everything else, the units
            // included, stays as stored.
            saved.append({remoteId, product.image, product.imageSmall, path});
        } catch (...) {
            // A failure costs only this product its picture; the loop goes on with the next one.
            logger->error(QStringLiteral("⚠️ [Background] Error descargando imagen item ") + QString::number(remoteId)
                          + QStringLiteral(": ") + Logger::describeCurrentException());
        }
    }
    int written = 0;
    try {
        if (local)
            written = DownloadWrites::writePicturePaths(local->database(), saved);
    } catch (...) {
        logger->error(QStringLiteral("⚠️ [Background] Error guardando imágenes de items: ")
                      + Logger::describeCurrentException());
    }
    // One refresh for the whole batch, and none when no row was written or the write failed.
    if (written > 0 && afterWritten)
        afterWritten();
}

// ---- push ----------------------------------------------------------------------

QCoro::Task<void> ItemRepository::syncLocalChanges(std::optional<QString> searchQuery)
{
    std::exception_ptr failure;
    // One report is shared by all three passes. A product the server refuses is noted in it and
    // the rest still go up, whereas an exception ends the passes.
    PushReport report{QStringLiteral("items"), {}, false};
    if (m_items) {
        try {
            co_await pushPendingProducts(PendingCreate, report);
            co_await pushPendingProducts(PendingUpdate, report);
            // The list is read once before the first request, so products deleted while this loop
            // runs wait for the next push.
            for (const Item &product : m_items->getItemsByStatus(PendingDelete))
                co_await pushDeletion(product, report);
        } catch (...) {
            failure = keptSyncFailure(QStringLiteral("Error de red o API al sincronizar cambios locales: "),
                                      QStringLiteral("Error al sincronizar cambios locales: "));
        }
    }
    co_await refreshThenRethrow(failure, DefaultContext, searchQuery);
    // Comes after the refresh, so the lists already show the products that did go up when refused
    // ones are reported here.
    report.throwIfFailed();
}

QList<ItemUnitType> ItemRepository::unitsOfRows(const QList<QVariantMap> &rows)
{
    QList<ItemUnitType> units;
    for (const QVariantMap &row : rows) {
        // A product with two units arrives as two rows and one without units as a single row with
        // no unit id, which adds nothing here.
        const QVariant unitId = row.value(QStringLiteral("unit_type_cat_id"));
        if (isAbsent(unitId) || unitId.toLongLong() == 0)
            continue;
        const QVariant code = row.value(QStringLiteral("unit_type_catalog_id"));
        const QVariant name = row.value(QStringLiteral("unit_type_name"));
        // In a flat row "id" is the product's, so it becomes the unit's "item_id", while the
        // unit's own id comes from "unit_type_cat_id". An absent catalogue code stays absent
        // instead of turning into an empty text, and a unit without a name takes the catalogue's.
        QVariantMap unit{
            {QStringLiteral("id"), unitId},
            {QStringLiteral("remote_id"), row.value(QStringLiteral("unit_type_remote_id"))},
            {QStringLiteral("remote_item_id"), row.value(QStringLiteral("unit_type_remote_item_id"))},
            {QStringLiteral("unit_type_id"), isAbsent(code) ? QVariant() : QVariant(code.toString())},
            {QStringLiteral("item_id"), row.value(QStringLiteral("id"))},
            {QStringLiteral("warehouse_id"), row.value(QStringLiteral("warehouse_id"))},
            {QStringLiteral("description"),
             isAbsent(name) ? row.value(QStringLiteral("unit_type_catalog_name")) : name},
            {QStringLiteral("uuid"), row.value(QStringLiteral("unit_type_uuid"))},
            {QStringLiteral("status"), row.value(QStringLiteral("unit_type_status")).toString() == QLatin1String("1")},
            {QStringLiteral("sync_status"), Synced},
            {QStringLiteral("created_at"), row.value(QStringLiteral("unit_type_created_at"))},
            {QStringLiteral("updated_at"), row.value(QStringLiteral("unit_type_updated_at"))},
        };
        // These columns have the same name in the flat row and in the unit, so they are copied
        // without renaming.
        for (const char *key : {"price1", "price2", "price3", "price_default", "quantity_unit"})
            unit.insert(QLatin1String(key), row.value(QLatin1String(key)));
        units.append(ItemUnitType::fromMap(unit));
    }
    return units;
}

QCoro::Task<void> ItemRepository::pushPendingProducts(QString status, PushReport &report)
{
    // Flat rows grouped by product, in the order of each product's first row.
    QList<qint64> order;
    // A QHash has no fixed order, hence the separate list: rows of products 7, 9, 7 give the order
    // 7, 9 with two rows for 7 and one for 9.
    QHash<qint64, QList<QVariantMap>> groups;
    for (const QVariantMap &row : m_items->getItemsWithUnitTypes(std::nullopt, status)) {
        const auto id = positiveId(row.value(QStringLiteral("id")));
        // pushProduct reads the id of its first row without checking it, and relies on this test.
        if (!id)
            continue;
        if (!groups.contains(*id))
            order.append(*id);
        groups[*id].append(row);
    }
    for (const qint64 id : order)
        co_await pushProduct(groups.value(id), status, report);
}

QCoro::Task<std::optional<qint64>> ItemRepository::productHeldAtBackOffice(Item product)
{
    const QString description = product.description.value_or(QString()).trimmed();
    // Without a description there is nothing to recognise the product by, so the caller goes on to
    // post it.
    if (description.isEmpty())
        co_return std::nullopt;
    const QVariant warehouse = product.warehouseId ? QVariant(*product.warehouseId) : QVariant();
    QCoro::Task<QList<QVariantMap>> finding = m_itemProvider->findRecords(
        QStringLiteral("description"), description, [description, warehouse](const QVariantMap &row) {
            // The rows found are compared again on this side, so one that merely resembles the
            // description is dropped.
            if (!RepositoryIds::sameKeyValue(row.value(QStringLiteral("description")), description))
                return false;
            const QVariant branch = row.value(QStringLiteral("warehouse_id"));
            // A branch missing on either side does not rule a row out: for warehouse 3, rows with
            // 3 or with none pass and a row with 4 does not.
            return warehouse.isNull() || branch.isNull() || RepositoryIds::sameKeyValue(branch, warehouse);
        });
    const QList<QVariantMap> held = co_await std::move(finding);
    // One that a product of this device already stands for is another product.
    for (const QVariantMap &row : held) {
        const auto id = RepositoryIds::heldRecordId(row);
        if (id && !m_items->getItemByRemoteId(*id))
            co_return id;
    }
    co_return std::nullopt;
}

ApiResponse<Item> ItemRepository::heldAnswer(qint64 remoteId)
{
    // Has the shape of a successful write reply, so pushProduct handles a product found at the
    // back office and one just posted with the same code.
    ApiResponse<Item> answer;
    answer.success = true;
    answer.data.id = remoteId;
    answer.data.remoteId = remoteId;
    return answer;
}

QCoro::Task<void> ItemRepository::pushProduct(QList<QVariantMap> rows, QString status, PushReport &report)
{
    // Needs at least one row, and a positive id in it; pushPendingProducts guarantees both.
    const qint64 localId = *positiveId(rows.first().value(QStringLiteral("id")));
    // The product's columns are the same in each of its rows, so the first is enough; the units
    // are then gathered from all of them.
    Item product = Item::fromMap(rows.first());
    product.itemUnitTypes = unitsOfRows(rows);
    product = withoutZeroRemoteIds(std::move(product));
    // A product changed before its creation reached the back office goes up
    // as a creation first.
    const bool creation = !product.remoteId;
    // Creation and update pass are separate facts. A product listed as a pending update but
    // without a back-office id has both set: it is looked up and handled as a creation, yet its
    // units go without uuid.
    const bool updatePass = status == PendingUpdate;

    // The changes for sending are made on a copy, because `product` is what gets stored afterwards
    // and its units must keep their uuid.
    Item outgoing = product;
    for (ItemUnitType &unit : outgoing.itemUnitTypes) {
        if (updatePass)
            unit.uuid = std::nullopt; // an update sends its units without uuid
        // In an update each unit has to name its product at the back office; in a creation there
        // is no such id to give yet.
        if (!creation && !unit.remoteItemId)
            unit.remoteItemId = product.remoteId;
    }
    // An earlier attempt may have been stored there with its answer lost:
    // the product is known there by its description and its branch, and
    // is then taken as created instead of being posted a second time.
    std::optional<qint64> held;
    if (creation) {
        QCoro::Task<std::optional<qint64>> looking = productHeldAtBackOffice(product);
        held = co_await std::move(looking);
    }
    ApiResponse<Item> reply;
    if (held) {
        reply = heldAnswer(*held);
    } else {
        QCoro::Task<ApiResponse<Item>> posting = m_itemProvider->createOrUpdateItem(m_items->toMapForApi(outgoing));
        reply = co_await std::move(posting);
    }
    if (!reply.success) {
        // Nothing is written locally on a refusal, so the product stays pending and is sent again
        // by the next push.
        logError((creation ? QStringLiteral("❌ Error al crear item en servidor: ")
                           : QStringLiteral("❌ Error al actualizar item en servidor: "))
                 + descriptionOf(product) + QStringLiteral(" - ") + reply.message);
        report.failed(localId, !creation);
        co_return;
    }

    std::optional<qint64> remoteId = product.remoteId;
    std::optional<qint64> unitsRemoteItemId = product.remoteId;
    // The reply's id is needed only after a creation; an update keeps the back-office id it was
    // sent with.
    if (creation) {
        unitsRemoteItemId = serverIdOf(reply.data);
        if (unitsRemoteItemId)
            remoteId = unitsRemoteItemId;
    }

    // Saved again on this device while the request was out: keep the newer
    // pending changes for the next push, only note the back-office id.
    if (m_items->getItemsWithUnitTypes(localId, status) != rows) {
        // The comparison repeats the query that listed the rows, so a product that has moved to
        // another state, for instance by being deleted meanwhile, also counts as changed. After an
        // update there is no new id to note and nothing is written.
        if (creation && remoteId)
            recordRemoteIdOnly(localId, *remoteId);
        co_return;
    }

    Item synced = product;
    synced.remoteId = remoteId;
    synced.syncStatus = Synced;
    // The flat rows carry the units' warehouse; the product keeps its own.
    if (const auto stored = m_items->getItemById(localId))
        synced.warehouseId = stored->warehouseId;
    for (ItemUnitType &unit : synced.itemUnitTypes) {
        unit.syncStatus = Synced;
        // After a creation every unit takes the new product's id, even one that already named
        // another. After an update only units without one are filled in.
        if (creation || !unit.remoteItemId)
            unit.remoteItemId = unitsRemoteItemId;
    }
    m_items->updateItem(synced, localId);
}

QCoro::Task<void> ItemRepository::pushDeletion(Item product, PushReport &report)
{
    if (!product.id)
        co_return;
    const qint64 localId = *product.id;
    // Taken before the request goes out, to tell afterwards whether the stored row is still the
    // one that was sent.
    const QVariantMap sentRow = m_items->toMap(product);
    // Deleted before its creation reached the back office: sent as the
    // creation of an inactive product.
    const bool creation = !product.remoteId;
    // There is no separate delete request: the product goes up through the same call as any other
    // change.
    const auto reply = co_await m_itemProvider->createOrUpdateItem(m_items->toMapForApi(product));
    if (!reply.success) {
        logError(QStringLiteral("❌ Error al eliminar item en servidor: ") + descriptionOf(product)
                 + QStringLiteral(" - ") + reply.message);
        // As in pushProduct, the stored row is untouched after a refusal and the deletion stays
        // pending.
        report.failed(localId, !creation);
        co_return;
    }
    std::optional<qint64> remoteId = creation ? serverIdOf(reply.data) : product.remoteId;

    const auto stored = m_items->getItemById(localId);
    // The product no longer exists on this device, so there is nothing left to mark.
    if (!stored)
        co_return;
    if (m_items->toMap(*stored) != sentRow) {
        // The row was changed while the request was out. Its newer content stays pending, and only
        // an id learnt from a creation is added.
        if (creation && remoteId)
            recordRemoteIdOnly(localId, *remoteId);
        co_return;
    }
    // The product is not removed from the table: it stays as an inactive row, with status 0, and
    // is marked synced. Building on the sent row is possible because it was just found equal to
    // the stored one.
    QVariantMap row = sentRow;
    row.insert(QStringLiteral("status"), 0);
    row.insert(QStringLiteral("sync_status"), Synced);
    if (remoteId)
        row.insert(QStringLiteral("remote_id"), *remoteId);
    m_items->updateItem(Item::fromMap(row), localId);
}

void ItemRepository::recordRemoteIdOnly(qint64 localId, qint64 remoteId)
{
    const auto stored = m_items->getItemById(localId); // the product row alone: its units stay as they are
    if (!stored)
        return;
    Item copy = *stored;
    copy.remoteId = remoteId;
    // The back office now knows the product, so a pending creation becomes a pending update and
    // its newer content goes up under the id noted here. Other states stay, so a pending deletion
    // is still sent as one.
    if (copy.syncStatus == PendingCreate)
        copy.syncStatus = PendingUpdate;
    m_items->updateItem(copy, localId);
}

// ---- stock rows ------------------------------------------------------------------

ItemWarehouseRepository::ItemWarehouseRepository(std::shared_ptr<ItemWarehouseApiProvider> provider,
                                                 std::shared_ptr<ItemWarehouseLocalDataSource> localDataSource,
                                                 std::shared_ptr<Logger> logger)
    : BaseRepository<ItemWarehouse>(std::move(provider), localDataSource, {QStringLiteral("id")}, std::move(logger)),
      m_stock(std::move(localDataSource))
{
}

// The first parameter is unnamed and has no effect: the request always uses the incremental
// starting time.
QCoro::Task<void> ItemWarehouseRepository::syncRemoteItems(bool, std::optional<QString> searchQuery)
{
    std::exception_ptr failure;
    if (m_stock) {
        try {
            // An empty stock table is filled by the products' pull.
            if (m_stock->getTotalCount() > 0) {
                const auto fetched = co_await apiProvider()->fetchAllItems(std::nullopt, incrementalSince());
                PullMarks marks;
                // storeStockRow handles its own failures, so one bad row does not stop those after
                // it.
                for (const ItemWarehouse &record : fetched.records)
                    storeStockRow(record, marks);
                // After a partial fetch the rows received are kept but the mark stays, so the next
                // pull asks for the missing ones again.
                if (fetched.complete)
                    marks.advanceSyncMark(m_stock->tableName());
            }
        } catch (...) {
            failure = keptFailure(QStringLiteral("Error al sincronizar cambios remotos para ItemWarehouses: "));
        }
    }
    co_await refreshThenRethrow(failure, DefaultContext, searchQuery);
}

std::optional<qint64> ItemWarehouseRepository::productRemoteId(qint64 localItemId) const
{
    const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                    QStringLiteral("SELECT remote_id FROM items WHERE id = ?"), {localItemId});
    if (!row)
        return std::nullopt;
    const QVariant value = row->value(QStringLiteral("remote_id"));
    // NULL, 0 and negative values all mean that the back office does not know the product yet.
    if (value.isNull() || value.toLongLong() <= 0)
        return std::nullopt;
    return value.toLongLong();
}

std::optional<ItemWarehouse> ItemWarehouseRepository::localRowWithoutRemoteId(qint64 remoteItemId,
                                                                              qint64 warehouseId) const
{
    QSqlDatabase db = DatabaseHelper::instance().database();
    // The back office's product id has to be translated first, because item_warehouse.item_id
    // holds the local one. Where several rows match, the lowest local id is taken, so repeated
    // calls choose the same row.
    const auto product
        = Sql::selectOne(db, QStringLiteral("SELECT id FROM items WHERE remote_id = ? ORDER BY id LIMIT 1"),
                         {remoteItemId});
    if (!product)
        return std::nullopt;
    const auto row = Sql::selectOne(db,
                                    QStringLiteral("SELECT * FROM item_warehouse WHERE item_id = ? AND warehouse_id = ? "
                                                   "AND remote_id IS NULL ORDER BY id LIMIT 1"),
                                    {product->value(QStringLiteral("id")), warehouseId});
    if (!row)
        return std::nullopt;
    return ItemWarehouse::fromMap(*row);
}

std::optional<ItemWarehouseRepository::PushKind> ItemWarehouseRepository::preparePush(ItemWarehouse &record,
                                                                                     PushKind listed)
{
    // Deletions and rows the back office already knows go up just as they were listed.
    if (listed == PushKind::Delete || record.remoteId)
        return listed;
    // Unknown to the back office: it goes up as a creation, and only once
    // its product is known there; then it names that product.
    if (record.id) {
        const auto product = productRemoteId(record.itemId);
        // No answer holds the row back for now. Example: stock for local product 12 waits until
        // product 12 has a remote_id, say 57, and then goes up naming 57.
        if (!product)
            return std::nullopt;
        // Both the caller's record and the stored row get the product's id, and the write is left
        // out when they already have it.
        if (record.remoteItemId != *product) {
            record.remoteItemId = *product;
            m_stock->updateItem(record, *record.id);
        }
    }
    // Also for a row listed as an update: without a back-office id there is nothing there to
    // update.
    return PushKind::Create;
}

QCoro::Task<std::optional<qint64>> ItemWarehouseRepository::heldAtBackOffice(QVariantMap row)
{
    const ItemWarehouse stock = ItemWarehouse::fromMap(row);
    // Product and warehouse together identify a stock row, so with either one missing no search is
    // made.
    if (stock.remoteItemId <= 0 || stock.warehouseId <= 0)
        co_return std::nullopt;
    const qint64 product = stock.remoteItemId;
    const qint64 warehouse = stock.warehouseId;
    // The back office names the product by its own id under "item_id"
    // (or "remote_item_id", as the pull reads it).
    QCoro::Task<QList<QVariantMap>> finding = apiProvider()->findRecords(
        QStringLiteral("item_id"), QString::number(product), [product, warehouse](const QVariantMap &held) {
            // A positive "remote_item_id" is preferred. For {"remote_item_id": 0, "item_id": 57}
            // the product compared is 57.
            const QVariant remoteItem = held.value(QStringLiteral("remote_item_id"));
            const QVariant heldProduct = RepositoryIds::positiveId(remoteItem) ? remoteItem
                                                                               : held.value(QStringLiteral("item_id"));
            return RepositoryIds::sameKeyValue(heldProduct, product)
                && RepositoryIds::sameKeyValue(held.value(QStringLiteral("warehouse_id")), warehouse);
        });
    const QList<QVariantMap> held = co_await std::move(finding);
    co_return firstNotStoredHere(held);
}

void ItemWarehouseRepository::storeStockRow(const ItemWarehouse &record, PullMarks &marks)
{
    const std::optional<DateTime> at = record.updatedAt;
    try {
        // The back office names the row and its product by its own ids.
        const std::optional<qint64> serverId = record.remoteId ? record.remoteId : record.id;
        // Here 0 means "not given". A row received as id 31 with item_id 57 and no remote ids is
        // taken as back-office row 31 of back-office product 57.
        const qint64 remoteItemId = record.remoteItemId != 0 ? record.remoteItemId : record.itemId;
        ItemWarehouse row = record;
        // Cleared until a stored row is found, so that the back office's number is not used as a
        // local key.
        row.id = std::nullopt;
        row.remoteId = serverId;
        row.remoteItemId = remoteItemId;
        row.itemId = remoteItemId; // the store maps it to the local product
        row.syncStatus = QStringLiteral("SYNCED");

        // The stored row is looked for in three steps: by back-office id, then under that same
        // number as local id, then by product and warehouse. Each later step runs only if the
        // earlier ones found nothing.
        std::optional<ItemWarehouse> existing;
        if (serverId) {
            existing = m_stock->getItemByRemoteId(*serverId);
            if (!existing) {
                // The products' pull keeps a stock row under the back office's
                // id: the same product and warehouse make it the same row.
                const auto held = m_stock->getItemById(*serverId);
                // An equal number alone proves nothing: local row 31 may be a different stock row.
                // It is taken only if it has no back-office id and agrees on both product and
                // warehouse.
                if (held && !held->remoteId && held->remoteItemId == remoteItemId
                    && held->warehouseId == record.warehouseId)
                    existing = held;
            }
        }
        if (!existing && remoteItemId != 0) {
            // A row this device created with its product (no back-office id
            // yet) for the same product and warehouse is the same row.
            existing = localRowWithoutRemoteId(remoteItemId, record.warehouseId);
            // The local row learns its back-office ids but keeps its own stock figure and pending
            // state, so its next push is an update of that record. A row that is not pending goes
            // on to be overwritten below.
            if (existing && existing->id && isPendingState(existing->syncStatus)) {
                ItemWarehouse adopted = *existing;
                adopted.remoteId = serverId;
                adopted.remoteItemId = remoteItemId;
                m_stock->updateItem(adopted, *existing->id);
                logger()->info(QStringLiteral("[item_warehouse] id ") + QString::number(*existing->id)
                               + QStringLiteral(" adopta el registro remoto y conserva su cambio local"));
                // Noted as skipped although the ids were written, because the received figures
                // were not stored.
                marks.skipped(at);
                return;
            }
        }
        if (existing && existing->id && isPendingState(existing->syncStatus)) {
            // A stock change of this shop that has not gone up: kept, and
            // the row is asked for again after the push.
            logger()->info(QStringLiteral("[item_warehouse] id ") + QString::number(*existing->id)
                           + QStringLiteral(" conserva su cambio local (") + existing->syncStatus
                           + QStringLiteral(")"));
            marks.skipped(at);
            return;
        }
        if (existing && existing->id) {
            // The received values replace the stored ones under the same local id, so references
            // to the row stay valid.
            row.id = existing->id;
            m_stock->updateItem(row, *existing->id);
        } else {
            m_stock->insertItem(row);
        }
        // Reached only after the write has succeeded; a row that throws is noted as skipped in the
        // handler instead.
        marks.seen(at);
    } catch (...) {
        // The failure goes no further than the log, which lets the pull carry on with the
        // remaining rows.
        logStoreFailure(QStringLiteral("item_warehouse"));
        marks.skipped(at);
    }
}
