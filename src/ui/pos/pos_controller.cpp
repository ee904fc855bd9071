// The sale screen's controller: construction, start-up and close, the
// configuration and preference copies, the customer list of the cart
// panels and the user's permissions (the open-cash check is PosCashGate).

#include "pos_controller.h"

#include "core/data_changes.h"

#include "ui/widgets/screen_support.h"

#include "ui/widgets/frame_link.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "core/rounding_hook.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "remote/category_repository.h"
#include "remote/configuration_repository.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "remote/user_repository.h"

#include <QPointer>
#include <QCoreApplication>
#include <QTimer>


namespace {

PosController::Timings g_defaultTimings;

void logError(const QString &prefix)
{
    Logger::shared()->error(prefix + Logger::describeCurrentException());
}

} // namespace

PosController::PosController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_cartItems(new CartLinesModel(this)),
      m_items(new PosItemListModel(this)),
      m_filteredItems(new PosItemListModel(this)),
      m_favoriteItems(new PosItemListModel(this)),
      m_unitChooser(new PosUnitChooser(this)),
      m_cashGate(new PosCashGate([this] { return m_timings.cashCheckTimeout; }, this)),
      m_customerList(new PosCustomerList(this))
{
    m_searchDebounce.setSingleShot(true);
    m_favoriteSearchDebounce.setSingleShot(true);
    connect(&m_searchDebounce, &QTimer::timeout, this, &PosController::onSearchDebounced);
    connect(&m_favoriteSearchDebounce, &QTimer::timeout, this, &PosController::onFavoriteSearchDebounced);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this,
            [this] { detached(saveCartsToPrefs(), QStringLiteral("Error al guardar carritos en persistencia")); });
    // A program that quits keeps the last change of its carts.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PosController::saveNowIfPending);
    // Items and categories changed elsewhere (a sale, a form): the sections
    // reload. A cash session opened or closed: the gate checks again.
    DataChanges &changes = DataChanges::instance();
    changes.onChanged(DataChanges::Kind::items, this, [this] { return refreshAllSections(); });
    changes.onChanged(DataChanges::Kind::categories, this, [this] { return refreshCategoriesSection(); });
    changes.setOpenSessionCheck(this, [this] { return m_cashGate->recheckOpenCash(); });
}

PosController::~PosController()
{
    saveNowIfPending();
    if (m_cancelItems || m_cancelFavorites || m_cancelCategories || m_cancelCustomers)
        onClose();
}

void PosController::setDefaultTimings(Timings timings)
{
    g_defaultTimings = timings;
}

void PosController::setTimings(Timings timings)
{
    m_timings = timings;
}

std::optional<qint64> PosController::wholeNumber(const QString &text)
{
    return NumberText::parseInteger(text);
}

void PosController::installRoundingHook()
{
    QPointer<PosController> self(this);
    RoundingHook::setSource([self] { return self && self->m_roundItemTotals; });
}

void PosController::readStartPreferences()
{
    auto prefs = Preferences::instance();
    m_establishmentId = prefs->getIntOr(QStringLiteral("establishmentId"), 1);
    m_remoteUserId = prefs->getStringOr(QStringLiteral("remoteUserId"), QString());
    m_showItemQuantityInput = prefs->getBoolOr(QStringLiteral("showItemQuantityInput"), false);
    m_roundItemTotals = prefs->getBoolOr(QStringLiteral("roundItemTotals"), false);
    emit preferencesChanged();
}

