// The start-up screen's sequence with real parts: the back-office double and
// a real database for the first download (mode 0), a real shop server on
// 127.0.0.1 (mode 2), the wait for the shop server (mode 1), the watchdog,
// and where each path ends in the route table.

#include "ui/splash/splash_binding.h"
#include "ui/splash/splash_controller.h"

#include "shell/app_initializer_service.h"
#include "remote/category_repository.h"
#include "remote/company_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "local/database_helper.h"
#include "remote/establishment_repository.h"
#include "remote/item_repository.h"
#include "server/local_server_service.h"
#include "remote/person_repository.h"
#include "server/service_discovery_service.h"
#include "ui/pickers/server_selection_controller.h"
#include "remote/sync_service.h"
#include "shell/update_service.h"
#include "remote/user_repository.h"

#include "await_task.h"
#include "backoffice_double.h"
#include "client_mode_fixture.h"
#include "ui_messages_double.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "core/router.h"

#include <QNetworkAccessManager>
#include <QSqlError>
#include <QSqlQuery>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// An unsigned token whose only claims are its expiry and the user's id.
QString tokenExpiringIn(qint64 seconds, const QString &userId = QStringLiteral("7"))
{
    const auto part = [](const QByteArray &json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + seconds;
    return part(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.')
        + part(QStringLiteral(R"({"exp":%1,"id":"%2"})").arg(exp).arg(userId).toUtf8()) + QStringLiteral(".c2ln");
}

SplashController::Timings fastTimings()
{
    SplashController::Timings t;
    t.watchdog = 60s; // out of the way unless a test shortens it
    t.stuckAtZero = 60s;
    t.afterExpiredToken = 1ms;
    t.afterServerStart = 1ms;
    t.initializationStep = 1ms;
    t.progressStep = 0ms;
    t.beforeDeciding = 1ms;
    t.syncRetry = 1ms;
    t.beforeNavigation = 1ms;
    t.clientCheck = 1ms;
    t.clientBetweenAttempts = 1ms;
    t.clientConnected = 1ms;
    t.clientGiveUp = 1ms;
    t.recoverySnackbar = 1ms;
    t.recoveryNavigation = 1ms;
    t.reconnected = 1ms;
    return t;
}

// A bound on waiting for a sequence to end (never reached when it works).
constexpr int Wait = 30000;

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestSplashController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Router> m_router;
    std::shared_ptr<CredentialStore> m_store;
    UiMessagesDouble m_messages;
    std::unique_ptr<BackofficeDouble> m_double;
    QPointer<SplashController> m_splash;
    QStringList m_statuses;

    std::shared_ptr<Preferences> prefs() { return Preferences::instance(); }

    void useConnectivity(bool online)
    {
        auto connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(online), 1ms);
        Container::put(connectivity);
        connectivity->onInit();
        if (online)
            QTRY_VERIFY(connectivity->isConnected());
    }

    // The synchronisation of a desktop against the back-office double, on
    // the database of the test's folder.
    void useSyncService()
    {
        m_double = std::make_unique<BackofficeDouble>();
        QVERIFY(m_double->start());
        m_double->seedSampleTenant();
        m_double->seedItems(2);
        BackofficeAddress::setTemplate(m_double->baseUrl());
        m_store->setToken(m_double->validToken());
        const QString api = m_double->apiUrl();
        SyncService::Repositories repos;
        repos.categories = std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(api),
                                                                std::make_shared<CategoryLocalDataSource>());
        repos.customers = std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(api),
                                                             std::make_shared<PersonLocalDataSource>());
        repos.items = std::make_shared<ItemRepository>(std::make_shared<ItemApiProvider>(api),
                                                       std::make_shared<ItemLocalDataSource>());
        repos.companies = std::make_shared<CompanyRepository>(std::make_shared<CompanyApiProvider>(api),
                                                              std::make_shared<CompanyLocalDataSource>());
        repos.establishments = std::make_shared<EstablishmentRepository>(
            std::make_shared<EstablishmentApiProvider>(api), std::make_shared<EstablishmentLocalDataSource>());
        repos.users = std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(api),
                                                       std::make_shared<UserLocalDataSource>());
        Container::put(std::make_shared<SyncService>(repos, Container::find<ConnectivityService>()));
    }

    // Opens "/splash" and runs its sequence.
    SplashController *openSplash(const QVariantMap &arguments = {})
    {
        m_router->offAllNamed(QStringLiteral("/splash"), arguments);
        m_splash = Container::find<SplashController>().get();
        connect(m_splash, &SplashController::statusMessageChanged, this, [this] {
            m_statuses << m_splash->statusMessage();
            emit statusSeen(m_splash->statusMessage());
        });
        m_splash->start();
        return m_splash;
    }

    // Client mode that gave up, waiting on its failed screen; null when it
    // did not get there.
    SplashController *failedClientStart()
    {
        useConnectivity(true);
        prefs()->setInt(QStringLiteral("selectedMode"), 1);
        auto timings = fastTimings();
        timings.clientGiveUp = 1h; // stay on the failed screen
        SplashController::setDefaultTimings(timings);
        auto *splash = openSplash();
        return QTest::qWaitFor([splash] { return splash->hasError(); }, Wait) ? splash : nullptr;
    }

    // A shop server on 127.0.0.1 that this device signed in to as a client
    // (mode 1, its token in the shared store), with a discovery that stays
    // on this machine and finds nothing, and the discovery and start-up
    // services made anew for the fixture's folder. Null when the fixture
    // did not start.
    std::unique_ptr<ClientModeFixture> signedInClient()
    {
        auto fixture = std::make_unique<ClientModeFixture>();
        if (!fixture->started() || !fixture->signInAsClient())
            return nullptr;
        CredentialStore::setShared(fixture->credentials());
        InstallationSettings::instance()->setDiscoveryRange(QStringLiteral("127.0.0.1"));
        InstallationSettings::instance()->setDiscoveryPort(freePort());
        Container::remove<AppInitializerService>();
        Container::remove<ServiceDiscoveryService>();
        Container::put(std::make_shared<ServiceDiscoveryService>());
        Container::put(std::make_shared<AppInitializerService>());
        return fixture;
    }

    void hideTable(const QString &table)
    {
        QSqlDatabase db = DatabaseHelper::instance().database();
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(table)).lastError().type()
                == QSqlError::NoError);
    }

    void restoreTable(const QString &table)
    {
        QSqlDatabase db = DatabaseHelper::instance().database();
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(table)).lastError().type()
                == QSqlError::NoError);
    }

