/*
 * Runs the server discovery service against four small HTTP hosts on loopback addresses that share
 * one port, and checks what it finds, remembers, logs and cancels. The hosts live in the same
 * thread as the service, so a discovery only advances while the test turns the event loop; start()
 * launches a task without waiting and finish() turns the loop until it ends. Requests land in one
 * shared journal, which shows who was probed, in what order and how often. The port is settled
 * once for the whole run, while paths, preferences and journal are reset around each test.
 */
#include "server/service_discovery_service.h"

#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "log_text.h"

#include <memory>
#include <optional>

using namespace std::chrono_literals;

using TestSupport::logText;

namespace {

// A loopback HTTP host: answers GET /api/health as told, or accepts and
// never answers. Every request is written to a shared journal.
class HealthStub : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Valid, WrongService, Silent, NotFound };

    HealthStub(Mode mode, QStringList *journal) : m_mode(mode), m_journal(journal)
    {
        // The slot runs from the event loop, so connections are taken only while the test is
        // waiting in it.
        connect(&m_server, &QTcpServer::newConnection, this, &HealthStub::accept);
    }

    bool listen(const QString &address, quint16 port)
    {
        m_address = address;
        return m_server.listen(QHostAddress(address), port);
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    void accept()
    {
        // One newConnection signal may stand for several queued connections, so the queue is
        // drained until it returns null.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Moves ownership from the listening server to the stub, which keeps a silent
            // connection open for as long as the stub lives.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A request may arrive in pieces; nothing is journaled or answered until the blank line
        // that ends the headers is in the buffer.
        if (!buffer.contains("\r\n\r\n"))
            return;
        m_journal->append(m_address + QLatin1Char(' ') + QString::fromLatin1(buffer.left(buffer.indexOf("\r\n"))));
        QByteArray status = "200 OK";
        QByteArray body;
        switch (m_mode) {
        case Mode::Silent:
            // Returns with the socket still open and nothing written, so the client sees neither a
            // reply nor a close and has to run into its own time limit.
            return;
        case Mode::Valid:
            // The reported port is the product's, not the one probed.
            body = R"({"status":"ok","service":"zorvane-pos-server","port":8080,"timestamp":"2025-03-01T09:30:15.123"})";
            break;
        case Mode::WrongService:
            body = R"({"status":"ok","service":"other-server","port":8080})";
            break;
        case Mode::NotFound:
            status = "404 Not Found";
            body = R"({"error":"Route not found"})";
            break;
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes have been written, so the reply is not cut short.
        socket->disconnectFromHost();
    }

    Mode m_mode;
    QStringList *m_journal;
    QString m_address;
    QTcpServer m_server;
    // Bytes received so far, kept per connection so that parallel requests do not mix.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Grows for the stub's whole life and is not reset between tests; tests compare it with a
    // value taken beforehand.
    int m_connections = 0;
};

// Outcome of a started task, held through a shared pointer because the coroutine may still write
// to it after the function that started it has returned. At most one of value and error is filled,
// and done is set last.
template<typename T>
struct Pending {
    bool done = false;
    std::optional<T> value;
    QString error;
};

// Runs a task to its end and records its value or failure.
template<typename T>
QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Pending<T>> into)
{
    // A failure is turned into text here, so done is reached whether the task returns or throws a
    // std::exception. Without that, a cancelled task would leave its test waiting until the
    // timeout.
    try {
        into->value.emplace(co_await task);
    } catch (const std::exception &e) {
        into->error = QString::fromUtf8(e.what());
    }
    into->done = true;
}

// Launches the task and returns at once. QCoro tasks run eagerly up to their first suspension, so
// work that never suspends is already done when this returns.
template<typename T>
std::shared_ptr<Pending<T>> start(QCoro::Task<T> task)
{
    auto pending = std::make_shared<Pending<T>>();
    track(std::move(task), pending);
    return pending;
}

// Turns the event loop until the task is done and hands back its value. It must return a T and so
// cannot use QVERIFY; a timeout or a failed task therefore ends the whole test program through
// qFatal. Tests that expect an error use start() and read the error themselves.
template<typename T>
T finish(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto pending = start(std::move(task));
    if (!QTest::qWaitFor([&] { return pending->done; }, timeoutMs))
        qFatal("task did not finish");
    if (!pending->error.isEmpty())
        qFatal("task failed: %s", qPrintable(pending->error));
    return *pending->value;
}

// Time limit for probes and verifications in services built by service(). The elapsed-time checks
// are derived from it, so change them together.
constexpr auto probeLimit = 400ms;

} // namespace

