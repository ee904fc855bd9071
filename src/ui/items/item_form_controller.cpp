/*
 * Fills the product form, checks it and turns it into the Item that the repository creates or
 * updates. Opening clears the form, then either leaves it blank for a new product or waits for the
 * catalogues and reads the stored one. The stored product is kept whole beside the fields, so that
 * values the form doesn't show survive a save. Saving validates, freezes the form into an Item,
 * handles the picture, stores, reloads the list, starts a sync and closes the route. Coroutines
 * outlive their caller, so they watch this object through a QPointer and check it after a wait
 * before touching members.
 */
#include "item_form_controller.h"

#include "item_fields.h"
#include "items_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/data_changes.h"
#include "ui/widgets/code_scan.h"

#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/router.h"
#include "remote/item_repository.h"
#include "models/app_exception.h"
#include "models/sale_price.h"
#include "remote/sync_service.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cmath>

namespace {

// A number as a field shows it: "12" for a whole number, else the shortest
// decimal that reads back the same ("12.7").
QString fieldNumber(double value)
{
    // The finite test and the 1e15 bound come before the cast, because converting NaN, infinity or
    // a value beyond qint64 is undefined. So 12.0 gives "12", while 12.7 differs from its
    // truncated 12 and goes on to the decimal form.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return NumberText::fromDouble(value);
}

} // namespace

// The fields and form parts are created with this object as QObject parent, so they are destroyed
// with it. No coroutine may use them after its QPointer to the controller has become null.
ItemFormController::ItemFormController(ItemsController *items)
    : QObject(items)
    , m_items(items)
    , m_repository(Container::find<ItemRepository>())
    , m_categoryRepository(Container::find<CategoryRepository>())
    , m_logger(Logger::shared())
    , m_description(new FormField(this))
    , m_salePrice(new FormField(this))
    , m_purchasePrice(new FormField(this))
    , m_barcode(new FormField(this))
    , m_internalCode(new FormField(this))
    , m_stock(new FormField(this))
    , m_stockMin(new FormField(this))
    , m_priceRows(new ItemPriceRows(this))
    , m_picture(new ItemFormPicture(this))
    , m_categoryDialog(new ItemCategoryDialog(this))
    , m_choices(new ItemFormChoices(this))
{
    // The names offered to the pickers are read from the list controller on demand, so its signal
    // is passed on to make the views read them again.
    connect(items, &ItemsController::catalogsChanged, this, &ItemFormController::catalogsChanged);
    connect(items, &ItemsController::catalogsChanged, m_priceRows, &ItemPriceRows::priceRowsChanged);
    // The unit shown depends on the catalogue's names.
    connect(items, &ItemsController::catalogsChanged, m_choices, &ItemFormChoices::choicesChanged);
}

ItemFormController::~ItemFormController() = default;

// ---- simple state ----------------------------------------------------------------------

QString ItemFormController::title() const
{
    return m_isEditing ? QStringLiteral("Editar Producto") : QStringLiteral("Nuevo Producto");
}

void ItemFormController::setLoading(bool on)
{
    updateProperty(this, m_isLoading, on, &ItemFormController::isLoadingChanged);
}

// The flag shares formChanged with the title and the stock tabs, so bindings on those are
// evaluated again too.
void ItemFormController::setFavorite(bool on)
{
    updateProperty(this, m_isFavorite, on, &ItemFormController::formChanged);
}

// m_items is a QPointer: once the list controller is gone the names are empty rather than read
// through a dangling pointer.
QStringList ItemFormController::unitTypeNames() const
{
    return m_items ? m_items->unitTypeNames() : QStringList();
}

QStringList ItemFormController::affectationTypeNames() const
{
    return m_items ? m_items->affectationTypeNames() : QStringList();
}

void ItemFormController::showMessage(const QString &message, SnackbarType type)
{
    if (m_items)
        m_items->showMessage(message, type);
}

// ---- opening and filling -----------------------------------------------------------------

void ItemFormController::initializeFormFor(const QVariant &itemId)
{
    std::optional<Item> item;
    // A stored product is represented here by an Item that holds nothing but its local id;
    // loadItemForEdit reads the rest. Without an id the optional stays empty, which means a new
    // product.
    if (const auto id = idValue(itemId)) {
        Item stored;
        stored.id = *id;
        item = stored;
    }
    detached(initializeFormSafely(item), QStringLiteral("Error al preparar el formulario de producto"));
}

QCoro::Task<void> ItemFormController::initializeFormSafely(std::optional<Item> item)
{
    clearForm();
    // Must follow clearForm(), which sets the flag to false. Setting it before the load gives the
    // title and the stock tab their editing state while the product is still being read.
    m_isEditing = item.has_value();
    emit formChanged();
    if (item && item->id)
        co_await loadItemForEdit(*item->id);
    else
        initializeForm(item);
}

