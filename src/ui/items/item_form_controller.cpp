#include "item_form_controller.h"

#include "items_controller.h"

#include "app/screen_support.h"
#include "categories/categories_controller.h"

#include "core/data_changes.h"
#include "scanner/scanner_controller.h"

#include "category_repository.h"
#include "connectivity_service.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/router.h"
#include "item_repository.h"
#include "models/app_exception.h"
#include "sync_service.h"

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

const QString kUnidades = QStringLiteral("Unidades");
const QString kDefaultAffectation = QStringLiteral("Gravado - Operación Onerosa");
const QString kNinguno = QStringLiteral("Ninguno");
const QString kTodos = QStringLiteral("Todos");
const QString kPendingCreate = QStringLiteral("PENDING_CREATE");
const QString kPendingUpdate = QStringLiteral("PENDING_UPDATE");
const QString kPendingDelete = QStringLiteral("PENDING_DELETE");

// A number as a field shows it: "12" for a whole number, else the shortest
// decimal that reads back the same ("12.7").
QString fieldNumber(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return NumberText::fromDouble(value);
}

// A number typed in a field: none when empty or unreadable.
std::optional<double> readNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return NumberText::parseDecimal(trimmed);
}

double unitFactor(const QString &code)
{
    if (code == QLatin1String("DZN"))
        return 12.0;
    if (code == QLatin1String("CEN"))
        return 100.0;
    return 1.0;
}

// The description of `code` in a catalogue (entries {"id", "description"}):
// the entry with that code, else the first, else `fallback`.
QString describe(const QVariantList &catalogue, const std::optional<QString> &code, const QString &fallback)
{
    for (const QVariant &entry : catalogue) {
        const QVariantMap map = entry.toMap();
        if (code && map.value(QStringLiteral("id")).toString() == *code)
            return map.value(QStringLiteral("description")).toString();
    }
    if (!catalogue.isEmpty())
        return catalogue.first().toMap().value(QStringLiteral("description")).toString();
    return fallback;
}

// The code of `description` in a catalogue: the entry with it, else the
// first, else `fallback`.
QString codeOf(const QVariantList &catalogue, const QString &description, const QString &fallback)
{
    for (const QVariant &entry : catalogue) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("description")).toString() == description)
            return map.value(QStringLiteral("id")).toString();
    }
    if (!catalogue.isEmpty())
        return catalogue.first().toMap().value(QStringLiteral("id")).toString();
    return fallback;
}

} // namespace

ItemFormController::ItemFormController(ItemsController *items)
    : QObject(items)
    , m_items(items)
    , m_repository(Container::find<ItemRepository>())
    , m_categoryRepository(Container::find<CategoryRepository>())
    , m_logger(Logger::shared())
    , m_selectedUnit(kUnidades)
    , m_selectedSaleAffectation(kDefaultAffectation)
    , m_selectedPurchaseAffectation(kDefaultAffectation)
    , m_selectedProductionArea(kNinguno)
    , m_selectedBrand(kTodos)
    , m_formCategoryName(QStringLiteral("Todas"))
{
    connect(items, &ItemsController::catalogsChanged, this, &ItemFormController::catalogsChanged);
    connect(items, &ItemsController::catalogsChanged, this, &ItemFormController::priceRowsChanged);
    // The unit shown depends on the catalogue's names.
    connect(items, &ItemsController::catalogsChanged, this, &ItemFormController::formChanged);
}

ItemFormController::~ItemFormController() = default;

// ---- simple state ----------------------------------------------------------------------

QString ItemFormController::title() const
{
    return m_isEditing ? QStringLiteral("Editar Producto") : QStringLiteral("Nuevo Producto");
}

void ItemFormController::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged();
}

void ItemFormController::setUploading(bool on)
{
    if (m_isUploadingImage == on)
        return;
    m_isUploadingImage = on;
    emit imageChanged();
}

void ItemFormController::setFavorite(bool on)
{
    if (m_isFavorite == on)
        return;
    m_isFavorite = on;
    emit formChanged();
}

#define POS_TEXT_SETTER(Setter, member)                                                                            \
    void ItemFormController::Setter(const QString &text)                                                           \
    {                                                                                                              \
        if (member == text)                                                                                        \
            return;                                                                                                \
        member = text;                                                                                             \
        emit fieldsChanged();                                                                                      \
    }
