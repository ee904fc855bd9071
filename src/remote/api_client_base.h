#pragma once

#include "http_reply.h"

#include "core/coro_helpers.h"
#include "core/logger.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QObject;

// The non-template part of every back-office / shop-server client: its base
// address, the bearer token rule, deadlines and the silent re-login with one
// retry on 401. Plain clients (branches, catalogues, configuration, identity
// look-ups) derive from it directly.
//
// Every client of a thread sends through one QNetworkAccessManager, so they
// share its worker thread and its open connections: a start-up that asks a
// dozen resources in turn opens one connection instead of a dozen, each
// with its own thread. What was each client's own stays its own: its
// cookies (a jar per client) and its replies, which go with the client.
class ApiClientBase
{
public:
    // Process-wide session services, set once by the start-up wiring (tests
    // set their own). Every member may be empty.
    struct SessionHooks {
        // Whether the stored token can still be used (JwtService::isTokenValid).
        // Empty: the token is taken as valid.
        std::function<bool()> isTokenValid;
        // The silent re-login (AuthProvider::refreshToken): the new token, or
        // none / empty when no token can be had. It stores the token itself.
        std::function<QCoro::Task<std::optional<QString>>()> relogin;
        // Goes to "/sign-in", removing every other route.
        std::function<void()> navigateToSignIn;
        // Shows the error message (title, text) at the bottom of the screen.
        std::function<void(const QString &title, const QString &text)> showMessage;
    };
    static void setSessionHooks(SessionHooks hooks);
    static const SessionHooks &sessionHooks();
    static void resetSessionHooks();

    static constexpr std::chrono::milliseconds defaultRequestTimeout{30000};

    explicit ApiClientBase(QString baseApiUrl = QString(), std::shared_ptr<Logger> logger = Logger::shared());
    virtual ~ApiClientBase();
    ApiClientBase(const ApiClientBase &) = delete;
    ApiClientBase &operator=(const ApiClientBase &) = delete;

