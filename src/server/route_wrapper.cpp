/*
 * Runs the local HTTP server's own route table on top of QHttpServer: a single catch-all rule
 * passes requests to dispatch(), which picks the route, checks the request against the route's
 * options and runs its handler. A reply is written before dispatch() returns, from a queue that a
 * timer empties one job at a time, or by a coroutine that waits for the handler. The last two go
 * through LaterReply, since the client may have left by then. currentSocket() holds the request's
 * socket only while the rule's handler runs, so dispatch() copies it into AfterReply. Routes are
 * tried in order of registration.
 */
#include "route_wrapper.h"

#include "connection_guard.h"
#include "file_reply.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "remote/jwt.h"
#include "local/user_local_data_source.h"

#include <QDebug>
#include <QTimer>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QHttpServerRouterRule>
#include <QPointer>
#include <QTcpSocket>

#include <cstdio>
#include <exception>

// ---------------------------------------------------------------------------
// Route patterns

struct RouteWrapper::Route {
    // A set of flags, so one route can serve several methods; match() tests the request's method
    // against it.
    QHttpServerRequest::Methods methods;
    QString pattern;
    QRegularExpression regex;
    // In the order of the regex's capture groups: match() stores capture i + 1 under name i.
    QStringList paramNames;
    bool literal = false; // no parameter: the path is the pattern itself
    // registerRoute() fills either this or `async`, according to the handler's type; dispatch()
    // looks at this one first.
    SyncRouteHandler sync;
    AsyncRouteHandler async;
    RouteOptions options;
};

namespace {

// "/api/items/<id>" -> ^/api/items/([^/]+)$ ; "<name|regex>" keeps the regex.
QRegularExpression compilePattern(const QString &pattern, QStringList &names)
{
    // Capture 1 is the name and capture 2 the optional regex after "|". That regex cannot contain
    // ">", which ends the placeholder.
    static const QRegularExpression placeholder(QStringLiteral("<([A-Za-z_][A-Za-z0-9_]*)(?:\\|([^>]*))?>"));
    QString regex = QStringLiteral("^");
    qsizetype last = 0;
    auto it = placeholder.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        // The fixed text between placeholders is escaped, so a "." in a path matches a dot and not
        // any character.
        regex += QRegularExpression::escape(pattern.mid(last, m.capturedStart() - last));
        names.append(m.captured(1));
        const QString custom = m.captured(2);
        // "/files/<name|[a-z]+>" becomes ^/files/([a-z]+)$. A custom regex must not have a
        // capturing group of its own: it would shift the captures after it, and match() would
        // store them under the wrong names. A group that does not capture, (?:...), is fine.
        regex += QStringLiteral("(") + (custom.isEmpty() ? QStringLiteral("[^/]+") : custom) + QStringLiteral(")");
        last = m.capturedEnd();
    }
    regex += QRegularExpression::escape(pattern.mid(last));
    regex += QStringLiteral("$");
    return QRegularExpression(regex);
}

// Gives a pattern one leading slash and no trailing one: "api/items/" becomes "/api/items", and ""
// or "/" becomes "/". match() trims trailing slashes from the request's path in the same way, so
// both spellings reach the same route.
QString normalisedPattern(QString path)
{
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// Every request, whatever its method or path, is handed to the one view.
// The socket of the request is kept aside so that a reply sent later can
// tell whether the client is still there.
QPointer<QTcpSocket> &currentSocket()
{
    // A QPointer, so it reads as null if the socket is destroyed while a handler runs. One
    // variable is enough because a request's handler sets it, runs and clears it in one go.
    static QPointer<QTcpSocket> socket;
    return socket;
}

// The "/" given to the base class does not select anything, because matches() is overridden to
// accept whatever comes in. Telling paths and methods apart is left to RouteWrapper::match().
class CatchAllRule : public QHttpServerRouterRule
{
public:
    explicit CatchAllRule(RouterHandler handler)
        : QHttpServerRouterRule(QStringLiteral("/"),
                                [handler = std::move(handler)](const QRegularExpressionMatch &match,
                                                               const QHttpServerRequest &request, QTcpSocket *socket) {
                                    currentSocket() = socket;
                                    handler(match, request, socket);
                                    currentSocket() = nullptr;
                                })
    {
    }

protected:
    bool matches(const QHttpServerRequest &, QRegularExpressionMatch *) const override { return true; }
};

// The methods whose body counts as JSON when a route leaves its body rule at Auto. DELETE is not
// among them, so under Auto its Content-Type is not checked.
bool isWriteMethod(QHttpServerRequest::Method method)
{
    return method == QHttpServerRequest::Method::Post || method == QHttpServerRequest::Method::Put
        || method == QHttpServerRequest::Method::Patch;
}

// "application/json", any case, optionally followed by parameters.
bool isJsonMediaType(const QByteArray &value)
{
    // "Application/JSON; charset=utf-8" is cut at the ";" and lowered to "application/json". An
    // empty header splits into one empty part, so constFirst() has an element to return and the
    // result is false.
    const QByteArray type = value.split(';').constFirst().trimmed().toLower();
    return type == "application/json";
}

} // namespace

