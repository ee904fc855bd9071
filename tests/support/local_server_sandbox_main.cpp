// A shop server to try by hand, from client devices' test builds or from
// benchmarks: the local server of a desktop in server mode, headless, over the
// database of a folder, on 127.0.0.1 only.
//
//   local-server-sandbox --data <carpeta> --port <puerto> [--seed [--items N]] [--request-seconds S]
//
// The folder is the application root: database, preferences, installation
// settings and the tokens' signing key (kept in a file there that only its
// owner may read, so tokens stay valid from one run to the next). --seed
// fills an empty database with a sample shop (the catalogues and customers of
// the sample back office, stored as a first download stores them, so the
// walk-in customer is the one of back-office id 1) and an administrator
// whose e-mail and password are printed once ("usuario: ... clave: ...");
// --items N adds N more products in one transaction. --request-seconds S gives
// a request S seconds to arrive whole instead of 30. Once the server answers it prints
// "listening on <port>"; SIGINT or SIGTERM stop it cleanly. Log lines go to
// standard error.

#include "backoffice_double.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "remote/catalogs_repository.h"
#include "remote/credential_store.h"
#include "local/category_local_data_source.h"
#include "local/company_local_data_source.h"
#include "local/configuration_local_data_source.h"
#include "local/database_helper.h"
#include "local/establishment_local_data_source.h"
#include "local/item_local_data_source.h"
#include "local/local_data_sources.h"
#include "local/person_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "local/user_local_data_source.h"
#include "server/local_server_service.h"
#include "models/category.h"
#include "models/company.h"
#include "models/configuration.h"
#include "models/inventory_configuration.h"
#include "models/module.h"
#include "models/module_user.h"
#include "models/establishment.h"
#include "models/item.h"
#include "models/person.h"
#include "models/serie.h"
#include "models/user.h"
#include "remote/password_hash.h"
#include "server/server_routes.h"

#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int UsageExit = 2;

const char Usage[] = "Uso: local-server-sandbox --data <carpeta> --port <puerto> [--seed [--items N]]"
                     " [--request-seconds S]\n"
                     "  --data <carpeta>  carpeta de la aplicación (base de datos, preferencias, clave de firma)\n"
                     "  --port <puerto>   puerto en 127.0.0.1 (0: uno libre cualquiera)\n"
                     "  --seed            siembra una tienda de ejemplo y un administrador (solo en una base vacía)\n"
                     "  --items N         con --seed: N productos más, en una sola transacción\n"
                     "  --request-seconds S  segundos para que una solicitud llegue completa (30)\n";

int usage(const char *problem)
{
    std::fprintf(stderr, "Error: %s\n%s", problem, Usage);
    return UsageExit;
}

struct Options {
    QString data;
    int port = -1;
    bool seed = false;
    int items = 0;
    int requestSeconds = 0;
};

// Nothing on error: the caller prints the usage.
std::optional<Options> parseArguments(const QStringList &args, const char **problem)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--seed")) {
            o.seed = true;
        } else if (a == QLatin1String("--data") && hasValue) {
            o.data = args.at(++i);
        } else if (a == QLatin1String("--port") && hasValue) {
            bool ok = false;
            o.port = args.at(++i).toInt(&ok);
            if (!ok || o.port < 0 || o.port > 65535) {
                *problem = "el puerto debe ser un número entre 0 y 65535";
                return std::nullopt;
            }
        } else if (a == QLatin1String("--request-seconds") && hasValue) {
            bool ok = false;
            o.requestSeconds = args.at(++i).toInt(&ok);
            if (!ok || o.requestSeconds < 1) {
                *problem = "--request-seconds debe ser un número entero positivo";
                return std::nullopt;
            }
        } else if (a == QLatin1String("--items") && hasValue) {
            bool ok = false;
            o.items = args.at(++i).toInt(&ok);
            if (!ok || o.items < 0) {
                *problem = "--items debe ser un número entero no negativo";
                return std::nullopt;
            }
        } else {
            *problem = "argumento desconocido o sin valor";
            return std::nullopt;
        }
    }
    if (o.data.isEmpty()) {
        *problem = "falta --data";
        return std::nullopt;
    }
    if (o.port < 0) {
        *problem = "falta --port";
        return std::nullopt;
    }
    if (o.items > 0 && !o.seed) {
        *problem = "--items solo se admite con --seed";
        return std::nullopt;
    }
    return o;
}

