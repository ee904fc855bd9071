#include "layout_controller.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"

#include "remote/category_repository.h"
#include "remote/company_repository.h"
#include "remote/connectivity_service.h"
#include "remote/credential_store.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"

#include "shell/update_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFileInfo>

namespace {

LayoutController::Timings &defaultTimings()
{
    static LayoutController::Timings timings;
    return timings;
}

QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QVariantMap LayoutItem::toVariantMap() const
{
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("svgIcon"), svgIcon},
            {QStringLiteral("title"), title},
            {QStringLiteral("route"), route},
            {QStringLiteral("moduleValue"), moduleValue},
            {QStringLiteral("arguments"), arguments}};
}

LayoutController::LayoutController(QObject *parent) : QObject(parent), m_timings(defaultTimings())
{
    m_clock.setSingleShot(false);
    connect(&m_clock, &QTimer::timeout, this, &LayoutController::tick);
    m_badge.setSingleShot(true);
    connect(&m_badge, &QTimer::timeout, this, [this] {
        if (m_showSyncSuccess) {
            m_showSyncSuccess = false;
            emit syncChanged();
        }
    });
}

LayoutController::~LayoutController()
{
    onClose();
}

std::shared_ptr<LayoutController> LayoutController::ensureRegistered(const QString &route, const QVariantMap &arguments,
                                                                   const LayoutController *previous)
{
    if (!Container::isRegistered<LayoutController>()) {
        // Deleted from the event loop: the views may still hold it while
        // their page leaves, and logout drops it from inside its own work.
        std::shared_ptr<LayoutController> made(new LayoutController, [](LayoutController *c) { c->deleteLater(); });
        made->m_framedRoute = route;
        made->m_framedArguments = arguments;
        if (previous)
            made->startFrom(*previous);
        QQmlEngine::setObjectOwnership(made.get(), QQmlEngine::CppOwnership);
        Container::put(made);
        Container::addToGroup<LayoutController>(SessionGroup);
        made->onInit();
    }
    return Container::find<LayoutController>();
}

void LayoutController::startFrom(const LayoutController &previous)
{
    m_userName = previous.m_userName;
    m_userType = previous.m_userType;
    m_userModules = previous.m_userModules;
    m_companyName = previous.m_companyName;
    m_companyLogo = previous.m_companyLogo;
    m_seeded = true;
}

void LayoutController::setDefaultTimings(Timings timings)
{
    defaultTimings() = timings;
}

void LayoutController::setTimings(Timings timings)
{
    m_timings = timings;
    if (m_clock.isActive())
        m_clock.start(m_timings.clockInterval);
}

// ---- menus ----------------------------------------------------------------------

QList<LayoutItem> LayoutController::menuItems()
{
    return {
        {QStringLiteral("document_scanner"), QStringLiteral("document.svg"), QStringLiteral("Documentos"), ShowDocuments,
         QStringLiteral("documents"), {}},
        {QStringLiteral("point_of_sale"), QStringLiteral("pos.svg"), QStringLiteral("POS"), QStringLiteral("/pos"),
         QStringLiteral("pos"), {}},
        {QStringLiteral("inventory_2"), QStringLiteral("product.svg"), QStringLiteral("Productos"), ShowProducts,
         QStringLiteral("items"), {}},
        {QStringLiteral("point_of_sale_rounded"), QStringLiteral("cash.svg"), QStringLiteral("Caja"),
         QStringLiteral("/cashes"), QStringLiteral("cash"), {}},
        {QStringLiteral("settings"), QStringLiteral("configuration.svg"), QStringLiteral("Ajustes"),
         QStringLiteral("/configurations"), QStringLiteral("configuration"), {}},
    };
}

QList<LayoutItem> LayoutController::documentsMenuItems()
{
    return {
        {QStringLiteral("arrow_back_ios_new"), QString(), QStringLiteral("Regresar"), BackToHome, QString(), {}},
        {QStringLiteral("electrical_services"), QStringLiteral("receipt.svg"), QStringLiteral("C.P.E"),
         QStringLiteral("/documents"), QString(), {{QStringLiteral("mode"), QStringLiteral("electronic")}}},
        {QStringLiteral("receipt_long"), QStringLiteral("note.svg"), QStringLiteral("N. Ventas"),
         QStringLiteral("/documents"), QString(), {{QStringLiteral("mode"), QStringLiteral("notes")}}},
        {QStringLiteral("people"), QStringLiteral("user.svg"), QStringLiteral("Clientes"), QStringLiteral("/customers"),
         QString(), {}},
        {QStringLiteral("request_quote"), QStringLiteral("document.svg"), QStringLiteral("Cotizaciones"),
         QStringLiteral("/quotations"), QString(), {}},
    };
}

