#include "api_client_base.h"

#include "credential_store.h"

#include "core/coro_helpers.h"
#include "core/date_time.h"
#include "core/json_codec.h"
#include "core/preferences.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFuture>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace std::chrono_literals;

namespace {

const QString LogPrefix = QStringLiteral("[BaseApiProvider] ");

ApiClientBase::SessionHooks &hooksStorage()
{
    static ApiClientBase::SessionHooks hooks;
    return hooks;
}

// Whether a "Sesión expirada" message is waiting to be shown.
bool g_sessionMessageQueued = false;

// The one silent re-login under way, shared by every client of the process:
// a request that meets an expired session meanwhile waits for its outcome
// instead of signing in again.
std::optional<QFuture<std::optional<QString>>> g_relogin;
// The token that the last failed re-login was to replace. Requests still
// holding it do not try again: that re-login ended the session, and the next
// sign-in stores another token.
std::optional<QString> g_reloginFailedFor;

const QString SessionEndedText = QStringLiteral("Su sesión ha caducado. Por favor, inicie sesión nuevamente.");

QString normalizedServer(const QString &address)
{
    QString out = address.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out.toLower();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower())
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// Waits for the reply; owns nothing but a guarded pointer, so it may outlive
// a deadline that has passed.
QCoro::Task<void> awaitFinished(QPointer<QNetworkReply> reply)
{
    if (reply && !reply->isFinished())
        co_await reply.data(); // resumed straight from "finished", which abort() emits too
}

HttpReply readReply(QNetworkReply *reply, bool timedOut, std::chrono::milliseconds limit, bool decodeOk)
{
    HttpReply out;
    out.timedOut = timedOut;
    if (timedOut) {
        out.errorText = TimeoutException(limit).what();
        return out;
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    if (out.status == 0 && reply->error() == QNetworkReply::ContentReSendError) {
        out.errorText = QStringLiteral("La conexión se cerró sin respuesta del servidor");
    } else if (out.status == 0) {
        out.errorText = reply->errorString();
        if (out.errorText.isEmpty())
            out.errorText = QStringLiteral("Error de conexión");
    } else if (const QNetworkReply::NetworkError error = reply->error();
               (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
               || error == QNetworkReply::ProtocolFailure) {
        // The status line came but the connection failed before the body
        // ended: a cut-off answer is no answer, whatever its status said.
        out.errorText = reply->errorString();
        if (out.errorText.isEmpty())
            out.errorText = QStringLiteral("Error de conexión");
    }
    if (!out.body.isEmpty() && (decodeOk || !out.ok()))
        out.json = Json::tryDecode(out.body);
    return out;
}

// The body of a request that must reach the server at most once (a POST or
// a PATCH: a creation). The network layer sends a request again by itself
// when its connection closes before any byte of the answer came, although
// the server may have stored it already; it does so only when it can read
// the body again. This body is read once and cannot be rewound, so such a
// request fails instead ("ContentReSendError") and its sender treats it as a
// creation without an answer: looked for before it is posted again.
class SentOnceBody : public QIODevice
{
public:
    explicit SentOnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_read);
        if (n <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

bool sentAtMostOnce(const QByteArray &method)
{
    return method == "POST" || method == "PATCH";
}

// Sends `body` with `method`; a creation's body through SentOnceBody.
QNetworkReply *sendWithBody(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                            const QByteArray &body)
{
    if (!sentAtMostOnce(method))
        return network.sendCustomRequest(request, method, body);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new SentOnceBody(body);
    QNetworkReply *reply = network.sendCustomRequest(request, method, device);
    device->setParent(reply);
    return reply;
}

// The manager every client of the calling thread sends through, made when
// the thread has none left.
std::shared_ptr<QNetworkAccessManager> threadNetwork()
{
    thread_local std::weak_ptr<QNetworkAccessManager> shared;
    std::shared_ptr<QNetworkAccessManager> network = shared.lock();
    if (!network) {
        network = std::make_shared<QNetworkAccessManager>();
        shared = network;
    }
    return network;
}

} // namespace

void ApiClientBase::setSessionHooks(SessionHooks hooks)
{
    hooksStorage() = std::move(hooks);
    g_reloginFailedFor.reset();
}

const ApiClientBase::SessionHooks &ApiClientBase::sessionHooks()
{
    return hooksStorage();
}

void ApiClientBase::resetSessionHooks()
{
    hooksStorage() = SessionHooks{};
    g_sessionMessageQueued = false;
    g_reloginFailedFor.reset();
}

ApiClientBase::ApiClientBase(QString baseApiUrl, std::shared_ptr<Logger> logger)
    : m_baseApiUrl(std::move(baseApiUrl)),
      m_network(threadNetwork()),
      m_cookies(std::make_unique<QNetworkCookieJar>()),
      m_replies(std::make_unique<QObject>()),
      m_logger(logger ? std::move(logger) : Logger::shared())
{
}

ApiClientBase::~ApiClientBase() = default;

QString ApiClientBase::queryText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == qMetaTypeId<DateTime>())
        return value.value<DateTime>().toIsoString();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODateWithMs);
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

QString ApiClientBase::encodeQuery(const QVariantMap &query)
{
    QStringList parts;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (!it.value().isValid())
            continue;
        parts << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '='
                                     + QUrl::toPercentEncoding(queryText(it.value()), ":"));
    }
    return parts.join(QLatin1Char('&'));
}

