// The tenant's configuration records and the reference catalogues over a
// real SQLite file and the back-office double: the first and the by-date
// pulls, the catalogue download, and the reads of both kinds of mode.

#include "remote/catalogs_repository.h"
#include "remote/configuration_repository.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include "backoffice_fixture.h"
#include "log_text.h"

#include "core/installation_settings.h"
#include "core/preferences.h"

#include <QTest>

#include "await_task.h"

using TestSupport::await;
using TestSupport::caught;
using TestSupport::caughtVoid;
using TestSupport::outcome;
using TestSupport::logText;

namespace {

// Zero-pads both parts, so at(8) gives 2024-05-10T08:00:00.000Z and at(10, 30) gives
// 2024-05-10T10:30:00.000Z. Every time falls on the same UTC day, so the hour and minute alone
// decide which of two records is newer.
QString at(int hour, int minute = 0)
{
    return QStringLiteral("2024-05-10T%1:%2:00.000Z").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// The text must be a valid ISO time, because the parse result is dereferenced at once. Tests
// compare times through this helper rather than as text, so a different spelling of the same
// instant in a query still matches.
DateTime configurationRepositoryInstant(const QString &iso)
{
    return *DateTime::parseIso(iso);
}

// Reads the tables directly, past the data sources and repositories, so a test sees what was
// really stored, including rows the repositories would leave out.
QList<QVariantMap> configurationRepositorySelect(const QString &sql, const QVariantList &args = {})
{
    return Sql::select(DatabaseHelper::instance().database(), sql, args);
}

// One map serves both as the record seeded in the double and as input to Configuration::fromMap.
// Only the id, send_auto and updated_at vary: a test flips send_auto to recognise which version of
// the record ended up in the table.
QVariantMap serverConfiguration(qint64 id, bool sendAuto, const QString &updatedAt)
{
    return {{"id", id},
            {"send_auto", sendAuto},
            {"stock", true},
            {"sync_interval_minutes", 15},
            {"percentage_igv", 0.18},
            {"affectation_igv_type_id", "10"},
            {"formats", "default"},
            {"created_at", at(8)},
            {"updated_at", updatedAt}};
}

// The stock_control flag and updated_at are the parts that vary; created_at stays at 08:00,
// earlier than every update time used here.
QVariantMap serverInventory(qint64 id, bool stockControl, const QString &updatedAt)
{
    return {{"id", id}, {"stock_control", stockControl}, {"manual_lotes_output", false},
            {"created_at", at(8)}, {"updated_at", updatedAt}};
}

// These are the request paths in mode 0, prefix included. Records are seeded under the same names
// without "synchronizations/", and mode 1 requests leave that prefix out as well.
const QString kConfigRoute = QStringLiteral("synchronizations/configurations");
const QString kInventoryRoute = QStringLiteral("synchronizations/configurations/inventory-configurations");

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so no
// object is carried over from one case to the next. Tests start in mode 0 with local tables; those
// for mode 1 call useClientMode() first.
class TestConfigurationRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture and not deleted here. It is valid only between init() and the reset
    // of the fixture in cleanup().
    BackofficeDouble *m_double = nullptr;
    // Shared with the repository, which lets useClientMode() build another repository around the
    // same provider.
    std::shared_ptr<ConfigurationApiProvider> m_configProvider;
    // Kept beside the repository so that a test can put rows in the tables without a pull, then
    // watch what the next pull asks for.
    std::shared_ptr<ConfigurationLocalDataSource> m_configStore;
    std::shared_ptr<InventoryConfigurationLocalDataSource> m_inventoryStore;
    std::unique_ptr<ConfigurationRepository> m_configs;
    std::shared_ptr<CatalogsApiProvider> m_catalogProvider;
    std::unique_ptr<CatalogsRepository> m_catalogs;

    // Has no trailing slash; callers append "/api/" themselves. The port is the double's, so
    // m_double must already be set.
    QString serverAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_double->port()); }

    // Replaces both repositories with ones that have no local data sources, which is how they are
    // told to read from the shop server. It reuses the providers made by init(), so it has to run
    // after it and before the first request of the test.
    void useClientMode()
    {
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), serverAddress());
        prefs->setString(QStringLiteral("subdomain"), serverAddress());
        m_configs = std::make_unique<ConfigurationRepository>(m_configProvider, nullptr, nullptr);
        // With mode 1 the address is used as given, without "synchronizations/" added. That is why
        // the client mode tests set handlers on "configurations" and "catalogs".
        m_configs->updateBaseUrl(serverAddress() + QStringLiteral("/api/"), 1);
        m_catalogs = std::make_unique<CatalogsRepository>(m_catalogProvider, nullptr);
        m_catalogs->updateBaseUrl(serverAddress() + QStringLiteral("/api/"), 1);
    }

    // Returns the recorded GET requests for one route. The client mode test expects a single entry
    // for "configurations" even after the inventory route below it was read too, so a route must
    // not match its sub-routes.
    QList<BackofficeDouble::Request> reads(const QString &route) const
    {
        return m_double->requests(QStringLiteral("GET"), route);
    }

    // The table name is joined into the text because SQL cannot bind an identifier as a parameter;
    // pass fixed names only. An empty result falls through the default values to 0.
    qint64 count(const QString &table) const
    {
        return configurationRepositorySelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).value(0).value("n").toLongLong();
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        // Both record sets start empty, so a test sees only what it seeds itself.
        // missingConfigurationStillPullsTheInventory() depends on this to get a 404 for the
        // configuration.
        m_double->clearRecords(QStringLiteral("configurations"));
        m_double->clearRecords(QStringLiteral("configurations/inventory-configurations"));
        // useClientMode() stores mode 1 in the preferences, so the mode is put back before the
        // repositories are built.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);

        m_configProvider = std::make_shared<ConfigurationApiProvider>(m_double->apiUrl());
        m_configStore = std::make_shared<ConfigurationLocalDataSource>();
        m_inventoryStore = std::make_shared<InventoryConfigurationLocalDataSource>();
        // Passing both stores is what makes this repository pull and save; with null stores
        // syncConfigurationsByDate() sends nothing.
        m_configs = std::make_unique<ConfigurationRepository>(m_configProvider, m_configStore, m_inventoryStore);
        m_catalogProvider = std::make_shared<CatalogsApiProvider>(m_double->apiUrl());
        // A single catalogue source is passed, yet syncAllData() is expected to fill every
        // catalogue table. Here it matters that the source is not null, as the null one in
        // useClientMode() turns the download off.
        m_catalogs = std::make_unique<CatalogsRepository>(m_catalogProvider,
                                                          std::make_shared<CatIdentityDocumentTypesLocalDataSource>());
    }

    void cleanup()
    {
        // Goes in the reverse order of init(): repositories before the providers and stores they
        // use, and the fixture last because it holds the double they talk to.
        m_catalogs.reset();
        m_catalogProvider.reset();
        m_configs.reset();
        m_inventoryStore.reset();
        m_configStore.reset();
        m_configProvider.reset();
        m_fixture.reset();
    }

    // ---- addressing ----------------------------------------------------------------

    void clientsFollowTheMode_data()
    {
        // No request is sent in this test; only the computed addresses are compared, so the hosts
        // need not exist.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mode 1") << 1 << "http://10.0.0.5:8080/api/" << "http://10.0.0.5:8080/api/";
        // A private network address still gets the "synchronizations/" suffix, which shows that
        // the mode decides and not the look of the host.
        QTest::newRow("mode 0, LAN address") << 0 << "http://192.168.1.9/api/"
                                             << "http://192.168.1.9/api/synchronizations/";
        QTest::newRow("mode 2") << 2 << "https://demo.example.pe/api/"
                                << "https://demo.example.pe/api/synchronizations/";
    }

    void clientsFollowTheMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        ConfigurationApiProvider configuration(QStringLiteral("https://demo.example.pe/api/"));
        CatalogsApiProvider catalogs(QStringLiteral("https://demo.example.pe/api/"));
        // Before any updateBaseUrl() call the constructor already adds the suffix, as modes 0 and
        // 2 do. The mode 1 row therefore also proves that an update can take it away again.
        QCOMPARE(configuration.baseApiUrl(), QStringLiteral("https://demo.example.pe/api/synchronizations/"));
        QCOMPARE(catalogs.baseApiUrl(), QStringLiteral("https://demo.example.pe/api/synchronizations/"));
        configuration.updateBaseUrl(address, mode);
        catalogs.updateBaseUrl(address, mode);
        QCOMPARE(configuration.baseApiUrl(), expected);
        QCOMPARE(catalogs.baseApiUrl(), expected);
        // Only mode 1 counts as local; the row with mode 0 and a LAN address must give false.
        QCOMPARE(configuration.isLocal(), mode == 1);
    }

    // ---- configuration pulls ---------------------------------------------------------

    void emptyTablesPullBothRecordsWhole()
    {
        m_double->seed(QStringLiteral("configurations"), {serverConfiguration(3, true, at(10))});
        m_double->seed(QStringLiteral("configurations/inventory-configurations"), {serverInventory(4, true, at(11))});
        // Confirms the starting point: with both tables empty there is no time to ask since, so
        // the by-date pull has to fetch everything.
        QVERIFY(!m_configs->getLastSyncTime());

        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("ok"));

        QCOMPARE(reads(kConfigRoute).size(), 1);
        // The parameter must be absent, not just empty: that is the difference between a whole
        // pull and one by date.
        QVERIFY(!reads(kConfigRoute).first().hasQuery(QStringLiteral("last_sync_time")));
        QCOMPARE(reads(kConfigRoute).first().bearerToken(), m_double->validToken());
        QVERIFY(!reads(kInventoryRoute).first().hasQuery(QStringLiteral("last_sync_time")));
        const auto config = configurationRepositorySelect(QStringLiteral("SELECT * FROM configurations"));
        QCOMPARE(config.size(), 1);
        // The server's id 3 is kept in remote_id, apart from the local key in id.
        QCOMPARE(config[0].value("remote_id").toLongLong(), 3);
        QCOMPARE(config[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(count(QStringLiteral("inventory_configurations")), 1);
        // The last sync time is the later of the two records: 10:00 for the configuration and
        // 11:00 for the inventory give 11:00. The stored mark for "configurations" checked next
        // stays at 10:00, the configuration's own time.
        QCOMPARE(m_configs->getLastSyncTime(), std::optional<DateTime>(configurationRepositoryInstant(at(11))));
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("configurations")), configurationRepositoryInstant(at(10)));
    }

    void eachRecordIsAskedWithItsOwnTime()
    {
        m_configStore->insertItem(Configuration::fromMap(serverConfiguration(3, false, at(10))));
        m_inventoryStore->insertItem(InventoryConfiguration::fromMap(serverInventory(4, true, at(11))));
        // The local key is remembered so the test can later tell an updated row from one that was
        // deleted and inserted again.
        const qint64 localId = m_configStore->getActiveConfiguration()->id.value();
        QCOMPARE(m_configs->getLastSyncTime(), std::optional<DateTime>(configurationRepositoryInstant(at(11))));
        // Changed at 10:30, after the configuration's own time and before the
        // inventory's: it must still arrive.
        m_double->seed(QStringLiteral("configurations"), {serverConfiguration(3, true, at(10, 30))});
        m_double->seed(QStringLiteral("configurations/inventory-configurations"), {serverInventory(4, true, at(11))});

        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("ok"));

        // Asking since the shared 11:00 would skip the change made at 10:30. The configuration is
        // asked since 10:00 and the inventory since 11:00.
        QCOMPARE(configurationRepositoryInstant(reads(kConfigRoute).first().queryValue(QStringLiteral("last_sync_time"))), configurationRepositoryInstant(at(10)));
        QCOMPARE(configurationRepositoryInstant(reads(kInventoryRoute).first().queryValue(QStringLiteral("last_sync_time"))), configurationRepositoryInstant(at(11)));
        const auto config = configurationRepositorySelect(QStringLiteral("SELECT * FROM configurations"));
        QCOMPARE(config.size(), 1);
        // The same local key and a single row show that the record was matched to the existing row
        // and updated in place.
        QCOMPARE(config[0].value("id").toLongLong(), localId);
        QCOMPARE(config[0].value("send_auto").toLongLong(), 1);
        QCOMPARE(count(QStringLiteral("inventory_configurations")), 1);

        // The next cycle asks the configuration since what it received.
        m_double->clearRequests();
        // The requests were cleared just before, so first() below is the request of this second
        // cycle and not the one since 10:00.
        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("ok"));
        QCOMPARE(configurationRepositoryInstant(reads(kConfigRoute).first().queryValue(QStringLiteral("last_sync_time"))),
                 configurationRepositoryInstant(at(10, 30)));
    }

    void byDateWithoutChangeKeepsTheRows_data()
    {
        QTest::addColumn<int>("status");
        // Both statuses are accepted as "nothing has changed": the sync ends well and the rows
        // stay as they were.
        QTest::newRow("404") << 404;
        QTest::newRow("204") << 204;
    }

    void byDateWithoutChangeKeepsTheRows()
    {
        QFETCH(int, status);
        m_configStore->insertItem(Configuration::fromMap(serverConfiguration(3, false, at(10))));
        m_inventoryStore->insertItem(InventoryConfiguration::fromMap(serverInventory(4, false, at(10))));
        // The same answer is set for both routes, so neither record can hide a failure of the
        // other. The status is captured by value because the handler runs later, when the request
        // arrives.
        for (const QString &route : {kConfigRoute, kInventoryRoute})
            m_double->setHandler(QStringLiteral("GET"), route, [status](const BackofficeDouble::Request &) {
                return status == 204 ? BackofficeDouble::Reply::noContent()
                                     : BackofficeDouble::Reply::error(404, QStringLiteral("No hay cambios"));
            });

        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("ok"));

        // One request per route proves that the server was really asked, so the unchanged rows are
        // not the result of a skipped pull.
        QCOMPARE(reads(kConfigRoute).size(), 1);
        QCOMPARE(reads(kInventoryRoute).size(), 1);
        QCOMPARE(configurationRepositorySelect(QStringLiteral("SELECT send_auto FROM configurations")).value(0).value("send_auto").toLongLong(), 0);
        QCOMPARE(count(QStringLiteral("configurations")), 1);
        QCOMPARE(count(QStringLiteral("inventory_configurations")), 1);
    }

    void missingConfigurationStillPullsTheInventory()
    {
        m_double->seed(QStringLiteral("configurations/inventory-configurations"), {serverInventory(4, true, at(11))});

        // A 404 for one record is not an error here and does not stop the second pull, unlike the
        // 500 in serverFailureIsRaisedAndLogged().
        QCOMPARE(outcome(m_configs->syncInitialConfigurations()), QStringLiteral("ok")); // 404 for the first

        QCOMPARE(count(QStringLiteral("configurations")), 0);
        QCOMPARE(count(QStringLiteral("inventory_configurations")), 1);
    }

    void initialPullOnFilledTablesRewritesTheRows()
    {
        m_double->seed(QStringLiteral("configurations"), {serverConfiguration(3, false, at(10))});
        m_double->seed(QStringLiteral("configurations/inventory-configurations"), {serverInventory(4, false, at(10))});
        QCOMPARE(outcome(m_configs->syncInitialConfigurations()), QStringLiteral("ok"));
        // Same server id 3, but send_auto is now true and the update time moves from 10:00 to
        // 12:00.
        m_double->seed(QStringLiteral("configurations"), {serverConfiguration(3, true, at(12))});

        QCOMPARE(outcome(m_configs->syncInitialConfigurations()), QStringLiteral("ok"));

        // The count stays at 1 after two full pulls, so the second one recognised the stored
        // record; the changed send_auto below shows that it was also rewritten.
        QCOMPARE(count(QStringLiteral("configurations")), 1);
        QCOMPARE(count(QStringLiteral("inventory_configurations")), 1);
        QCOMPARE(configurationRepositorySelect(QStringLiteral("SELECT send_auto FROM configurations")).value(0).value("send_auto").toLongLong(), 1);
    }

    void rowWaitingForDeletionIsNotTheActiveOne()
    {
        Configuration doomed = Configuration::fromMap(serverConfiguration(3, false, at(10)));
        // The row keeps its update time of 10:00, so only the status can be the reason for
        // ignoring it when the sync time is chosen.
        doomed.syncStatus = QStringLiteral("PENDING_DELETE");
        m_configStore->insertItem(doomed);
        m_double->seed(QStringLiteral("configurations"), {serverConfiguration(3, true, at(12))});

        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("ok"));

        // With no active row left the pull is a whole one, without a time.
        QVERIFY(!reads(kConfigRoute).first().hasQuery(QStringLiteral("last_sync_time")));
        // The waiting row is neither overwritten nor removed; the pulled record becomes a second
        // row. The two differ in send_auto, false against true, which tells below which one is
        // read as active.
        QCOMPARE(count(QStringLiteral("configurations")), 2);
        const auto active = await(m_configs->getActiveConfiguration());
        QVERIFY(active);
        QVERIFY(active->sendAuto);
    }

    void serverFailureIsRaisedAndLogged()
    {
        m_double->failPath(QStringLiteral("GET"), kConfigRoute, 500, QStringLiteral("Error interno"));

        // The message in the server's reply reaches the caller unchanged, as the text of the
        // raised error.
        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("Error interno"));

        // The tables are empty, so the failing step is the initial pull. It is logged there and
        // again by the surrounding sync, which is why two lines are expected.
        QVERIFY(logText().contains(QStringLiteral("Error en getConfigurationInitial: Error interno")));
        QVERIFY(logText().contains(QStringLiteral("Error en sincronización incremental de configuraciones: ")));
        // The configuration is pulled first and its failure ends the cycle, so the inventory is
        // not requested at all.
        QVERIFY(reads(kInventoryRoute).isEmpty());
    }

    void clientModeReadsTheShopServer()
    {
        useClientMode();
        // The shop server sends a row of its own table: id 1 is its local key, and the back office
        // id 3 travels separately in remote_id.
        QVariantMap shopConfiguration = serverConfiguration(1, true, at(10));
        shopConfiguration.insert(QStringLiteral("remote_id"), 3);
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("configurations"),
                             [shopConfiguration](const BackofficeDouble::Request &) {
                                 return BackofficeDouble::Reply::ok(shopConfiguration);
                             });
        // A 404 from the shop server has to come back as no value rather than as an error, which
        // the await() on the inventory below checks.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("configurations/inventory-configurations"),
                             [](const BackofficeDouble::Request &) {
                                 return BackofficeDouble::Reply::error(404, QStringLiteral(
                                                                                "Configuración de inventario no encontrada"));
                             });

        const auto configuration = await(m_configs->getActiveConfiguration());
        QVERIFY(configuration);
        QVERIFY(configuration->sendAuto);
        QCOMPARE(configuration->remoteId, std::optional<qint64>(3));
        QVERIFY(!await(m_configs->getActiveInventoryConfiguration()));
        const auto sent = reads(QStringLiteral("configurations"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().bearerToken(), m_double->validToken());
        // Without local tables nothing is pulled.
        QCOMPARE(outcome(m_configs->syncConfigurationsByDate()), QStringLiteral("ok"));
        // Still the one request made by getActiveConfiguration(); the sync call reported "ok"
        // without adding another.
        QCOMPARE(reads(QStringLiteral("configurations")).size(), 1);
    }

    // ---- catalogues ------------------------------------------------------------------

    void downloadFillsEveryCatalogue()
    {
        m_double->seedSampleTenant();

        QCOMPARE(outcome(m_catalogs->syncAllData()), QStringLiteral("ok"));

        // One reply carries all the catalogues, so a single request must be enough to fill every
        // table.
        QCOMPARE(reads(QStringLiteral("synchronizations/configurations/tables")).size(), 1);
        // The list comes from the repository, so a catalogue added there is checked here too and
        // needs at least one record in the sample tenant.
        for (const auto &entry : CatalogsRepository::catalogueTables())
            QVERIFY2(count(entry.table) > 0, qPrintable(entry.table));
        // A spot check of one known code, with an accented letter that must survive the reply and
        // the database.
        QCOMPARE(configurationRepositorySelect(QStringLiteral("SELECT description FROM cat_document_types WHERE id = '03'"))
                     .value(0).value("description").toString(),
                 QStringLiteral("BOLETA DE VENTA ELECTRÓNICA"));
    }

    void downloadAddsNewCodesOnly()
    {
        // Code 01 exists locally with another description than the server's "FACTURA", so the test
        // can see which of the two is kept.
        CatDocumentTypes local = CatDocumentTypes::fromApi({{"id", "01"}, {"description", "Factura (local)"}});
        CatDocumentTypesLocalDataSource().insertAll({local}, false);
        StateTypeLocalDataSource().insertAll({StateType::fromMap({{"id", "01"}, {"description", "Registrado"}})}, false);
        CatPermissionLocalDataSource().insertAll(
            {CatPermission::fromMap({{"id", "1"}, {"name", "documents.annul"}, {"permission_type", "action"}})}, false);

        // The reply mixes good and odd input: a numeric id that is accepted for person_types, a
        // numeric id that is not for state_types, a bare string where a record is expected, and
        // one catalogue left out.
        const QVariantMap reply{
            {"person_types", QVariantList{QVariantMap{{"id", 1}, {"description", "Cliente frecuente"}}}},
            {"document_types", QVariantList{QVariantMap{{"id", "01"}, {"description", "FACTURA"}},
                                            QVariantMap{{"id", "03"}, {"description", "BOLETA"}}}},
            {"state_types", QVariantList{QVariantMap{{"id", 5}, {"description", "Código numérico"}}, // unreadable
                                         QVariantMap{{"id", "05"}, {"description", "Aceptado"}}}},
            {"unitTypes", QVariantList{QVariantMap{{"id", "NIU"}, {"description", "Unidad"}}, QString("NIU")}},
            // no "cat_permissions"
        };
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/configurations/tables"),
                             [reply](const BackofficeDouble::Request &) { return BackofficeDouble::Reply::ok(reply); });

        QCOMPARE(outcome(m_catalogs->syncAllData()), QStringLiteral("ok"));

        const auto documentTypes = configurationRepositorySelect(QStringLiteral("SELECT id, description FROM cat_document_types ORDER BY id"));
        // The local 01 and the new 03 make two rows. The known code keeps its local text, and only
        // the missing one is added.
        QCOMPARE(documentTypes.size(), 2);
        QCOMPARE(documentTypes[0].value("description").toString(), QStringLiteral("Factura (local)"));
        QCOMPARE(documentTypes[1].value("description").toString(), QStringLiteral("BOLETA"));
        const auto states = configurationRepositorySelect(QStringLiteral("SELECT id FROM state_types ORDER BY id"));
        // The local 01 plus the downloaded 05. The unreadable record before it is skipped and
        // logged without losing the ones that follow.
        QCOMPARE(states.size(), 2);
        QCOMPARE(states[1].value("id").toString(), QStringLiteral("05"));
        // Only the record with id NIU is stored; the bare string beside it adds no row and does
        // not fail the download.
        QCOMPARE(count(QStringLiteral("cat_unit_types")), 1);
        // A catalogue absent from the reply keeps its rows: the permission inserted above is still
        // there.
        QCOMPARE(count(QStringLiteral("cat_permissions")), 1);
        QCOMPARE(count(QStringLiteral("person_types")), 1);
        QVERIFY(logText().contains(QStringLiteral("Error al leer un registro del catálogo state_types")));
    }

    void selectionFromLocalTables()
    {
        m_double->seedSampleTenant();
        QCOMPARE(outcome(m_catalogs->syncAllData()), QStringLiteral("ok"));
        // Drops the download's own request, so the empty request list checked below proves that
        // the selection came from the local tables.
        m_double->clearRequests();

        const auto units = await(m_catalogs->getCatalogItemsForSelection(QStringLiteral("cat_unit_types")));
        QCOMPARE(units.size(), 4);
        // Each row holds exactly these two columns. QVariantMap keeps its keys sorted, so
        // "description" comes before "id".
        for (const QVariantMap &unit : units)
            QCOMPARE(unit.keys(), (QStringList{"description", "id"}));
        QVERIFY(std::any_of(units.cbegin(), units.cend(), [](const QVariantMap &u) {
            return u.value("id").toString() == QLatin1String("KGM") && u.value("description").toString() == QLatin1String("Kilogramo");
        }));
        QVERIFY(m_double->requests().isEmpty());

        // Only the catalogue tables can be read.
        QVERIFY(await(m_catalogs->getCatalogItemsForSelection(QStringLiteral("users"))).isEmpty());
        // A refused table name does not raise an error: the caller gets an empty list and the
        // reason goes to the log.
        QVERIFY(logText().contains(QStringLiteral("Error al obtener datos de catálogo: ")));
    }

    void selectionFromTheShopServer()
    {
        useClientMode();
        // The handler captures this by reference, so changing it later changes the next answer. It
        // must outlive every request to this route in the test.
        bool succeed = true;
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("catalogs"),
                             [&succeed](const BackofficeDouble::Request &) {
                                 // The failure arrives inside an OK reply, so the success field
                                 // has to be read; the HTTP status alone would pass it as good.
                                 if (!succeed)
                                     return BackofficeDouble::Reply::ok(QVariantMap{
                                         {"data", QVariantList{}}, {"success", false}, {"message", "No disponible"}});
                                 return BackofficeDouble::Reply::ok(QVariantMap{
                                     {"data", QVariantList{QVariantMap{{"id", "01"}, {"description", "Efectivo"}},
                                                           QVariantMap{{"id", "09"}, {"description", "Crédito"}}}},
                                     {"success", true},
                                     {"message", "Catálogo obtenido exitosamente."}});
                             });

        const auto methods = await(m_catalogs->getCatalogItemsForSelection(QStringLiteral("payment_method_types")));
        QCOMPARE(methods.size(), 2);
        QCOMPARE(methods[1].value("description").toString(), QStringLiteral("Crédito"));
        const auto sent = reads(QStringLiteral("catalogs"));
        QCOMPARE(sent.size(), 1);
        // The table and the column to show travel as query parameters of one shared route; the
        // caller named only the table, and "description" was filled in.
        QCOMPARE(sent.first().queryValue(QStringLiteral("tableName")), QStringLiteral("payment_method_types"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("columnName")), QStringLiteral("description"));
        QCOMPARE(sent.first().bearerToken(), m_double->validToken()); // the shop server checks every route

        succeed = false;
        // A reply with success false gives an empty selection instead of an error.
        QVERIFY(await(m_catalogs->getCatalogItemsForSelection(QStringLiteral("payment_method_types"))).isEmpty());
        // Without local tables the download does nothing.
        QCOMPARE(outcome(m_catalogs->syncAllData()), QStringLiteral("ok"));
        // The route has no "synchronizations/" prefix because mode 1 would ask for it in this
        // form.
        QVERIFY(reads(QStringLiteral("configurations/tables")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConfigurationRepository)
#include "test_configuration_repository.moc"
