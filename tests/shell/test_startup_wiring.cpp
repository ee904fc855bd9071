// The start-up wiring per operating mode, the version check, the start-up
// initialiser's addresses and the first route, against a temporary root.

#include "shell/app_initializer_service.h"
#include "shell/dependency_injection.h"
#include "shell/startup_sequence.h"

#include "await_task.h"
#include "log_text.h"
#include "loopback_printer.h"
#include "ui_messages_double.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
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
#include "local/person_local_data_source.h"
#include "local/quotation_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/user_local_data_source.h"
#include "printing/printer_service.h"
#include "remote/auth_provider.h"
#include "remote/category_api_provider.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "remote/document_api_provider.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"
#include "remote/jwt.h"
#include "remote/quotation_repository.h"
#include "remote/sync_service.h"
#include "server/local_server_service.h"
#include "server/service_discovery_service.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

using TestSupport::logText;

namespace {

// A shop server as discovery sees it: only the health probe.
class HealthServer
{
public:
    // Registers the one route first and listens second, so the probe can be answered as soon as
    // the port is open. Port 0 lets the system pick a free port, which keeps several instances
    // from colliding; a failed listen leaves port() at 0, which
    // clientModeNeverOpensOrCreatesTheDatabase() checks before it uses the address.
    HealthServer()
    {
        m_server.route(QStringLiteral("/api/health"), [] {
            return QHttpServerResponse(QJsonObject{{"status", "ok"}, {"service", "zorvane-pos-server"}});
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// A loopback port with nobody listening.
quint16 deadPort()
{
    // The probe lets the system assign a free port and reads its number while still listening; its
    // destructor closes the socket on return, so a connection to that number is then refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The lifetime is relative to now, so a negative value gives a well-formed token that has already
// run out: -60 puts exp one minute in the past. Zero is not used for that; firstRoute() takes it
// to mean that no token is stored.
QString tokenExpiringIn(qint64 seconds)
{
    return Jwt::sign({{"nameid", "7"}, {"exp", QDateTime::currentSecsSinceEpoch() + seconds}}, "clave-de-prueba");
}

// Printer waits shortened; the limits stay long (nothing here waits them out).
PrinterTimings shortSettles()
{
    PrinterTimings t;
    // The loop runs over pointers so that the assignment reaches the fields of t and not copies.
    // The listed fields must share one duration type, or the braced list has no type to deduce. A
    // field left out keeps its default, which is how the limits stay long.
    for (auto *wait : {&t.usbScan, &t.bleScan, &t.otherScan, &t.usbRescan, &t.afterRescan, &t.classicAfterClose,
                       &t.connectSettle, &t.attemptSettle, &t.afterAttempt, &t.afterForcedDisconnect, &t.sendSettle,
                       &t.sendRetryPause, &t.sendDisconnectSettle, &t.classicAfterWrite, &t.documentRetryPause})
        *wait = 1ms;
    return t;
}

} // namespace

// Each test gets a new root, an emptied container, a new credential backend and a new message
// double from init(), writes the preferences that describe an installation, and then runs the real
// wiring through DependencyInjection::init() or, for the route tests, StartupSequence::run(). The
// mode must be written before that call when the wiring is to depend on it. The text returned by
// TestSupport::outcome() is not compared here, so a start-up that failed shows up in the checks
// that follow.
class StartupWiringTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<InMemoryCredentialBackend> m_secrets;
    UiMessagesDouble m_messages;

    std::shared_ptr<Preferences> prefs() { return Preferences::instance(); }

    // The modes used here are 0 for online, 1 for client and 2 for server. The second value is
    // stored under "subdomain" in each of them, and client mode passes the shop server's whole
    // address there. An empty string leaves the key unwritten; the default is enough for online
    // mode to form an address.
    void setMode(int mode, const QString &subdomain = QStringLiteral("bodega"))
    {
        prefs()->setInt(QStringLiteral("selectedMode"), mode);
        if (!subdomain.isEmpty())
            prefs()->setString(QStringLiteral("subdomain"), subdomain);
    }

    // The sixteen providers are permanent; the fifteen data sources of the
    // database set are there or not at all.
    void checkDatabaseSet(bool expected)
    {
        QCOMPARE(Container::isRegistered<DatabaseHelper>(), expected);
        // Counting the entries equal to `expected` catches a partial set in both directions: with
        // 14 of 15 registered, count(true) is 14 and count(false) is 1, so neither call passes.
        const QList<bool> sources = {
            Container::isRegistered<UserLocalDataSource>(),
            Container::isRegistered<CategoryLocalDataSource>(),
            Container::isRegistered<PersonLocalDataSource>(),
            Container::isRegistered<ItemLocalDataSource>(),
            Container::isRegistered<ItemWarehouseLocalDataSource>(),
            Container::isRegistered<CompanyLocalDataSource>(),
            Container::isRegistered<EstablishmentLocalDataSource>(),
            Container::isRegistered<SerieLocalDataSource>(),
            Container::isRegistered<CatIdentityDocumentTypesLocalDataSource>(),
            Container::isRegistered<DocumentLocalDataSource>(),
            Container::isRegistered<QuotationLocalDataSource>(),
            Container::isRegistered<ConfigurationLocalDataSource>(),
            Container::isRegistered<InventoryConfigurationLocalDataSource>(),
            Container::isRegistered<CashLocalDataSource>(),
            Container::isRegistered<CashDocumentLocalDataSource>(),
        };
        QCOMPARE(sources.count(expected), 15);
    }

    // A sale waiting for its push, written as the sale's store leaves it.
    void storePendingSale()
    {
        QSqlQuery query(DatabaseHelper::instance().database());
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO documents (user_id, establishment_id, state_type_id, document_type_id, series, number, "
            "customer_id, customer, currency_type_id, payment_method_type_id, sync_status) VALUES "
            "(1, 1, '01', '80', 'NV01', 1, 1, '{}', 'PEN', 1, 'PENDING_CREATE')")));
        DatabaseHelper::instance().closeDatabase();
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    // Runs before each test and each data row. The root is moved before any settings are written.
    // The container is emptied before anything is registered, and the credential backend is
    // replaced so that tokens seeded by one row do not reach the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        m_secrets = std::make_shared<InMemoryCredentialBackend>();
        TestSupport::useMemoryCredentials(m_secrets);
        BackofficeAddress::setTemplate(QStringLiteral("http://{subdomain}.{host}/"));
        BackofficeAddress::setHost(QStringLiteral("backoffice.test"));
        // Discovery in these tests scans the loopback address only.
        InstallationSettings::instance()->setDiscoveryRange(QStringLiteral("127.0.0.1"));
        // A dead port by default, so a scan finds no server unless a test starts one and sets its
        // port.
        InstallationSettings::instance()->setDiscoveryPort(deadPort());
        // Port 0 asks the system for a free port. It is set again for each test because
        // aFailedServerStartIsNotStoredAsRunning() puts an occupied one here.
        DependencyInjection::setLocalServerSettings({0, QHostAddress(QHostAddress::LocalHost)});
        // Assigning a new double drops recorded questions and unused answers, while the address
        // handed to UiMessages stays that of the member.
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    // The order matters: the registered services go first, then the database connection is closed,
    // and only after that does m_dir delete the directory with the file in it. The message pointer
    // is cleared because it refers to a member of this object.
    void cleanup()
    {
        UiMessages::setCurrent(nullptr);
        Container::reset();
        DatabaseHelper::instance().closeDatabase();
        BackofficeAddress::reset();
        AppPaths::resetRoot();
        m_dir.reset();
    }

    void onlineModeRegistersTheDatabaseSetBeforeAnyRepository()
    {
        setMode(0);
        TestSupport::outcome(DependencyInjection::init());

        checkDatabaseSet(true);
        QVERIFY(!Container::isRegistered<LocalServerService>());
        QCOMPARE(Container::kindOf<DocumentApiProvider>(), Container::Kind::Permanent);
        QCOMPARE(Container::kindOf<DocumentRepository>(), Container::Kind::LazyRecreatable);
        // The expected address follows from the template set in init(): subdomain "bodega" and
        // host "backoffice.test" fill the two placeholders, and the rest is the provider's own
        // path, api/synchronizations/.
        QCOMPARE(Container::find<CategoryApiProvider>()->baseApiUrl(),
                 QStringLiteral("http://bodega.backoffice.test/api/synchronizations/"));
        // Registering opens nothing; quotations go to their local table.
        QVERIFY(!DatabaseHelper::databaseExists());
        QVERIFY(Container::find<QuotationRepository>()->isLocal());
        QVERIFY(Container::find<EstablishmentRepository>() != nullptr);
    }

    void serverModeAlsoRegistersTheLocalServer()
    {
        setMode(2);
        TestSupport::outcome(DependencyInjection::init());
        checkDatabaseSet(true);
        QVERIFY(Container::isRegistered<LocalServerService>());
        // Registration alone starts nothing; the start comes with StartupSequence::run(), as
        // serverModeStartsTheServerBeforeTheFirstRoute() shows.
        QVERIFY(!Container::find<LocalServerService>()->isRunning());
    }

    void clientModeNeverOpensOrCreatesTheDatabase()
    {
        HealthServer shop;
        QVERIFY(shop.port() != 0);
        setMode(1, shop.address());
        // The same address is stored as the remembered server, so it can be confirmed without a
        // scan; the discovery port from init() is dead and a scan would find nothing.
        prefs()->setString(QStringLiteral("last_known_server"), shop.address());

        TestSupport::outcome(DependencyInjection::init());
        checkDatabaseSet(false);
        QVERIFY(!Container::isRegistered<LocalServerService>());

        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        TestSupport::outcome(initializer->initApp());
        QVERIFY(initializer->baseUrlReady());
        QCOMPARE(initializer->currentBaseUrl(), shop.address() + "/api/");
        QCOMPARE(Container::find<AuthProvider>()->baseUrl(), shop.address() + "/api/");
        QCOMPARE(Container::find<DocumentApiProvider>()->baseApiUrl(), shop.address() + "/api/");
        // The two isLocal() answers differ: the provider counts as local because it talks to the
        // shop server, whereas the repositories below report false because no local table stands
        // behind them.
        QVERIFY(Container::find<DocumentApiProvider>()->isLocal());
        QVERIFY(Container::isRegistered<SyncService>());

        // Every repository works over HTTP alone.
        QVERIFY(!Container::find<DocumentRepository>()->isLocal());
        QVERIFY(!Container::find<QuotationRepository>()->isLocal());
        QVERIFY(Container::find<EstablishmentRepository>() != nullptr);
        // Checked again because resolving the repositories could itself have registered the set or
        // created the file.
        checkDatabaseSet(false);
        QVERIFY(!QFile::exists(AppPaths::databaseFile()));
    }

    void noModeRegistersNothingForTheMode()
    {
        // No mode is written, so updateApiBaseUrl() has nothing to derive an address from: it
        // returns false and leaves SyncService unregistered.
        TestSupport::outcome(DependencyInjection::init());
        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        QVERIFY(!TestSupport::await(initializer->updateApiBaseUrl()));
        QVERIFY(!initializer->baseUrlReady());
        QVERIFY(!Container::isRegistered<SyncService>());
        checkDatabaseSet(false);
    }

    void signingInToOnlineModeLaterBringsTheLocalTables()
    {
        // Started without a mode: repositories built then go over HTTP.
        TestSupport::outcome(DependencyInjection::init());
        // This lookup matters: it makes the repository exist in its HTTP form before the mode is
        // chosen, so the later isLocal() check proves that the early form does not linger.
        QVERIFY(!Container::find<QuotationRepository>()->isLocal());

        setMode(0);
        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        QVERIFY(TestSupport::await(initializer->updateApiBaseUrl()));
        checkDatabaseSet(true);
        QVERIFY(Container::find<QuotationRepository>()->isLocal());
        QCOMPARE(Container::find<AuthProvider>()->baseUrl(), QStringLiteral("http://bodega.backoffice.test/api/"));

        // A second call registers nothing new.
        auto sync = Container::find<SyncService>();
        QVERIFY(TestSupport::await(initializer->updateApiBaseUrl()));
        // Comparing the earlier handle with a new lookup shows that the same object is still
        // registered, not an equal one put in its place.
        QCOMPARE(Container::find<SyncService>(), sync);
    }

    void onlineModeWithoutSubdomainHasNoAddress()
    {
        // Written directly because setMode() would fill in its default subdomain.
        prefs()->setInt(QStringLiteral("selectedMode"), 0);
        TestSupport::outcome(DependencyInjection::init());
        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        QVERIFY(!TestSupport::await(initializer->updateApiBaseUrl()));
        QVERIFY(!initializer->baseUrlReady());
    }

    // An empty `stored` means that no version was saved before, and `kept` says whether the
    // database file survives the start. Both 1.9.0 and 2.1.0 discard it, so a difference in either
    // direction counts, unless a sale still waits to be sent.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("pendingSale");
        QTest::addColumn<bool>("kept");
        QTest::newRow("first start") << QString() << false << true;
        QTest::newRow("same version") << QStringLiteral("2.0.0") << false << true;
        QTest::newRow("older version") << QStringLiteral("1.9.0") << false << false;
        QTest::newRow("newer version") << QStringLiteral("2.1.0") << false << false;
        QTest::newRow("other version, sale not sent") << QStringLiteral("1.9.0") << true << true;
    }

    void versionCheck()
    {
        QFETCH(QString, stored);
        QFETCH(bool, pendingSale);
        QFETCH(bool, kept);
        // Opening creates the file, so that each row has something to keep or lose.
        DatabaseHelper::instance().database();
        if (pendingSale)
            storePendingSale();
        DatabaseHelper::instance().closeDatabase();
        if (!stored.isEmpty())
            prefs()->setString(QStringLiteral("last_installed_version"), stored);
        setMode(0);

        TestSupport::outcome(DependencyInjection::init());
        QCOMPARE(QFile::exists(AppPaths::databaseFile()), kept);
        // The running version is stored in each row, including the one where a waiting sale kept
        // the database, so the next start compares equal.
        QCOMPARE(prefs()->getStringOr(QStringLiteral("last_installed_version"), QString()), QStringLiteral("2.0.0"));
        if (pendingSale) {
            QVERIFY(DatabaseHelper::instance().hasPendingSync());
            QVERIFY(logText().contains(QStringLiteral("pendientes de sincronizar")));
        }
    }

    // `answers` serves twice: it is queued for the message double, and its length is the number of
    // questions expected. VerifyOnly must therefore ask nothing and stay with the remembered
    // address even though another server answers.
    void clientNeverSwitchesToAScannedServerUnasked_data()
    {
        QTest::addColumn<int>("search");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("switched");
        QTest::newRow("verify only") << int(AppInitializerService::ServerSearch::VerifyOnly) << QList<bool>{} << false;
        QTest::newRow("found, user declines")
            << int(AppInitializerService::ServerSearch::AskBeforeSwitching) << QList<bool>{false} << false;
        QTest::newRow("found, user accepts")
            << int(AppInitializerService::ServerSearch::AskBeforeSwitching) << QList<bool>{true} << true;
    }

    void clientNeverSwitchesToAScannedServerUnasked()
    {
        QFETCH(int, search);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, switched);
        // The remembered server is gone; another one answers in the scan range.
        const QString gone = QStringLiteral("http://127.0.0.1:%1").arg(deadPort());
        HealthServer other;
        InstallationSettings::instance()->setDiscoveryPort(other.port());
        setMode(1, gone);
        prefs()->setString(QStringLiteral("last_known_server"), gone);
        m_messages.confirmAnswers = answers;

        TestSupport::outcome(DependencyInjection::init());
        auto discovery = Container::find<ServiceDiscoveryService>();
        // Loads the remembered address into the discovery service first, so the comparison at the
        // end covers its copy in memory as well as the stored preference.
        TestSupport::outcome(discovery->loadLastKnownServer());
        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        const bool applied =
            TestSupport::await(initializer->updateApiBaseUrl(AppInitializerService::ServerSearch(search)));

        QCOMPARE(applied, switched);
        QCOMPARE(m_messages.confirms.size(), answers.size());
        if (!answers.isEmpty())
            QVERIFY(m_messages.confirms.first().message.contains(other.address()));
        const QString remembered = prefs()->getStringOr(QStringLiteral("last_known_server"), QString());
        QCOMPARE(remembered, switched ? other.address() : gone);
        QCOMPARE(discovery->lastKnownServer(), remembered);
        QCOMPARE(Container::find<DocumentApiProvider>()->baseApiUrl() == other.address() + "/api/", switched);
    }