// ---- sample shop --------------------------------------------------------------

QString randomText(int length)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString out;
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[random->bounded(int(sizeof(alphabet) - 1))]));
    return out;
}

bool databaseIsEmpty()
{
    for (const char *table : {"companies", "establishments", "items", "persons", "users", "series", "categories",
                              "cat_document_types", "payment_method_types"}) {
        const QVariant count = Sql::scalar(DatabaseHelper::instance().database(),
                                           QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
        if (count.toLongLong() > 0)
            return false;
    }
    return true;
}

Item sampleItem(const QString &description, const QString &code, double price, double stock, qint64 category)
{
    Item item;
    item.name = description;
    item.description = description;
    item.internalId = code;
    item.barcode = QStringLiteral("775") + code.rightJustified(10, QLatin1Char('0'));
    item.unitTypeId = QStringLiteral("NIU");
    item.currencyTypeId = QStringLiteral("PEN");
    item.saleUnitPrice = price;
    item.purchaseUnitPrice = price * 0.7;
    item.hasIgv = true;
    item.saleAffectationIgvTypeId = QStringLiteral("10");
    item.categoryId = category;
    item.stock = stock;
    item.warehouseId = 1;
    ItemUnitType unit;
    unit.description = QStringLiteral("Unidad");
    unit.warehouseId = 1;
    unit.unitTypeId = QStringLiteral("NIU");
    unit.quantityUnit = 1;
    unit.status = true;
    unit.price1 = price;
    unit.priceDefault = 1;
    item.itemUnitTypes = {unit};
    ItemWarehouse place;
    place.warehouseId = 1;
    place.stock = stock;
    item.itemWarehouses = {place};
    ItemWarehousePrice warehousePrice;
    warehousePrice.warehouseId = 1;
    warehousePrice.price = price;
    item.itemWarehousePrices = {warehousePrice};
    return item;
}

// The customers of the sample back office, stored as a first download
// stores them: under their back-office ids, in step with it. The walk-in
// customer a sale takes by default is the one whose back-office id is 1.
void seedCustomers(const BackofficeDouble &sampleBackoffice)
{
    auto persons = Container::find<PersonLocalDataSource>();
    for (const QVariantMap &row : sampleBackoffice.records(QStringLiteral("persons/customers"))) {
        Person person = Person::fromMap(row);
        person.remoteId = person.id;
        person.id.reset();
        person.syncStatus = QStringLiteral("SYNCED");
        persons->insertItem(person);
    }
}

// The catalogues of the sample back office, stored as a shop server's first
// download stores them: every table a client device reads to sell (document
// types, payment methods, currencies, tax and identity types, units, states,
// permissions).
void seedCatalogues(const BackofficeDouble &sampleBackoffice)
{
    const auto logger = Logger::shared();
    for (const CatalogsRepository::CatalogueTable &entry : CatalogsRepository::catalogueTables()) {
        QVariantList rows;
        for (const QVariantMap &row : sampleBackoffice.records(QStringLiteral("catalogs/") + entry.table))
            rows.append(row);
        entry.store(DatabaseHelper::instance(), logger, entry.table, rows);
    }
}

// Fills the empty database; gives the administrator's e-mail and password.
QPair<QString, QString> seedSampleShop(int extraItems)
{
    QSqlDatabase db = DatabaseHelper::instance().database();
    const QString now = DateTime::now().toIsoString();
    const QString email = QStringLiteral("admin@tienda-demo.pe");
    const QString password = randomText(16);

    BackofficeDouble sampleBackoffice;
    sampleBackoffice.seedSampleTenant();
    seedCatalogues(sampleBackoffice);
    inTransaction(db, [&] {
        Company company;
        company.remoteId = 1;
        company.identityDocumentTypeId = 6;
        company.number = QStringLiteral("20601234567");
        company.name = QStringLiteral("COMERCIAL DEMO S.A.C.");
        company.tradeName = QStringLiteral("Bodega Demo");
        // The menu's modules; the administrator holds every one (below).
        qint64 moduleId = 0;
        for (const char *value : {"pos", "documents", "cash", "items", "configuration"}) {
            Module module;
            module.id = ++moduleId;
            module.remoteId = moduleId;
            module.value = QString::fromLatin1(value);
            module.description = module.value;
            module.orderMenu = moduleId;
            company.modulesAndLevels.modules.append(module);
        }
        Container::find<CompanyLocalDataSource>()->insertItem(company);

        // The tenant's settings as the back office keeps them (IGV as a fraction).
        Configuration configuration;
        configuration.remoteId = 1;
        configuration.sendAuto = true;
        configuration.stock = true;
        configuration.includeIgv = true;
        configuration.decimalQuantity = 2;
        configuration.percentageIgv = 0.18;
        configuration.syncIntervalMinutes = 15;
        configuration.enableSynchronization = true;
        Container::find<ConfigurationLocalDataSource>()->insertItem(configuration);
        InventoryConfiguration inventory;
        inventory.remoteId = 1;
        inventory.stockControl = true;
        Container::find<InventoryConfigurationLocalDataSource>()->insertItem(inventory);

        Establishment branch;
        branch.remoteId = 1;
        branch.description = QStringLiteral("Oficina Principal");
        branch.countryId = QStringLiteral("PE");
        branch.departmentId = QStringLiteral("15");
        branch.provinceId = QStringLiteral("1501");
        branch.districtId = QStringLiteral("150101");
        branch.address = QStringLiteral("Av. Arequipa 1234, Lima");
        branch.email = QStringLiteral("ventas@tienda-demo.pe");
        branch.telephone = QStringLiteral("01-4445566");
        branch.code = QStringLiteral("0000");
        const qint64 branchId = Container::find<EstablishmentLocalDataSource>()->insertItem(branch);
        Sql::insert(db, QStringLiteral("warehouses"),
                    {{QStringLiteral("remote_id"), 1}, {QStringLiteral("establishment_id"), branchId},
                     {QStringLiteral("description"), QStringLiteral("Almacén Oficina Principal")},
                     {QStringLiteral("created_at"), now}});

        auto series = Container::find<SerieLocalDataSource>();
        qint64 serieRemoteId = 1;
        for (const auto &[type, number] : {std::pair{"01", "F001"}, std::pair{"03", "B001"}, std::pair{"80", "NV01"},
                                           std::pair{"COT", "COT1"}}) {
            Serie s;
            s.remoteId = serieRemoteId++;
            s.establishmentId = branchId;
            s.documentTypeId = QString::fromLatin1(type);
            s.number = QString::fromLatin1(number);
            series->insertItem(s);
        }

        auto categories = Container::find<CategoryLocalDataSource>();
        const QStringList categoryNames{QStringLiteral("Abarrotes"), QStringLiteral("Bebidas"),
                                        QStringLiteral("Limpieza")};
        for (int k = 0; k < categoryNames.size(); ++k) {
            Category c;
            c.remoteId = k + 1; // products name their category by this id
            c.name = categoryNames.at(k);
            categories->insertItem(c);
        }

        auto items = Container::find<ItemLocalDataSource>();
        const QList<Item> sample{
            sampleItem(QStringLiteral("ARROZ COSTEÑO 1 KG"), QStringLiteral("P0001"), 4.50, 120, 1),
            sampleItem(QStringLiteral("AZÚCAR RUBIA 1 KG"), QStringLiteral("P0002"), 3.80, 80, 1),
            sampleItem(QStringLiteral("ACEITE PRIMOR 1 L"), QStringLiteral("P0003"), 9.90, 45, 1),
            sampleItem(QStringLiteral("LECHE GLORIA 400 G"), QStringLiteral("P0004"), 4.20, 200, 1),
            sampleItem(QStringLiteral("INCA KOLA 500 ML"), QStringLiteral("P0005"), 2.50, 150, 2),
            sampleItem(QStringLiteral("AGUA SAN LUIS 625 ML"), QStringLiteral("P0006"), 1.50, 300, 2),
            sampleItem(QStringLiteral("DETERGENTE BOLÍVAR 500 G"), QStringLiteral("P0007"), 6.90, 60, 3),
            sampleItem(QStringLiteral("LEJÍA CLOROX 1 L"), QStringLiteral("P0008"), 3.50, 70, 3),
        };
        for (const Item &item : sample)
            items->insertItem(item);
        for (int n = 1; n <= extraItems; ++n) {
            const QString description = (n % 10 == 0 ? QStringLiteral("ARROZ EXTRA %1 KG")
                                                     : QStringLiteral("PRODUCTO %1"))
                                            .arg(n);
            items->insertItem(sampleItem(description, QStringLiteral("X%1").arg(n, 6, 10, QLatin1Char('0')),
                                         1.0 + (n % 97) / 10.0, 100, 1 + n % 3));
        }

        seedCustomers(sampleBackoffice);

        User admin;
        admin.remoteId = 1;
        admin.name = QStringLiteral("Administrador Demo");
        admin.email = email;
        admin.establishmentId = branchId;
        admin.type = QStringLiteral("admin");
        QByteArray salt(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
        admin.passwordSalt = QString::fromLatin1(salt.toBase64());
        admin.passwordHash = computePasswordHash(password, salt);
        for (const Module &module : company.modulesAndLevels.modules) {
            ModuleUser grant;
            grant.moduleId = *module.id;
            admin.moduleUsers.append(grant);
        }
        Container::find<UserLocalDataSource>()->insertItem(admin);
    });
    return {email, password};
}

// ---- stopping on a signal -------------------------------------------------------

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Started once the event loop runs: a start that fails before its first
// wait (a port already taken) asks a running loop to end, where asking a
// loop that has not started yet would do nothing and leave the program
// running without a server.
QCoro::Task<void> startAndAnnounce(LocalServerService *service, quint16 port)
{
    bool ok = false;
    try {
        ok = co_await service->start(port);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "No se pudo iniciar el servidor en 127.0.0.1:%u\n", unsigned(port));
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("listening on %u\n", unsigned(service->port()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Headless: the printing code needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const char *problem = "";
    const auto options = parseArguments(app.arguments(), &problem);
    if (!options)
        return usage(problem);

    const QString root = QDir(options->data).absolutePath();
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "No se pudo crear la carpeta %s\n", qPrintable(root));
        return 1;
    }
    AppPaths::setRoot(root);
    registerLocalDataSources();

    if (options->seed) {
        try {
            if (!databaseIsEmpty()) {
                std::fprintf(stderr, "La base de datos de %s ya tiene datos: --seed solo siembra una base vacía\n",
                             qPrintable(root));
                return 1;
            }
            const auto [email, password] = seedSampleShop(options->items);
            std::printf("usuario: %s clave: %s\n", qPrintable(email), qPrintable(password));
            std::fflush(stdout);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "No se pudo sembrar la base de datos: %s\n", e.what());
            return 1;
        }
    }

    installServerRoutes();

    // No keyring here: the signing key goes to the key file of the folder,
    // readable by its owner only, and is found there on the next run.
    auto noKeyring = std::make_shared<InMemoryCredentialBackend>();
    noKeyring->setAvailable(false);

    int status = 0;
    {
        LocalServerService service(quint16(options->port));
        service.setListenAddress(QHostAddress::LocalHost);
        if (options->requestSeconds > 0) {
            ConnectionLimits limits = service.connectionLimits();
            limits.request = std::chrono::seconds(options->requestSeconds);
            service.setConnectionLimits(limits);
        }
        service.setCredentialBackend(noKeyring);
        // Loopback only: the watch for a lost LAN address has nothing to watch.
        service.setMonitorInterval(24h);
        quitOnSignals(app);
        std::optional<QCoro::Task<void>> starting;
        QTimer::singleShot(0, &app, [&] { starting.emplace(startAndAnnounce(&service, quint16(options->port))); });
        status = app.exec();
        service.stop();
    }
    Container::reset();
    return status;
}