// ---------------------------------------------------------------------------
// RouteWrapper

RouteWrapper::RouteWrapper()
    : m_alive(std::make_shared<bool>(true))
{
}

// The view installed in the QHttpServer holds `this` and can outlive this object. Clearing the
// flag before the members are destroyed makes that view return without touching them.
RouteWrapper::~RouteWrapper()
{
    *m_alive = false;
}

// Builds the route without a handler; registerRoute() sets the handler through the returned
// reference. The Route lives on the heap behind a shared pointer, so the reference stays valid
// when m_routes grows.
RouteWrapper::Route &RouteWrapper::addRoute(QHttpServerRequest::Methods methods, const QString &path,
                                           const RouteOptions &options)
{
    auto route = std::make_shared<Route>();
    route->methods = methods;
    route->pattern = normalisedPattern(path);
    route->regex = compilePattern(route->pattern, route->paramNames);
    route->literal = route->paramNames.isEmpty();
    route->options = options;
    m_routes.append(route);
    return *route;
}

void RouteWrapper::registerRoute(QHttpServerRequest::Methods methods, const QString &path, SyncRouteHandler handler,
                                 RouteOptions options)
{
    addRoute(methods, path, options).sync = std::move(handler);
}

void RouteWrapper::registerRoute(QHttpServerRequest::Methods methods, const QString &path, AsyncRouteHandler handler,
                                 RouteOptions options)
{
    addRoute(methods, path, options).async = std::move(handler);
}

bool RouteWrapper::isEmpty() const
{
    return m_routes.isEmpty();
}

int RouteWrapper::routeCount() const
{
    return int(m_routes.size());
}

// dispatch() copies the sink for each request it logs, so a reply still pending when the sink is
// replaced is logged to the old one. Without a sink, the line goes to Qt's message handler.
void RouteWrapper::setRequestLogSink(std::function<void(const QString &)> sink)
{
    m_logSink = std::move(sink);
}

// The same text answers a missing header, an empty signing key and a token that fails
// verification, so the reply does not tell the client which it was.
QString RouteWrapper::invalidTokenText()
{
    return QStringLiteral("Token inválido o expirado");
}

QString RouteWrapper::contentTypeText()
{
    return QStringLiteral("Content-Type debe ser application/json");
}

QString RouteWrapper::adminRequiredText()
{
    return QStringLiteral("Se requieren permisos de administrador");
}

QString RouteWrapper::bodyTooLargeText()
{
    return QStringLiteral("El cuerpo de la solicitud es demasiado grande");
}

QString RouteWrapper::searchTooLongText()
{
    return QStringLiteral("El texto de búsqueda es demasiado largo (máximo %1 caracteres)").arg(MaxQueryTextLength);
}

