#include "quotation_form_controller.h"

#include "app/screen_support.h"

#include "core/data_changes.h"
#include "scanner/scanner_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "models/item2.h"
#include "models/serie.h"
#include "models/user.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "remote/quotation_repository.h"
#include "remote/serie_repository.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {

QuotationFormController::Timings g_defaultTimings;
const QString kPos = QStringLiteral("pos");

QString currentError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

QString money(double value)
{
    return QStringLiteral("S/ ") + QString::number(value, 'f', 2);
}

// A decimal as the stored snapshot writes it: 1 -> "1.0", none -> "null".
QString decimalText(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("null");
    if (std::floor(*value) == *value && std::abs(*value) < 1e15)
        return QString::number(qint64(*value)) + QStringLiteral(".0");
    return QString::number(*value, 'g', 17);
}

std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString codeOf(const Item &item)
{
    if (item.itemCode && !item.itemCode->isEmpty())
        return *item.itemCode;
    if (item.internalId && !item.internalId->isEmpty())
        return *item.internalId;
    return QStringLiteral("-");
}

QString normalisedName(const QString &name)
{
    return name.trimmed().toLower();
}

// Name and unit code of a stored line's snapshot.
struct SnapshotName {
    QString name = QStringLiteral("Item");
    QString unitCode = QStringLiteral("NIU");
};

SnapshotName nameFromMap(const QVariantMap &map, const QString &fallbackName)
{
    SnapshotName result;
    bool found = false;
    for (const char *key : {"description", "name", "full_description", "fullName", "productName"}) {
        const QVariant value = map.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull()) {
            found = true;
            if (value.typeId() == QMetaType::QString) {
                result.name = value.toString();
            } else {
                result.name = fallbackName.isEmpty() ? QStringLiteral("Item") : fallbackName;
                return result;
            }
            break;
        }
    }
    if (!found && !fallbackName.isEmpty())
        result.name = fallbackName;
    const QVariant unit = map.value(QStringLiteral("unit_type_id"));
    if (unit.isValid() && !unit.isNull())
        result.unitCode = unit.toString();
    return result;
}

SnapshotName snapshotName(const QVariant &raw)
{
    SnapshotName result;
    if (!raw.isValid() || raw.isNull())
        return result;
    if (raw.metaType() == QMetaType::fromType<Item2>()) {
        const Item2 snapshot = raw.value<Item2>();
        result.name = snapshot.description.value_or(QStringLiteral("Item"));
        result.unitCode = snapshot.unitTypeId.value_or(QStringLiteral("NIU"));
        return result;
    }
    if (raw.metaType() == QMetaType::fromType<Item>()) {
        const Item item = raw.value<Item>();
        result.name = item.name;
        result.unitCode = item.unitTypeId.value_or(QStringLiteral("NIU"));
        return result;
    }
    if (raw.typeId() == QMetaType::QVariantMap)
        return nameFromMap(raw.toMap(), QString());
    if (raw.typeId() == QMetaType::QString) {
        const QString text = raw.toString();
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        if (json.isObject())
            return nameFromMap(json.object().toVariantMap(), text);
        result.name = text;
        return result;
    }
    return result;
}

struct SnapshotUnit {
    QString code;
    QString description = QStringLiteral("Unidad");
    double factor = 1;
};

SnapshotUnit snapshotUnit(const QVariant &raw, const QString &defaultCode)
{
    SnapshotUnit unit;
    unit.code = defaultCode;
    QVariantMap map;
    if (raw.metaType() == QMetaType::fromType<Item2>()) {
        const Item2 snapshot = raw.value<Item2>();
        if (snapshot.unitTypeId && !snapshot.unitTypeId->isEmpty())
            unit.code = *snapshot.unitTypeId;
        if (snapshot.presentation) {
            if (!snapshot.presentation->description.isEmpty())
                unit.description = snapshot.presentation->description;
            bool ok = false;
            const double factor = snapshot.presentation->quantityUnit.toDouble(&ok);
            if (ok)
                unit.factor = factor;
        }
        return unit;
    }
    if (raw.typeId() == QMetaType::QVariantMap) {
        map = raw.toMap();
    } else if (raw.typeId() == QMetaType::QString) {
        const QJsonDocument json = QJsonDocument::fromJson(raw.toString().toUtf8());
        if (json.isObject())
            map = json.object().toVariantMap();
    }
    if (map.isEmpty())
        return unit;
    const QVariant code = map.value(QStringLiteral("unit_type_id"));
    if (code.isValid() && !code.isNull())
        unit.code = code.toString();
    const QVariant presentation = map.value(QStringLiteral("presentation"));
    if (presentation.typeId() == QMetaType::QVariantMap) {
        const QVariantMap p = presentation.toMap();
        const QVariant description = p.value(QStringLiteral("description"));
        if (description.isValid() && !description.isNull())
            unit.description = description.toString();
        bool ok = false;
        const double factor = p.value(QStringLiteral("quantity_unit")).toString().toDouble(&ok);
        if (ok)
            unit.factor = factor;
    }
    return unit;
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up

QuotationFormController::QuotationFormController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_categoryRepository(Container::find<CategoryRepository>()),
      m_itemRepository(Container::find<ItemRepository>()),
      m_personRepository(Container::find<PersonRepository>()),
      m_quotationRepository(Container::find<QuotationRepository>()),
      m_serieRepository(Container::findOrNull<SerieRepository>()),
      m_catalogsRepository(Container::findOrNull<CatalogsRepository>()),
      m_userRepository(Container::findOrNull<UserRepository>()),
      m_logger(Logger::shared())
{
    const QDateTime now = DateTime::now().toQDateTime();
    m_issueDate = now;
    m_validityDate = now;
    m_cart.customer = WalkInName;
    m_cart.customerNumber = WalkInNumber;
    m_cart.customerId = 1;
    m_cart.customerRemoteId = 1;
    m_cart.customerDocType = QStringLiteral("0");
    m_searchDebounce.setSingleShot(true);
    connect(&m_searchDebounce, &QTimer::timeout, this, &QuotationFormController::onSearchDebounced);
}

QuotationFormController::~QuotationFormController()
{
    onClose();
}

void QuotationFormController::setDefaultTimings(Timings timings)
{
    g_defaultTimings = timings;
}

QCoro::Task<void> QuotationFormController::onInit()
{
    QPointer<QuotationFormController> self(this);
    // The three "pos" page streams.
    m_itemsSubscription = m_itemRepository->itemsStreamForPos()->listen([self](const PageEvent<Item> &event) {
        if (!self || event.isError())
            return;
        self->m_items = event.page->data;
        self->m_totalItems = int(event.page->totalCount);
        self->m_totalPages = int((event.page->totalCount + ItemsPageSize - 1) / ItemsPageSize);
        self->m_isLoadingItems = false;
        emit self->itemsChanged();
    });
    m_categoriesSubscription =
        m_categoryRepository->categoriesStreamForPos()->listen([self](const PageEvent<Category> &event) {
            if (!self || event.isError())
                return;
            self->m_categories = event.page->data;
            emit self->categoriesChanged();
        });
    m_customersSubscription =
        m_personRepository->personsStreamForPos()->listen([self](const PageEvent<Person> &event) {
            if (!self || event.isError())
                return;
            self->m_customers = event.page->data;
            emit self->customersChanged();
        });

    m_categoryRepository->clearPosContext();
    m_itemRepository->clearContext(kPos);
    m_personRepository->clearPosContext();
    detached(m_categoryRepository->refreshForPos(CategoriesPageSize), QStringLiteral("Error cargando categorías"));
    m_currentPage = 1;
    detached(m_itemRepository->refreshForPos(1, ItemsPageSize), QStringLiteral("Error cargando productos"));
    detached(m_personRepository->refreshForPos(1), QStringLiteral("Error cargando clientes"));

    try {
        m_syncService = Container::findOrNull<SyncService>();
    } catch (...) {
        m_syncService.reset();
    }
    setShowVirtualKeyboard();

    // The walk-in customer is the person with back-office id 1; its local id
    // differs between devices.
    try {
        const std::optional<Person> walkIn = co_await m_personRepository->getByRemoteId(1);
        if (!self)
            co_return;
        if (walkIn && walkIn->id && !m_isEditMode && m_selectedCustomerId == 1
            && m_selectedCustomerName == WalkInName) {
            m_selectedCustomerId = *walkIn->id;
            m_cart.customerId = *walkIn->id;
            emit customerChanged();
        }
    } catch (...) {
    }
    if (!self)
        co_return;

    try {
        if (m_catalogsRepository) {
            const QList<QVariantMap> rows =
                co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("payment_method_types"));
            if (!self)
                co_return;
            QVariantList options;
            for (const QVariantMap &row : rows)
                options.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                                           {QStringLiteral("description"),
                                            row.value(QStringLiteral("description")).toString()}});
            m_paymentTermOptions = options;
            emit paymentTermOptionsChanged();
            emit headerChanged();
        }
    } catch (...) {
        if (self)
            m_logger->error(QStringLiteral("Error loading form catalogs: ") + currentError());
    }
    if (!self)
        co_return;
    co_await loadUserPermissions();
}