QList<LayoutItem> LayoutController::productsMenuItems()
{
    return {
        {QStringLiteral("arrow_back_ios_new"), QString(), QStringLiteral("Regresar"), BackToHome, QString(), {}},
        {QStringLiteral("inventory_2"), QStringLiteral("product.svg"), QStringLiteral("Productos"),
         QStringLiteral("/items"), QString(), {}},
        {QStringLiteral("category"), QStringLiteral("category.svg"), QStringLiteral("Categorías"),
         QStringLiteral("/categories"), QString(), {}},
    };
}

QVariantList LayoutController::visibleMenuItems() const
{
    QVariantList out;
    for (const LayoutItem &item : m_visible)
        out << item.toVariantMap();
    return out;
}

void LayoutController::setVisible(const QList<LayoutItem> &items)
{
    m_visible = items;
    emit visibleMenuItemsChanged();
}

void LayoutController::initializeModules()
{
    QList<LayoutItem> shown;
    for (const LayoutItem &item : menuItems()) {
        if (item.moduleValue.isEmpty() || m_userModules.contains(item.moduleValue))
            shown << item;
    }
    setVisible(shown);
}

void LayoutController::showDocumentsSidebar()
{
    setVisible(documentsMenuItems());
}

void LayoutController::showProductsSidebar()
{
    setVisible(productsMenuItems());
}

bool LayoutController::showsSubMenu() const
{
    return !m_visible.isEmpty() && m_visible.first().title == QStringLiteral("Regresar");
}

void LayoutController::setSelectedIndex(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

void LayoutController::setHoveredIndex(int index)
{
    if (m_hoveredIndex == index)
        return;
    m_hoveredIndex = index;
    emit hoveredIndexChanged();
}

void LayoutController::setCurrentModule(Module module)
{
    if (m_currentModule == module)
        return;
    m_currentModule = module;
    emit currentModuleChanged();
}

void LayoutController::closeSidebar()
{
    if (!m_isSidebarOpen)
        return;
    m_isSidebarOpen = false;
    emit isSidebarOpenChanged();
}

// ---- life cycle -----------------------------------------------------------------

void LayoutController::onInit()
{
    if (m_started)
        return;
    m_started = true;
    tick();
    m_clock.start(m_timings.clockInterval);
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty() && version != m_appVersion) {
        m_appVersion = version;
        emit appVersionChanged();
    }
    initConnectivityListener();
    initSyncListener();
    // Started from the previous main screen's controller: its user's menu
    // shows from the first frame, while the user, the grants and the
    // company are loaded anew.
    if (m_seeded) {
        initializeModules();
        showMenuOfFramedRoute();
    }
    detached(fetchCompanyData(), QStringLiteral("fetchCompanyData"));
    QPointer<LayoutController> self(this);
    auto userThenMenu = [](QPointer<LayoutController> self) -> QCoro::Task<void> {
        co_await self->fetchUserData();
        if (!self)
            co_return;
        self->showMenuOfFramedRoute();
    };
    detached(userThenMenu(self), QStringLiteral("fetchUserData"));
    auto prefs = Preferences::instance();
    m_selectedMode = int(prefs->getIntOr(QStringLiteral("selectedMode"), 1));
    m_establishmentName = prefs->getStringOr(QStringLiteral("establishmentName"), QString());
    emit preferencesLoaded();
}

void LayoutController::showMenuOfFramedRoute()
{
    if (m_framedRoute.isEmpty())
        setIndexFromRoute(Router::current().currentRoute());
    else
        setIndexFromRoute(m_framedRoute, m_framedArguments);
}

void LayoutController::onClose()
{
    m_clock.stop();
    m_badge.stop();
    if (m_connectivity)
        disconnect(m_connectivity.get(), nullptr, this, nullptr);
    if (m_sync)
        disconnect(m_sync.get(), nullptr, this, nullptr);
}

// ---- clock and greeting -----------------------------------------------------------

