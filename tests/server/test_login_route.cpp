// POST /api/auth/login: the signed token it issues, the answers to bad
// requests and credentials, and the slowing down of repeated failures.

#include "server/auth_routes.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/json_codec.h"
#include "remote/credential_store.h"
#include "remote/jwt.h"
#include "local/database_helper.h"
#include "local/user_local_data_source.h"
#include "server/local_server_service.h"
#include "remote/password_hash.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "await_task.h"
#include "server_fixture.h"

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

using TestSupport::passOrFail;

namespace {

// Ana is seeded with the hash of this value and the requests send it in clear, so both sides stay
// in step only while they use this constant.
const QString Password = QStringLiteral("clave-Segura-1");

// An invalid QVariant leaves its key out of the body. A null QString is still a valid QVariant, so
// loginBody(name, QString()) does send a password member and tests an empty value, not a missing
// one.
QByteArray loginBody(const QVariant &username, const QVariant &password)
{
    QVariantMap body;
    if (username.isValid())
        body.insert(QStringLiteral("username"), username);
    if (password.isValid())
        body.insert(QStringLiteral("password"), password);
    return Json::encode(body);
}

} // namespace

// Drives the login route through a real service on the loopback address, with a fresh data
// directory, user store and throttle for every test function and data row. init() seeds Ana and
// starts the service with a policy that never pauses; the throttle tests change the policy on the
// shared m_throttle, put in a simulated clock and restart the service. Requests go out through
// login() or sendHttp(), and the checks read both the HTTP answer and the throttle's own counters.
// throttlePolicy() needs no server: it works on a LoginThrottle of its own.
class TestLoginRoute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loginIssuesASignedTokenThatOpensProtectedRoutes();
    void userWithoutBackOfficeIdGetsClaimZero();
    void badRequestsAndCredentials_data();
    void badRequestsAndCredentials();
    void lowerCaseContentTypeHeaderNamePasses();
    void repeatedFailuresAreSlowedDown();
    void parallelFailuresAreCheckedOneByOne();
    void withoutUsersTableOnlyFallbacksAnswer();
    void throttlePolicy();

private:
    // Returns void because QCOMPARE leaves the enclosing function with a plain return when it
    // fails. Such a failure ends only this helper, not the code that called it, though the test is
    // marked as failed.
    void startService(AuthRoutes::Settings settings);
    // An empty contentType means that no Content-Type header is passed on, which is how the "no
    // content type" row is sent.
    HttpResult login(const QByteArray &body, const QByteArray &contentType = "application/json")
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!contentType.isEmpty())
            headers.append({"Content-Type", contentType});
        return QCoro::waitFor(
            TestSupport::sendHttp(m_nam.get(), "POST", url(QStringLiteral("/api/auth/login")), headers, body));
    }
    // The port is read from the running service on each call, so URLs stay right after a test has
    // restarted it.
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_service->port()).arg(path));
    }
    // Returns the local row id, which is not the remoteId passed in. The hash is computed from the
    // raw salt bytes while the row keeps them as Base64 text, so both must come from the same
    // salt. Establishment 3 is fixed here and is expected again in the login answer and in the
    // token.
    qint64 seedUser(const QString &email, std::optional<qint64> remoteId, const QString &password)
    {
        User user;
        user.remoteId = remoteId;
        user.name = QStringLiteral("Ana Pérez");
        user.email = email;
        user.establishmentId = 3;
        user.type = QStringLiteral("seller");
        const QByteArray salt = QByteArrayLiteral("sal-de-prueba-16");
        user.passwordSalt = QString::fromLatin1(salt.toBase64());
        user.passwordHash = computePasswordHash(password, salt);
        return m_users->insertItem(user);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<InMemoryCredentialBackend> m_backend;
    std::shared_ptr<UserLocalDataSource> m_users;
    // Shared with the service through its settings, so a test can change policy and clock or read
    // the counters while the service uses the same object.
    std::shared_ptr<LoginThrottle> m_throttle;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<LocalServerService> m_service;
    // Ana's local row id. The login answer reports this one, while the token's id claim carries
    // her remote id, 15.
    qint64 m_anaId = 0;
};