void QuotationFormController::setShowVirtualKeyboard()
{
    m_showVirtualKeyboard = Preferences::instance()->getBoolOr(QStringLiteral("showVirtualKeyboard"), true);
    emit preferencesChanged();
}

QCoro::Task<void> QuotationFormController::loadUserPermissions()
{
    QPointer<QuotationFormController> self(this);
    try {
        // A missing or unreadable user id stands for nobody: no permissions.
        const auto userId =
            wholeNumber(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
        if (!userId)
            throw AppException(QStringLiteral("remoteUserId no es un número"));
        if (!m_userRepository)
            co_return;
        const std::optional<User> user = co_await m_userRepository->getUserWithRelationsById(*userId);
        if (!self || !user)
            co_return;
        QStringList ids;
        for (const UserPermission &permission : user->permissions)
            ids << permission.permissionId;
        m_userPermissions = ids;
        m_isAdmin = user->type.toLower() == QStringLiteral("admin");
        emit permissionsChanged();
    } catch (...) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error cargando permisos de usuario"), currentError());
        m_userPermissions.clear();
        m_isAdmin = false;
        emit permissionsChanged();
    }
}

void QuotationFormController::setLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit loadingChanged();
}

void QuotationFormController::resetHeaderForCreate()
{
    m_isEditMode = false;
    m_currentQuotation.reset();
    m_quotationId.reset();
    m_quotationNumber.reset();
    m_quotationPrefix.reset();
    m_sellerId.reset();
    const QDateTime now = DateTime::now().toQDateTime();
    m_issueDate = now;
    m_validityDate = now;
    m_selectedCurrency = QStringLiteral("PEN");
    m_selectedPaymentTerm = QStringLiteral("01");
    m_deliveryDays.clear();
    m_shippingAddress.clear();
    m_accountNumber.clear();
    m_contact.clear();
    m_phone.clear();
    m_observation.clear();
    m_referentialInfo.clear();
    emit modeChanged();
    emit headerChanged();
}

QCoro::Task<void> QuotationFormController::resolveCartInitialization(QVariantMap arguments)
{
    QPointer<QuotationFormController> self(this);
    setLoading(true);
    try {
        const QString mode = arguments.value(QStringLiteral("mode")).toString();
        if (mode != QStringLiteral("edit") && mode != QStringLiteral("quotation_edit")) {
            resetHeaderForCreate();
        } else {
            m_isEditMode = true;
            emit modeChanged();
            const QVariant argument = arguments.value(QStringLiteral("quotation"));
            if (argument.isValid() && !argument.isNull()) {
                if (argument.metaType() != QMetaType::fromType<Quotation>())
                    throw AppException(QStringLiteral("Argumento de cotización no válido"));
                Quotation quotation = argument.value<Quotation>();
                if (quotation.id) {
                    try {
                        if (auto stored = co_await m_quotationRepository->getQuotationWithRelationsById(*quotation.id))
                            quotation = *stored;
                    } catch (...) {
                        if (self)
                            m_logger->error(QStringLiteral("Error reloading quotation for edit: ") + currentError());
                    }
                    if (!self)
                        co_return;
                }
                co_await loadQuotationToCart(quotation);
                if (!self)
                    co_return;
            }
            if (m_currentQuotation) {
                const Quotation &q = *m_currentQuotation;
                m_issueDate = q.dateOfIssue.toQDateTime();
                m_validityDate = q.dateOfDue ? q.dateOfDue->toQDateTime() : DateTime::now().toQDateTime();
                m_deliveryDays = q.deliveryDate.value_or(QString());
                m_selectedCurrency = q.currencyTypeId;
                m_shippingAddress = q.shippingAddress;
                m_selectedPaymentTerm = q.paymentMethodTypeId;
                m_accountNumber = q.accountNumber;
                m_sellerId = q.sellerId;
                m_contact = q.contact;
                m_phone = q.phone;
                m_observation = q.description;
                m_referentialInfo = q.referentialInformation;
                m_selectedCustomerId = q.customerId;
                m_selectedCustomerName = q.customerName.value_or(q.customer);
                m_customerSearchText = m_selectedCustomerName;
                emit headerChanged();
                emit customerChanged();
            }
        }
    } catch (...) {
        if (self)
            setLoading(false);
        throw;
    }
    setLoading(false);
}

