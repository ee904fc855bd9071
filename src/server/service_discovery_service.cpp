/*
 * Finds a shop server by probing health addresses over HTTP, in coroutines on one event loop.
 * discoverServers creates a DiscoveryRun, tries the remembered address if quick, and then lets
 * scanNetwork start workers that draw hosts from one shared ScanState and call probeHealth. The
 * first accepted reply clears scanActive and aborts the other probes. The run is held by
 * shared_ptr, so it can outlive the service, and it carries the result to callers that joined it;
 * completeDiscovery publishes that result. A quick discovery can use a saved address only after
 * loadLastKnownServer or setLastKnownServer has put it in the object.
 */
#include "service_discovery_service.h"

#include "core/property_update.h"

#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "core/preferences.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <coroutine>
#include <vector>

using namespace std::chrono_literals;

// One discovery: its own scan switch, so that a cancelled discovery that is
// still finishing never touches the one started after it.
struct DiscoveryRun {
    // Counted from 1; equal to m_runsStarted as long as no newer discovery has begun.
    quint64 number = 0;
    // Cleared when a server was found or the discovery was cancelled: no
    // probe starts any more and later replies are ignored.
    bool scanActive = true;
    // Kept apart from scanActive, which also falls when a server is found: only this flag makes
    // joined callers throw instead of reading the result.
    bool cancelled = false;
    // Set by end() alone. A run stopped by stopDiscovery stays undone until its own coroutine
    // finishes.
    bool done = false;
    QStringList result;
    // Replies in flight, aborted once a server is found.
    std::vector<QPointer<QNetworkReply>> inFlight;
    // Callers waiting for this discovery to end.
    std::vector<std::coroutine_handle<>> waiters;

    // Lets a caller suspend until the run ends. It shares ownership of the run, so the flags and
    // result are still there to read after the service is gone.
    struct Awaiter {
        std::shared_ptr<DiscoveryRun> run;
        bool await_ready() const noexcept { return run->done; }
        void await_suspend(std::coroutine_handle<> waiter) { run->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    // Marks the run ended and resumes its waiters (each looks at
    // `cancelled` and `result`).
    void end()
    {
        if (done)
            return;
        done = true;
        // The list is moved out first because a resumed waiter runs its own code right here, and
        // the loop must not walk a vector that such code could change.
        const auto waiting = std::exchange(waiters, {});
        for (const auto &waiter : waiting)
            waiter.resume();
    }

    void abortInFlight()
    {
        // Moved out for the same reason: abort() emits "finished", which resumes probe coroutines
        // inside this loop. Replies already deleted show up as null pointers and are skipped.
        const auto replies = std::exchange(inFlight, {});
        for (const auto &reply : replies) {
            if (reply && !reply->isFinished())
                reply->abort();
        }
    }
};

namespace {

struct ProbeOutcome {
    bool isServer = false;
    // Empty when the reply is a server's, or a 2xx other than 200.
    QString failure;
};

// Coroutines below take their arguments by reference and copy them before
// the first suspension: GCC 12 may destroy a by-value coroutine parameter
// twice.
QCoro::Task<void> awaitFinished(const QPointer<QNetworkReply> &watched)
{
    // A finished reply will not emit its signal again, so waiting on one would hang; it is passed
    // over, as is a deleted one.
    const QPointer<QNetworkReply> reply = watched;
    if (reply && !reply->isFinished())
        co_await reply.data(); // resumed straight from "finished", which abort() emits too
}

std::unique_ptr<QNetworkAccessManager> makeNetwork()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    // A probe goes straight to the host it asks, never through a proxy.
    network->setProxy(QNetworkProxy::NoProxy);
    return network;
}

// GET url with a deadline. A run, when given, may abort the request (another
// probe found a server); the reply is then not judged.
QCoro::Task<ProbeOutcome> probeHealth(QNetworkAccessManager *network, const QUrl &target,
                                      std::chrono::milliseconds limit, qint64 maxBytes,
                                      const std::shared_ptr<DiscoveryRun> &owner)
{
    const QUrl url = target;
    const std::shared_ptr<DiscoveryRun> run = owner;
    QNetworkRequest request(url);
    // A redirect is not followed, so a host can't pass by pointing at another one; a 302 ends as
    // the failure "HTTP 302".
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    QPointer<QNetworkReply> reply = network->get(request);
    if (run)
        run->inFlight.push_back(reply);
    bool tooLarge = false;
    // The total is -1 while the length is unknown, so the received count is tested too. With the
    // default limit of 65536 bytes, a reply announcing 70000 is aborted at the first progress
    // signal. The lambda refers to a local of this coroutine, hence the disconnect once the wait
    // is over.
    const QMetaObject::Connection sizeGuard = QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [reply, maxBytes, &tooLarge](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });

