/*
 * Posts a user's credentials as JSON to a login address, turns the reply into a ResponseAuthModel,
 * and can repeat that post with stored credentials to obtain a new token. Both public sign-ins end
 * in signInAt, signInLocal after a lookup in the local users table; refreshToken gets its address
 * from reloginTarget and then calls signInAt too. The sign-ins log a failure and rethrow it,
 * whereas refreshToken turns it into an empty result. Preferences supply the mode and server
 * addresses, and the credential store supplies the credentials and receives the new token.
 */
#include "auth_provider.h"

#include "base_api_provider.h"

#include "core/backoffice_address.h"
#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "local/user_local_data_source.h"
#include "models/app_environment.h"
#include "models/app_exception.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

const QString LoginPath = QStringLiteral("auth/login");

// What signInAt keeps of a reply once the reply itself is scheduled for deletion. A status of 0
// means that no HTTP status was received.
struct LoginReply {
    int status = 0;
    QByteArray body;
    QString errorText; // transport failure or deadline; empty when a reply arrived
};

// A null or already finished reply completes at once, without suspending.
QCoro::Task<void> awaitFinished(QPointer<QNetworkReply> reply)
{
    if (reply && !reply->isFinished())
        co_await reply.data(); // resumed straight from "finished", which abort() emits too
}

// Strips blanks and trailing "/" so that "http://h:8080/" and
// "http://h:8080" name the same server.
QString trimmedServer(const QString &address)
{
    // An address made only of blanks and slashes ends up empty, which the callers treat as no
    // address.
    QString out = address.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// A host with a leading dot is refused too, as when an empty name is put in front of
// ".example.org".
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && !url.host().startsWith(QLatin1Char('.'));
}

// A short server message ("message" or "error" of a JSON object body) for the
// failure's text, unless it could carry what was sent.
QString safeServerMessage(const QByteArray &body, const QString &password)
{
    // A body that does not decode to a JSON object, such as an HTML error page, gives no message.
    const QVariant json = Json::tryDecode(body);
    if (json.typeId() != QMetaType::QVariantMap)
        return QString();
    const QVariantMap map = json.toMap();
    // "message" is tried before "error". A value that is not text moves on to the next key, but a
    // text refused below ends the search.
    for (const auto *key : {"message", "error"}) {
        const QVariant value = map.value(QString::fromLatin1(key));
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString().trimmed();
        // The returned text becomes part of an exception message that signInAt logs, so a server
        // echoing the password must not get it through.
        if (text.isEmpty() || text.size() > 200 || (!password.isEmpty() && text.contains(password)))
            return QString();
        return text;
    }
    return QString();
}

QString modeText(qint64 mode)
{
    return QString::number(mode);
}

} // namespace

// A null logger is replaced here, so the other methods use m_logger without a check.
AuthProvider::AuthProvider(const QString &subdomain, std::shared_ptr<UserLocalDataSource> users,
                           std::shared_ptr<Logger> logger, std::shared_ptr<CredentialStore> store)
    : m_baseUrl(AppEnvironment(subdomain).baseApiUrl())
    , m_users(std::move(users))
    , m_logger(logger ? std::move(logger) : Logger::shared())
    , m_store(std::move(store))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
AuthProvider::~AuthProvider() = default;

std::shared_ptr<CredentialStore> AuthProvider::store() const
{
    return m_store ? m_store : CredentialStore::shared();
}

// The base address is copied into signInAt, so updateBaseUrl during a request affects only later
// ones.
QCoro::Task<ResponseAuthModel> AuthProvider::signIn(RequestAuthModel request)
{
    co_return co_await signInAt(m_baseUrl, std::move(request));
}