// Gives the error text for the first query item whose name or value is too long, or none when all
// fit. The limit is inclusive and counts UTF-16 units of the decoded text, so "%20" counts as one.
std::optional<QString> RouteWrapper::overlongQueryText(const ServerRequest &request)
{
    if (request.query.isEmpty())
        return std::nullopt;
    const auto items = request.query.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items) {
        if (name.size() <= MaxQueryTextLength && value.size() <= MaxQueryTextLength)
            continue;
        // "value" is the search text of the list routes, so it gets a message about the search
        // instead of one that names the parameter.
        if (name == QLatin1String("value"))
            return searchTooLongText();
        // The name can itself be the overlong part, so a name of more than 40 characters is cut to
        // its first 40 and an ellipsis.
        const QString shown = name.size() > 40 ? name.left(40) + QStringLiteral("…") : name;
        return QStringLiteral("El parámetro \"%1\" es demasiado largo (máximo %2 caracteres)")
            .arg(shown)
            .arg(MaxQueryTextLength);
    }
    return std::nullopt;
}

void RouteWrapper::install(QHttpServer &server)
{
    // The view keeps a weak pointer, so it does not prolong the life of the flag. An expired
    // pointer and a false flag both mean that the wrapper is gone, and the request is then left
    // alone.
    std::weak_ptr<bool> alive = m_alive;
    server.route<CatchAllRule>([this, alive](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        if (alive.expired() || !*alive.lock())
            return;
        dispatch(request, std::move(responder));
    });
}

// Tells the body limit and error style for a request from its raw method and target alone, without
// needing its body. It uses match() and bodyCap() as dispatch() does, so both arrive at the same
// limit for the same route.
BodyRule RouteWrapper::bodyRuleFor(const QByteArray &method, const QByteArray &target) const
{
    static const QHash<QByteArray, QHttpServerRequest::Method> methods{
        {"GET", QHttpServerRequest::Method::Get},         {"PUT", QHttpServerRequest::Method::Put},
        {"DELETE", QHttpServerRequest::Method::Delete},   {"POST", QHttpServerRequest::Method::Post},
        {"HEAD", QHttpServerRequest::Method::Head},       {"OPTIONS", QHttpServerRequest::Method::Options},
        {"PATCH", QHttpServerRequest::Method::Patch},     {"CONNECT", QHttpServerRequest::Method::Connect},
        {"TRACE", QHttpServerRequest::Method::Trace},
    };
    ServerRequest request;
    // The lookup is case-sensitive, as HTTP methods are: "get" is Unknown, and so takes the
    // defaults below like a path without a route.
    request.method = methods.value(method, QHttpServerRequest::Method::Unknown);
    // The path is kept percent-encoded, as in dispatch(); a decoded one could match a different
    // route here than there, for instance when it holds "%2F".
    request.path = QUrl::fromEncoded(target).path(QUrl::FullyEncoded);
    QHash<QString, QString> params;
    const Route *route = request.method == QHttpServerRequest::Method::Unknown ? nullptr : match(request, params);
    if (!route)
        return {m_defaultMaxBody, ErrorStyle::Plain};
    return {bodyCap(*route, request.method), route->options.errorStyle};
}

// A positive maxBodyBytes of the route wins. Otherwise the limit depends on the kind of body: a
// POST under Auto gets the JSON limit, a GET or DELETE the general one.
qint64 RouteWrapper::bodyCap(const Route &route, QHttpServerRequest::Method method) const
{
    if (route.options.maxBodyBytes > 0)
        return route.options.maxBodyBytes;
    RouteOptions::Body body = route.options.body;
    if (body == RouteOptions::Body::Auto)
        body = isWriteMethod(method) ? RouteOptions::Body::Json : RouteOptions::Body::None;
    const bool json = body == RouteOptions::Body::Json || body == RouteOptions::Body::JsonExact;
    return json ? m_defaultMaxJsonBody : m_defaultMaxBody;
}

