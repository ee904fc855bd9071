#pragma once

#include "connection_guard.h"
#include "server_reply.h"

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QHttpServer;
class QHttpServerResponder;
class QTcpSocket;
class QTimer;

// The issuer of the shop server's access tokens.
inline const QString LocalServerTokenIssuer = QStringLiteral("zorvane.pos.local.server");
// What the wrapper checks before a handler runs.
struct RouteOptions {
    // The bearer token that login issued. Only the health probe, the server
    // information, login and the two read-only image routes go without.
    bool requiresToken = true;
    // An active administrator (implies the token check): others get 403.
    bool requiresAdmin = false;

    enum class Body {
        Auto,      // POST, PUT and PATCH: Json; other methods: None
        None,      // no body rule
        Json,      // a non-empty body needs the media type application/json (parameters allowed)
        JsonExact, // the header must be exactly "application/json", body or not (login)
        Other,     // a body of another kind (uploads): no media type rule
    };
    Body body = Body::Auto;

    ErrorStyle errorStyle = ErrorStyle::Plain;
    // Largest accepted body in bytes; 0: the wrapper's default for the
    // body's kind (JSON or other).
    qint64 maxBodyBytes = 0;

    // A read that may scan many rows (a list page with its search and
    // count): it waits its turn in the wrapper's queue and runs after the
    // requests already received have been answered, one such read per turn
    // of the event loop, so that a cheap route (the health probe) never
    // waits behind a row of them. Synchronous handlers only.
    bool queued = false;
};

// Our own route table in front of QHttpServer. Every request reaches it:
// the first route whose method and pattern match handles it, after the
// checks of its options; a request that matches none answers 404
// "Route not found" without any check. Every request is logged as one line
// of method, path, status and duration (never the query, headers or body).
//
// Patterns are full paths: literal segments, "<name>" for one segment, and
// "<name|regex>" for a regular expression that may span segments. A
// trailing "/" of the request path is ignored ("/api/items/" is
// "/api/items"). A route for GET also answers HEAD with the same status and
// headers and no body. A client that asks for it ("Connection: close", or
// HTTP/1.0 without keep-alive) has its connection closed once the reply has
// gone out, and the reply says "Connection: close".
//
// The body-size cap of a route is also what the connection guard judges a
// request's announced length by as soon as its head has come (bodyRuleFor),
// so an oversized body is refused before it is read.
class RouteWrapper
{
public:
    // Largest body of a route that sets none, of another kind than JSON
    // (an upload).
    static constexpr qint64 DefaultMaxBodyBytes = 5 * 1024 * 1024;
    // The caps of the JSON routes, each about twice the route's largest
    // honest request (a JSON body costs many times its size while it is
    // parsed):
    // - a route that sets none carries one record: a product of 40
    //   presentations in 20 warehouses is 19 KB, the company, a user or
    //   the settings far less;
    static constexpr qint64 DefaultMaxJsonBodyBytes = 48 * 1024;
    // - the sales and quotations routes (storing, printing, the PDF): a
    //   document of 500 lines with their product snapshots, its company and
    //   branch, is 850 KB;
    static constexpr qint64 MaxDocumentBodyBytes = 2 * 1024 * 1024;
    // - the cash routes: a session closed with the 5,000 sales it took is
    //   470 KB.
    static constexpr qint64 MaxCashBodyBytes = 1024 * 1024;
    // Longest text of a query parameter, name or value (a search text, a
    // filter), in characters. A longer one is refused with 400 before any
    // handler runs: a list's search over a text of any length would hold the
    // server for every device, and the database refuses a long pattern.
    static constexpr int MaxQueryTextLength = 250;

    RouteWrapper();
    ~RouteWrapper();
    RouteWrapper(const RouteWrapper &) = delete;
    RouteWrapper &operator=(const RouteWrapper &) = delete;

    void registerRoute(QHttpServerRequest::Methods methods, const QString &path, SyncRouteHandler handler,
                       RouteOptions options = {});
    void registerRoute(QHttpServerRequest::Methods methods, const QString &path, AsyncRouteHandler handler,
                       RouteOptions options = {});