QCoro::Task<CartItem> QuotationFormController::lineFromStored(QuotationItem line, qint64 index)
{
    QPointer<QuotationFormController> self(this);
    SnapshotName named = snapshotName(line.item);
    if ((named.name == QStringLiteral("Item") || named.name.isEmpty()) && !line.nameProductPdf.isEmpty())
        named.name = line.nameProductPdf;
    const qint64 stamp = DateTime::now().millisecondsSinceEpoch() + index;

    auto substitute = [&]() {
        Item item;
        item.id = 0;
        item.remoteId = line.remoteItemId;
        item.name = named.name;
        item.description = named.name;
        item.unitTypeId = named.unitCode;
        item.saleUnitPrice = line.unitPrice;
        item.purchaseUnitPrice = 0;
        item.saleAffectationIgvTypeId = line.affectationIgvTypeId;
        item.active = true;
        item.isFavorite = false;
        ItemUnitType unit;
        unit.description = named.unitCode;
        unit.unitTypeId = named.unitCode;
        unit.itemId = 0;
        unit.price1 = line.unitPrice;
        unit.priceDefault = 1;
        CartItem cartItem;
        cartItem.id = QString::number(stamp) + QStringLiteral("_fallback_") + QString::number(line.itemId);
        cartItem.item = item;
        cartItem.selectedUnitType = unit;
        cartItem.quantity = line.quantity;
        cartItem.unitType = QStringLiteral("und");
        cartItem.customPrice = line.unitPrice;
        cartItem.quotationItemId = line.id;
        cartItem.quotationItemRemoteId = line.remoteId;
        return cartItem;
    };

    std::optional<Item> item;
    try {
        std::optional<Item> found = co_await m_itemRepository->getItemWithUnitTypesById(line.itemId);
        if (!self)
            co_return CartItem{};
        const bool idsContradict =
            found && found->remoteId && line.remoteItemId && *found->remoteId != *line.remoteItemId;
        if (found && !idsContradict) {
            const QString itemName = normalisedName(found->name);
            const QString storedName = normalisedName(named.name);
            if (itemName.isEmpty() || storedName.isEmpty() || itemName == storedName
                || (line.remoteItemId && found->remoteId == line.remoteItemId))
                item = found;
        }
        if (!found && !idsContradict) {
            co_return substitute();
        }
        if (!item) {
            if (line.remoteItemId) {
                try {
                    std::optional<Item> byRemote = co_await m_itemRepository->getItemByRemoteId(*line.remoteItemId);
                    if (byRemote && byRemote->id)
                        item = co_await m_itemRepository->getItemWithUnitTypesById(*byRemote->id);
                } catch (...) {
                    item.reset();
                }
                if (!self)
                    co_return CartItem{};
            }
            if (!item) {
                m_logger->error(QStringLiteral("Recovery Failed: Invalidating DB item to force snapshot fallback."));
                co_return substitute();
            }
        }

        Item used = *item;
        if (named.name != QStringLiteral("Item") && !named.name.isEmpty() && named.name != used.name) {
            used.name = named.name;
            used.description = named.name;
        }
        const SnapshotUnit unitInfo = snapshotUnit(line.item, used.unitTypeId.value_or(QStringLiteral("NIU")));
        ItemUnitType unit;
        unit.description = unitInfo.description;
        unit.itemId = used.id.value_or(0);
        unit.unitTypeId = unitInfo.code;
        unit.quantityUnit = unitInfo.factor;
        unit.status = true;
        unit.price1 = line.unitPrice;
        unit.priceDefault = 1;
        CartItem cartItem;
        cartItem.id = QString::number(stamp) + QLatin1Char('_') + QString::number(used.id.value_or(0));
        cartItem.item = used;
        cartItem.selectedUnitType = unit;
        cartItem.quantity = line.quantity;
        cartItem.unitType = unitInfo.code.isEmpty() ? QStringLiteral("NIU") : unitInfo.code;
        cartItem.customPrice = line.unitPrice;
        cartItem.quotationItemId = line.id;
        cartItem.quotationItemRemoteId = line.remoteId;
        co_return cartItem;
    } catch (...) {
        m_logger->error(QStringLiteral("Error fetching item details for quotation load: ") + currentError());
    }
    co_return substitute();
}

QCoro::Task<void> QuotationFormController::loadQuotationToCart(Quotation quotation)
{
    QPointer<QuotationFormController> self(this);
    setLoading(true);
    try {
        m_currentQuotation = quotation;
        m_quotationId = quotation.id;
        m_quotationNumber = quotation.number;
        m_quotationPrefix = quotation.prefix;
        m_selectedCustomerId = quotation.customerId;
        m_cart.customer = quotation.customerName.value_or(quotation.customer);
        m_cart.customerId = quotation.customerId;
        if (quotation.customerRemoteId && *quotation.customerRemoteId > 0)
            m_cart.customerRemoteId = *quotation.customerRemoteId;
        m_selectedCustomerName = m_cart.customer;
        emit modeChanged();
        emit customerChanged();
        m_cart.items.clear();
        qint64 index = 0;
        for (const QuotationItem &line : quotation.items) {
            CartItem cartItem = co_await lineFromStored(line, index++);
            if (!self)
                co_return;
            m_cart.items.append(cartItem);
        }
        refreshLines();
    } catch (...) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error loading quotation to cart: ") + currentError());
        showSnackbarNow(QStringLiteral("Error al cargar la cotización"), SnackbarType::error);
        refreshLines();
    }
    setLoading(false);
}

void QuotationFormController::onClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_searchDebounce.stop();
    if (m_itemsSubscription && m_itemRepository)
        m_itemRepository->itemsStreamForPos()->cancel(m_itemsSubscription);
    if (m_categoriesSubscription && m_categoryRepository)
        m_categoryRepository->categoriesStreamForPos()->cancel(m_categoriesSubscription);
    if (m_customersSubscription && m_personRepository)
        m_personRepository->personsStreamForPos()->cancel(m_customersSubscription);
    m_itemsSubscription = m_categoriesSubscription = m_customersSubscription = 0;
}

// ---------------------------------------------------------------------------
// Catalogue

void QuotationFormController::reloadItems(int page)
{
    detached(m_itemRepository->refreshForPos(page, ItemsPageSize,
                                             m_searchQuery.isEmpty() ? std::nullopt
                                                                     : std::optional<QString>(m_searchQuery)),
             QStringLiteral("Error cargando productos"));
}

void QuotationFormController::setCategoryFilter()
{
    QVariant value = m_selectedCategoryId;
    for (const Category &category : m_categories) {
        if (category.id && *category.id == m_selectedCategoryId) {
            if (category.remoteId && *category.remoteId != -1)
                value = *category.remoteId;
            break;
        }
    }
    m_itemRepository->setFilterForPos(QStringLiteral("category_id"), value);
}

void QuotationFormController::onSearchChanged(const QString &text)
{
    if (m_searchQuery != text) {
        m_searchQuery = text;
        emit searchChanged();
    }
    m_searchDebounce.start(int(m_timings.searchDebounce.count()));
}

void QuotationFormController::clearSearch()
{
    onSearchChanged(QString());
}

