/*
 * Runs the products list: rows arrive through the repository's stream, are kept in m_items and are
 * turned into maps for QML. Search, category and warehouse changes set their state first and then
 * ask the repository for a refresh, whose rows come back over that same stream. At start the
 * warehouse preference is read before the filter is set, and the filter is set before the first
 * refresh. Catalogues load on their own, and waitForCatalogs() lets other code wait for them. The
 * controller also owns the product form and opens its route.
 */
#include "items_controller.h"

#include "item_form_controller.h"

#include "ui/widgets/record_maps.h"
#include "ui/widgets/screen_support.h"
#include "core/data_changes.h"

#include "ui/widgets/code_scan.h"

#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/money.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/item_repository.h"
#include "models/app_exception.h"
#include "remote/sync_service.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace {

// A category row as the pickers give it ("id" local id, "remote_id", "name").
QVariantMap categoryRow(const Category &category)
{
    // insert() replaces what the database map holds under the same keys, so an absent id becomes
    // an invalid QVariant.
    QVariantMap row = category.toMapForDb();
    row.insert(QStringLiteral("id"), category.id ? QVariant(*category.id) : QVariant());
    row.insert(QStringLiteral("remote_id"), category.remoteId ? QVariant(*category.remoteId) : QVariant());
    return row;
}

// Adds each picker entry's description to `names`.
void appendDescriptions(QStringList &names, const QVariantList &entries)
{
    for (const QVariant &entry : entries)
        names.append(entry.toMap().value(QStringLiteral("description")).toString());
}

} // namespace

// ---- view maps -----------------------------------------------------------------------

QString ItemsController::decimalText(double value)
{
    return NumberText::fromDouble(value);
}

QVariantMap ItemsController::toMap(const Item &item)
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), item.id ? QVariant(*item.id) : QVariant());
    map.insert(QStringLiteral("remoteId"), item.remoteId ? QVariant(*item.remoteId) : QVariant());
    const QString description = item.description.value_or(QString());
    map.insert(QStringLiteral("description"), description);
    map.insert(QStringLiteral("displayName"), description.isEmpty() ? QStringLiteral("Producto") : description);
    const QString internalId = item.internalId.value_or(QString());
    map.insert(QStringLiteral("internalId"), internalId);
    map.insert(QStringLiteral("codeText"), internalId.isEmpty() ? QStringLiteral("-") : internalId);
    map.insert(QStringLiteral("unitTypeId"), item.unitTypeId.value_or(QString()));
    map.insert(QStringLiteral("saleUnitPrice"), item.saleUnitPrice);
    map.insert(QStringLiteral("priceText"), Money::text(item.saleUnitPrice));
    // Tells unknown stock from a stock of zero, since "stockText" reads as zero for both.
    map.insert(QStringLiteral("hasStock"), item.stock.has_value());
    map.insert(QStringLiteral("stock"), item.stock ? QVariant(*item.stock) : QVariant());
    map.insert(QStringLiteral("stockText"), decimalText(item.stock.value_or(0.0)));
    map.insert(QStringLiteral("stockPositive"), item.stock.value_or(0.0) > 0.0);
    const QString medium = item.imageMedium.value_or(QString());
    map.insert(QStringLiteral("imageMedium"), medium);
    // The picture may be a web address or a local path. An address is used as it is, a path
    // becomes a file URL only while the file exists, and anything else leaves the source empty.
    QString source;
    if (medium.startsWith(QLatin1String("http")))
        source = medium;
    else if (!medium.isEmpty() && QFileInfo(medium).isFile())
        source = QUrl::fromLocalFile(QFileInfo(medium).absoluteFilePath()).toString();
    map.insert(QStringLiteral("imageSource"), source);
    map.insert(QStringLiteral("isFavorite"), item.isFavorite);
    map.insert(QStringLiteral("syncStatus"), item.syncStatus);
    return map;
}

// ---- life ----------------------------------------------------------------------------

ItemsController::ItemsController(QObject *parent)
    : ManagementListController(ItemsContext, parent)
    , m_repository(Container::find<ItemRepository>())
    , m_categoryRepository(Container::find<CategoryRepository>())
    , m_catalogs(Container::find<CatalogsRepository>())
{
    placePagesIn<ItemRepository, Item>(m_repository, m_items, [this](QList<Item> rows) { setItems(std::move(rows)); });
    m_form = new ItemFormController(this);
    // Keeps the QML engine from deleting the form, which belongs to this controller as its child.
    QQmlEngine::setObjectOwnership(m_form, QQmlEngine::CppOwnership);
    // A sale (here or on a till) or a form changed the products shown.
    DataChanges::instance().onChanged(DataChanges::Kind::items, this, [this] { return reloadShownPages(); });
}

