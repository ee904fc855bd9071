/*
 * Turns the platform's network state into one online flag with an immediate and a delayed signal.
 * NetworkInformationSource combines the backend's answer with the polled interfaces and signals
 * when the resulting list differs from the last one. ConnectivityService asks the source once and
 * then follows its signal; both ways meet in setConnected, which drops repeats and restarts the
 * settling timer.
 */
#include "connectivity_service.h"

#include "core/coro_helpers.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>

NetworkInformationSource::NetworkInformationSource(std::chrono::milliseconds pollInterval, QObject *parent)
    : ConnectivitySource(parent)
{
    // The default backend does not load on every platform; ask by feature.
    m_backend = QNetworkInformation::instance()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (auto *info = QNetworkInformation::instance()) {
        m_backend = true;
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationSource::report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationSource::report);
    }
    // The interfaces are polled whatever the backend says: a backend may
    // go on reporting a reachable network after the device's last link has
    // gone (a cable pulled, a peer gone), without a change to announce.
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &NetworkInformationSource::report);
    // Taken before the timer starts, so the first poll has a state to compare with and signals
    // only a difference.
    m_last = currentKinds();
    m_poll.start();
}

QCoro::Task<QStringList> NetworkInformationSource::checkConnectivity()
{
    // Updates the same m_last that report() compares with, so a change first seen here is returned
    // to the caller and not signalled again by the next poll.
    m_last = currentKinds();
    co_return m_last;
}

void NetworkInformationSource::report()
{
    const QStringList kinds = currentKinds();
    if (kinds == m_last)
        return;
    m_last = kinds;
    emit connectivityChanged(kinds);
}

QStringList NetworkInformationSource::currentKinds() const
{
    const auto *info = QNetworkInformation::instance();
    if (!info)
        return interfaceKinds();
    return kindsOf(info->reachability(), info->transportMedium(), interfaceKinds());
}

// Examples: WiFi with links {"none"} gives {"none"}; an Unknown reachability with
// {"ethernet","vpn"} gives both links; Online over Ethernet gives just {"ethernet"}.
QStringList NetworkInformationSource::kindsOf(QNetworkInformation::Reachability reachability,
                                              QNetworkInformation::TransportMedium medium, const QStringList &links)
{
    // No link up and running (with a carrier) is no connection, whatever
    // the backend last said.
    if (reachability == QNetworkInformation::Reachability::Unknown || isNone(links))
        return links;
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {QStringLiteral("none")};
    // Every reachability other than Unknown and Disconnected gets here, so a network that reaches
    // only local hosts also yields a kind and counts as online.
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {QStringLiteral("bluetooth")};
    default:
        return {QStringLiteral("other")};
    }
}

bool NetworkInformationSource::isNone(const QStringList &kinds)
{
    // An exact match: a list holding "none" next to another kind does not count, nor does an empty
    // list.
    return kinds == QStringList{QStringLiteral("none")};
}

QStringList NetworkInformationSource::interfaceKinds()
{
    QStringList kinds;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        // Loopback is left out because it is normally up with an address even on a machine without
        // any network.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || interface.addressEntries().isEmpty())
            continue;
        QString kind;
        switch (interface.type()) {
        case QNetworkInterface::Ethernet:
            kind = QStringLiteral("ethernet");
            break;
        case QNetworkInterface::Wifi:
            kind = QStringLiteral("wifi");
            break;
        case QNetworkInterface::Phonet:
            kind = QStringLiteral("mobile");
            break;
        case QNetworkInterface::Virtual:
            kind = QStringLiteral("vpn");
            break;
        default:
            kind = QStringLiteral("other");
            break;
        }
        // Two Ethernet cards and one Wi-Fi card give {"ethernet","wifi"}.
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    // Keeps the list from ever being empty, which the exact comparison in isNone relies on.
    if (kinds.isEmpty())
        kinds.append(QStringLiteral("none"));
    return kinds;
}

ConnectivityService::ConnectivityService(std::unique_ptr<ConnectivitySource> source, std::chrono::milliseconds debounce,
                                         QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounce);
    // Reads the flag when the timer fires, not when it was started, so the latest state is
    // delivered.
    connect(&m_debounce, &QTimer::timeout, this, [this] { emit isConnectedSettled(m_connected); });
}

ConnectivityService::~ConnectivityService() = default;

void ConnectivityService::onInit()
{
    // A second run would connect the signal twice and ask the source again.
    if (m_started)
        return;
    m_started = true;
    if (!m_source)
        m_source = std::make_unique<NetworkInformationSource>();
    // Connected before the first question is asked, so a change that happens while the answer is
    // pending is not missed.
    connect(m_source.get(), &ConnectivitySource::connectivityChanged, this,
            &ConnectivityService::updateConnectivityStatus);
    detached(checkInitialConnectivity(), QStringLiteral("Error al comprobar la conectividad"));
}

bool ConnectivityService::isOnline(const QStringList &kinds)
{
    for (const QString &kind : kinds) {
        if (kind != QLatin1String("none"))
            return true;
    }
    return false;
}

QCoro::Task<void> ConnectivityService::checkInitialConnectivity()
{
    // The service may be destroyed while the answer is pending. The pointer has to be tested
    // before m_changeSeen, which is itself a member.
    QPointer<ConnectivityService> self(this);
    const QStringList kinds = co_await m_source->checkConnectivity();
    if (!self || m_changeSeen)
        co_return;
    setConnected(isOnline(kinds));
}

void ConnectivityService::updateConnectivityStatus(const QStringList &kinds)
{
    m_changeSeen = true;
    setConnected(isOnline(kinds));
}

void ConnectivityService::setConnected(bool connected)
{
    // The flag starts as false, so a first answer of "none" sends no signal at all.
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit isConnectedChanged(connected);
    // Starting a running timer restarts it. With 2 s, going offline at 0 s and online at 1.5 s
    // gives one settled signal, true, at 3.5 s.
    m_debounce.start();
}