void QuotationFormController::onSearchDebounced()
{
    m_isLoadingItems = true;
    m_currentPage = 1;
    emit itemsChanged();
    if (m_selectedCategoryId == -1)
        m_itemRepository->clearFiltersForPos();
    else
        setCategoryFilter();
    reloadItems(1);
}

void QuotationFormController::handleBarcodeScan()
{
    detached(handleBarcodeScanTask(), QStringLiteral("Error al escanear"));
}

QCoro::Task<void> QuotationFormController::handleBarcodeScanTask()
{
    QPointer<QuotationFormController> self(this);
    const std::optional<QString> code = co_await ScannerController::scan(ScannerController::Kind::Barcode);
    if (!self || !code)
        co_return;
    onSearchChanged(*code);
}

void QuotationFormController::setCategory(int id)
{
    m_selectedCategoryId = id;
    m_isLoadingItems = true;
    m_isCategorySelected = true;
    m_currentPage = 1;
    m_itemRepository->clearFiltersForPos();
    if (id == -1) {
        m_selectedCategoryName = QStringLiteral("Todas");
    } else {
        m_selectedCategoryName = QStringLiteral("Categoría");
        for (const Category &category : m_categories)
            if (category.id && *category.id == id)
                m_selectedCategoryName = category.name;
        setCategoryFilter();
    }
    emit searchChanged();
    emit itemsChanged();
    reloadItems(1);
}

void QuotationFormController::resetCategory()
{
    m_selectedCategoryId = -1;
    m_isCategorySelected = false;
    m_currentPage = 1;
    clearCategoriesSearch();
    m_itemRepository->clearFiltersForPos();
    emit searchChanged();
    emit itemsChanged();
    reloadItems(1);
}

void QuotationFormController::onCategoriesSearchChanged(const QString &text)
{
    if (text == m_categorySearchQuery)
        return;
    m_categorySearchQuery = text;
    emit categoriesChanged();
}

void QuotationFormController::clearCategoriesSearch()
{
    onCategoriesSearchChanged(QString());
}

void QuotationFormController::changePage(int page)
{
    if (page <= 0 || page > m_totalPages)
        return;
    m_currentPage = page;
    m_isLoadingItems = true;
    emit itemsChanged();
    reloadItems(page);
}

QVariantList QuotationFormController::pageButtonsFor(int currentPage, int totalPages)
{
    QVariantList buttons;
    if (totalPages < 1)
        return buttons;
    auto page = [&](int n) {
        buttons.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("page")},
                                   {QStringLiteral("page"), n},
                                   {QStringLiteral("current"), n == currentPage}});
    };
    auto gap = [&] { buttons.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("gap")}}); };
    int start = std::max(1, currentPage - 1);
    int end = start + 2;
    if (end > totalPages) {
        end = totalPages;
        start = std::max(1, totalPages - 2);
    }
    if (start > 1) {
        page(1);
        if (start > 2)
            gap();
    }
    for (int n = start; n <= end; ++n)
        page(n);
    if (end < totalPages) {
        if (end < totalPages - 1)
            gap();
        page(totalPages);
    }
    return buttons;
}

QString QuotationFormController::pictureSourceOf(const Item &item)
{
    // The product's own file on this device, else a web address. Anything
    // else (a bare file name such as the data's "imagen-no-disponible.jpg")
    // is no address the view can load: the row shows its grey square.
    const QString medium = item.imageMedium.value_or(QString());
    if (!medium.isEmpty() && !medium.startsWith(QLatin1String("http")) && QFileInfo(medium).isFile())
        return QUrl::fromLocalFile(QFileInfo(medium).absoluteFilePath()).toString();
    for (const QString &address : {medium, item.image.value_or(QString())}) {
        if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://")))
            return address;
    }
    return {};
}

QVariantList QuotationFormController::itemsList() const
{
    QVariantList rows;
    for (const Item &item : m_items) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), item.id.value_or(-1)},
            {QStringLiteral("remoteId"), item.remoteId.value_or(-1)},
            {QStringLiteral("description"), item.description.value_or(item.name)},
            {QStringLiteral("code"), codeOf(item)},
            {QStringLiteral("stockText"), item.stock ? QString::number(*item.stock, 'f', 1) : QStringLiteral("null")},
            {QStringLiteral("price"), item.saleUnitPrice},
            {QStringLiteral("priceText"), money(item.saleUnitPrice)},
            {QStringLiteral("image"), pictureSourceOf(item)}});
    }
    return rows;
}

QVariantList QuotationFormController::categoriesList() const
{
    QVariantList rows{QVariantMap{{QStringLiteral("id"), -1},
                                  {QStringLiteral("remoteId"), -1},
                                  {QStringLiteral("name"), QStringLiteral("Todas")}}};
    for (const Category &category : m_categories)
        rows.append(QVariantMap{{QStringLiteral("id"), category.id.value_or(-1)},
                                {QStringLiteral("remoteId"), category.remoteId.value_or(-1)},
                                {QStringLiteral("name"), category.name}});
    return rows;
}

QVariantList QuotationFormController::filteredCategories() const
{
    const QString needle = m_categorySearchQuery.trimmed().toLower();
    QVariantList rows;
    for (const QVariant &row : categoriesList())
        if (needle.isEmpty() || row.toMap().value(QStringLiteral("name")).toString().toLower().contains(needle))
            rows.append(row);
    return rows;
}

QCoro::Task<QList<ItemUnitType>> QuotationFormController::getUnitTypesForItem(Item item)
{
    std::optional<Item> full = co_await m_itemRepository->getItemWithUnitTypesById(item.id.value_or(0));
    co_return co_await prepareItemWithUnits(full);
}

QCoro::Task<QList<ItemUnitType>> QuotationFormController::prepareItemWithUnits(std::optional<Item> item)
{
    if (!item)
        co_return {};
    QString description = QStringLiteral("Unidad");
    if (m_catalogsRepository) {
        const QList<QVariantMap> units =
            co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("cat_unit_types"));
        for (const QVariantMap &row : units)
            if (row.value(QStringLiteral("id")).toString() == item->unitTypeId.value_or(QString()))
                description = row.value(QStringLiteral("description")).toString();
    }
    ItemUnitType base;
    base.description = description;
    base.itemId = item->id.value_or(0);
    base.unitTypeId = item->unitTypeId;
    base.quantityUnit = 1;
    base.status = true;
    base.price1 = item->saleUnitPrice;
    base.priceDefault = 1;
    QList<ItemUnitType> units{base};
    for (const ItemUnitType &unit : item->itemUnitTypes)
        if (unit.status.value_or(false))
            units.append(unit);
    co_return units;
}

void QuotationFormController::requestAddItem(qint64 itemId)
{
    for (const Item &item : m_items)
        if (item.id && *item.id == itemId) {
            detached(requestAddItemTask(item), QStringLiteral("Error al agregar producto"));
            return;
        }
}

