// The sign-in client, the silent re-login and the credential store, against
// the back-office double (and a second double standing in for a shop server).

#include "remote/auth_provider.h"
#include "remote/auth_repository.h"
#include "remote/base_api_provider.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"

#include "backoffice_double.h"
#include "log_text.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/user_local_data_source.h"
#include "models/app_exception.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// QCoro::waitFor loses exceptions: tests wait on this, which names the outcome.
template<typename T>
QCoro::Task<QString> authOutcome(QCoro::Task<T> task)
{
    // The first matching handler wins, so the narrower types stand ahead of AppException and
    // std::exception. With a general handler first, the status number and the type name that the
    // tests compare would be lost.
    try {
        co_await task;
        co_return QStringLiteral("ok");
    } catch (const RequestFailure &e) {
        // Status 401 with message "Error HTTP 401: x" gives "RequestFailure 401: Error HTTP 401:
        // x". The message is filled in last, so a percent sign inside it is not taken for a
        // placeholder.
        co_return QStringLiteral("RequestFailure %1: %2").arg(e.status()).arg(e.message());
    } catch (const FormatException &e) {
        co_return QStringLiteral("FormatException: ") + e.message();
    } catch (const AppException &e) {
        co_return QStringLiteral("AppException: ") + e.message();
    } catch (const std::exception &e) {
        co_return QStringLiteral("std::exception: ") + QString::fromUtf8(e.what());
    }
}

// Reads and writes answer later, so that changes made meanwhile can race them.
class SlowBackend : public InMemoryCredentialBackend
{
public:
    // Counts calls to write() as they arrive, before the pause, so a write still in flight is
    // included. Removals are not counted.
    int writes = 0;
    // The key is taken by value because the coroutine suspends before using it; a reference could
    // outlive the caller's string. The entry is looked up after the pause, so the answer reflects
    // the backend as it is then, not as it was at the call.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await QCoro::sleepFor(30ms);
        co_return co_await InMemoryCredentialBackend::read(key);
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        ++writes;
        co_await QCoro::sleepFor(20ms);
        co_return co_await InMemoryCredentialBackend::write(key, value);
    }
    QCoro::Task<bool> remove(QString key) override
    {
        co_await QCoro::sleepFor(20ms);
        co_return co_await InMemoryCredentialBackend::remove(key);
    }
};

const QString Password = QStringLiteral("Clave-Secreta-9x");
const QString FreshToken = QStringLiteral("token-en-memoria-ABC");

} // namespace

// Qt Test runs init() and cleanup() around every test function, and again for every data row, so
// each one starts with new servers, a new directory and an empty store.
class TestAuth : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // sign-in
    void signInPostsCredentialsAndReadsToken();
    // Qt Test pairs a slot with its rows by the _data suffix. Renaming one without the other
    // leaves the test without its columns, and QFETCH then fails.
    void signInFailures_data();
    void signInFailures();
    void signInGivesUpAtItsDeadline();
    void signInLocalWithoutAKnownUserSendsNothing_data();
    void signInLocalWithoutAKnownUserSendsNothing();
    void signInLocalStoresRemoteUserIdBeforeSigningIn();

    // silent re-login
    void refreshWithoutCredentialsSendsNothing();
    void refreshAtTheBackOfficeOfTheSubdomain();
    void refreshInClientModeAtTheServerSignedInTo();
    void refreshRefusesToPost_data();
    void refreshRefusesToPost();
    void refreshRefusedByTheServer();
    void repositoryBindsReloginToTheServerThatAcceptedIt();
    void expiredSessionIsRenewedByTheResourceClient();

    // credential store
    void storeSurvivesARestart();
    void clearSessionKeepsTheRememberedPassword();
    void withoutAKeyringSecretsLiveInMemoryOnly();
    void writesLandInTheOrderMade();
    void changesDuringLoadWin();
    void keychainNeverLogsTheSecret();

