/*
 * Works out the server address for the stored operating mode and brings the rest of the program in
 * line with it. updateApiBaseUrl reads the mode, gets an address from the subdomain (modes 0 and
 * 2) or from the known shop server (mode 1), passes it to the providers, publishes it through the
 * properties and then registers local storage and the sync service. An empty address stops that
 * chain and clears the ready flag. Much of the work is in coroutines, so the object may be
 * destroyed during an await; QPointer guards and local copies of shared pointers deal with that.
 */
#include "app_initializer_service.h"

#include "dependency_injection.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "local/database_helper.h"
#include "models/app_environment.h"
#include "printing/printer_service.h"
#include "remote/auth_provider.h"
#include "remote/cash_api_provider.h"
#include "remote/cash_document_api_provider.h"
#include "remote/catalogs_api_provider.h"
#include "remote/category_api_provider.h"
#include "remote/company_api_provider.h"
#include "remote/configuration_api_provider.h"
#include "remote/connectivity_service.h"
#include "remote/document_api_provider.h"
#include "remote/establishment_api_provider.h"
#include "remote/item_api_provider.h"
#include "remote/person_api_provider.h"
#include "remote/quotation_api_provider.h"
#include "remote/serie_api_provider.h"
#include "remote/service_provider.h"
#include "remote/sync_service.h"
#include "remote/user_api_provider.h"
#include "server/service_discovery_service.h"

#include <QPointer>

namespace {

const QString SelectedModeKey = QStringLiteral("selectedMode");
const QString SubdomainKey = QStringLiteral("subdomain");

// Gives one provider its new address. A missing registration is thrown into the same catch as a
// failing update, so either is logged and the remaining providers are still updated.
template<typename T>
void updateProvider(const char *name, const QString &address, int mode, Logger &logger)
{
    try {
        if (!Container::isRegistered<T>())
            throw ContainerError("not registered");
        // AuthProvider takes the address alone, while the other providers also take the mode; the
        // choice is made at compile time because the two signatures differ.
        auto provider = Container::find<T>();
        if constexpr (std::is_same_v<T, AuthProvider>)
            provider->updateBaseUrl(address);
        else
            provider->updateBaseUrl(address, mode);
    } catch (...) {
        logger.error(QStringLiteral("Proveedor ") + QLatin1String(name) + QStringLiteral(" no encontrado"),
                     Logger::describeCurrentException());
    }
}

// Parameters are taken by value because they must live in the coroutine frame: the caller returns
// while the connection is still being tried. The shared pointers keep the printer service and the
// logger alive, and the QPointer turns null if the owner is destroyed.
QCoro::Task<void> connectInBackground(std::shared_ptr<PrinterService> printers, PrinterDevice device,
                                      std::shared_ptr<Logger> logger, QPointer<AppInitializerService> owner,
                                      std::function<void(const QString &, bool)> report)
{
    const bool connected = co_await printers->connect(device);
    if (connected)
        logger->info(QStringLiteral("✅ Conexión en segundo plano a la impresora exitosa."));
    else
        logger->warning(QStringLiteral("⚠️ No se pudo conectar a la impresora en segundo plano. Se intentará en la "
                                       "primera impresión."));
    // The result is logged in either case but reported only while the owner still exists.
    if (owner)
        report(device.name, connected);
}

} // namespace

// The discovery service is looked up once, here. If this object is built before
// DependencyInjection::init has registered that service, the pointer stays null and mode 1 finds
// no address.
AppInitializerService::AppInitializerService(QObject *parent)
    : QObject(parent),
      m_discovery(Container::isRegistered<ServiceDiscoveryService>() ? Container::find<ServiceDiscoveryService>()
                                                                      : nullptr),
      m_logger(Container::isRegistered<Logger>() ? Container::find<Logger>() : Logger::shared())
{
}

AppInitializerService::~AppInitializerService() = default;

QCoro::Task<void> AppInitializerService::initApp()
{
    // The remembered server must be loaded before updateApiBaseUrl, which reads it through
    // lastKnownServer in mode 1.
    if (m_discovery)
        co_await m_discovery->loadLastKnownServer();
    co_await updateApiBaseUrl();
    connectToSavedPrinter();
}

QCoro::Task<bool> AppInitializerService::updateApiBaseUrl()
{
    co_return co_await updateApiBaseUrl(ServerSearch::VerifyOnly);
}

