#pragma once

#include "auth_routes.h"
#include "connection_guard.h"
#include "route_wrapper.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class CredentialBackend;
class Logger;
class QHttpServer;
class QTimer;

// Adds one resource's routes to the route table (one per route file).
using RouteInstaller = std::function<void(RouteWrapper &)>;

// The HTTP server that a desktop in server mode offers to the shop's client
// devices: port 8080 of every IPv4 interface in the product (any port and
// 127.0.0.1 in tests). Every request passes our RouteWrapper (request log,
// access-token check, body rules); the table holds the health probe, the
// server information, login and the routes of every installed resource.
//
// While running it learns the LAN address clients reach it by, and checks
// the network every 10 seconds: when the machine has no address but the
// loopback, the server is restarted.
class LocalServerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serverIp READ serverIp NOTIFY serverIpChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static constexpr quint16 DefaultPort = 8080;
    // Connections the system keeps waiting to be accepted (it may lower it
    // to its own maximum, net.core.somaxconn on Linux): under a burst of
    // connections a device's attempt waits here rather than being dropped
    // and tried again a second later.
    static constexpr int ListenBacklog = 4096;

    // What the service asks of the platform about the network (injectable).
    struct NetworkSource {
        // The Wi-Fi IPv4 address; empty when the platform offers none.
        std::function<QString()> wifiAddress;
        // The IPv4 addresses of the interfaces, loopback and link-local
        // excluded, in interface order.
        std::function<QStringList()> interfaceAddresses;
        // The machine's host name; may throw.
        std::function<QString()> hostName;
        static NetworkSource system();
    };

    explicit LocalServerService(quint16 port = DefaultPort, QObject *parent = nullptr);
    ~LocalServerService() override;

    // --- life cycle
    // Starts on the port given at construction; never fails (failures are logged).
    QCoro::Task<void> startServer();
    // Starts on `port` (0: any free port); true when listening.
    QCoro::Task<bool> start(quint16 port);
    QCoro::Task<void> stopServer();
    void stop();
    // The container's close hook: stops without waiting.
    void onClose();
    bool isRunning() const { return m_server != nullptr; }
    // Client connections open now (0 while stopped), the bytes of the room
    // for larger requests they hold, and the reply bytes they hold that
    // their clients have not taken.
    int openConnections() const;
    qint64 requestRoomInUse() const;
    qint64 unsentReplyBytes() const;
    // The port listened on (the constructor's until a start binds another).
    quint16 port() const { return m_port; }

    // --- addresses
    QStringList getAvailableIps();
    QString getServerDomain();
    QString serverIp() const { return m_serverIp; }

    // --- configuration (before the first start)
    // Where the server listens; product: every IPv4 address.
    void setListenAddress(const QHostAddress &address) { m_listenAddress = address; }
    // Where the signing key is kept; none: the shared credential store's backend.
    void setCredentialBackend(std::shared_ptr<CredentialBackend> backend) { m_credentials = std::move(backend); }
    void setNetworkSource(NetworkSource source) { m_network = std::move(source); }
    void setMonitorInterval(std::chrono::milliseconds interval) { m_monitorInterval = interval; }
    void setRestartDelay(std::chrono::milliseconds delay) { m_restartDelay = delay; }
    void setResolveRetryDelay(std::chrono::milliseconds delay) { m_resolveDelay = delay; }
    // How long a connection may stay silent or take over a request, and how
    // many connections one address and all of them may hold.
    void setConnectionLimits(const ConnectionLimits &limits) { m_connectionLimits = limits; }
    const ConnectionLimits &connectionLimits() const { return m_connectionLimits; }
    // The login route's users table, throttle and clock (tests).
    void setLoginSettings(AuthRoutes::Settings settings) { m_loginSettings = std::move(settings); }
    // Routes of one resource, added when the table is built (first start).
    void addRoutes(RouteInstaller installer);
    // Routes every service of the process adds (the wiring registers the
    // route files here once).
    static void addGlobalRouteInstaller(RouteInstaller installer);
    static void clearGlobalRouteInstallers();

    RouteWrapper &routes() { return m_routes; }

    // --- internals named as in the product's description
    void configureRoutes();
    QCoro::Task<void> resolveServerIp();
    QString getDeviceIp();
    QString getDeviceHostname();
    void monitorNetworkAndRestart();
    bool shouldRestart();
    QCoro::Task<void> restartServer();
    QCoro::Task<void> printNetworkInfo();

    static constexpr const char *ServiceId = "zorvane-pos-server";

Q_SIGNALS:
    void serverIpChanged();
    void runningChanged();

private:
    void setServerIp(const QString &ip);
    ServerReply healthReply() const;
    QVariantMap infoBody();
    std::shared_ptr<Logger> logger() const;

    quint16 m_port;
    quint16 m_requestedPort;
    QHostAddress m_listenAddress{QHostAddress::AnyIPv4};
    ConnectionLimits m_connectionLimits;
    RouteWrapper m_routes;
    std::unique_ptr<QHttpServer> m_server;
    GuardedTcpServer *m_tcp = nullptr; // owned by m_server
    QTimer *m_monitorTimer = nullptr;
    QString m_serverIp = QStringLiteral("localhost");
    NetworkSource m_network;
    std::shared_ptr<CredentialBackend> m_credentials;
    QList<RouteInstaller> m_installers;
    AuthRoutes::Settings m_loginSettings;
    std::chrono::milliseconds m_monitorInterval{10000};
    std::chrono::milliseconds m_restartDelay{2000};
    std::chrono::milliseconds m_resolveDelay{2000};
    bool m_starting = false;
    bool m_restarting = false;
};
