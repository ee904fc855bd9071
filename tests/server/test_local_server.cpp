// The shop server's core: listening, the health and information probes,
// the route table's checks (token, content type, size), HEAD, 404s, the
// request log and the signing key.

#include "server/auth_routes.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/json_codec.h"
#include "remote/credential_store.h"
#include "remote/jwt.h"
#include "local/database_helper.h"
#include "local/user_local_data_source.h"
#include "server/local_server_service.h"
#include "server/route_helpers.h"
#include "server/server_signing_key.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QMessageAuthenticationCode>
#include <QTest>

#include "await_task.h"
#include "log_text.h"
#include "server_fixture.h"

#include <chrono>

using namespace std::chrono_literals;

using TestSupport::passOrFail;

namespace {

// Runs a LocalServerService on a free loopback port and checks it from outside with real HTTP
// requests. init sets up a temporary application root, an in-memory credential backend and a fake
// network source; makeService hands these to a new service, adds small test routes, and init
// starts it. Tests send through request, which waits for the answer, and read the request log from
// m_log. A test that needs other conditions drops the service, changes the fakes, then calls
// makeService and start again. cleanup takes everything down, the service first.
const QByteArray Json_ = QByteArrayLiteral("application/json");

} // namespace

// A slot with a partner ending in _data runs once for each row of that partner, with init and
// cleanup around each run, so a row gets its own server, key and directory.
class TestLocalServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void healthAnswersGetAndHead();
    void serverInfoListsAddressesAndFallsBackOnHostName();
    void unmatchedPathsAnswer404WithoutTokenCheck();
    void protectedRouteChecksTheToken_data();
    void protectedRouteChecksTheToken();
    void contentTypeRuleOnWrites_data();
    void contentTypeRuleOnWrites();
    void bodySizeCapRefusesLargeBodies();
    void envelopeRoutesAnswerFailuresAsEnvelopes();
    void deferredRepliesAndFailingHandlers();
    void queuedReadsWaitBehindCheapRoutes();
    void listRepliesCarryPageMetadata();
    void administratorCheck_data();
    void administratorCheck();
    void requestLogHoldsNoSecrets();
    void availableIpsAndServerDomain();
    void startStopAreIdempotent();
    void portTakenLeavesServiceStopped();
    void signingKeyLivesInCredentialStoreOrOwnerOnlyFile();
    void monitorRestartsWithoutNetwork();

private:
    std::unique_ptr<LocalServerService> makeService();
    // Reads the port at each call, because start(0) lets the system choose it. It needs a live
    // m_service, so it must not be called between a reset and the next makeService.
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_service->port()).arg(path));
    }
    // Blocks the test but keeps the event loop turning, which lets the server in this same process
    // answer. When nothing listens the result has status 0.
    HttpResult request(const QByteArray &method, const QString &path, QList<QPair<QByteArray, QByteArray>> headers = {},
                       const QByteArray &body = {})
    {
        return QCoro::waitFor(TestSupport::sendHttp(m_nam.get(), method, url(path), headers, body));
    }
    // Signs with the current service's key, so the token has to be made while that service exists.
    // The default id 15 is the one administratorCheck stores as a user.
    QString validToken(qint64 remoteId = 15) const
    {
        return AuthRoutes::issueToken(remoteId, QStringLiteral("ana@tienda.pe"), 1, QDateTime::currentSecsSinceEpoch(),
                                      m_service->routes().signingKey());
    }
    QPair<QByteArray, QByteArray> bearer(const QString &token) const
    {
        return {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toLatin1()};
    }

    // Application root of one test, where the error log and the key file go. It has to outlast the
    // service, which writes there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept across makeService calls, so a second service finds the key the first one stored.
    // Replacing it means starting with an empty store.
    std::shared_ptr<InMemoryCredentialBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<LocalServerService> m_service;
    // Fakes for the Wi-Fi address, interface addresses and host name. Tests change them before
    // calling makeService, which passes them on.
    LocalServerService::NetworkSource m_network;
    // One entry for each line the route table logs, in the order logged. Tests that count lines
    // clear it first.
    QStringList m_log;
};