    bool timedOut = false;
    try {
        // Tasks are named before they are awaited: GCC 12 may destroy the
        // temporaries of a co_await expression twice.
        auto finished = awaitFinished(reply);
        auto bounded = withTimeout(std::move(finished), limit);
        co_await std::move(bounded);
    } catch (const TimeoutException &) {
        // The timeout ends only the wait; the request itself is aborted below.
        timedOut = true;
    }
    if (!reply)
        co_return ProbeOutcome{false, QStringLiteral("Error de conexión")};
    QObject::disconnect(sizeGuard);
    if (timedOut)
        reply->abort();
    // Deletion waits for the event loop, and nothing below suspends, so the reply can still be
    // read.
    reply->deleteLater();

    ProbeOutcome outcome;
    // Zero when no HTTP response arrived, for instance on a refused connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters: abort() leaves an error on the reply, so the deadline and the size limit
    // are tested before the general error branch, which would otherwise hide the real cause.
    if (timedOut) {
        outcome.failure = QString::fromUtf8(TimeoutException(limit).what());
    } else if (tooLarge) {
        outcome.failure = QStringLiteral("Respuesta demasiado grande");
    } else if (status == 0 || reply->error() != QNetworkReply::NoError) {
        // Qt reports a 404 as an error that still has a status, giving "HTTP 404"; without a
        // status, Qt's own error text is used.
        outcome.failure = status != 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
        if (outcome.failure.isEmpty())
            outcome.failure = QStringLiteral("Error de conexión");
    } else if (status < 200 || status > 299) {
        outcome.failure = QStringLiteral("HTTP %1").arg(status);
    } else if (status == 200) {
        outcome.isServer = ServiceDiscoveryService::isHealthReply(reply->readAll());
        if (!outcome.isServer)
            outcome.failure = QStringLiteral("La respuesta de salud no es de %1")
                                  .arg(QLatin1String(ServiceDiscoveryService::serviceName));
    }
    co_return outcome;
}

QUrl healthUrl(const QString &base)
{
    // Plain concatenation, so the base must not end in a slash.
    return QUrl(base + QLatin1String(ServiceDiscoveryService::healthPath));
}

// Shared by the workers of one scan. No lock is needed: they run on one event loop and touch it
// only between suspensions.
struct ScanState {
    QStringList hosts;
    int port = 0;
    qsizetype next = 0;
    QStringList found;
};

// One of the scan's probe slots: takes the next host while the scan is active.
QCoro::Task<void> scanWorker(QNetworkAccessManager *network, const std::shared_ptr<ScanState> &state,
                             const std::shared_ptr<DiscoveryRun> &owner, ServiceDiscoveryService::Limits limits,
                             const std::shared_ptr<Logger> &log)
{
    const std::shared_ptr<ScanState> scan = state;
    const std::shared_ptr<DiscoveryRun> run = owner;
    const std::shared_ptr<Logger> logger = log;
    // Each worker has one probe open at a time, which is what bounds the scan. With 253 hosts and
    // 50 workers, the first 50 hosts go out at once and the 51st when some probe ends.
    while (run->scanActive && scan->next < scan->hosts.size()) {
        const QString host = scan->hosts.at(scan->next++);
        const QString base = ServiceDiscoveryService::serverUrl(host, scan->port);
        ProbeOutcome outcome;
        try {
            const QUrl url = healthUrl(base);
            auto probe = probeHealth(network, url, limits.probeTimeout, limits.maxReplyBytes, run);
            outcome = co_await std::move(probe);
        } catch (...) {
            // Turned into an ordinary failure, so one bad host does not end the worker and leave
            // its share of the hosts unprobed.
            outcome.failure = Logger::describeCurrentException();
        }
        // Probes aborted by the winner arrive here too and are not logged as errors. The loop
        // condition is now false, so this also ends the worker, and a second server answering late
        // is not added.
        if (!run->scanActive)
            continue; // a server was found or the discovery stopped: ignore
        if (outcome.isServer) {
            if (!scan->found.contains(base))
                scan->found.append(base);
            // Must come before the abort: aborting resumes other workers at once, and they would
            // take new hosts if the scan still looked active.
            run->scanActive = false;
            run->abortInFlight();
        } else if (!outcome.failure.isEmpty()) {
            logger->error(QStringLiteral("Error en probe: ") + base + QStringLiteral(": ") + outcome.failure);
        }
    }
}

// One scan of the targets, at most limits.maxInFlight probes at a time;
// ends when every probe has ended. At most one server is found.
QCoro::Task<QStringList> scanNetwork(const DiscoveryTargets &wanted, const std::shared_ptr<DiscoveryRun> &owner,
                                     ServiceDiscoveryService::Limits limits, const std::shared_ptr<Logger> &log)
{
    const DiscoveryTargets targets = wanted;
    const std::shared_ptr<DiscoveryRun> run = owner;
    const std::shared_ptr<Logger> logger = log;
    if (targets.hosts.isEmpty() || !run->scanActive)
        co_return QStringList();
    if (targets.port < 1 || targets.port > 65535) {
        logger->error(QStringLiteral("Error en _scanNetwork: puerto no válido ") + QString::number(targets.port));
        co_return QStringList();
    }
    // Workers hold only a raw pointer to this manager, so it has to outlive them; awaiting every
    // worker below ensures that.
    const auto network = makeNetwork();
    auto scan = std::make_shared<ScanState>();
    scan->hosts = targets.hosts;
    scan->port = targets.port;
    // The host list is known to be non-empty here, so the clamp's bounds are in order. A limit of
    // 50 gives 50 slots for 253 hosts and 10 for 10 hosts; a limit of 0 still gives one.
    const qsizetype probeSlots = std::clamp<qsizetype>(limits.maxInFlight, 1, targets.hosts.size());
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(probeSlots);
    // QCoro tasks start running when called, so this loop already launches the probes; the loop
    // after it only waits for them to end.
    for (qsizetype i = 0; i < probeSlots; ++i)
        workers.push_back(scanWorker(network.get(), scan, run, limits, logger));
    for (const auto &worker : workers)
        co_await worker;
    co_return scan->found;
}

void addAll(QStringList &found, const QStringList &more)
{
    for (const auto &url : more) {
        if (!found.contains(url))
            found.append(url);
    }
}

} // namespace

