// No device can stall the shop server's connections: a connection that stays
// silent is closed after the idle time, one whose request trickles in is
// closed when the request has not arrived whole in time, connections one
// address opens beyond its share are closed at once, and with few
// descriptors the connections that never finish their request make room for
// a device that behaves. A client that asks to close after the reply gets
// the whole reply and then the close.

#include "server/document_routes.h"
#include "server_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include <sys/resource.h>

#ifndef POS_LOCAL_SERVER_SANDBOX
#error "POS_LOCAL_SERVER_SANDBOX must name the sandbox program"
#endif

using namespace std::chrono_literals;

namespace {

// A raw HTTP/1.1 request from `from` (a loopback address), and the status of
// its answer; 0 when none came. The event loop runs while it waits (the
// server lives in this thread).
int rawStatus(const QHostAddress &from, quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    if (!socket.bind(from, 0))
        return -1;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return 0;
    socket.write(request);
    QByteArray answer;
    // No answer in time reads as status 0.
    (void)QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    const QList<QByteArray> parts = answer.split(' ');
    return parts.size() > 1 ? parts.at(1).toInt() : 0;
}

// One reply read off a connection: its head and its body as long as its
// Content-Length says.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool complete = false;

    bool says(const QByteArray &header) const { return head.toLower().contains("\r\n" + header.toLower() + "\r\n"); }
};