QCoro::Task<bool> AppInitializerService::updateApiBaseUrl(ServerSearch search)
{
    QPointer<AppInitializerService> self(this);
    // A missing setting gives -1, which matches neither branch below; the address then stays empty
    // and the result is false.
    const int mode = int(Preferences::instance()->getIntOr(SelectedModeKey, -1));
    QString address;
    if (mode == 1) {
        // This await can outlast the object, so self is tested before any member is touched.
        address = co_await clientModeBaseUrl(search);
        if (!self)
            co_return false;
    } else if (mode == 0 || mode == 2) {
        address = onlineModeBaseUrl();
    }
    if (address.isEmpty()) {
        // The providers and m_currentBaseUrl keep their previous address; only the ready flag
        // tells that it no longer counts.
        clearReady();
        co_return false;
    }
    // The providers come before setBaseUrl, so a listener woken by its signals already finds them
    // pointing at the new address.
    updateAllProviders(address, mode);
    setBaseUrl(address);
    // Slots connected directly to the signals above have already run when the storage for this
    // mode is registered.
    injectLocalStorages(mode);
    co_return true;
}

// Returns an empty string when no subdomain is stored or when building the address throws;
// updateApiBaseUrl treats both as "no address".
QString AppInitializerService::onlineModeBaseUrl()
{
    try {
        const QString subdomain = Preferences::instance()->getStringOr(SubdomainKey, QString());
        if (subdomain.isEmpty())
            return {};
        return AppEnvironment(subdomain).baseApiUrl();
    } catch (...) {
        m_logger->error(QStringLiteral("Error en _getOnlineModeBaseUrl"), Logger::describeCurrentException());
        return {};
    }
}

// Tries the known server first, then, if the caller allows it, one timed scan whose result may
// need the user's consent. An empty string means that no address may be used. For example, known A
// is silent and the scan finds B: accepting stores B and returns B plus "/api/", while refusing
// puts A back and returns nothing.
QCoro::Task<QString> AppInitializerService::clientModeBaseUrl(ServerSearch search)
{
    QPointer<AppInitializerService> self(this);
    // Local copies, so that logging and discovery still work after an await during which this
    // object was destroyed.
    const auto logger = m_logger;
    const auto discovery = m_discovery;
    if (!discovery)
        co_return QString();
    try {
        const QString known = discovery->lastKnownServer();
        if (!known.isEmpty() && co_await discovery->verifyServer(known))
            co_return known + QStringLiteral("/api/");
        // Besides ending a search that was not asked for, this protects the read of m_timings
        // below, which needs the object alive after the await above.
        if (search == ServerSearch::VerifyOnly || !self)
            co_return QString();

        // Stays empty on a timeout or an error, so both end like a scan that found nothing.
        std::optional<QString> found;
        try {
            found = co_await withTimeout(discovery->discoverServer(), m_timings.quickSearchLimit);
        } catch (const TimeoutException &) {
            // A scan finishing later must not pick a server on its own.
            discovery->stopDiscovery();
        } catch (...) {
            logger->error(QStringLiteral("Error en búsqueda rápida de servidores"), Logger::describeCurrentException());
        }
        if (!found || !self)
            co_return QString();
        // When the scan finds the known server itself, no question is asked. With no known server,
        // the empty string differs from any address found, so the user is asked.
        if (*found != known) {
            const bool accepted = co_await ConfirmDialog::show(
                QStringLiteral("Servidor encontrado"),
                QStringLiteral("El servidor guardado no responde. Se encontró un servidor local en ") + *found +
                    QStringLiteral(". ¿Desea conectarse a este servidor?"),
                {}, QStringLiteral("Conectar"));
            if (!accepted) {
                // The scan remembered what it found: the user said no.
                auto preferences = Preferences::instance();
                // An empty known address means that nothing was stored before, so the key is
                // removed rather than set to an empty value.
                if (known.isEmpty())
                    preferences->remove(QLatin1String(ServiceDiscoveryService::lastKnownServerKey));
                else
                    preferences->setString(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), known);
                // The preference and the discovery service's own copy must be restored together,
                // or the refused server could be used by the next verification.
                discovery->setLastKnownServer(known);
                co_return QString();
            }
        }
        Preferences::instance()->setString(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), *found);
        discovery->setLastKnownServer(*found);
        co_return *found + QStringLiteral("/api/");
    } catch (...) {
        logger->error(QStringLiteral("Error en _getClientModeBaseUrl"), Logger::describeCurrentException());
    }
    co_return QString();
}