// ---------------------------------------------------------------------------

ServiceDiscoveryService::ServiceDiscoveryService(QObject *parent)
    : ServiceDiscoveryService(TargetSource(), nullptr, nullptr, Limits(), parent)
{
}

ServiceDiscoveryService::ServiceDiscoveryService(TargetSource source, std::shared_ptr<Preferences> preferences,
                                                 std::shared_ptr<Logger> logger, Limits limits, QObject *parent)
    : QObject(parent),
      m_targetSource(std::move(source)),
      m_preferences(std::move(preferences)),
      m_logger(logger ? std::move(logger) : Logger::shared()),
      m_limits(limits)
{
}

ServiceDiscoveryService::~ServiceDiscoveryService()
{
    // A discovery still finishing stops launching probes; its waiters learn
    // that it will not give a list.
    if (const auto run = std::exchange(m_run, nullptr)) {
        // The coroutine that started the run may still be suspended. It keeps its own reference to
        // the run and checks its QPointer to the service after each wait, so it returns without
        // using members that are gone.
        run->scanActive = false;
        run->cancelled = true;
        run->end();
    }
}

void ServiceDiscoveryService::setLastKnownServer(const QString &url)
{
    updateProperty(this, m_lastKnownServer, url, &ServiceDiscoveryService::lastKnownServerChanged);
}