QCoro::Task<void> QuotationFormController::requestAddItemTask(Item item)
{
    QPointer<QuotationFormController> self(this);
    const QList<ItemUnitType> units = co_await getUnitTypesForItem(item);
    if (!self || units.isEmpty())
        co_return;
    m_addDialog.open = true;
    m_addDialog.item = item;
    m_addDialog.unit = units.first();
    m_addDialog.price = units.first().price1.value_or(item.saleUnitPrice);
    emit addDialogChanged();
}

QString QuotationFormController::addDialogDescription() const
{
    if (!m_addDialog.item)
        return {};
    return m_addDialog.item->description.value_or(m_addDialog.item->name);
}

void QuotationFormController::confirmAdd(double quantity, double price)
{
    if (!m_addDialog.open || !m_addDialog.item || !m_addDialog.unit)
        return;
    const Item item = *m_addDialog.item;
    ItemUnitType unit = *m_addDialog.unit;
    m_addDialog = AddDialog{};
    emit addDialogChanged();
    // A negative price is refused; 0 stays allowed.
    if (price < 0 || quantity <= 0) {
        showSnackbarNow(QStringLiteral("Precio o cantidad no válidos"), SnackbarType::warning);
        return;
    }
    unit.price1 = price;
    addToCartWithPrice(item, unit);
    for (CartItem &line : m_cart.items) {
        if (line.item.id == item.id && line.selectedUnitType.id == unit.id) {
            line.quantity = quantity;
            line.customPrice = price;
            const QString key = quantityKey(line);
            if (m_quantityTexts.count(key))
                m_quantityTexts[key] = formatQuantity(quantity);
            break;
        }
    }
    refreshLines();
}

void QuotationFormController::cancelAdd()
{
    if (!m_addDialog.open)
        return;
    m_addDialog = AddDialog{};
    emit addDialogChanged();
}

void QuotationFormController::addToCartWithPrice(const Item &item, const ItemUnitType &unit)
{
    const double price = unit.price1.value_or(item.saleUnitPrice);
    for (int i = 0; i < m_cart.items.size(); ++i) {
        const CartItem &line = m_cart.items.at(i);
        if (line.item.id == item.id && line.selectedUnitType.id == unit.id && line.customPrice.value_or(0) == price) {
            CartItem moved = m_cart.items.takeAt(i);
            moved.quantity += 1;
            m_cart.items.prepend(moved);
            updateControllers(moved);
            refreshLines();
            return;
        }
    }
    CartItem line;
    line.id = QString::number(item.id.value_or(0)) + QLatin1Char('_')
              + QString::number(DateTime::now().millisecondsSinceEpoch() * 1000 + m_cart.items.size());
    line.item = item;
    line.selectedUnitType = unit;
    line.quantity = 1;
    line.unitType = unit.unitTypeId.value_or(QStringLiteral("NIU"));
    line.customPrice = price;
    m_cart.items.prepend(line);
    refreshLines();
}

// ---------------------------------------------------------------------------
// Lines

QString QuotationFormController::formatQuantity(double quantity)
{
    if (std::floor(quantity) == quantity && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', 15);
}

QString QuotationFormController::quantityKey(const CartItem &line)
{
    return line.id + QLatin1Char('_')
           + (line.selectedUnitType.id ? QString::number(*line.selectedUnitType.id) : QStringLiteral("null"));
}

double QuotationFormController::linePrice(const CartItem &line)
{
    if (line.customPrice)
        return *line.customPrice;
    return line.selectedUnitType.price1.value_or(0);
}

int QuotationFormController::lineIndex(const QString &lineId) const
{
    for (int i = 0; i < m_cart.items.size(); ++i)
        if (m_cart.items.at(i).id == lineId)
            return i;
    return -1;
}

void QuotationFormController::refreshLines()
{
    emit linesChanged();
}

void QuotationFormController::updateControllers(const CartItem &line)
{
    const auto found = m_quantityTexts.find(quantityKey(line));
    if (found != m_quantityTexts.end() && found->second != formatQuantity(line.quantity))
        found->second = formatQuantity(line.quantity);
}

void QuotationFormController::removeControllers(const CartItem &line)
{
    m_quantityTexts.erase(quantityKey(line));
}

QString QuotationFormController::quantityText(const QString &lineId)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return {};
    const CartItem &line = m_cart.items.at(index);
    const QString key = quantityKey(line);
    if (!m_quantityTexts.count(key))
        m_quantityTexts[key] = formatQuantity(line.quantity);
    return m_quantityTexts[key];
}

QVariantList QuotationFormController::linesList() const
{
    QVariantList rows;
    for (const CartItem &line : m_cart.items) {
        const QString unitDescription = line.selectedUnitType.description.value_or(QString());
        const auto text = m_quantityTexts.find(quantityKey(line));
        rows.append(QVariantMap{
            {QStringLiteral("id"), line.id},
            {QStringLiteral("description"), line.item.description.value_or(QString())},
            {QStringLiteral("code"), codeOf(line.item)},
            {QStringLiteral("unitDescription"), unitDescription},
            {QStringLiteral("unitTableText"), unitDescription.isEmpty() ? QStringLiteral("NIU") : unitDescription},
            {QStringLiteral("unitCardText"), unitDescription.isEmpty() ? QStringLiteral("UND") : unitDescription},
            {QStringLiteral("unitCodeText"), unitDescription.isEmpty() ? line.unitType : unitDescription},
            {QStringLiteral("quantity"), line.quantity},
            {QStringLiteral("quantityText"),
             text != m_quantityTexts.end() ? text->second : formatQuantity(line.quantity)},
            {QStringLiteral("unitPrice"), linePrice(line)},
            {QStringLiteral("unitPriceText"), money(linePrice(line))},
            {QStringLiteral("total"), line.totalPrice()},
            {QStringLiteral("totalText"), money(line.totalPrice())}});
    }
    return rows;
}

double QuotationFormController::total() const
{
    double sum = 0;
    for (const CartItem &line : m_cart.items)
        sum += line.totalPrice();
    return sum;
}

double QuotationFormController::totalTaxed() const
{
    double sum = 0;
    for (const CartItem &line : m_cart.items)
        if (line.item.saleAffectationIgvTypeId.value_or(QString()) != QStringLiteral("20"))
            sum += line.totalPrice() / (1 + IgvRate);
    return sum;
}

double QuotationFormController::totalIgv() const
{
    double sum = 0;
    for (const CartItem &line : m_cart.items)
        if (line.item.saleAffectationIgvTypeId.value_or(QString()) != QStringLiteral("20"))
            sum += line.totalPrice() - line.totalPrice() / (1 + IgvRate);
    return sum;
}

void QuotationFormController::removeFromCart(const QString &lineId)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    m_cart.items.removeAt(index);
    refreshLines();
}