QUrl ApiClientBase::urlFor(const QString &path, const QVariantMap &query) const
{
    QUrl url(m_baseApiUrl + path);
    const QString extra = encodeQuery(query);
    if (!extra.isEmpty()) {
        const QString existing = url.query(QUrl::FullyEncoded);
        url.setQuery(existing.isEmpty() ? extra : existing + QLatin1Char('&') + extra, QUrl::StrictMode);
    }
    return url;
}

bool ApiClientBase::mayAttachToken(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (!sameOrigin(url, QUrl(m_baseApiUrl)))
        return false;
    if (!m_isLocal)
        return true;
    // Client mode: only the shop server the user signed in to.
    const auto prefs = Preferences::instance();
    const QString lastKnown = prefs->getStringOr(QStringLiteral("last_known_server"), QString());
    const QString subdomain = prefs->getStringOr(QStringLiteral("subdomain"), QString());
    if (lastKnown.trimmed().isEmpty() || normalizedServer(lastKnown) != normalizedServer(subdomain))
        return false;
    return sameOrigin(url, QUrl(lastKnown.trimmed()));
}

QList<std::pair<QByteArray, QByteArray>> ApiClientBase::getAuthHeaders(const QUrl &url) const
{
    try {
        if (!mayAttachToken(url))
            return {};
        const QString token = CredentialStore::shared()->token();
        if (token.isEmpty())
            return {};
        return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    } catch (...) {
        logError(QStringLiteral("Error al obtener los encabezados de autenticación: ")
                 + Logger::describeCurrentException());
        return {};
    }
}

void ApiClientBase::logError(const QString &message, const QString &error) const
{
    m_logger->error(message, error);
}

void ApiClientBase::endSession()
{
    m_logger->warning(LogPrefix + QStringLiteral("No se pudo refrescar el token. Redirigiendo a login."));
    if (!g_sessionMessageQueued) {
        g_sessionMessageQueued = true;
        QTimer::singleShot(100ms, [] {
            g_sessionMessageQueued = false;
            const auto &hooks = hooksStorage();
            if (hooks.showMessage)
                hooks.showMessage(QStringLiteral("Sesión expirada"), SessionEndedText);
        });
    }
    if (hooksStorage().navigateToSignIn)
        hooksStorage().navigateToSignIn();
}

QString ApiClientBase::failureMessage(const HttpReply &reply, const QString &fallback)
{
    QString message = reply.serverMessage();
    if (message.isEmpty())
        message = reply.failureDescription();
    return message.isEmpty() ? fallback : message;
}

void ApiClientBase::requireOk(const HttpReply &reply)
{
    if (!reply.ok())
        throw RequestFailure(failureMessage(reply, QStringLiteral("Error de conexión. Intente de nuevo.")),
                             reply.status);
}