ItemsController::~ItemsController() = default;

QCoro::Task<void> ItemsController::onInit()
{
    QPointer<ItemsController> self(this);
    m_warehouseId = int(Preferences::instance()->getIntOr(QStringLiteral("establishmentId"), 1));
    initList(QStringLiteral("Error al obtener servicios: "));
    // Awaited before the filter is applied, because applyWarehouseFilter() reads the flag this
    // sets.
    co_await itemSearchItemsWarehouseListener();
    if (!self)
        co_return;

    applyWarehouseFilter();
    // Listening begins before the refresh is started, so the list is already attached when the
    // first page comes.
    listenToPages<Item>(m_repository->itemsStreamForItems(), [this](QList<Item> rows) { setItems(std::move(rows)); });
    detached(m_repository->refreshForItems(1, pageSize), QStringLiteral("Error al cargar items"));

    m_categoriesSubscription.listen(m_categoryRepository->categoriesStreamForCategories(),
                                    [self](const PageEvent<Category> &event) {
                                        // An error event is ignored, so the categories already
                                        // shown stay.
                                        if (!self || event.isError())
                                            return;
                                        // A made-up first entry for "no category". Its id 0 is
                                        // what updateCategoryFilter() recognises as a request to
                                        // drop the filter.
                                        Category all;
                                        all.id = 0;
                                        all.name = QStringLiteral("Todos");
                                        all.status = true;
                                        all.syncStatus = QStringLiteral("SYNCED");
                                        QList<Category> list{all};
                                        list += event.page->data;
                                        self->m_categories = list;
                                        emit self->categoriesChanged();
                                    });
    // Nothing else may have loaded the categories' list yet (this screen
    // opened before the categories screen): the form needs them to name a
    // product's category, so the first page is asked for here when the
    // stream has none.
    if (!m_categoryRepository->categoriesStreamForCategories()->latest())
        detached(m_categoryRepository->refreshForCategories(1), QStringLiteral("Error al cargar categorías"));

    // Detached, so the screen does not wait for the catalogues; code that needs them awaits
    // waitForCatalogs().
    detached(loadCatalogs(), QStringLiteral("Error al cargar catálogo"));
}

void ItemsController::onClose()
{
    // Cancelled first, so no category event comes in while the form is being cleared.
    m_categoriesSubscription.cancel();
    m_form->clearForm();
    ManagementListController::onClose();
}

QCoro::Task<void> ItemsController::itemSearchItemsWarehouseListener()
{
    // An absent preference counts as on.
    const bool on = Preferences::instance()->getBool(QStringLiteral("searchItemsWarehouse")).value_or(true);
    // The signal goes out only on a real change.
    if (on != m_searchItemsWarehouse) {
        m_searchItemsWarehouse = on;
        emit searchItemsWarehouseChanged();
    }
    co_return;
}

void ItemsController::applyWarehouseFilter()
{
    // When the preference is off this leaves the filters untouched; refreshData() is where an
    // empty warehouse value is passed.
    if (m_searchItemsWarehouse)
        m_repository->setFilterForContext(QStringLiteral("warehouse_id"), m_warehouseId, ItemsContext);
}

// ---- catalogues ----------------------------------------------------------------------

QCoro::Task<void> ItemsController::loadCatalogs()
{
    QPointer<ItemsController> self(this);
    try {
        const auto units = co_await m_catalogs->getCatalogItemsForSelection(QStringLiteral("cat_unit_types"));
        if (!self)
            co_return;
        m_unitTypes = RecordMaps::pickerEntries(units);
        appendDescriptions(m_unitTypeNames, m_unitTypes);
        // Announced before the second catalogue is asked for, so the unit pickers can fill without
        // waiting for it. m_catalogsLoaded is still false at this point.
        emit catalogsChanged();
        const auto affectations
            = co_await m_catalogs->getCatalogItemsForSelection(QStringLiteral("cat_affectation_igv_types"));
        if (!self)
            co_return;
        m_affectationTypes = RecordMaps::pickerEntries(affectations);
        appendDescriptions(m_affectationTypeNames, m_affectationTypes);
    } catch (...) {
        // Read while the exception is still being handled, and kept in a local so it can be used
        // after the pointer check.
        const QString error = currentErrorText();
        if (!self)
            co_return;
        // Must not be empty: waitForCatalogs() takes an empty m_catalogsError as success.
        m_catalogsError = error.isEmpty() ? QStringLiteral("Error desconocido") : error;
        m_logger->error(QStringLiteral("Error al cargar catálogo: ") + error);
        safeShowSnackbar(QStringLiteral("Error al cargar catálogo: ") + error, SnackbarType::error);
    }
    // Set after a failure too. Otherwise waitForCatalogs() would wait forever instead of throwing
    // the stored error.
    m_catalogsLoaded = true;
    emit catalogsChanged();
}

