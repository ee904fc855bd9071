// The sign-in screen's controller against real servers: the back-office
// double (modes 0 and 2), the shop server (modes 1 and 2), real discovery
// over loopback, real preferences and an in-memory credential store.

#include "ui/signin/sign_in_controller.h"
#include "ui/signin/sign_in_server.h"
#include "ui/frame/layout_binding.h"
#include "ui/scanner/scanner_controller.h"
#include "ui/pickers/server_selection_controller.h"

#include "remote/auth_provider.h"
#include "remote/auth_repository.h"
#include "await_task.h"
#include "backoffice_double.h"
#include "client_mode_fixture.h"
#include "code_images.h"
#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"
#include "local/database_helper.h"
#include "local/user_local_data_source.h"
#include "server_fixture.h"
#include "server/service_discovery_service.h"
#include "shell/app_initializer_service.h"
#include "shell/video_source.h"
#include "ui_messages_double.h"

#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qrencode.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString Splash = QStringLiteral("/splash");

// What every test needs around the controller: messages answered by a
// double, a router whose pages are placeholders, the shared credential
// store in memory, and the back office at 127.0.0.1.
struct Screen {
    UiMessagesDouble messages;
    Router router;
    std::shared_ptr<CredentialStore> store = std::make_shared<CredentialStore>(std::make_shared<InMemoryCredentialBackend>());

    Screen()
    {
        UiMessages::setCurrent(&messages);
        Router::setCurrent(&router);
        CredentialStore::setShared(store);
        for (const QString &name : {QStringLiteral("/sign-in"), Splash, QStringLiteral("/establishment-list"),
                                    QStringLiteral("/pos"), QStringLiteral("/quotations")})
            router.addRoute(Router::Route{name, QString(), {}, {}});
        registerScannerBindings(router);
        registerLayoutBinding(router);
        router.offAllNamed(QStringLiteral("/sign-in"));
    }
    ~Screen()
    {
        Container::reset();
        UiMessages::setCurrent(nullptr);
        Router::setCurrent(nullptr);
        CredentialStore::setShared(nullptr);
        BackofficeAddress::reset();
        VideoSource::setFactory({});
    }

    // The sign-in client, first pointed nowhere useful: the flows point it.
    void registerAuth()
    {
        auto provider = std::make_shared<AuthProvider>(QStringLiteral("sin-configurar"), nullptr, Logger::shared(), store);
        provider->setRequestTimeout(5s);
        Container::put(std::make_shared<AuthRepository>(provider, store));
    }

    // Discovery that only probes 127.0.0.1 on `port`.
    std::shared_ptr<ServiceDiscoveryService> registerDiscovery(quint16 port)
    {
        ServiceDiscoveryService::Limits limits;
        limits.probeTimeout = 3s;
        limits.verifyTimeout = 3s;
        auto service = std::make_shared<ServiceDiscoveryService>(
            [port] { return DiscoveryTargets{{QStringLiteral("127.0.0.1")}, port}; }, nullptr, nullptr, limits);
        return Container::put(service);
    }

    std::unique_ptr<SignInController> controller()
    {
        auto c = std::make_unique<SignInController>();
        c->setTimings(SignInController::Timings{0});
        return c;
    }

    QStringList texts() const { return messages.texts(); }
};

void fill(SignInController &c, int mode, const QString &customer, const QString &user, const QString &password)
{
    c.toggleLocalServerMode(mode);
    c.customer()->setText(customer);
    c.username()->setText(user);
    c.password()->setText(password);
}

// A port on 127.0.0.1 where nothing listens.
quint16 signInClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QImage qrFrame(const QString &text)
{
    return TestSupport::qrImage(text, 8);
}

} // namespace

class TestSignInFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Mode 0 on a device without master.db: the back office signs in the
    // completed user name, everything is stored, and the splash opens for
    // the first download.
    void onlineSignInOpensFirstDownload()
    {
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        BackofficeDouble office; // outlives the client's connections
        Screen screen;
        QVERIFY(office.start());
        office.seedSampleTenant();
        office.addAccount(QStringLiteral("caja1@tienda.pe"), QStringLiteral("clave-1"), 41);
        BackofficeAddress::setTemplate(office.baseUrl());
        screen.registerAuth();

        auto c = screen.controller();
        fill(*c, 0, QStringLiteral(" tienda "), QStringLiteral("caja1"), QStringLiteral("clave-1"));
        TestSupport::outcome(c->signIn());

        const auto logins = office.requests(QStringLiteral("POST"), QStringLiteral("auth/login"));
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().jsonObject().value(QStringLiteral("username")).toString(), QStringLiteral("caja1@tienda.pe"));
        QCOMPARE(c->username()->text(), QStringLiteral("caja1@tienda.pe"));
        QCOMPARE(screen.router.currentRoute(), Splash);
        QCOMPARE(screen.router.arguments().value(QStringLiteral("shouldInitialize")).toBool(), true);
        QVERIFY(!c->loading());

        const auto prefs = Preferences::instance();
        QCOMPARE(prefs->getIntOr(QStringLiteral("selectedMode"), -1), 0);
        QCOMPARE(prefs->getStringOr(QStringLiteral("subdomain"), {}), QStringLiteral("tienda"));
        QCOMPARE(prefs->getStringOr(QStringLiteral("remoteUserId"), {}), QStringLiteral("41"));
        QCOMPARE(prefs->getStringOr(QStringLiteral("saved_username"), {}), QStringLiteral("caja1@tienda.pe"));
        QCOMPARE(prefs->getStringOr(QStringLiteral("saved_subdomain"), {}), QStringLiteral("tienda"));
        QCOMPARE(prefs->getBoolOr(QStringLiteral("remember_me"), false), true);
        QVERIFY(!prefs->contains(QStringLiteral("saved_password")));
        QCOMPARE(screen.store->savedPassword().value_or(QString()), QStringLiteral("clave-1"));
        QCOMPARE(JwtService::userIdFromToken(screen.store->token()), QStringLiteral("41"));
        const auto relogin = screen.store->relogin();
        QVERIFY(relogin);
        QCOMPARE(relogin->username, QStringLiteral("caja1@tienda.pe"));
        QCOMPARE(screen.store->reloginTarget(), office.apiUrl());
        AppPaths::resetRoot();
    }

    // Wrong password: the error message, the subdomain removed again, the
    // screen stays; with "Recordarme" off a success forgets what was kept.
    void onlineFailureAndForgettingCredentials()
    {
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        BackofficeDouble office; // outlives the client's connections
        Screen screen;
        QVERIFY(office.start());
        office.seedSampleTenant();
        BackofficeAddress::setTemplate(office.baseUrl());
        screen.registerAuth();
        const auto prefs = Preferences::instance();

        auto c = screen.controller();
        fill(*c, 0, QStringLiteral("tienda"), office.userEmail(), QStringLiteral("equivocada"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.texts(), QStringList{QStringLiteral("Error de conexión o credenciales incorrectas.")});
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/sign-in"));
        QVERIFY(!c->loading());
        QVERIFY(screen.store->token().isEmpty());

        prefs->setString(QStringLiteral("saved_username"), QStringLiteral("antes@tienda.pe"));
        prefs->setString(QStringLiteral("saved_subdomain"), QStringLiteral("antes"));
        screen.store->setSavedPassword(QStringLiteral("antes"));
        c->setRememberMe(false);
        c->password()->setText(office.userPassword());
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.router.currentRoute(), Splash);
        QCOMPARE(prefs->getBoolOr(QStringLiteral("remember_me"), true), false);
        QVERIFY(!prefs->contains(QStringLiteral("saved_username")));
        QVERIFY(!prefs->contains(QStringLiteral("saved_subdomain")));
        QVERIFY(!screen.store->savedPassword());
        // The silent re-login still has what it needs.
        QVERIFY(screen.store->relogin());
        AppPaths::resetRoot();
    }

    // The form's checks: nothing is sent for a bad field, and a subdomain
    // that is not a DNS label never becomes an address.
    void formChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("customerError");
        QTest::addColumn<QString>("userError");
        QTest::addColumn<QString>("passwordError");
        const QString none;
        QTest::newRow("empty subdomain") << 0 << "  " << "ana@x.pe" << "x" << "Ingrese su Servidor" << none << none;
        QTest::newRow("empty server") << 1 << "" << "ana@x.pe" << "x" << "Ingrese su Servidor local" << none << none;
        QTest::newRow("blank password") << 0 << "tienda" << "ana@x.pe" << "   " << none << none << "Contraseña inválida";
        QTest::newRow("label with dot") << 0 << "evil.example.com/x" << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("label with slash") << 2 << "tienda/../x" << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("label with at") << 0 << "a@b" << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("label with colon") << 2 << "tienda:99" << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("leading hyphen") << 0 << "-tienda" << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("label too long") << 0 << QString(64, QLatin1Char('a')) << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("space inside") << 0 << "mi tienda" << "ana" << "x" << "Subdominio no válido" << none << none;
        QTest::newRow("blank user in client mode") << 1 << "127.0.0.1:9" << " " << "x" << none << "Usuario inválido" << none;
    }
    void formChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, customer);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        BackofficeDouble office; // outlives the client's connections
        Screen screen;
        QVERIFY(office.start());
        BackofficeAddress::setTemplate(office.baseUrl());
        screen.registerAuth();

        auto c = screen.controller();
        fill(*c, mode, customer, user, password);
        TestSupport::outcome(c->signIn());
        QTEST(c->customer()->error(), "customerError");
        QTEST(c->username()->error(), "userError");
        QTEST(c->password()->error(), "passwordError");
        QVERIFY(office.requests().isEmpty());
        QVERIFY(!Preferences::instance()->contains(QStringLiteral("subdomain")));
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/sign-in"));
        AppPaths::resetRoot();
    }

    // An empty user name becomes "@" + subdomain + ".pe" and passes.
    void emptyUserIsCompleted()
    {
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        BackofficeDouble office; // outlives the client's connections
        Screen screen;
        QVERIFY(office.start());
        BackofficeAddress::setTemplate(office.baseUrl());
        screen.registerAuth();
        auto c = screen.controller();
        fill(*c, 0, QStringLiteral("tienda"), QString(), QStringLiteral("x"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(c->username()->error(), QString());
        QCOMPARE(office.requests(QStringLiteral("POST"), QStringLiteral("auth/login")).first().jsonObject()
                     .value(QStringLiteral("username")).toString(),
                 QStringLiteral("@tienda.pe"));
        AppPaths::resetRoot();
    }

    // No back office configured: a Spanish message and no request.
    void unconfiguredBackOfficeSendsNothing()
    {
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        Screen screen;
        BackofficeAddress::reset(); // "https://{subdomain}.{host}/" with no host
        screen.registerAuth();
        auto c = screen.controller();
        fill(*c, 0, QStringLiteral("tienda"), QStringLiteral("ana"), QStringLiteral("x"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.texts(), QStringList{QStringLiteral("La dirección del servidor central no está configurada")});
        QVERIFY(!Preferences::instance()->contains(QStringLiteral("subdomain")));
        QVERIFY(screen.store->token().isEmpty());
        AppPaths::resetRoot();
    }

    // Mode 2 with a shop database: the user must be in the local users table
    // before anything is sent; then the back office signs in and, with no
    // branch stored, the branch list opens.
    void serverModeSignsInLocally()
    {
        ServerFixture server; // the shop desktop: its database and its server
        QVERIFY(server.start());
        server.seedUser(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"), QStringLiteral("admin"), 7);
        QVERIFY(DatabaseHelper::databaseExists());
        BackofficeDouble office; // outlives the client's connections
        Screen screen;
        QVERIFY(office.start());
        office.addAccount(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"), 7);
        BackofficeAddress::setTemplate(office.baseUrl());
        screen.registerAuth();

        auto c = screen.controller();
        fill(*c, 2, QStringLiteral("tienda"), QStringLiteral("nadie"), QStringLiteral("clave-Admin-1"));
        TestSupport::outcome(c->signIn());
        QVERIFY(office.requests().isEmpty());
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/sign-in"));
        QVERIFY(screen.texts().contains(QStringLiteral("El usuario no está registrado en este equipo.")));
        QVERIFY(!c->loading());
        QVERIFY(!Preferences::instance()->contains(QStringLiteral("subdomain")));

        c->username()->setText(QStringLiteral("admin"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(office.requests(QStringLiteral("POST"), QStringLiteral("auth/login")).size(), 1);
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/establishment-list"));
        QVERIFY(screen.texts().contains(QStringLiteral("Inicio de sesión exitoso. Base de datos encontrada.")));
        QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), {}), QStringLiteral("7"));
        QCOMPARE(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1), 2);
        QVERIFY(screen.store->relogin());

        // The same credentials open the shop server this desktop runs.
        QVERIFY(!server.login(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1")).isEmpty());
    }

    // Mode 2 with a stored branch goes to the first section of the menu.
    void serverModeWithBranchOpensMenu()
    {
        ServerFixture server;
        server.seedUser(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"), QStringLiteral("admin"), 7);
        Preferences::instance()->setInt(QStringLiteral("establishmentId"), 0);
        QVERIFY(SignInController::hasEstablishmentIdSharedPreferences());
        BackofficeDouble office; // outlives the client's connections
        Screen screen;
        QVERIFY(office.start());
        office.addAccount(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"), 7);
        BackofficeAddress::setTemplate(office.baseUrl());
        screen.registerAuth();
        auto c = screen.controller();
        fill(*c, 2, QStringLiteral("tienda"), QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/pos"));
    }

    // Mode 1: signs in to the running shop server the user chose and goes
    // to the splash without a first download. The user name is sent as
    // typed, never built from the server field.
    void clientSignsInToChosenServer()
    {
        ClientModeFixture server;
        QVERIFY(server.started());
        QVERIFY(!server.adminToken().isEmpty());
        Screen screen;
        screen.store = server.credentials();
        CredentialStore::setShared(screen.store);
        screen.registerAuth();
        screen.registerDiscovery(server.port());

        auto c = screen.controller();
        c->toggleLocalServerMode(1);
        QStringList log;
        server.service().routes().setRequestLogSink([&log](const QString &line) { log << line; });

        // Opening the screen finds the server (no server stored yet).
        TestSupport::outcome(c->initialize());
        QCOMPARE(c->server()->serverUrl(), server.serverAddress());
        QCOMPARE(c->customer()->text(), server.serverAddress().mid(7));
        QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("last_known_server"), {}), server.serverAddress());

        // A bare name is not completed with the address.
        c->username()->setText(QStringLiteral("admin"));
        c->password()->setText(QStringLiteral("clave-Admin-1"));

        TestSupport::outcome(c->signIn());
        QCOMPARE(c->username()->text(), QStringLiteral("admin"));
        QTRY_VERIFY(!screen.texts().filter(QStringLiteral("Error al conectar con el servidor: ")).isEmpty());
        QVERIFY(screen.store->token().isEmpty());
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/sign-in"));

        c->username()->setText(QStringLiteral("admin@tienda.pe"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.router.currentRoute(), Splash);
        QCOMPARE(screen.router.arguments().value(QStringLiteral("shouldInitialize")).toBool(), false);
        const auto prefs = Preferences::instance();
        QCOMPARE(prefs->getIntOr(QStringLiteral("selectedMode"), -1), 1);
        QCOMPARE(prefs->getStringOr(QStringLiteral("subdomain"), {}), server.serverAddress());
        QCOMPARE(prefs->getStringOr(QStringLiteral("remoteUserId"), {}), QStringLiteral("1"));
        QVERIFY(!prefs->contains(QStringLiteral("saved_subdomain")));
        QCOMPARE(server.get(QStringLiteral("/api/categories"), screen.store->token()).status, 200);
        QCOMPARE(screen.store->reloginTarget(), server.apiUrl());
        QVERIFY(!log.filter(QStringLiteral("/api/auth/login")).isEmpty());
    }

    // Mode 1 with the server's address typed in the dialog (the network
    // search finds nothing): after signing in, the start-up wiring points
    // every client at that server, so the splash goes on to the branches.
    void clientWithTypedServerIsWiredToIt()
    {
        ClientModeFixture server;
        QVERIFY(server.started());
        QVERIFY(!server.adminToken().isEmpty());
        Screen screen;
        screen.store = server.credentials();
        CredentialStore::setShared(screen.store);
        screen.registerAuth();
        const auto discovery = screen.registerDiscovery(signInClosedPort());
        const auto initializer = Container::put(std::make_shared<AppInitializerService>());

        auto c = screen.controller();
        c->toggleLocalServerMode(1);
        TestSupport::outcome(c->initialize());
        QCOMPARE(c->server()->serverUrl(), QString());
        c->server()->showServerSelectionModal();
        auto *dialog = c->server()->serverSelectionController();
        QVERIFY(dialog);
        dialog->setManualText(server.serverAddress().mid(7));
        dialog->connectTyped();
        QTRY_VERIFY(!c->server()->serverSelection());
        QCOMPARE(c->server()->serverUrl(), server.serverAddress());
        QTRY_VERIFY(!discovery->isScanning());
        QCOMPARE(discovery->lastKnownServer(), server.serverAddress());

        fill(*c, 1, c->customer()->text(), QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"));
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.router.currentRoute(), Splash);
        QVERIFY(initializer->baseUrlReady());
        QCOMPARE(initializer->currentBaseUrl(), server.apiUrl());
        QCOMPARE(discovery->lastKnownServer(), server.serverAddress());
    }

    // Mode 1, the chosen server stopped answering and the one search finds
    // another: its address is shown and nothing is sent unless the user
    // agrees; on agreement the sign-in goes there.
    void clientAsksBeforeSwitchingServer_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("declined") << false;
        QTest::newRow("agreed") << true;
    }
    void clientAsksBeforeSwitchingServer()
    {
        QFETCH(bool, agree);
        ClientModeFixture server;
        QVERIFY(server.started());
        QVERIFY(!server.adminToken().isEmpty());
        Screen screen;
        screen.store = server.credentials();
        CredentialStore::setShared(screen.store);
        screen.registerAuth();
        const auto discovery = screen.registerDiscovery(server.port());
        const QString gone = QStringLiteral("http://127.0.0.1:%1").arg(signInClosedPort());
        Preferences::instance()->setString(QStringLiteral("last_known_server"), gone);
        QStringList log;
        server.service().routes().setRequestLogSink([&log](const QString &line) { log << line; });

        auto c = screen.controller();
        c->toggleLocalServerMode(1);
        screen.messages.confirmAnswers << false; // at opening: keep the chosen server
        TestSupport::outcome(c->initialize());
        QCOMPARE(screen.messages.confirms.size(), 1);
        QVERIFY(screen.messages.confirms.first().message.contains(server.serverAddress().mid(7)));
        QCOMPARE(c->server()->serverUrl(), QString());
        QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("last_known_server"), {}), gone);

        // The user picks the old server by hand (the dialog's typed address).
        c->server()->showServerSelectionModal();
        auto *dialog = c->server()->serverSelectionController();
        QVERIFY(dialog);
        dialog->setManualText(gone.mid(7));
        dialog->connectTyped();
        QTRY_VERIFY(!c->server()->serverSelection());
        QCOMPARE(c->server()->serverUrl(), gone);
        // The search the dialog started has ended (it remembers what it found).
        QTRY_VERIFY(!discovery->isScanning());
        Preferences::instance()->setString(QStringLiteral("last_known_server"), gone);

        fill(*c, 1, c->customer()->text(), QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"));
        screen.messages.confirmAnswers << agree;
        TestSupport::outcome(c->signIn());
        QCOMPARE(screen.messages.confirms.size(), 2);
        QVERIFY(screen.messages.confirms.last().message.contains(server.serverAddress().mid(7)));
        QTRY_VERIFY(screen.texts().contains(QStringLiteral("El servidor no está disponible. Buscando alternativas...")));
        if (!agree) {
            QVERIFY(log.filter(QStringLiteral("/api/auth/login")).isEmpty());
            QVERIFY(screen.store->token().isEmpty());
            QCOMPARE(screen.router.currentRoute(), QStringLiteral("/sign-in"));
            QCOMPARE(c->server()->serverUrl(), gone);
            QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("last_known_server"), {}), gone);
        } else {
            QCOMPARE(screen.router.currentRoute(), Splash);
            QCOMPARE(c->server()->serverUrl(), server.serverAddress());
            QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("subdomain"), {}), server.serverAddress());
        }
        QVERIFY(!c->loading());
    }

    // Mode 1 with a dead server and nobody else on the network: one
    // search, then the error, and no second search.
    void clientWithNoServerLeft()
    {
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        Screen screen;
        screen.registerAuth();
        screen.registerDiscovery(signInClosedPort());
        auto c = screen.controller();
        fill(*c, 1, QStringLiteral("x"), QStringLiteral("a@b.pe"), QStringLiteral("x"));
        TestSupport::outcome(c->signIn());
        QTRY_COMPARE(screen.texts(), QStringList{QStringLiteral("Por favor selecciona un servidor")});

        c->server()->showServerSelectionModal();
        c->server()->serverSelectionController()->choose(QStringLiteral("http://127.0.0.1:%1").arg(signInClosedPort()));
        QTRY_VERIFY(!c->server()->serverUrl().isEmpty());
        screen.messages.snackbars.clear();
        TestSupport::outcome(c->signIn());
        QTRY_COMPARE(screen.texts(), (QStringList{QStringLiteral("El servidor no está disponible. Buscando alternativas..."),
                                                  QStringLiteral("No se encontraron servidores disponibles")}));
        QVERIFY(screen.messages.confirms.isEmpty());
        QVERIFY(!c->loading());
        AppPaths::resetRoot();
    }

    // Opening the screen: a fresh install, then remembered values.
    void openingLoadsRememberedValues()
    {
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        Screen screen;
        {
            auto c = screen.controller();
            TestSupport::outcome(c->initialize());
            QCOMPARE(c->selectedMode(), 2);
            QVERIFY(c->rememberMe());
            QVERIFY(c->username()->text().isEmpty() && c->password()->text().isEmpty() && c->customer()->text().isEmpty());
            QVERIFY(!c->server()->isDiscovering());
        }
        const auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 0);
        prefs->setString(QStringLiteral("saved_username"), QStringLiteral("ana@tienda.pe"));
        prefs->setString(QStringLiteral("saved_subdomain"), QStringLiteral("tienda"));
        // Left in the plain file by an older version.
        prefs->setString(QStringLiteral("saved_password"), QStringLiteral("vieja"));
        {
            auto c = screen.controller();
            TestSupport::outcome(c->initialize());
            QCOMPARE(c->selectedMode(), 0);
            QCOMPARE(c->username()->text(), QStringLiteral("ana@tienda.pe"));
            QCOMPARE(c->password()->text(), QStringLiteral("vieja"));
            QCOMPARE(c->customer()->text(), QStringLiteral("tienda"));
            QVERIFY(!prefs->contains(QStringLiteral("saved_password")));
            QCOMPARE(screen.store->savedPassword().value_or(QString()), QStringLiteral("vieja"));
        }
        prefs->setBool(QStringLiteral("remember_me"), false);
        {
            auto c = screen.controller();
            TestSupport::outcome(c->initialize());
            QVERIFY(!c->rememberMe());
            QVERIFY(c->username()->text().isEmpty() && c->password()->text().isEmpty());
        }
        AppPaths::resetRoot();
    }

    // The QR scanner: a shop server's address becomes the chosen server and
    // the field shows its host; other texts are refused.
    void qrScanSetsServer_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("server address") << "http://192.168.1.20:8080" << "http://192.168.1.20:8080" << "192.168.1.20"
                                        << "Servidor configurado desde QR.";
        QTest::newRow("no port") << "http://caja-1.local" << "http://caja-1.local:8080" << "caja-1.local"
                                 << "Servidor configurado desde QR.";
        QTest::newRow("no scheme") << "192.168.1.20:8080" << "" << "" << "El código QR no contiene una URL válida.";
        QTest::newRow("with path") << "http://192.168.1.20:8080/api?x=1" << "" << ""
                                   << "El código QR no contiene una URL válida.";
        QTest::newRow("user part") << "http://yo:clave@192.168.1.20" << "" << "" << "El código QR no contiene una URL válida.";
        QTest::newRow("https") << "https://192.168.1.20" << "" << "" << "El código QR no contiene una URL válida.";
        QTest::newRow("plain text") << "hola" << "" << "" << "El código QR no contiene una URL válida.";
    }
    void qrScanSetsServer()
    {
        QFETCH(QString, code);
        QTemporaryDir root;
        AppPaths::setRoot(root.path());
        Screen screen;
        FrameFeedVideoSource *camera = nullptr;
        VideoSource::setFactory([&camera] {
            auto source = std::make_unique<FrameFeedVideoSource>();
            camera = source.get();
            return source;
        });
        auto c = screen.controller();
        c->toggleLocalServerMode(1);
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await c->server()->scanAndSetServer();
            done = true;
        };
        auto task = run();
        QCOMPARE(screen.router.currentRoute(), ScannerController::QrRoute);
        QVERIFY(camera && camera->isActive());
        ScannerController::openController()->codeScanner()->setMinInterval(0);
        QVERIFY(camera->feed(qrFrame(code)));
        QTRY_VERIFY(done);
        QCOMPARE(screen.router.currentRoute(), QStringLiteral("/sign-in"));
        QTEST(c->server()->serverUrl(), "server");
        QTEST(c->customer()->text(), "field");
        QFETCH(QString, message);
        QTRY_COMPARE(screen.texts(), QStringList{message});
        QFETCH(QString, server);
        QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("last_known_server"), {}), server);
        AppPaths::resetRoot();
    }
};

QTEST_MAIN(TestSignInFlows)
#include "test_sign_in_flows.moc"
