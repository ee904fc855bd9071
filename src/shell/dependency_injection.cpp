/*
 * Fills the container with the program's shared services at start-up and adds the local database
 * and the shop server when the mode calls for them. init checks the installed version, then
 * registers providers, storage (modes 0 and 2), repositories and the server (mode 2), in that
 * order. Repositories are built lazily and pick up whatever local tables exist at that moment.
 * registerLocalStorage and registerLocalServer can also be called later, when the mode changes,
 * and do nothing if their service is already registered. The connectivity source and the server
 * settings are process-wide values that must be set before the services using them are built.
 */
#include "dependency_injection.h"

#include "update_service.h"
#include "window_service.h"
#include "windows_tray_service.h"

#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "local/cash_document_local_data_source.h"
#include "local/cash_local_data_source.h"
#include "local/catalog_local_data_sources.h"
#include "local/category_local_data_source.h"
#include "local/company_local_data_source.h"
#include "local/configuration_local_data_source.h"
#include "local/database_helper.h"
#include "local/document_local_data_source.h"
#include "local/establishment_local_data_source.h"
#include "local/item_local_data_source.h"
#include "local/item_warehouse_local_data_source.h"
#include "local/local_data_sources.h"
#include "local/person_local_data_source.h"
#include "local/quotation_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/user_local_data_source.h"
#include "models/app_environment.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"
#include "remote/auth_provider.h"
#include "remote/auth_repository.h"
#include "remote/cash_api_provider.h"
#include "remote/cash_document_api_provider.h"
#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "remote/category_api_provider.h"
#include "remote/category_repository.h"
#include "remote/company_api_provider.h"
#include "remote/company_repository.h"
#include "remote/configuration_api_provider.h"
#include "remote/configuration_repository.h"
#include "remote/connectivity_service.h"
#include "remote/document_api_provider.h"
#include "remote/document_repository.h"
#include "remote/establishment_api_provider.h"
#include "remote/establishment_repository.h"
#include "remote/item_api_provider.h"
#include "remote/item_repository.h"
#include "remote/person_api_provider.h"
#include "remote/person_repository.h"
#include "remote/quotation_api_provider.h"
#include "remote/quotation_repository.h"
#include "remote/serie_api_provider.h"
#include "remote/serie_repository.h"
#include "remote/service_provider.h"
#include "remote/user_api_provider.h"
#include "remote/user_repository.h"
#include "server/local_server_service.h"
#include "server/server_routes.h"
#include "server/service_discovery_service.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Read when registerLocalServer builds the server; a change made after that does not reach the
// existing server from here.
DependencyInjection::LocalServerSettings serverSettings;

// Holds the factory in a function-local static, so it is constructed at first use and does not
// depend on the initialisation order of other globals. It starts empty, which init's connectivity
// factory handles.
DependencyInjection::ConnectivitySourceFactory &connectivitySource()
{
    static DependencyInjection::ConnectivitySourceFactory factory;
    return factory;
}