    // Whether any route is registered (the table is built once).
    bool isEmpty() const;
    int routeCount() const;

    // The key that signs and checks access tokens.
    void setSigningKey(const QByteArray &key) { m_signingKey = key; }
    QByteArray signingKey() const { return m_signingKey; }

    void setDefaultMaxBodyBytes(qint64 bytes) { m_defaultMaxBody = bytes; }
    qint64 defaultMaxBodyBytes() const { return m_defaultMaxBody; }
    void setDefaultMaxJsonBodyBytes(qint64 bytes) { m_defaultMaxJsonBody = bytes; }

    // Where request-log lines go; default: the console (qInfo).
    void setRequestLogSink(std::function<void(const QString &)> sink);

    // Hands every request of `server` to this table.
    void install(QHttpServer &server);

    // The largest body, and the error style, of the route that a request
    // with this method and target (as in its request line) would reach; a
    // request that no route takes is held to the default cap.
    BodyRule bodyRuleFor(const QByteArray &method, const QByteArray &target) const;

    // The wrapper's checks for a route, as a reply to send when one fails.
    std::optional<ServerReply> checkToken(ServerRequest &request, const RouteOptions &options) const;

    // Decision on the administrator: the active user whose back-office id is
    // the token's "id" claim and whose type, lower-cased, is "admin". None
    // when the request may go on; else the 403 reply (401 without claims).
    static std::optional<ServerReply> requireAdmin(const ServerRequest &request, ErrorStyle style = ErrorStyle::Plain);
    static bool isAdministrator(const QVariantMap &claims);

    // Texts of the checks.
    static QString invalidTokenText();
    static QString contentTypeText();
    static QString adminRequiredText();
    static QString bodyTooLargeText();
    static QString searchTooLongText();
    // The 400 text for a query parameter longer than MaxQueryTextLength;
    // none when every one is within it.
    static std::optional<QString> overlongQueryText(const ServerRequest &request);

    struct Route;

private:
    Route &addRoute(QHttpServerRequest::Methods methods, const QString &path, const RouteOptions &options);
    void dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    const Route *match(const ServerRequest &request, QHash<QString, QString> &params) const;
    // The largest body `route` takes for a request of `method`.
    qint64 bodyCap(const Route &route, QHttpServerRequest::Method method) const;
    // Runs the first queued read on a later turn of the event loop.
    void scheduleQueued();
    void runQueued();

    QList<std::shared_ptr<Route>> m_routes;
    QByteArray m_signingKey;
    qint64 m_defaultMaxBody = DefaultMaxBodyBytes;
    qint64 m_defaultMaxJsonBody = DefaultMaxJsonBodyBytes;
    std::function<void(const QString &)> m_logSink;
    std::shared_ptr<bool> m_alive;
    // Queued reads, in the order received (see RouteOptions::queued).
    std::deque<std::function<void()>> m_queued;
    std::unique_ptr<QTimer> m_queueTimer;
};

// Registers routes under a common prefix ("/api/categories" + "/<id>").
// "/" is the prefix itself.
class RouteGroup
{
public:
    RouteGroup(RouteWrapper &wrapper, QString prefix, RouteOptions defaults = {})
        : m_wrapper(wrapper), m_prefix(std::move(prefix)), m_defaults(defaults)
    {
    }

    template<typename Handler>
    void add(QHttpServerRequest::Methods methods, const QString &path, Handler &&handler)
    {
        m_wrapper.registerRoute(methods, fullPath(path), std::forward<Handler>(handler), m_defaults);
    }
    template<typename Handler>
    void add(QHttpServerRequest::Methods methods, const QString &path, Handler &&handler, RouteOptions options)
    {
        m_wrapper.registerRoute(methods, fullPath(path), std::forward<Handler>(handler), options);
    }

    QString fullPath(const QString &path) const;
    const RouteOptions &defaults() const { return m_defaults; }
    // The group's options for a list page with a search (RouteOptions::queued).
    RouteOptions queued() const
    {
        RouteOptions options = m_defaults;
        options.queued = true;
        return options;
    }

private:
    RouteWrapper &m_wrapper;
    QString m_prefix;
    RouteOptions m_defaults;
};