QCoro::Task<void> ItemsController::waitForCatalogs()
{
    QPointer<ItemsController> self(this);
    // A loop and not a single wait, because catalogsChanged is also emitted when only the units
    // are in. The pointer is checked again after each wake-up, before the flag is read.
    while (self && !m_catalogsLoaded)
        co_await qCoro(this, &ItemsController::catalogsChanged);
    if (self && !m_catalogsError.isEmpty())
        throw AppException(m_catalogsError);
}

// ---- list ----------------------------------------------------------------------------

QCoro::Task<void> ItemsController::reloadThroughStream(int page)
{
    co_await m_repository->refreshForItems(page, pageSize, searchQuery());
}

void ItemsController::setItems(QList<Item> items)
{
    m_items = std::move(items);
    emit itemsChanged();
}

QVariantList ItemsController::itemsModel() const
{
    return RecordMaps::mapRows(m_items, &ItemsController::toMap);
}

QVariantList ItemsController::categoriesModel() const
{
    return RecordMaps::mapRows(m_categories, categoryRow);
}

QVariant ItemsController::selectedCategoryValue() const
{
    return m_selectedCategory ? QVariant(categoryRow(*m_selectedCategory)) : QVariant();
}

QVariant ItemsController::selectedCategoryIdValue() const
{
    return m_selectedCategoryId ? QVariant(*m_selectedCategoryId) : QVariant();
}

QString ItemsController::selectedCategoryName() const
{
    return m_selectedCategory ? m_selectedCategory->name : QStringLiteral("Todas");
}

QCoro::Task<void> ItemsController::refreshData()
{
    // A refresh asked for by the user goes back to page 1; any other reload keeps the page being
    // shown.
    const int page = isRefreshing() ? 1 : currentPage();
    // Passed on each reload, with an empty value when the preference is off, so the filter follows
    // the current flag in both directions.
    m_repository->setFilterForContext(QStringLiteral("warehouse_id"),
                                      m_searchItemsWarehouse ? QVariant(m_warehouseId) : QVariant(), ItemsContext);
    return reloadShownPage(page, SyncService::Model::Item, QStringLiteral("Error al refrescar items: "),
                           QStringLiteral("Error al cargar items"));
}

// ---- search and filters --------------------------------------------------------------

void ItemsController::searchTextEdited(const QString &text)
{
    // No searchTextReplaced here, since the text came from the field itself. clearSearch() and
    // scanSearchAsync() change it from outside and so emit it.
    setSearchQuery(text);
    detached(refreshData(), QStringLiteral("Error al buscar productos"));
}

void ItemsController::clearSearch()
{
    setSearchQuery(QString());
    emit searchTextReplaced(QString());
    detached(refreshData(), QStringLiteral("Error al buscar productos"));
}

void ItemsController::scanSearch()
{
    detached(scanSearchAsync(), QStringLiteral("Error al escanear"));
}

QCoro::Task<void> ItemsController::scanSearchAsync()
{
    QPointer<ItemsController> self(this);
    const std::optional<QString> code = co_await CodeScan::ask(CodeScan::Kind::Barcode);
    // A cancelled or empty scan leaves the current search as it is.
    if (!self || !code || code->isEmpty())
        co_return;
    setSearchQuery(*code);
    emit searchTextReplaced(*code);
    co_await refreshData();
}

void ItemsController::chooseCategory(const QVariant &row)
{
    std::optional<Category> category;
    const QVariantMap map = row.toMap();
    // An empty or non-map value leaves `category` unset, which updateCategoryFilter() treats as
    // all categories.
    if (!map.isEmpty()) {
        Category chosen;
        chosen.id = idValue(map.value(QStringLiteral("id")));
        chosen.remoteId = idValue(map.value(QStringLiteral("remote_id")));
        // Both spellings of the key are accepted, "remote_id" first.
        if (!chosen.remoteId)
            chosen.remoteId = idValue(map.value(QStringLiteral("remoteId")));
        chosen.name = map.value(QStringLiteral("name")).toString();
        category = chosen;
    }
    detached(updateCategoryFilter(category), QStringLiteral("Error al filtrar por categoría"));
}

