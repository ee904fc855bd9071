/*
 * Runs a real LocalServerService inside the test process, over a temporary data folder, and talks
 * to it by HTTP on the loopback address. The constructor prepares paths, data sources and service;
 * start() must succeed before a request is sent, because url() asks the service for its port.
 * post(), put() and login() go through request(), which blocks until the coroutine sendHttp() has
 * its result. The paths, the container and the database belong to the process, so two fixtures
 * must not live at once.
 */
#include "server_fixture.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/json_codec.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "local/local_data_sources.h"
#include "local/user_local_data_source.h"
#include "remote/password_hash.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Turns an exception from start() into false, so a test sees a failed start as a plain result. The
// pointer stays valid because the fixture waits for the coroutine to end.
QCoro::Task<bool> startService(LocalServerService *service)
{
    try {
        co_return co_await service->start(0);
    } catch (...) {
        co_return false;
    }
}

} // namespace

// Names compare without regard to case, as HTTP requires, and the first match wins. An absent
// header and an empty one both give an empty value; hasHeader() tells them apart.
QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpResult::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariant HttpResult::json() const
{
    return Json::tryDecode(body);
}

// The arguments are taken by value so that they survive the suspension at co_await; `nam` is only
// pointed to and must outlive the call.
QCoro::Task<HttpResult> TestSupport::sendHttp(QNetworkAccessManager *nam, QByteArray method, QUrl url,
                                              QList<QPair<QByteArray, QByteArray>> headers, QByteArray body)
{
    QNetworkRequest request(url);
    // Ends a stalled exchange after ten seconds, so a handler that never answers cannot block the
    // test for good.
    request.setTransferTimeout(10000);
    for (const auto &[key, value] : headers)
        request.setRawHeader(key, value);
    HttpResult result;
    QNetworkReply *reply = nullptr;
    try {
        // HEAD has its own call so that Qt expects no body in the reply. A GET with a body takes
        // the custom route, as get(request) sends none.
        if (method == "HEAD")
            reply = nam->head(request);
        else if (method == "GET" && body.isEmpty())
            reply = nam->get(request);
        else
            reply = nam->sendCustomRequest(request, method, body);
        co_await reply;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        for (const auto &pair : reply->rawHeaderPairs())
            result.headers.append(pair);
        // Qt reports statuses such as 401 or 404 as errors too. Only an exchange without a status,
        // such as a refused connection, sets `networkError`.
        if (reply->error() != QNetworkReply::NoError && result.status == 0)
            result.networkError = reply->errorString();
    } catch (const std::exception &e) {
        result.networkError = QString::fromUtf8(e.what());
    }
    // Deleted later because this coroutine may have been resumed from the reply's own signal. The
    // pointer is null when sending threw before a reply existed.
    if (reply)
        reply->deleteLater();
    co_return result;
}

// The root is set first, so that files opened from here on land in the temporary folder. The
// service is configured but not yet started.
ServerFixture::ServerFixture()
{
    AppPaths::setRoot(m_dir.path());
    registerLocalDataSources();
    m_backend = std::make_shared<InMemoryCredentialBackend>();
    m_service = std::make_unique<LocalServerService>(0);
    m_service->setListenAddress(QHostAddress::LocalHost);
    m_service->setCredentialBackend(m_backend);
    m_service->setMonitorInterval(1h);
    m_service->routes().setRequestLogSink([](const QString &) {});
    // No slowing down of failed sign-ins in route tests.
    AuthRoutes::Settings login;
    login.throttle = std::make_shared<LoginThrottle>(LoginThrottle::Policy{1000000, 0ms, 0ms, 15min});
    m_service->setLoginSettings(login);
    m_nam = std::make_unique<QNetworkAccessManager>();
}

// The service goes first, as its routes may still use the data sources in the container. The
// database is deleted while the root still points at the temporary folder.
ServerFixture::~ServerFixture()
{
    m_service.reset();
    m_nam.reset();
    Container::reset();
    DatabaseHelper::deleteDatabase();
    AppPaths::resetRoot();
}

void ServerFixture::addRoutes(RouteInstaller installer)
{
    m_service->addRoutes(std::move(installer));
}

bool ServerFixture::start()
{
    return QCoro::waitFor(startService(m_service.get()));
}

quint16 ServerFixture::port() const
{
    return m_service->port();
}

QString ServerFixture::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

// Writes the user straight into the database, without a route. The hash is computed over the raw
// salt bytes, while the row keeps both in text form, the salt as Base64.
qint64 ServerFixture::seedUser(const QString &email, const QString &password, const QString &type,
                               std::optional<qint64> remoteId, qint64 establishmentId, const QString &name)
{
    User user;
    user.remoteId = remoteId;
    user.name = name;
    user.email = email;
    user.establishmentId = establishmentId;
    user.type = type;
    const QByteArray salt = QByteArrayLiteral("sal-de-prueba-16");
    user.passwordSalt = QString::fromLatin1(salt.toBase64());
    user.passwordHash = computePasswordHash(password, salt);
    return Container::find<UserLocalDataSource>()->insertItem(user);
}

// Gives an empty string for any status but 200.
QString ServerFixture::login(const QString &email, const QString &password)
{
    const HttpResult r = post(QStringLiteral("/api/auth/login"),
                              QVariantMap{{QStringLiteral("username"), email}, {QStringLiteral("password"), password}},
                              QString());
    return r.status == 200 ? r.map().value(QStringLiteral("token")).toString() : QString();
}

// Seeds and signs in the user on the first call, so the server must be running by then; later
// calls reuse the token.
QString ServerFixture::adminToken()
{
    if (m_adminToken.isEmpty()) {
        seedUser(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"), QStringLiteral("admin"), 1);
        m_adminToken = login(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1"));
    }
    return m_adminToken;
}

QString ServerFixture::sellerToken()
{
    if (m_sellerToken.isEmpty()) {
        seedUser(QStringLiteral("vendedor@tienda.pe"), QStringLiteral("clave-Venta-2"), QStringLiteral("seller"), 2,
                 1, QStringLiteral("Luis Vendedor"));
        m_sellerToken = login(QStringLiteral("vendedor@tienda.pe"), QStringLiteral("clave-Venta-2"));
    }
    return m_sellerToken;
}

// Extra headers come last, and setRawHeader() replaces an earlier value of the same name, so they
// can override the content type or the token.
HttpResult ServerFixture::request(const QByteArray &method, const QString &path, const QByteArray &body,
                                  const QString &token, const QByteArray &contentType,
                                  const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!contentType.isEmpty())
        headers.append({"Content-Type", contentType});
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    headers += extraHeaders;
    // Waits in an event loop, so server objects living in this thread can answer meanwhile.
    return QCoro::waitFor(TestSupport::sendHttp(m_nam.get(), method, QUrl(url(path)), headers, body));
}

HttpResult ServerFixture::post(const QString &path, const QVariant &json, const QString &token)
{
    return request("POST", path, Json::encode(json), token);
}

HttpResult ServerFixture::put(const QString &path, const QVariant &json, const QString &token)
{
    return request("PUT", path, Json::encode(json), token);
}