void QuotationFormController::handleQuantityChangeFromWidget(const QString &lineId, const QString &text)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    QString normalised = text;
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double quantity = normalised.trimmed().toDouble(&ok);
    if (!ok)
        return;
    CartItem &line = m_cart.items[index];
    m_quantityTexts[quantityKey(line)] = text;
    if (quantity > 0) {
        line.quantity = quantity;
        refreshLines();
    } else {
        removeFromCart(lineId);
    }
}

void QuotationFormController::handlePriceTap(const QString &lineId)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    if (!canModifyPrices()) {
        showSnackbarNow(QStringLiteral("No tienes permisos para modificar precios"), SnackbarType::warning);
        return;
    }
    m_priceEditor.open = true;
    m_priceEditor.keypad = Preferences::instance()->getBoolOr(QStringLiteral("showVirtualKeyboard"), true);
    m_priceEditor.lineId = lineId;
    m_priceEditor.text = QString::number(linePrice(m_cart.items.at(index)), 'f', 2);
    emit priceEditorChanged();
}

bool QuotationFormController::applyPriceEdit(const QString &text)
{
    if (!m_priceEditor.open)
        return false;
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double price = trimmed.toDouble(&ok);
    // A comma is not a decimal point here; a negative price is refused
    // (0 stays allowed).
    if (trimmed.isEmpty() || !ok || trimmed.contains(QLatin1Char(',')) || price < 0 || !std::isfinite(price))
        return false;
    const QString lineId = m_priceEditor.lineId;
    m_priceEditor = PriceEditor{};
    emit priceEditorChanged();
    updateCartItemPrice(lineId, price);
    return true;
}

void QuotationFormController::cancelPriceEdit()
{
    if (!m_priceEditor.open)
        return;
    m_priceEditor = PriceEditor{};
    emit priceEditorChanged();
}

void QuotationFormController::updateCartItemPrice(const QString &lineId, double price)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    CartItem &line = m_cart.items[index];
    if (linePrice(line) == price)
        return;
    line.customPrice = price;
    refreshLines();
}

void QuotationFormController::changeItemUnit(const QString &lineId)
{
    detached(changeItemUnitTask(lineId), QStringLiteral("Error changing item unit"));
}

QCoro::Task<void> QuotationFormController::changeItemUnitTask(QString lineId)
{
    QPointer<QuotationFormController> self(this);
    const int index = lineIndex(lineId);
    if (index < 0)
        co_return;
    const CartItem line = m_cart.items.at(index);
    setLoading(true);
    QList<ItemUnitType> units;
    try {
        if (!line.item.id || *line.item.id <= 0)
            throw AppException(QStringLiteral("El producto no tiene id local"));
        std::optional<Item> full = co_await m_itemRepository->getItemWithUnitTypesById(*line.item.id);
        if (!self)
            co_return;
        units = co_await prepareItemWithUnits(full);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        setLoading(false);
        m_logger->error(QStringLiteral("Error changing item unit: ") + currentError());
        co_return;
    }
    setLoading(false);
    if (units.isEmpty())
        co_return;
    if (units.size() == 1) {
        updateCartItemUnit(lineId, units.first());
        co_return;
    }
    m_unitChooser.open = true;
    m_unitChooser.lineId = lineId;
    m_unitChooser.itemText = line.item.description.value_or(line.item.name);
    m_unitChooser.purchasePrice = line.item.purchaseUnitPrice;
    m_unitChooser.units = units;
    m_unitChooser.current = line.selectedUnitType;
    emit unitChooserChanged();
}

QVariantList QuotationFormController::unitChooserUnits() const
{
    QVariantList rows;
    for (const ItemUnitType &unit : m_unitChooser.units) {
        const double factor = unit.quantityUnit.value_or(1);
        rows.append(QVariantMap{
            {QStringLiteral("description"), unit.description.value_or(QString())},
            {QStringLiteral("factorText"), QString::number(factor, 'f', 2)},
            {QStringLiteral("factorWhole"), QStringLiteral("Fact: ") + QString::number(factor, 'f', 0)},
            {QStringLiteral("purchaseText"), money(m_unitChooser.purchasePrice * factor)},
            {QStringLiteral("purchaseShort"),
             QStringLiteral("PC: S/ ") + QString::number(m_unitChooser.purchasePrice, 'f', 1)},
            {QStringLiteral("priceText"), money(unit.price1.value_or(0))},
            {QStringLiteral("isCurrent"), m_unitChooser.current && m_unitChooser.current->id == unit.id}});
    }
    return rows;
}

void QuotationFormController::chooseUnit(int row)
{
    if (!m_unitChooser.open || row < 0 || row >= m_unitChooser.units.size())
        return;
    const ItemUnitType unit = m_unitChooser.units.at(row);
    const QString lineId = m_unitChooser.lineId;
    m_unitChooser = UnitChooser{};
    emit unitChooserChanged();
    updateCartItemUnit(lineId, unit);
}

void QuotationFormController::cancelUnitChoice()
{
    if (!m_unitChooser.open)
        return;
    m_unitChooser = UnitChooser{};
    emit unitChooserChanged();
}

void QuotationFormController::updateCartItemUnit(const QString &lineId, const ItemUnitType &unit)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    CartItem &line = m_cart.items[index];
    if (line.selectedUnitType.id == unit.id)
        return;
    removeControllers(line);
    line.selectedUnitType = unit;
    line.unitType = unit.unitTypeId.value_or(QStringLiteral("NIU"));
    line.customPrice = unit.price1.value_or(line.item.saleUnitPrice);
    refreshLines();
}

// ---------------------------------------------------------------------------
// Customers

void QuotationFormController::setCustomerSearchText(const QString &text)
{
    if (text == m_customerSearchText)
        return;
    m_customerSearchText = text;
    emit customerChanged();
}

void QuotationFormController::filterCustomers(const QString &text)
{
    detached(filterCustomersTask(text), QStringLiteral("Error buscando clientes"));
}

QCoro::Task<void> QuotationFormController::filterCustomersTask(QString text)
{
    m_customerSearchQuery = text;
    emit customersChanged();
    // The search is made before the co_await: a conditional that makes a
    // temporary inside a co_await expression is destroyed twice by this
    // compiler (GCC 12), which released the typed text once too often.
    std::optional<QString> search;
    if (!text.isEmpty())
        search = text;
    co_await m_personRepository->refreshForPos(1, CustomersPageSize, std::move(search));
}

QVariantList QuotationFormController::customersList() const
{
    QVariantList rows;
    for (const Person &person : m_customers)
        rows.append(QVariantMap{{QStringLiteral("id"), person.id.value_or(0)},
                                {QStringLiteral("remoteId"), person.remoteId ? QVariant(*person.remoteId) : QVariant()},
                                {QStringLiteral("name"), person.name},
                                {QStringLiteral("number"), person.number},
                                {QStringLiteral("identityDocumentTypeId"), person.identityDocumentTypeId}});
    return rows;
}