void TestLoginRoute::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The root moves to the temporary directory before the store is created and Ana is inserted,
    // so the order of these lines matters.
    AppPaths::setRoot(m_dir->path());
    m_backend = std::make_shared<InMemoryCredentialBackend>();
    m_users = std::make_shared<UserLocalDataSource>();
    m_anaId = seedUser(QStringLiteral("ana@tienda.pe"), 15, Password);
    m_nam = std::make_unique<QNetworkAccessManager>();
    // No slowing down unless a test asks for it.
    m_throttle = std::make_shared<LoginThrottle>(LoginThrottle::Policy{1000, 0ms, 0ms, 15min});
    startService({m_users, m_throttle, {}, {}});
}

void TestLoginRoute::startService(AuthRoutes::Settings settings)
{
    // The port is given as 0 here and in start(), and url() asks the service for the real one, so
    // no test depends on a fixed port number.
    m_service = std::make_unique<LocalServerService>(0);
    m_service->setListenAddress(QHostAddress::LocalHost);
    m_service->setCredentialBackend(m_backend);
    m_service->setMonitorInterval(1h);
    m_service->routes().setRequestLogSink([](const QString &) {});
    m_service->setLoginSettings(std::move(settings));
    m_service->addRoutes([](RouteWrapper &routes) {
        // Echoes the claims of the accepted token, which lets a test see both that the route
        // opened and whose token opened it.
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/me"),
                             SyncRouteHandler([](const ServerRequest &r) { return ServerReply::json(r.claims); }));
    });
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
}

void TestLoginRoute::cleanup()
{
    // The service goes first because its settings share the user store and the throttle. The
    // database is deleted after the store is released, and the directory is dropped last, since
    // QTemporaryDir removes its tree when destroyed.
    m_service.reset();
    m_nam.reset();
    m_users.reset();
    Container::reset();
    DatabaseHelper::deleteDatabase();
    AppPaths::resetRoot();
    m_dir.reset();
}