// The slots run in declaration order on one object, so the stubs and their port carry over from
// test to test.
class TestDiscovery : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Written by all four stubs, so its order holds across hosts. Declared before them because
    // they keep a pointer to it and must be destroyed first.
    QStringList m_journal;
    // 127.0.0.1 never answers, 127.0.0.2 names another service, 127.0.0.3
    // is ours; all on one ephemeral port. 127.0.0.4 answers 404.
    std::unique_ptr<HealthStub> m_silent, m_wrong, m_valid, m_notFound;
    // Zero means no common port has been found yet; the search in initTestCase() runs on that.
    quint16 m_port = 0;

    QString url(int host) const { return QStringLiteral("http://127.0.0.%1:%2").arg(host).arg(m_port); }

    // Builds a service that probes exactly the given hosts on the stubs' port with the short
    // limits. The target function holds its own copies of hosts and port, so it stays valid after
    // this call. With maxInFlight at 1 the hosts are probed strictly one after another, which
    // makes the order and the waiting time predictable.
    std::unique_ptr<ServiceDiscoveryService> service(const QStringList &hosts, int maxInFlight = 50)
    {
        ServiceDiscoveryService::Limits limits;
        limits.maxInFlight = maxInFlight;
        limits.probeTimeout = probeLimit;
        limits.verifyTimeout = probeLimit;
        const int port = m_port;
        return std::make_unique<ServiceDiscoveryService>([hosts, port] { return DiscoveryTargets{hosts, port}; },
                                                         nullptr, nullptr, limits);
    }

    static QStringList range(int first, int last)
    {
        return *InstallationSettings::parseDiscoveryRange(QStringLiteral("127.0.0.%1-%2").arg(first).arg(last));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // One port free on all four loopback addresses.
        for (int attempt = 0; attempt < 20 && !m_port; ++attempt) {
            // Each attempt builds all four stubs anew, because some from the failed attempt may
            // already be listening on the wrong port.
            m_silent = std::make_unique<HealthStub>(HealthStub::Mode::Silent, &m_journal);
            m_wrong = std::make_unique<HealthStub>(HealthStub::Mode::WrongService, &m_journal);
            m_valid = std::make_unique<HealthStub>(HealthStub::Mode::Valid, &m_journal);
            m_notFound = std::make_unique<HealthStub>(HealthStub::Mode::NotFound, &m_journal);
            // Port 0 lets the system pick a free port; the other three addresses must then get
            // that same number.
            if (!m_silent->listen(QStringLiteral("127.0.0.1"), 0))
                continue;
            const quint16 port = m_silent->port();
            // m_port is set only when all three remaining stubs listen; if one address has the
            // port taken, the loop tries another, up to 20 times.
            if (m_wrong->listen(QStringLiteral("127.0.0.2"), port) && m_valid->listen(QStringLiteral("127.0.0.3"), port)
                && m_notFound->listen(QStringLiteral("127.0.0.4"), port))
                m_port = port;
        }
        QVERIFY2(m_port, "no common loopback port");
    }

    void init()
    {
        // Points settings, preferences and logs at the temporary directory, so the tests do not
        // touch a real installation.
        AppPaths::setRoot(m_root.path());
        Logger::shared()->setConsoleEnabled(false);
        m_journal.clear();
    }

    void cleanup()
    {
        Preferences::instance()->clear();
        // The files are removed before resetRoot(), while AppPaths still leads to the temporary
        // directory.
        QFile::remove(AppPaths::errorLogFile());
        QFile::remove(AppPaths::installationSettingsFile());
        AppPaths::resetRoot();
        Logger::shared()->setConsoleEnabled(true);
    }

    void ownNetworkIsTheOther253Hosts()
    {
        const QStringList hosts = ServiceDiscoveryService::ownNetworkHosts(QStringLiteral("192.168.1.37"));
        // A /24 has 254 host addresses, .1 to .254; leaving out the machine's own .37 gives 253.
        QCOMPARE(hosts.size(), 253);
        QCOMPARE(hosts.first(), QStringLiteral("192.168.1.1"));
        QCOMPARE(hosts.last(), QStringLiteral("192.168.1.254"));
        QVERIFY(!hosts.contains(QStringLiteral("192.168.1.37")));
        QVERIFY(!hosts.contains(QStringLiteral("192.168.1.0")));
        QVERIFY(!hosts.contains(QStringLiteral("192.168.1.255")));
        // Anything other than four numeric parts gives an empty list, not a guess at a network.
        for (const auto &text : {"localhost", "", "10.0.0", "10.0.0.1.2", "a.b.c.d"})
            QVERIFY2(ServiceDiscoveryService::ownNetworkHosts(QString::fromLatin1(text)).isEmpty(), text);
    }

    void localIpSkipsLoopbackAndZero_data()
    {
        QTest::addColumn<QString>("wifi");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wifi") << "192.168.1.37" << QStringList{"10.0.0.2"} << "192.168.1.37";
        QTest::newRow("wifi loopback") << "127.0.0.1" << QStringList{"127.0.1.1", "10.0.0.2"} << "10.0.0.2";
        QTest::newRow("wifi zero") << "0.0.0.0" << QStringList{"0.0.0.0", "172.16.0.9"} << "172.16.0.9";
        QTest::newRow("none") << "" << QStringList{} << "localhost";
        QTest::newRow("only loopback") << "" << QStringList{"127.0.0.1"} << "localhost";
    }
    void localIpSkipsLoopbackAndZero()
    {
        QFETCH(QString, wifi);
        QFETCH(QStringList, interfaces);
        QFETCH(QString, expected);
        QCOMPARE(ServiceDiscoveryService::chooseLocalIp(wifi, interfaces), expected);
    }

    // Both status and service must match exactly, including case, in a top-level object. The port
    // is not compared: the stubs report 8080 while listening on another one.
    void healthReplyMustBeOurs_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ours");
        QTest::newRow("ours") << QByteArray(R"({"status":"ok","service":"zorvane-pos-server","port":8080})") << true;
        QTest::newRow("other port") << QByteArray(R"({"status":"ok","service":"zorvane-pos-server","port":1})") << true;
        QTest::newRow("no port") << QByteArray(R"({"service":"zorvane-pos-server","status":"ok"})") << true;
        QTest::newRow("other service") << QByteArray(R"({"status":"ok","service":"x"})") << false;
        QTest::newRow("status not ok") << QByteArray(R"({"status":"OK","service":"zorvane-pos-server"})") << false;
        QTest::newRow("no service") << QByteArray(R"({"status":"ok"})") << false;
        QTest::newRow("array") << QByteArray(R"([{"status":"ok","service":"zorvane-pos-server"}])") << false;
        QTest::newRow("not json") << QByteArray("ok") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void healthReplyMustBeOurs()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ours);
        QCOMPARE(ServiceDiscoveryService::isHealthReply(body), ours);
    }

    void defaultTargetsFollowTheInstallationSettings()
    {
        // Product default: the own /24 on 8080 (only computed, never probed).
        DiscoveryTargets targets = ServiceDiscoveryService::defaultTargets();
        QCOMPARE(targets.port, 8080);
        QCOMPARE(targets.hosts, ServiceDiscoveryService::ownNetworkHosts(ServiceDiscoveryService::getMyLocalIp()));

        auto settings = InstallationSettings::instance();
        QVERIFY(settings->setDiscoveryRange(QStringLiteral("127.0.0.1-3")));
        QVERIFY(settings->setDiscoveryPort(m_port));
        targets = ServiceDiscoveryService::defaultTargets();
        // QCOMPARE needs both sides to have the same type, hence the cast from quint16.
        QCOMPARE(targets.port, int(m_port));
        QCOMPARE(targets.hosts, range(1, 3));
    }

    void fullDiscoveryFindsOurServerOnTheProbedPort()
    {
        // The product service, pointed at loopback through the settings.
        auto settings = InstallationSettings::instance();
        QVERIFY(settings->setDiscoveryRange(QStringLiteral("127.0.0.1-3")));
        QVERIFY(settings->setDiscoveryPort(m_port));
        // Built with the default constructor, so targets come from the settings above and
        // probeLimit does not apply.
        ServiceDiscoveryService discovery;
        QSignalSpy scanning(&discovery, &ServiceDiscoveryService::isScanningChanged);

        QElapsedTimer clock;
        clock.start();
        const QStringList found = finish(discovery.discoverServers());
        // The silent host was aborted once a server answered, not waited for.
        QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(found, QStringList{url(3)});
        QCOMPARE(discovery.servers(), QStringList{url(3)});
        QCOMPARE(discovery.lastKnownServer(), url(3));
        QCOMPARE(Preferences::instance()->getString(QStringLiteral("last_known_server")), url(3));
        QVERIFY(!discovery.isScanning());
        // One change when the scan begins and one when it ends.
        QCOMPARE(scanning.count(), 2);
        QCOMPARE(m_journal.count(QStringLiteral("127.0.0.3 GET /api/health HTTP/1.1")), 1);
        QVERIFY(logText().contains(QStringLiteral("Error en probe: ") + url(2)));
    }

    void oneProbeAtATimeWaitsOutTheSilentHost()
    {
        auto discovery = service(range(1, 3), 1);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(finish(discovery->discoverServers()), QStringList{url(3)});
        // The silent host comes first and holds the only slot for the full 400 ms before the next
        // probe may start; the 20 ms allow for timer inaccuracy.
        QVERIFY(clock.elapsed() >= probeLimit.count() - 20);
        QCOMPARE(m_journal, (QStringList{"127.0.0.1 GET /api/health HTTP/1.1", "127.0.0.2 GET /api/health HTTP/1.1",
                                         "127.0.0.3 GET /api/health HTTP/1.1"}));
        const QString log = logText();
        QVERIFY(log.contains(QStringLiteral("Error en probe: ") + url(1)));
        QVERIFY(log.contains(QStringLiteral("Tiempo de espera agotado")));
    }

    void fullDiscoveryWithoutServerScansTwiceAndKeepsTheOldServer()
    {
        // Stored before the service loads it, so the test can show that a failed discovery
        // overwrites neither the service's value nor the preference.
        QVERIFY(Preferences::instance()->setString(QStringLiteral("last_known_server"), QStringLiteral("http://127.0.0.9:1")));
        auto discovery = service(range(1, 2));
        discovery->loadLastKnownServer(); // completes at once
        QCOMPARE(discovery->lastKnownServer(), QStringLiteral("http://127.0.0.9:1"));
        const int silentBefore = m_silent->connections();

        QCOMPARE(finish(discovery->discoverServers()), QStringList());
        // An empty first scan is followed by a second one, so the silent host is contacted twice.
        QCOMPARE(m_silent->connections() - silentBefore, 2);
        QCOMPARE(m_journal.count(QStringLiteral("127.0.0.2 GET /api/health HTTP/1.1")), 2);
        QCOMPARE(discovery->lastKnownServer(), QStringLiteral("http://127.0.0.9:1"));
        QCOMPARE(Preferences::instance()->getString(QStringLiteral("last_known_server")), QStringLiteral("http://127.0.0.9:1"));
        QVERIFY(!discovery->isScanning());

        // A quick discovery scans once only.
        m_journal.clear();
        QCOMPARE(finish(discovery->discoverServer()), std::optional<QString>());
        QCOMPARE(m_journal.count(QStringLiteral("127.0.0.2 GET /api/health HTTP/1.1")), 1);
    }

    void quickDiscoveryTrustsAnAnsweringRememberedServer()
    {
        // The scan range leaves out host 3, so the result can only come from the remembered
        // address.
        auto discovery = service(range(1, 2));
        discovery->setLastKnownServer(url(3));
        QCOMPARE(finish(discovery->discoverServer()), std::optional<QString>(url(3)));
        QCOMPARE(discovery->servers(), QStringList{url(3)});
        // Only the remembered server was asked; the preference is not written.
        QCOMPARE(m_journal, QStringList{"127.0.0.3 GET /api/health HTTP/1.1"});
        QVERIFY(!Preferences::instance()->contains(QStringLiteral("last_known_server")));

        // A remembered server that is not ours leads to a scan.
        m_journal.clear();
        auto other = service(range(3, 3));
        other->setLastKnownServer(url(2));
        QCOMPARE(finish(other->discoverServer()), std::optional<QString>(url(3)));
        // One request checks the remembered host 2, and one scans host 3. Unlike the shortcut
        // above, a server found by scanning is written to the preferences.
        QCOMPARE(m_journal.size(), 2);
        QCOMPARE(Preferences::instance()->getString(QStringLiteral("last_known_server")), url(3));
    }

    void verifyServerNeedsOurHealthReplyInTime_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ours") << 3 << true;
        QTest::newRow("other service") << 2 << false;
        QTest::newRow("never answers") << 1 << false;
        QTest::newRow("404") << 4 << false;
        QTest::newRow("refused") << 5 << false;
    }
    void verifyServerNeedsOurHealthReplyInTime()
    {
        QFETCH(int, host);
        QFETCH(bool, expected);
        // No scan targets are needed, since verifyServer() is given its address directly.
        auto discovery = service({});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(finish(discovery->verifyServer(url(host))), expected);
        QVERIFY(clock.elapsed() < probeLimit.count() + 500);
        // The error is logged exactly when verification fails, whatever the cause.
        QCOMPARE(logText().contains(QStringLiteral("Error en _verifyServer: ")), !expected);
        QVERIFY(!discovery->isScanning());
    }

    void concurrentCallersShareOneDiscovery()
    {
        // One slot with the silent host first keeps the first discovery busy, so the second call
        // surely arrives while it is running.
        auto discovery = service(range(1, 3), 1);
        auto first = start(discovery->discoverServers());
        auto second = start(discovery->discoverServers(true));
        QVERIFY(QTest::qWaitFor([&] { return first->done && second->done; }, 5000));
        QCOMPARE(first->value, std::optional<QStringList>(QStringList{url(3)}));
        QCOMPARE(second->value, first->value);
        // Equal results could also come from two scans; the single journal entry proves that there
        // was only one.
        QCOMPARE(m_journal.count(QStringLiteral("127.0.0.3 GET /api/health HTTP/1.1")), 1);
    }

    void stopDiscoveryCancelsWaitersAndSparesANewerRun()
    {
        auto discovery = service(range(1, 3), 1);
        const int silentBefore = m_silent->connections();
        auto cancelled = start(discovery->discoverServers());
        auto waiter = start(discovery->discoverServers());
        // Waits until the first probe has really connected, so the stop hits a scan in progress.
        QTRY_COMPARE_WITH_TIMEOUT(m_silent->connections() - silentBefore, 1, 2000);

        discovery->stopDiscovery();
        QVERIFY(!discovery->isScanning());
        // Checked without turning the event loop: waiters are failed inside stopDiscovery()
        // itself.
        QVERIFY(waiter->done);
        QCOMPARE(waiter->error, QStringLiteral("Discovery cancelled"));

        // A discovery started now is not ended by the cancelled one.
        auto fresh = start(discovery->discoverServers());
        QVERIFY(discovery->isScanning());
        QVERIFY(QTest::qWaitFor([&] { return cancelled->done; }, 2000));
        // The caller that started the run gets an empty list, whereas the one that joined it gets
        // an error.
        QCOMPARE(cancelled->value, std::optional<QStringList>(QStringList()));
        // The old run has now finished unwinding; it must not clear the scanning state that
        // belongs to the new run.
        QVERIFY(discovery->isScanning());
        QVERIFY(!fresh->done);

        QVERIFY(QTest::qWaitFor([&] { return fresh->done; }, 5000));
        QCOMPARE(fresh->value, std::optional<QStringList>(QStringList{url(3)}));
        QVERIFY(!discovery->isScanning());
        // The cancelled run probed only the silent host and did not scan again.
        QCOMPARE(m_silent->connections() - silentBefore, 2);
        QCOMPARE(m_journal.count(QStringLiteral("127.0.0.3 GET /api/health HTTP/1.1")), 1);
    }

    void stopDiscoveryWhenIdleChangesNothing()
    {
        auto discovery = service(range(3, 3));
        QCOMPARE(finish(discovery->discoverServers()), QStringList{url(3)});
        // The spies are attached after the first discovery, so they count only what the idle stop
        // emits.
        QSignalSpy scanning(discovery.get(), &ServiceDiscoveryService::isScanningChanged);
        QSignalSpy servers(discovery.get(), &ServiceDiscoveryService::serversChanged);
        discovery->stopDiscovery();
        QCOMPARE(scanning.count(), 0);
        QCOMPARE(servers.count(), 0);
        QCOMPARE(discovery->servers(), QStringList{url(3)});
        // And a later discovery still works.
        QCOMPARE(finish(discovery->discoverServers()), QStringList{url(3)});
    }

    void destroyingTheServiceMidScanIsHarmless()
    {
        auto discovery = service(range(1, 3), 1);
        auto running = start(discovery->discoverServers());
        auto waiter = start(discovery->discoverServers());
        // Long enough for the probe to start and well below its 400 ms limit, so the service is
        // destroyed with a probe pending.
        QTest::qWait(50);
        discovery.reset();
        // The waiter is failed during destruction, before the event loop turns again. The running
        // task ends later, and its outcome can still be read because the shared state does not
        // belong to the service.
        QCOMPARE(waiter->error, QStringLiteral("Discovery cancelled"));
        QVERIFY(QTest::qWaitFor([&] { return running->done; }, 3000));
    }
};

// Supplies a QCoreApplication, whose event loop the sockets and timers need, without requiring a
// display. The moc include that follows is needed because classes with Q_OBJECT are defined in
// this source file.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "test_discovery.moc"