QCoro::Task<void> PosController::onInit()
{
    if (m_initStarted)
        co_return;
    m_initStarted = true;
    QPointer<PosController> self(this);

    // The rounding switch that line totals read follows this controller.
    installRoundingHook();

    // The tab positions and the first list loads.
    refreshProductosTabPosition();
    auto items = Container::find<ItemRepository>();
    auto categories = Container::find<CategoryRepository>();
    auto persons = Container::find<PersonRepository>();
    {
        auto stream = items->itemsStreamForPos();
        const int id = stream->listen([self](const PageEvent<Item> &event) {
            if (self && event.page)
                self->onItemsPage(event.page->data, event.page->totalCount);
        });
        m_cancelItems = [stream, id] { stream->cancel(id); };
    }
    {
        // The favourites come through a list of their own, so a reload of
        // one list never lands in the other.
        auto stream = items->getItemsStream(ItemRepository::PosFavoritesContext);
        const int id = stream->listen([self](const PageEvent<Item> &event) {
            if (self && event.page)
                self->onFavoritesPage(event.page->data, event.page->totalCount);
        });
        m_cancelFavorites = [stream, id] { stream->cancel(id); };
    }
    {
        auto stream = categories->categoriesStreamForPos();
        const int id = stream->listen([self](const PageEvent<Category> &event) {
            if (self && event.page)
                self->onCategoriesPage(event.page->data, event.page->totalCount);
        });
        m_cancelCategories = [stream, id] { stream->cancel(id); };
    }
    {
        auto stream = persons->personsStreamForPos();
        const int id = stream->listen([self](const PageEvent<Person> &event) {
            if (self && event.page)
                self->m_customerList->onCustomersPage(event.page->data, event.page->totalCount);
        });
        m_cancelCustomers = [stream, id] { stream->cancel(id); };
    }
    // The establishment is needed by the first item load (warehouse filter).
    readStartPreferences();
    detached(firstItemLoad(), QStringLiteral("Error al refrescar items"));
    detached(categories->refreshForPos(CategoriesPageSize, 1, std::nullopt), QStringLiteral("Error al refrescar categorías"));
    detached(persons->refreshForPos(1, CustomersPageSize, std::nullopt), QStringLiteral("Error al refrescar clientes"));

    co_await loadCartsFromPrefs();
    if (!self)
        co_return;

    try {
        const auto walkIn = co_await persons->getByRemoteId(1);
        if (!self)
            co_return;
        m_defaultCustomerId = walkIn ? walkIn->id : std::nullopt;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error fetching default customer"), Logger::describeCurrentException());
    }
    if (!self)
        co_return;

    if (m_carts.isEmpty()) {
        m_carts.append(newCart(std::nullopt));
        m_currentCartIndex = 0;
        emit currentCartIndexChanged();
        emit cartsChanged();
    }
    updateCartReferences();

    detached(loadConfigurationData(), QStringLiteral("Error cargando configuraciones"));
    readStartPreferences();
    posDiestroListener();
    posSearchItemsWarehouseListener();

    co_await loadInitialFavorites();
    if (!self)
        co_return;

    // The tab shown first is opened once the view is up.
    QTimer::singleShot(0, this, [this] {
        if (m_currentTabIndex == 0)
            detached(openTab(0), QStringLiteral("Error al abrir pestaña"));
    });
    QTimer::singleShot(0, this, [] { FrameLink::screenShown(QStringLiteral("/pos")); });

    co_await m_cashGate->checkUserOpenCashStatus();
    if (!self)
        co_return;
    refreshVirtualKeyboardVisibility();
    refreshAllowSellBelowCost();
    co_await loadUserPermissionsTask();
    if (!self)
        co_return;
    m_initialized = true;
}

QCoro::Task<void> PosController::firstItemLoad()
{
    // The repository's default page; the loading flag, true from the start,
    // comes down when it ends (unless a later reload is still running).
    QPointer<PosController> self(this);
    try {
        co_await Container::find<ItemRepository>()->refreshForPos();
    } catch (...) {
        logError(QStringLiteral("Error al refrescar items: "));
    }
    if (self && m_itemRefreshCount == 0)
        setLoadingItems(false);
}

void PosController::onClose()
{
    saveNowIfPending();
    m_searchDebounce.stop();
    m_favoriteSearchDebounce.stop();
    for (auto *cancel : {&m_cancelItems, &m_cancelFavorites, &m_cancelCategories, &m_cancelCustomers}) {
        if (*cancel)
            (*cancel)();
        *cancel = nullptr;
    }
    if (auto categories = Container::findOrNull<CategoryRepository>())
        categories->clearPosContext();
    if (auto items = Container::findOrNull<ItemRepository>())
        items->clearContext(ItemRepository::PosFavoritesContext);
    disposeAllControllers();
    RoundingHook::clearSource();
}

QCoro::Task<void> PosController::loadConfigurationData()
{
    QPointer<PosController> self(this);
    try {
        auto repo = Container::find<ConfigurationRepository>();
        const auto inventory = co_await repo->getActiveInventoryConfiguration();
        if (!self)
            co_return;
        if (inventory && inventory->stockControl != m_stockControl) {
            m_stockControl = inventory->stockControl;
            emit stockControlChanged();
        }
        const auto configuration = co_await repo->getActiveConfiguration();
        if (!self)
            co_return;
        if (configuration) {
            const double taken = configuration->igvRate();
            if (!configuration->igvRateInRange()) {
                // A rate outside (0, 1) would put 0 % or more than 100 % of IGV on every sale.
                Logger::shared()->warning(QStringLiteral("Tasa de IGV de la configuración fuera de rango (")
                                          + NumberText::fromDouble(configuration->percentageIgv)
                                          + QStringLiteral("); se usa 0.18"));
            }
            if (taken != m_igvRate) {
                m_igvRate = taken;
                emit igvRateChanged();
                emit totalsChanged();
            }
        }
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        Logger::shared()->error(QStringLiteral("Error cargando configuraciones de modelo: ") + error);
        if (self)
            showSnackbarNow(QStringLiteral("Error al cargar configuraciones avanzadas: ") + error, SnackbarType::error);
    }
}