void TestLoginRoute::loginIssuesASignedTokenThatOpensProtectedRoutes()
{
    // The two clock readings bracket the request, so iat can be checked without knowing the exact
    // second in which the token was issued.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const HttpResult r = login(loginBody(QStringLiteral("ana@tienda.pe"), Password));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")); // "Pérez"

    const QVariantMap body = r.map();
    // QVariantMap returns its keys sorted, so this comparison proves that there are exactly these
    // two members, whatever their order in the JSON.
    QCOMPARE(body.keys(), (QStringList{QStringLiteral("token"), QStringLiteral("user")}));
    QCOMPARE(body.value(QStringLiteral("user")).toMap(),
             (QVariantMap{{QStringLiteral("id"), m_anaId},
                          {QStringLiteral("name"), QStringLiteral("Ana Pérez")},
                          {QStringLiteral("email"), QStringLiteral("ana@tienda.pe")},
                          {QStringLiteral("establishment_id"), qlonglong(3)}}));

    const QString token = body.value(QStringLiteral("token")).toString();
    // JWT parts use base64url without padding, so an equals sign would mean the wrong encoding.
    QVERIFY(!token.contains(QLatin1Char('=')));
    QCOMPARE(Jwt::decodeHeader(token).value(),
             (QVariantMap{{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}}));
    Jwt::VerifyOptions options;
    options.issuer = QStringLiteral("zorvane.pos.local.server");
    // The key is taken from the running service, so the signature is checked against what the
    // route really signs with.
    const auto verified = Jwt::verify(token, m_service->routes().signingKey(), options);
    QVERIFY(verified.ok());
    const QVariantMap claims = verified.claims;
    // The ids travel in the token as text: 15 is Ana's remote id, written as a string, and the
    // establishment is "3" in the same way. The timestamps below stay numbers.
    QCOMPARE(claims.value(QStringLiteral("id")), QVariant(QStringLiteral("15")));
    QCOMPARE(claims.value(QStringLiteral("username")), QVariant(QStringLiteral("ana@tienda.pe")));
    QCOMPARE(claims.value(QStringLiteral("establishment_id")), QVariant(QStringLiteral("3")));
    const qint64 iat = claims.value(QStringLiteral("iat")).toLongLong();
    QVERIFY(iat >= before && iat <= after);
    QCOMPARE(claims.value(QStringLiteral("iat")).typeId(), QMetaType::LongLong);
    // A token lives for 86400 seconds, one day: issued at second 1000, it would expire at 87400.
    QCOMPARE(claims.value(QStringLiteral("exp")).toLongLong(), iat + 86400);
    // The payload keeps the documented member order.
    const QByteArray payload = *Jwt::base64UrlDecode(token.section(QLatin1Char('.'), 1, 1).toLatin1());
    // The raw bytes are compared because a decoded QVariantMap sorts its keys and would put
    // establishment_id before id, hiding the order on the wire.
    QVERIFY(payload.startsWith("{\"id\":\"15\",\"username\":"));
    QVERIFY(payload.endsWith(",\"iss\":\"zorvane.pos.local.server\"}"));

    // The token opens a protected route; another key's token does not.
    HttpResult me = QCoro::waitFor(TestSupport::sendHttp(m_nam.get(), "GET", url(QStringLiteral("/api/test/me")),
                                                         {{"Authorization", "Bearer " + token.toLatin1()}}));
    QCOMPARE(me.status, 200);
    QCOMPARE(me.map().value(QStringLiteral("id")).toString(), QStringLiteral("15"));
    // Same id, user and establishment, and an issue time only moments old, so the signing key is
    // what sets this token apart and the 401 cannot come from its age.
    const QString forged = AuthRoutes::issueToken(15, QStringLiteral("ana@tienda.pe"), 3, before,
                                                  QByteArrayLiteral("abcdefghijklmnopqrstuvwxyz12"));
    me = QCoro::waitFor(TestSupport::sendHttp(m_nam.get(), "GET", url(QStringLiteral("/api/test/me")),
                                              {{"Authorization", "Bearer " + forged.toLatin1()}}));
    QCOMPARE(me.status, 401);
}

// Without a remote id the claim falls back to the text "0", while the user object in the answer
// still carries the local row id.
void TestLoginRoute::userWithoutBackOfficeIdGetsClaimZero()
{
    const qint64 id = seedUser(QStringLiteral("luis@tienda.pe"), std::nullopt, QStringLiteral("otra"));
    const HttpResult r = login(loginBody(QStringLiteral("luis@tienda.pe"), QStringLiteral("otra")));
    QCOMPARE(r.status, 200);
    const QVariantMap body = r.map();
    QCOMPARE(body.value(QStringLiteral("user")).toMap().value(QStringLiteral("id")).toLongLong(), id);
    const auto claims = Jwt::decodePayload(body.value(QStringLiteral("token")).toString()).value();
    QCOMPARE(claims.value(QStringLiteral("id")), QVariant(QStringLiteral("0")));
}