// Both parameters are taken by value, since references could dangle while the coroutine is
// suspended. The provider itself must outlive the task, because its logger and timeout are used
// after the wait.
QCoro::Task<ResponseAuthModel> AuthProvider::signInAt(QString baseUrl, RequestAuthModel request)
{
    try {
        // Checked before anything is posted, so the credentials never leave for an address without
        // a web scheme or host.
        const QUrl url(baseUrl + LoginPath);
        if (!isWebAddress(url))
            throw RequestFailure(QStringLiteral("Dirección de inicio de sesión no válida"));

        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The credentials go only to the address they were posted to.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *raw = m_network->post(req, Json::encode(request.toJson()));

        // The reply can be destroyed while the coroutine is suspended; the guarded pointer then
        // turns null, which is tested after the wait.
        QPointer<QNetworkReply> reply(raw);
        bool timedOut = false;
        try {
            co_await withTimeout(awaitFinished(reply), m_timeout);
        } catch (const TimeoutException &) {
            // Only noted here; the abort, the message and the deletion are handled together below.
            timedOut = true;
        }
        LoginReply answer;
        if (!reply) {
            answer.errorText = QStringLiteral("Error de conexión");
        } else {
            // After a deadline neither status nor body is read, as whatever has arrived may be
            // incomplete.
            if (timedOut) {
                reply->abort();
                answer.errorText = QStringLiteral("Tiempo de espera agotado (%1 ms)").arg(m_timeout.count());
            } else {
                answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                answer.body = reply->readAll();
                // A missing status attribute converts to 0. A 404 also counts as an error in Qt,
                // but it has a status and is judged by that below, so its body can still supply a
                // message.
                if (answer.status == 0)
                    answer.errorText = reply->errorString();
            }
            // Deferred because this code may be running inside the reply's own "finished" signal,
            // where deleting it directly would be unsafe.
            reply->deleteLater();
        }

        // Tested before the status: a deadline leaves the status at 0, which would otherwise be
        // reported as "Error HTTP 0".
        if (!answer.errorText.isEmpty())
            throw RequestFailure(answer.errorText);
        // Redirects end here as well, since they are not followed: a 302 becomes a RequestFailure
        // carrying 302.
        if (answer.status < 200 || answer.status > 299) {
            QString text = QStringLiteral("Error HTTP %1").arg(answer.status);
            const QString server = safeServerMessage(answer.body, request.password);
            if (!server.isEmpty())
                text += QStringLiteral(": ") + server;
            throw RequestFailure(text, answer.status);
        }
        // Reached by 200 to 299 only; a 204, for example, throws here and is logged by the
        // catch-all handler.
        if (answer.status != 200)
            throw AppException(QStringLiteral("Error HTTP %1").arg(answer.status));

        const QVariant json = Json::tryDecode(answer.body);
        // The message gives only the size of the body, whose content could include a token.
        if (json.typeId() != QMetaType::QVariantMap)
            throw FormatException(QStringLiteral("Respuesta de inicio de sesión no válida (%1 bytes)")
                                      .arg(answer.body.size()));
        co_return ResponseAuthModel::fromJson(json.toMap());
    } catch (const RequestFailure &error) {
        m_logger->error(QStringLiteral("Error de red en inicio de sesión remoto"), error.message());
        throw;
    } catch (...) {
        m_logger->error(QStringLiteral("Error inesperado en inicio de sesión remoto"),
                        Logger::describeCurrentException());
        throw;
    }
}

// The local lookup decides only whether the user is known here; the password is judged by the
// server through signIn.
QCoro::Task<ResponseAuthModel> AuthProvider::signInLocal(RequestAuthModel request)
{
    try {
        if (request.username.isEmpty() || request.password.isEmpty()) {
            m_logger->info(QStringLiteral("Credenciales locales vacías."));
            co_return ResponseAuthModel{};
        }
        if (!m_users)
            throw AppException(QStringLiteral("La base de datos local de usuarios no está disponible"));
        const auto user = m_users->getUserByEmail(request.username);
        if (!user)
            co_return ResponseAuthModel{};
        // A user without a server id stores an empty text, so the id of an earlier user does not
        // stay behind.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"),
                                           user->remoteId ? QString::number(*user->remoteId) : QString());
        co_return co_await signIn(std::move(request));
    } catch (...) {
        m_logger->error(QStringLiteral("Error en el inicio de sesión local"), Logger::describeCurrentException());
        throw;
    }
}

bool AuthProvider::sameServer(const QString &a, const QString &b)
{
    const QString ta = trimmedServer(a);
    const QString tb = trimmedServer(b);
    if (ta.isEmpty() || tb.isEmpty())
        return false;
    const QUrl ua(ta);
    const QUrl ub(tb);
    // Plain names such as "shop1" cannot be compared by URL parts, so they are compared as text
    // without regard to case.
    if (!isWebAddress(ua) || !isWebAddress(ub))
        return ta.compare(tb, Qt::CaseInsensitive) == 0;
    return ua.scheme().toLower() == ub.scheme().toLower() && ua.host().toLower() == ub.host().toLower()
        && ua.port(ua.scheme().toLower() == QLatin1String("https") ? 443 : 80)
        == ub.port(ub.scheme().toLower() == QLatin1String("https") ? 443 : 80)
        && ua.path() == ub.path();
}