private:
    // Looks only at sign-in posts on the given double, so the back office and the shop can be
    // checked apart. Tests that expect no traffic whatsoever use requests() without arguments
    // instead.
    QList<BackofficeDouble::Request> logins(BackofficeDouble &server) const
    {
        return server.requests(QStringLiteral("POST"), QStringLiteral("auth/login"));
    }
    // Each call builds a new provider over the same m_store and m_logger. Tests that call it
    // several times therefore carry credentials and tokens from one provider to the next through
    // the store, not through the provider.
    std::shared_ptr<AuthProvider> provider() const
    {
        auto p = std::make_shared<AuthProvider>(QStringLiteral("tienda"), nullptr, m_logger, m_store);
        p->updateBaseUrl(m_backoffice->apiUrl());
        return p;
    }
    QString logText() const { return TestSupport::fileText(m_logFile); }
    // The local users table with Ana (back-office id 15).
    std::shared_ptr<UserLocalDataSource> seedLocalUser() const
    {
        auto users = std::make_shared<UserLocalDataSource>(DatabaseHelper::instance(), m_logger);
        User ana;
        // Has to equal the id given to the account in init(). The local lookup and the token from
        // the server then both lead to "15", which the local sign-in test compares on each side.
        ana.remoteId = 15;
        ana.name = QStringLiteral("Ana");
        ana.email = QStringLiteral("ana@tienda.pe");
        ana.establishmentId = 1;
        ana.type = QStringLiteral("seller");
        users->insertItem(ana);
        return users;
    }
    // Uses the double's own account rather than Ana's. With the default argument the pair is
    // stored under an empty target, which still allows a re-login, as
    // refreshAtTheBackOfficeOfTheSubdomain() shows.
    void storeRelogin(const QString &target = QString())
    {
        m_store->setRelogin(ReloginCredentials{m_backoffice->userEmail(), m_backoffice->userPassword()}, target);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir, so the log can be read only until cleanup() removes the directory.
    QString m_logFile;
    std::shared_ptr<Logger> m_logger;
    std::unique_ptr<BackofficeDouble> m_backoffice;
    std::unique_ptr<BackofficeDouble> m_shop; // a shop server's login route
    // Kept beside the store so that a test can look at what was really written, and can open a
    // second CredentialStore on the same entries to play a restart.
    std::shared_ptr<InMemoryCredentialBackend> m_backend;
    std::shared_ptr<CredentialStore> m_store;
};

void TestAuth::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the logger, database or preferences are used, so that paths taken from AppPaths
    // fall inside the temporary directory and not in the user's own data.
    AppPaths::setRoot(m_dir->path());
    m_logFile = m_dir->filePath(QStringLiteral("auth.log"));
    m_logger = std::make_shared<Logger>(m_logFile);
    m_logger->setConsoleEnabled(false);

    m_backoffice = std::make_unique<BackofficeDouble>();
    // A check that fails here ends init() early, and Qt Test then does not run the test function
    // against a half-built fixture.
    QVERIFY(m_backoffice->start());
    m_backoffice->addAccount(QStringLiteral("ana@tienda.pe"), Password, 15);
    m_shop = std::make_unique<BackofficeDouble>();
    QVERIFY(m_shop->start());
    // A re-login works out its own address instead of using the provider's base URL. Pointing the
    // template at the double is what brings those requests here.
    BackofficeAddress::setTemplate(m_backoffice->baseUrl());

    m_backend = std::make_shared<InMemoryCredentialBackend>();
    m_store = std::make_shared<CredentialStore>(m_backend);
    // Publishes the same store the tests hold, so that code which is handed no store, such as the
    // session hooks in expiredSessionIsRenewedByTheResourceClient(), works on the secrets the
    // tests set and inspect.
    CredentialStore::setShared(m_store);
}

void TestAuth::cleanup()
{
    // The hooks go first because they are shared by all clients and hold a logger from this test;
    // left in place, they would act in the next one.
    ApiClientBase::resetSessionHooks();
    // The shared pointer is dropped as well as m_store, since either reference alone would keep
    // the store alive into the next test.
    CredentialStore::setShared(nullptr);
    m_store.reset();
    m_shop.reset();
    m_backoffice.reset();
    BackofficeAddress::reset();
    // Comes before resetRoot() and the removal of m_dir, while the application paths still lead to
    // the temporary directory. In the opposite order the deletion could be aimed at the regular
    // location.
    DatabaseHelper::deleteDatabase();
    AppPaths::resetRoot();
    m_dir.reset();
}

// ---------------------------------------------------------------------------
// sign-in