void LayoutController::tick()
{
    const DateTime now = DateTime::now().toLocal();
    const auto f = now.fields();
    const QString time = now.timeText();
    const QString date = two(f.day) + QLatin1Char('/') + two(f.month) + QLatin1Char('/') + QString::number(f.year);
    const bool hourChanged = m_currentHour != f.hour;
    if (time == m_currentTime && date == m_currentDate && !hourChanged)
        return;
    m_currentTime = time;
    m_currentDate = date;
    m_currentHour = f.hour;
    emit clockChanged();
    if (hourChanged)
        emit greetingChanged();
}

QString LayoutController::greetingFor(int hour)
{
    if (hour < 12)
        return QStringLiteral("Buenos días");
    if (hour < 18)
        return QStringLiteral("Buenas tardes");
    return QStringLiteral("Buenas noches");
}

QString LayoutController::fullGreetingFor(int hour, const QString &userName)
{
    constexpr int limit = 28;
    const QString prefix = greetingFor(hour) + QStringLiteral(", ");
    const QString text = prefix + userName;
    if (text.size() <= limit)
        return text;
    const int room = limit - int(prefix.size());
    if (room <= 3)
        return prefix + QStringLiteral("...");
    if (userName.size() <= room - 3)
        return prefix + userName;
    return prefix + userName.left(room - 3) + QStringLiteral("...");
}

QString LayoutController::greeting() const
{
    return greetingFor(m_currentHour >= 0 ? m_currentHour : DateTime::now().toLocal().fields().hour);
}

QString LayoutController::fullGreeting() const
{
    return fullGreetingFor(m_currentHour >= 0 ? m_currentHour : DateTime::now().toLocal().fields().hour, m_userName);
}

// ---- user and company --------------------------------------------------------------

QCoro::Task<void> LayoutController::fetchUserData()
{
    QPointer<LayoutController> self(this);
    // What is shown stays until the answer is in: the menu is never drawn
    // empty while the user is read again.
    QString name;
    QString type;
    QStringList modules;
    bool found = false;
    try {
        const QString remoteUserId = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
        if (!remoteUserId.isEmpty()) {
            bool ok = false;
            const qint64 id = remoteUserId.toLongLong(&ok);
            if (!ok)
                throw std::runtime_error("remoteUserId no es un número: " + remoteUserId.toStdString());
            auto users = Container::findOrNull<UserRepository>();
            if (!users)
                throw std::runtime_error("UserRepository no está registrado");
            const auto user = co_await users->getUserWithRelationsById(id);
            if (!self)
                co_return;
            if (user) {
                name = user->name;
                type = user->type;
                modules = co_await users->getUserModuleValues(user->id.value_or(0));
                if (!self)
                    co_return;
                found = true;
            }
        }
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al obtener datos del usuario: ") + Logger::describeCurrentException());
    }
    if (!self)
        co_return;
    m_userName = name;
    m_userType = type;
    m_userModules = modules;
    emit userChanged();
    emit greetingChanged();
    // A sub-menu (documents, products) does not depend on the grants: it
    // stays while its section shows.
    if (!found)
        setVisible({});
    else if (!showsSubMenu())
        initializeModules();
}

QCoro::Task<void> LayoutController::fetchCompanyData()
{
    QPointer<LayoutController> self(this);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            auto companies = Container::findOrNull<CompanyRepository>();
            if (!companies)
                throw std::runtime_error("CompanyRepository no está registrado");
            const auto company = co_await companies->getCompanyWithLocalLogo();
            if (!self)
                co_return;
            if (company) {
                const QString store = company->logoStore.value_or(QString());
                if (!store.isEmpty() && !store.startsWith(QStringLiteral("http")) && QFileInfo::exists(store))
                    m_companyLogo = store;
                else
                    m_companyLogo = company->logo.value_or(QString());
                m_companyName = company->name;
                emit companyChanged();
                co_return;
            }
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error al obtener datos de la compañía: ")
                                    + Logger::describeCurrentException());
        }
        co_await QCoro::sleepFor(m_timings.companyRetry);
        if (!self)
            co_return;
    }
    m_companyLogo.clear();
    m_companyName = QStringLiteral("Mi Empresa");
    emit companyChanged();
}

// ---- routes ---------------------------------------------------------------------