// Reads one reply from `socket` (waiting for it); what came after it stays
// in `rest`. The reply to HEAD has no body, whatever its Content-Length.
RawReply readReply(QTcpSocket &socket, QByteArray &rest, bool headOnly = false)
{
    RawReply reply;
    (void)QTest::qWaitFor(
        [&] {
            rest += socket.readAll();
            const qsizetype end = rest.indexOf("\r\n\r\n");
            if (end < 0)
                return socket.state() == QAbstractSocket::UnconnectedState;
            const QByteArray head = rest.left(end + 2);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (!headOnly && line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (rest.size() < end + 4 + length)
                return socket.state() == QAbstractSocket::UnconnectedState;
            reply.head = head;
            reply.body = rest.mid(end + 4, length);
            reply.complete = true;
            rest.remove(0, end + 4 + length);
            return true;
        },
        10000);
    const QList<QByteArray> parts = reply.head.split(' ');
    reply.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
    return reply;
}

// A free port of 127.0.0.1 for a child process to listen on.
quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The sandbox shop server as a child process whose open-file limit is
// `fileLimit`; stopped when it goes out of scope.
struct LimitedServer {
    QProcess process;
    quint16 port = 0;

    bool start(const QString &folder, rlim_t fileLimit)
    {
        port = unusedLoopbackPort();
        process.setChildProcessModifier([fileLimit] {
            const rlimit limit{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX),
                      {QStringLiteral("--data"), folder, QStringLiteral("--port"), QString::number(port)});
        if (!process.waitForStarted(5000))
            return false;
        const QByteArray ready = "listening on " + QByteArray::number(port);
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
            out += process.readAllStandardOutput();
            if (out.contains(ready))
                return true;
            process.waitForReadyRead(200);
        }
        return false;
    }

    ~LimitedServer()
    {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

ConnectionLimits limitsOf(std::chrono::milliseconds idle, std::chrono::milliseconds request, int perAddress)
{
    ConnectionLimits limits;
    limits.idle = idle;
    limits.request = request;
    limits.perAddress = perAddress;
    return limits;
}

} // namespace

class TestConnectionLimits : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;

private slots:
    void init() { f = std::make_unique<ServerFixture>(); }
    void cleanup() { f.reset(); }

    void aSilentConnectionIsClosed()
    {
        f->service().setConnectionLimits(limitsOf(300ms, 10min, 256));
        QVERIFY(f->start());
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(idle.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 20000);
    }

    // Each header line is activity, but the request never arrives whole:
    // the connection is told so and closed. A request that does arrive is
    // answered, and the pause before the next one on the same connection
    // does not count.
    void aRequestThatTricklesInIsClosed()
    {
        f->service().setConnectionLimits(limitsOf(10min, 400ms, 256));
        QVERIFY(f->start());

        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(slow.waitForConnected(10000));
        slow.write("GET /api/health HTTP/1.1\r\nHost: tienda\r\n");
        int line = 0;
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, &slow, [&] { slow.write("X-Linea-" + QByteArray::number(++line) + ": a\r\n"); });
        trickle.start(50);
        QByteArray answer;
        connect(&slow, &QIODevice::readyRead, &slow, [&] { answer += slow.readAll(); });
        QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 20000);
        trickle.stop();
        answer += slow.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.constData());
        QVERIFY(answer.contains("La solicitud no llegó completa a tiempo"));

        QTcpSocket steady;
        steady.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(steady.waitForConnected(10000));
        QByteArray rest;
        steady.write("GET /api/health HTTP/1.1\r\nHost: tienda\r\n\r\n");
        QCOMPARE(readReply(steady, rest).status, 200);
        // Longer than the request time, with no request under way.
        QTest::qWait(1000);
        QCOMPARE(steady.state(), QAbstractSocket::ConnectedState);
        steady.write("GET /api/health HTTP/1.1\r\nHost: tienda\r\n\r\n");
        QCOMPARE(readReply(steady, rest).status, 200);
    }

    void aClientThatAsksToCloseGetsTheReplyThenTheClose_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closed");
        const QByteArray health = "GET /api/health ";
        QTest::newRow("1.1, close") << health + "HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n" << 200 << true;
        QTest::newRow("1.1, Close among others")
            << health + "HTTP/1.1\r\nHost: t\r\nConnection: TE, Close\r\n\r\n" << 200 << true;
        QTest::newRow("1.0") << health + "HTTP/1.0\r\n\r\n" << 200 << true;
        QTest::newRow("1.0 after an empty line") << "\r\n" + health + "HTTP/1.0\r\n\r\n" << 200 << true;
        QTest::newRow("1.0, keep-alive") << health + "HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n" << 200 << false;
        QTest::newRow("1.1") << health + "HTTP/1.1\r\nHost: t\r\n\r\n" << 200 << false;
        QTest::newRow("1.1, keep-alive") << health + "HTTP/1.1\r\nHost: t\r\nConnection: keep-alive\r\n\r\n" << 200
                                         << false;
        QTest::newRow("no route, close") << QByteArray("GET /api/nada HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
                                         << 404 << true;
        QTest::newRow("HEAD, close") << QByteArray("HEAD /api/health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
                                     << 200 << true;
        // A list answered on a later turn of the event loop.
        QTest::newRow("queued list, close")
            << QByteArray("GET /api/documents HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer {token}\r\n"
                          "Connection: close\r\n\r\n")
            << 200 << true;
        QTest::newRow("queued list, HTTP/1.0")
            << QByteArray("GET /api/documents HTTP/1.0\r\nAuthorization: Bearer {token}\r\n\r\n") << 200 << true;
        QTest::newRow("queued list") << QByteArray("GET /api/documents HTTP/1.1\r\nHost: t\r\n"
                                                   "Authorization: Bearer {token}\r\n\r\n")
                                     << 200 << false;
    }

    void aClientThatAsksToCloseGetsTheReplyThenTheClose()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closed);
        f->addRoutes(&DocumentRoutes::registerRoutes);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());
        request.replace("{token}", f->adminToken().toLatin1());

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(client.waitForConnected(10000));
        client.write(request);
        QByteArray rest;
        const RawReply reply = readReply(client, rest, request.startsWith("HEAD"));
        QVERIFY2(reply.complete, reply.head.constData());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.says("Connection: close"), closed);
        if (!request.startsWith("HEAD") && status == 200)
            QVERIFY(!reply.body.isEmpty());
        if (closed) {
            // A client reading to the close sees nothing more, then the close.
            QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
            QCOMPARE(rest + client.readAll(), QByteArray());
        } else {
            // The same connection serves the next request.
            client.write("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
            QCOMPARE(readReply(client, rest).status, 200);
            QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
        }
    }

    void oneAddressCannotTakeEveryConnection()
    {
        f->service().setConnectionLimits(limitsOf(10min, 10min, 20));
        QVERIFY(f->start());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 60; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, f->port());
            held.push_back(std::move(socket));
        }
        // Past its share, the address's connections are closed at once.
        const auto closed = [&held] {
            int n = 0;
            for (const auto &s : held)
                n += s->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(closed() >= 40, 20000);

        // Another address is still served.
        const QHostAddress other(QStringLiteral("127.0.0.2"));
        QCOMPARE(rawStatus(other, f->port(), "GET /api/health HTTP/1.1\r\nHost: tienda\r\n\r\n"), 200);
        const QByteArray body = R"({"username":"nadie@tienda.pe","password":"x"})";
        QCOMPARE(rawStatus(other, f->port(),
                           "POST /api/auth/login HTTP/1.1\r\nHost: tienda\r\nContent-Type: application/json\r\n"
                           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body),
                 401);
    }

    // A process with few descriptors: connections that never finish their
    // request (more than the process could open) do not take the last
    // ones, and a device that behaves is still answered.
    void descriptorsRemainForADeviceThatBehaves()
    {
        QTemporaryDir folder;
        LimitedServer server;
        if (!server.start(folder.path(), 160))
            QFAIL(server.process.readAllStandardError().constData());
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 220; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, server.port);
            socket->write("GET /api/health HTTP/1.1\r\nHost: tienda\r\n");
            slow.push_back(std::move(socket));
        }
        const auto sent = [&slow] {
            int n = 0;
            for (const auto &s : slow)
                n += s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() == 0 ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sent(), int(slow.size()), 20000);
        QCOMPARE(rawStatus(QHostAddress(QStringLiteral("127.0.0.2")), server.port,
                           "GET /api/health HTTP/1.1\r\nHost: tienda\r\n\r\n"),
                 200);
        QCOMPARE(rawStatus(QHostAddress(QStringLiteral("127.0.0.3")), server.port,
                           "GET /api/health HTTP/1.1\r\nHost: tienda\r\n\r\n"),
                 200);
    }
};

QTEST_GUILESS_MAIN(TestConnectionLimits)
#include "test_connection_limits.moc"