// Gives the first registered route that takes the method and fits the path, so "/items/new" has to
// be registered before "/items/<id>", which also fits it. A path that exists only for another
// method gives null as well, which dispatch() answers with 404.
const RouteWrapper::Route *RouteWrapper::match(const ServerRequest &request, QHash<QString, QString> &params) const
{
    QString path = request.path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QHttpServerRequest::Method method = request.method;
    for (const auto &route : m_routes) {
        // HEAD is also served by a GET route; writeReply() then leaves out the body.
        const bool methodOk = route->methods.testFlag(method)
            || (method == QHttpServerRequest::Method::Head && route->methods.testFlag(QHttpServerRequest::Method::Get));
        if (!methodOk)
            continue;
        // A pattern without parameters matches its own text only (a path
        // as sent never holds a line break, the one other text "$" allows).
        if (route->literal) {
            if (path == route->pattern)
                return route.get();
            continue;
        }
        const auto m = route->regex.match(path);
        if (!m.hasMatch())
            continue;
        // The values stay percent-encoded because the path is: "/items/a%20b" gives "a%20b" for
        // <id>.
        for (int i = 0; i < route->paramNames.size(); ++i)
            params.insert(route->paramNames.at(i), m.captured(i + 1));
        return route.get();
    }
    return nullptr;
}

// Gives the refusal to send, or none when the request may go on. On success the token's claims are
// stored in the request, where requireAdmin() and the handlers find them. A route marked only
// requiresAdmin is checked too, since the admin check needs those claims.
std::optional<ServerReply> RouteWrapper::checkToken(ServerRequest &request, const RouteOptions &options) const
{
    if (!options.requiresToken && !options.requiresAdmin)
        return std::nullopt;
    const auto fail = [&] { return ServerReply::error(options.errorStyle, 401, invalidTokenText()); };
    // Without a key no token can be verified, so routes that need one refuse all requests until a
    // key is set.
    if (m_signingKey.isEmpty())
        return fail();
    const QByteArray authorization = request.header("Authorization").trimmed();
    // "bearer " is 7 characters long, in any case. The header is already trimmed, so a scheme
    // without a token is 6 characters and fails the size test.
    if (authorization.size() <= 7 || authorization.left(7).toLower() != "bearer ")
        return fail();
    const QString token = QString::fromLatin1(authorization.mid(7).trimmed());
    Jwt::VerifyOptions verify;
    // A token that names another issuer is refused even when its signature fits the key.
    verify.issuer = LocalServerTokenIssuer;
    const auto result = Jwt::verify(token, m_signingKey, verify);
    if (!result.ok())
        return fail();
    request.claims = result.claims;
    return std::nullopt;
}

// The role comes from the local user store at each check and not from the token, so a changed role
// counts without a new token. A missing, non-numeric or non-positive id, an unregistered store and
// an unknown user all give false.
bool RouteWrapper::isAdministrator(const QVariantMap &claims)
{
    bool ok = false;
    // Going through text accepts the id whether the claim holds it as a JSON number or as a
    // string.
    const qint64 remoteId = claims.value(QStringLiteral("id")).toString().toLongLong(&ok);
    if (!ok || remoteId <= 0)
        return false;
    if (!Container::isRegistered<UserLocalDataSource>())
        return false;
    const auto users = Container::find<UserLocalDataSource>();
    const auto user = users->getUserWithRelations(remoteId); // active users only
    return user && user->type.toLower() == QStringLiteral("admin");
}

// Gives 401 without claims, 403 for a user who is not an administrator and 500 when the lookup
// throws, so a failing store never lets the request through. None means the user is an
// administrator.
std::optional<ServerReply> RouteWrapper::requireAdmin(const ServerRequest &request, ErrorStyle style)
{
    if (request.claims.isEmpty())
        return ServerReply::error(style, 401, invalidTokenText());
    bool admin = false;
    try {
        admin = isAdministrator(request.claims);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("[LocalServer] Error al comprobar permisos de administrador"),
                                Logger::describeCurrentException());
        return ServerReply::error(style, 500, QStringLiteral("Error interno del servidor"));
    }
    if (!admin)
        return ServerReply::error(style, 403, adminRequiredText());
    return std::nullopt;
}

namespace {

// What the connection of a request does once its reply has been written.
struct AfterReply {
    QPointer<QTcpSocket> socket;
    QPointer<ConnectionGuard> guard;
    bool close = false; // the client asked to close after the reply