QString LayoutController::initialRoute() const
{
    if (m_visible.isEmpty())
        return QStringLiteral("/pos");
    for (const LayoutItem &item : m_visible)
        if (item.route == QStringLiteral("/pos"))
            return item.route;
    for (const LayoutItem &item : m_visible)
        if (item.route == QStringLiteral("/quotations"))
            return item.route;
    const QString first = m_visible.first().route;
    if (first == ShowDocuments)
        return QStringLiteral("/documents");
    if (first == ShowProducts)
        return QStringLiteral("/items");
    if (first == BackToHome)
        return QStringLiteral("/pos");
    return first;
}

QVariantMap LayoutController::initialRouteArguments() const
{
    if (initialRoute() == QStringLiteral("/documents"))
        return {{QStringLiteral("mode"), QStringLiteral("electronic")}};
    return {};
}

void LayoutController::setIndexFromRoute(const QString &route, const QVariantMap &arguments)
{
    QVariantMap args = arguments;
    if (args.isEmpty() && route == Router::current().currentRoute())
        args = Router::current().arguments();

    if (route.contains(QStringLiteral("/documents")) || route.contains(QStringLiteral("/customers"))
        || route.contains(QStringLiteral("/quotations"))) {
        if (!(showsSubMenu() && m_currentModule == Module::documents)) {
            showDocumentsSidebar();
            setCurrentModule(Module::documents);
        }
    } else if (route.contains(QStringLiteral("/items")) || route.contains(QStringLiteral("/categories"))) {
        if (!(showsSubMenu() && m_currentModule == Module::items)) {
            showProductsSidebar();
            setCurrentModule(Module::items);
        }
    } else if (showsSubMenu()) {
        initializeModules();
    }

    int found = -1;
    if (route.contains(QStringLiteral("/documents"))) {
        const bool notes = args.value(QStringLiteral("mode")).toString() == QStringLiteral("notes");
        const QString wanted = notes ? QStringLiteral("N. Ventas") : QStringLiteral("C.P.E");
        for (int i = 0; i < m_visible.size() && found < 0; ++i)
            if (m_visible[i].title == wanted)
                found = i;
    } else {
        for (int i = 0; i < m_visible.size() && found < 0; ++i) {
            const QString r = m_visible[i].route;
            if (r == BackToHome || r.startsWith(QStringLiteral("SHOW_")) || r.isEmpty())
                continue;
            if (route.contains(r))
                found = i;
        }
    }
    if (found >= 0)
        setSelectedIndex(found);
}

void LayoutController::clearPosContextAfterFrame(Module module)
{
    QTimer::singleShot(0, this, [module] {
        try {
            if (module == Module::items) {
                if (auto repo = Container::findOrNull<ItemRepository>())
                    repo->clearPosContext();
            } else if (module == Module::customers) {
                if (auto repo = Container::findOrNull<PersonRepository>())
                    repo->clearPosContext();
            } else if (module == Module::categories) {
                if (auto repo = Container::findOrNull<CategoryRepository>())
                    repo->clearPosContext();
            }
        } catch (...) {
            Logger::shared()->warning(QStringLiteral("No se pudo limpiar la búsqueda del POS"),
                                      Logger::describeCurrentException());
        }
    });
}