void QuotationFormController::selectCustomer(const QVariantMap &person)
{
    const qint64 id = person.value(QStringLiteral("id")).toLongLong();
    for (const Person &candidate : m_customers)
        if (candidate.id && *candidate.id == id) {
            selectCustomer(candidate);
            return;
        }
    Person chosen;
    chosen.id = id;
    const QVariant remote = person.value(QStringLiteral("remoteId"));
    if (remote.isValid() && !remote.isNull())
        chosen.remoteId = remote.toLongLong();
    chosen.name = person.value(QStringLiteral("name")).toString();
    chosen.number = person.value(QStringLiteral("number")).toString();
    chosen.identityDocumentTypeId = person.value(QStringLiteral("identityDocumentTypeId")).toString();
    selectCustomer(chosen);
}

void QuotationFormController::selectCustomer(const Person &person)
{
    m_selectedCustomerId = person.id.value_or(0);
    m_selectedCustomerName = person.name;
    m_cart.customerId = person.id.value_or(0);
    m_cart.customer = person.name;
    m_cart.customerNumber = person.number;
    m_cart.customerRemoteId = person.remoteId.value_or(1);
    m_cart.customerDocType = person.identityDocumentTypeId;
    m_customerSearchText = person.name;
    m_customerSearchQuery.clear();
    emit customerChanged();
    emit customersChanged();
}

void QuotationFormController::clearCustomer()
{
    m_selectedCustomerId = 0;
    m_selectedCustomerName.clear();
    m_customerSearchText.clear();
    emit customerChanged();
    filterCustomers(QString());
}

// ---------------------------------------------------------------------------
// Header fields

#define QUOTATION_FORM_SETTER(Name, member)                                                                            \
    void QuotationFormController::Name(const QString &value)                                                           \
    {                                                                                                                  \
        if (value == member)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit headerChanged();                                                                                          \
    }

QUOTATION_FORM_SETTER(setDeliveryDays, m_deliveryDays)
QUOTATION_FORM_SETTER(setSelectedCurrency, m_selectedCurrency)
QUOTATION_FORM_SETTER(setShippingAddress, m_shippingAddress)
QUOTATION_FORM_SETTER(setSelectedPaymentTerm, m_selectedPaymentTerm)
QUOTATION_FORM_SETTER(setAccountNumber, m_accountNumber)
QUOTATION_FORM_SETTER(setContact, m_contact)
QUOTATION_FORM_SETTER(setPhone, m_phone)
QUOTATION_FORM_SETTER(setObservation, m_observation)
QUOTATION_FORM_SETTER(setReferentialInfo, m_referentialInfo)

#undef QUOTATION_FORM_SETTER

void QuotationFormController::setIssueDate(const QDateTime &value)
{
    if (value == m_issueDate)
        return;
    m_issueDate = value;
    emit headerChanged();
}

void QuotationFormController::setValidityDate(const QDateTime &value)
{
    if (value == m_validityDate)
        return;
    m_validityDate = value;
    emit headerChanged();
}

QVariantList QuotationFormController::currencyOptions()
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("PEN")}, {QStringLiteral("description"), QStringLiteral("Soles")}},
            QVariantMap{{QStringLiteral("id"), QStringLiteral("USD")},
                        {QStringLiteral("description"), QStringLiteral("Dólares Americanos")}}};
}