POS_TEXT_SETTER(setDescription, m_description)
POS_TEXT_SETTER(setSalePrice, m_salePrice)
POS_TEXT_SETTER(setPurchasePrice, m_purchasePrice)
POS_TEXT_SETTER(setBarcode, m_barcode)
POS_TEXT_SETTER(setInternalCode, m_internalCode)
POS_TEXT_SETTER(setStock, m_stock)
POS_TEXT_SETTER(setStockMin, m_stockMin)
#undef POS_TEXT_SETTER

#define POS_CHOICE_SETTER(Setter, member)                                                                          \
    void ItemFormController::Setter(const QString &text)                                                           \
    {                                                                                                              \
        if (member == text)                                                                                        \
            return;                                                                                                \
        member = text;                                                                                             \
        emit formChanged();                                                                                        \
    }
POS_CHOICE_SETTER(setSelectedUnit, m_selectedUnit)

QString ItemFormController::selectedUnit() const
{
    if (m_selectedUnit == kUnidades && !unitTypeNames().contains(kUnidades)) {
        const QVariantList units = m_items ? m_items->unitTypesModel() : QVariantList();
        for (const QVariant &entry : units) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("id")).toString() == QLatin1String("NIU"))
                return map.value(QStringLiteral("description")).toString();
        }
    }
    return m_selectedUnit;
}
POS_CHOICE_SETTER(setSelectedSaleAffectation, m_selectedSaleAffectation)
POS_CHOICE_SETTER(setSelectedPurchaseAffectation, m_selectedPurchaseAffectation)
POS_CHOICE_SETTER(setSelectedProductionArea, m_selectedProductionArea)
POS_CHOICE_SETTER(setSelectedBrand, m_selectedBrand)
#undef POS_CHOICE_SETTER

QStringList ItemFormController::productionAreas() const
{
    return {kNinguno, QStringLiteral("Cocina"), QStringLiteral("Barra")};
}

QStringList ItemFormController::brandOptions() const
{
    return {kTodos};
}

QStringList ItemFormController::unitTypeNames() const
{
    return m_items ? m_items->unitTypeNames() : QStringList();
}

QStringList ItemFormController::affectationTypeNames() const
{
    return m_items ? m_items->affectationTypeNames() : QStringList();
}

QVariant ItemFormController::formCategoryIdValue() const
{
    return m_formCategoryId ? QVariant(*m_formCategoryId) : QVariant();
}

QVariant ItemFormController::formCategoryRow() const
{
    if (!m_formCategoryId && (m_formCategoryName == kTodos || m_formCategoryName == QLatin1String("Todas")))
        return QVariant();
    return QVariantMap{{QStringLiteral("name"), m_formCategoryName},
                       {QStringLiteral("remote_id"), formCategoryIdValue()}};
}

QString ItemFormController::imageSource() const
{
    if (!m_selectedImage.isEmpty())
        return QUrl::fromLocalFile(QFileInfo(m_selectedImage).absoluteFilePath()).toString();
    return m_imageUrl;
}

void ItemFormController::setCategoryName(const QString &text)
{
    if (m_categoryName == text)
        return;
    m_categoryName = text;
    emit categoryDialogChanged();
}

void ItemFormController::showMessage(const QString &message, SnackbarType type)
{
    if (m_items)
        m_items->showMessage(message, type);
}

// ---- catalogue look-ups ------------------------------------------------------------------

QString ItemFormController::unitDescriptionOf(const std::optional<QString> &code) const
{
    return describe(m_items ? m_items->unitTypesModel() : QVariantList(), code, kUnidades);
}

QString ItemFormController::unitCodeOf(const QString &description) const
{
    return codeOf(m_items ? m_items->unitTypesModel() : QVariantList(), description, QStringLiteral("NIU"));
}

QString ItemFormController::affectationDescriptionOf(const std::optional<QString> &code) const
{
    return describe(m_items ? m_items->affectationTypesModel() : QVariantList(), code, kDefaultAffectation);
}

QString ItemFormController::affectationCodeOf(const QString &description) const
{
    return codeOf(m_items ? m_items->affectationTypesModel() : QVariantList(), description, QStringLiteral("10"));
}

// ---- opening and filling -----------------------------------------------------------------