QCoro::Task<HttpReply> ApiClientBase::getLogged(QUrl url, QString unexpectedPrefix)
{
    try {
        co_return co_await get(url);
    } catch (...) {
        m_logger->errorAndRethrow(unexpectedPrefix);
    }
}

void ApiClientBase::requireOkLogged(const HttpReply &reply, const QString &logPrefix) const
{
    if (reply.ok())
        return;
    const QString message = failureMessage(reply, QStringLiteral("Error de conexión"));
    logError(logPrefix + message);
    throw RequestFailure(message, reply.status);
}

QVariantMap ApiClientBase::requireObjectLogged(const HttpReply &reply, const QString &logPrefix) const
{
    if (ApiClientDetail::isObjectValue(reply.json))
        return reply.json.toMap();
    const QString error =
        QStringLiteral("Se esperaba un objeto JSON y se recibió ") + ApiClientDetail::describeBody(reply);
    logError(logPrefix + error);
    throw FormatException(error);
}

void ApiClientBase::openConnectionAhead() const
{
    const QUrl url(m_baseApiUrl);
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty())
        return;
    if (scheme == QLatin1String("http"))
        m_network->connectToHost(url.host(), quint16(url.port(80)));
    else if (scheme == QLatin1String("https"))
        m_network->connectToHostEncrypted(url.host(), quint16(url.port(443)));
}

QCoro::Task<HttpReply> ApiClientBase::get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpReply> ApiClientBase::postJson(const QUrl &url, const QVariant &json, bool retryOnUnauthorized)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.json = json;
    request.retryOnUnauthorized = retryOnUnauthorized;
    co_return co_await send(std::move(request));
}