void TestAuth::signInPostsCredentialsAndReadsToken()
{
    // Puts a token in the store so that the check for an absent Authorization header means
    // something. With an empty store there would be nothing to send anyway.
    m_store->setToken(QStringLiteral("a-token-that-must-not-travel"));
    const auto auth = provider();
    const ResponseAuthModel response =
        QCoro::waitFor(auth->signIn(RequestAuthModel{QStringLiteral("ana@tienda.pe"), Password}));
    QCOMPARE(JwtService::userIdFromToken(response.token), QStringLiteral("15"));

    const auto sent = logins(*m_backoffice);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].path, QStringLiteral("/api/auth/login"));
    QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!sent[0].hasHeader("Authorization"));
    // Compares the whole body, so an additional field fails the test just as a wrong value does.
    QCOMPARE(sent[0].jsonObject(), (QVariantMap{{QStringLiteral("username"), QStringLiteral("ana@tienda.pe")},
                                                {QStringLiteral("password"), Password}}));
    // The sign-in itself stores nothing: the flows decide.
    QCOMPARE(m_store->token(), QStringLiteral("a-token-that-must-not-travel"));
    QVERIFY(!m_store->relogin());
}

void TestAuth::signInFailures_data()
{
    // A row gives its answer either as json or as rawBody and leaves the other empty. The expected
    // column is only the beginning of the outcome text, which is why "FormatException" is enough
    // for the last two rows.
    QTest::addColumn<int>("status");
    QTest::addColumn<QVariant>("json");
    QTest::addColumn<QByteArray>("rawBody");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("logLine");

    // The log line depends on the kind of failure: the rows that end in RequestFailure expect the
    // network text, while the refused 201 and the two unreadable answers expect the other one.
    const QString network = QStringLiteral("Error de red en inicio de sesión remoto");
    const QString unexpected = QStringLiteral("Error inesperado en inicio de sesión remoto");

    QTest::newRow("wrong password")
        << 401 << QVariant(QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("Usuario o contraseña incorrectos")}})
        << QByteArray() << QStringLiteral("RequestFailure 401: Error HTTP 401: Usuario o contraseña incorrectos") << network;
    QTest::newRow("server error") << 500 << QVariant(QVariantMap{{QStringLiteral("message"), QStringLiteral("caído")}})
                                  << QByteArray() << QStringLiteral("RequestFailure 500: Error HTTP 500: caído")
                                  << network;
    // A server that echoes what it was sent never gets it into a log line.
    QTest::newRow("message echoes the password")
        << 401 << QVariant(QVariantMap{{QStringLiteral("message"), QStringLiteral("La clave ") + Password + QStringLiteral(" no vale")}})
        << QByteArray() << QStringLiteral("RequestFailure 401: Error HTTP 401") << network;
    // The reply holds a token and a success status, yet is still refused. It surfaces as a plain
    // AppException rather than the RequestFailure that 401 and 500 produce.
    QTest::newRow("201 is not a sign-in")
        << 201 << QVariant(QVariantMap{{QStringLiteral("token"), QStringLiteral("x.y.z")}}) << QByteArray()
        << QStringLiteral("AppException: Error HTTP 201") << unexpected;
    // Valid JSON whose token is the number 12. It has to be rejected, not turned into the text
    // "12".
    QTest::newRow("token not a text") << 200 << QVariant(QVariantMap{{QStringLiteral("token"), 12}}) << QByteArray()
                                      << QStringLiteral("FormatException") << unexpected;
    QTest::newRow("body not JSON") << 200 << QVariant() << QByteArray("<html>") << QStringLiteral("FormatException")
                                   << unexpected;
}

void TestAuth::signInFailures()
{
    QFETCH(int, status);
    QFETCH(QVariant, json);
    QFETCH(QByteArray, rawBody);
    QFETCH(QString, expected);
    QFETCH(QString, logLine);

    // The lambda copies the row's values because the double keeps the handler until cleanup(),
    // when the locals of this function no longer exist.
    m_backoffice->setHandler(
        QStringLiteral("POST"), QStringLiteral("auth/login"),
        [=](const BackofficeDouble::Request &) {
            BackofficeDouble::Reply reply;
            reply.status = status;
            reply.json = json;
            reply.body = rawBody;
            reply.contentType = "text/html";
            return reply;
        },
        false);
    const auto auth = provider();
    const QString result = QCoro::waitFor(authOutcome(auth->signIn(RequestAuthModel{QStringLiteral("ana@tienda.pe"), Password})));
    QVERIFY2(result.startsWith(expected), qPrintable(result));
    // The prefix check alone would let this through: "RequestFailure 401: Error HTTP 401: La clave
    // ..." also starts with the text expected for the echo row. The password has to be looked for
    // separately, here and in the log.
    QVERIFY(!result.contains(Password));
    const QString log = logText();
    QVERIFY2(log.contains(logLine), qPrintable(log));
    QVERIFY(!log.contains(Password));
}