void ItemFormController::initializeFormFor(const QVariant &itemId)
{
    std::optional<Item> item;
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

void ItemFormController::initializeForm(std::optional<Item> item)
{
    if (!item) {
        clearForm();
        m_isEditing = false;
        emit formChanged();
        return;
    }
    m_editingItem = item;
    m_isEditing = true;
    m_isFavorite = item->isFavorite;
    m_editingItemId = item->id.value_or(0);
    m_editingRemoteId = item->remoteId.value_or(0);

    m_description = item->description.value_or(QString());
    m_salePrice = NumberText::fromDouble(item->saleUnitPrice);
    m_purchasePrice = NumberText::fromDouble(item->purchaseUnitPrice);
    m_barcode = item->barcode.value_or(QString());
    m_internalCode = item->internalId.value_or(QString());
    // The stock in its shortest form: a save that leaves these fields as
    // they are keeps the stored values exactly.
    m_stock = fieldNumber(item->stock.value_or(0.0));
    m_stockMin = fieldNumber(item->stockMin.value_or(0.0));
    m_filledStock = m_stock;
    m_filledStockMin = m_stockMin;

    m_formCategoryId = item->categoryId;
    m_formCategoryName = kTodos;
    if (m_items && item->categoryId) {
        for (const Category &category : m_items->categories()) {
            if (category.remoteId && *category.remoteId == *item->categoryId) {
                m_formCategoryName = category.name;
                break;
            }
        }
    }

    m_selectedUnit = unitDescriptionOf(item->unitTypeId);
    m_selectedSaleAffectation = affectationDescriptionOf(item->saleAffectationIgvTypeId);
    m_selectedPurchaseAffectation = affectationDescriptionOf(item->purchaseAffectationIgvTypeId);

    const QStringList areas = productionAreas();
    const qint64 area = item->productionAreaId.value_or(-1);
    m_selectedProductionArea = (area < 0 || area >= areas.size()) ? kNinguno : areas.at(int(area));

    const QString medium = item->imageMedium.value_or(QString());
    m_selectedImage = (!medium.isEmpty() && QFileInfo(medium).isFile()) ? medium : QString();
    const QString image = item->image.value_or(QString());
    m_imageUrl = (image.startsWith(QLatin1String("http://")) || image.startsWith(QLatin1String("https://")))
        ? image
        : QString();
    m_imageRemoved = false;

    m_priceList.clear();
    for (const ItemUnitType &unit : item->itemUnitTypes) {
        ItemUnitType copy = unit;
        copy.itemId = item->id.value_or(0);
        m_priceList.append(copy);
    }
    initializePriceItemControllers();

    emit formChanged();
    emit fieldsChanged();
    emit imageChanged();
    emit priceRowsChanged();
}

void ItemFormController::clearForm()
{
    m_description.clear();
    m_salePrice.clear();
    m_purchasePrice.clear();
    m_barcode.clear();
    m_internalCode.clear();
    m_stock.clear();
    m_stockMin.clear();
    m_filledStock.clear();
    m_filledStockMin.clear();
    m_selectedImage.clear();
    m_imageUrl.clear();
    m_imageRemoved = false;
    m_isEditing = false;
    m_editingItem = std::nullopt;
    m_editingItemId = 0;
    m_editingRemoteId = 0;
    m_isFavorite = false;
    m_formCategoryId = std::nullopt;
    m_formCategoryName = kTodos;
    m_nameError.clear();
    m_priceError.clear();
    m_selectedBrand = kTodos;
    m_selectedUnit = kUnidades;
    m_selectedProductionArea = kNinguno;
    m_selectedSaleAffectation = kDefaultAffectation;
    m_selectedPurchaseAffectation = kDefaultAffectation;
    m_priceList.clear();
    disposePriceItemControllers();
    emit formChanged();
    emit fieldsChanged();
    emit imageChanged();
    emit priceRowsChanged();
}

// ---- price rows --------------------------------------------------------------------------

QVariantList ItemFormController::priceRowsModel() const
{
    QVariantList rows;
    const QVariantList units = m_items ? m_items->unitTypesModel() : QVariantList();
    for (int index = 0; index < m_priceList.size(); ++index) {
        const ItemUnitType &row = m_priceList.at(index);
        if (row.status.has_value() && !*row.status)
            continue;
        // The unit shown: the row's code, else "Unidades", else the first.
        QString unit;
        for (const QVariant &entry : units) {
            const QVariantMap map = entry.toMap();
            if (row.unitTypeId && map.value(QStringLiteral("id")).toString() == *row.unitTypeId) {
                unit = map.value(QStringLiteral("description")).toString();
                break;
            }
        }
        if (unit.isEmpty()) {
            for (const QVariant &entry : units) {
                if (entry.toMap().value(QStringLiteral("description")).toString() == kUnidades) {
                    unit = kUnidades;
                    break;
                }
            }
        }
        if (unit.isEmpty())
            unit = units.isEmpty() ? kUnidades : units.first().toMap().value(QStringLiteral("description")).toString();
        const bool hasFields = m_quantityControllers.contains(index) && m_priceControllers.contains(index);
        rows.append(QVariantMap{
            {QStringLiteral("index"), index},
            {QStringLiteral("unitDescription"), unit},
            {QStringLiteral("description"),
             m_descriptionControllers.value(index, row.description.value_or(QString()))},
            {QStringLiteral("quantityText"), m_quantityControllers.value(index)},
            {QStringLiteral("priceText"), m_priceControllers.value(index)},
            {QStringLiteral("hasFields"), hasFields},
        });
    }
    return rows;
}

std::optional<QString> ItemFormController::quantityField(int index) const
{
    if (!m_quantityControllers.contains(index))
        return std::nullopt;
    return m_quantityControllers.value(index);
}

std::optional<QString> ItemFormController::priceField(int index) const
{
    if (!m_priceControllers.contains(index))
        return std::nullopt;
    return m_priceControllers.value(index);
}

void ItemFormController::priceListChanged()
{
    initializePriceItemControllers();
    emit priceRowsChanged();
}

void ItemFormController::addPriceItem()
{
    const int n = int(m_priceList.size());
    ItemUnitType row;
    row.id = std::nullopt;
    row.remoteId = std::nullopt;
    // 0 stands for "not at the back office yet": no back-office id at all.
    row.remoteItemId = m_editingRemoteId > 0 ? std::optional<qint64>(m_editingRemoteId) : std::nullopt;
    row.itemId = m_isEditing ? m_editingItemId : 0;
    row.warehouseId = m_items ? m_items->warehouseId() : 1;
    row.description = kUnidades;
    row.unitTypeId = QStringLiteral("NIU");
    row.quantityUnit = 1.0;
    row.priceDefault = 1;
    row.status = true;
    row.createdAt = DateTime::now();
    row.updatedAt = row.createdAt;
    row.uuid = QString();
    row.syncStatus = kPendingCreate;
    m_priceList.append(row);
    m_quantityControllers.insert(n, QString());
    m_priceControllers.insert(n, QString());
    priceListChanged();
}

void ItemFormController::removePriceItem(int index)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    const ItemUnitType row = m_priceList.at(index);
    if (!row.id && !row.remoteId) {
        m_priceList.removeAt(index);
        // The later rows move down one place and keep their own fields.
        QHash<int, QString> quantities, prices, descriptions;
        for (auto it = m_quantityControllers.cbegin(); it != m_quantityControllers.cend(); ++it) {
            if (it.key() != index)
                quantities.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
        }
        for (auto it = m_priceControllers.cbegin(); it != m_priceControllers.cend(); ++it) {
            if (it.key() != index)
                prices.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
        }
        for (auto it = m_descriptionControllers.cbegin(); it != m_descriptionControllers.cend(); ++it) {
            if (it.key() != index)
                descriptions.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
        }
        m_quantityControllers = quantities;
        m_priceControllers = prices;
        m_descriptionControllers = descriptions;
    } else {
        ItemUnitType::Changes changes;
        changes.status = false;
        changes.syncStatus = kPendingDelete;
        changes.updatedAt = DateTime::now();
        m_priceList[index] = row.copyWith(changes);
        m_quantityControllers.remove(index);
        m_priceControllers.remove(index);
        m_descriptionControllers.remove(index);
    }
    priceListChanged();
}