void LayoutController::changeSection(int index)
{
    if (index < 0 || index >= m_visible.size())
        return;
    const LayoutItem item = m_visible.at(index);
    Router &router = Router::current();

    if (item.route == BackToHome) {
        initializeModules();
        emit posResetRequested();
        if (router.currentRoute() != QStringLiteral("/pos"))
            router.offNamed(QStringLiteral("/pos"));
        int pos = 0;
        for (int i = 0; i < m_visible.size(); ++i)
            if (m_visible[i].route == QStringLiteral("/pos")) {
                pos = i;
                break;
            }
        setSelectedIndex(pos);
        setCurrentModule(Module::pos);
        closeSidebar();
        return;
    }
    if (item.route == ShowProducts) {
        showProductsSidebar();
        router.offNamed(QStringLiteral("/items"));
        setSelectedIndex(1);
        setCurrentModule(Module::items);
        clearPosContextAfterFrame(Module::items);
        closeSidebar();
        return;
    }
    if (item.route == ShowDocuments) {
        showDocumentsSidebar();
        router.offNamed(QStringLiteral("/documents"), {{QStringLiteral("mode"), QStringLiteral("electronic")}});
        setSelectedIndex(1);
        setCurrentModule(Module::documents);
        clearPosContextAfterFrame(Module::customers);
        closeSidebar();
        return;
    }
    if (index == m_selectedIndex)
        return;
    setHoveredIndex(-1);
    setSelectedIndex(index);
    closeSidebar();
    emit focusDropRequested();
    const QString &title = item.title;
    if (title == QStringLiteral("POS")) {
        setCurrentModule(Module::pos);
        emit posResetRequested();
    } else if (title == QStringLiteral("Productos")) {
        setCurrentModule(Module::items);
        clearPosContextAfterFrame(Module::items);
    } else if (title == QStringLiteral("Clientes")) {
        setCurrentModule(Module::customers);
        clearPosContextAfterFrame(Module::customers);
    } else if (title == QStringLiteral("Categorías")) {
        setCurrentModule(Module::categories);
        clearPosContextAfterFrame(Module::categories);
    } else if (title == QStringLiteral("C.P.E") || title == QStringLiteral("N. Ventas")) {
        setCurrentModule(Module::documents);
    } else if (title == QStringLiteral("Cotizaciones")) {
        setCurrentModule(Module::quotations);
    }
    router.offNamed(item.route, item.arguments);
    if (title == QStringLiteral("C.P.E") || title == QStringLiteral("N. Ventas"))
        emit documentsModeRequested(item.arguments.value(QStringLiteral("mode")).toString());
}

// ---- connectivity and synchronisation -------------------------------------------------

bool LayoutController::isConnected() const
{
    return m_connectivity && m_connectivity->isConnected();
}

void LayoutController::initConnectivityListener()
{
    if (m_connectivity)
        disconnect(m_connectivity.get(), nullptr, this, nullptr);
    m_connectivity = Container::findOrNull<ConnectivityService>();
    if (!m_connectivity)
        return;
    connect(m_connectivity.get(), &ConnectivityService::isConnectedChanged, this,
            &LayoutController::isConnectedChanged);
    connect(m_connectivity.get(), &ConnectivityService::isConnectedSettled, this,
            &LayoutController::onConnectivitySettled);
    emit isConnectedChanged();
}

void LayoutController::onConnectivitySettled(bool connected)
{
    if (m_lastConnectionStatus == connected)
        return;
    m_lastConnectionStatus = connected;
    if (connected)
        showSnackbarNow(QStringLiteral("Con conexión a internet."), SnackbarType::success);
    else
        showSnackbarNow(QStringLiteral("Sin conexión a internet."), SnackbarType::error);
}

void LayoutController::setSyncState(bool syncing, double progress)
{
    if (m_isSyncing == syncing && m_syncProgress == progress)
        return;
    m_isSyncing = syncing;
    m_syncProgress = progress;
    emit syncChanged();
}

void LayoutController::initSyncListener()
{
    m_sync = Container::findOrNull<SyncService>();
    if (!m_sync) {
        Logger::shared()->info(QStringLiteral("SyncService not found. Sync features will be disabled."));
        return;
    }
    m_syncAvailable = true;
    if (!m_sync->isInitialSync())
        setSyncState(m_sync->isSyncing(), m_sync->progress());
    emit syncChanged();
    SyncService *sync = m_sync.get();
    connect(sync, &SyncService::isSyncingChanged, this, [this, sync](bool syncing) {
        if (!sync->isInitialSync())
            setSyncState(syncing, m_syncProgress);
        if (!syncing && m_syncProgress >= 1)
            raiseSyncSuccess();
    });
    connect(sync, &SyncService::progressChanged, this, [this, sync](double progress) {
        if (sync->isInitialSync())
            return;
        setSyncState(m_isSyncing, progress);
        if (progress >= 1 && m_isSyncing) {
            QTimer::singleShot(m_timings.badgeDelay, this, [this] {
                raiseSyncSuccess();
                emit userPermissionsReloadRequested();
            });
        }
    });
    connect(sync, &SyncService::companyAndUserRefreshRequested, this, [this] {
        detached(fetchCompanyData(), QStringLiteral("fetchCompanyData"));
        detached(fetchUserData(), QStringLiteral("fetchUserData"));
    });
}

void LayoutController::raiseSyncSuccess()
{
    m_badge.stop();
    if (!m_showSyncSuccess) {
        m_showSyncSuccess = true;
        emit syncChanged();
    }
    m_badge.start(m_timings.badgeDuration);
}