    // The address that every path of this client starts with (ends with "/").
    QString baseApiUrl() const { return m_baseApiUrl; }
    void setBaseApiUrl(const QString &url) { m_baseApiUrl = url; }
    // True while the client talks to a shop server (client mode, mode 1).
    bool isLocal() const { return m_isLocal; }
    void setLocal(bool local) { m_isLocal = local; }
    // The deadline of every request of this client.
    std::chrono::milliseconds requestTimeout() const { return m_timeout; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QNetworkAccessManager &network() const { return *m_network; }
    const std::shared_ptr<Logger> &logger() const { return m_logger; }

    // baseApiUrl + path, with the query (values in their text form,
    // percent-encoded; an invalid value is left out).
    QUrl urlFor(const QString &path, const QVariantMap &query = {}) const;
    // The query text of a map: key=value pairs joined by "&", both percent-encoded.
    static QString encodeQuery(const QVariantMap &query);
    // The text form of a query value (bool as true/false, dates as ISO-8601).
    static QString queryText(const QVariant &value);

    // Whether the bearer token may go to this address: only to the server
    // this client was pointed at (same scheme, host and port as baseApiUrl),
    // and in client mode only while that is the shop server the user signed
    // in to (`last_known_server` equal to `subdomain`).
    bool mayAttachToken(const QUrl &url) const;
    // The headers of one request to `url`: "Authorization: Bearer <token>"
    // when the token may go there and one is stored, else none.
    QList<std::pair<QByteArray, QByteArray>> getAuthHeaders(const QUrl &url) const;

    // Sends one request: token per mayAttachToken (re-login first when the
    // stored token is no longer valid; when that fails the session ends and
    // nothing is sent), Content-Type on JSON bodies, the deadline (the reply
    // is aborted when it passes), and on a 401 one silent re-login and one
    // retry; a retry refused again ends the session. Concurrent requests
    // share one re-login and its outcome. Never throws for network or HTTP
    // failures: they are in the reply. In client mode a request that got no
    // whole answer has NoShopServerText as its errorText (the transport's
    // words are logged), so every screen says it alike.
    QCoro::Task<HttpReply> send(HttpRequest request);

    // Opens a connection to this client's server ahead of its first
    // request, without sending anything; the requests of every client of
    // the thread then find it open. Nothing happens for an address that is
    // not http(s).
    void openConnectionAhead() const;

    // Shorthands for send().
    QCoro::Task<HttpReply> get(const QUrl &url);
    QCoro::Task<HttpReply> postJson(const QUrl &url, const QVariant &json, bool retryOnUnauthorized = true);

    // The message of an unsuccessful reply: the server's message, else the
    // failure's description, else `fallback`.
    static QString failureMessage(const HttpReply &reply, const QString &fallback);
    // Throws RequestFailure unless the reply is ok() (sync steps use it).
    static void requireOk(const HttpReply &reply);

    // The session has ended: logs the warning, navigates to "/sign-in" and
    // queues the "Sesión expirada" message 100 ms later, once while one is queued.
    void endSession();

    // The process's one silent re-login: joins the one under way and gives
    // its outcome, else runs `relogin` (its failure reaches this caller;
    // those waiting on it get none). An empty token counts as none.
    static QCoro::Task<std::optional<QString>> sharedRelogin(
        std::function<QCoro::Task<std::optional<QString>>()> relogin);

protected:
    // "Error al ..." lines and the like go through here (never with secrets).
    void logError(const QString &message, const QString &error = QString()) const;

    // For the one-record reads that have no room for a failure in their
    // result and throw instead:
    // GET `url`; an exception is logged as `unexpectedPrefix` + the error and
    // rethrown (a failed request is in the reply).
    QCoro::Task<HttpReply> getLogged(QUrl url, QString unexpectedPrefix);
    // Unless the reply is ok(): logs `logPrefix` + the message and throws
    // RequestFailure with the message and status.
    void requireOkLogged(const HttpReply &reply, const QString &logPrefix) const;
    // The body as a JSON object; otherwise logs `logPrefix` + what came and
    // throws FormatException.
    QVariantMap requireObjectLogged(const HttpReply &reply, const QString &logPrefix) const;

private:
    QCoro::Task<HttpReply> sendOnce(const HttpRequest &request, const QString &token);
    // A usable token in place of `staleToken`: the outcome of the re-login
    // under way, else a token stored since `staleToken` was sent, else the
    // outcome of one new re-login, which ends the session when it fails.
    // None when the session has ended.
    QCoro::Task<std::optional<QString>> renewToken(QString staleToken);

    QString m_baseApiUrl;
    bool m_isLocal = false;
    std::chrono::milliseconds m_timeout = defaultRequestTimeout;
    // The thread's shared manager; it goes with the last client using it.
    std::shared_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QNetworkCookieJar> m_cookies;
    // Parent of this client's replies under way: they are deleted (and so
    // aborted) with the client, before the manager it may have been the last
    // one to hold.
    std::unique_ptr<QObject> m_replies;
    std::shared_ptr<Logger> m_logger;
    // Expires with the client. A request under way when the client goes
    // (its replies go with its network manager, and the deadline's timer
    // fires later) checks it after each wait and then never resumes its
    // caller, which is a member of the client or of what owned it.
    std::shared_ptr<const bool> m_life = std::make_shared<const bool>(true);
};

// A client of the back office's routes under "synchronizations/", which in
// client mode asks the shop server's routes instead: the resource clients
// and the plain clients of branches, catalogues and settings.
class SyncRoutesClient : public ApiClientBase
{
public:
    // `apiUrl` is the back office's API address.
    explicit SyncRoutesClient(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    // Mode 1: the shop server's address ("http://host:port/api/") as it is,
    // and the client counts as local; any other mode: the address followed
    // by "synchronizations/", not local. The operating mode decides, never
    // the text of the address.
    void updateBaseUrl(const QString &address, int mode);
};