void ItemFormController::confirmRemovePriceItem(int index)
{
    detached(confirmRemovePriceItemAsync(index), QStringLiteral("Error al eliminar precio"));
}

QCoro::Task<void> ItemFormController::confirmRemovePriceItemAsync(int index)
{
    QPointer<ItemFormController> self(this);
    const bool confirmed = co_await confirmDeletion(QStringLiteral("Eliminar precio"),
                                                    QStringLiteral("¿Estás seguro de eliminar este precio?"));
    if (self && confirmed)
        removePriceItem(index);
}

void ItemFormController::setRowUnit(int index, const QString &unitDescription)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    QString code = QStringLiteral("0");
    QString description = kUnidades;
    const QVariantList units = m_items ? m_items->unitTypesModel() : QVariantList();
    for (const QVariant &entry : units) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("description")).toString() == unitDescription) {
            code = map.value(QStringLiteral("id")).toString();
            description = unitDescription;
            break;
        }
    }
    const double factor = unitFactor(code);
    ItemUnitType &row = m_priceList[index];
    row.unitTypeId = code;
    row.description = description;
    row.quantityUnit = factor;
    if (m_quantityControllers.contains(index))
        m_quantityControllers.insert(index, QString::number(qint64(factor)));
    m_descriptionControllers.insert(index, description);
    emit priceRowsChanged();
}

