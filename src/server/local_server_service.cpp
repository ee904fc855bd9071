/*
 * Runs an embedded HTTP server through its whole life: start on a port, answer routes, watch the
 * network, restart and stop. start() obtains the signing key, builds the routes once, opens the
 * listener, then launches the address lookup and the monitor timer. The timer calls
 * shouldRestart() and, when no network address is left, restartServer() stops the listener, waits
 * and starts again on the same port. The address functions all read through m_network, so the
 * source of addresses can be replaced. Coroutines guard themselves with a QPointer, because the
 * object may be destroyed while they are suspended.
 */
#include "local_server_service.h"

#include "auth_routes.h"
#include "core/coro_helpers.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "remote/credential_store.h"
#include "server_signing_key.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QHostInfo>
#include <QHttpServer>
#include <QNetworkInterface>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// A function-local static is built on first use, so installers can be added even while other
// source files initialise their statics. The list is shared by all service instances in the
// process.
QList<RouteInstaller> &globalInstallers()
{
    static QList<RouteInstaller> installers;
    return installers;
}

// Rejects the texts that stand for "no address", including the literal word "null", so that
// callers fall back to the interface list.
bool isUsableWifi(const QString &ip)
{
    return !ip.isEmpty() && ip != QStringLiteral("127.0.0.1") && ip != QStringLiteral("0.0.0.0")
        && ip != QStringLiteral("null");
}

// Writes `n` as `width` decimal digits at `to`.
void putDigits(char *to, int n, int width)
{
    // Fills from the right, so short numbers get leading zeros: n = 45 with width 3 writes '5',
    // '4', '0' backwards and leaves "045". Digits beyond the width are dropped, so callers must
    // pass values that fit.
    for (int i = width - 1; i >= 0; --i) {
        to[i] = char('0' + n % 10);
        n /= 10;
    }
}

QString localTimestamp()
{
    // ISO-8601 local time without zone designator, with milliseconds
    // ("yyyy-MM-ddTHH:mm:ss.zzz"). Every health probe asks for it: its digits
    // are written here rather than by QDateTime's format interpreter.
    const QDateTime now = QDateTime::currentDateTime();
    // Date and time come from the one reading above; two readings could straddle midnight and pair
    // the old day with the new hour.
    const QDate date = now.date();
    const QTime time = now.time();
    // Years outside 1 to 9999 do not fit the four-digit field, so they take the slower formatter.
    if (date.year() < 1 || date.year() > 9999)
        return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The separators are already in place and only the digits are overwritten. The offsets used
    // below (5, 8, 11, 14, 17, 20) are where each field starts in this template.
    char text[] = "0000-00-00T00:00:00.000";
    putDigits(text, date.year(), 4);
    putDigits(text + 5, date.month(), 2);
    putDigits(text + 8, date.day(), 2);
    putDigits(text + 11, time.hour(), 2);
    putDigits(text + 14, time.minute(), 2);
    putDigits(text + 17, time.second(), 2);
    putDigits(text + 20, time.msec(), 3);
    // Leaves out the terminating NUL: the array has 24 bytes, the text 23 characters.
    return QString::fromLatin1(text, qsizetype(sizeof text - 1));
}

} // namespace

LocalServerService::NetworkSource LocalServerService::NetworkSource::system()
{
    NetworkSource source;
    // Qt offers no Wi-Fi address query: the interface list decides.
    source.wifiAddress = [] { return QString(); };
    source.interfaceAddresses = [] {
        QStringList addresses;
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const auto &iface : interfaces) {
            const auto flags = iface.flags();
            // Interfaces that are down or loopback are skipped whole; below, link-local addresses
            // (169.254.x.x) are skipped too. A machine holding nothing else therefore counts as
            // having no network and makes the monitor restart the server.
            if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            for (const auto &entry : iface.addressEntries()) {
                const QHostAddress ip = entry.ip();
                if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                    continue;
                addresses.append(ip.toString());
            }
        }
        return addresses;
    };
    // An empty name is turned into an exception, which getDeviceHostname() catches, logs and
    // replaces with its fixed name.
    source.hostName = [] {
        const QString name = QHostInfo::localHostName();
        if (name.isEmpty())
            throw std::runtime_error("nombre de equipo vacío");
        return name;
    };
    return source;
}