// Returns a configured service that is not started yet; the caller starts it. The test routes
// below exist only here, beside those the service brings itself.
std::unique_ptr<LocalServerService> TestLocalServer::makeService()
{
    auto service = std::make_unique<LocalServerService>(0);
    // Loopback only, so the tests open no port to the network.
    service->setListenAddress(QHostAddress::LocalHost);
    service->setCredentialBackend(m_backend);
    service->setNetworkSource(m_network);
    // An hour is longer than a test lasts, so the network monitor does not restart the service
    // midway. monitorRestartsWithoutNetwork sets a short interval of its own.
    service->setMonitorInterval(1h);
    service->setResolveRetryDelay(1ms);
    // The sink captures this and appends to m_log, so the service must go before the test object
    // does.
    service->routes().setRequestLogSink([this](const QString &line) { m_log.append(line); });
    service->addRoutes([](RouteWrapper &routes) {
        // A protected route that answers with the claims it was given.
        routes.registerRoute(QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Post,
                             QStringLiteral("/api/test/echo/<id>"), SyncRouteHandler([](const ServerRequest &r) {
                                 // Gives back what the route table handed over: the path segment,
                                 // the decoded claims and the byte count of the body, so the tests
                                 // can see that each arrived intact.
                                 return ServerReply::json(QVariantMap{{QStringLiteral("id"), r.pathParam(QStringLiteral("id"))},
                                                                      {QStringLiteral("claims"), r.claims},
                                                                      {QStringLiteral("size"), qlonglong(r.body.size())}});
                             }));
        // Same defaults as the echo route plus the administrator rule, so a 403 from this path can
        // come from that rule alone.
        RouteOptions admin;
        admin.requiresAdmin = true;
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/admin"),
                             SyncRouteHandler([](const ServerRequest &) {
                                 return ServerReply::json(QVariantMap{{QStringLiteral("ok"), true}});
                             }),
                             admin);
        // Changes only the shape of failures; the token and content type rules still apply to this
        // route.
        RouteOptions envelope;
        envelope.errorStyle = ErrorStyle::Envelope;
        routes.registerRoute(QHttpServerRequest::Method::Post, QStringLiteral("/api/test/envelope"),
                             SyncRouteHandler([](const ServerRequest &) { return ServerReply::envelope(1, QStringLiteral("ok")); }),
                             envelope);
        // The 30 ms wait makes this a reply that is still pending when the handler first suspends.
        // The aborted request below relies on that gap.
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/slow"),
                             AsyncRouteHandler([](ServerRequest) -> QCoro::Task<ServerReply> {
                                 co_await QCoro::sleepFor(30ms);
                                 co_return ServerReply::json(QVariantMap{{QStringLiteral("late"), true}});
                             }));
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/list"),
                             SyncRouteHandler([](const ServerRequest &r) {
                                 try {
                                     const auto params = RouteHelpers::readListParams(r, {QStringLiteral("name")});
                                     // The caller picks the total through the query, so page
                                     // arithmetic can be tested without stored rows.
                                     const qint64 total = r.queryValue(QStringLiteral("total")).toLongLong();
                                     const QVariantMap meta = RouteHelpers::pageMetadata(r, total, params.pageSize, params.page);
                                     // Returns the parsed order and search text as the data, which
                                     // lets the test compare them directly.
                                     return RouteHelpers::listReply({params.orderBy, params.search}, meta);
                                 } catch (const std::exception &e) {
                                     return ServerReply::plainError(500, QString::fromUtf8(e.what()));
                                 }
                             }));
        // Marks the route as a read that may wait: requests to it are answered after cheap ones
        // that arrived at the same time.
        RouteOptions queued;
        queued.queued = true;
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/search/<n>"),
                             SyncRouteHandler([](const ServerRequest &r) {
                                 return ServerReply::json(QVariantMap{{QStringLiteral("n"), r.pathParam(QStringLiteral("n"))}});
                             }),
                             queued);
        // Fails before any reply exists, while the next route fails only after it has suspended.
        // The two errors reach the route table by different ways, one from the call and one from
        // the task.
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/throws"),
                             SyncRouteHandler([](const ServerRequest &) -> ServerReply { throw std::runtime_error("boom"); }));
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/throws-later"),
                             AsyncRouteHandler([](ServerRequest) -> QCoro::Task<ServerReply> {
                                 co_await QCoro::sleepFor(5ms);
                                 throw std::runtime_error("boom");
                             }));
    });
    return service;
}

// The root is set before the service is made, so that its files land in this test's directory and
// not in the real one.
void TestLocalServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    AppPaths::setRoot(m_dir->path());
    m_backend = std::make_shared<InMemoryCredentialBackend>();
    m_nam = std::make_unique<QNetworkAccessManager>();
    // Clears functions left by an earlier test, since the same test object serves the whole run.
    m_network = {};
    // An empty Wi-Fi address leaves the choice to the interface list.
    m_network.wifiAddress = [] { return QString(); };
    m_network.interfaceAddresses = [] { return QStringList{QStringLiteral("10.0.0.5")}; };
    m_network.hostName = [] { return QStringLiteral("caja-1"); };
    m_log.clear();
    m_service = makeService();
    // passOrFail turns the outcome into text: "ok" here, "false" when the port is taken.
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    QVERIFY(m_service->isRunning());
    // Asked for port 0, the service must report the port really in use, which url depends on.
    QVERIFY(m_service->port() != 0);
}

// The order matters. The service goes first, as it uses the other objects; then the container's
// shared objects, then the database, while the root still points at this test's directory. The
// directory itself is removed last.
void TestLocalServer::cleanup()
{
    m_service.reset();
    m_nam.reset();
    Container::reset();
    DatabaseHelper::deleteDatabase();
    AppPaths::resetRoot();
    m_dir.reset();
}

void TestLocalServer::healthAnswersGetAndHead()
{
    const HttpResult get = request("GET", QStringLiteral("/api/health"));
    QCOMPARE(get.status, 200);
    QCOMPARE(get.header("Content-Type"), Json_);
    // The request comes from a client that is not a browser page, and the server adds no
    // cross-origin header to its answer.
    QVERIFY(!get.hasHeader("Access-Control-Allow-Origin"));
    const QVariantMap body = get.map();
    QCOMPARE(body.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    QCOMPARE(body.value(QStringLiteral("service")).toString(), QStringLiteral("zorvane-pos-server"));
    QCOMPARE(body.value(QStringLiteral("port")).toLongLong(), qlonglong(m_service->port()));
    // The anchors allow exactly the form 2026-12-01T09:00:00.000: three digits of milliseconds and
    // no "Z" or offset at the end.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                .match(body.value(QStringLiteral("timestamp")).toString())
                .hasMatch());
    QVERIFY(!get.body.contains(' ')); // compact JSON

    // A trailing slash is the same route.
    QCOMPARE(request("GET", QStringLiteral("/api/health/")).status, 200);

    const HttpResult head = request("HEAD", QStringLiteral("/api/health"));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Type"), Json_);
    // Two answers carry different timestamps, yet the lengths agree because the timestamp has a
    // fixed width of 23 characters. A field of varying width would make this comparison unsteady.
    QCOMPARE(head.header("Content-Length"), get.header("Content-Length"));
    QVERIFY(head.body.isEmpty());

    // HEAD on a protected GET route still needs the token.
    QCOMPARE(request("HEAD", QStringLiteral("/api/test/echo/1")).status, 401);
}