    // With a guard, the decision to close is handed to it. Without one, the disconnect is queued
    // to run after the current call has returned, and Qt then still sends what has been written
    // before it closes the socket.
    void done() const
    {
        if (guard)
            guard->replied(close);
        else if (close && socket)
            QMetaObject::invokeMethod(socket, &QAbstractSocket::disconnectFromHost, Qt::QueuedConnection);
    }
};

// Writes the reply and tells the connection it has been written
// (AfterReply::done): a file body goes out in pieces after the head, as the
// client takes them (FileSender). A HEAD reply has the head alone.
void writeReply(QHttpServerResponder &responder, ServerReply reply, bool head, const AfterReply &after)
{
    reply.finaliseContentType();
    if (after.close)
        reply.withHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    // Taken from the real body or file even for HEAD, whose Content-Length tells the size that a
    // GET would send.
    const qint64 length = reply.file ? reply.file->size() : reply.body.size();
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto &[name, value] : reply.headers) {
        // A length set by the handler is dropped, because the computed one is written below and
        // the header must not appear twice.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        responder.writeHeader(name, value);
    }
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(length));
    // writeBody ends the header block too: a HEAD reply writes an empty body.
    if (!reply.file || head || length == 0) {
        responder.writeBody(head || reply.file ? QByteArray() : reply.body);
        after.done();
        return;
    }
    responder.writeBody(QByteArray());
    // beginBody() has to come before done(): otherwise the connection would be told that the reply
    // is over while the file is still going out, and the next request could be taken up in the
    // middle of it.
    if (after.guard) {
        // The route has answered; the connection reads no further request
        // until the body is out.
        after.guard->beginBody();
        new FileSender(responder.socket(), reply.file, after.guard, [guard = after.guard] {
            if (guard)
                guard->endBody();
        });
        after.done();
        return;
    }
    // With no guard to hold the connection, done() is passed on as the sender's callback. Called
    // here, it could ask for the disconnect before the file has been sent.
    new FileSender(responder.socket(), reply.file, nullptr, [after] { after.done(); });
}

// A reply written after dispatch has returned (a queued read, a handler
// that waits): it is written unless the client has gone away in the
// meantime, and logged with the whole time the request took.
class LaterReply
{
public:
    LaterReply(QHttpServerResponder &&responder, AfterReply after, bool head,
               std::function<void(int, qint64)> logLine, qint64 started)
        : m_pending(std::make_shared<Pending>(std::move(responder), after.socket))
        , m_after(std::move(after))
        , m_head(head)
        , m_logLine(std::move(logLine))
        , m_started(started)
        , m_timer(std::make_shared<QElapsedTimer>())
    {
        m_timer->start();
    }

    // Logs the status even when the client has gone and nothing is written. The time is the part
    // spent in dispatch() plus the wait since: 3 ms and then 40 ms are logged as 43 ms.
    void send(ServerReply reply) const
    {
        const int status = reply.status;
        if (m_pending->socket && m_pending->socket->state() == QAbstractSocket::ConnectedState)
            writeReply(m_pending->responder, std::move(reply), m_head, m_after);
        else
            m_after.done();
        m_logLine(status, m_started + m_timer->elapsed());
    }

private:
    // The responder can be moved but not copied, while a LaterReply is copied into the queue's
    // std::function. Holding it behind a shared pointer lets the copies use the same responder.
    struct Pending {
        QHttpServerResponder responder;
        QPointer<QTcpSocket> socket;
        Pending(QHttpServerResponder &&r, QTcpSocket *s) : responder(std::move(r)), socket(s) {}
    };
    // Must stay declared before m_after: members are initialised in this order, and the
    // constructor reads after.socket for this one before it moves `after` away.
    std::shared_ptr<Pending> m_pending;
    AfterReply m_after;
    bool m_head;
    std::function<void(int, qint64)> m_logLine;
    qint64 m_started;
    std::shared_ptr<QElapsedTimer> m_timer;
};

// The reply to a handler that failed with an exception it did not handle.
ServerReply unhandledFailure(const QString &what)
{
    Logger::shared()->error(QStringLiteral("[LocalServer] Error no controlado en %1").arg(what),
                            Logger::describeCurrentException());
    return ServerReply::raw(500, QByteArrayLiteral("Internal Server Error"));
}

} // namespace