void TestAuth::signInGivesUpAtItsDeadline()
{
    // The answer would take 3000 ms and the client waits 200 ms. The limit of 2500 ms below leaves
    // room for a slow machine, yet can only be met if the client stopped waiting before the reply.
    m_backoffice->setDelay(QStringLiteral("POST"), QStringLiteral("auth/login"), 3000);
    const auto auth = provider();
    auth->setRequestTimeout(200ms);
    QElapsedTimer clock;
    clock.start();
    const QString result = QCoro::waitFor(authOutcome(auth->signIn(RequestAuthModel{QStringLiteral("ana@tienda.pe"), Password})));
    QVERIFY2(result.startsWith(QStringLiteral("RequestFailure 0: Tiempo de espera agotado")), qPrintable(result));
    QVERIFY(clock.elapsed() < 2500);
    // The request was aborted: the server sees the client leave.
    QTRY_COMPARE_WITH_TIMEOUT(logins(*m_backoffice).value(0).status, -1, 5000);
}

void TestAuth::signInLocalWithoutAKnownUserSendsNothing_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty user name") << QString() << Password;
    QTest::newRow("empty password") << QStringLiteral("ana@tienda.pe") << QString();
    QTest::newRow("not in the local users") << QStringLiteral("nadie@tienda.pe") << Password;
    QTest::newRow("letter case differs") << QStringLiteral("Ana@Tienda.pe") << Password;
}

void TestAuth::signInLocalWithoutAKnownUserSendsNothing()
{
    QFETCH(QString, username);
    QFETCH(QString, password);

    const auto users = seedLocalUser();

    auto auth = provider();
    auth->setUserLocalDataSource(users);
    const ResponseAuthModel response = QCoro::waitFor(auth->signInLocal(RequestAuthModel{username, password}));
    // An unknown or incomplete login is reported as a response with an empty token, not as an
    // exception, so callers have to test the token.
    QVERIFY(response.token.isEmpty());
    QVERIFY(m_backoffice->requests().isEmpty());
    QVERIFY(!Preferences::instance()->contains(QStringLiteral("remoteUserId")));
}

void TestAuth::signInLocalStoresRemoteUserIdBeforeSigningIn()
{
    const auto users = seedLocalUser();
    auto auth = provider();
    auth->setUserLocalDataSource(users);

    // The back office refuses the password: the id is stored all the same.
    const QString refused =
        QCoro::waitFor(authOutcome(auth->signInLocal(RequestAuthModel{QStringLiteral("ana@tienda.pe"), QStringLiteral("otra")})));
    QVERIFY2(refused.startsWith(QStringLiteral("RequestFailure 401")), qPrintable(refused));
    QCOMPARE(Preferences::instance()->getString(QStringLiteral("remoteUserId")), std::optional<QString>(QStringLiteral("15")));
    QVERIFY(logText().contains(QStringLiteral("Error en el inicio de sesión local")));

    // Removed so that the comparison after the second sign-in proves that this call wrote the id,
    // and does not just find the one left by the refused attempt.
    Preferences::instance()->remove(QStringLiteral("remoteUserId"));
    const ResponseAuthModel ok =
        QCoro::waitFor(auth->signInLocal(RequestAuthModel{QStringLiteral("ana@tienda.pe"), Password}));
    QCOMPARE(JwtService::userIdFromToken(ok.token), QStringLiteral("15"));
    QCOMPARE(Preferences::instance()->getString(QStringLiteral("remoteUserId")), std::optional<QString>(QStringLiteral("15")));
    // Both attempts reached the server, the one with the wrong password too. The local table
    // decides whether the user is known; the password is judged by the back office.
    QCOMPARE(logins(*m_backoffice).size(), 2);
}

// ---------------------------------------------------------------------------
// silent re-login