// m_requestedPort is what startServer() asks for; m_port becomes the port really bound once
// start() succeeds.
LocalServerService::LocalServerService(quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_requestedPort(port)
    , m_network(NetworkSource::system())
{
}

LocalServerService::~LocalServerService()
{
    stop();
}

std::shared_ptr<Logger> LocalServerService::logger() const
{
    return Logger::shared();
}

// Installers run only when the route table is first built, so they must be added before the first
// start; a restart reuses the existing table.
void LocalServerService::addRoutes(RouteInstaller installer)
{
    m_installers.append(std::move(installer));
}

void LocalServerService::addGlobalRouteInstaller(RouteInstaller installer)
{
    globalInstallers().append(std::move(installer));
}

// Empties the list for tables built later; routes already registered in a service stay there.
void LocalServerService::clearGlobalRouteInstallers()
{
    globalInstallers().clear();
}

// ---------------------------------------------------------------------------
// Life cycle

QCoro::Task<void> LocalServerService::startServer()
{
    co_await start(m_requestedPort);
}

// Returns true when the server is running, including when it already was, and false when another
// start is in progress, when starting fails or when the object is destroyed meanwhile. Failures
// are logged, not thrown to the caller.
QCoro::Task<bool> LocalServerService::start(quint16 port)
{
    if (m_server)
        co_return true;
    if (m_starting)
        co_return false;
    // Set before the first suspension, so a second call arriving while the key loads cannot open
    // another listener.
    m_starting = true;
    m_requestedPort = port;
    QPointer<LocalServerService> self(this);
    try {
        // The key is loaded once and kept across restarts. m_credentials, when set, replaces the
        // shared credential store.
        if (m_routes.signingKey().isEmpty()) {
            auto backend = m_credentials ? m_credentials : CredentialStore::shared()->backend();
            const QByteArray key = co_await ServerSigningKey::loadOrCreate(backend);
            if (!self)
                co_return false;
            m_routes.setSigningKey(key);
        }
        // Registers routes only on the first start; a restart would otherwise add every route a
        // second time.
        if (m_routes.isEmpty())
            configureRoutes();

        auto server = std::make_unique<QHttpServer>();
        m_routes.install(*server);
        auto *tcp = new GuardedTcpServer(m_connectionLimits, server.get());
        // A plain pointer is enough because the listener goes away with the server, and the
        // destructor stops the server before m_routes is destroyed.
        const RouteWrapper *routes = &m_routes;
        tcp->setBodyRules([routes](const QByteArray &method, const QByteArray &target) {
            return routes->bodyRuleFor(method, target);
        });
        // Until this succeeds the server is held only by the local unique_ptr, so the throw below
        // destroys it and the members still say "stopped".
        if (!tcp->listenWithBacklog(m_listenAddress, port, ListenBacklog)) {
            const QString why = tcp->listenError().isEmpty()
                ? QStringLiteral("no se pudo escuchar en el puerto %1").arg(port)
                : tcp->listenError();
            throw std::runtime_error(why.toStdString());
        }
        server->bind(tcp);
        // Asks the socket for its real port: with port 0 the system picks a free one, and URLs and
        // restarts need that number.
        const quint16 bound = tcp->serverPort();
        m_port = bound;
        m_server = std::move(server);
        m_tcp = tcp;
        m_starting = false;
        Q_EMIT runningChanged();
        logger()->info(QStringLiteral("[LocalServer] Servidor iniciado en el puerto %1 (hasta %2 conexiones a la vez)")
                           .arg(m_port)
                           .arg(tcp->totalCap()));

        co_await printNetworkInfo();
        if (!self)
            co_return false;
        // Runs detached because its retries may take several delays, and start() should not wait
        // for them.
        detached(resolveServerIp(), QStringLiteral("[LocalServer] resolución de IP"));
        monitorNetworkAndRestart();
        co_return true;
    } catch (...) {
        const QString why = Logger::describeCurrentException();
        if (self) {
            m_starting = false;
            // An exception after m_server was set, for instance in the steps after listening,
            // takes the server down again. m_tcp is cleared first because it points at an object
            // the server owns.
            if (m_server) {
                m_tcp = nullptr;
                m_server.reset();
                Q_EMIT runningChanged();
            }
        }
        logger()->error(QStringLiteral("Error al iniciar el servidor: ") + why);
        co_return false;
    }
}

// May be called at any time, also when nothing is running: each half acts only if its object
// exists, so runningChanged is emitted only for a real stop.
void LocalServerService::stop()
{
    if (m_monitorTimer) {
        m_monitorTimer->stop();
        // Deleted later rather than at once, because a restart reaches this line from inside the
        // timer's own timeout handler.
        m_monitorTimer->deleteLater();
        m_monitorTimer = nullptr;
    }
    if (m_server) {
        // Closing the listening sockets and the connections happens in the destructor.
        m_tcp = nullptr;
        m_server.reset();
        Q_EMIT runningChanged();
        logger()->info(QStringLiteral("[LocalServer] Servidor detenido"));
    }
}

// Like the two counters below, reads 0 while no listener exists.
int LocalServerService::openConnections() const
{
    return m_tcp ? m_tcp->openConnections() : 0;
}

qint64 LocalServerService::requestRoomInUse() const
{
    return m_tcp ? m_tcp->requestRoomInUse() : 0;
}

qint64 LocalServerService::unsentReplyBytes() const
{
    return m_tcp ? m_tcp->unsentReplyBytes() : 0;
}

// QCoro tasks begin running when called and nothing here suspends, so the server is already down
// when the call returns.
QCoro::Task<void> LocalServerService::stopServer()
{
    stop();
    co_return;
}

void LocalServerService::onClose()
{
    stop();
}

// ---------------------------------------------------------------------------
// Routes

ServerReply LocalServerService::healthReply() const
{
    // {"port", "service", "status", "timestamp"}: the JSON of that map,
    // written member by member (the probe is the route asked most often).
    Json::ObjectWriter body;
    // Members are added in alphabetical order, the order in which a QVariantMap would list them; a
    // new member has to be placed accordingly to keep that equivalence.
    body.add(QStringLiteral("port"), qlonglong(m_port));
    body.add(QStringLiteral("service"), QString::fromLatin1(ServiceId));
    body.add(QStringLiteral("status"), QStringLiteral("ok"));
    body.add(QStringLiteral("timestamp"), localTimestamp());
    return ServerReply::jsonText(body.finish());
}

QVariantMap LocalServerService::infoBody()
{
    return {
        {QStringLiteral("status"), QStringLiteral("running")},
        {QStringLiteral("port"), qlonglong(m_port)},
        {QStringLiteral("available_ips"), QVariant(getAvailableIps())},
        {QStringLiteral("service_name"), QStringLiteral("Zorvane POS Server")},
        {QStringLiteral("hostname"), getDeviceHostname()},
    };
}

// Registers the two open routes first, then the login routes, the process-wide installers and
// finally this instance's own. The handlers hold a QPointer and answer 503 if the service is gone.
void LocalServerService::configureRoutes()
{
    RouteOptions open;
    open.requiresToken = false;
    open.body = RouteOptions::Body::None;
    QPointer<LocalServerService> self(this);
    m_routes.registerRoute(
        QHttpServerRequest::Method::Get, QStringLiteral("/api/health"),
        SyncRouteHandler([self](const ServerRequest &) {
            return self ? self->healthReply() : ServerReply::plainError(503, QStringLiteral("detenido"));
        }),
        open);
    m_routes.registerRoute(
        QHttpServerRequest::Method::Get, QStringLiteral("/api/server/info"),
        SyncRouteHandler([self](const ServerRequest &) {
            return self ? ServerReply::json(self->infoBody()) : ServerReply::plainError(503, QStringLiteral("detenido"));
        }),
        open);

    AuthRoutes::registerRoutes(m_routes, m_loginSettings);

    for (const auto &installer : globalInstallers())
        installer(m_routes);
    for (const auto &installer : std::as_const(m_installers))
        installer(m_routes);
}

// ---------------------------------------------------------------------------
// Addresses

void LocalServerService::setServerIp(const QString &ip)
{
    if (m_serverIp == ip)
        return;
    m_serverIp = ip;
    Q_EMIT serverIpChanged();
}

// Prefers the Wi-Fi address, then the first interface address that is neither 127.x nor 0.0.0.0.
// "localhost" is the answer for "none found" and for a failed lookup, and callers compare against
// it.
QString LocalServerService::getDeviceIp()
{
    try {
        const QString wifi = m_network.wifiAddress ? m_network.wifiAddress() : QString();
        if (isUsableWifi(wifi))
            return wifi;
        const QStringList addresses = m_network.interfaceAddresses ? m_network.interfaceAddresses() : QStringList();
        for (const QString &ip : addresses) {
            if (!ip.startsWith(QStringLiteral("127.")) && ip != QStringLiteral("0.0.0.0"))
                return ip;
        }
    } catch (...) {
        logger()->error(QStringLiteral("Error al detectar IP del dispositivo: ") + Logger::describeCurrentException());
    }
    return QStringLiteral("localhost");
}

QString LocalServerService::getDeviceHostname()
{
    try {
        if (m_network.hostName)
            return m_network.hostName();
    } catch (...) {
        logger()->error(QStringLiteral("Error al obtener el hostname del dispositivo: ")
                        + Logger::describeCurrentException());
    }
    return QStringLiteral("zorvane-pos-server");
}

QStringList LocalServerService::getAvailableIps()
{
    const QString suffix = QStringLiteral(":") + QString::number(m_port);
    QStringList urls{QStringLiteral("http://localhost") + suffix, QStringLiteral("http://127.0.0.1") + suffix};
    try {
        QString wifi = m_network.wifiAddress ? m_network.wifiAddress() : QString();
        if (wifi == QStringLiteral("null"))
            wifi.clear();
        const bool hasWifi = !wifi.isEmpty() && wifi != QStringLiteral("127.0.0.1") && wifi != QStringLiteral("0.0.0.0");
        if (hasWifi)
            urls.append(QStringLiteral("http://") + wifi + suffix);
        const QStringList addresses = m_network.interfaceAddresses ? m_network.interfaceAddresses() : QStringList();
        for (const QString &ip : addresses) {
            if (ip.startsWith(QStringLiteral("127.")) || ip == QStringLiteral("0.0.0.0") || (hasWifi && ip == wifi))
                continue;
            const QString url = QStringLiteral("http://") + ip + suffix;
            if (!urls.contains(url))
                urls.append(url);
        }
    } catch (...) {
        logger()->error(QStringLiteral("Error al obtener información de red: ") + Logger::describeCurrentException());
    }
    return urls;
}

QString LocalServerService::getServerDomain()
{
    if (!m_server)
        return QStringLiteral("localhost");
    // Still unresolved, so look now instead of waiting for the next attempt of resolveServerIp().
    // An address already found is returned without a new lookup.
    if (m_serverIp == QStringLiteral("localhost")) {
        const QString ip = getDeviceIp();
        if (ip != QStringLiteral("localhost"))
            setServerIp(ip);
    }
    return m_serverIp;
}

QCoro::Task<void> LocalServerService::resolveServerIp()
{
    QPointer<LocalServerService> self(this);
    // The first attempt is immediate and the other five each wait m_resolveDelay before looking,
    // so giving up takes five delays.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        if (attempt > 1) {
            co_await QCoro::sleepFor(m_resolveDelay);
            if (!self)
                co_return;
        }
        try {
            const QString ip = getDeviceIp();
            if (ip != QStringLiteral("localhost")) {
                setServerIp(ip);
                logger()->info(QStringLiteral("Servidor IP resuelta: ") + ip);
                co_return;
            }
        } catch (...) {
            logger()->error(QStringLiteral("IP resolve intento %1 falló: ").arg(attempt)
                            + Logger::describeCurrentException());
        }
    }
    logger()->warning(QStringLiteral("No se pudo resolver IP real del servidor, usando localhost"));
}