void console(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// The registered instance, or null (a repository built in mode 1 or before
// the mode was chosen has no local table).
template<typename T>
std::shared_ptr<T> ifRegistered()
{
    return Container::isRegistered<T>() ? Container::find<T>() : nullptr;
}

// A repository over its provider and the local tables it reads, where the
// database set is registered (none on a client device).
template<typename Repository, typename Provider, typename... LocalTables>
void putRepository()
{
    // The pack expands to one constructor argument for each local table, in template order.
    // ConfigurationRepository, for example, receives its provider, then
    // ConfigurationLocalDataSource, then InventoryConfigurationLocalDataSource, each null if not
    // registered. The order of the template arguments must therefore match the constructor.
    Container::lazyPutRecreatable<Repository>(
        [] { return std::make_shared<Repository>(Container::find<Provider>(), ifRegistered<LocalTables>()...); });
}

template<typename P>
void putProvider(const QString &apiUrl)
{
    Container::putPermanent<P>(std::make_shared<P>(apiUrl));
}

// Registers the HTTP providers with their starting address. They are registered in each mode;
// AppInitializerService::updateAllProviders later moves these same instances to another address,
// so the two lists must stay in step.
void registerProviders(const QString &subdomain, const QString &apiUrl)
{
    // AuthProvider is built from the subdomain, unlike the others, which take the full API
    // address.
    Container::putPermanent<AuthProvider>(std::make_shared<AuthProvider>(subdomain));
    putProvider<CatalogsApiProvider>(apiUrl);
    putProvider<ConfigurationApiProvider>(apiUrl);
    putProvider<ServiceProvider>(apiUrl);
    putProvider<CategoryApiProvider>(apiUrl);
    putProvider<PersonApiProvider>(apiUrl);
    putProvider<ItemApiProvider>(apiUrl);
    putProvider<ItemWarehouseApiProvider>(apiUrl);
    putProvider<CompanyApiProvider>(apiUrl);
    putProvider<EstablishmentApiProvider>(apiUrl);
    putProvider<SerieApiProvider>(apiUrl);
    putProvider<UserApiProvider>(apiUrl);
    putProvider<DocumentApiProvider>(apiUrl);
    putProvider<QuotationApiProvider>(apiUrl);
    putProvider<CashApiProvider>(apiUrl);
    putProvider<CashDocumentApiProvider>(apiUrl);
}

// Repositories look their local tables up when they are built: one first
// looked up after the database set was registered gets them.
void registerRepositories()
{
    // This repository and ServiceRepository take no local table, so rebuildRepositories has no
    // need to drop them.
    Container::lazyPutRecreatable<AuthRepository>(
        [] { return std::make_shared<AuthRepository>(Container::find<AuthProvider>()); });
    putRepository<CatalogsRepository, CatalogsApiProvider, CatIdentityDocumentTypesLocalDataSource>();
    putRepository<ConfigurationRepository, ConfigurationApiProvider, ConfigurationLocalDataSource,
                  InventoryConfigurationLocalDataSource>();
    Container::lazyPutRecreatable<ServiceRepository>(
        [] { return std::make_shared<ServiceRepository>(Container::find<ServiceProvider>()); });
    putRepository<CategoryRepository, CategoryApiProvider, CategoryLocalDataSource>();
    putRepository<PersonRepository, PersonApiProvider, PersonLocalDataSource>();
    putRepository<ItemRepository, ItemApiProvider, ItemLocalDataSource>();
    putRepository<ItemWarehouseRepository, ItemWarehouseApiProvider, ItemWarehouseLocalDataSource>();
    putRepository<CompanyRepository, CompanyApiProvider, CompanyLocalDataSource>();
    // The branches' own table exists only where the database does: a client
    // device never creates master.db for it.
    putRepository<EstablishmentRepository, EstablishmentApiProvider, EstablishmentLocalDataSource>();
    putRepository<SerieRepository, SerieApiProvider, SerieLocalDataSource>();
    putRepository<UserRepository, UserApiProvider, UserLocalDataSource>();
    putRepository<CashDocumentRepository, CashDocumentApiProvider, CashDocumentLocalDataSource, CashLocalDataSource,
                  DocumentLocalDataSource>();
    // Written out because its last argument is another repository, which putRepository cannot
    // supply: that one is looked up with find and built on demand, while the local table may be
    // null.
    Container::lazyPutRecreatable<DocumentRepository>([] {
        return std::make_shared<DocumentRepository>(Container::find<DocumentApiProvider>(),
                                                    ifRegistered<DocumentLocalDataSource>(),
                                                    Container::find<CashDocumentRepository>());
    });
    putRepository<QuotationRepository, QuotationApiProvider, QuotationLocalDataSource>();
    // Also written out by hand, since it needs ConnectivityService; building this repository can
    // therefore be what first creates that service.
    Container::lazyPutRecreatable<CashRepository>([] {
        return std::make_shared<CashRepository>(Container::find<CashApiProvider>(), ifRegistered<CashLocalDataSource>(),
                                                Container::find<ConnectivityService>());
    });
}

// Repositories built before the database set existed went over HTTP alone;
// dropping their instances makes the next look-up build them with it.
void rebuildRepositories()
{
    // The list must name each repository that takes a local table; one left out would go on
    // working over HTTP alone. Code that already holds an old shared pointer keeps the old
    // instance until it looks the repository up again.
    Container::remove<CatalogsRepository>();
    Container::remove<ConfigurationRepository>();
    Container::remove<CategoryRepository>();
    Container::remove<PersonRepository>();
    Container::remove<ItemRepository>();
    Container::remove<ItemWarehouseRepository>();
    Container::remove<CompanyRepository>();
    Container::remove<EstablishmentRepository>();
    Container::remove<SerieRepository>();
    Container::remove<UserRepository>();
    // DocumentRepository keeps the CashDocumentRepository it was built with, so both are dropped;
    // removing just the second would leave the first tied to the old instance.
    Container::remove<DocumentRepository>();
    Container::remove<CashDocumentRepository>();
    Container::remove<QuotationRepository>();
    Container::remove<CashRepository>();
}

} // namespace

void DependencyInjection::setConnectivitySource(ConnectivitySourceFactory factory)
{
    // Takes effect if called before the first look-up of ConnectivityService, because the factory
    // is read at that point.
    connectivitySource() = std::move(factory);
}

void DependencyInjection::setLocalServerSettings(const LocalServerSettings &settings)
{
    serverSettings = settings;
}

DependencyInjection::LocalServerSettings DependencyInjection::localServerSettings()
{
    return serverSettings;
}