void LayoutController::triggerFullSync()
{
    if (!m_sync)
        return;
    detached(runFullSync(), QStringLiteral("triggerFullSync"));
}

QCoro::Task<void> LayoutController::runFullSync()
{
    QPointer<LayoutController> self(this);
    std::shared_ptr<SyncService> sync = m_sync;
    bool failed = false;
    try {
        if (m_isSyncing) {
            co_await showCustomSnackbar(QStringLiteral("Sincronización en progreso..."), SnackbarType::info);
            co_return;
        }
        if (!m_connectivity || !m_connectivity->isConnected()) {
            co_await showCustomSnackbar(QStringLiteral("Sin conexión a internet para sincronizar"), SnackbarType::error);
            co_return;
        }
        const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Sincronizar"),
                                                            QStringLiteral("¿Desea sincronizar todos los datos?"), {},
                                                            QStringLiteral("Sincronizar"));
        if (!confirmed || !self)
            co_return;
        co_await sync->startFullBackgroundSync();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al iniciar sincronización completa: ")
                                + Logger::describeCurrentException());
        failed = true;
    }
    if (failed)
        co_await showCustomSnackbar(QStringLiteral("Error al iniciar sincronización"), SnackbarType::error);
}

// ---- user menu, help and logout ---------------------------------------------------------

void LayoutController::onUserMenuSelected(const QString &value)
{
    if (value == QStringLiteral("profile"))
        showSnackbarNow(QStringLiteral("Accediendo al perfil de usuario..."), SnackbarType::info);
    else if (value == QStringLiteral("update"))
        detached(runUpdateCheck(), QStringLiteral("checkForUpdates"));
    else if (value == QStringLiteral("version"))
        showHelp();
    else if (value == QStringLiteral("logout"))
        logout();
}

QCoro::Task<void> LayoutController::runUpdateCheck()
{
    bool failed = false;
    try {
        auto updates = Container::findOrNull<UpdateService>();
        if (!updates)
            throw std::runtime_error("UpdateService no está registrado");
        co_await updates->checkForUpdates();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al verificar actualizaciones: ")
                                + Logger::describeCurrentException());
        failed = true;
    }
    if (failed)
        co_await showCustomSnackbar(QStringLiteral("Error al verificar actualizaciones."), SnackbarType::error);
}

void LayoutController::showHelp()
{
    // The frame draws it ("Ayuda" / "Centro de ayuda abierto"), outside the
    // message queue: it is not dropped while another message shows.
    emit helpRequested();
}

void LayoutController::setLoggingOut(bool value)
{
    if (m_isLoggingOut == value)
        return;
    m_isLoggingOut = value;
    emit isLoggingOutChanged();
}

void LayoutController::logout()
{
    detached(runLogout(), QStringLiteral("logout"));
}

QCoro::Task<void> LayoutController::runLogout()
{
    QPointer<LayoutController> self(this);
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Cerrar Sesión"),
                                                        QStringLiteral("¿Está seguro de que desea cerrar sesión?"), {},
                                                        QStringLiteral("Cerrar Sesión"), QStringLiteral("#F44336"));
    if (!confirmed || !self)
        co_return;
    setLoggingOut(true);
    try {
        auto prefs = Preferences::instance();
        const qint64 mode = prefs->getIntOr(QStringLiteral("selectedMode"), 2);
        const QString subdomain = prefs->getStringOr(QStringLiteral("subdomain"), QString());
        prefs->clear();
        prefs->setInt(QStringLiteral("selectedMode"), mode);
        if (!subdomain.isEmpty())
            prefs->setString(QStringLiteral("subdomain"), subdomain);
        // A sign-out signs out: the token, the silent re-login and the
        // remembered password go with the rest of the session.
        auto credentials = CredentialStore::shared();
        credentials->clearSession();
        credentials->clearSavedPassword();
        // The pages go first, then the session's controllers: a page still
        // on screen would read a controller that is gone.
        Router::current().offAllNamed(QStringLiteral("/sign-in"));
        Container::removeGroup(SessionGroup, true);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error durante logout"), Logger::describeCurrentException());
        Router::current().offAllNamed(QStringLiteral("/sign-in"));
    }
    if (self)
        setLoggingOut(false);
}