void TestAuth::refreshWithoutCredentialsSendsNothing()
{
    m_store->setRelogin(ReloginCredentials{QStringLiteral("ana@tienda.pe"), QString()}); // incomplete
    // The provider is a temporary, but it lives until the end of the full expression, so it
    // outlasts the coroutine that waitFor runs here. No credentials to use means an empty result,
    // not an exception.
    QCOMPARE(QCoro::waitFor(provider()->refreshToken()), std::nullopt);
    QVERIFY(m_backoffice->requests().isEmpty());
}

void TestAuth::refreshAtTheBackOfficeOfTheSubdomain()
{
    // selectedMode absent counts as 2: the back office of the stored tenant.
    Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
    storeRelogin();
    m_store->setToken(QStringLiteral("stale"));
    auto auth = provider();
    auth->updateBaseUrl(QStringLiteral("http://127.0.0.1:1/unused/")); // the re-login builds its own target

    const auto token = QCoro::waitFor(auth->refreshToken());
    QVERIFY(token && !token->isEmpty());
    // Unlike signIn(), which leaves the store alone, refreshToken() puts the new token there
    // itself.
    QCOMPARE(m_store->token(), *token);
    const auto sent = logins(*m_backoffice);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].jsonObject().value(QStringLiteral("password")).toString(), m_backoffice->userPassword());
    QVERIFY(!logText().contains(m_backoffice->userPassword()));
    // The store changes in memory at once, while the backend is written asynchronously. Without
    // waiting for the flush, the next comparison could run before the token arrives.
    QVERIFY(QCoro::waitFor(m_store->flush()));
    QCOMPARE(m_backend->value(CredentialStore::TokenKey), token);
}

void TestAuth::refreshInClientModeAtTheServerSignedInTo()
{
    // The base URL ends in a slash, which is cut here and added back for last_known_server below.
    // The two spellings must count as one server or the re-login would be refused.
    const QString server = m_shop->baseUrl().chopped(1); // "http://127.0.0.1:<port>"
    const auto prefs = Preferences::instance();
    // In mode 1 the subdomain preference holds a whole server address instead of a tenant name.
    prefs->setInt(QStringLiteral("selectedMode"), 1);
    prefs->setString(QStringLiteral("subdomain"), server);
    prefs->setString(QStringLiteral("last_known_server"), server + QStringLiteral("/")); // same server
    m_store->setRelogin(ReloginCredentials{m_shop->userEmail(), m_shop->userPassword()});

    const auto token = QCoro::waitFor(provider()->refreshToken());
    QVERIFY(token && !token->isEmpty());
    QCOMPARE(m_store->token(), *token);
    QCOMPARE(logins(*m_shop).size(), 1);
    QCOMPARE(logins(*m_shop)[0].path, QStringLiteral("/api/auth/login"));
    QVERIFY(m_backoffice->requests().isEmpty());
}

void TestAuth::refreshRefusesToPost_data()
{
    QTest::addColumn<int>("mode");
    // SHOP, SHOP_OTHER_PORT and OTHER are placeholders. Qt Test builds the rows before it calls
    // init(), so the doubles and their ports do not exist yet; the test function fills in the real
    // addresses.
    QTest::addColumn<QString>("subdomain");
    QTest::addColumn<QString>("lastKnown");
    QTest::addColumn<QString>("boundTo");
    QTest::addColumn<bool>("configured");

    // In client mode the credentials go only to the server signed in to.
    QTest::newRow("client mode, remembered server is another") << 1 << QStringLiteral("SHOP") << QStringLiteral("OTHER")
                                                               << QString() << true;
    QTest::newRow("client mode, nothing remembered") << 1 << QStringLiteral("SHOP") << QString() << QString() << true;
    QTest::newRow("client mode, signed in nowhere") << 1 << QString() << QStringLiteral("SHOP") << QString() << true;
    // The host is equal and only the port differs, so a comparison by host name alone would
    // wrongly let the credentials out.
    QTest::newRow("client mode, same host other port")
        << 1 << QStringLiteral("SHOP") << QStringLiteral("SHOP_OTHER_PORT") << QString() << true;
    QTest::newRow("credentials accepted elsewhere") << 2 << QStringLiteral("tienda") << QString()
                                                    << QStringLiteral("http://127.0.0.1:9/api/") << true;
    QTest::newRow("back office not configured") << 0 << QStringLiteral("tienda") << QString() << QString() << false;
}