// Deletes the local database when the program's version has changed and no unsent rows remain;
// returns true only if it did. With "1.2" stored, "1.3" running and nothing pending, the file is
// deleted and "1.3" is stored. With pending rows the file is kept, yet "1.3" is still stored, so
// the next start sees no change.
bool DependencyInjection::checkInstalledVersion()
{
    const auto logger = Logger::shared();
    try {
        const auto preferences = Preferences::instance();
        const QString running = QCoreApplication::applicationVersion();
        const QString stored = preferences->getStringOr(QStringLiteral("last_installed_version"), QString());
        bool deleted = false;
        // An empty stored version means that no earlier run was recorded, so an existing database
        // is left alone.
        if (!stored.isEmpty() && stored != running && DatabaseHelper::databaseExists()) {
            // Opening an existing file to look for unsent rows creates
            // nothing; a file that cannot be read is kept.
            bool pending = true;
            try {
                pending = DatabaseHelper::instance().hasPendingSync();
            } catch (...) {
                logger->warning(QStringLiteral("No se pudo revisar la sincronización pendiente: "),
                                Logger::describeCurrentException());
            }
            // The pending check may have opened the file, so it is closed before the deletion; it
            // is closed when the file is kept as well.
            DatabaseHelper::instance().closeDatabase();
            if (pending) {
                logger->warning(QStringLiteral("Nueva versión detectada (") + running +
                                QStringLiteral("), pero hay registros pendientes de sincronizar: se conserva la "
                                               "base de datos."));
            } else {
                console(QStringLiteral("🚀 Nueva versión detectada (") + running +
                        QStringLiteral("). Borrando base de datos antigua..."));
                DatabaseHelper::deleteDatabase();
                deleted = true;
            }
        }
        // Reached only if the steps above did not throw. After a failed deletion the old version
        // stays stored, and the next start tries again.
        preferences->setString(QStringLiteral("last_installed_version"), running);
        return deleted;
    } catch (...) {
        console(QStringLiteral("⚠️ Error verificando versión para borrado de DB: ") + Logger::describeCurrentException());
        return false;
    }
}

// Returns true if this call registered the storage and false if it was there already. The
// registration of DatabaseHelper serves as the marker, so repeated calls leave the existing data
// sources and repositories alone.
bool DependencyInjection::registerLocalStorage()
{
    if (Container::isRegistered<DatabaseHelper>())
        return false;
    // The process-wide helper is not the container's to delete.
    Container::put<DatabaseHelper>(std::shared_ptr<DatabaseHelper>(&DatabaseHelper::instance(), [](DatabaseHelper *) {}));
    // Built at their first look-up: registering opens nothing.
    registerLocalDataSources();
    // The provider is a long-lived instance that repository rebuilding does not replace, so it is
    // handed the user table directly. In init this works because the providers are registered
    // first.
    if (Container::isRegistered<AuthProvider>())
        Container::find<AuthProvider>()->setUserLocalDataSource(Container::find<UserLocalDataSource>());
    // Comes after the data sources are registered, so that a repository built from here on finds
    // its tables. During init the repositories are not registered yet, and these removals then
    // have nothing to drop.
    rebuildRepositories();
    return true;
}

void DependencyInjection::registerLocalServer()
{
    // Keeps a second call from installing the routes again or replacing the server.
    if (Container::isRegistered<LocalServerService>())
        return;
    // The routes are installed before the server object is created and registered.
    installServerRoutes();
    auto server = std::make_shared<LocalServerService>(serverSettings.port);
    server->setListenAddress(serverSettings.listenAddress);
    Container::put<LocalServerService>(server);
}

// Runs once at start-up. The order matters: the version check may delete the database, so it comes
// before anything registers or opens the storage.
QCoro::Task<void> DependencyInjection::init()
{
    auto preferences = Preferences::instance();
    if (!Container::isRegistered<Logger>())
        Container::put<Logger>(Logger::shared());

    checkInstalledVersion();

    const int mode = int(preferences->getIntOr(QStringLiteral("selectedMode"), -1));
    QString subdomain = preferences->getStringOr(QStringLiteral("subdomain"), QString());
    // The default is used for this run and is not written back to the preferences, so code that
    // reads the stored subdomain itself still finds it missing.
    if (subdomain.isEmpty())
        subdomain = InstallationSettings::instance()->defaultSubdomain();
    const AppEnvironment environment(subdomain);
    const QString apiUrl = environment.baseApiUrl();

    Container::lazyPutRecreatable<PdfService>([] { return std::make_shared<PdfService>(); });
    Container::lazyPut<ConnectivityService>([] {
        // The source is read inside the factory, at the first look-up, which leaves time to set it
        // after init has begun. With no source set, the service is built with null.
        const ConnectivitySourceFactory &source = connectivitySource();
        auto connectivity = std::make_shared<ConnectivityService>(source ? source() : nullptr);
        connectivity->onInit();
        return connectivity;
    });
    Container::put<ServiceDiscoveryService>(std::make_shared<ServiceDiscoveryService>());
    Container::lazyPut<UpdateService>([] { return std::make_shared<UpdateService>(); });

    // Must precede registerLocalStorage, which passes the user table to AuthProvider only if that
    // provider is already registered.
    registerProviders(subdomain, apiUrl);
    if (mode == 0 || mode == 2)
        registerLocalStorage();
    registerRepositories();
    if (mode == 2)
        registerLocalServer();

    if (!Container::isRegistered<WindowService>())
        Container::put<WindowService>(std::make_shared<WindowService>());
    // init can suspend here, and PrinterService is registered only after it resumes; callers that
    // need the printer have to await init.
    co_await WindowsTrayService::init();
    Container::lazyPutRecreatable<PrinterService>([] { return std::make_shared<PrinterService>(); });
}