// The order of the checks decides which error a client sees: an unknown path gives 404 whatever
// the token, and a bad token gives 401 even when the Content-Type is wrong too. The admin check
// comes last because it reads the user store.
void RouteWrapper::dispatch(const QHttpServerRequest &httpRequest, QHttpServerResponder &&responder)
{
    // A request whose framing the connection's guard refused has had its
    // answer; the connection is closing.
    if (const auto *guard = ConnectionGuard::of(currentSocket()); guard && guard->hasRefused())
        return;

    QElapsedTimer clock;
    clock.start();

    ServerRequest request;
    request.method = httpRequest.method();
    request.url = httpRequest.url();
    request.path = request.url.path(QUrl::FullyEncoded);
    request.query = httpRequest.query();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    request.remoteAddress = httpRequest.remoteAddress();

    const bool head = request.method == QHttpServerRequest::Method::Head;
    // The request has come whole; its connection closes after the reply
    // when the client asked for that.
    AfterReply after;
    after.socket = currentSocket();
    after.guard = ConnectionGuard::of(currentSocket());
    if (after.guard)
        after.guard->requestReceived();
    after.close = ConnectionGuard::closeRequested(request.header("Connection"),
                                                  after.guard && after.guard->isHttp10());
    const QString logMethod = methodName(request.method);
    const QString logPath = request.path;
    auto sink = m_logSink;
    // Holds copies only, since LaterReply calls it after dispatch() has returned. A line reads
    // "[LocalServer] GET /api/items 200 12 ms".
    const auto logLine = [sink, logMethod, logPath](int status, qint64 ms) {
        // Method, path (no query), status and duration: nothing else.
        // Written into one buffer (every request logs a line); the path goes
        // in as it is, whatever "%" it holds.
        QString line;
        // The longest possible text, with both numbers at their lowest values, takes 36 characters
        // and the closing zero, so it is not cut and numbersSize is its true length.
        char numbers[48];
        const int numbersSize = std::snprintf(numbers, sizeof numbers, " %d %lld ms", status, qlonglong(ms));
        line.reserve(14 + logMethod.size() + 1 + logPath.size() + numbersSize);
        line.append(QLatin1String("[LocalServer] "));
        line.append(logMethod);
        line.append(QLatin1Char(' '));
        line.append(logPath);
        line.append(QLatin1String(numbers, numbersSize));
        if (sink) {
            sink(line);
        } else {
            // What qInfo().noquote() << line hands to the message handler,
            // without building a QDebug stream for every request.
            const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default");
            qt_message_output(QtInfoMsg, context, line);
        }
    };
    // For replies written before dispatch() returns. It refers to locals and to `responder`, so it
    // must not be stored, nor called once the responder has been moved into a LaterReply.
    const auto finish = [&](ServerReply reply) {
        const int status = reply.status;
        writeReply(responder, std::move(reply), head, after);
        logLine(status, clock.elapsed());
    };

    QHash<QString, QString> params;
    const Route *route = match(request, params);
    if (!route) {
        finish(ServerReply::raw(404, QByteArrayLiteral("Route not found")));
        return;
    }
    request.pathParams = params;
    const RouteOptions &options = route->options;

    // A body of exactly the limit passes.
    if (request.body.size() > bodyCap(*route, request.method)) {
        finish(ServerReply::error(options.errorStyle, 413, bodyTooLargeText()));
        return;
    }
    if (auto refused = checkToken(request, options)) {
        finish(*refused);
        return;
    }
    if (const auto tooLong = overlongQueryText(request)) {
        finish(ServerReply::error(options.errorStyle, 400, *tooLong));
        return;
    }
    RouteOptions::Body body = options.body;
    // Auto is resolved as in bodyCap(); the two must stay in step, or a request would get the size
    // limit of one kind of body and the Content-Type check of another.
    if (body == RouteOptions::Body::Auto)
        body = isWriteMethod(request.method) ? RouteOptions::Body::Json : RouteOptions::Body::None;
    // JsonExact takes the bare value only, so "application/json; charset=utf-8" fails here though
    // Json accepts it. It also applies to an empty body, which Json lets through without a
    // Content-Type.
    if (body == RouteOptions::Body::JsonExact && request.header("Content-Type") != "application/json") {
        finish(ServerReply::error(options.errorStyle, 400, contentTypeText()));
        return;
    }
    if (body == RouteOptions::Body::Json && !request.body.isEmpty() && !isJsonMediaType(request.header("Content-Type"))) {
        finish(ServerReply::error(options.errorStyle, 400, contentTypeText()));
        return;
    }
    if (options.requiresAdmin) {
        if (auto refused = requireAdmin(request, options.errorStyle)) {
            finish(*refused);
            return;
        }
    }

    // Named in the log of a handler's failure only.
    const auto what = [logMethod, logPath] { return logMethod + QLatin1Char(' ') + logPath; };
    // Turns an exception of the handler into a 500, so that it reaches neither QHttpServer nor the
    // queue's timer.
    const auto runSync = [what](const SyncRouteHandler &handler, const ServerRequest &request) {
        try {
            return handler(request);
        } catch (...) {
            return unhandledFailure(what());
        }
    };

    if (route->sync && options.queued) {
        // Answered on a later turn of the event loop.
        LaterReply later(std::move(responder), after, head, logLine, clock.elapsed());
        // The job owns its handler and request, because it runs after dispatch() has returned and
        // the locals here are gone.
        m_queued.push_back([handler = route->sync, request = std::move(request), later, runSync] {
            later.send(runSync(handler, request));
        });
        scheduleQueued();
        return;
    }
    if (route->sync) {
        finish(runSync(route->sync, request));
        return;
    }

    // A handler that waits: the reply is written when it is ready.
    LaterReply later(std::move(responder), after, head, logLine, clock.elapsed());
    // Captures nothing and takes its arguments by value: they then live in the coroutine's own
    // frame. Captures would belong to `run`, which is destroyed when dispatch() returns, while the
    // handler may still be waiting.
    auto run = [](AsyncRouteHandler handler, ServerRequest request, LaterReply later,
                  QString what) -> QCoro::Task<void> {
        ServerReply reply;
        try {
            reply = co_await handler(std::move(request));
        } catch (...) {
            reply = unhandledFailure(what);
        }
        later.send(std::move(reply));
    };
    detached(run(route->async, std::move(request), later, what()), QStringLiteral("[LocalServer] respuesta diferida"));
}