void TestAuth::refreshRefusesToPost()
{
    QFETCH(int, mode);
    QFETCH(QString, subdomain);
    QFETCH(QString, lastKnown);
    QFETCH(QString, boundTo);
    QFETCH(bool, configured);

    const QString shop = m_shop->baseUrl().chopped(1);
    // A shop on port 40000 gives 40001. Port 65535 is the highest there is, so in that case 1 is
    // used instead of the invalid 65536.
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1").arg(m_shop->port() == 65535 ? 1 : m_shop->port() + 1);
    // The longest placeholder goes first. Replacing SHOP before it would turn SHOP_OTHER_PORT into
    // the shop's address followed by "_OTHER_PORT", and the last step would then spoil it further.
    // Text without a placeholder, such as "tienda", passes unchanged.
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("SHOP_OTHER_PORT"), otherPort)
            .replace(QStringLiteral("SHOP"), shop)
            .replace(QStringLiteral("OTHER"), m_backoffice->baseUrl());
    };
    const auto prefs = Preferences::instance();
    prefs->setInt(QStringLiteral("selectedMode"), mode);
    prefs->setString(QStringLiteral("subdomain"), expand(subdomain));
    // An empty column leaves the preference unset rather than storing an empty text, which is the
    // state the "nothing remembered" row is about.
    if (!lastKnown.isEmpty())
        prefs->setString(QStringLiteral("last_known_server"), expand(lastKnown));
    if (!configured)
        BackofficeAddress::reset();
    // The credentials are complete in every row, so a refusal comes from the choice of server and
    // not from an empty user name or password.
    storeRelogin(boundTo);
    m_store->setToken(QStringLiteral("stale"));

    QCOMPARE(QCoro::waitFor(provider()->refreshToken()), std::nullopt);
    QVERIFY(m_backoffice->requests().isEmpty());
    QVERIFY(m_shop->requests().isEmpty());
    // A refused renewal leaves the old token where it was; it neither clears nor replaces it.
    QCOMPARE(m_store->token(), QStringLiteral("stale"));
    QVERIFY(logText().contains(QStringLiteral("Error al refrescar token: ")));
}

void TestAuth::refreshRefusedByTheServer()
{
    // Here the target is acceptable and the password is not, so in contrast to
    // refreshRefusesToPost() exactly one request goes out and the server's 401 ends the attempt.
    m_store->setRelogin(ReloginCredentials{QStringLiteral("ana@tienda.pe"), QStringLiteral("cambiada-XYZ")});
    m_store->setToken(QStringLiteral("stale"));
    QCOMPARE(QCoro::waitFor(provider()->refreshToken()), std::nullopt);
    QCOMPARE(logins(*m_backoffice).size(), 1);
    QCOMPARE(m_store->token(), QStringLiteral("stale"));
    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("Error al refrescar token: Error HTTP 401")));
    QVERIFY(!log.contains(QStringLiteral("cambiada-XYZ")));
}

void TestAuth::repositoryBindsReloginToTheServerThatAcceptedIt()
{
    AuthRepository repository(provider(), m_store);

    const QString refused = QCoro::waitFor(authOutcome(repository.signIn(RequestAuthModel{QStringLiteral("ana@tienda.pe"), QStringLiteral("mal")})));
    QVERIFY(refused.startsWith(QStringLiteral("RequestFailure 401")));
    // Credentials are remembered only after a server has accepted them, so a mistyped password
    // does not end up being used for silent re-logins.
    QVERIFY(!m_store->relogin());

    const auto response = QCoro::waitFor(repository.signIn(RequestAuthModel{QStringLiteral("ana@tienda.pe"), Password}));
    QVERIFY(!response.token.isEmpty());
    QCOMPARE(m_store->relogin(), std::optional(ReloginCredentials{QStringLiteral("ana@tienda.pe"), Password}));
    QCOMPARE(m_store->reloginTarget(), m_backoffice->apiUrl());

    // The tenant's back office renews from them...
    QVERIFY(QCoro::waitFor(provider()->refreshToken()));
    // ...but once the address points elsewhere, they are not offered there.
    BackofficeAddress::setTemplate(m_shop->baseUrl());
    // The pair is still in the store, bound to the first double's API address. The address worked
    // out now is the shop's, the two differ, and nothing is sent.
    QCOMPARE(QCoro::waitFor(provider()->refreshToken()), std::nullopt);
    QVERIFY(m_shop->requests().isEmpty());
}