QCoro::Task<void> ItemFormController::loadItemForEdit(qint64 id)
{
    QPointer<ItemFormController> self(this);
    setLoading(true);
    try {
        // The pickers show catalogue descriptions for the stored codes, so the catalogues have to
        // be there before initializeForm() loads the choices.
        if (m_items)
            co_await m_items->waitForCatalogs();
        if (!self || !m_items)
            co_return;
        const auto product = co_await m_repository->getItemWithUnitTypesById(id, qint64(m_items->warehouseId()));
        if (!self)
            co_return;
        if (!product)
            showMessage(QStringLiteral("Error: No se pudo cargar el producto"), SnackbarType::error);
        else
            initializeForm(product);
    } catch (...) {
        const QString error = currentErrorText();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error al cargar producto: ") + error);
        showMessage(QStringLiteral("Error al cargar producto: ") + error, SnackbarType::error);
    }
    if (self)
        setLoading(false);
}

// With no item this resets to a new product. With one it copies the item into the fields and
// parts, whether or not the item has an id.
void ItemFormController::initializeForm(std::optional<Item> item)
{
    if (!item) {
        clearForm();
        m_isEditing = false;
        emit formChanged();
        return;
    }
    // buildItem() takes from this copy what the form has no field for, such as the currency, the
    // tax flags and the creation date.
    m_editingItem = item;
    m_isEditing = true;
    m_isFavorite = item->isFavorite;
    // Zero stands for "no id" in both members; buildItem() turns it back into an empty optional.
    m_editingItemId = item->id.value_or(0);
    m_editingRemoteId = item->remoteId.value_or(0);

    m_description->setText(item->description.value_or(QString()));
    m_salePrice->setText(NumberText::fromDouble(item->saleUnitPrice));
    m_purchasePrice->setText(NumberText::fromDouble(item->purchaseUnitPrice));
    m_barcode->setText(item->barcode.value_or(QString()));
    m_internalCode->setText(item->internalId.value_or(QString()));
    // The stock in its shortest form: a save that leaves these fields as
    // they are keeps the stored values exactly.
    m_filledStock = fieldNumber(item->stock.value_or(0.0));
    m_filledStockMin = fieldNumber(item->stockMin.value_or(0.0));
    // The field gets the very string that buildItem() later compares with, so equal text means the
    // stock was not changed.
    m_stock->setText(m_filledStock);
    m_stockMin->setText(m_filledStockMin);

    m_choices->load(*item);

    m_picture->load(*item);

    m_priceRows->load(item->itemUnitTypes, item->id.value_or(0));

    // Emitted once the members are set, since directly connected handlers run at once and would
    // otherwise read a half-filled form.
    emit formChanged();
    emit m_priceRows->priceRowsChanged();
}

// Drops the stored product as well as the texts, so a later buildItem() describes a new product.
// The loading flag is left alone: a save calls this while the busy cover is still on.
void ItemFormController::clearForm()
{
    for (FormField *field : {m_description, m_salePrice, m_purchasePrice, m_barcode, m_internalCode, m_stock, m_stockMin})
        field->clear();
    m_filledStock.clear();
    m_filledStockMin.clear();
    m_picture->clear();
    m_isEditing = false;
    m_editingItem = std::nullopt;
    m_editingItemId = 0;
    m_editingRemoteId = 0;
    m_isFavorite = false;
    m_choices->clear();
    m_priceRows->clear();
    emit formChanged();
    emit m_priceRows->priceRowsChanged();
}

// ---- validation and saving ---------------------------------------------------------------

bool ItemFormController::validateForm()
{
    QString nameError;
    QString priceError;
    if (m_description->isBlank())
        nameError = QStringLiteral("El nombre del producto es requerido.");
    if (m_salePrice->isBlank()) {
        priceError = QStringLiteral("El precio de venta es requerido.");
    } else if (const auto refused = SalePrice::refusal(ItemFields::readNumber(m_salePrice->text()))) {
        // Refused as the shop server refuses it, so that a till and this
        // device behave alike: a text that is no number is never stored as 0.
        priceError = *refused;
    }
    // Set on every check, also with an empty text, so that a corrected field loses its earlier
    // error.
    m_description->setError(nameError);
    m_salePrice->setError(priceError);
    const bool valid = nameError.isEmpty() && priceError.isEmpty();
    // Checked after the field errors are set, so an incomplete price list does not hide them.
    if (!m_priceRows->complete()) {
        showMessage(QStringLiteral("Verifique su listado de precios, deben estar completos"), SnackbarType::error);
        return false;
    }
    return valid;
}