// The results are discarded; the calls only bring a failing address source into the log at start.
// Exceptions end here, since in start() they would shut down the server just opened.
QCoro::Task<void> LocalServerService::printNetworkInfo()
{
    try {
        // Read only; nothing is written.
        if (m_network.wifiAddress)
            (void)m_network.wifiAddress();
        if (m_network.interfaceAddresses)
            (void)m_network.interfaceAddresses();
    } catch (...) {
        logger()->error(QStringLiteral("Error al obtener información de red: ") + Logger::describeCurrentException());
    }
    co_return;
}

// ---------------------------------------------------------------------------
// Network monitor

void LocalServerService::monitorNetworkAndRestart()
{
    // Replaces an existing timer, so repeated calls never leave two monitors ticking.
    if (m_monitorTimer) {
        m_monitorTimer->stop();
        m_monitorTimer->deleteLater();
    }
    m_monitorTimer = new QTimer(this);
    m_monitorTimer->setInterval(m_monitorInterval);
    connect(m_monitorTimer, &QTimer::timeout, this, [this] {
        // Ignores ticks while the server is down or a restart is under way, so one loss of network
        // does not launch overlapping restarts.
        if (!m_server || m_restarting)
            return;
        if (shouldRestart())
            detached(restartServer(), QStringLiteral("[LocalServer] reinicio"));
    });
    m_monitorTimer->start();
}

bool LocalServerService::shouldRestart()
{
    if (!m_server)
        return false;
    const QStringList urls = getAvailableIps();
    for (const QString &url : urls) {
        if (!url.contains(QStringLiteral("localhost")) && !url.contains(QStringLiteral("127.0.0.1")))
            return false;
    }
    return true;
}

QCoro::Task<void> LocalServerService::restartServer()
{
    QPointer<LocalServerService> self(this);
    m_restarting = true;
    logger()->warning(QStringLiteral("[LocalServer] Sin dirección de red: reiniciando el servidor"));
    co_await stopServer();
    // Forgets the old address, because getServerDomain() looks again only while the value is
    // "localhost".
    setServerIp(QStringLiteral("localhost"));
    co_await QCoro::sleepFor(m_restartDelay);
    if (!self)
        co_return;
    // Cleared before start(), which creates a new monitor timer whose ticks this flag would
    // otherwise block.
    m_restarting = false;
    // The port the server had: an ephemeral port is not traded for another.
    co_await start(m_port);
}