// Qt Test runs badRequestsAndCredentials() once per row, with init() and cleanup() around each, so
// no row sees the users or failures of another.
void TestLoginRoute::badRequestsAndCredentials_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // a prefix of the error text

    const QString invalid = QStringLiteral("Credenciales inválidas");
    const QByteArray json = "application/json";
    // The content type must match exactly: even a charset parameter, legal in HTTP, gets the 400.
    QTest::newRow("charset parameter") << QByteArray("application/json; charset=utf-8")
                                       << loginBody(QStringLiteral("ana@tienda.pe"), Password) << 400
                                       << QStringLiteral("Content-Type debe ser application/json");
    QTest::newRow("no content type") << QByteArray() << loginBody(QStringLiteral("ana@tienda.pe"), Password) << 400
                                     << QStringLiteral("Content-Type debe ser application/json");
    // Well-formed JSON that is not an object gets the same error as text that does not parse.
    QTest::newRow("array body") << json << QByteArray("[1,2]") << 400 << QStringLiteral("JSON inválido: ");
    QTest::newRow("not JSON") << json << QByteArray("{user") << 400 << QStringLiteral("JSON inválido: ");
    QTest::newRow("empty body") << json << QByteArray() << 400 << QStringLiteral("JSON inválido: ");
    QTest::newRow("empty password") << json << loginBody(QStringLiteral("ana@tienda.pe"), QString()) << 400
                                    << QStringLiteral("Username y password son requeridos");
    QTest::newRow("null username") << json << QByteArray("{\"username\":null,\"password\":\"x\"}") << 400
                                   << QStringLiteral("Username y password son requeridos");
    QTest::newRow("wrong password") << json << loginBody(QStringLiteral("ana@tienda.pe"), QStringLiteral("mala")) << 401
                                    << invalid;
    QTest::newRow("unknown user") << json << loginBody(QStringLiteral("nadie@tienda.pe"), Password) << 401 << invalid;
    // The user name is compared with case: "Ana@" does not find the stored "ana@".
    QTest::newRow("e-mail in other case") << json << loginBody(QStringLiteral("Ana@tienda.pe"), Password) << 401
                                          << invalid;
    QTest::newRow("inactive user") << json << loginBody(QStringLiteral("inactiva@tienda.pe"), Password) << 401
                                   << invalid;
    // The password arrives as the JSON number 1234 and is accepted because it is read as the text
    // "1234", the password seeded for this user.
    QTest::newRow("numeric password as text") << json << QByteArray("{\"username\":\"num@tienda.pe\",\"password\":1234}")
                                              << 200 << QString();
    QTest::newRow("no stored hash") << json << loginBody(QStringLiteral("sinclave@tienda.pe"), Password) << 401
                                    << invalid;
}

void TestLoginRoute::badRequestsAndCredentials()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);

    // These users are added for every row, because init() starts each one with a new database that
    // holds only Ana.
    seedUser(QStringLiteral("inactiva@tienda.pe"), 20, Password);
    // seedUser() has no parameter for the status, so the row is switched off directly in the
    // table.
    QSqlQuery query(DatabaseHelper::instance().database());
    QVERIFY(query.exec(QStringLiteral("UPDATE users SET status = 0 WHERE email = 'inactiva@tienda.pe'")));
    seedUser(QStringLiteral("num@tienda.pe"), 21, QStringLiteral("1234"));
    // Built by hand instead of through seedUser(), which always sets a salt and a hash; here both
    // stay unset.
    User noHash;
    noHash.remoteId = 22;
    noHash.name = QStringLiteral("Sin clave");
    noHash.email = QStringLiteral("sinclave@tienda.pe");
    noHash.establishmentId = 3;
    noHash.type = QStringLiteral("seller");
    m_users->insertItem(noHash);

    const HttpResult r = login(body, contentType);
    QCOMPARE(r.status, status);
    if (status != 200) {
        // Only the start is compared, since the rows for broken JSON give just the fixed part of
        // the message.
        QVERIFY2(r.error().startsWith(error), qPrintable(r.error()));
        if (status == 401)
            QCOMPARE(r.error(), error); // the same text, whatever the cause
        QVERIFY(!r.header("Content-Type").startsWith("application/json"));
        QVERIFY(!r.body.contains("token"));
    }
}

// login() always spells the header name "Content-Type", so this request is built directly. HTTP
// header names do not depend on case.
void TestLoginRoute::lowerCaseContentTypeHeaderNamePasses()
{
    const HttpResult r = QCoro::waitFor(TestSupport::sendHttp(m_nam.get(), "POST", url(QStringLiteral("/api/auth/login")),
                                                              {{"content-type", "application/json"}},
                                                              loginBody(QStringLiteral("ana@tienda.pe"), Password)));
    QCOMPARE(r.status, 200);
}