void ServiceDiscoveryService::setServers(const QStringList &servers)
{
    updateProperty(this, m_servers, servers, &ServiceDiscoveryService::serversChanged);
}

void ServiceDiscoveryService::setIsScanning(bool scanning)
{
    updateProperty(this, m_isScanning, scanning, &ServiceDiscoveryService::isScanningChanged);
}

// The fallback is looked up at each use, whereas the logger's is fixed in the constructor.
std::shared_ptr<Preferences> ServiceDiscoveryService::preferences() const
{
    return m_preferences ? m_preferences : Preferences::instance();
}

std::shared_ptr<Logger> ServiceDiscoveryService::logger() const
{
    return m_logger;
}

DiscoveryTargets ServiceDiscoveryService::targets() const
{
    return m_targetSource ? m_targetSource() : defaultTargets();
}

// A failed save is only logged: the property is already set, so the address serves this process
// but is not there for the next start.
void ServiceDiscoveryService::rememberServer(const QString &url)
{
    setLastKnownServer(url);
    if (!preferences()->setString(QLatin1String(lastKnownServerKey), url))
        m_logger->error(QStringLiteral("Error en discoverServers: no se pudo guardar ") + QLatin1String(lastKnownServerKey));
}

void ServiceDiscoveryService::completeDiscovery(const std::shared_ptr<DiscoveryRun> &run, const QStringList &found)
{
    if (run->done)
        return;
    run->result = found;
    // The current run publishes its list and ends the scanning state. For a cancelled run, an
    // empty m_run alone proves little: if run 1 was cancelled and run 2 has since ended, m_run is
    // empty too, but m_runsStarted is 2, so run 1 leaves the list alone.
    if (m_run == run) {
        m_run.reset();
        setServers(found);
        setIsScanning(false);
    } else if (!m_run && run->number == m_runsStarted) {
        // Cancelled, and nothing started since: its list is still the latest.
        setServers(found);
    }
    // Last, so that resumed waiters find the properties already updated.
    run->end();
}