void ItemFormController::setRowDescription(int index, const QString &text)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    m_descriptionControllers.insert(index, text);
    m_priceList[index].description = text;
}

void ItemFormController::setRowQuantity(int index, const QString &text, bool phoneLayout)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    m_quantityControllers.insert(index, text);
    const auto value = readNumber(text);
    if (phoneLayout)
        m_priceList[index].quantityUnit = value;
    else
        m_priceList[index].quantityUnit = text.trimmed().isEmpty() ? 0.0 : value.value_or(1.0);
}

void ItemFormController::setRowPrice(int index, const QString &text, bool phoneLayout)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    m_priceControllers.insert(index, text);
    const auto value = readNumber(text);
    if (phoneLayout)
        m_priceList[index].price1 = value;
    else
        m_priceList[index].price1 = value.value_or(0.0);
}

void ItemFormController::initializePriceItemControllers()
{
    cleanupDisposedControllers();
    for (int index = 0; index < m_priceList.size(); ++index) {
        const ItemUnitType &row = m_priceList.at(index);
        if (row.status.has_value() && !*row.status)
            continue;
        if (!m_quantityControllers.contains(index)) {
            m_quantityControllers.insert(index, row.quantityUnit ? NumberText::fromDouble(*row.quantityUnit) : QString());
            m_descriptionControllers.insert(index, row.description.value_or(QString()));
        }
        if (!m_priceControllers.contains(index))
            m_priceControllers.insert(index, row.price1 ? NumberText::fromDouble(*row.price1) : QString());
    }
}

void ItemFormController::cleanupDisposedControllers()
{
    const int last = int(m_priceList.size()) - 1;
    const QList<int> indexes = m_quantityControllers.keys();
    for (int index : indexes) {
        if (index > last) {
            m_quantityControllers.remove(index);
            m_priceControllers.remove(index);
            m_descriptionControllers.remove(index);
        }
    }
}

void ItemFormController::disposePriceItemControllers()
{
    m_quantityControllers.clear();
    m_priceControllers.clear();
    m_descriptionControllers.clear();
}

void ItemFormController::updatePriceListFromControllers()
{
    const DateTime now = DateTime::now();
    for (int index = 0; index < m_priceList.size(); ++index) {
        if (!m_quantityControllers.contains(index) || !m_priceControllers.contains(index))
            continue;
        const ItemUnitType &row = m_priceList.at(index);
        ItemUnitType copy = row;
        copy.quantityUnit = readNumber(m_quantityControllers.value(index)).value_or(row.quantityUnit.value_or(0.0));
        if (!readNumber(m_quantityControllers.value(index)) && !row.quantityUnit)
            copy.quantityUnit = std::nullopt;
        if (const auto price = readNumber(m_priceControllers.value(index)))
            copy.price1 = *price;
        if (!row.description || row.description->isEmpty()) {
            QString description = kUnidades;
            const QVariantList units = m_items ? m_items->unitTypesModel() : QVariantList();
            for (const QVariant &entry : units) {
                const QVariantMap map = entry.toMap();
                if (row.unitTypeId && map.value(QStringLiteral("id")).toString() == *row.unitTypeId) {
                    description = map.value(QStringLiteral("description")).toString();
                    break;
                }
            }
            copy.description = description;
        }
        if (!copy.createdAt)
            copy.createdAt = now;
        copy.updatedAt = now;
        copy.syncStatus = row.id ? kPendingUpdate : kPendingCreate;
        m_priceList[index] = copy;
    }
    emit priceRowsChanged();
}

// ---- validation and saving ---------------------------------------------------------------