void TestLoginRoute::repeatedFailuresAreSlowedDown()
{
    // The pauses pass on a simulated clock. An attempt inside a pause is
    // answered at once with 429 and the wait, never held open.
    qint64 now = 1'000'000;
    // Two failures are free, then the pause is 300 ms and doubles with each further failure up to
    // 1000 ms; the count is forgotten after 15 quiet minutes.
    m_throttle->setPolicy(LoginThrottle::Policy{2, 300ms, 1000ms, 15min});
    m_throttle->setClock([&now] { return now; });
    // The old service is destroyed before startService() runs. Without this line the new one would
    // be built while the old one still existed, as the assignment releases the old object last.
    m_service.reset();
    startService({m_users, m_throttle, {}, {}});
    const QByteArray wrong = loginBody(QStringLiteral("ana@tienda.pe"), QStringLiteral("mala"));
    const QByteArray right = loginBody(QStringLiteral("ana@tienda.pe"), Password);

    QCOMPARE(login(wrong).status, 401);
    QCOMPARE(login(wrong).status, 401);
    // Two failures: 300 ms before the next one is checked.
    HttpResult r = login(right);
    // Even the right password is refused during the pause, so the answer gives no hint about
    // whether it was correct.
    QCOMPARE(r.status, 429);
    QCOMPARE(r.error(), QStringLiteral("Demasiados intentos fallidos de inicio de sesión. Intente de nuevo en 1 "
                                       "segundo(s)."));
    // Retry-After counts whole seconds, so the 300 ms left are rounded up to 1, never down to 0.
    QCOMPARE(r.header("Retry-After"), QByteArrayLiteral("1"));
    QCOMPARE(m_throttle->failures(QHostAddress(QHostAddress::LocalHost)), 2); // a refusal is no failure
    now += 300;
    QCOMPARE(login(wrong).status, 401);
    // The third failure makes the pause 600 ms. At 599 ms the attempt is refused, and one
    // millisecond later it is allowed, which also shows that the refusal did not lengthen the
    // pause.
    now += 599;
    QCOMPARE(login(wrong).status, 429); // the pause doubles
    now += 1;
    // The right password after the pause signs in and clears the count.
    QCOMPARE(login(right).status, 200);
    // With the old count still in place this attempt would fall into a pause and get 429; the 401
    // shows that the success wiped it.
    QCOMPARE(login(wrong).status, 401);
}

void TestLoginRoute::parallelFailuresAreCheckedOneByOne()
{
    // Six wrong passwords sent side by side: two are checked, the other four
    // are answered 429 at once; none waits, whatever the order they arrive in.
    qint64 now = 1'000'000;
    m_throttle->setPolicy(LoginThrottle::Policy{2, 100ms, 1000ms, 15min});
    // The clock stands still for the whole test, so a pause that has begun cannot run out and let
    // a third attempt through.
    m_throttle->setClock([&now] { return now; });
    m_service.reset();
    startService({m_users, m_throttle, {}, {}});

    const QByteArray wrong = loginBody(QStringLiteral("ana@tienda.pe"), QStringLiteral("mala"));
    std::vector<QCoro::Task<HttpResult>> sent;
    // QCoro tasks start running when they are created, so all six requests are under way before
    // the first one is awaited below.
    for (int i = 0; i < 6; ++i)
        sent.push_back(TestSupport::sendHttp(m_nam.get(), "POST", url(QStringLiteral("/api/auth/login")),
                                             {{"Content-Type", "application/json"}}, wrong));
    QList<int> statuses;
    for (auto &task : sent)
        statuses.append(QCoro::waitFor(std::move(task)).status);
    std::sort(statuses.begin(), statuses.end());
    QCOMPARE(statuses, (QList<int>{401, 401, 429, 429, 429, 429}));
    const QHostAddress local(QHostAddress::LocalHost);
    QCOMPARE(m_throttle->failures(local), 2);
    // Refused requests must close their attempt too. An attempt left open would keep counting as
    // in flight and lengthen the delays of later ones.
    QCOMPARE(m_throttle->attemptsInFlight(local), 0);
}