// Reads the form without changing it. The price list is taken as the rows hold it, so
// saveItemAsync() first calls updatePriceListFromControllers().
Item ItemFormController::buildItem(std::optional<QString> image, std::optional<QString> imageMedium) const
{
    const std::optional<Item> &edited = m_editingItem;
    Item item;
    item.id = m_isEditing ? std::optional<qint64>(m_editingItemId) : std::nullopt;
    if (m_isEditing && item.id == 0)
        item.id = std::nullopt;
    // A product edited before its first synchronisation has no back-office
    // id (0 here): it stays one to create, never an update of id 0.
    item.remoteId = m_isEditing && m_editingRemoteId > 0 ? std::optional<qint64>(m_editingRemoteId) : std::nullopt;
    const QString description = m_description->text();
    const QString internalCode = m_internalCode->text();
    item.description = description;
    // This can be called without validateForm(), so the description may still be empty here.
    item.name = description.isEmpty() ? QStringLiteral("N/A") : description;
    // An empty internal code is stored as no value, whereas the barcode below is stored as typed,
    // even when empty.
    item.internalId = internalCode.isEmpty() ? std::nullopt : std::optional<QString>(internalCode);
    item.barcode = m_barcode->text();
    item.currencyTypeId = edited && edited->currencyTypeId ? edited->currencyTypeId : QStringLiteral("PEN");
    item.saleUnitPrice = ItemFields::readNumber(m_salePrice->text()).value_or(0.0);
    item.purchaseUnitPrice = ItemFields::readNumber(m_purchasePrice->text()).value_or(0.0);
    // The form has no field for the tax settings: an edited product keeps its own, a new one
    // starts with false and 0.
    item.hasIgv = edited ? edited->hasIgv : std::optional<bool>(false);
    item.purchaseHasIgv = edited ? edited->purchaseHasIgv : std::optional<bool>(false);
    item.hasPlasticBagTaxes = edited ? edited->hasPlasticBagTaxes : std::optional<bool>(false);
    item.amountPlasticBagTaxes = edited ? edited->amountPlasticBagTaxes : std::optional<double>(0.0);
    item.image = image;
    item.imageMedium = imageMedium;
    // A stock field left as the form filled it keeps the stored value
    // (12.7 stays 12.7); a changed one is read as typed.
    if (edited && m_stock->text() == m_filledStock)
        item.stock = edited->stock.value_or(0.0);
    else
        item.stock = ItemFields::readNumber(m_stock->text()).value_or(0.0);
    // A product stored without a minimum was filled as "0", so leaving the field alone stores 0.0
    // rather than no value.
    if (edited && m_stockMin->text() == m_filledStockMin)
        item.stockMin = edited->stockMin.value_or(0.0);
    else
        item.stockMin = ItemFields::readNumber(m_stockMin->text()).value_or(0.0);
    item.active = true;
    item.status = true;
    item.isFavorite = m_isFavorite;
    item.createdAt = edited ? edited->createdAt : std::optional<DateTime>(DateTime::stampNow());
    item.updatedAt = DateTime::stampNow();
    m_choices->fill(item);
    item.syncStatus = QStringLiteral("SYNCED");
    item.itemUnitTypes = m_priceRows->priceList();
    // The branch's warehouse: a new product gets its stock row there.
    item.warehouseId = m_items ? std::optional<qint64>(m_items->warehouseId()) : std::nullopt;
    return item;
}

void ItemFormController::saveItem()
{
    detached(saveItemAsync(), QStringLiteral("Error al guardar producto"));
}