bool ItemFormController::validateForm()
{
    m_nameError.clear();
    m_priceError.clear();
    bool valid = true;
    if (m_description.trimmed().isEmpty()) {
        m_nameError = QStringLiteral("El nombre del producto es requerido.");
        valid = false;
    }
    if (m_salePrice.trimmed().isEmpty()) {
        m_priceError = QStringLiteral("El precio de venta es requerido.");
        valid = false;
    } else {
        // A price that is no number, or below zero, is never stored as 0.
        const auto price = readNumber(m_salePrice);
        if (!price || *price < 0.0 || !std::isfinite(*price)) {
            m_priceError = QStringLiteral("El precio de venta debe ser un número válido.");
            valid = false;
        }
    }
    emit formChanged();
    for (int index = 0; index < m_priceList.size(); ++index) {
        const ItemUnitType &row = m_priceList.at(index);
        if (row.status.value_or(false)
            && (!m_quantityControllers.contains(index) || !m_priceControllers.contains(index))) {
            showMessage(QStringLiteral("Verifique su listado de precios, deben estar completos"), SnackbarType::error);
            return false;
        }
    }
    return valid;
}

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
    item.description = m_description;
    item.name = m_description.isEmpty() ? QStringLiteral("N/A") : m_description;
    item.internalId = m_internalCode.isEmpty() ? std::nullopt : std::optional<QString>(m_internalCode);
    item.barcode = m_barcode;
    item.unitTypeId = unitCodeOf(selectedUnit());
    item.currencyTypeId = edited && edited->currencyTypeId ? edited->currencyTypeId : QStringLiteral("PEN");
    item.saleUnitPrice = readNumber(m_salePrice).value_or(0.0);
    item.purchaseUnitPrice = readNumber(m_purchasePrice).value_or(0.0);
    item.hasIgv = edited ? edited->hasIgv : std::optional<bool>(false);
    item.purchaseHasIgv = edited ? edited->purchaseHasIgv : std::optional<bool>(false);
    item.hasPlasticBagTaxes = edited ? edited->hasPlasticBagTaxes : std::optional<bool>(false);
    item.amountPlasticBagTaxes = edited ? edited->amountPlasticBagTaxes : std::optional<double>(0.0);
    item.saleAffectationIgvTypeId = affectationCodeOf(m_selectedSaleAffectation);
    item.purchaseAffectationIgvTypeId = affectationCodeOf(m_selectedPurchaseAffectation);
    item.categoryId = m_formCategoryId;
    item.image = image;
    item.imageMedium = imageMedium;
    // A stock field left as the form filled it keeps the stored value
    // (12.7 stays 12.7); a changed one is read as typed.
    if (edited && m_stock == m_filledStock)
        item.stock = edited->stock.value_or(0.0);
    else
        item.stock = readNumber(m_stock).value_or(0.0);
    if (edited && m_stockMin == m_filledStockMin)
        item.stockMin = edited->stockMin.value_or(0.0);
    else
        item.stockMin = readNumber(m_stockMin).value_or(0.0);
    item.active = true;
    item.status = true;
    item.isFavorite = m_isFavorite;
    item.createdAt = edited ? edited->createdAt : std::optional<DateTime>(DateTime::now());
    item.updatedAt = DateTime::now();
    const int area = int(productionAreas().indexOf(m_selectedProductionArea));
    item.productionAreaId = area <= 0 ? std::nullopt : std::optional<qint64>(area);
    item.syncStatus = QStringLiteral("SYNCED");
    item.itemUnitTypes = m_priceList;
    // The branch's warehouse: a new product gets its stock row there.
    item.warehouseId = m_items ? std::optional<qint64>(m_items->warehouseId()) : std::nullopt;
    return item;
}

void ItemFormController::saveItem()
{
    detached(saveItemAsync(), QStringLiteral("Error al guardar producto"));
}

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
        updatePriceListFromControllers();
        Item product = buildItem(std::nullopt, std::nullopt);
        const bool editing = m_isEditing;
        // The picture: a newly chosen file is copied and uploaded; an edited
        // product whose picture was not touched keeps its own.
        std::optional<QString> image;
        std::optional<QString> imageMedium;
        const QString editedMedium = m_editingItem ? m_editingItem->imageMedium.value_or(QString()) : QString();
        const bool newPicture
            = !m_selectedImage.isEmpty() && (!m_isEditing || m_selectedImage != editedMedium);
        if (newPicture) {
            imageMedium = co_await saveImageToAppDirectory(m_selectedImage);
            if (!self)
                co_return false;
            image = co_await uploadItemImage(imageMedium.value_or(m_selectedImage));
            if (!self)
                co_return false;
        } else if (m_isEditing && m_editingItem && !m_imageRemoved) {
            image = m_editingItem->image;
            imageMedium = m_editingItem->imageMedium;
        }
        product.image = image;
        product.imageMedium = imageMedium;
        if (editing)
            co_await m_repository->updateItem(product);
        else
            co_await m_repository->createItem(product);
        stored = true;
        if (!self)
            co_return true;
        co_await m_repository->refreshForItems(1, ItemsController::pageSize, std::nullopt);
        if (!self)
            co_return true;
        showMessage(editing ? QStringLiteral("Producto actualizado con éxito")
                            : QStringLiteral("Producto creado con éxito"),
                    SnackbarType::success);
        detached(startBackgroundSync(false), QStringLiteral("Error al sincronizar productos"));
        clearForm();
        if (m_timings.closeDelay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.closeDelay));
        if (!self)
            co_return true;
        closeFormRoute();
        emit saved();
    } catch (const ItemNotFoundException &error) {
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
    if (!online && !m_items->isRefreshing())
        co_return;
    co_await m_items->syncService()->startFullBackgroundSync(
        SyncService::Options::forModel(SyncService::Model::Item, m_items->searchQuery()));
}