void TestLocalServer::serverInfoListsAddressesAndFallsBackOnHostName()
{
    HttpResult info = request("GET", QStringLiteral("/api/server/info"));
    QCOMPARE(info.status, 200);
    const QString port = QString::number(m_service->port());
    QVariantMap body = info.map();
    QCOMPARE(body.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
    QCOMPARE(body.value(QStringLiteral("service_name")).toString(), QStringLiteral("Zorvane POS Server"));
    QCOMPARE(body.value(QStringLiteral("hostname")).toString(), QStringLiteral("caja-1"));
    // The two loopback names come first, then the interface address. The empty Wi-Fi address adds
    // no entry.
    QCOMPARE(body.value(QStringLiteral("available_ips")).toStringList(),
             (QStringList{QStringLiteral("http://localhost:") + port, QStringLiteral("http://127.0.0.1:") + port,
                          QStringLiteral("http://10.0.0.5:") + port}));

    // A failing host-name look-up still answers.
    m_service.reset();
    // Set while no service exists; the next makeService passes the throwing function on.
    m_network.hostName = []() -> QString { throw std::runtime_error("sin nombre"); };
    m_service = makeService();
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    info = request("GET", QStringLiteral("/api/server/info"));
    QCOMPARE(info.status, 200);
    // The fixed service name takes the place of the host name, and the answer stays a 200.
    QCOMPARE(info.map().value(QStringLiteral("hostname")).toString(), QStringLiteral("zorvane-pos-server"));
}

// No request here carries a token, so a 404 instead of a 401 shows that the path and method are
// matched before the token is checked.
void TestLocalServer::unmatchedPathsAnswer404WithoutTokenCheck()
{
    for (const auto &[method, path] : QList<QPair<QByteArray, QString>>{
             {"GET", QStringLiteral("/api/nothing")},
             {"POST", QStringLiteral("/api/nothing")},
             {"DELETE", QStringLiteral("/api/health")},          // wrong method on a known path
             {"GET", QStringLiteral("/api/test/echo")},          // missing segment
             {"GET", QStringLiteral("/api/test/echo/1/2")}}) {   // extra segment
        // A missing or surplus segment is no match: "<id>" stands for exactly one segment of the
        // path.
        const HttpResult r = request(method, path);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.body, QByteArrayLiteral("Route not found"));
        QVERIFY(!r.hasHeader("Content-Type"));
    }
}

// Qt calls this before init, so no service and no key exist yet. Rows that need the server's key
// therefore hold a mark such as "@valid", which the test replaces once the server runs.
void TestLocalServer::protectedRouteChecksTheToken_data()
{
    QTest::addColumn<QString>("authorization");
    QTest::addColumn<int>("status");

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray otherKey = QByteArrayLiteral("OtherKeyOtherKeyOtherKey1234");
    // Builds the claims as raw JSON text, so a row can carry times or an issuer that issueToken
    // would not give.
    const auto payload = [](qint64 iat, qint64 exp, const QString &iss) {
        return QStringLiteral("{\"id\":\"15\",\"username\":\"ana@tienda.pe\",\"establishment_id\":\"1\",\"iat\":%1,"
                              "\"exp\":%2,\"iss\":\"%3\"}")
            .arg(iat)
            .arg(exp)
            .arg(iss)
            .toUtf8();
    };
    QTest::newRow("missing") << QString() << 401;
    QTest::newRow("not bearer") << QStringLiteral("Basic abc") << 401;
    QTest::newRow("garbage") << QStringLiteral("Bearer a.b.c") << 401;
    // Issuer and times are good here, so only the signature, made with another key, can cause the
    // 401.
    QTest::newRow("bad signature")
        << QStringLiteral("Bearer ") + Jwt::signPayload(payload(now, now + 100, LocalServerTokenIssuer), otherKey) << 401;
    // The rows below are signed with the server's key at run time.
    QTest::newRow("valid") << QStringLiteral("@valid") << 200;
    // The scheme word is compared without regard to case: "bearer" works like "Bearer".
    QTest::newRow("valid, lower-case scheme") << QStringLiteral("@lower") << 200;
    QTest::newRow("expired") << QStringLiteral("@expired") << 401;
    QTest::newRow("wrong issuer") << QStringLiteral("@issuer") << 401;
    QTest::newRow("wrong algorithm HS512") << QStringLiteral("@hs512") << 401;
    QTest::newRow("alg none") << QStringLiteral("@none") << 401;
}