void TestAuth::expiredSessionIsRenewedByTheResourceClient()
{
    Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
    storeRelogin(m_backoffice->apiUrl());
    // Issued and then revoked, so the local validity check passes and the first read really goes
    // out with this token. Only the server's 401 can start the renewal.
    m_store->setToken(m_backoffice->issueToken(m_backoffice->userId()));
    m_backoffice->revokeTokens(); // the stored token looks valid but the server has dropped it

    ApiClientBase::SessionHooks hooks;
    hooks.isTokenValid = [] { return JwtService::isTokenValid(); };
    hooks.relogin = AuthProvider::reloginFunction(m_logger);
    ApiClientBase::setSessionHooks(hooks);

    ResourceApiClient client(m_backoffice->apiUrl(), QStringLiteral("categories"), m_logger);
    GlobalQueryFilter filter;
    filter.page = 1;
    filter.pageSize = 10;
    const auto page = QCoro::waitFor(client.fetchPage(filter));
    QVERIFY2(page.success, qPrintable(page.message));

    QCOMPARE(logins(*m_backoffice).size(), 1);
    const auto reads = m_backoffice->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
    // The path is one read refused with 401, one sign-in, then the same read repeated. The repeat
    // has to carry the token the re-login has just stored, otherwise it would be refused again.
    QCOMPARE(reads.size(), 2);
    QCOMPARE(reads[0].status, 401);
    QCOMPARE(reads[1].bearerToken(), m_store->token());
}

// ---------------------------------------------------------------------------
// credential store

void TestAuth::storeSurvivesARestart()
{
    m_store->setToken(FreshToken);
    m_store->setRelogin(ReloginCredentials{QStringLiteral("ana@tienda.pe"), Password}, QStringLiteral("http://127.0.0.1:9/api/"));
    m_store->setSavedPassword(QStringLiteral("recordada"));
    // Has to finish before the second store loads, because that store sees only what has reached
    // the backend.
    QVERIFY(QCoro::waitFor(m_store->flush()));
    QVERIFY(m_store->persistent());

    CredentialStore next(m_backend);
    QVERIFY(next.token().isEmpty()); // nothing until loaded
    QCoro::waitFor(next.load());
    QVERIFY(next.loaded());
    QCOMPARE(next.token(), FreshToken);
    QCOMPARE(next.relogin(), std::optional(ReloginCredentials{QStringLiteral("ana@tienda.pe"), Password}));
    QCOMPARE(next.reloginTarget(), QStringLiteral("http://127.0.0.1:9/api/"));
    QCOMPARE(next.savedPassword(), std::optional<QString>(QStringLiteral("recordada")));
    // Secrets never reach the preference file.
    QVERIFY(!TestSupport::fileText(Preferences::instance()->filePath()).contains(Password));
}

void TestAuth::clearSessionKeepsTheRememberedPassword()
{
    m_store->setToken(FreshToken);
    m_store->setRelogin(ReloginCredentials{QStringLiteral("ana@tienda.pe"), Password}, QStringLiteral("http://x/api/"));
    m_store->setSavedPassword(QStringLiteral("recordada"));
    // Memory is emptied immediately, as the next two checks show without waiting; the entries in
    // the backend are gone only after the flush.
    m_store->clearSession();
    QVERIFY(m_store->token().isEmpty());
    QVERIFY(!m_store->relogin());
    QVERIFY(QCoro::waitFor(m_store->flush()));
    // Comparing the complete key list shows that the token, the user name, the password and the
    // re-login target were all removed, and nothing but the remembered password stays.
    QCOMPARE(m_backend->entries().keys(), QStringList{CredentialStore::SavedPasswordKey});

    m_store->clearSavedPassword();
    QVERIFY(QCoro::waitFor(m_store->flush()));
    QVERIFY(m_backend->entries().isEmpty());
    QVERIFY(!m_store->savedPassword());
}