QCoro::Task<void> ItemsController::updateCategoryFilter(std::optional<Category> category)
{
    // No category, one without a local id and the made-up entry with id 0 all mean "no filter".
    const bool all = !category || category->id.value_or(0) == 0;
    m_selectedCategory = all ? std::nullopt : category;
    if (!all) {
        m_selectedCategoryId = category->remoteId;
        // The choice is recognised by its local id, but the filter takes the remote one: a row
        // with id 3 and remote_id 41 filters by 41.
        m_repository->setFilterForContext(QStringLiteral("category_id"),
                                          category->remoteId ? QVariant(*category->remoteId) : QVariant(),
                                          ItemsContext);
    } else {
        m_selectedCategoryId = std::nullopt;
        m_repository->setFilterForContext(QStringLiteral("category_id"), QVariant(), ItemsContext);
    }
    emit categoryFilterChanged();
    applyWarehouseFilter();
    co_await m_repository->refreshForItems(std::nullopt, std::nullopt, std::nullopt);
}

void ItemsController::resetFilters()
{
    m_selectedCategory = std::nullopt;
    m_selectedCategoryId = std::nullopt;
    emit categoryFilterChanged();
    setSearchQuery(QString());
    emit searchTextReplaced(QString());
    m_repository->clearFiltersForContext(ItemsContext);
    // Comes after the clearing so that the warehouse restriction is set again: it follows a
    // preference and is not one of the choices being reset.
    applyWarehouseFilter();
    detached(m_repository->refreshForItems(std::nullopt, std::nullopt, std::nullopt),
             QStringLiteral("Error al cargar items"));
}

// ---- delete --------------------------------------------------------------------------

void ItemsController::deleteItem(const QVariant &id)
{
    const auto localId = idValue(id);
    if (!localId)
        return;
    detached(deleteItemAsync(*localId), QStringLiteral("Error al eliminar ítem"));
}

QCoro::Task<void> ItemsController::syncItemsInBackground()
{
    if (!m_syncService)
        co_return;
    // A missing connectivity service counts as offline. Offline, the sync is skipped unless a
    // refresh is under way.
    const bool online = m_connectivity && m_connectivity->isConnected();
    if (!online && !isRefreshing())
        co_return;
    try {
        co_await m_syncService->startFullBackgroundSync(
            SyncService::Options::forModel(SyncService::Model::Item, searchQuery()));
    } catch (...) {
        // Logged and not passed on, so deleteItemAsync() carries on to its refresh when the sync
        // fails.
        m_logger->error(QStringLiteral("Error al sincronizar items: ") + currentErrorText());
    }
}

QCoro::Task<void> ItemsController::deleteItemAsync(qint64 id)
{
    QPointer<ItemsController> self(this);
    const bool confirmed = co_await confirmDeletion(QStringLiteral("Eliminar ítem"),
                                                    QStringLiteral("¿Estás seguro de eliminar el ítem ?"));
    if (!self || !confirmed)
        co_return;
    // Raised only after the confirmation. Both the failure branch and the normal end lower it
    // again, so a new early return past this point must do the same unless the controller is gone.
    setLoading(true);
    try {
        co_await m_repository->deleteItem(id);
    } catch (...) {
        const QString error = currentErrorText();
        if (!self)
            co_return;
        setLoading(false);
        m_logger->error(QStringLiteral("Error al eliminar ítem: ") + error);
        safeShowSnackbar(QStringLiteral("Error al eliminar ítem: ") + error, SnackbarType::error);
        co_return;
    }
    if (!self)
        co_return;
    // The sync is awaited before the list is read again, so the refresh follows the attempt to
    // send the deletion.
    co_await syncItemsInBackground();
    if (!self)
        co_return;
    try {
        // The product is already deleted here, so a failed refresh is only logged and the success
        // message still follows.
        co_await m_repository->refreshForItems(1, pageSize, std::nullopt);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al refrescar items: ") + currentErrorText());
    }
    if (!self)
        co_return;
    safeShowSnackbar(QStringLiteral("Ítem eliminado con éxito"), SnackbarType::success);
    setLoading(false);
}

// ---- the form ------------------------------------------------------------------------

void ItemsController::toItemForm(const QVariant &id)
{
    // Without a usable id the form opens for a new product, so what an earlier visit left in it is
    // cleared first. With one, the id travels as a route argument and the form is not cleared
    // here.
    const auto localId = idValue(id);
    if (!localId)
        m_form->clearForm();
    QVariantMap arguments;
    if (localId)
        arguments.insert(QStringLiteral("itemId"), *localId);
    Router::current().toNamed(FormRoute, arguments);
}

std::shared_ptr<ItemsController> ensureItemsController()
{
    return ensureSessionController<ItemsController>(QStringLiteral("Error al iniciar el controlador de productos"));
}