void TestLocalServer::protectedRouteChecksTheToken()
{
    QFETCH(QString, authorization);
    QFETCH(int, status);

    // Read inside the test, after init, because this row's service has its own key.
    const QByteArray key = m_service->routes().signingKey();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto payload = [](qint64 iat, qint64 exp, const QString &iss) {
        return QStringLiteral("{\"id\":\"15\",\"username\":\"ana@tienda.pe\",\"establishment_id\":\"1\",\"iat\":%1,"
                              "\"exp\":%2,\"iss\":\"%3\"}")
            .arg(iat)
            .arg(exp)
            .arg(iss)
            .toUtf8();
    };
    // A token with another header, signed with the right key.
    const auto withHeader = [&](const QByteArray &header, const QByteArray &body, bool signWithSha512) {
        // Signs header and body as a JWT does, over the two encoded parts joined by a dot. Without
        // SHA-512 the signature stays empty, so the "none" token ends in a dot with nothing after
        // it.
        const QByteArray input = Jwt::base64UrlEncode(header) + '.' + Jwt::base64UrlEncode(body);
        const QByteArray signature = signWithSha512 ? QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha512)
                                                    : QByteArray();
        return QString::fromLatin1(input + '.' + Jwt::base64UrlEncode(signature));
    };
    // Turns the marks into real headers. Each refused token has a single flaw: "@expired" was
    // issued 25 hours ago (90000 s) and ran out an hour ago (3600 s), "@issuer" names another
    // issuer, and "@hs512" and "@none" change the algorithm while their claims stay good.
    if (authorization == QStringLiteral("@valid"))
        authorization = QStringLiteral("Bearer ") + validToken();
    else if (authorization == QStringLiteral("@lower"))
        authorization = QStringLiteral("bearer ") + validToken();
    else if (authorization == QStringLiteral("@expired"))
        authorization = QStringLiteral("Bearer ") + Jwt::signPayload(payload(now - 90000, now - 3600, LocalServerTokenIssuer), key);
    else if (authorization == QStringLiteral("@issuer"))
        authorization = QStringLiteral("Bearer ") + Jwt::signPayload(payload(now, now + 3600, QStringLiteral("otro")), key);
    else if (authorization == QStringLiteral("@hs512"))
        authorization = QStringLiteral("Bearer ")
            + withHeader("{\"alg\":\"HS512\",\"typ\":\"JWT\"}", payload(now, now + 3600, LocalServerTokenIssuer), true);
    else if (authorization == QStringLiteral("@none"))
        authorization = QStringLiteral("Bearer ")
            + withHeader("{\"alg\":\"none\",\"typ\":\"JWT\"}", payload(now, now + 3600, LocalServerTokenIssuer), false);

    QList<QPair<QByteArray, QByteArray>> headers;
    // For the "missing" row no Authorization header is sent at all, rather than an empty one.
    if (!authorization.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), authorization.toLatin1()});
    const HttpResult r = request("GET", QStringLiteral("/api/test/echo/7"), headers);
    QCOMPARE(r.status, status);
    if (status == 401) {
        // The text is the same for each refused row, so the caller does not learn which check
        // failed.
        QCOMPARE(r.map(), (QVariantMap{{QStringLiteral("error"), QStringLiteral("Token inválido o expirado")}}));
        QCOMPARE(r.header("Content-Type"), QByteArrayLiteral("application/octet-stream; charset=utf-8"));
    } else {
        // On success the handler sees both the path segment and the claims. The id claim is text,
        // "15", as the token carries it.
        const QVariantMap body = r.map();
        QCOMPARE(body.value(QStringLiteral("id")).toString(), QStringLiteral("7"));
        QCOMPARE(body.value(QStringLiteral("claims")).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("15"));
    }
}

void TestLocalServer::contentTypeRuleOnWrites_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("json") << QByteArray("application/json") << QByteArray("{\"a\":1}") << 200;
    QTest::newRow("json with charset") << QByteArray("application/json; charset=utf-8") << QByteArray("{\"a\":1}") << 200;
    // The media type is matched without regard to case, and the row above shows that parameters
    // after ";" are ignored.
    QTest::newRow("json upper case") << QByteArray("Application/JSON") << QByteArray("{\"a\":1}") << 200;
    QTest::newRow("text/plain") << QByteArray("text/plain") << QByteArray("{\"a\":1}") << 400;
    QTest::newRow("form") << QByteArray("application/x-www-form-urlencoded") << QByteArray("a=1") << 400;
    QTest::newRow("none") << QByteArray() << QByteArray("{\"a\":1}") << 400;
    // Guards against a plain prefix test, which would let "application/jsonp" pass as JSON.
    QTest::newRow("json-ish") << QByteArray("application/jsonp") << QByteArray("{\"a\":1}") << 400;
    // With no body there is nothing to parse, so the content type rule does not apply.
    QTest::newRow("empty body, no type") << QByteArray() << QByteArray() << 200;
}

void TestLocalServer::contentTypeRuleOnWrites()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    // The bearer header must stay first in the list: the last check drops it with mid(1) and keeps
    // the content type.
    QList<QPair<QByteArray, QByteArray>> headers{bearer(validToken())};
    if (!contentType.isEmpty())
        headers.append({QByteArrayLiteral("Content-Type"), contentType});
    const HttpResult r = request("POST", QStringLiteral("/api/test/echo/1"), headers, body);
    QCOMPARE(r.status, status);
    // Only refused rows are asked a second time without the token; the accepted ones have no
    // content type error to compare with.
    if (status == 400)
        QCOMPARE(r.map().value(QStringLiteral("error")).toString(), QStringLiteral("Content-Type debe ser application/json"));

    // The token comes first: without it the same request is a 401.
    if (status == 400)
        QCOMPARE(request("POST", QStringLiteral("/api/test/echo/1"), headers.mid(1), body).status, 401);
}