void ItemFormController::closeFormRoute()
{
    Router &router = Router::current();
    if (router.currentRoute() == ItemsController::FormRoute)
        router.back();
}

void ItemFormController::refreshSaleScreen()
{
    detached(DataChanges::instance().changed(DataChanges::Kind::items),
             QStringLiteral("Error al refrescar el punto de venta"));
}

void ItemFormController::back()
{
    if (m_items)
        m_items->resetFilters();
    closeFormRoute();
}

// ---- picture -----------------------------------------------------------------------------

void ItemFormController::openImageSheet()
{
    if (m_imageSheetOpen)
        return;
    m_imageSheetOpen = true;
    emit imageSheetOpenChanged();
}

void ItemFormController::closeImageSheet()
{
    if (!m_imageSheetOpen)
        return;
    m_imageSheetOpen = false;
    emit imageSheetOpenChanged();
}

void ItemFormController::pickImage(int kind)
{
    closeImageSheet();
    detached(requestAndPickImage(kind == 1 ? PictureSource::Kind::Camera : PictureSource::Kind::Gallery),
             QStringLiteral("Error al obtener imagen"));
}

void ItemFormController::removeImage()
{
    m_selectedImage.clear();
    m_imageUrl.clear();
    m_imageRemoved = true;
    emit imageChanged();
}

void ItemFormController::imageLoadFailed()
{
    // The placeholder shows; the stored picture is not dropped for it.
    if (m_imageUrl.isEmpty())
        return;
    m_imageUrl.clear();
    emit imageChanged();
}

QCoro::Task<void> ItemFormController::requestAndPickImage(PictureSource::Kind kind)
{
    QPointer<ItemFormController> self(this);
    const auto source = PictureSource::current();
    const bool camera = kind == PictureSource::Kind::Camera;
    const auto permission = co_await source->requestPermission(kind);
    if (!self)
        co_return;
    if (permission == PictureSource::Permission::Granted) {
        const auto result = co_await source->pick(kind);
        if (!self)
            co_return;
        if (result.path) {
            m_selectedImage = *result.path;
            m_imageRemoved = false;
            emit imageChanged();
        } else if (!result.errorText.isEmpty()) {
            m_logger->error(QStringLiteral("Error al obtener imagen: ") + result.errorText);
            if (result.unavailable)
                showMessage(result.errorText, SnackbarType::warning);
            else
                showMessage(QStringLiteral("No se pudo obtener la imagen. Intenta de nuevo."), SnackbarType::error);
        }
        co_return;
    }
    if (permission == PictureSource::Permission::PermanentlyDenied) {
        ConfirmRequest request;
        request.title = QStringLiteral("Permiso requerido");
        request.message = camera
            ? QStringLiteral("El acceso a la cámara fue denegado permanentemente. Activa el permiso en Configuración.")
            : QStringLiteral("El acceso a la galería fue denegado permanentemente. Activa el permiso en Configuración.");
        request.confirmText = QStringLiteral("Ir a Configuración");
        request.cancelText = QStringLiteral("Cancelar");
        const bool go = co_await UiMessages::current().confirm(request);
        if (self && go)
            source->openSettings();
        co_return;
    }
    showMessage(camera ? QStringLiteral("Se necesita permiso de cámara para tomar fotos")
                       : QStringLiteral("Se necesita permiso de galería para seleccionar imágenes"),
                SnackbarType::warning);
}