// Arms the timer for the next job and does nothing when the queue is empty or the timer is already
// running, so it may be called after each push.
void RouteWrapper::scheduleQueued()
{
    if (m_queued.empty())
        return;
    if (!m_queueTimer) {
        // A zero timer, not a posted call: timers are served after the
        // sockets that became readable while the previous read ran, so the
        // requests waiting there are answered (or queued behind this one)
        // before the next read starts.
        m_queueTimer = std::make_unique<QTimer>();
        m_queueTimer->setSingleShot(true);
        m_queueTimer->setInterval(0);
        QObject::connect(m_queueTimer.get(), &QTimer::timeout, m_queueTimer.get(), [this] { runQueued(); });
    }
    if (!m_queueTimer->isActive())
        m_queueTimer->start();
}

// Runs the oldest job only and then arms the timer again, so the event loop gets a turn between
// two queued reads.
void RouteWrapper::runQueued()
{
    if (m_queued.empty())
        return;
    // The job is taken off the queue before it runs, so the queue is already in order if a new
    // request is added during the job.
    const std::function<void()> job = std::move(m_queued.front());
    m_queued.pop_front();
    job();
    scheduleQueued();
}

// ---------------------------------------------------------------------------
// RouteGroup

QString RouteGroup::fullPath(const QString &path) const
{
    // With the prefix "/api/items", both "" and "/" give the prefix itself, and both "7" and "/7"
    // give "/api/items/7".
    if (path.isEmpty() || path == QStringLiteral("/"))
        return m_prefix;
    return m_prefix + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}