QCoro::Task<QStringList> ServiceDiscoveryService::discoverServers(bool quickScan)
{
    // A joining caller's quickScan is not considered: a full request made during a quick discovery
    // gets the quick one's result.
    if (m_run) {
        const auto running = m_run;
        // A named awaiter: GCC 12 may destroy a temporary of a co_await
        // expression twice.
        DiscoveryRun::Awaiter waitForRun{running};
        co_await waitForRun;
        // After the wait only the local run is used, never a member, because the service's
        // destructor can be what resumed this caller.
        if (running->cancelled)
            throw DiscoveryCancelled();
        co_return running->result;
    }

    // Everything needed after a suspension is copied here, since the service may be destroyed
    // while this coroutine waits; members are used again only after checking this pointer.
    QPointer<ServiceDiscoveryService> self(this);
    const auto log = m_logger;
    const Limits limits = m_limits;
    auto run = std::make_shared<DiscoveryRun>();
    run->number = ++m_runsStarted;
    // Set before the signals below and before the first suspension, so a call made from a slot or
    // during the scan joins this run rather than starting a second.
    m_run = run;
    setIsScanning(true);
    setServers({});

    QStringList found;
    try {
        if (quickScan && !m_lastKnownServer.isEmpty()) {
            const QString remembered = m_lastKnownServer;
            // This check is not tied to the run, so stopDiscovery doesn't cut it short. An answer
            // that comes after a cancel is still returned to the caller that started the
            // discovery; only joined callers get the exception.
            const bool answers = co_await verifyServer(remembered);
            if (!self)
                co_return found;
            if (answers) {
                found.append(remembered);
                completeDiscovery(run, found);
                co_return found;
            }
        }

        {
            auto scan = scanNetwork(targets(), run, limits, log);
            addAll(found, co_await std::move(scan));
        }
        if (!self)
            co_return found;
        // The address is remembered before the run completes, so lastKnownServer is already
        // current when isScanning drops and waiters resume.
        if (!found.isEmpty()) {
            rememberServer(found.first());
            completeDiscovery(run, found);
            co_return found;
        }

        // A scan that found nothing leaves scanActive set, so the same run serves a second pass,
        // with the targets asked for anew. After a cancel the flag is down and the pass is
        // skipped.
        if (!quickScan && run->scanActive) {
            auto scan = scanNetwork(targets(), run, limits, log);
            addAll(found, co_await std::move(scan));
            if (!self)
                co_return found;
            if (!found.isEmpty())
                rememberServer(found.first());
        }
    } catch (...) {
        // Not rethrown: control goes on to completeDiscovery, without which waiters would stay
        // suspended and isScanning would stay true.
        log->error(QStringLiteral("Error en discoverServers: ") + Logger::describeCurrentException());
    }
    // When the service is gone, its destructor has already ended the run.
    if (self)
        completeDiscovery(run, found);
    co_return found;
}

QCoro::Task<std::optional<QString>> ServiceDiscoveryService::discoverServer()
{
    const QStringList found = co_await discoverServers(true);
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<bool> ServiceDiscoveryService::verifyServer(const QString &address)
{
    const QString url = address;
    const auto log = m_logger;
    const Limits limits = m_limits;
    QString failure;
    try {
        const QUrl target = healthUrl(url);
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || target.host().isEmpty()) {
            failure = QStringLiteral("Dirección no válida");
        } else {
            const auto network = makeNetwork();
            // No run is passed, so a scan that finds a server does not abort this request; only
            // its own deadline or the size limit does.
            auto probe = probeHealth(network.get(), target, limits.verifyTimeout, limits.maxReplyBytes, nullptr);
            const ProbeOutcome outcome = co_await std::move(probe);
            if (outcome.isServer)
                co_return true;
            // The failure text is empty for a 2xx status other than 200, such as 204, so a text is
            // supplied for the log.
            failure = outcome.failure.isEmpty() ? QStringLiteral("Sin respuesta de salud") : outcome.failure;
        }
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    log->error(QStringLiteral("Error en _verifyServer: ") + failure);
    co_return false;
}

QCoro::Task<void> ServiceDiscoveryService::loadLastKnownServer()
{
    // Nothing here suspends, so the property is already set when the call returns.
    setLastKnownServer(preferences()->getStringOr(QLatin1String(lastKnownServerKey), QString()));
    co_return;
}

void ServiceDiscoveryService::stopDiscovery()
{
    // Detaching the run lets the next discoverServers start afresh at once instead of joining the
    // cancelled one.
    const auto run = std::exchange(m_run, nullptr);
    if (!run || run->done)
        return;
    // Probes in flight end by their deadlines; their replies are ignored.
    run->scanActive = false;
    // Has to be set before the waiters are resumed, as it is what they test.
    run->cancelled = true;
    setIsScanning(false);
    // Waiters resume here; the cancelled discovery itself finishes later.
    const auto waiting = std::exchange(run->waiters, {});
    // end() is not used here because it would mark the run done, and completeDiscovery would then
    // return early and drop the list the cancelled discovery may still deliver.
    for (const auto &waiter : waiting)
        waiter.resume();
}

// ---------------------------------------------------------------------------

DiscoveryTargets ServiceDiscoveryService::defaultTargets()
{
    const auto settings = InstallationSettings::instance();
    DiscoveryTargets targets;
    targets.port = settings->effectiveDiscoveryPort();
    // A range of blanks only counts as not set.
    const QString range = settings->discoveryRange().trimmed();
    if (!range.isEmpty()) {
        if (const auto hosts = InstallationSettings::parseDiscoveryRange(range))
            targets.hosts = *hosts;
        else
            Logger::shared()->error(QStringLiteral("Error en _scanNetwork: rango de búsqueda no válido: ") + range);
        return targets;
    }
    // Without a usable address getMyLocalIp gives "localhost", which ownNetworkHosts turns into an
    // empty list, so the scan ends without a probe.
    targets.hosts = ownNetworkHosts(getMyLocalIp());
    return targets;
}

QString ServiceDiscoveryService::getMyLocalIp()
{
    try {
        QString wifi;
        QStringList others;
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const auto &interface : interfaces) {
            const auto flags = interface.flags();
            if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
                || flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            for (const auto &entry : interface.addressEntries()) {
                const QHostAddress address = entry.ip();
                if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback()
                    || address.isLinkLocal())
                    continue;
                const QString text = address.toString();
                // The first Wi-Fi address wins. It also joins the general list, which does no harm
                // because that list is consulted only when the Wi-Fi address is unusable.
                if (interface.type() == QNetworkInterface::Wifi && wifi.isEmpty())
                    wifi = text;
                others.append(text);
            }
        }
        return chooseLocalIp(wifi, others);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error en _getMyLocalIp: ") + Logger::describeCurrentException());
        return QStringLiteral("localhost");
    }
}

