#include "route_wrapper.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "connectivity_service.h"
#include "jwt.h"
#include "local/sql.h"
#include "local/user_local_data_source.h"
#include "sync_service.h"

#include <QDebug>
#include <QTimer>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QHttpServerRouterRule>
#include <QPointer>
#include <QTcpSocket>

#include <exception>

// ---------------------------------------------------------------------------
// ServerRequest

QByteArray ServerRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool ServerRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ServerRequest::queryValue(const QString &name) const
{
    if (!query.hasQueryItem(name))
        return QString();
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// ---------------------------------------------------------------------------
// ServerReply

namespace {

const QByteArray ContentType = QByteArrayLiteral("Content-Type");

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

ServerReply ServerReply::json(const QVariant &value, int status)
{
    ServerReply reply;
    reply.status = status;
    reply.body = Json::encode(value);
    reply.headers.append({ContentType, QByteArrayLiteral("application/json")});
    return reply;
}

ServerReply ServerReply::plainError(int status, const QString &text)
{
    ServerReply reply;
    reply.status = status;
    reply.body = Json::encode(QVariantMap{{QStringLiteral("error"), text}});
    return reply;
}

ServerReply ServerReply::envelopeError(int status, const QString &text)
{
    return json(QVariantMap{{QStringLiteral("data"), QString(QLatin1String(""))},
                            {QStringLiteral("success"), false},
                            {QStringLiteral("message"), text}},
                status);
}

ServerReply ServerReply::envelope(const QVariant &data, const QString &message, int status)
{
    return json(QVariantMap{{QStringLiteral("data"), data},
                            {QStringLiteral("success"), true},
                            {QStringLiteral("message"), message}},
                status);
}

ServerReply ServerReply::error(ErrorStyle style, int status, const QString &text)
{
    return style == ErrorStyle::Envelope ? envelopeError(status, text) : plainError(status, text);
}

ServerReply ServerReply::raw(int status, const QByteArray &body)
{
    ServerReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

ServerReply &ServerReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

QByteArray ServerReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Route patterns

struct RouteWrapper::Route {
    QHttpServerRequest::Methods methods;
    QString pattern;
    QRegularExpression regex;
    QStringList paramNames;
    SyncRouteHandler sync;
    AsyncRouteHandler async;
    RouteOptions options;
};

namespace {

// "/api/items/<id>" -> ^/api/items/([^/]+)$ ; "<name|regex>" keeps the regex.
QRegularExpression compilePattern(const QString &pattern, QStringList &names)
{
    static const QRegularExpression placeholder(QStringLiteral("<([A-Za-z_][A-Za-z0-9_]*)(?:\\|([^>]*))?>"));
    QString regex = QStringLiteral("^");
    qsizetype last = 0;
    auto it = placeholder.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        regex += QRegularExpression::escape(pattern.mid(last, m.capturedStart() - last));
        names.append(m.captured(1));
        const QString custom = m.captured(2);
        regex += QStringLiteral("(") + (custom.isEmpty() ? QStringLiteral("[^/]+") : custom) + QStringLiteral(")");
        last = m.capturedEnd();
    }
    regex += QRegularExpression::escape(pattern.mid(last));
    regex += QStringLiteral("$");
    return QRegularExpression(regex);
}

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
    static QPointer<QTcpSocket> socket;
    return socket;
}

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

bool isWriteMethod(QHttpServerRequest::Method method)
{
    return method == QHttpServerRequest::Method::Post || method == QHttpServerRequest::Method::Put
        || method == QHttpServerRequest::Method::Patch;
}

// "application/json", any case, optionally followed by parameters.
bool isJsonMediaType(const QByteArray &value)
{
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

RouteWrapper::~RouteWrapper()
{
    *m_alive = false;
}

void RouteWrapper::registerRoute(QHttpServerRequest::Methods methods, const QString &path, SyncRouteHandler handler,
                                 RouteOptions options)
{
    auto route = std::make_shared<Route>();
    route->methods = methods;
    route->pattern = normalisedPattern(path);
    route->regex = compilePattern(route->pattern, route->paramNames);
    route->sync = std::move(handler);
    route->options = options;
    m_routes.append(route);
}

void RouteWrapper::registerRoute(QHttpServerRequest::Methods methods, const QString &path, AsyncRouteHandler handler,
                                 RouteOptions options)
{
    auto route = std::make_shared<Route>();
    route->methods = methods;
    route->pattern = normalisedPattern(path);
    route->regex = compilePattern(route->pattern, route->paramNames);
    route->async = std::move(handler);
    route->options = options;
    m_routes.append(route);
}

bool RouteWrapper::isEmpty() const
{
    return m_routes.isEmpty();
}

int RouteWrapper::routeCount() const
{
    return int(m_routes.size());
}

void RouteWrapper::setRequestLogSink(std::function<void(const QString &)> sink)
{
    m_logSink = std::move(sink);
}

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

void RouteWrapper::install(QHttpServer &server)
{
    std::weak_ptr<bool> alive = m_alive;
    server.route<CatchAllRule>([this, alive](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        if (alive.expired() || !*alive.lock())
            return;
        dispatch(request, std::move(responder));
    });
}

const RouteWrapper::Route *RouteWrapper::match(const ServerRequest &request, QHash<QString, QString> &params) const
{
    QString path = request.path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QHttpServerRequest::Method method = request.method;
    for (const auto &route : m_routes) {
        const bool methodOk = route->methods.testFlag(method)
            || (method == QHttpServerRequest::Method::Head && route->methods.testFlag(QHttpServerRequest::Method::Get));
        if (!methodOk)
            continue;
        const auto m = route->regex.match(path);
        if (!m.hasMatch())
            continue;
        for (int i = 0; i < route->paramNames.size(); ++i)
            params.insert(route->paramNames.at(i), m.captured(i + 1));
        return route.get();
    }
    return nullptr;
}

std::optional<ServerReply> RouteWrapper::checkToken(ServerRequest &request, const RouteOptions &options) const
{
    if (!options.requiresToken && !options.requiresAdmin)
        return std::nullopt;
    const auto fail = [&] { return ServerReply::error(options.errorStyle, 401, invalidTokenText()); };
    if (m_signingKey.isEmpty())
        return fail();
    const QByteArray authorization = request.header("Authorization").trimmed();
    if (authorization.size() <= 7 || authorization.left(7).toLower() != "bearer ")
        return fail();
    const QString token = QString::fromLatin1(authorization.mid(7).trimmed());
    Jwt::VerifyOptions verify;
    verify.issuer = LocalServerTokenIssuer;
    const auto result = Jwt::verify(token, m_signingKey, verify);
    if (!result.ok())
        return fail();
    request.claims = result.claims;
    return std::nullopt;
}

bool RouteWrapper::isAdministrator(const QVariantMap &claims)
{
    bool ok = false;
    const qint64 remoteId = claims.value(QStringLiteral("id")).toString().toLongLong(&ok);
    if (!ok || remoteId <= 0)
        return false;
    if (!Container::isRegistered<UserLocalDataSource>())
        return false;
    const auto users = Container::find<UserLocalDataSource>();
    const auto user = users->getUserWithRelations(remoteId); // active users only
    return user && user->type.toLower() == QStringLiteral("admin");
}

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

// The body sent for a reply and the content-type rule: a JSON reply says
// "; charset=utf-8" when its text is not plain ASCII; a reply without a
// content type gets "application/octet-stream; charset=utf-8" then.
void finaliseContentType(ServerReply &reply)
{
    const QByteArray type = reply.header(ContentType);
    if (isAscii(reply.body))
        return;
    if (type.isEmpty())
        reply.withHeader(ContentType, QByteArrayLiteral("application/octet-stream; charset=utf-8"));
    else if (!type.contains("charset") && (type.startsWith("text/") || type.startsWith("application/json")))
        reply.withHeader(ContentType, type + QByteArrayLiteral("; charset=utf-8"));
}

void writeReply(QHttpServerResponder &responder, ServerReply reply, bool head)
{
    finaliseContentType(reply);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        responder.writeHeader(name, value);
    }
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
    // writeBody ends the header block too: a HEAD reply writes an empty body.
    responder.writeBody(head ? QByteArray() : reply.body);
}

struct Pending {
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    explicit Pending(QHttpServerResponder &&r, QTcpSocket *s) : responder(std::move(r)), socket(s) {}
};

} // namespace

void RouteWrapper::dispatch(const QHttpServerRequest &httpRequest, QHttpServerResponder &&responder)
{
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
    const QString logMethod = methodName(request.method);
    const QString logPath = request.path;
    auto sink = m_logSink;
    const auto logLine = [sink, logMethod, logPath](int status, qint64 ms) {
        // Method, path (no query), status and duration: nothing else.
        const QString line = QStringLiteral("[LocalServer] %1 %2 %3 %4 ms").arg(logMethod, logPath).arg(status).arg(ms);
        if (sink)
            sink(line);
        else
            qInfo().noquote() << line;
    };
    const auto finish = [&](ServerReply reply) {
        const int status = reply.status;
        writeReply(responder, std::move(reply), head);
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

    const qint64 cap = options.maxBodyBytes > 0 ? options.maxBodyBytes : m_defaultMaxBody;
    if (request.body.size() > cap) {
        finish(ServerReply::error(options.errorStyle, 413, bodyTooLargeText()));
        return;
    }
    if (auto refused = checkToken(request, options)) {
        finish(*refused);
        return;
    }
    RouteOptions::Body body = options.body;
    if (body == RouteOptions::Body::Auto)
        body = isWriteMethod(request.method) ? RouteOptions::Body::Json : RouteOptions::Body::None;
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

    const auto runSync = [logMethod, logPath](const SyncRouteHandler &handler, const ServerRequest &request) {
        try {
            return handler(request);
        } catch (...) {
            Logger::shared()->error(QStringLiteral("[LocalServer] Error no controlado en %1 %2").arg(logMethod, logPath),
                                    Logger::describeCurrentException());
            return ServerReply::raw(500, QByteArrayLiteral("Internal Server Error"));
        }
    };

    if (route->sync && options.queued) {
        // Answered on a later turn; the reply is written unless the client
        // has gone away in the meantime.
        auto pending = std::make_shared<Pending>(std::move(responder), currentSocket().data());
        const qint64 started = clock.elapsed();
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_queued.push_back([handler = route->sync, request = std::move(request), pending, head, logLine, started,
                            timer, runSync] {
            ServerReply reply = runSync(handler, request);
            const int status = reply.status;
            if (pending->socket && pending->socket->state() == QAbstractSocket::ConnectedState)
                writeReply(pending->responder, std::move(reply), head);
            logLine(status, started + timer->elapsed());
        });
        scheduleQueued();
        return;
    }
    if (route->sync) {
        finish(runSync(route->sync, request));
        return;
    }

    // A handler that waits: the reply is written when it is ready, unless
    // the client has gone away in the meantime.
    auto pending = std::make_shared<Pending>(std::move(responder), currentSocket().data());
    const qint64 started = clock.elapsed();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const AsyncRouteHandler handler = route->async;
    auto run = [](AsyncRouteHandler handler, ServerRequest request, std::shared_ptr<Pending> pending, bool head,
                  std::function<void(int, qint64)> logLine, std::shared_ptr<QElapsedTimer> timer, qint64 started,
                  QString what) -> QCoro::Task<void> {
        ServerReply reply;
        try {
            reply = co_await handler(std::move(request));
        } catch (...) {
            Logger::shared()->error(QStringLiteral("[LocalServer] Error no controlado en %1").arg(what),
                                    Logger::describeCurrentException());
            reply = ServerReply::raw(500, QByteArrayLiteral("Internal Server Error"));
        }
        const int status = reply.status;
        if (pending->socket && pending->socket->state() == QAbstractSocket::ConnectedState)
            writeReply(pending->responder, std::move(reply), head);
        logLine(status, started + timer->elapsed());
    };
    detached(run(handler, std::move(request), pending, head, logLine, timer, started, logMethod + QLatin1Char(' ') + logPath),
             QStringLiteral("[LocalServer] respuesta diferida"));
}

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

void RouteWrapper::runQueued()
{
    if (m_queued.empty())
        return;
    const std::function<void()> job = std::move(m_queued.front());
    m_queued.pop_front();
    job();
    scheduleQueued();
}

// ---------------------------------------------------------------------------
// RouteGroup

QString RouteGroup::fullPath(const QString &path) const
{
    if (path.isEmpty() || path == QStringLiteral("/"))
        return m_prefix;
    return m_prefix + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

// ---------------------------------------------------------------------------
// RouteHelpers

qint64 RouteHelpers::pathId(const ServerRequest &request, const QString &name)
{
    bool ok = false;
    const qint64 id = request.pathParam(name).toLongLong(&ok);
    return ok ? id : 0;
}

RouteHelpers::ListParams RouteHelpers::readListParams(const ServerRequest &request, const QStringList &columns)
{
    const auto number = [&](const QString &upper, const QString &lower, int fallback) {
        QString text = request.queryValue(upper);
        if (text.isNull())
            text = request.queryValue(lower);
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok ? value : fallback;
    };
    ListParams params;
    params.page = number(QStringLiteral("Page"), QStringLiteral("page"), 1);
    params.pageSize = number(QStringLiteral("PageSize"), QStringLiteral("pageSize"), 10);
    if (params.pageSize <= 0)
        throw std::invalid_argument("el tamaño de página debe ser mayor que 0");
    params.page = std::max(params.page, 1);
    params.pageSize = std::min(params.pageSize, MaxPageSize);
    params.search = request.queryValue(QStringLiteral("value"));
    const QString column = request.queryValue(QStringLiteral("column"));
    params.orderBy = !column.isEmpty() && columns.contains(column) ? column + QStringLiteral(" ASC")
                                                                   : QStringLiteral("created_at DESC");
    return params;
}

RouteHelpers::ListParams RouteHelpers::readTableListParams(const ServerRequest &request, const QString &table)
{
    const QString column = request.queryValue(QStringLiteral("column"));
    const bool known = !column.isEmpty() && Sql::isColumn(table, column);
    return readListParams(request, known ? QStringList{column} : QStringList{});
}

QString RouteHelpers::pageUrl(const ServerRequest &request, int page, int pageSize)
{
    auto items = request.query.queryItems(QUrl::FullyDecoded);
    const auto set = [&items](const QString &key, const QString &value) {
        for (auto &item : items) {
            if (item.first == key) {
                item.second = value;
                return;
            }
        }
        items.append({key, value});
    };
    set(QStringLiteral("Page"), QString::number(page));
    set(QStringLiteral("PageSize"), QString::number(pageSize));
    QStringList parts;
    for (const auto &[key, value] : std::as_const(items))
        parts.append(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value, "!*'()")));

    const QUrl &url = request.url;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme();
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    const int defaultPort = scheme == QStringLiteral("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin + request.path + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

QVariantMap RouteHelpers::pageMetadata(const ServerRequest &request, qint64 totalCount, int pageSize, int currentPage,
                                       bool totalAmount, const std::optional<QVariantMap> &appliedFilters)
{
    // A negative size would reach the data source as "LIMIT -n", which
    // SQLite reads as no limit at all.
    if (pageSize <= 0)
        throw std::invalid_argument("el tamaño de página debe ser mayor que 0");
    const qint64 totalPages = totalCount == 0 ? 0 : (totalCount + pageSize - 1) / pageSize;
    const bool hasNext = currentPage < totalPages;
    const bool hasPrevious = currentPage > 1;
    QVariantMap meta{
        {QStringLiteral("totalCount"), totalCount},
        {QStringLiteral("pageSize"), qlonglong(pageSize)},
        {QStringLiteral("currentPage"), qlonglong(currentPage)},
        {QStringLiteral("totalPages"), totalPages},
        {QStringLiteral("hasNextPage"), hasNext},
        {QStringLiteral("hasPreviousPage"), hasPrevious},
        {QStringLiteral("nextPageUrl"), hasNext ? QVariant(pageUrl(request, currentPage + 1, pageSize)) : QVariant()},
        {QStringLiteral("previousPageUrl"),
         hasPrevious ? QVariant(pageUrl(request, currentPage - 1, pageSize)) : QVariant()},
    };
    if (totalAmount)
        meta.insert(QStringLiteral("totalAmount"), 0.0);
    if (appliedFilters)
        meta.insert(QStringLiteral("appliedFilters"), *appliedFilters);
    return meta;
}

ServerReply RouteHelpers::listReply(const QVariantList &records, const QVariantMap &meta)
{
    ServerReply reply = ServerReply::json(QVariantMap{{QStringLiteral("data"), records}, {QStringLiteral("meta"), meta}});
    reply.withHeader(QByteArrayLiteral("X-Pagination"), Json::encode(meta));
    return reply;
}

QString RouteHelpers::unavailableText()
{
    return QStringLiteral("Endpoint no disponible en modo Cliente");
}

bool RouteHelpers::hasObject(const QVariantMap &body, const QString &key)
{
    return body.value(key).typeId() == QMetaType::QVariantMap;
}

void RouteHelpers::addRangeFilter(QVariantMap &filters, const ServerRequest &request, const QString &key,
                                  const QString &startName, const QString &endName)
{
    const QString start = request.queryValue(startName);
    const QString end = request.queryValue(endName);
    if (start.isNull() && end.isNull())
        return;
    filters.insert(key, QVariantMap{{QStringLiteral("start"), start.isNull() ? QVariant() : QVariant(start)},
                                    {QStringLiteral("end"), end.isNull() ? QVariant() : QVariant(end)}});
}

QVariantMap RouteHelpers::readJsonObject(const ServerRequest &request)
{
    if (request.body.trimmed().isEmpty())
        throw std::runtime_error("El cuerpo de la solicitud está vacío");
    QVariant value;
    try {
        value = Json::decode(request.body);
    } catch (const std::exception &) {
        throw std::runtime_error("El cuerpo de la solicitud no es JSON válido");
    }
    if (value.typeId() != QMetaType::QVariantMap)
        throw std::runtime_error("El cuerpo de la solicitud no es un objeto JSON");
    return value.toMap();
}

void RouteHelpers::addUnavailableRoutes(RouteWrapper &wrapper, const QString &prefix, const QStringList &getPaths,
                                        const QStringList &putPaths, const QString &text, bool everyMethod)
{
    RouteGroup group(wrapper, prefix);
    const SyncRouteHandler handler = [text](const ServerRequest &) { return ServerReply::plainError(404, text); };
    RouteOptions options;
    options.body = RouteOptions::Body::None;
    if (everyMethod) {
        group.add(QHttpServerRequest::Method::AnyKnown, QStringLiteral("/<rest|.*>"), handler, options);
        group.add(QHttpServerRequest::Method::AnyKnown, QStringLiteral("/"), handler, options);
        return;
    }
    for (const QString &path : getPaths)
        group.add(QHttpServerRequest::Method::Get, path, handler, options);
    for (const QString &path : putPaths)
        group.add(QHttpServerRequest::Method::Put, path, handler, options);
}

QCoro::Task<void> RouteHelpers::runBackgroundSync(int model)
{
    try {
        if (!Container::isRegistered<ConnectivityService>() || !Container::isRegistered<SyncService>())
            co_return;
        if (!Container::find<ConnectivityService>()->isConnected())
            co_return;
        const auto sync = Container::find<SyncService>();
        // Named before the wait: GCC 12 may destroy a by-value argument of a
        // coroutine called inside a co_await expression twice.
        const SyncService::Options options =
            SyncService::Options::forModel(static_cast<SyncService::Model>(model), QString());
        QCoro::Task<void> running = sync->startFullBackgroundSync(options);
        co_await std::move(running);
    } catch (const std::exception &e) {
        Logger::shared()->error(QStringLiteral("Error en sincronización en segundo plano: ") +
                                QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void RouteHelpers::startBackgroundSync(int model)
{
    detached(runBackgroundSync(model), QStringLiteral("sincronización en segundo plano"));
}