void TestLoginRoute::withoutUsersTableOnlyFallbacksAnswer()
{
    m_service.reset();
    // Without a user store the login route is not there: POST finds no route at all, while GET on
    // the same path is answered by the fallback with its own message.
    startService({nullptr, m_throttle, {}, {}});
    HttpResult r = QCoro::waitFor(TestSupport::sendHttp(m_nam.get(), "GET", url(QStringLiteral("/api/auth/login"))));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.error(), QStringLiteral("Endpoint no disponible en modo Cliente"));
    r = login(loginBody(QStringLiteral("ana@tienda.pe"), Password));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.body, QByteArrayLiteral("Route not found"));
}

void TestLoginRoute::throttlePolicy()
{
    // Declared before the throttle, so the variable that the clock reads by reference outlives it.
    qint64 now = 1'000'000;
    LoginThrottle throttle(LoginThrottle::Policy{2, 100ms, 1000ms, 60s});
    throttle.setClock([&now] { return now; });
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    const QHostAddress b(QStringLiteral("127.0.0.3"));

    // One after another: each attempt waits its own delay.
    QList<qint64> delays;
    for (int i = 0; i < 7; ++i) {
        // beginAttempt() returns how long to wait, and each call needs a matching endAttempt()
        // with the outcome. Moving the clock by the delay stands for the wait.
        const qint64 delay = throttle.beginAttempt(a).count();
        delays.append(delay);
        now += delay;
        throttle.endAttempt(a, LoginThrottle::Outcome::Failed);
    }
    // With n failures on record the delay is 100 ms doubled n - 2 times: 100 for two, 200 for
    // three, 800 for five. Six would give 1600, which the limit cuts to 1000.
    QCOMPARE(delays, (QList<qint64>{0, 0, 100, 200, 400, 800, 1000}));
    QCOMPARE(throttle.beginAttempt(b).count(), 0); // per address
    // Closes the attempt without adding a failure, so address b starts the side-by-side part below
    // with a clean count.
    throttle.endAttempt(b, LoginThrottle::Outcome::NotChecked);
    now += 61'000; // quiet for longer than forgetAfter
    QCOMPARE(throttle.beginAttempt(a).count(), 0);
    throttle.endAttempt(a, LoginThrottle::Outcome::Succeeded);
    QCOMPARE(throttle.failures(a), 0);

    // Side by side: the attempts in flight count, and each starts after the
    // one before it; a request refused before the check counts as none.
    delays.clear();
    for (int i = 0; i < 6; ++i)
        delays.append(throttle.beginAttempt(b).count());
    // None of these attempts has ended, so each delay is added to the start of the one before:
    // 100, then 100 + 200 = 300, 300 + 400 = 700 and 700 + 800 = 1500.
    QCOMPARE(delays, (QList<qint64>{0, 0, 100, 300, 700, 1500}));
    for (int i = 0; i < 6; ++i)
        throttle.endAttempt(b, i == 0 ? LoginThrottle::Outcome::NotChecked : LoginThrottle::Outcome::Failed);
    QCOMPARE(throttle.failures(b), 5);
    QCOMPARE(throttle.attemptsInFlight(b), 0);
    // This moves the clock to the latest start handed out above. From there the pause for five
    // failures, 100 ms doubled three times, is still due in full.
    now += 1500;
    QCOMPARE(throttle.beginAttempt(b).count(), 800); // five failures on record
}

QTEST_GUILESS_MAIN(TestLoginRoute)
#include "test_login_route.moc"