void TestAuth::withoutAKeyringSecretsLiveInMemoryOnly()
{
    m_backend->setAvailable(false);
    m_store->setToken(FreshToken);
    storeRelogin();
    QCOMPARE(m_store->token(), FreshToken); // this run goes on
    QVERIFY(m_store->relogin());
    // A false result is how the store tells that the secrets were not kept; the setters themselves
    // give no sign of it.
    QVERIFY(!QCoro::waitFor(m_store->flush()));
    QVERIFY(!m_store->persistent());
    QVERIFY(m_backend->entries().isEmpty());

    // After a restart the user signs in again.
    m_backend->setAvailable(true);
    // The backend answers again before this load, so an empty store proves that nothing was
    // written earlier, and not merely that reading failed.
    CredentialStore next(m_backend);
    QCoro::waitFor(next.load());
    QVERIFY(next.token().isEmpty());
    QVERIFY(!next.relogin());
}

void TestAuth::writesLandInTheOrderMade()
{
    // The pauses in this backend leave time for later changes to overtake earlier ones. If they
    // were not queued, an older token or the removal could land last.
    auto slow = std::make_shared<SlowBackend>();
    CredentialStore store(slow);
    store.setToken(QStringLiteral("uno"));
    store.setToken(QStringLiteral("dos"));
    store.clearToken();
    store.setToken(QStringLiteral("tres"));
    store.setSavedPassword(QStringLiteral("recordada"));
    store.clearSavedPassword();
    QVERIFY(QCoro::waitFor(store.flush()));
    QCOMPARE(slow->value(CredentialStore::TokenKey), std::optional<QString>(QStringLiteral("tres")));
    QVERIFY(!slow->contains(CredentialStore::SavedPasswordKey));
    // Unmerged, there would be four writes: "uno", "dos", "tres" and the saved password. At most
    // the first may already be on its way when the others arrive; those collapse into the final
    // state, "tres" and no saved password.
    QVERIFY(slow->writes <= 2); // changes not yet handed over are merged
}

void TestAuth::changesDuringLoadWin()
{
    auto slow = std::make_shared<SlowBackend>();
    slow->seed(CredentialStore::TokenKey, QStringLiteral("vieja"));
    slow->seed(CredentialStore::UsernameKey, QStringLiteral("ana@tienda.pe"));
    slow->seed(CredentialStore::PasswordKey, Password);
    CredentialStore store(slow);
    // The task starts running at the call and suspends in the backend's 30 ms pause, so the
    // setToken() below falls in the middle of the load.
    auto loading = store.load();
    store.setToken(QStringLiteral("nueva")); // a sign-in finished first
    QCoro::waitFor(std::move(loading));
    QCOMPARE(store.token(), QStringLiteral("nueva"));
    // Only the entry changed in the meantime keeps its new value. The user name and password were
    // not touched, so they still come from the backend.
    QCOMPARE(store.relogin(), std::optional(ReloginCredentials{QStringLiteral("ana@tienda.pe"), Password}));
    QVERIFY(QCoro::waitFor(store.flush()));
    QCOMPARE(slow->value(CredentialStore::TokenKey), std::optional<QString>(QStringLiteral("nueva")));
}

void TestAuth::keychainNeverLogsTheSecret()
{
    // The system keyring where there is one; a headless machine has none, and
    // the secret then stays in memory with the failure logged by entry name.
    const QString secret = QStringLiteral("secreto-de-prueba-%1").arg(QCoreApplication::applicationPid());
    auto backend = std::make_shared<KeychainCredentialBackend>(QStringLiteral("zorvane-pos-test-%1").arg(QCoreApplication::applicationPid()));
    CredentialStore store(backend);
    store.setToken(secret);
    const bool kept = QCoro::waitFor(store.flush());
    QCOMPARE(store.token(), secret);
    // Either outcome is accepted, as it depends on the machine, but persistent() has to agree with
    // what flush() reported.
    QCOMPARE(store.persistent(), kept);
    // The keyring backend is given no logger, so its failures are looked for in the application's
    // error log and not in m_logFile.
    const QString log = TestSupport::fileText(AppPaths::errorLogFile());
    QVERIFY(!log.contains(secret));
    if (kept) {
        CredentialStore next(backend);
        QCoro::waitFor(next.load());
        QCOMPARE(next.token(), secret);
        // A system keyring outlasts the process and the temporary directory, so cleanup() cannot
        // undo this entry; it has to be removed here, and the flush waits until that is done.
        next.clearToken();
        QVERIFY(QCoro::waitFor(next.flush()));
    } else {
        QVERIFY2(log.contains(QStringLiteral("entrada token")), qPrintable(log));
    }
}

// Creates a QCoreApplication, which supplies the event loop that timers and sockets need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