// Gives true as soon as the repository has stored the product, even if a later step fails or the
// controller is destroyed meanwhile. A form refused by validation returns before the busy cover is
// shown.
QCoro::Task<bool> ItemFormController::saveItemAsync()
{
    QPointer<ItemFormController> self(this);
    if (!validateForm())
        co_return false;
    setLoading(true);
    bool stored = false;
    try {
        // The product is what the form held when the user pressed save: the
        // picture's copy and upload below wait, and the form may be reset
        // meanwhile (the screen preparing itself), which must not reach it.
        m_priceRows->updatePriceListFromControllers();
        Item product = buildItem(std::nullopt, std::nullopt);
        // Copied before the first wait, because a reset of the form sets m_isEditing to false and
        // would turn an update into a create.
        const bool editing = m_isEditing;
        // The picture: a newly chosen file is copied and uploaded; an edited
        // product whose picture was not touched keeps its own.
        std::optional<QString> image;
        std::optional<QString> imageMedium;
        const QString editedMedium = m_editingItem ? m_editingItem->imageMedium.value_or(QString()) : QString();
        // When editing, a selected path equal to the stored imageMedium counts as untouched, so
        // that file is not copied and uploaded again. A new product's picture is new whenever one
        // is selected.
        const bool newPicture = !m_picture->selectedImage().isEmpty()
                                && (!m_isEditing || m_picture->selectedImage() != editedMedium);
        if (newPicture) {
            imageMedium = co_await m_picture->saveImageToAppDirectory(m_picture->selectedImage());
            if (!self)
                co_return false;
            // Uploads the local copy, or the chosen file itself when no copy was given back.
            image = co_await m_picture->uploadItemImage(imageMedium.value_or(m_picture->selectedImage()));
            if (!self)
                co_return false;
        } else if (m_isEditing && m_editingItem && !m_picture->removed()) {
            // Nothing on this branch has waited yet, so m_editingItem is still the product being
            // saved. A removed picture skips the branch and leaves both image fields empty.
            image = m_editingItem->image;
            imageMedium = m_editingItem->imageMedium;
        }
        product.image = image;
        product.imageMedium = imageMedium;
        if (editing)
            co_await m_repository->updateItem(product);
        else
            co_await m_repository->createItem(product);
        // Set before the list is reloaded: an error from there on is shown to the user, but the
        // result still says the product was stored.
        stored = true;
        if (!self)
            co_return true;
        co_await m_repository->refreshForItems(1, ItemsController::pageSize, std::nullopt);
        if (!self)
            co_return true;
        showMessage(editing ? QStringLiteral("Producto actualizado con éxito")
                            : QStringLiteral("Producto creado con éxito"),
                    SnackbarType::success);
        // Not awaited, so the form closes without waiting for the synchronisation to end.
        detached(startBackgroundSync(false), QStringLiteral("Error al sincronizar productos"));
        clearForm();
        if (m_timings.closeDelay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.closeDelay));
        if (!self)
            co_return true;
        closeFormRoute();
        // Reached only when the steps after storing succeeded too; an error in the list reload
        // leaves the form open and this signal unsent.
        emit saved();
    } catch (const ItemNotFoundException &error) {
        // The two known exceptions show their own message; the last handler covers the others and
        // adds a prefix.
        if (self) {
            m_logger->error(QStringLiteral("Intento de crear producto que no existe: ") + error.message());
            showMessage(error.message(), SnackbarType::error);
        }
    } catch (const ApiException &error) {
        if (self) {
            m_logger->error(QStringLiteral("Se generó un error de petición API al actualizar un producto: ")
                            + error.message());
            showMessage(error.message(), SnackbarType::error);
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al guardar producto: ") + error);
            showMessage(QStringLiteral("Error al guardar producto: ") + error, SnackbarType::error);
        }
    }
    if (!self)
        co_return stored;
    // Successful and failed saves both come through here, so the busy cover is removed in either
    // case.
    setLoading(false);
    refreshSaleScreen();
    co_return stored;
}

QCoro::Task<void> ItemFormController::startBackgroundSync(bool)
{
    if (!m_items || !m_items->syncService())
        co_return;
    auto connectivity = Container::findOrNull<ConnectivityService>();
    const bool online = connectivity && connectivity->isConnected();
    // Gives up only when there is no connection and the list is not refreshing either. A missing
    // connectivity service counts as offline.
    if (!online && !m_items->isRefreshing())
        co_return;
    co_await m_items->syncService()->startFullBackgroundSync(
        SyncService::Options::forModel(SyncService::Model::Item, m_items->searchQuery()));
}

void ItemFormController::closeFormRoute()
{
    Router &router = Router::current();
    // The user may have left the form during the closing delay; going back without this check
    // would then close another screen.
    if (router.currentRoute() == ItemsController::FormRoute)
        router.back();
}

void ItemFormController::refreshSaleScreen()
{
    detached(DataChanges::instance().changed(DataChanges::Kind::items),
             QStringLiteral("Error al refrescar el punto de venta"));
}

// Leaves the fields as they are; the next initializeFormFor() clears them. The route closes even
// if the list controller is gone.
void ItemFormController::back()
{
    if (m_items)
        m_items->resetFilters();
    closeFormRoute();
}

// ---- barcode ------------------------------------------------------------------

void ItemFormController::scanBarcode()
{
    detached(scanBarcodeAsync(), QStringLiteral("Error al escanear"));
}

// A scan that gives no code or an empty one leaves the typed barcode in place.
QCoro::Task<void> ItemFormController::scanBarcodeAsync()
{
    QPointer<ItemFormController> self(this);
    const auto code = co_await CodeScan::ask(CodeScan::Kind::Barcode);
    if (self && code && !code->isEmpty())
        m_barcode->setText(*code);
}