// A new provider that follows the stored mode has to be added here as well as in
// registerProviders; otherwise it keeps the address it was built with.
void AppInitializerService::updateAllProviders(const QString &address, int mode)
{
    Logger &log = *m_logger;
    updateProvider<AuthProvider>("AuthProvider", address, mode, log);
    updateProvider<CatalogsApiProvider>("CatalogsApiProvider", address, mode, log);
    updateProvider<ConfigurationApiProvider>("ConfigurationApiProvider", address, mode, log);
    updateProvider<ServiceProvider>("ServiceProvider", address, mode, log);
    updateProvider<CategoryApiProvider>("CategoryApiProvider", address, mode, log);
    updateProvider<PersonApiProvider>("PersonApiProvider", address, mode, log);
    updateProvider<ItemApiProvider>("ItemApiProvider", address, mode, log);
    updateProvider<ItemWarehouseApiProvider>("ItemWarehouseApiProvider", address, mode, log);
    updateProvider<CompanyApiProvider>("CompanyApiProvider", address, mode, log);
    updateProvider<EstablishmentApiProvider>("EstablishmentApiProvider", address, mode, log);
    updateProvider<SerieApiProvider>("SerieApiProvider", address, mode, log);
    updateProvider<UserApiProvider>("UserApiProvider", address, mode, log);
    updateProvider<DocumentApiProvider>("DocumentApiProvider", address, mode, log);
    updateProvider<QuotationApiProvider>("QuotationApiProvider", address, mode, log);
    updateProvider<CashApiProvider>("CashApiProvider", address, mode, log);
    updateProvider<CashDocumentApiProvider>("CashDocumentApiProvider", address, mode, log);
}

void AppInitializerService::injectLocalStorages(int mode)
{
    // The database set first, so the repositories the sync service gathers
    // are built with their local tables.
    if (mode == 0 || mode == 2)
        DependencyInjection::registerLocalStorage();
    // Mode 2 has already passed the storage step above, so the server is registered after the
    // local data sources.
    if (mode == 2)
        DependencyInjection::registerLocalServer();
    // Created once and kept across later address changes. The repositories are gathered at that
    // moment, hence the order described above.
    if (!Container::isRegistered<SyncService>()) {
        auto connectivity =
            Container::isRegistered<ConnectivityService>() ? Container::find<ConnectivityService>() : nullptr;
        auto sync = std::make_shared<SyncService>(SyncService::repositoriesFromContainer(), connectivity, m_logger);
        // Registered before onInit, so that code reached from there can already look the service
        // up.
        Container::put<SyncService>(sync);
        sync->onInit();
    }
}

QCoro::Task<bool> AppInitializerService::reconnectToServer()
{
    QPointer<AppInitializerService> self(this);
    const auto logger = m_logger;
    try {
        if (m_discovery)
            co_await m_discovery->loadLastKnownServer();
        if (!self)
            co_return false;
        // Uses the overload without arguments, so in mode 1 the remembered server is verified and
        // clientModeBaseUrl returns before its scan.
        co_return co_await updateApiBaseUrl();
    } catch (...) {
        logger->error(QStringLiteral("Error en reconnectToServer"), Logger::describeCurrentException());
    }
    co_return false;
}

// Returns at once; the outcome arrives later through savedPrinterReconnectFinished. With no saved
// printer, nothing is started and no signal follows.
void AppInitializerService::connectToSavedPrinter()
{
    try {
        const auto device = PrinterService::loadSelectedPrinter(*Preferences::instance(),
                                                                PrinterService::SavedPrinterReader::Startup);
        if (!device)
            return;
        // PrinterService is registered as the last step of DependencyInjection::init, so this
        // look-up relies on init having finished.
        auto printers = Container::find<PrinterService>();
        QPointer<AppInitializerService> self(this);
        // The catch below covers the look-ups made here; a failure after the coroutine has
        // suspended cannot reach it, so detached receives its own message.
        detached(connectInBackground(printers, *device, m_logger, self,
                                     [self](const QString &name, bool connected) {
                                         if (self)
                                             emit self->savedPrinterReconnectFinished(name, connected);
                                     }),
                 QStringLiteral("Error al reconectar la impresora en segundo plano"));
    } catch (...) {
        m_logger->error(QStringLiteral("Error al reconectar la impresora en segundo plano"),
                        Logger::describeCurrentException());
    }
}

// Both signals are emitted even when the address is unchanged. During currentBaseUrlChanged the
// ready flag still has its earlier value, so code that needs both should wait for
// baseUrlReadyChanged.
void AppInitializerService::setBaseUrl(const QString &address)
{
    m_currentBaseUrl = address;
    emit currentBaseUrlChanged();
    m_baseUrlReady = true;
    emit baseUrlReadyChanged();
}

void AppInitializerService::clearReady()
{
    m_baseUrlReady = false;
    emit baseUrlReadyChanged();
}