void TestLocalServer::bodySizeCapRefusesLargeBodies()
{
    // Lowered on the running server, so the limit is read for each request and the test can use
    // small bodies.
    m_service->routes().setDefaultMaxJsonBodyBytes(1024);
    const QList<QPair<QByteArray, QByteArray>> headers{bearer(validToken()), {"Content-Type", Json_}};
    // The wrapping adds 8 bytes: 1008 in all, under the cap of 1024. The next body has 2008 and
    // goes over it.
    const QByteArray fits = "{\"a\":\"" + QByteArray(1000, 'x') + "\"}";
    const QByteArray tooLarge = "{\"a\":\"" + QByteArray(2000, 'x') + "\"}";
    HttpResult r = request("POST", QStringLiteral("/api/test/echo/1"), headers, fits);
    QCOMPARE(r.status, 200);
    // The echoed size proves that the accepted body reached the handler whole, not cut at some
    // limit.
    QCOMPARE(r.map().value(QStringLiteral("size")).toLongLong(), qlonglong(fits.size()));
    r = request("POST", QStringLiteral("/api/test/echo/1"), headers, tooLarge);
    QCOMPARE(r.status, 413);
    QCOMPARE(r.map().value(QStringLiteral("error")).toString(), RouteWrapper::bodyTooLargeText());
    // The server goes on serving.
    QCOMPARE(request("GET", QStringLiteral("/api/health")).status, 200);
}

void TestLocalServer::envelopeRoutesAnswerFailuresAsEnvelopes()
{
    // No token is sent, so this is the 401 case. The content type is right, which keeps the second
    // rule out of the picture.
    HttpResult r = request("POST", QStringLiteral("/api/test/envelope"), {{"Content-Type", Json_}}, "{}");
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8"));
    // An envelope has the same three keys on failure, with data as an empty text, so a client can
    // read it without looking at the status first.
    QCOMPARE(r.map(), (QVariantMap{{QStringLiteral("data"), QString()},
                                    {QStringLiteral("success"), false},
                                    {QStringLiteral("message"), QStringLiteral("Token inválido o expirado")}}));
    // A good token with a wrong content type gets past the first check and fails the second, again
    // inside an envelope.
    r = request("POST", QStringLiteral("/api/test/envelope"), {bearer(validToken()), {"Content-Type", "text/plain"}}, "{}");
    QCOMPARE(r.status, 400);
    QCOMPARE(r.map().value(QStringLiteral("message")).toString(), QStringLiteral("Content-Type debe ser application/json"));
    QCOMPARE(r.map().value(QStringLiteral("success")).toBool(), false);
}

void TestLocalServer::deferredRepliesAndFailingHandlers()
{
    const QList<QPair<QByteArray, QByteArray>> headers{bearer(validToken())};
    HttpResult r = request("GET", QStringLiteral("/api/test/slow"), headers);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.map().value(QStringLiteral("late")).toBool(), true);
    // HEAD also works on a route that answers later: the status arrives and the body is dropped.
    r = request("HEAD", QStringLiteral("/api/test/slow"), headers);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.isEmpty());

    // An early and a late failure give the same fixed text. The exception's own message, "boom",
    // stays out of the reply.
    for (const QString &path : {QStringLiteral("/api/test/throws"), QStringLiteral("/api/test/throws-later")}) {
        r = request("GET", path, headers);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.body, QByteArrayLiteral("Internal Server Error"));
    }

    // A client that goes away before a deferred reply does not disturb the server.
    {
        // A manager of its own keeps the aborted connection away from the one the other requests
        // share.
        QNetworkAccessManager nam;
        QNetworkRequest req(url(QStringLiteral("/api/test/slow")));
        req.setRawHeader(headers.first().first, headers.first().second);
        QNetworkReply *reply = nam.get(req);
        // Long enough for the request to leave, yet well short of the handler's 30 ms, so the
        // abort falls while the reply is pending.
        QCoro::waitFor(QCoro::sleepFor(5ms));
        reply->abort();
        reply->deleteLater();
    }
    // Waits past the handler's 30 ms, so the late reply has met the closed connection before the
    // server is probed again.
    QCoro::waitFor(QCoro::sleepFor(60ms));
    QCOMPARE(request("GET", QStringLiteral("/api/health")).status, 200);
}

void TestLocalServer::queuedReadsWaitBehindCheapRoutes()
{
    // Three requests reach the server before it reads any of them: two list
    // searches (queued reads) and then the health probe. The probe is
    // answered first; the searches follow in the order received.
    const QByteArray auth = QByteArrayLiteral("Authorization: Bearer ") + validToken().toLatin1() + "\r\n";
    // Written by hand for plain sockets, since request would turn the event loop and let the
    // server answer the first one before the others were sent.
    const QList<QByteArray> requests{
        "GET /api/test/search/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n",
        "GET /api/test/search/2 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n",
        "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    };
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const QByteArray &bytes : requests) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_service->port());
        // The waitFor calls block on this socket alone and do not run the event loop. The system
        // accepts the connection on the listening port, and the server reads nothing yet.
        QVERIFY(socket->waitForConnected(5000));
        socket->write(bytes);
        QVERIFY(socket->waitForBytesWritten(5000));
        sockets.push_back(std::move(socket));
    }
    // Cleared before the loop turns again, so the three lines counted below belong to these three
    // requests.
    m_log.clear();
    // Here the event loop runs for the first time since the sockets connected, and the server
    // finds all three requests waiting.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sockets.cbegin(), sockets.cend(),
                                         [](const auto &s) { return s->bytesAvailable() > 0; }),
                             10000);
    for (const auto &socket : sockets)
        QVERIFY(socket->readAll().startsWith("HTTP/1.1 200"));
    QCOMPARE(m_log.size(), 3);
    // The log order shows the order of work: the probe, sent last, comes first, then searches 1
    // and 2 as they were sent. The sockets alone could not tell this.
    QVERIFY2(m_log.at(0).contains(QStringLiteral("/api/health 200")), qPrintable(m_log.join(u'\n')));
    QVERIFY2(m_log.at(1).contains(QStringLiteral("/api/test/search/1 200")), qPrintable(m_log.join(u'\n')));
    QVERIFY2(m_log.at(2).contains(QStringLiteral("/api/test/search/2 200")), qPrintable(m_log.join(u'\n')));
}

