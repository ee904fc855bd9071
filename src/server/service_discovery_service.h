#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Logger;
class Preferences;
struct DiscoveryRun;

// The hosts and the port a network scan probes.
struct DiscoveryTargets {
    QStringList hosts;
    int port = 8080;
};

// A discovery that a caller was waiting on was stopped.
class DiscoveryCancelled : public std::runtime_error
{
public:
    DiscoveryCancelled() : std::runtime_error("Discovery cancelled") {}
};

// Finds a shop desktop that runs the local server: it tries the server it
// knew last, else asks GET /api/health of every host of the scan range
// (by default the device's own /24 network on port 8080, both overridable in
// the installation settings) with a bounded number of probes at a time.
// A host counts as a server only when its health reply is a JSON object with
// "status" "ok" and "service" "zorvane-pos-server"; the server's address is
// "http://" + host + ":" + the probed port, remembered in the preference
// "last_known_server" and in `lastKnownServer`.
//
// Runs on the one event loop; every request has a deadline. Concurrent
// callers share one discovery. The service may be destroyed while a
// discovery is still finishing: the discovery then ends quietly.
class ServiceDiscoveryService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString lastKnownServer READ lastKnownServer WRITE setLastKnownServer NOTIFY lastKnownServerChanged)

public:
    static constexpr const char *lastKnownServerKey = "last_known_server";
    static constexpr const char *healthPath = "/api/health";
    static constexpr const char *serviceName = "zorvane-pos-server";

    // Where a scan takes its hosts and port from; asked at every scan.
    using TargetSource = std::function<DiscoveryTargets()>;

    struct Limits {
        // Probes of one scan in flight at once.
        int maxInFlight = 50;
        // Deadline of one scan probe (connecting and receiving).
        std::chrono::milliseconds probeTimeout{1000};
        // Deadline of verifyServer.
        std::chrono::milliseconds verifyTimeout{2000};
        // A health reply larger than this is not one.
        qint64 maxReplyBytes = 64 * 1024;
    };

    // The product service: targets from defaultTargets(), the shared
    // preference store and logger.
    explicit ServiceDiscoveryService(QObject *parent = nullptr);
    // Null preferences or logger follow Preferences::instance() and
    // Logger::shared(); an empty source means defaultTargets().
    ServiceDiscoveryService(TargetSource source, std::shared_ptr<Preferences> preferences,
                            std::shared_ptr<Logger> logger, Limits limits, QObject *parent = nullptr);
    ~ServiceDiscoveryService() override;

    QStringList servers() const { return m_servers; }
    bool isScanning() const { return m_isScanning; }
    QString lastKnownServer() const { return m_lastKnownServer; }
    // Sets the observable only; the preference is not written.
    void setLastKnownServer(const QString &url);

    // Runs a discovery, or waits for the running one and gives its list (a
    // cancelled one reaches waiters as DiscoveryCancelled). A quick discovery
    // first verifies lastKnownServer and scans once; a full one scans up to
    // twice. Other failures are logged and give what was found.
    QCoro::Task<QStringList> discoverServers(bool quickScan = false);
    // A quick discovery; its first server, or none.
    QCoro::Task<std::optional<QString>> discoverServer();
    // True when url + "/api/health" gives a health reply of ours in time.
    QCoro::Task<bool> verifyServer(const QString &address);
    // lastKnownServer from the preference, "" when absent.
    QCoro::Task<void> loadLastKnownServer();
    // Cancels the running discovery: its waiters fail, isScanning drops at
    // once, no more probes start. Nothing happens when none runs.
    void stopDiscovery();

    // The product's scan range: the installation settings' discovery range
    // when one is set (a malformed one scans nothing), else the other hosts
    // of the device's own /24 network; the port is the settings' override,
    // else 8080.
    static DiscoveryTargets defaultTargets();
    // The device's own IPv4 address, or "localhost" when it has none.
    static QString getMyLocalIp();
    // The choice getMyLocalIp makes: the Wi-Fi address unless it is empty,
    // loopback or "0.0.0.0", else the first suitable interface address.
    static QString chooseLocalIp(const QString &wifiAddress, const QStringList &interfaceAddresses);
    // Hosts 1 to 254 of the /24 network of `ownAddress`, without it; empty
    // when it is not a dotted IPv4 address.
    static QStringList ownNetworkHosts(const QString &ownAddress);
    // Whether a health reply body is ours.
    static bool isHealthReply(const QByteArray &body);
    static QString serverUrl(const QString &host, int port);

signals:
    void serversChanged();
    void isScanningChanged();
    void lastKnownServerChanged();

private:
    void setServers(const QStringList &servers);
    void setIsScanning(bool scanning);
    void rememberServer(const QString &url);
    void completeDiscovery(const std::shared_ptr<DiscoveryRun> &run, const QStringList &found);
    DiscoveryTargets targets() const;
    std::shared_ptr<Preferences> preferences() const;
    std::shared_ptr<Logger> logger() const;

    TargetSource m_targetSource;
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<Logger> m_logger;
    Limits m_limits;

    QStringList m_servers;
    bool m_isScanning = false;
    QString m_lastKnownServer;
    // The running discovery; none when idle or after it was cancelled.
    std::shared_ptr<DiscoveryRun> m_run;
    // Counts discoveries started, so a cancelled one can tell that a newer
    // one owns the observables.
    quint64 m_runsStarted = 0;
};