// ---- settings refresh -------------------------------------------------------------------

void PosController::posDiestroListener()
{
    m_posDiestroEnabled = Preferences::instance()->getBoolOr(QStringLiteral("POSDiestroEnabled"), true);
    emit preferencesChanged();
}

void PosController::posSearchItemsWarehouseListener()
{
    m_searchItemsWarehouse = Preferences::instance()->getBoolOr(QStringLiteral("searchItemsWarehouse"), true);
    emit preferencesChanged();
}

void PosController::refreshVirtualKeyboardVisibility()
{
    m_showVirtualKeyboard = Preferences::instance()->getBoolOr(QStringLiteral("showVirtualKeyboard"), true);
    emit preferencesChanged();
}

void PosController::refreshAllowSellBelowCost()
{
    m_allowSellBelowCost = Preferences::instance()->getBoolOr(QStringLiteral("allowSellBelowCost"), false);
    emit preferencesChanged();
}

void PosController::refreshShowItemQuantityInput()
{
    try {
        m_showItemQuantityInput = Preferences::instance()->getBoolOr(QStringLiteral("showItemQuantityInput"), false);
        emit preferencesChanged();
    } catch (...) {
        logError(QStringLiteral("Error al recargar showItemQuantityInput: "));
    }
}

void PosController::refreshRoundItemTotals()
{
    m_roundItemTotals = Preferences::instance()->getBoolOr(QStringLiteral("roundItemTotals"), false);
    emit preferencesChanged();
    refreshLines();
    calculateTotal();
}

void PosController::refreshProductosTabPosition()
{
    try {
        const int position = int(Preferences::instance()->getIntOr(QStringLiteral("productosTabPosition"), 1));
        const int taken = position == 2 ? 2 : 1;
        if (taken != m_productosTabPosition) {
            m_productosTabPosition = taken;
            emit productosTabPositionChanged();
        }
    } catch (...) {
        logError(QStringLiteral("Error al recargar productosTabPosition: "));
    }
}

// ---- permissions ------------------------------------------------------------------------

void PosController::loadUserPermissions()
{
    detached(loadUserPermissionsTask(), QStringLiteral("Error cargando permisos de usuario"));
}

QCoro::Task<void> PosController::loadUserPermissionsTask()
{
    QPointer<PosController> self(this);
    const auto userId = wholeNumber(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
    if (!userId) {
        // Without a signed-in user's id there are no permissions (never user 1's).
        if (!m_userPermissions.isEmpty()) {
            m_userPermissions.clear();
            emit userPermissionsChanged();
        }
        co_return;
    }
    try {
        const auto permissions = co_await Container::find<UserRepository>()->getUserPermissions(*userId);
        if (!self)
            co_return;
        QStringList codes;
        for (const UserPermission &permission : permissions)
            codes << permission.permissionId;
        m_userPermissions = codes;
        emit userPermissionsChanged();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error cargando permisos de usuario"), Logger::describeCurrentException());
    }
}

void PosController::goToDocuments()
{
    Router::current().offAllNamed(QStringLiteral("/documents"));
}

// ---- customers --------------------------------------------------------------------------

void PosController::selectCustomer(const Person &person)
{
    if (m_carts.isEmpty())
        return;
    Cart &cart = m_carts[m_currentCartIndex];
    cart.customer = person.name;
    cart.customerNumber = person.number;
    cart.customerId = person.id.value_or(1);
    // A customer stored here and not yet in the back office has no back-office
    // id: 0 until its push, never the walk-in customer's 1.
    cart.customerRemoteId = person.remoteId.value_or(person.id ? 0 : 1);
    cart.customerDocType = person.identityDocumentTypeId;
    setCustomerMirrors(cart);
    emit cartsChanged();
    saveSoon();
}

void PosController::selectCustomer(const QVariantMap &map)
{
    Person person;
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant remoteId = map.value(QStringLiteral("remoteId"), map.value(QStringLiteral("remote_id")));
    if (id.isValid() && !id.isNull())
        person.id = id.toLongLong();
    if (remoteId.isValid() && !remoteId.isNull())
        person.remoteId = remoteId.toLongLong();
    person.name = map.value(QStringLiteral("name")).toString();
    person.number = map.value(QStringLiteral("number")).toString();
    person.identityDocumentTypeId = map.value(QStringLiteral("identityDocumentTypeId"),
                                              map.value(QStringLiteral("identity_document_type_id")))
                                        .toString();
    selectCustomer(person);
}

void PosController::setOpenCustomerListRequest(bool value)
{
    if (value == m_openCustomerListRequest)
        return;
    m_openCustomerListRequest = value;
    emit openCustomerListRequestChanged();
}