bool QuotationFormController::paymentTermShown() const
{
    for (const QVariant &option : m_paymentTermOptions)
        if (option.toMap().value(QStringLiteral("id")).toString() == m_selectedPaymentTerm)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Save

Quotation QuotationFormController::buildQuotation(qint64 userId, qint64 establishmentId) const
{
    const DateTime now = DateTime::now();
    const QDateTime nowLocal = now.toQDateTime();
    const QString timeOfIssue = nowLocal.time().toString(QStringLiteral("HH:mm:ss"));
    double taxed = 0, exonerated = 0, igv = 0, sum = 0;
    QList<QuotationItem> lines;
    for (const CartItem &cartLine : m_cart.items) {
        const double p = linePrice(cartLine);
        const double q = cartLine.quantity;
        const double t = p * q;
        const bool isExonerated = cartLine.item.saleAffectationIgvTypeId.value_or(QString()) == QStringLiteral("20");
        QuotationItem line;
        line.id = cartLine.quotationItemId;
        line.remoteId = cartLine.quotationItemRemoteId;
        line.quotationId = m_quotationId.value_or(0);
        line.itemId = cartLine.item.id.value_or(0);
        line.remoteItemId = cartLine.item.remoteId;
        line.quantity = q;
        line.unitPrice = p;
        line.priceTypeId = QStringLiteral("01");
        line.syncStatus = QStringLiteral("SYNCED");
        if (isExonerated) {
            exonerated += t;
            line.unitValue = p;
            line.affectationIgvTypeId = QStringLiteral("20");
            line.totalValue = t;
        } else {
            const double b = t / (1 + IgvRate);
            taxed += b;
            igv += t - b;
            line.unitValue = p / (1 + IgvRate);
            line.affectationIgvTypeId = QStringLiteral("10");
            line.totalBaseIgv = b;
            line.percentageIgv = 18;
            line.totalIgv = t - b;
            line.totalTaxes = t - b;
            line.totalValue = b;
        }
        line.total = t;
        sum += t;

        const Item &item = cartLine.item;
        Item2 snapshot;
        snapshot.auxQuantity = q;
        snapshot.auxSaleUnitPrice = p;
        snapshot.saleUnitPrice = p;
        snapshot.unitPrice = p;
        snapshot.id = item.id.value_or(0);
        snapshot.itemId = item.id.value_or(0);
        snapshot.remoteId = item.remoteId;
        snapshot.categoryId = item.categoryId.value_or(0);
        snapshot.description = item.description.value_or(QString());
        snapshot.currencyTypeId = item.currencyTypeId.value_or(QStringLiteral("PEN"));
        snapshot.unitTypeId = cartLine.selectedUnitType.unitTypeId.value_or(cartLine.unitType);
        snapshot.saleAffectationIgvTypeId = item.saleAffectationIgvTypeId.value_or(QStringLiteral("10"));
        snapshot.purchaseAffectationIgvTypeId = item.purchaseAffectationIgvTypeId;
        snapshot.calculateQuantity = item.calculateQuantity.value_or(false);
        snapshot.hasIgv = item.hasIgv.value_or(false);
        snapshot.lotsEnabled = item.lotsEnabled.value_or(false);
        snapshot.seriesEnabled = item.seriesEnabled.value_or(false);
        if (item.amountPlasticBagTaxes)
            snapshot.amountPlasticBagTaxes = decimalText(item.amountPlasticBagTaxes);
        Presentation presentation;
        presentation.description = cartLine.selectedUnitType.description.value_or(QString());
        presentation.unitTypeId = cartLine.selectedUnitType.unitTypeId.value_or(QString());
        presentation.quantityUnit = decimalText(cartLine.selectedUnitType.quantityUnit);
        presentation.price1 = decimalText(cartLine.selectedUnitType.price1);
        presentation.price2 = decimalText(cartLine.selectedUnitType.price2);
        presentation.price3 = decimalText(cartLine.selectedUnitType.price3);
        presentation.priceDefault = 1;
        snapshot.presentation = presentation;
        line.item = QVariant::fromValue(snapshot);
        lines.append(line);
    }

    const QString customer = m_cart.customer;
    if (m_isEditMode && m_currentQuotation) {
        Quotation::Changes changes;
        changes.id = m_quotationId;
        changes.number = m_quotationNumber;
        changes.prefix = m_quotationPrefix;
        changes.customerId = m_selectedCustomerId;
        changes.customerRemoteId = m_cart.customerRemoteId;
        changes.customer = customer;
        changes.customerName = customer;
        changes.totalTaxed = taxed;
        changes.totalExonerated = exonerated;
        changes.totalIgv = igv;
        changes.totalTaxes = igv;
        changes.totalValue = taxed + exonerated;
        changes.total = sum;
        changes.items = lines;
        changes.updatedAt = now;
        changes.dateOfIssue = DateTime::fromQDateTime(m_issueDate);
        changes.dateOfDue = DateTime::fromQDateTime(m_validityDate);
        changes.currencyTypeId = m_selectedCurrency;
        changes.paymentMethodTypeId = m_selectedPaymentTerm;
        changes.shippingAddress = m_shippingAddress;
        changes.accountNumber = m_accountNumber;
        changes.contact = m_contact;
        changes.phone = m_phone;
        changes.description = m_observation;
        changes.referentialInformation = m_referentialInfo;
        if (!m_deliveryDays.isEmpty())
            changes.deliveryDate = m_deliveryDays;
        changes.sellerId = m_sellerId;
        return m_currentQuotation->copyWith(changes);
    }

    Quotation quotation;
    quotation.userId = userId;
    quotation.sellerId = m_sellerId.value_or(userId);
    quotation.establishmentId = establishmentId;
    quotation.stateTypeId = QStringLiteral("01");
    quotation.dateOfIssue = DateTime::fromQDateTime(m_issueDate);
    quotation.timeOfIssue = timeOfIssue;
    quotation.dateOfDue = DateTime::fromQDateTime(m_validityDate);
    if (!m_deliveryDays.isEmpty())
        quotation.deliveryDate = m_deliveryDays;
    quotation.customerId = m_selectedCustomerId;
    quotation.customerRemoteId = m_cart.customerRemoteId;
    quotation.customer = customer;
    quotation.customerName = customer;
    quotation.currencyTypeId = m_selectedCurrency;
    quotation.exchangeRateSale = 1;
    quotation.paymentMethodTypeId = m_selectedPaymentTerm;
    quotation.totalTaxed = taxed;
    quotation.totalExonerated = exonerated;
    quotation.totalIgv = igv;
    quotation.totalTaxes = igv;
    quotation.totalValue = taxed + exonerated;
    quotation.total = sum;
    quotation.shippingAddress = m_shippingAddress;
    quotation.accountNumber = m_accountNumber;
    quotation.contact = m_contact;
    quotation.phone = m_phone;
    quotation.description = m_observation;
    quotation.referentialInformation = m_referentialInfo;
    quotation.items = lines;
    quotation.createdAt = now;
    quotation.syncStatus = QStringLiteral("PENDING_CREATE");
    return quotation;
}

void QuotationFormController::saveQuotation()
{
    detached(saveQuotationTask(), QStringLiteral("Error saving quotation"));
}

QCoro::Task<void> QuotationFormController::saveQuotationTask()
{
    QPointer<QuotationFormController> self(this);
    if (m_cart.items.isEmpty()) {
        showSnackbarNow(QStringLiteral("Agregue al menos un producto"), SnackbarType::warning);
        co_return;
    }
    const QString walkInMessage =
        QStringLiteral("Debe seleccionar un cliente diferente a \"CLIENTES - VARIOS\" para generar la cotización");
    // No customer chosen (after the clear button) is refused as the walk-in
    // customer is.
    if (m_selectedCustomerId < 1) {
        showSnackbarNow(walkInMessage, SnackbarType::warning);
        co_return;
    }
    // The walk-in customer is the person with back-office id 1, whatever its
    // local id on this device.
    std::optional<qint64> walkInLocalId = 1;
    try {
        if (const auto walkIn = co_await m_personRepository->getByRemoteId(1))
            walkInLocalId = walkIn->id;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (m_selectedCustomerId == walkInLocalId.value_or(1)) {
        showSnackbarNow(walkInMessage, SnackbarType::warning);
        co_return;
    }
    for (const CartItem &line : m_cart.items)
        if (linePrice(line) < 0) {
            showSnackbarNow(QStringLiteral("El precio no puede ser negativo"), SnackbarType::warning);
            co_return;
        }
    if (m_quotationId && *m_quotationId > 0 && !m_isEditMode) {
        m_isEditMode = true;
        emit modeChanged();
    }
    setLoading(true);
    try {
        const auto preferences = Preferences::instance();
        const qint64 establishmentId = preferences->getIntOr(QStringLiteral("establishmentId"), 1);
        const auto userId = wholeNumber(preferences->getStringOr(QStringLiteral("remoteUserId"), QString()));
        if (!userId)
            throw AppException(QStringLiteral("No se pudo identificar al usuario"));
        Quotation quotation = buildQuotation(*userId, establishmentId);
        if (m_isEditMode) {
            if (!m_currentQuotation || !quotation.id) {
                setLoading(false);
                showSnackbarNow(QStringLiteral("Error: No se pudo identificar la cotización a editar"),
                                SnackbarType::error);
                co_return;
            }
            co_await m_quotationRepository->updateQuotation(quotation);
        } else {
            if (m_serieRepository) {
                const QList<Serie> series = co_await m_serieRepository->getSeries();
                if (!self)
                    co_return;
                for (const Serie &serie : series)
                    if (serie.documentTypeId.startsWith(QStringLiteral("COT"))) {
                        quotation.prefix = serie.number;
                        break;
                    }
            }
            co_await m_quotationRepository->createQuotation(quotation);
        }
        if (!self)
            co_return;
        if (m_syncService && connectivityOnline()) {
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Quotation));
            if (!self)
                co_return;
        }
        setLoading(false);
        closeWithResult();
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        setLoading(false);
        m_logger->error(QStringLiteral("Error saving quotation: ") + error);
        showSnackbarNow(QStringLiteral("Error: ") + error, SnackbarType::error);
    }
}

void QuotationFormController::closeWithResult()
{
    emit saved();
    detached(DataChanges::instance().changed(DataChanges::Kind::quotations),
             QStringLiteral("Error al recargar cotizaciones"));
    Router &router = Router::current();
    if (router.currentRoute() == Route)
        router.back();
}

void QuotationFormController::goBack()
{
    Router &router = Router::current();
    if (router.currentRoute() == Route)
        router.back();
}