void TestLocalServer::listRepliesCarryPageMetadata()
{
    const QList<QPair<QByteArray, QByteArray>> headers{bearer(validToken())};
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(m_service->port());
    // A total of 25 in pages of 10 makes 3 pages, so page 2 has a neighbour on both sides and both
    // links must be present.
    HttpResult r = request("GET", QStringLiteral("/api/test/list?total=25&value=ab%20c&Page=2&PageSize=10&column=name"), headers);
    QCOMPARE(r.status, 200);
    const QVariantMap body = r.map();
    const QVariantMap meta = body.value(QStringLiteral("meta")).toMap();
    // The header repeats the same metadata as the body, so a client may read either.
    QCOMPARE(Json::tryDecode(r.header("X-Pagination")).toMap(), meta);
    // "name" is on the route's list of allowed columns and sorts upwards by default; the search
    // text arrives decoded, "ab%20c" as "ab c".
    QCOMPARE(body.value(QStringLiteral("data")).toList(),
             (QVariantList{QStringLiteral("name ASC"), QStringLiteral("ab c")}));
    QCOMPARE(meta.value(QStringLiteral("totalCount")).toLongLong(), 25);
    QCOMPARE(meta.value(QStringLiteral("totalPages")).toLongLong(), 3);
    QCOMPARE(meta.value(QStringLiteral("hasNextPage")).toBool(), true);
    QCOMPARE(meta.value(QStringLiteral("hasPreviousPage")).toBool(), true);
    QCOMPARE(meta.value(QStringLiteral("totalAmount")), QVariant(0.0));
    // Only the page number changes in the link. The other parameters keep their order and their
    // encoding, so the same search goes on.
    QCOMPARE(meta.value(QStringLiteral("nextPageUrl")).toString(),
             origin + QStringLiteral("/api/test/list?total=25&value=ab%20c&Page=3&PageSize=10&column=name"));
    QCOMPARE(meta.value(QStringLiteral("previousPageUrl")).toString(),
             origin + QStringLiteral("/api/test/list?total=25&value=ab%20c&Page=1&PageSize=10&column=name"));

    // Lower-case keys, an unknown column, an empty result.
    r = request("GET", QStringLiteral("/api/test/list?total=0&page=1&pageSize=5&column=nope"), headers);
    const QVariantMap empty = r.map().value(QStringLiteral("meta")).toMap();
    // A column outside the allowed list falls back on the default order, so the caller's text does
    // not end up in the ORDER BY clause.
    QCOMPARE(r.map().value(QStringLiteral("data")).toList().first().toString(), QStringLiteral("created_at DESC"));
    QCOMPARE(empty.value(QStringLiteral("pageSize")).toLongLong(), 5);
    QCOMPARE(empty.value(QStringLiteral("totalPages")).toLongLong(), 0);
    // Without a neighbouring page the key is still there but holds no value, so clients can count
    // on its presence.
    QVERIFY(empty.contains(QStringLiteral("nextPageUrl")));
    QVERIFY(!empty.value(QStringLiteral("nextPageUrl")).isValid());
    QVERIFY(!empty.value(QStringLiteral("previousPageUrl")).isValid());
    QCOMPARE(empty.value(QStringLiteral("hasNextPage")).toBool(), false);

    // A page size of 0 is a failure of the route; so is a negative one,
    // which would otherwise ask the store for every row at once.
    QCOMPARE(request("GET", QStringLiteral("/api/test/list?total=3&PageSize=0"), headers).status, 400); // the caller's bad input
    QCOMPARE(request("GET", QStringLiteral("/api/test/list?total=3&PageSize=-1"), headers).status, 400); // the caller's bad input
}

void TestLocalServer::administratorCheck_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("tokenId");
    QTest::addColumn<int>("status");

    // The token says nothing of the user's type. These rows differ in the stored user or in the id
    // that the token names.
    QTest::newRow("admin") << QStringLiteral("admin") << qint64(15) << 200;
    QTest::newRow("Admin, any case") << QStringLiteral("ADMIN") << qint64(15) << 200;
    QTest::newRow("seller") << QStringLiteral("seller") << qint64(15) << 403;
    // The test stores only the user with id 15, so 99 finds nobody. An unknown user is refused,
    // not let through.
    QTest::newRow("unknown user") << QStringLiteral("admin") << qint64(99) << 403;
    // An id of 0 means no back-office account, and it must not match a stored user by accident.
    QTest::newRow("no back-office id") << QStringLiteral("admin") << qint64(0) << 403;
}