signals:
    void statusSeen(const QString &status);

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setRoot(m_dir->path());
        Logger::shared()->setConsoleEnabled(false);
        // Any discovery stays on this machine, and finds nothing.
        InstallationSettings::instance()->setDiscoveryRange(QStringLiteral("127.0.0.1"));
        InstallationSettings::instance()->setDiscoveryPort(freePort());
        m_store = TestSupport::useMemoryCredentials();
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
        SplashController::setDefaultTimings(fastTimings());

        m_router = std::make_unique<Router>();
        for (const char *name : {"/sign-in", "/establishment-list", "/pos", "/items"})
            m_router->addRoute({QString::fromLatin1(name), QStringLiteral("qrc:/none.qml"), {}, {}});
        registerSplashBindings(*m_router);
        Router::setCurrent(m_router.get());

        Container::put(std::make_shared<ServiceDiscoveryService>());
        Container::put(std::make_shared<AppInitializerService>());
        Container::put(std::make_shared<UpdateService>());
        m_statuses.clear();
    }

    void cleanup()
    {
        Router::setCurrent(nullptr);
        m_router.reset();
        Container::reset();
        m_double.reset();
        UiMessages::setCurrent(nullptr);
        CredentialStore::setShared(nullptr);
        DatabaseHelper::deleteDatabase();
        InstallationSettings::instance()->clearSyncMarks();
        AppPaths::resetRoot();
        m_dir.reset();
    }

    // ---- where a start ends ---------------------------------------------------

    void noModeGoesStraightToSignIn()
    {
        useConnectivity(true);
        m_router->toNamed(QStringLiteral("/pos"));
        openSplash();
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/sign-in"));
        QCOMPARE(m_router->depth(), 1);
        QVERIFY(!Container::isRegistered<SplashController>());
    }

    void expiredTokenSendsToSignIn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("online") << 0;
        QTest::newRow("server") << 2;
    }

    void expiredTokenSendsToSignIn()
    {
        QFETCH(int, mode);
        useConnectivity(false);
        prefs()->setInt(QStringLiteral("selectedMode"), mode);
        m_store->setToken(tokenExpiringIn(-60));
        auto server = std::make_shared<LocalServerService>(0);
        server->setListenAddress(QHostAddress::LocalHost);
        Container::put(server);

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/sign-in"), Wait);
        QCOMPARE(m_statuses, QStringList{QStringLiteral("Sesión caducada. Por favor inicie sesión nuevamente.")});
        QVERIFY(!server->isRunning());
    }

    // After a sign-in without a database the expired token does not stop
    // the first start; offline it creates the database and then waits for
    // "Reintentar", with the watchdog off.
    void firstStartOfflineCreatesTheDatabaseThenWaits()
    {
        useConnectivity(false);
        prefs()->setInt(QStringLiteral("selectedMode"), 0);
        m_store->setToken(tokenExpiringIn(-60));
        QVERIFY(!DatabaseHelper::databaseExists());

        auto *splash = openSplash({{QStringLiteral("shouldInitialize"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(splash->hasError(), Wait);
        QVERIFY(DatabaseHelper::databaseExists());
        QCOMPARE(m_statuses, QStringList({QStringLiteral("Iniciando el sistema..."),
                                          QStringLiteral("Creando base de datos..."),
                                          QStringLiteral("Base de datos creada con éxito."),
                                          QStringLiteral("Error: Se necesita conexión a internet para la primera "
                                                         "sincronización.")}));
        QVERIFY(!splash->isWatchdogActive());
        QVERIFY(!splash->isStuckTimerActive());
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/splash"));

        // Without a synchronisation service "Reintentar" goes straight on.
        splash->retryInitialization();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/establishment-list"), Wait);
    }

    // ---- mode 0: the first download against the back office ------------------

    void firstDownloadMirrorsItsProgressAndOpensTheBranchList()
    {
        useConnectivity(true);
        useSyncService();
        prefs()->setInt(QStringLiteral("selectedMode"), 0);
        auto sync = Container::find<SyncService>();
        QList<double> seen;

        auto *splash = openSplash({{QStringLiteral("shouldInitialize"), true}});
        connect(splash, &SplashController::progressChanged, this, [&] { seen << splash->progress(); });
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/establishment-list"), Wait);

        QVERIFY(m_statuses.contains(QStringLiteral("Sincronizando con su backoffice...")));
        QVERIFY(!m_statuses.contains(QStringLiteral("La conexión es inestable. Reintentando...")));
        QVERIFY(seen.size() > 2);
        QCOMPARE(seen.last(), 1.0);
        QCOMPARE(sync->progress(), 1.0);
        QVERIFY(!m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")).isEmpty());
        QVERIFY(DatabaseHelper::instance().database().exec(QStringLiteral("SELECT 1 FROM categories")).next());
    }

    // A first try that fails is followed by one more, which succeeds.
    void syncRetriesOnceAfterAFailure()
    {
        useConnectivity(true);
        useSyncService();
        prefs()->setInt(QStringLiteral("selectedMode"), 0);
        prefs()->setInt(QStringLiteral("establishmentId"), 1);
        // The first download cannot store anything until the pause before
        // the second try.
        hideTable(QStringLiteral("categories"));
        QObject scope;
        connect(this, &TestSplashController::statusSeen, &scope, [this](const QString &status) {
            if (status == QStringLiteral("La conexión es inestable. Reintentando..."))
                restoreTable(QStringLiteral("categories"));
        });

        openSplash({{QStringLiteral("shouldInitialize"), true}});
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/pos"), Wait);
        QCOMPARE(m_statuses.count(QStringLiteral("Sincronizando con su backoffice...")), 2);
        QVERIFY(m_statuses.contains(QStringLiteral("La conexión es inestable. Reintentando...")));
        QVERIFY(!m_statuses.contains(QStringLiteral("No se pudo sincronizar.\nVerifique su internet y reintente.")));
        QVERIFY(DatabaseHelper::instance().database().exec(QStringLiteral("SELECT 1 FROM categories")).next());
    }

    // Two failures: the failed state with its text, timers off; "Reintentar"
    // synchronises again and goes on.
    void secondFailureWaitsForRetry()
    {
        useConnectivity(true);
        useSyncService();
        prefs()->setInt(QStringLiteral("selectedMode"), 0);
        hideTable(QStringLiteral("categories"));

        auto *splash = openSplash({{QStringLiteral("shouldInitialize"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(splash->hasError(), Wait);
        QCOMPARE(splash->statusMessage(), QStringLiteral("No se pudo sincronizar.\nVerifique su internet y reintente."));
        QCOMPARE(m_statuses.count(QStringLiteral("Sincronizando con su backoffice...")), 2);
        QVERIFY(!splash->isWatchdogActive());
        QVERIFY(!splash->isStuckTimerActive());
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/splash"));

        restoreTable(QStringLiteral("categories"));
        splash->retryInitialization();
        QVERIFY(!splash->hasError());
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/establishment-list"), Wait);
        QCOMPARE(m_statuses.count(QStringLiteral("Sincronizando con su backoffice...")), 3);
    }

    // A later start with nothing to download: a regular synchronisation.
    void regularStartSynchronisesAndOpensTheInitialRoute()
    {
        useConnectivity(true);
        useSyncService();
        prefs()->setInt(QStringLiteral("selectedMode"), 0);
        prefs()->setInt(QStringLiteral("establishmentId"), 1);
        QVERIFY(TestSupport::await(Container::find<SyncService>()->performInitialSync()));
        m_double->clearRequests();

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/pos"), Wait);
        QVERIFY(m_statuses.contains(QStringLiteral("Sincronizando con su backoffice...")));
        QVERIFY(!m_double->requests().isEmpty());
    }

    // ---- mode 2: the shop server ------------------------------------------

    // The stored flag says running, but the service is not: the splash
    // starts it, as the service's own state says.
    void serverModeStartsTheLocalServer()
    {
        useConnectivity(false);
        prefs()->setInt(QStringLiteral("selectedMode"), 2);
        prefs()->setBool(QStringLiteral("isServerRunning"), true);
        prefs()->setInt(QStringLiteral("establishmentId"), 1);
        m_store->setToken(tokenExpiringIn(3600));
        auto server = std::make_shared<LocalServerService>(0);
        server->setListenAddress(QHostAddress::LocalHost);
        server->setCredentialBackend(std::make_shared<InMemoryCredentialBackend>());
        Container::put(server);

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/pos"), Wait);
        QVERIFY(server->isRunning());
        QCOMPARE(prefs()->getBool(QStringLiteral("isServerRunning")), std::optional<bool>(true));
        QCOMPARE(m_statuses, QStringList({QStringLiteral("Iniciando servidor local..."),
                                          QStringLiteral("No hay conexión a internet. Trabajando en modo offline.")}));

        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(
            nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(server->port())))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

    // A start that fails is said and stored as not running; the desktop
    // still opens on its own data.
    void serverThatCannotListenIsReported()
    {
        useConnectivity(false);
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        prefs()->setInt(QStringLiteral("selectedMode"), 2);
        prefs()->setInt(QStringLiteral("establishmentId"), 1);
        m_store->setToken(tokenExpiringIn(3600));
        auto server = std::make_shared<LocalServerService>(taken.serverPort());
        server->setListenAddress(QHostAddress::LocalHost);
        server->setCredentialBackend(std::make_shared<InMemoryCredentialBackend>());
        Container::put(server);

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/pos"), Wait);
        QVERIFY(!server->isRunning());
        QCOMPARE(prefs()->getBool(QStringLiteral("isServerRunning")), std::optional<bool>(false));
        QVERIFY(m_statuses.contains(QStringLiteral("No se pudo iniciar el servidor local.")));
    }

    // A server already running is not started again.
    void runningServerIsLeftAlone()
    {
        useConnectivity(false);
        prefs()->setInt(QStringLiteral("selectedMode"), 2);
        m_store->setToken(tokenExpiringIn(3600));
        auto server = std::make_shared<LocalServerService>(0);
        server->setListenAddress(QHostAddress::LocalHost);
        server->setCredentialBackend(std::make_shared<InMemoryCredentialBackend>());
        QVERIFY(TestSupport::await(server->start(0)));
        const quint16 port = server->port();
        Container::put(server);

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/establishment-list"), Wait);
        QVERIFY(!m_statuses.contains(QStringLiteral("Iniciando servidor local...")));
        QCOMPARE(server->port(), port);
        QCOMPARE(prefs()->getBool(QStringLiteral("isServerRunning")), std::optional<bool>(true));
    }

    // ---- mode 1: the shop server's address ---------------------------------

    void clientModeGivesUpAfterThreeAttempts()
    {
        useConnectivity(true);
        prefs()->setInt(QStringLiteral("selectedMode"), 1);

        // The failed state is read as the splash leaves for "/sign-in"
        // (the controller goes with its page right after).
        struct Seen {
            bool taken = false;
            bool error = false;
            bool hint = false;
            bool watchdog = true;
            int attempts = 0;
        } seen;
        QObject context;
        auto *splash = openSplash();
        const auto take = [&] {
            if (!seen.taken)
                seen = {true, splash->hasError(), splash->showServerHint(), splash->isWatchdogActive(),
                        splash->connectionAttempts()};
        };
        connect(m_router.get(), &Router::replaced, &context, take);
        connect(m_router.get(), &Router::cleared, &context, take);
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/sign-in"), Wait);
        QVERIFY(seen.taken);
        QVERIFY(seen.error);
        QVERIFY(seen.hint);
        QVERIFY(!seen.watchdog);
        QCOMPARE(seen.attempts, 3);
        QCOMPARE(m_statuses, QStringList({QStringLiteral("Modo cliente. Buscando servidor local..."),
                                          QStringLiteral("Intentando conectar al servidor... (Intento 2/3)"),
                                          QStringLiteral("Intentando conectar al servidor... (Intento 3/3)"),
                                          QStringLiteral("No se pudo encontrar el servidor local.")}));
    }

    // "Reintentar" in client mode opens the server picker, preset with the
    // current server; a server that does not answer is said, with the hint.
    void clientRetryAsksForAServer()
    {
        auto *splash = failedClientStart();
        QVERIFY(splash);
        splash->retryInitialization();
        QVERIFY(!splash->hasError());
        QTRY_VERIFY(splash->serverSelectionOpen());
        QCOMPARE(splash->connectionAttempts(), 0);
        QVERIFY(!splash->isWatchdogActive());
        auto *picker = splash->serverSelectionController();
        QVERIFY(picker);
        QCOMPARE(splash->serverSelection(), picker);
        // Marks this picker: a picker reused later would carry the mark (a
        // new one may take the freed one's address).
        picker->setProperty("primerSelector", true);

        const QString gone = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
        picker->setManualText(gone.mid(7));
        picker->connectTyped();
        QTRY_VERIFY(!splash->serverSelectionOpen());
        QCOMPARE(prefs()->getString(QStringLiteral("last_known_server")), std::optional<QString>(gone));
        QTRY_VERIFY_WITH_TIMEOUT(splash->hasError(), Wait);
        QCOMPARE(splash->statusMessage(), QStringLiteral("No se pudo conectar al servidor seleccionado."));
        QVERIFY(splash->showServerHint());
        QVERIFY(!splash->isWatchdogActive());
        QVERIFY(m_statuses.contains(QStringLiteral("Conectando al servidor seleccionado...")));
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/splash"));

        // "Reintentar" again opens a new picker.
        splash->retryInitialization();
        QTRY_VERIFY(splash->serverSelectionOpen());
        QVERIFY(!splash->serverSelectionController()->property("primerSelector").toBool());
    }

    // The splash takes only a shop-server address, typed or handed to
    // selectServer: anything else leaves the picker open and stores nothing.
    void chosenServerMustBeAShopServerAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("path") << QStringLiteral("http://127.0.0.1:8080/api");
        QTest::newRow("query") << QStringLiteral("http://127.0.0.1:8080?x=1");
        QTest::newRow("user part") << QStringLiteral("http://caja:clave@127.0.0.1:8080");
        QTest::newRow("other scheme") << QStringLiteral("https://127.0.0.1:8080");
        QTest::newRow("bad port") << QStringLiteral("http://127.0.0.1:99999");
        QTest::newRow("ipv6") << QStringLiteral("http://[::1]:8080");
        QTest::newRow("space in host") << QStringLiteral("http://mi tienda:8080");
        QTest::newRow("blank") << QStringLiteral("   ");
    }

    void chosenServerMustBeAShopServerAddress()
    {
        QFETCH(QString, address);
        auto *splash = failedClientStart();
        QVERIFY(splash);
        prefs()->setString(QStringLiteral("last_known_server"), QStringLiteral("http://10.0.0.5:8080"));
        splash->retryInitialization();
        QTRY_VERIFY(splash->serverSelectionOpen());
        m_statuses.clear();

        QVERIFY(!splash->selectServer(address));
        auto *picker = splash->serverSelectionController();
        picker->setManualText(address);
        picker->connectTyped();

        QVERIFY(splash->serverSelectionOpen());
        QCOMPARE(splash->serverSelectionController(), picker);
        if (!address.trimmed().isEmpty())
            QCOMPARE(picker->errorText(), ServerSelectionController::invalidAddressText());
        QCOMPARE(prefs()->getString(QStringLiteral("last_known_server")),
                 std::optional<QString>(QStringLiteral("http://10.0.0.5:8080")));
        QVERIFY(m_statuses.isEmpty());
        QVERIFY(!splash->isWatchdogActive());
    }

    // An address is stored as the rule writes it: trimmed, the host in
    // lower case, port 8080 when absent.
    void chosenServerIsStoredNormalised()
    {
        auto *splash = failedClientStart();
        QVERIFY(splash);
        splash->retryInitialization();
        QTRY_VERIFY(splash->serverSelectionOpen());
        QVERIFY(splash->selectServer(QStringLiteral("  HTTP://LocalHost  ")));
        QVERIFY(!splash->serverSelectionOpen());
        QCOMPARE(prefs()->getString(QStringLiteral("last_known_server")),
                 std::optional<QString>(QStringLiteral("http://localhost:8080")));
    }

    // "Cancelar" in the picker brings the failure back with "Reintentar"
    // and the hint, instead of a screen that waits with no way out.
    void cancellingThePickerShowsTheFailureAgain()
    {
        auto *splash = failedClientStart();
        QVERIFY(splash);
        splash->retryInitialization();
        QTRY_VERIFY(splash->serverSelectionOpen());
        QVERIFY(!splash->hasError());
        m_statuses.clear();

        splash->serverSelectionController()->cancel();
        QTRY_VERIFY(!splash->serverSelectionOpen());
        QVERIFY(splash->hasError());
        QVERIFY(splash->showServerHint());
        QCOMPARE(splash->statusMessage(), QStringLiteral("No se pudo encontrar el servidor local."));
        QVERIFY(!splash->isWatchdogActive());
        QVERIFY(!splash->isStuckTimerActive());
        QVERIFY(m_statuses.isEmpty());
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/splash"));
    }

    // After the failure, choosing the running shop server in the picker
    // reconnects every provider to it, says so and opens the branch list.
    void choosingARunningServerReconnects()
    {
        // The fixture points the application folder at its own and, when it
        // goes, at the default: back to this test's folder afterwards.
        const auto backToOurFolder = qScopeGuard([this] { AppPaths::setRoot(m_dir->path()); });
        auto fixture = signedInClient();
        QVERIFY(fixture);
        // The device remembers a server that has gone away.
        const QString gone = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
        prefs()->setString(QStringLiteral("last_known_server"), gone);
        auto initializer = Container::find<AppInitializerService>();

        auto *splash = failedClientStart();
        QVERIFY(splash);
        QCOMPARE(splash->statusMessage(), QStringLiteral("No se pudo encontrar el servidor local."));
        splash->retryInitialization();
        QTRY_VERIFY(splash->serverSelectionOpen());
        auto *picker = splash->serverSelectionController();
        m_statuses.clear();

        picker->setManualText(fixture->serverAddress().mid(7));
        picker->connectTyped();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/establishment-list"), Wait);
        QCOMPARE(m_statuses, QStringList({QStringLiteral("Conectando al servidor seleccionado..."),
                                          QStringLiteral("¡Conectado al servidor local!")}));
        QCOMPARE(prefs()->getString(QStringLiteral("last_known_server")),
                 std::optional<QString>(fixture->serverAddress()));
        QVERIFY(initializer->baseUrlReady());
        QCOMPARE(initializer->currentBaseUrl(), fixture->apiUrl());
    }

    // Signed in to a running shop server: connected, the user's id from the
    // token, then the branch list.
    void clientModeConnectsToARunningServer()
    {
        useConnectivity(true);
        const auto backToOurFolder = qScopeGuard([this] { AppPaths::setRoot(m_dir->path()); });
        auto fixture = signedInClient();
        QVERIFY(fixture);
        // What the start-up does before the splash: the last known server,
        // verified and applied.
        auto initializer = Container::find<AppInitializerService>();
        QCOMPARE(TestSupport::outcome(initializer->initApp()), QStringLiteral("ok"));
        QVERIFY(initializer->baseUrlReady());
        QCOMPARE(initializer->currentBaseUrl(), fixture->apiUrl());

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/establishment-list"), Wait);
        QVERIFY(m_statuses.contains(QStringLiteral("Conectado al servidor local.")));
        QCOMPARE(prefs()->getInt(QStringLiteral("selectedMode")), std::optional<qint64>(1));
        QCOMPARE(prefs()->getString(QStringLiteral("remoteUserId")), std::optional<QString>(QStringLiteral("1")));
    }

    // ---- the watchdog --------------------------------------------------------

    // A start stuck for the watchdog's time ends the session only: the
    // token, the user and the re-login credentials go; parked carts, the
    // printer, the branch and the mode stay.
    void watchdogEndsOnlyTheSession()
    {
        useConnectivity(true);
        prefs()->setInt(QStringLiteral("selectedMode"), 1);
        prefs()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        prefs()->setString(QStringLiteral("pos_carts"), QStringLiteral(R"([{"items":[],"customer":"Ana"}])"));
        prefs()->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        prefs()->setInt(QStringLiteral("establishmentId"), 3);
        prefs()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
        m_store->setToken(tokenExpiringIn(3600));
        m_store->setRelogin({QStringLiteral("ana@tienda.pe"), QStringLiteral("secreto")});
        auto timings = fastTimings();
        timings.watchdog = 20ms;
        timings.clientCheck = 1h; // the shop server never answers
        SplashController::setDefaultTimings(timings);

        openSplash();
        QTRY_COMPARE_WITH_TIMEOUT(m_router->currentRoute(), QStringLiteral("/sign-in"), Wait);
        QVERIFY(m_store->token().isEmpty());
        QVERIFY(!m_store->relogin());
        QVERIFY(!prefs()->contains(QStringLiteral("remoteUserId")));
        QCOMPARE(prefs()->getString(QStringLiteral("pos_carts")),
                 std::optional<QString>(QStringLiteral(R"([{"items":[],"customer":"Ana"}])")));
        QCOMPARE(prefs()->getString(QStringLiteral("selectedPrinterAddress")),
                 std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(prefs()->getInt(QStringLiteral("establishmentId")), std::optional<qint64>(3));
        QCOMPARE(prefs()->getInt(QStringLiteral("selectedMode")), std::optional<qint64>(1));
        QCOMPARE(prefs()->getString(QStringLiteral("subdomain")), std::optional<QString>(QStringLiteral("tienda")));
        QCOMPARE(m_messages.snackbars.size(), 1);
        QCOMPARE(m_messages.snackbars.first().message,
                 QStringLiteral("La aplicación tardó demasiado. Se restablecerá la sesión."));
        QCOMPARE(m_messages.snackbars.first().type, SnackbarType::error);
    }

    // A progress that keeps moving re-arms the watchdog; the slow-start hint
    // shows only while the progress is still zero.
    void progressKeepsTheWatchdogAwayAndEndsTheHint()
    {
        auto timings = fastTimings();
        timings.stuckAtZero = 1ms;
        SplashController::setDefaultTimings(timings);
        prefs()->setInt(QStringLiteral("selectedMode"), 1);
        m_router->offAllNamed(QStringLiteral("/splash"));
        auto splash = Container::find<SplashController>();
        QVERIFY(splash->isWatchdogActive());
        QTRY_COMPARE(splash->statusMessage(),
                     QStringLiteral("La conexión parece lenta...\nPor favor espere, no cierre la app."));

        splash->setStatusMessage(QString());
        splash->setProgress(0.25);
        QVERIFY(splash->isWatchdogActive());
        QVERIFY(!splash->isStuckTimerActive());
        QCOMPARE(splash->progressText(), QStringLiteral("25%"));
        QCOMPARE(splash->displayMessage(), QStringLiteral("Cargando..."));
    }

    void progressText_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0%");
        QTest::newRow("cut, not rounded") << 0.237 << QStringLiteral("23%");
        QTest::newRow("just under a whole") << 0.999 << QStringLiteral("99%");
        QTest::newRow("binary form of 0.29") << 0.29 << QStringLiteral("29%");
        QTest::newRow("done") << 1.0 << QStringLiteral("100%");
    }

    void progressText()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        SplashController splash;
        splash.setProgress(progress);
        QCOMPARE(splash.progressText(), text);
    }
};

QTEST_MAIN(TestSplashController)

#include "test_splash_controller.moc"