QCoro::Task<std::optional<QString>> ApiClientBase::sharedRelogin(
    std::function<QCoro::Task<std::optional<QString>>()> relogin)
{
    if (g_relogin && g_relogin->isFinished())
        g_relogin.reset(); // a re-login whose request was dropped half-way
    if (g_relogin) {
        const QFuture<std::optional<QString>> flight = *g_relogin;
        co_await QFuture<void>(flight);
        co_return flight.resultCount() > 0 ? flight.result() : std::nullopt;
    }
    QPromise<std::optional<QString>> promise;
    g_relogin = promise.future();
    promise.start();
    std::optional<QString> fresh;
    std::exception_ptr failure;
    if (relogin) {
        try {
            fresh = co_await relogin();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (fresh && fresh->isEmpty())
        fresh.reset();
    g_relogin.reset();
    promise.addResult(fresh);
    promise.finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return fresh;
}

QCoro::Task<std::optional<QString>> ApiClientBase::renewToken(QString staleToken)
{
    if (g_relogin && !g_relogin->isFinished())
        co_return co_await sharedRelogin({}); // joins the one under way
    // Renewed since this request went out: the new token serves it too.
    const QString stored = CredentialStore::shared()->token();
    if (!stored.isEmpty() && stored != staleToken)
        co_return stored;
    if (g_reloginFailedFor && *g_reloginFailedFor == staleToken)
        co_return std::nullopt;

    std::optional<QString> fresh;
    const std::weak_ptr<const bool> life = m_life;
    std::optional<QString> failure;
    try {
        // A copy: the task it gives may refer to it until it ends.
        fresh = co_await sharedRelogin(hooksStorage().relogin);
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    if (life.expired())
        co_await NeverResume{};
    if (failure)
        logError(QStringLiteral("Excepción al intentar refrescar token: ") + *failure);
    if (fresh)
        g_reloginFailedFor.reset();
    else
        g_reloginFailedFor = staleToken;
    if (!fresh)
        endSession();
    co_return fresh;
}

QCoro::Task<HttpReply> ApiClientBase::send(HttpRequest request)
{
    const std::weak_ptr<const bool> life = m_life;
    const bool tokenAllowed = mayAttachToken(request.url);
    const bool ownServer = sameOrigin(request.url, QUrl(m_baseApiUrl));
    QString token;
    if (tokenAllowed) {
        token = CredentialStore::shared()->token();
        const auto &hooks = hooksStorage();
        if (hooks.isTokenValid && !hooks.isTokenValid()) {
            const auto fresh = co_await renewToken(token);
            if (life.expired())
                co_await NeverResume{};
            if (!fresh) {
                // The session has ended: nothing goes out with a stale token.
                HttpReply ended;
                ended.errorText = SessionEndedText;
                co_return ended;
            }
            token = *fresh;
        }
    }

    const HttpReply first = co_await sendOnce(request, token);
    if (life.expired())
        co_await NeverResume{};
    if (first.status != 401 || !request.retryOnUnauthorized || !ownServer)
        co_return first;

    // Session expiry: one silent re-login (shared with every request that
    // meets it meanwhile) and one retry.
    const auto fresh = co_await renewToken(token);
    if (life.expired())
        co_await NeverResume{};
    if (!fresh)
        co_return first;
    HttpReply retry = co_await sendOnce(request, *fresh);
    if (life.expired())
        co_await NeverResume{};
    if (retry.status == 401) {
        logError(QStringLiteral("Excepción al intentar refrescar token: ")
                 + failureMessage(retry, QStringLiteral("Error HTTP 401")));
        endSession();
        co_return first;
    }
    co_return retry;
}

QCoro::Task<HttpReply> ApiClientBase::sendOnce(const HttpRequest &request, const QString &token)
{
    QNetworkRequest req(request.url);
    // A redirect never carries the token elsewhere: redirects are not followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &header : request.headers) {
        if (header.first.compare("Authorization", Qt::CaseInsensitive) != 0)
            req.setRawHeader(header.first, header.second);
    }
    if (!token.isEmpty() && mayAttachToken(request.url))
        req.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    // The cookies are this client's, not the shared manager's: sent from
    // and kept in its own jar.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (const QList<QNetworkCookie> cookies = m_cookies->cookiesForUrl(request.url); !cookies.isEmpty())
        req.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));

    QNetworkReply *reply = nullptr;
    if (request.json) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = sendWithBody(*m_network, req, request.method, Json::encode(*request.json));
    } else if (request.multipart) {
        QHttpMultiPart *multipart = request.multipart();
        reply = m_network->sendCustomRequest(req, request.method, multipart);
        multipart->setParent(reply);
    } else if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT"
               || request.method == "PATCH") {
        if (!request.contentType.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
        reply = sendWithBody(*m_network, req, request.method, request.body);
    } else {
        reply = m_network->sendCustomRequest(req, request.method);
    }

    reply->setParent(m_replies.get());
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [jar = m_cookies.get(), reply] {
        const QVariant set = reply->header(QNetworkRequest::SetCookieHeader);
        if (set.isValid())
            jar->setCookiesFromUrl(set.value<QList<QNetworkCookie>>(), reply->url());
    });

    const std::chrono::milliseconds limit = request.timeout.value_or(m_timeout);
    QPointer<QNetworkReply> guard(reply);
    const std::weak_ptr<const bool> life = m_life;
    bool timedOut = false;
    try {
        co_await withTimeout(awaitFinished(guard), limit);
    } catch (const TimeoutException &) {
        timedOut = true;
    }
    if (life.expired())
        co_await NeverResume{};
    if (!guard) {
        HttpReply gone;
        gone.errorText = QStringLiteral("Error de conexión");
        co_return gone;
    }
    if (timedOut)
        guard->abort();
    HttpReply out = readReply(guard.data(), timedOut, limit, request.decodeJson);
    guard->deleteLater();
    if (m_isLocal && !out.errorText.isEmpty()) {
        // A client device's requests all go to the shop server: whatever
        // kept the answer from coming, every screen says it in one way, and
        // the log keeps the transport's own words.
        logError(LogPrefix + QStringLiteral("Sin respuesta del servidor local (") + request.url.path()
                 + QStringLiteral("): ") + out.errorText);
        out.errorText = NoShopServerText;
    }
    co_return out;
}

SyncRoutesClient::SyncRoutesClient(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : ApiClientBase(apiUrl + QStringLiteral("synchronizations/"), std::move(logger))
{
}

void SyncRoutesClient::updateBaseUrl(const QString &address, int mode)
{
    const bool shopServer = mode == 1;
    setBaseApiUrl(shopServer ? address : address + QStringLiteral("synchronizations/"));
    setLocal(shopServer);
}