QCoro::Task<std::optional<QString>> ItemFormController::saveImageToAppDirectory(QString file)
{
    const QString folder = AppPaths::documentsDir() + QStringLiteral("/items");
    if (!QDir().mkpath(folder)) {
        m_logger->error(QStringLiteral("Error al guardar la imagen: no se pudo crear ") + folder);
        co_return std::nullopt;
    }
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString target = folder + QLatin1Char('/') + QString::number(stamp) + QStringLiteral(".png");
    while (QFileInfo::exists(target))
        target = folder + QLatin1Char('/') + QString::number(++stamp) + QStringLiteral(".png");
    if (!QFile::copy(file, target)) {
        m_logger->error(QStringLiteral("Error al guardar la imagen: no se pudo copiar ") + file);
        co_return std::nullopt;
    }
    co_return target;
}

QCoro::Task<std::optional<QString>> ItemFormController::uploadItemImage(QString file)
{
    QPointer<ItemFormController> self(this);
    setUploading(true);
    std::optional<QString> name;
    try {
        const auto result = co_await m_repository->uploadImage(file);
        if (result && !result->filename.isEmpty())
            name = result->filename;
        else
            m_logger->error(QStringLiteral("Error al subir imagen: el servidor no guardó ") + file);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al subir imagen: ") + currentErrorText());
    }
    if (self)
        setUploading(false);
    co_return name;
}

// ---- barcode and category ------------------------------------------------------------------

void ItemFormController::scanBarcode()
{
    detached(scanBarcodeAsync(), QStringLiteral("Error al escanear"));
}

QCoro::Task<void> ItemFormController::scanBarcodeAsync()
{
    QPointer<ItemFormController> self(this);
    const auto code = co_await ScannerController::scan(ScannerController::Kind::Barcode);
    if (self && code && !code->isEmpty())
        setBarcode(*code);
}

void ItemFormController::chooseCategory(const QVariant &row)
{
    const QVariantMap map = row.toMap();
    const auto localId = idValue(map.value(QStringLiteral("id")));
    if (map.isEmpty() || localId.value_or(0) == 0) {
        m_formCategoryId = std::nullopt;
        m_formCategoryName = kTodos;
    } else {
        m_formCategoryId = idValue(map.value(QStringLiteral("remote_id")));
        m_formCategoryName = map.value(QStringLiteral("name")).toString();
    }
    emit formChanged();
}

void ItemFormController::openCategoryDialog()
{
    if (m_categoryDialogOpen)
        return;
    m_categoryDialogOpen = true;
    emit categoryDialogChanged();
}

void ItemFormController::closeCategoryDialog()
{
    if (!m_categoryDialogOpen)
        return;
    m_categoryDialogOpen = false;
    emit categoryDialogChanged();
}

void ItemFormController::createCategory()
{
    detached(createCategoryAsync(), QStringLiteral("Error al crear categoría"));
}

QCoro::Task<bool> ItemFormController::createCategoryAsync()
{
    QPointer<ItemFormController> self(this);
    setLoading(true);
    bool created = false;
    try {
        const Category category = CategoriesController::newCategoryNamed(m_categoryName);
        co_await m_categoryRepository->createCategory(category);
        created = true;
        if (!self)
            co_return true;
        co_await startBackgroundSync(true);
        if (!self)
            co_return true;
        showMessage(QStringLiteral("Categoría creada con éxito"), SnackbarType::success);
        // The new category becomes the product's: from the known list, else
        // from a look-up by its name.
        std::optional<Category> found;
        if (m_items) {
            for (const Category &known : m_items->categories()) {
                if (known.name == category.name) {
                    found = known;
                    break;
                }
            }
        }
        if (!found) {
            // Newest first: the new one leads the unfiltered first page.
            const auto page = co_await m_categoryRepository->getPage(1, 50, CategoryRepository::DefaultContext,
                                                                     QString());
            if (!self)
                co_return true;
            for (const Category &known : page.data) {
                if (known.name == category.name) {
                    found = known;
                    break;
                }
            }
        }
        if (found) {
            m_formCategoryId = found->remoteId;
            m_formCategoryName = found->name;
            emit formChanged();
        }
        closeCategoryDialog();
    } catch (const ApiException &error) {
        if (self) {
            m_logger->error(QStringLiteral("Error al crear categoría: ") + error.message());
            showMessage(QStringLiteral("Error: ")
                            + (error.message().isEmpty() ? QStringLiteral("Error al crear categoría") : error.message()),
                        SnackbarType::error);
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al crear categoría: ") + error);
            showMessage(QStringLiteral("Error al crear categoría: ") + error, SnackbarType::error);
        }
    }
    if (self)
        setLoading(false);
    co_return created;
}