    // Two values are markers: tokenLife 0 stores no token, and mode -1 writes no mode. A valid
    // token is not enough for /splash; the row without a mode still ends at /sign-in.
    void firstRoute_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("tokenLife");
        QTest::addColumn<QString>("route");
        QTest::newRow("no token") << 0 << qint64(0) << QStringLiteral("/sign-in");
        QTest::newRow("expired token") << 0 << qint64(-3600) << QStringLiteral("/sign-in");
        QTest::newRow("valid token, no mode") << -1 << qint64(3600) << QStringLiteral("/sign-in");
        QTest::newRow("valid token, online") << 0 << qint64(3600) << QStringLiteral("/splash");
    }

    void firstRoute()
    {
        QFETCH(int, mode);
        QFETCH(qint64, tokenLife);
        QFETCH(QString, route);
        if (mode >= 0)
            setMode(mode);
        if (tokenLife != 0)
            m_secrets->seed(CredentialStore::TokenKey, tokenExpiringIn(tokenLife));
        QCOMPARE(TestSupport::await(StartupSequence::run()), route);
    }

    void serverModeStartsTheServerBeforeTheFirstRoute()
    {
        // An expired token: the route is the sign-in, the server runs all the same.
        setMode(2);
        m_secrets->seed(CredentialStore::TokenKey, tokenExpiringIn(-60));
        QCOMPARE(TestSupport::await(StartupSequence::run()), QStringLiteral("/sign-in"));

        auto server = Container::find<LocalServerService>();
        QVERIFY(server->isRunning());
        QVERIFY(server->port() != 0 && server->port() != 8080);
        QVERIFY(prefs()->getBoolOr(QStringLiteral("isServerRunning"), false));

        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(server->port())))));
        // Keeps the event loop turning, without which the reply would not arrive.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        server->stop();
    }

    void aFailedServerStartIsNotStoredAsRunning()
    {
        // Holds the port until the test ends, so the server's own listen must fail.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        DependencyInjection::setLocalServerSettings({holder.serverPort(), QHostAddress(QHostAddress::LocalHost)});
        setMode(2);
        // Preset to true, and read back below with a default of true, so the test passes only if
        // the start-up writes false itself.
        prefs()->setBool(QStringLiteral("isServerRunning"), true);
        QCOMPARE(TestSupport::await(StartupSequence::run()), QStringLiteral("/sign-in"));
        QVERIFY(!Container::find<LocalServerService>()->isRunning());
        QVERIFY(!prefs()->getBoolOr(QStringLiteral("isServerRunning"), true));
    }

    // An empty `connectedAs` marks the row in which no attempt is expected: an address without a
    // type is not enough to reconnect. With a type but no saved name, the signal carries the
    // fallback text "Impresora Guardada".
    void savedPrinterReconnection_data()
    {
        QTest::addColumn<bool>("withType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("connectedAs");
        QTest::newRow("address without type") << false << QString() << QString();
        QTest::newRow("no name") << true << QString() << QStringLiteral("Impresora Guardada");
        QTest::newRow("named") << true << QStringLiteral("Caja 1") << QStringLiteral("Caja 1");
    }

    void savedPrinterReconnection()
    {
        QFETCH(bool, withType);
        QFETCH(QString, name);
        QFETCH(QString, connectedAs);
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        prefs()->setString(QLatin1String(PrinterService::selectedPrinterAddressKey), QStringLiteral("127.0.0.1"));
        if (withType)
            prefs()->setString(QLatin1String(PrinterService::selectedPrinterTypeKey), QStringLiteral("network"));
        if (!name.isEmpty())
            prefs()->setString(QLatin1String(PrinterService::selectedPrinterNameKey), name);

        TestSupport::outcome(DependencyInjection::init());
        auto printers = Container::find<PrinterService>();
        // The port and the short waits must be set between init() and initApp(): the first
        // registers the service, and the second starts the reconnection that uses them.
        printers->setNetworkPort(printer.port());
        printers->setTimings(shortSettles());
        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        QSignalSpy finished(initializer.get(), &AppInitializerService::savedPrinterReconnectFinished);
        TestSupport::outcome(initializer->initApp());

        if (connectedAs.isEmpty()) {
            // Nothing was started: initApp returned with no attempt under way.
            QCoreApplication::processEvents();
            QCOMPARE(finished.count(), 0);
            QCOMPARE(printer.connections(), 0);
            return;
        }
        // The attempt may outlast initApp(), so the result is awaited through the signal: argument
        // 0 is the name, argument 1 tells whether it connected.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().at(0).toString(), connectedAs);
        QVERIFY(finished.first().at(1).toBool());
        QVERIFY(printer.connections() >= 1);
    }
};

QTEST_GUILESS_MAIN(StartupWiringTest)
#include "test_startup_wiring.moc"