QString ServiceDiscoveryService::chooseLocalIp(const QString &wifiAddress, const QStringList &interfaceAddresses)
{
    // Repeats part of the interface filter because this function is also callable with lists that
    // never went through it.
    const auto usable = [](const QString &address) {
        return !address.isEmpty() && !address.startsWith(QLatin1String("127."))
               && address != QLatin1String("0.0.0.0");
    };
    if (usable(wifiAddress))
        return wifiAddress;
    for (const auto &address : interfaceAddresses) {
        if (usable(address) && QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return QStringLiteral("localhost");
}

QStringList ServiceDiscoveryService::ownNetworkHosts(const QString &ownAddress)
{
    const QStringList parts = ownAddress.split(QLatin1Char('.'));
    QHostAddress parsed;
    // The part count is tested separately since QHostAddress also accepts shortened IPv4 forms
    // with fewer than four numbers, from which no three-part prefix could be taken.
    if (parts.size() != 4 || !parsed.setAddress(ownAddress) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    const QString prefix = parts.mid(0, 3).join(QLatin1Char('.'));
    QStringList hosts;
    hosts.reserve(253);
    // In a /24 network 0 names the network and 255 is broadcast, so both are left out. An own
    // address ending in 20 gives 1 to 254 without 20, which is 253 hosts.
    for (int host = 1; host <= 254; ++host) {
        const QString candidate = prefix + QLatin1Char('.') + QString::number(host);
        if (candidate != ownAddress)
            hosts.append(candidate);
    }
    return hosts;
}

bool ServiceDiscoveryService::isHealthReply(const QByteArray &body)
{
    // A body that does not decode to a JSON object, such as an array, is refused before any field
    // is read.
    const QVariant decoded = Json::tryDecode(body);
    if (decoded.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = decoded.toMap();
    const QVariant status = map.value(QStringLiteral("status"));
    const QVariant service = map.value(QStringLiteral("service"));
    // The types are checked because toString() would also convert numbers and booleans; the texts
    // must match exactly, including case.
    return status.typeId() == QMetaType::QString && status.toString() == QLatin1String("ok")
           && service.typeId() == QMetaType::QString && service.toString() == QLatin1String(serviceName);
}

// The result identifies a server in the lists and in the preference. It has no trailing slash,
// which healthUrl relies on when it appends its path.
QString ServiceDiscoveryService::serverUrl(const QString &host, int port)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port);
}