std::optional<QString> AuthProvider::reloginTarget(QString *why)
{
    const auto prefs = Preferences::instance();
    // Without a stored mode, 2 applies. Every mode other than 1 takes the central server's branch
    // below.
    const qint64 mode = prefs->getIntOr(QStringLiteral("selectedMode"), 2);
    const auto fail = [why](const QString &text) -> std::optional<QString> {
        if (why)
            *why = text;
        return std::nullopt;
    };

    if (mode == 1) {
        const QString lastKnown = trimmedServer(prefs->getStringOr(QStringLiteral("last_known_server"), QString()));
        if (lastKnown.isEmpty())
            return fail(QStringLiteral("No hay un servidor local recordado"));
        // Only the server the user signed in to gets the credentials.
        const QString signedInTo = prefs->getStringOr(QStringLiteral("subdomain"), QString());
        // In mode 1 "subdomain" is compared as a server address. An empty one is refused here as
        // well, because sameServer never matches it.
        if (!sameServer(lastKnown, signedInTo))
            return fail(QStringLiteral("El servidor local recordado no es aquel en el que se inició sesión"));
        const QString target = lastKnown + QStringLiteral("/api/");
        // Still needed after sameServer, which accepts two equal plain names: "shop1" twice would
        // give "shop1/api/", which is refused here.
        if (!isWebAddress(QUrl(target)))
            return fail(QStringLiteral("Dirección del servidor local no válida"));
        return target;
    }

    if (!BackofficeAddress::isConfigured())
        return fail(QStringLiteral("La dirección del servidor central no está configurada (modo %1)").arg(modeText(mode)));
    QString subdomain = prefs->getStringOr(QStringLiteral("subdomain"), QString());
    // Only a missing key brings in the installation's default; a stored empty value is used as it
    // is.
    if (!prefs->contains(QStringLiteral("subdomain")))
        subdomain = InstallationSettings::instance()->defaultSubdomain();
    const QString target = AppEnvironment(subdomain).baseApiUrl();
    if (!isWebAddress(QUrl(target)))
        return fail(QStringLiteral("Dirección del servidor central no válida"));
    return target;
}

QCoro::Task<std::optional<QString>> AuthProvider::refreshToken()
{
    try {
        const auto credentialStore = store();
        const auto credentials = credentialStore->relogin();
        // Having no stored credentials is a normal outcome and is not logged.
        if (!credentials)
            co_return std::nullopt;

        QString why;
        const auto target = reloginTarget(&why);
        if (!target)
            throw AppException(why);
        // Credentials accepted at one server are never offered to another.
        const QString boundTo = credentialStore->reloginTarget();
        if (!boundTo.isEmpty() && !sameServer(boundTo, *target))
            throw AppException(QStringLiteral("Las credenciales guardadas pertenecen a otro servidor"));

        RequestAuthModel request{credentials->username, credentials->password};
        const ResponseAuthModel response = co_await signInAt(*target, std::move(request));
        // Returning before setToken leaves the stored token unchanged when the reply brings an
        // empty one.
        if (response.token.isEmpty())
            co_return std::nullopt;
        credentialStore->setToken(response.token);
        co_return response.token;
    } catch (...) {
        m_logger->error(QStringLiteral("Error al refrescar token: ") + Logger::describeCurrentException());
        co_return std::nullopt;
    }
}

namespace {

// A free function, because a coroutine copies its parameters into its frame, while a lambda's
// captures stay in the lambda object and may be gone when it resumes.
QCoro::Task<std::optional<QString>> refreshWith(std::shared_ptr<AuthProvider> provider)
{
    co_return co_await provider->refreshToken();
}

} // namespace

// The preferences are read at each call, so a server changed in between is picked up. No users
// table is passed, since refreshToken does not use one.
std::function<QCoro::Task<std::optional<QString>>()> AuthProvider::reloginFunction(std::shared_ptr<Logger> logger)
{
    return [logger]() -> QCoro::Task<std::optional<QString>> {
        QString subdomain;
        // A failure here leaves the subdomain empty and does not stop the re-login, which posts to
        // the address from reloginTarget and not to the provider's base address.
        try {
            const auto prefs = Preferences::instance();
            subdomain = prefs->contains(QStringLiteral("subdomain"))
                ? prefs->getStringOr(QStringLiteral("subdomain"), QString())
                : InstallationSettings::instance()->defaultSubdomain();
        } catch (...) {
        }
        // The provider lives in the coroutine's frame until the re-login ends.
        return refreshWith(std::make_shared<AuthProvider>(subdomain, nullptr, logger));
    };
}