void TestLocalServer::administratorCheck()
{
    QFETCH(QString, type);
    QFETCH(qint64, tokenId);
    QFETCH(int, status);

    // Put into the container so that the administrator check can find it there; cleanup empties
    // the container again.
    auto users = Container::put(std::make_shared<UserLocalDataSource>());
    User ana;
    // The token's id is looked up against remoteId, not against the row's local id.
    ana.remoteId = 15;
    ana.name = QStringLiteral("Ana");
    ana.email = QStringLiteral("ana@tienda.pe");
    ana.establishmentId = 1;
    ana.type = type;
    users->insertItem(ana);

    const HttpResult r = request("GET", QStringLiteral("/api/test/admin"), {bearer(validToken(tokenId))});
    QCOMPARE(r.status, status);
    if (status == 403)
        QCOMPARE(r.map().value(QStringLiteral("error")).toString(), QStringLiteral("Se requieren permisos de administrador"));
    // Without a token the answer is 401, not 403.
    QCOMPARE(request("GET", QStringLiteral("/api/test/admin")).status, 401);
}

void TestLocalServer::requestLogHoldsNoSecrets()
{
    // Made before the log is cleared, and kept to search the log for it at the end.
    const QString token = validToken();
    m_log.clear();
    // Places a secret in each spot a careless log would copy: the query, the header and the body.
    request("POST", QStringLiteral("/api/test/echo/3?password=s3creto-consulta"),
            {bearer(token), {"Content-Type", Json_}}, "{\"password\":\"s3creto-cuerpo\"}");
    request("POST", QStringLiteral("/api/auth/login"), {{"Content-Type", Json_}},
            "{\"username\":\"ana@tienda.pe\",\"password\":\"s3creto-login\"}");
    request("GET", QStringLiteral("/api/nothing"));
    // A "%" in the path is logged as it stands, not read as a place holder.
    request("GET", QStringLiteral("/api/nada%2Fmas"));
    // One line for each request, refused or not: 0 is the echo, 1 the login, 2 and 3 the unknown
    // paths.
    QCOMPARE(m_log.size(), 4);
    const auto logged = QRegularExpression(QStringLiteral("^\\[LocalServer\\] GET (\\S+) 404 \\d+ ms$")).match(m_log.at(3));
    QVERIFY2(logged.hasMatch(), qPrintable(m_log.at(3)));
    QCOMPARE(logged.captured(1), QStringLiteral("/api/nada%2Fmas"));
    // The status follows the path directly, so the query with its password was cut off before
    // logging.
    QVERIFY2(m_log.at(0).contains(QStringLiteral("POST /api/test/echo/3 200")), qPrintable(m_log.at(0)));
    QVERIFY2(m_log.at(2).contains(QStringLiteral("GET /api/nothing 404")), qPrintable(m_log.at(2)));
    QVERIFY(QRegularExpression(QStringLiteral("\\d+ ms$")).match(m_log.at(0)).hasMatch());
    const QString errorLog = TestSupport::fileText(AppPaths::errorLogFile());
    for (const QString &text : {m_log.join(QLatin1Char('\n')), errorLog}) {
        QVERIFY(!text.contains(token));
        // The third part of the token is its signature; this catches a log that shortens the token
        // but keeps the end.
        QVERIFY(!text.contains(token.section(QLatin1Char('.'), 2)));
        // The three passwords share this beginning, so one search covers them all.
        QVERIFY(!text.contains(QStringLiteral("s3creto")));
        QVERIFY(!text.contains(QString::fromLatin1(m_service->routes().signingKey())));
    }
}

void TestLocalServer::availableIpsAndServerDomain()
{
    m_service.reset();
    // The same address also appears among the interfaces, which tests that it is listed once, with
    // the Wi-Fi address ahead of the others.
    m_network.wifiAddress = [] { return QStringLiteral("192.168.1.20"); };
    m_network.interfaceAddresses = [] { return QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}; };
    m_service = makeService();
    QCOMPARE(m_service->getServerDomain(), QStringLiteral("localhost")); // stopped
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    const QString p = QString::number(m_service->port());
    QCOMPARE(m_service->getAvailableIps(),
             (QStringList{QStringLiteral("http://localhost:") + p, QStringLiteral("http://127.0.0.1:") + p,
                          QStringLiteral("http://192.168.1.20:") + p, QStringLiteral("http://10.0.0.5:") + p}));
    // The address is learnt some time after start returns, so the test has to wait for it.
    QTRY_COMPARE(m_service->serverIp(), QStringLiteral("192.168.1.20"));
    QCOMPARE(m_service->getServerDomain(), QStringLiteral("192.168.1.20"));
    m_service->stop();
    QCOMPARE(m_service->getServerDomain(), QStringLiteral("localhost"));
    QCOMPARE(m_service->serverIp(), QStringLiteral("192.168.1.20")); // kept by a stop

    // A Wi-Fi address of 0.0.0.0 is ignored: the interfaces decide.
    m_service.reset();
    // The interface list from above is kept, so its first entry becomes the device address.
    m_network.wifiAddress = [] { return QStringLiteral("0.0.0.0"); };
    m_service = makeService();
    QCOMPARE(m_service->getDeviceIp(), QStringLiteral("192.168.1.20"));
    QCOMPARE(m_service->getAvailableIps().size(), 4);
}

void TestLocalServer::startStopAreIdempotent()
{
    const quint16 port = m_service->port();
    QSignalSpy running(m_service.get(), &LocalServerService::runningChanged);
    // A second start on a running service reports success and changes nothing: same port, although
    // 0 was asked for, and no signal.
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    QCOMPARE(m_service->port(), port);
    QCOMPARE(running.count(), 0);

    m_service->stop();
    QVERIFY(!m_service->isRunning());
    QCOMPARE(request("GET", QStringLiteral("/api/health")).status, 0); // nothing listens
    // Neither this stop nor stopServer finds anything to stop, so the count of signals below stays
    // at the one from the first stop.
    m_service->stop();
    QCoro::waitFor(m_service->stopServer());
    QCOMPARE(running.count(), 1);

    // A restart keeps the route table and the key.
    const QByteArray key = m_service->routes().signingKey();
    // Compared after the restart: a start that registered the routes again would raise the count.
    const int routes = m_service->routes().routeCount();
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    QCOMPARE(m_service->routes().routeCount(), routes);
    QCOMPARE(m_service->routes().signingKey(), key);
    QCOMPARE(request("GET", QStringLiteral("/api/health")).status, 200);
}

