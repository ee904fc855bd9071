#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>

// Where the connection kinds come from: the platform in the product, a
// scripted source in tests. Kinds are "none", "wifi", "ethernet", "mobile",
// "bluetooth", "vpn" and "other".
class ConnectivitySource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ConnectivitySource() override = default;

    // The current connection kinds, asked once.
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;

signals:
    // The connection kinds changed (reachability or transport).
    void connectivityChanged(const QStringList &kinds);
};

// The platform source: QNetworkInformation with a backend chosen by the
// reachability feature, over the network interfaces (up, running, not
// loopback, with an address), which it polls for changes. With no such
// interface it reports "none" whatever the backend says (a backend may keep
// saying "reachable" once the last link has lost its carrier); where no
// backend loads, or it cannot tell the reachability, the interfaces give
// the kinds.
class NetworkInformationSource : public ConnectivitySource
{
    Q_OBJECT

public:
    explicit NetworkInformationSource(std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10000),
                                      QObject *parent = nullptr);

    QCoro::Task<QStringList> checkConnectivity() override;

    // Whether a QNetworkInformation backend answers (else interfaces are polled).
    bool hasBackend() const { return m_backend; }

    // The kinds of the interfaces that are up and running with an address;
    // {"none"} when there is none.
    static QStringList interfaceKinds();
    static bool isNone(const QStringList &kinds);
    // The kinds reported from the backend's answer and the interfaces'
    // kinds (`links`).
    static QStringList kindsOf(QNetworkInformation::Reachability reachability,
                               QNetworkInformation::TransportMedium medium, const QStringList &links);

private:
    QStringList currentKinds() const;
    void report();

    bool m_backend = false;
    QStringList m_last;
    QTimer m_poll;
};

// The app-wide online flag: true when any reported connection kind is not
// "none", whether or not the back office can be reached; false until the
// first answer of the source. `isConnectedChanged` follows the flag at once;
// `isConnectedSettled` delivers the flag once it has stayed unchanged for the
// debounce interval (2 s), for consumers that announce changes.
class ConnectivityService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)

public:
    static constexpr std::chrono::milliseconds defaultDebounce{2000};

    // Without a source the platform source is used.
    explicit ConnectivityService(std::unique_ptr<ConnectivitySource> source = nullptr,
                                 std::chrono::milliseconds debounce = defaultDebounce, QObject *parent = nullptr);
    ~ConnectivityService() override;

    // Starts watching: asks the source once and follows every later change.
    // Calling it again does nothing.
    void onInit();

    bool isConnected() const { return m_connected; }

    // Online when at least one kind differs from "none".
    static bool isOnline(const QStringList &kinds);

signals:
    void isConnectedChanged(bool connected);
    void isConnectedSettled(bool connected);

private:
    QCoro::Task<void> checkInitialConnectivity();
    void updateConnectivityStatus(const QStringList &kinds);
    void setConnected(bool connected);

    std::unique_ptr<ConnectivitySource> m_source;
    QTimer m_debounce;
    bool m_connected = false;
    bool m_started = false;
    // A change reported before the first answer is newer than that answer.
    bool m_changeSeen = false;
};