void TestLocalServer::portTakenLeavesServiceStopped()
{
    auto second = makeService();
    // Asks for the port the first service holds. The failure comes back as a result, not as an
    // exception that reaches the test.
    QCOMPARE(QCoro::waitFor(passOrFail(second->start(m_service->port()))), QStringLiteral("false"));
    QVERIFY(!second->isRunning());
    QVERIFY(TestSupport::fileText(AppPaths::errorLogFile()).contains(QStringLiteral("Error al iniciar el servidor: ")));
    // request goes to m_service, so this shows that the first server was not disturbed by the
    // second.
    QCOMPARE(request("GET", QStringLiteral("/api/health")).status, 200);
}

void TestLocalServer::signingKeyLivesInCredentialStoreOrOwnerOnlyFile()
{
    // The store answered: the key is there, and no file was written.
    const QByteArray key = m_service->routes().signingKey();
    QVERIFY(ServerSigningKey::isWellFormed(key));
    // The backend holds the key as text; an absent entry would compare as empty and fail.
    QCOMPARE(m_backend->value(ServerSigningKey::CredentialKey).value_or(QString()).toLatin1(), key);
    QVERIFY(!QFile::exists(AppPaths::signingKeyFile()));

    // A restart of the process reads the same key.
    m_service.reset();
    // A new service on the same backend stands in for a new process, as nothing else links it to
    // the old one.
    m_service = makeService();
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    QCOMPARE(m_service->routes().signingKey(), key);

    // No keyring: a new key goes to a file only its owner may read.
    m_service.reset();
    // A fresh backend, so the earlier key cannot come from it, and switched off, so the service
    // must fall back on the file.
    m_backend = std::make_shared<InMemoryCredentialBackend>();
    m_backend->setAvailable(false);
    m_service = makeService();
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    const QByteArray fileKey = m_service->routes().signingKey();
    QVERIFY(ServerSigningKey::isWellFormed(fileKey));
    QVERIFY(fileKey != key);
    QFileInfo info(AppPaths::signingKeyFile());
    QVERIFY(info.exists());
    // Masks the four group and other bits and expects none of them set; the owner's own rights are
    // not looked at.
    QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // The file holds the key alone, with nothing around it, and the next service reads the same
    // key back from there.
    QCOMPARE(TestSupport::fileText(info.filePath()).toLatin1(), fileKey);
    m_service.reset();
    m_service = makeService();
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    QCOMPARE(m_service->routes().signingKey(), fileKey);

    // Keys differ from one generation to the next and use the alphabet.
    QVERIFY(ServerSigningKey::generate() != ServerSigningKey::generate());
    QVERIFY(!ServerSigningKey::isWellFormed("short"));
    QVERIFY(!ServerSigningKey::isWellFormed(QByteArray(27, 'a') + '-'));
    // Falling back on the file may be logged, but the key itself must not be.
    QVERIFY(!TestSupport::fileText(AppPaths::errorLogFile()).contains(QString::fromLatin1(fileKey)));
}

void TestLocalServer::monitorRestartsWithoutNetwork()
{
    m_service.reset();
    // Shared between the test and the copies of the lambda, so flipping it later changes what the
    // running service sees.
    auto online = std::make_shared<bool>(false);
    m_network.interfaceAddresses = [online] {
        return *online ? QStringList{QStringLiteral("10.0.0.5")} : QStringList{};
    };
    m_service = makeService();
    // Short times, set before the start, so that several monitor rounds fit into the test.
    m_service->setMonitorInterval(40ms);
    m_service->setRestartDelay(10ms);
    QCOMPARE(QCoro::waitFor(passOrFail(m_service->start(0))), QStringLiteral("ok"));
    // The system chose this port; a restart has to ask for it again and not for 0, or clients
    // would lose the server.
    const quint16 port = m_service->port();
    QSignalSpy running(m_service.get(), &LocalServerService::runningChanged);
    // Stopped and started again, on the same port.
    QTRY_VERIFY_WITH_TIMEOUT(running.count() >= 2, 3000);
    // Another restart may be under way at this moment, so the test waits for the running state
    // instead of reading it once.
    QTRY_VERIFY(m_service->isRunning());
    QCOMPARE(m_service->port(), port);
    QCOMPARE(m_service->serverIp(), QStringLiteral("localhost"));

    // The network comes back: no more restarts, the address is learnt.
    *online = true;
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverIp(), QStringLiteral("10.0.0.5"), 3000);
    QTRY_VERIFY(m_service->isRunning());
    const int count = running.count();
    // 150 ms covers more than three monitor rounds of 40 ms, enough for an unwanted restart to
    // show in the count.
    QCoro::waitFor(QCoro::sleepFor(150ms));
    QCOMPARE(running.count(), count);
    QCOMPARE(request("GET", QStringLiteral("/api/health")).status, 200);
}

// Starts without a GUI but with an event loop, which the sockets and coroutines need. The moc file
// comes in below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestLocalServer)
#include "test_local_server.moc"
