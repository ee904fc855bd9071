// No device can stall the shop server's connections: a connection that stays
// silent is closed after the idle time, one whose request trickles in is
// closed when the request has not arrived whole in time, connections one
// address opens beyond its share are closed at once, and with few
// descriptors the connections that never finish their request make room for
// a device that behaves, taken from the address that holds the most. A
// client that asks to close after the reply gets the whole reply and then
// the close.
//
// Nor can a device fill the server's memory: a request is judged by its
// head before its body is read (an announced body past the route's cap, a
// head past its bound, chunks adding up past the cap), a connection's next
// request is handed to the server once the previous reply has gone out (so
// pipelined requests are answered in order and a client that reads nothing
// pins one reply), replies the clients do not take are bounded all
// together, and a picture or logo goes out from its file a piece at a time
// (a client that reads nothing pins one piece). A route slower than the
// idle time is waited for; one that never answers is given up.

#include "server/company_routes.h"
#include "server/connection_guard.h"
#include "server/document_routes.h"
#include "server/file_reply.h"
#include "server/item_routes.h"
#include "raw_reply.h"
#include "server_fixture.h"

#include "core/json_codec.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads one reply from `socket` (waiting for it); what came after it stays
// in `rest`.
RawReply readReply(QTcpSocket &socket, QByteArray &rest, bool headOnly = false)
{
    return readRawReply(socket, rest, headOnly);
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
    // What the sandbox printed before it listened (with --seed: the
    // administrator's e-mail and password).
    QByteArray out;

    bool start(const QString &folder, rlim_t fileLimit, const QStringList &more = {})
    {
        port = unusedLoopbackPort();
        const pid_t parent = ::getpid();
        process.setChildProcessModifier([fileLimit, parent] {
            const rlimit limit{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            // Ends with the test (see child_process.h).
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                _exit(127);
        });
        process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX),
                      QStringList{QStringLiteral("--data"), folder, QStringLiteral("--port"), QString::number(port)}
                          + more);
        if (!process.waitForStarted(5000))
            return false;
        const QByteArray ready = "listening on " + QByteArray::number(port);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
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

// The token of the administrator the sandbox seeded, signed in on `client`
// (left connected); empty when the sign-in failed.
QByteArray signInTo(const LimitedServer &server, QTcpSocket &client)
{
    static const QRegularExpression credentials(QStringLiteral("usuario: (\\S+) clave: (\\S+)"));
    const auto seeded = credentials.match(QString::fromUtf8(server.out));
    if (!seeded.hasMatch())
        return {};
    const QByteArray body = Json::encode(QVariantMap{{QStringLiteral("username"), seeded.captured(1)},
                                                     {QStringLiteral("password"), seeded.captured(2)}});
    client.connectToHost(QHostAddress::LocalHost, server.port);
    if (!client.waitForConnected(10000))
        return {};
    client.write("POST /api/auth/login HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray rest;
    return Json::decode(readReply(client, rest).body).toMap().value(QStringLiteral("token")).toByteArray();
}

// The most bytes one connection of the server listening on `port` has in the
// system's send queue (sent and not yet acknowledged, or not yet sent), as
// /proc/net/tcp lists them; -1 when unknown.
qint64 mostQueuedInTheSystem(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 most = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local address, remote address, state, tx_queue:rx_queue; 0A: listening.
        if (fields.size() < 5 || !fields.at(1).endsWith(local) || fields.at(3) == "0A")
            continue;
        most = std::max(most, fields.at(4).split(':').constFirst().toLongLong(nullptr, 16));
    }
    return most;
}

// The resident memory of process `pid`, in bytes; -1 when unknown.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
    }
    return -1;
}

// Whether this build is run under the address sanitizer, whose quarantine
// and guard zones are not the server's own memory: its bounds are then not
// measured.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool UnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// The most memory `pid` holds, seen every `stepMs` over `ms` milliseconds
// (at least `from`).
qint64 peakResident(qint64 pid, qint64 from, int ms, int stepMs)
{
    qint64 peak = from;
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < ms) {
        QTest::qWait(stepMs);
        peak = std::max(peak, residentBytes(pid));
    }
    return peak;
}

// A connection from `from` (a loopback address) to the server; waits until
// it is connected.
std::unique_ptr<QTcpSocket> connectFrom(const QHostAddress &from, quint16 port,
                                        QIODevice::OpenMode mode = QIODevice::ReadWrite)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(from, 0))
        return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port, mode);
    if (!QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 10000))
        return nullptr;
    return socket;
}

// A connection from `from` whose client reads nothing: unbuffered, so Qt
// never reads its descriptor (a buffered socket, even with a read buffer of
// one byte, reads it when the event loop runs, and on reading the server's
// reset closes the socket and drops its descriptor). What the server sends,
// and how it ends the connection, wait in the system for the test's own
// reads (readWhatCame()).
std::unique_ptr<QTcpSocket> unreadConnectionFrom(const QHostAddress &from, quint16 port)
{
    return connectFrom(from, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

// A route, POST /api/test/size, that answers the size of the body it got
// (up to `cap` bytes).
void addSizeRoute(ServerFixture &f, qint64 cap)
{
    f.addRoutes([cap](RouteWrapper &routes) {
        RouteOptions open;
        open.requiresToken = false;
        open.body = RouteOptions::Body::Other;
        open.maxBodyBytes = cap;
        routes.registerRoute(QHttpServerRequest::Method::Post, QStringLiteral("/api/test/size"),
                             SyncRouteHandler([](const ServerRequest &request) {
                                 return ServerReply::json(QVariantMap{{QStringLiteral("size"), qlonglong(request.body.size())}});
                             }),
                             open);
    });
}

// A route, GET /api/test/large?size=N, that answers N bytes (512 KB without
// a size).
void addLargeRoute(ServerFixture &f)
{
    f.addRoutes([](RouteWrapper &routes) {
        RouteOptions open;
        open.requiresToken = false;
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/large"),
                             SyncRouteHandler([](const ServerRequest &request) {
                                 const qint64 size = request.queryValue(QStringLiteral("size")).toLongLong();
                                 return ServerReply::raw(200, QByteArray(size > 0 ? size : 512 * 1024, 'x'));
                             }),
                             open);
    });
}

// A route, GET /api/test/slow[?size=N], that answers 200 (N bytes, else a
// small JSON) once `gate` is given a name; the gate's object name reads
// "esperando" once the route waits.
void addSlowRoute(ServerFixture &f, std::shared_ptr<QObject> gate)
{
    f.addRoutes([gate](RouteWrapper &routes) {
        RouteOptions open;
        open.requiresToken = false;
        routes.registerRoute(QHttpServerRequest::Method::Get, QStringLiteral("/api/test/slow"),
                             AsyncRouteHandler([gate](ServerRequest request) -> QCoro::Task<ServerReply> {
                                 const qint64 size = request.queryValue(QStringLiteral("size")).toLongLong();
                                 gate->setObjectName(QStringLiteral("esperando"));
                                 co_await qCoro(gate.get(), &QObject::objectNameChanged);
                                 if (size > 0)
                                     co_return ServerReply::raw(200, QByteArray(size, 'x'));
                                 co_return ServerReply::json(QVariantMap{{QStringLiteral("ok"), true}});
                             }),
                             open);
    });
}

// A picture file of `size` bytes (a PNG signature, then bytes that differ
// along the file) at `path`; its bytes.
QByteArray writePicture(const QString &path, qint64 size)
{
    QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    bytes.reserve(size);
    for (qint64 i = bytes.size(); i < size; ++i)
        bytes.append(char(i * 131 % 251));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return bytes;
}

// How a connection has ended so far, as its client reads it. Lost: the
// client no longer holds the connection's descriptor (or reading it failed
// otherwise), which tells nothing of how the server ended it: neither open
// nor a reset.
enum class SocketEnd { Open, Reset, Closed, Lost };

const char *nameOf(SocketEnd end)
{
    switch (end) {
    case SocketEnd::Open:
        return "open";
    case SocketEnd::Reset:
        return "reset";
    case SocketEnd::Closed:
        return "closed";
    case SocketEnd::Lost:
        return "descriptor lost";
    }
    return "?";
}

// Reads what has come on `socket` without waiting, straight from its
// descriptor (the socket must be unread: see unreadConnectionFrom());
// whether the server has ended the connection, and how. `received`, when
// given, counts the bytes read.
SocketEnd readWhatCame(QTcpSocket &socket, qint64 *received = nullptr)
{
    const int descriptor = int(socket.socketDescriptor());
    if (descriptor < 0)
        return SocketEnd::Lost;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (received)
                *received += got;
            continue;
        }
        if (got == 0)
            return SocketEnd::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return SocketEnd::Open;
        return errno == ECONNRESET ? SocketEnd::Reset : SocketEnd::Lost;
    }
}

// Reads what comes on `socket` until the server ends the connection (20 s
// at most, the event loop running meanwhile); how it ended. `received`
// counts the bytes.
SocketEnd endOf(QTcpSocket &socket, qint64 &received)
{
    SocketEnd end = SocketEnd::Open;
    (void)QTest::qWaitFor([&] { return (end = readWhatCame(socket, &received)) != SocketEnd::Open; }, 20000);
    return end;
}

// A connection of this process's own, made without Qt (the churn below
// opens thousands a second): non-blocking, from `from`, to 127.0.0.1:`port`.
int rawConnection(const char *from, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0
        || (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes `fd` with a reset, as a device that drops its connection.
void resetRaw(int &fd)
{
    if (fd < 0)
        return;
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
    fd = -1;
}

// Devices churning connections: `count` connections from `addresses`
// loopback addresses (127.0.0.2 on), each connecting, asking for the health
// route, resetting its connection 50 ms after its request and connecting
// again; and, beside them, a device on an address of its own asking on new
// connections one after the other (the newcomer) and another asking again
// and again on one keep-alive connection. step() moves each along without
// waiting long.
struct Churn {
    struct Slot {
        int fd = -1;
        bool asked = false;
        std::chrono::steady_clock::time_point since;
    };
    quint16 port = 0;
    std::vector<Slot> churners;
    std::vector<QByteArray> from;
    qint64 churned = 0;
    // The newcomer's and the keep-alive device's connections, what they
    // have read of their reply, their replies.
    Slot newcomer;
    Slot keepAlive;
    QByteArray newcomerRead;
    QByteArray keepAliveRead;
    int newcomerAnswers = 0;
    int keepAliveAnswers = 0;
    // How the keep-alive connection ended, when it did.
    QByteArray keepAliveLost;

    static constexpr char Health[] = "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n";

    Churn(quint16 serverPort, int count, int addresses)
        : port(serverPort)
        , churners(size_t(count))
    {
        for (int a = 0; a < addresses; ++a)
            from.push_back("127.0.0." + QByteArray::number(2 + a));
        for (size_t i = 0; i < churners.size(); ++i)
            open(churners[i], from[i % from.size()].constData());
        open(newcomer, "127.0.0.20");
        open(keepAlive, "127.0.0.21");
    }

    ~Churn()
    {
        for (Slot &slot : churners)
            resetRaw(slot.fd);
        resetRaw(newcomer.fd);
        resetRaw(keepAlive.fd);
    }

    void open(Slot &slot, const char *address)
    {
        slot.fd = rawConnection(address, port);
        slot.asked = false;
        slot.since = std::chrono::steady_clock::now();
    }

    // Whether `slot`'s connection is made (asks when it is); false while it
    // is being made.
    static bool ask(Slot &slot)
    {
        if (slot.asked)
            return true;
        int failed = 0;
        socklen_t size = sizeof failed;
        ::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &failed, &size);
        pollfd one{slot.fd, POLLOUT, 0};
        if (failed != 0 || ::poll(&one, 1, 0) != 1 || !(one.revents & POLLOUT))
            return false;
        if (::send(slot.fd, Health, sizeof Health - 1, MSG_NOSIGNAL) != qint64(sizeof Health - 1))
            return false;
        slot.asked = true;
        slot.since = std::chrono::steady_clock::now();
        return true;
    }

    // What came on `slot` since; false when its connection ended (reset
    // or closed).
    static bool take(Slot &slot, QByteArray &into)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                into.append(buffer, qsizetype(got));
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    // Whether `read` holds a whole answer of the health route (200).
    static bool answered(const QByteArray &read)
    {
        return read.startsWith("HTTP/1.1 200") && read.endsWith("}");
    }

    // Waits at most a few milliseconds for something to happen, then moves
    // every connection along.
    void step()
    {
        std::vector<pollfd> watched;
        watched.reserve(churners.size() + 2);
        for (const Slot *slot : {&newcomer, &keepAlive})
            watched.push_back({slot->fd, short(slot->asked ? POLLIN : POLLOUT), 0});
        for (const Slot &slot : churners)
            watched.push_back({slot.fd, short(slot.asked ? POLLIN : POLLOUT), 0});
        ::poll(watched.data(), nfds_t(watched.size()), 5);
        const auto now = std::chrono::steady_clock::now();

        for (size_t i = 0; i < churners.size(); ++i) {
            Slot &slot = churners[i];
            bool again = slot.fd < 0 || !ask(slot);
            if (slot.asked) {
                // Reset 50 ms after its request, or at once when the server
                // ended the connection.
                QByteArray ignored;
                again = now - slot.since >= std::chrono::milliseconds(50) || !take(slot, ignored);
            } else if (slot.fd >= 0) {
                // Connecting still: again when that failed or takes long.
                again = (watched[i + 2].revents & (POLLERR | POLLHUP)) || now - slot.since > std::chrono::seconds(3);
            }
            if (again) {
                resetRaw(slot.fd);
                open(slot, from[i % from.size()].constData());
                ++churned;
            }
        }

        if (newcomer.fd >= 0 && ask(newcomer)) {
            const bool open = take(newcomer, newcomerRead);
            if (answered(newcomerRead)) {
                ++newcomerAnswers;
                newcomerRead.clear();
                resetRaw(newcomer.fd);
                this->open(newcomer, "127.0.0.20");
            } else if (!open) {
                // Refused or cut off: the newcomer tries again.
                newcomerRead.clear();
                resetRaw(newcomer.fd);
                this->open(newcomer, "127.0.0.20");
            }
        }

        if (keepAlive.fd >= 0 && keepAliveLost.isEmpty() && ask(keepAlive)) {
            if (!take(keepAlive, keepAliveRead)) {
                keepAliveLost = errno == ECONNRESET ? "reset" : "closed";
            } else if (answered(keepAliveRead)) {
                ++keepAliveAnswers;
                keepAliveRead.clear();
                keepAlive.asked = false; // asks again on the same connection
            }
        }
    }
};

// The head of an upload of `size` bytes to the size route.
QByteArray uploadHead(qint64 size, bool close)
{
    return "POST /api/test/size HTTP/1.1\r\nHost: t\r\n" + QByteArray(close ? "Connection: close\r\n" : "")
        + "Content-Length: " + QByteArray::number(size) + "\r\n\r\n";
}

qint64 answeredSize(const RawReply &reply)
{
    return Json::decode(reply.body).toMap().value(QStringLiteral("size")).toLongLong();
}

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

    // A client that writes its requests and at once shuts its sending side
    // (a monitoring probe) gets every reply, then the close.
    void aClientThatEndsItsStreamGetsItsRepliesThenTheClose_data()
    {
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<int>("replies");
        const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n";
        const QByteArray documents = "GET /api/documents HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer {token}\r\n\r\n";
        const QByteArray large = "GET /api/test/large?size=" + QByteArray::number(1024 * 1024)
            + " HTTP/1.1\r\nHost: t\r\n\r\n";
        QTest::newRow("a probe") << health << 1;
        QTest::newRow("a queued list") << documents << 1;
        QTest::newRow("a list, then a probe") << documents + health << 2;
        QTest::newRow("a large reply") << large << 1;
        QTest::newRow("a large reply, then a probe") << large + health << 2;
    }
    void aClientThatEndsItsStreamGetsItsRepliesThenTheClose()
    {
        QFETCH(QByteArray, requests);
        QFETCH(int, replies);
        f->addRoutes(&DocumentRoutes::registerRoutes);
        addLargeRoute(*f);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());
        requests.replace("{token}", f->adminToken().toLatin1());

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(client.waitForConnected(10000));
        client.write(requests);
        QTRY_COMPARE_WITH_TIMEOUT(client.bytesToWrite(), 0, 10000);
        QCOMPARE(::shutdown(int(client.socketDescriptor()), SHUT_WR), 0);
        QByteArray rest;
        for (int i = 0; i < replies; ++i) {
            const RawReply reply = readReply(client, rest);
            QVERIFY2(reply.complete, QByteArray::number(i).constData());
            QCOMPARE(reply.status, 200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(rest + client.readAll(), QByteArray());
    }

    // The same client ends its stream after part of its next request while
    // a reply is owed: once that reply has gone out, the rest can no longer
    // come and the close follows at once, not at the request time. (The
    // reply is past the size at which the next request is read, and goes to
    // the system at once.)
    void anEndedStreamWithPartOfARequestClosesOnceTheReplyIsOut()
    {
        auto gate = std::make_shared<QObject>();
        addSlowRoute(*f, gate);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(client.waitForConnected(10000));
        const qint64 size = 80 * 1024;
        client.write("GET /api/test/slow?size=" + QByteArray::number(size)
                     + " HTTP/1.1\r\nHost: t\r\n\r\nGET /api/health HTTP/1.1\r\nHo");
        QTRY_COMPARE_WITH_TIMEOUT(gate->objectName(), QStringLiteral("esperando"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(client.bytesToWrite(), 0, 10000);
        QCOMPARE(::shutdown(int(client.socketDescriptor()), SHUT_WR), 0);
        // The server sees the end while the reply is owed.
        QTest::qWait(200);
        gate->setObjectName(QStringLiteral("abierta"));
        QByteArray rest;
        const RawReply reply = readReply(client, rest);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.size(), size);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(rest + client.readAll(), QByteArray());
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

    // --- memory

    // Refused as soon as the head has come: the client sends no body (or
    // not all of it) and gets the answer, then the close.
    void refusedBeforeTheBodyIsRead_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("envelope");
        const QString tooLarge = RouteWrapper::bodyTooLargeText();
        const QByteArray login = "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
        QTest::newRow("announced body past the sign-in cap (64 KB)")
            << login + "Content-Length: 100000000\r\n\r\n" << 413 << tooLarge << false;
        QTest::newRow("announced body past the default cap, envelope route")
            << QByteArray("POST /api/documents HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                          "Content-Length: 6000000\r\n\r\n")
            << 413 << tooLarge << true;
        QTest::newRow("announced body to a path no route takes")
            << QByteArray("PUT /api/nada HTTP/1.1\r\nHost: t\r\nContent-Length: 6000000\r\n\r\n") << 413 << tooLarge
            << false;
        QTest::newRow("head past its bound")
            << "GET /api/health HTTP/1.1\r\nHost: t\r\nX-Relleno: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n" << 431
            << QStringLiteral("Los encabezados de la solicitud son demasiado grandes") << false;
        QTest::newRow("request line past the head's bound")
            << "GET /api/health?x=" + QByteArray(40 * 1024, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n" << 431
            << QStringLiteral("Los encabezados de la solicitud son demasiado grandes") << false;
        QTest::newRow("a chunk past the sign-in cap, announced")
            << login + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(70000, 16) + "\r\n" << 413 << tooLarge
            << false;
        const QByteArray chunk = QByteArray::number(30000, 16) + "\r\n" + QByteArray(30000, 'a') + "\r\n";
        QTest::newRow("chunks adding up past the sign-in cap")
            << login + "Transfer-Encoding: chunked\r\n\r\n" + chunk + chunk + chunk << 413 << tooLarge << false;
        QTest::newRow("two lengths")
            << login + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n" << 400
            << QStringLiteral("La solicitud no se pudo leer") << false;
        QTest::newRow("a length and chunks")
            << login + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" << 400
            << QStringLiteral("La solicitud no se pudo leer") << false;
        QTest::newRow("chunks and a trailer")
            << login + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-Fin: 1\r\n\r\n" << 400
            << QStringLiteral("La solicitud no se pudo leer") << false;
    }
    void refusedBeforeTheBodyIsRead()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, envelope);
        f->addRoutes(&DocumentRoutes::registerRoutes);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(client.waitForConnected(10000));
        client.write(request);
        QByteArray rest;
        const RawReply reply = readReply(client, rest);
        QVERIFY2(reply.complete, reply.head.constData());
        QCOMPARE(reply.status, status);
        QVERIFY(reply.says("Connection: close"));
        const QVariantMap body = Json::decode(reply.body).toMap();
        QCOMPARE(body.value(envelope ? QStringLiteral("message") : QStringLiteral("error")).toString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(rawStatus(QHostAddress::LocalHost, f->port(), "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"), 200);
    }

    // Bodies within their caps, of either framing, reach their routes, and
    // the connection reads the next request from the byte after them.
    void bodiesWithinTheirCapsReachTheirRoutes_data()
    {
        QTest::addColumn<QByteArray>("request");
        const QByteArray body = R"({"username":"nadie@tienda.pe","password":"x"})";
        const QByteArray login = "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
        QTest::newRow("length") << login + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QTest::newRow("chunks") << login + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(10, 16) + "\r\n"
                + body.left(10) + "\r\n" + QByteArray::number(body.size() - 10, 16) + ";ext=1\r\n" + body.mid(10)
                + "\r\n0\r\n\r\n";
    }
    void bodiesWithinTheirCapsReachTheirRoutes()
    {
        QFETCH(QByteArray, request);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(client.waitForConnected(10000));
        client.write(request + "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
        QByteArray rest;
        const RawReply login = readReply(client, rest);
        QCOMPARE(login.status, 401);
        QCOMPARE(Json::decode(login.body).toMap().value(QStringLiteral("error")).toString(),
                 QStringLiteral("Credenciales inválidas"));
        QCOMPARE(readReply(client, rest).status, 200);
    }

    // Written together, answered in the order asked, whatever each route
    // takes (the lists wait their turn in a queue, the probe does not) and
    // however the requests are cut: a request that follows one whose reply
    // is owed waits, whole or in part, until that reply has gone out.
    void pipelinedRepliesComeInRequestOrder_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<QStringList>("members");
        const QByteArray documents = "GET /api/documents?PageSize=1 HTTP/1.1\r\nHost: t\r\n{auth}\r\n";
        const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n";
        const QByteArray signIn = R"({"username":"nadie@tienda.pe","password":"x"})";
        const QByteArray login = "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                                 "Content-Length: "
            + QByteArray::number(signIn.size()) + "\r\n\r\n" + signIn;
        const QString meta = QStringLiteral("meta");
        const QString status = QStringLiteral("status");
        QTest::newRow("two in one write") << QByteArrayList{documents + health} << QStringList{meta, status};
        QTest::newRow("three in one write")
            << QByteArrayList{documents + health + documents} << QStringList{meta, status, meta};
        QTest::newRow("four in one write")
            << QByteArrayList{documents + health + documents + health} << QStringList{meta, status, meta, status};
        QTest::newRow("a body, then a list, in one write")
            << QByteArrayList{login + documents + health}
            << QStringList{QStringLiteral("error"), meta, status};
        // The second request's start comes with the first; its rest once
        // the first reply has been read.
        QTest::newRow("the next request cut, its rest after the first reply")
            << QByteArrayList{documents + health.left(12), health.mid(12) + documents}
            << QStringList{meta, status, meta};
    }
    void pipelinedRepliesComeInRequestOrder()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QStringList, members);
        f->addRoutes(&DocumentRoutes::registerRoutes);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());
        const QByteArray auth = "Authorization: Bearer " + f->adminToken().toLatin1() + "\r\n";
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(client.waitForConnected(10000));
        QByteArray rest;
        qsizetype next = 0;
        for (const QString &member : members) {
            // Each write after the first goes once the replies before it have come.
            if (next < writes.size())
                client.write(QByteArray(writes.at(next++)).replace("{auth}", auth));
            const RawReply reply = readReply(client, rest);
            QVERIFY2(reply.complete, reply.head.constData());
            QCOMPARE(reply.status, member == QLatin1String("error") ? 401 : 200);
            QVERIFY2(Json::decode(reply.body).toMap().contains(member), reply.body.constData());
        }
        QVERIFY(rest.isEmpty());
    }

    // One connection writes 1,000 requests for the largest page of products
    // (about 334 KB each) and reads nothing: the server reads one request,
    // answers it, and reads the next only once that reply has gone out, so
    // the connection holds one reply, not a queue of 1,000 (1.2 GB).
    void aClientThatReadsNothingHoldsOneReply()
    {
        QTemporaryDir folder;
        LimitedServer server;
        if (!server.start(folder.path(), 1024, {QStringLiteral("--seed"), QStringLiteral("--items"), QStringLiteral("1000")}))
            QFAIL(server.process.readAllStandardError().constData());
        QTcpSocket signIn;
        const QByteArray token = signInTo(server, signIn);
        QVERIFY(!token.isEmpty());

        const QByteArray page = "GET /api/items?PageSize=100000 HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token
            + "\r\n\r\n";
        QByteArray rest;
        signIn.write(page);
        const qint64 pageSize = readReply(signIn, rest).body.size();
        QVERIFY2(pageSize > 300 * 1024, QByteArray::number(pageSize).constData());
        const qint64 before = residentBytes(server.process.processId());
        QVERIFY(before > 0);

        QTcpSocket greedy;
        greedy.connectToHost(QHostAddress::LocalHost, server.port);
        QVERIFY(greedy.waitForConnected(10000));
        greedy.setReadBufferSize(1); // reads nothing (past one byte)
        QByteArray requests;
        for (int i = 0; i < 1000; ++i)
            requests += page;
        greedy.write(requests);
        // The server's memory while it answers what it can (the system's
        // buffers take a few replies, then nothing more is read).
        const qint64 peak = peakResident(server.process.processId(), before, 4000, 50);
        // Another device is served meanwhile.
        QCOMPARE(rawStatus(QHostAddress(QStringLiteral("127.0.0.2")), server.port,
                           "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"),
                 200);
        // One reply and the building of the next, far from a queue of them.
        const qint64 bound = 48 * 1024 * 1024;
        QVERIFY2(peak - before < bound, QByteArray::number((peak - before) / (1024 * 1024)).append(" MB").constData());
    }

    // 880 hostile connections at once from eight addresses, a quarter each
    // sending 5 MB bodies, chunked uploads without end, 32 KB heads without
    // end, and 80 pipelined requests for the whole catalogue that they never
    // read: the server's memory stays within the bound the README states
    // (about 170 MB over idle), and once they are gone the server gives what
    // it freed back to the system.
    void aMixOfAttacksStaysWithinTheBound()
    {
        if (UnderAddressSanitizer)
            QSKIP("the address sanitizer's own memory is not the server's");
        constexpr int Connections = 880;
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < 2 * Connections && files.rlim_max > files.rlim_cur) {
            files.rlim_cur = std::min<rlim_t>(2 * Connections, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < 2 * Connections)
            QSKIP("this process may not open the connections of the attack");

        QTemporaryDir folder;
        LimitedServer server;
        // A request has 8 seconds to arrive whole: those that wait for room
        // all along are gone soon after the attack.
        if (!server.start(folder.path(), 1024,
                          {QStringLiteral("--seed"), QStringLiteral("--items"), QStringLiteral("1000"),
                           QStringLiteral("--request-seconds"), QStringLiteral("8")}))
            QFAIL(server.process.readAllStandardError().constData());
        QTcpSocket signIn;
        const QByteArray token = signInTo(server, signIn);
        QVERIFY(!token.isEmpty());
        const QByteArray page = "GET /api/items?PageSize=100000 HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token
            + "\r\n\r\n";
        QByteArray rest;
        signIn.write(page);
        QVERIFY(readReply(signIn, rest).body.size() > 300 * 1024);
        const qint64 idle = residentBytes(server.process.processId());
        QVERIFY(idle > 0);

        // What each upload has still to send, written as the system takes it.
        struct Upload {
            QTcpSocket *socket = nullptr;
            qint64 left = 0;
            bool chunked = false;
        };
        static const QByteArray block(16 * 1024, 'a');
        const auto feed = [](Upload &upload) {
            while (upload.left > 0 && upload.socket->bytesToWrite() < 64 * 1024) {
                upload.socket->write(upload.chunked ? QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n"
                                                    : block);
                upload.left -= block.size();
            }
        };
        QByteArray head = "GET /api/health HTTP/1.1\r\nHost: t\r\n";
        for (int field = 0; head.size() < 32 * 1024 - 400; ++field)
            head += "X-Relleno-" + QByteArray::number(field) + ": " + QByteArray(340, 'b') + "\r\n";
        QByteArray pages;
        for (int i = 0; i < 80; ++i)
            pages += page;
        const QByteArray post = "POST /api/documents HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                                "Authorization: Bearer " + token + "\r\n";

        std::vector<std::unique_ptr<QTcpSocket>> attack;
        std::vector<std::unique_ptr<Upload>> uploads;
        for (int i = 0; i < Connections; ++i) {
            auto socket = connectFrom(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 8)), server.port);
            QVERIFY(socket);
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
            switch (i % 4) {
            case 0:
            case 1: {
                auto upload = std::make_unique<Upload>();
                upload->socket = socket.get();
                upload->chunked = i % 4 == 1;
                upload->left = upload->chunked ? 4900 * 1000 : 5000 * 1000;
                socket->write(post + (upload->chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                                                      : "Content-Length: " + QByteArray::number(upload->left) + "\r\n\r\n"));
                feed(*upload);
                connect(socket.get(), &QIODevice::bytesWritten, socket.get(), [&feed, upload = upload.get()] { feed(*upload); });
                uploads.push_back(std::move(upload));
                break;
            }
            case 2:
                socket->write(head);
                break;
            default:
                socket->setReadBufferSize(1); // reads nothing (past one byte)
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
                socket->write(pages);
                break;
            }
            attack.push_back(std::move(socket));
        }
        const qint64 peak = peakResident(server.process.processId(), idle, 4000, 100);
        // A device is served meanwhile.
        QCOMPARE(rawStatus(QHostAddress(QStringLiteral("127.0.0.20")), server.port,
                           "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"),
                 200);
        const qint64 bound = 170 * 1024 * 1024;
        QVERIFY2(peak - idle < bound, QByteArray::number((peak - idle) / (1024 * 1024)).append(" MB").constData());

        // Gone (reset, as a device that vanishes): the memory comes back.
        for (const auto &socket : attack) {
            const linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
        }
        QTRY_VERIFY_WITH_TIMEOUT(residentBytes(server.process.processId()) < idle + 32 * 1024 * 1024, 60000);
    }

    // Replies the clients do not take, past the room for all of them:
    // connections holding them are closed, with a reset (the system does not
    // go on sending what the process dropped); a device that reads is served.
    void repliesNotTakenAreBoundedAllTogether()
    {
        const qint64 large = 512 * 1024;
        addLargeRoute(*f);
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.replyRoom = 2 * 1024 * 1024;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());

        std::vector<std::unique_ptr<QTcpSocket>> greedy;
        for (int i = 0; i < 4; ++i) {
            auto socket = unreadConnectionFrom(QHostAddress(QStringLiteral("127.0.0.2")), f->port());
            QVERIFY(socket);
            socket->write("GET /api/test/large?size=" + QByteArray::number(1024 * 1024) + " HTTP/1.1\r\nHost: t\r\n\r\n");
            greedy.push_back(std::move(socket));
        }
        // Each holds most of a reply of 1 MB once the system's buffers are
        // full: the room (2 MB) does not keep all four. (The clients, reading
        // nothing, do not see their close: the server counts its
        // connections.)
        QTRY_VERIFY2_WITH_TIMEOUT(
            f->service().openConnections() < 4,
            qPrintable(QStringLiteral("the server closed none of them: %1 open").arg(f->service().openConnections())),
            20000);
        // Each connection the server closed ends, once what it sent is read,
        // with the reset, never with the rest of its reply and a close. The
        // server counts a connection gone before its reset has reached the
        // client: wait until every closed one has ended. A client that has
        // lost its descriptor cannot tell how: the test fails at once.
        std::vector<SocketEnd> endings(greedy.size());
        const auto counted = [&](SocketEnd end) { return std::count(endings.begin(), endings.end(), end); };
        const auto ended = [&] { return qsizetype(endings.size()) - counted(SocketEnd::Open); };
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                for (std::size_t i = 0; i < greedy.size(); ++i)
                    if (endings[i] == SocketEnd::Open)
                        endings[i] = readWhatCame(*greedy[i]);
                return counted(SocketEnd::Lost) > 0 || ended() >= 4 - f->service().openConnections();
            }(),
            qPrintable(QStringLiteral("%1 ended (%2 reset, %3 closed, %4 descriptor lost), %5 open")
                           .arg(ended())
                           .arg(counted(SocketEnd::Reset))
                           .arg(counted(SocketEnd::Closed))
                           .arg(counted(SocketEnd::Lost))
                           .arg(f->service().openConnections())),
            20000);
        QByteArray seen = "endings:";
        for (const SocketEnd end : endings)
            seen += QByteArray(" ") + nameOf(end);
        QVERIFY2(counted(SocketEnd::Lost) == 0,
                 (seen + " (a client lost its connection's descriptor before it read how it ended)").constData());
        QVERIFY2(std::count(endings.begin(), endings.end(), SocketEnd::Reset) > 0, seen.constData());
        QCOMPARE(std::count(endings.begin(), endings.end(), SocketEnd::Closed), 0);

        auto reader = connectFrom(QHostAddress(QStringLiteral("127.0.0.3")), f->port());
        QVERIFY(reader);
        reader->write("GET /api/test/large HTTP/1.1\r\nHost: t\r\n\r\n");
        QByteArray rest;
        const RawReply reply = readReply(*reader, rest);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.size(), large);
    }

    // Past the reply room, the address holding the most unsent bytes makes
    // room, not the connection holding the most: a device fetching a large
    // reply gets it whole while another address leaves its replies unread.
    void aLargeReplyCompletesWhileAnotherAddressLeavesItsRepliesUnread()
    {
        addLargeRoute(*f);
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.replyRoom = 8 * 1024 * 1024;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());

        const QByteArray two = "GET /api/test/large?size=" + QByteArray::number(2 * 1024 * 1024)
            + " HTTP/1.1\r\nHost: t\r\n\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> greedy;
        for (int i = 0; i < 3; ++i) {
            auto socket = connectFrom(QHostAddress(QStringLiteral("127.0.0.2")), f->port());
            QVERIFY(socket);
            socket->setReadBufferSize(1); // reads nothing (past one byte)
            socket->write(two + two + two);
            greedy.push_back(std::move(socket));
        }
        // Each holds its first reply (6 MB in all, within the room).
        for (const auto &socket : greedy)
            QTRY_VERIFY_WITH_TIMEOUT(socket->bytesAvailable() > 0, 10000);
        // The system keeps little of them: each connection's send buffer is
        // bounded (64 KB asked, which the system counts twice).
        const qint64 queued = mostQueuedInTheSystem(f->port());
        QVERIFY2(queued >= 0 && queued <= 256 * 1024, QByteArray::number(queued).constData());

        const qint64 size = 4 * 1024 * 1024;
        auto device = connectFrom(QHostAddress(QStringLiteral("127.0.0.3")), f->port());
        QVERIFY(device);
        device->write("GET /api/test/large?size=" + QByteArray::number(size) + " HTTP/1.1\r\nHost: t\r\n\r\n");
        QByteArray rest;
        const RawReply reply = readReply(*device, rest);
        QVERIFY(reply.complete);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.size(), size);
    }

    // At the cap, room is taken from the address that holds the most
    // connections: a device whose one request is slow to arrive (and has
    // waited longest) keeps its connection while another address's
    // connections keep coming, and is answered.
    void atTheCapTheAddressWithMostConnectionsMakesRoom()
    {
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.total = 20;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());

        auto device = connectFrom(QHostAddress(QStringLiteral("127.0.0.3")), f->port());
        QVERIFY(device);
        device->write("GET /api/health HTTP/1.1\r\nHost: tienda\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f->service().openConnections(), 1, 10000);

        const QHostAddress other(QStringLiteral("127.0.0.2"));
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 40; ++i) {
            auto socket = connectFrom(other, f->port());
            QVERIFY(socket);
            socket->write("GET /api/health HTTP/1.1\r\nHost: tienda\r\n");
            slow.push_back(std::move(socket));
            // Each is taken in before the next comes.
            QTRY_VERIFY_WITH_TIMEOUT(f->service().openConnections() == std::min(i + 2, 20), 10000);
        }
        QCOMPARE(device->state(), QAbstractSocket::ConnectedState);
        device->write("\r\n");
        QByteArray rest;
        QCOMPARE(readReply(*device, rest).status, 200);
    }

    // Requests past their free part share the room for larger requests: one
    // that finds too little waits (nothing of its body is read) until a
    // request gives its room back, and is then answered. A request answered
    // on a connection that stays open gives its room back then.
    void aLargerRequestWaitsForRoom_data()
    {
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("the first closes after its reply") << false;
        QTest::newRow("the first keeps its connection") << true;
    }
    void aLargerRequestWaitsForRoom()
    {
        QFETCH(bool, keepAlive);
        addSizeRoute(*f, 1024 * 1024);
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.requestRoom = 64 * 1024;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());
        const QByteArray head = uploadHead(60000, !keepAlive);
        const QByteArray half(30000, 'a');

        const QHostAddress device(QStringLiteral("127.0.0.2"));
        auto first = connectFrom(device, f->port());
        QVERIFY(first);
        first->write(head + half);
        QTRY_VERIFY_WITH_TIMEOUT(f->service().requestRoomInUse() > 0, 10000);
        const qint64 taken = f->service().requestRoomInUse();

        auto second = connectFrom(device, f->port());
        QVERIFY(second);
        second->write(head + half + half);
        QTest::qWait(300);
        QCOMPARE(second->bytesAvailable(), 0);
        QCOMPARE(f->service().requestRoomInUse(), taken);

        first->write(half);
        QByteArray rest;
        RawReply reply = readReply(*first, rest);
        QCOMPARE(reply.status, 200);
        QCOMPARE(answeredSize(reply), 60000);
        QByteArray secondRest;
        reply = readReply(*second, secondRest);
        QCOMPARE(reply.status, 200);
        QCOMPARE(answeredSize(reply), 60000);
        QVERIFY(f->service().requestRoomInUse() <= limits.requestRoom);
        if (keepAlive) {
            QCOMPARE(first->state(), QAbstractSocket::ConnectedState);
            first->write("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
            QCOMPARE(readReply(*first, rest).status, 200);
        }
    }

    // The room is shared by address: connections of one address holding it
    // all with uploads under way do not keep another address's upload
    // waiting; the requests that address has had under way longest make
    // room for it.
    void anUploadIsServedWhileAnotherAddressHoldsTheRoom()
    {
        addSizeRoute(*f, 1024 * 1024);
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.requestRoom = 256 * 1024;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());
        const QByteArray chunk = QByteArray::number(60000, 16) + "\r\n" + QByteArray(60000, 'a') + "\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        for (int i = 0; i < 8; ++i) {
            auto holder = connectFrom(QHostAddress(QStringLiteral("127.0.0.2")), f->port());
            QVERIFY(holder);
            holder->write("POST /api/test/size HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk);
            holders.push_back(std::move(holder));
        }
        // Eight uploads of 60 KB past their free part do not fit in 256 KB.
        QTRY_VERIFY_WITH_TIMEOUT(f->service().requestRoomInUse() > limits.requestRoom - 60000, 10000);

        auto device = connectFrom(QHostAddress(QStringLiteral("127.0.0.3")), f->port());
        QVERIFY(device);
        device->write(uploadHead(100000, false) + QByteArray(100000, 'b'));
        QByteArray rest;
        const RawReply reply = readReply(*device, rest);
        QCOMPARE(reply.status, 200);
        QCOMPARE(answeredSize(reply), 100000);
        QVERIFY(f->service().requestRoomInUse() <= limits.requestRoom);
    }

    // Uploads larger than the room holds at once, each on a connection kept
    // open: every one is answered, and the room is all back afterwards.
    void largeUploadsOnKeepAliveConnectionsAreAllAnswered()
    {
        addSizeRoute(*f, RouteWrapper::DefaultMaxBodyBytes);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());
        const qint64 size = 5 * 1000 * 1000;
        const QByteArray body(size, 'a');
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 4; ++i) {
            auto client = connectFrom(QHostAddress::LocalHost, f->port());
            QVERIFY(client);
            client->write(uploadHead(size, false) + body);
            clients.push_back(std::move(client));
        }
        for (const auto &client : clients) {
            QByteArray rest;
            const RawReply reply = readReply(*client, rest);
            QCOMPARE(reply.status, 200);
            QCOMPARE(answeredSize(reply), size);
            QVERIFY(!reply.says("Connection: close"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f->service().requestRoomInUse(), 0, 10000);
    }
    // A picture or a logo goes out whole, as the client takes it, in pieces
    // read from its file: its length and type as the file says, the next
    // request answered after it, the close after it when asked; HEAD gets
    // the head alone.
    void picturesAndLogosGoOutWhole_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("close");
        QTest::addColumn<qint64>("replyRoom"); // 0: the default
        QTest::newRow("a picture, then a probe")
            << QByteArray("GET") << QByteArray("/api/items/image/foto.png") << false << qint64(0);
        QTest::newRow("a logo, then the close")
            << QByteArray("GET") << QByteArray("/api/companies/static/logos/logo.png") << true << qint64(0);
        QTest::newRow("a picture's head, then a probe")
            << QByteArray("HEAD") << QByteArray("/api/items/image/foto.png") << false << qint64(0);
        // A room smaller than the piece a picture takes at once is taken as
        // one piece.
        QTest::newRow("a picture with a reply room below a piece")
            << QByteArray("GET") << QByteArray("/api/items/image/foto.png") << false << qint64(1000);
    }
    void picturesAndLogosGoOutWhole()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, close);
        QFETCH(qint64, replyRoom);
        // Not a whole number of pieces.
        const qint64 size = 5 * FileBody::PieceBytes / 2 + 7;
        const QByteArray picture = writePicture(ItemRoutes::itemsFolder() + QStringLiteral("/foto.png"), size);
        QCOMPARE(writePicture(CompanyRoutes::logoFolder() + QStringLiteral("/logo.png"), size), picture);
        f->addRoutes(&ItemRoutes::registerRoutes);
        f->addRoutes(&CompanyRoutes::registerRoutes);
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        if (replyRoom > 0)
            limits.replyRoom = replyRoom;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());

        auto client = connectFrom(QHostAddress::LocalHost, f->port());
        QVERIFY(client);
        client->write(method + ' ' + path + " HTTP/1.1\r\nHost: t\r\n" + (close ? "Connection: close\r\n" : "")
                      + "\r\n" + (close ? "" : "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"));
        QByteArray rest;
        const RawReply reply = readReply(*client, rest, method == "HEAD");
        QVERIFY(reply.complete);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.says("Content-Length: " + QByteArray::number(size)));
        QVERIFY(reply.says("Content-Type: image/png"));
        QCOMPARE(reply.body, method == "HEAD" ? QByteArray() : picture);
        if (close) {
            QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
            QCOMPARE(rest + client->readAll(), QByteArray());
            return;
        }
        const RawReply probe = readReply(*client, rest);
        QCOMPARE(probe.status, 200);
        QCOMPARE(probe.member(QStringLiteral("status")), QStringLiteral("ok"));
    }

    // A client that reads nothing holds one piece of its picture in the
    // server, not the picture; a picture whose file changes while it goes
    // out ends with a reset, never a reply of the wrong length.
    void anUnreadPictureHoldsOnePieceAndAChangedOneEndsWithAReset()
    {
        const QString path = ItemRoutes::itemsFolder() + QStringLiteral("/grande.png");
        const qint64 size = 2 * 1024 * 1024;
        QVERIFY(!writePicture(path, size).isEmpty());
        f->addRoutes(&ItemRoutes::registerRoutes);
        f->service().setConnectionLimits(limitsOf(10min, 10min, 256));
        QVERIFY(f->start());

        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 4; ++i) {
            auto client = unreadConnectionFrom(QHostAddress::LocalHost, f->port());
            QVERIFY(client);
            client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            client->write("GET /api/items/image/grande.png HTTP/1.1\r\nHost: t\r\n\r\n");
            clients.push_back(std::move(client));
        }
        // Each has started its reply; the server holds at most a piece each
        // however long they wait.
        qint64 most = 0;
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(clients.begin(), clients.end(),
                                             [&](const auto &client) {
                                                 most = std::max(most, f->service().unsentReplyBytes());
                                                 return client->bytesAvailable() > 0;
                                             }),
                                 10000);
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(20);
            most = std::max(most, f->service().unsentReplyBytes());
        }
        QVERIFY2(most <= 4 * FileBody::PieceBytes, QByteArray::number(most).constData());

        // Replaced by another picture meanwhile.
        QVERIFY(QFile::remove(path));
        QVERIFY(!writePicture(path, size / 2).isEmpty());
        for (const auto &client : clients) {
            // Qt holds none of it: every byte is read here.
            qint64 received = 0;
            const SocketEnd end = endOf(*client, received);
            QVERIFY2(end == SocketEnd::Reset, nameOf(end));
            QVERIFY2(received < size, QByteArray::number(received).constData());
        }
    }

    // A piece is sent only from the file the reply began with: one written
    // to between the check of the file and the read of the piece is not
    // (its bytes would be the new file's under the old one's head).
    void aPieceOfAFileWrittenAsItIsReadIsNotSent_data()
    {
        QTest::addColumn<bool>("written");
        QTest::newRow("left as it is") << false;
        QTest::newRow("written in place") << true;
    }

    void aPieceOfAFileWrittenAsItIsReadIsNotSent()
    {
        QFETCH(bool, written);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("foto.png"));
        const QByteArray bytes = writePicture(path, 2 * FileBody::PieceBytes);
        QVERIFY(!bytes.isEmpty());
        {
            // Dated a day back: a write now changes its time, however soon
            // it comes.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
        }
        const auto body = FileBody::open(path);
        QVERIFY(body);
        FileBody::setBeforePieceReadForTesting([&] {
            QFile file(path);
            if (written && file.open(QIODevice::ReadWrite))
                file.write(QByteArray(2 * FileBody::PieceBytes, 'z'));
        });
        const auto noHook = qScopeGuard([] { FileBody::setBeforePieceReadForTesting({}); });
        const std::optional<QByteArray> piece = body->read(FileBody::PieceBytes / 2, FileBody::PieceBytes);
        if (written) {
            QVERIFY(!piece);
        } else {
            QVERIFY(piece);
            QCOMPARE(*piece, bytes.mid(FileBody::PieceBytes / 2, FileBody::PieceBytes));
        }
    }

    // A picture or logo that finds no reply room waits for it and goes on
    // once unsent bytes go down. Past the room, an address whose bytes are
    // all held by a connection already gone (its guard leaves a turn later)
    // has nothing to close: the next address holding bytes makes room.
    void aFileReplyWithoutRoomGoesOnOnceThereIsRoom_data()
    {
        QTest::addColumn<qint64>("replyRoom");
        QTest::addColumn<qint64>("otherHolds"); // 0: no other connection
        const qint64 piece = FileBody::PieceBytes;
        QTest::newRow("only a gone connection holds bytes: it waits for them to go") << piece << qint64(0);
        QTest::newRow("another address holds bytes: its connection is closed") << 2 * piece << piece / 2;
    }
    void aFileReplyWithoutRoomGoesOnOnceThereIsRoom()
    {
        QFETCH(qint64, replyRoom);
        QFETCH(qint64, otherHolds);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("foto.png"));
        const QByteArray picture = writePicture(path, 3 * FileBody::PieceBytes / 2);
        QVERIFY(!picture.isEmpty());
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.replyRoom = replyRoom;
        GuardedTcpServer server(limits);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        const auto accepted = [&](const char *from) -> QTcpSocket * {
            clients.push_back(connectFrom(QHostAddress(QString::fromLatin1(from)), server.serverPort()));
            if (!clients.back() || !QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000))
                return nullptr;
            return server.nextPendingConnection();
        };
        QTcpSocket *gone = accepted("127.0.0.2");
        QTcpSocket *reader = accepted("127.0.0.3");
        QVERIFY(gone && reader);
        QTcpSocket *other = otherHolds > 0 ? accepted("127.0.0.4") : nullptr;
        // Room taken for replies about to be written.
        QVERIFY(ConnectionGuard::of(gone)->takeReplyRoom(FileBody::PieceBytes));
        if (other)
            QVERIFY(ConnectionGuard::of(other)->takeReplyRoom(otherHolds));

        bool finished = false;
        new FileSender(reader, FileBody::open(path), ConnectionGuard::of(reader), [&finished] { finished = true; });
        // Gone before the sender's first piece; its bytes count until its
        // guard leaves.
        gone->abort();
        QByteArray received;
        QTRY_VERIFY2_WITH_TIMEOUT((received += clients.at(1)->readAll()).size() >= picture.size(),
                                  QByteArray::number(received.size()).constData(), 10000);
        QCOMPARE(received, picture);
        QVERIFY(finished);
        QCOMPARE(server.openConnections(), 1);
    }

    // A file body is read from a regular file only: a FIFO put where a
    // picture was is refused without waiting for a writer, as a folder is.
    void aFileBodyIsReadFromARegularFileOnly()
    {
        QTemporaryDir folder;
        const QString fifo = folder.filePath(QStringLiteral("foto.png"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(!FileBody::open(fifo));
        QVERIFY(!FileBody::open(folder.path()));
        const QString picture = folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(!writePicture(picture, 100).isEmpty());
        const auto file = FileBody::open(picture);
        QVERIFY(file);
        QCOMPARE(file->size(), 100);
    }

    // Silence counts once the route has answered: a route slower than the
    // idle time is waited for and answered, while a reply written and left
    // unread is reset at the idle time as before.
    void silenceCountsOnceTheRouteHasAnswered()
    {
        auto gate = std::make_shared<QObject>();
        addSlowRoute(*f, gate);
        addLargeRoute(*f);
        f->service().setConnectionLimits(limitsOf(300ms, 10min, 256));
        QVERIFY(f->start());

        auto waiting = connectFrom(QHostAddress::LocalHost, f->port());
        QVERIFY(waiting);
        waiting->write("GET /api/test/slow HTTP/1.1\r\nHost: t\r\n\r\n");
        auto unread = unreadConnectionFrom(QHostAddress::LocalHost, f->port());
        QVERIFY(unread);
        unread->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        unread->write("GET /api/test/large?size=" + QByteArray::number(4 * 1024 * 1024) + " HTTP/1.1\r\nHost: t\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(gate->objectName(), QStringLiteral("esperando"), 10000);

        // Well past the idle time, the unread reply is reset; the one
        // waiting for its route is still there.
        qint64 received = 0;
        const SocketEnd end = endOf(*unread, received);
        QVERIFY2(end == SocketEnd::Reset, nameOf(end));
        QTest::qWait(5 * 300);
        QCOMPARE(waiting->state(), QAbstractSocket::ConnectedState);
        gate->setObjectName(QStringLiteral("abierta"));
        QByteArray rest;
        const RawReply reply = readReply(*waiting, rest);
        QCOMPARE(reply.status, 200);
        // Then silence counts: the connection is closed at the idle time.
        QTRY_COMPARE_WITH_TIMEOUT(waiting->state(), QAbstractSocket::UnconnectedState, 20000);
    }

    // A route that never answers is given up after the answer time: its
    // client is told so, and the connection closed.
    void aRouteThatNeverAnswersIsGivenUp()
    {
        auto gate = std::make_shared<QObject>();
        addSlowRoute(*f, gate);
        ConnectionLimits limits = limitsOf(10min, 10min, 256);
        limits.answer = 300ms;
        f->service().setConnectionLimits(limits);
        QVERIFY(f->start());

        auto client = connectFrom(QHostAddress::LocalHost, f->port());
        QVERIFY(client);
        client->write("GET /api/test/slow HTTP/1.1\r\nHost: t\r\n\r\n");
        QByteArray rest;
        const RawReply reply = readReply(*client, rest);
        QCOMPARE(reply.status, 503);
        QCOMPARE(reply.error(), QStringLiteral("El servidor no respondió a tiempo"));
        QVERIFY(reply.says("Connection: close"));
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        // The route's late answer goes nowhere.
        gate->setObjectName(QStringLiteral("abierta"));
        QCOMPARE(f->get(QStringLiteral("/api/health"), QString()).status, 200);
    }

    // 1,024 connections from eight addresses each ask a 2 MB picture or
    // logo and read nothing: each holds a piece of it, and the server's
    // memory stays within the bound the README states.
    void unreadPicturesAndLogosStayWithinTheBound()
    {
        if (UnderAddressSanitizer)
            QSKIP("the address sanitizer's own memory is not the server's");
        constexpr int Connections = 1024;
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < 2 * Connections + 64 && files.rlim_max > files.rlim_cur) {
            files.rlim_cur = std::min<rlim_t>(2 * Connections + 64, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < 2 * Connections + 64)
            QSKIP("this process may not open the connections of the attack");

        QTemporaryDir folder;
        const qint64 size = 2 * 1024 * 1024;
        for (int k = 0; k < 4; ++k)
            QVERIFY(!writePicture(folder.filePath(QStringLiteral("documents/items/foto-%1.png").arg(k)), size).isEmpty());
        QVERIFY(!writePicture(folder.filePath(QStringLiteral("documents/company_logos/logo.png")), size).isEmpty());
        LimitedServer server;
        // Descriptors enough for 1,024 connections.
        if (!server.start(folder.path(), 4096))
            QFAIL(server.process.readAllStandardError().constData());
        QCOMPARE(rawStatus(QHostAddress::LocalHost, server.port,
                           "GET /api/items/image/foto-0.png HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"),
                 200);
        const qint64 idle = residentBytes(server.process.processId());
        QVERIFY(idle > 0);

        std::vector<std::unique_ptr<QTcpSocket>> attack;
        for (int i = 0; i < Connections; ++i) {
            auto socket = connectFrom(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 8)), server.port);
            QVERIFY(socket);
            socket->setReadBufferSize(1); // reads nothing (past one byte)
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            socket->write(i % 5 == 4 ? QByteArray("GET /api/companies/static/logos/logo.png HTTP/1.1\r\nHost: t\r\n\r\n")
                                     : "GET /api/items/image/foto-" + QByteArray::number(i % 4)
                                           + ".png HTTP/1.1\r\nHost: t\r\n\r\n");
            attack.push_back(std::move(socket));
        }
        const qint64 peak = peakResident(server.process.processId(), idle, 4000, 100);
        // A device is served meanwhile.
        QCOMPARE(rawStatus(QHostAddress(QStringLiteral("127.0.0.20")), server.port,
                           "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"),
                 200);
        const qint64 bound = 170 * 1024 * 1024;
        QVERIFY2(peak - idle < bound, QByteArray::number((peak - idle) / (1024 * 1024)).append(" MB").constData());
        qInfo("1,024 unread pictures and logos: %lld MB over idle at most", (peak - idle) / (1024 * 1024));

        for (const auto &socket : attack) {
            const linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
        }
        QTRY_VERIFY_WITH_TIMEOUT(residentBytes(server.process.processId()) < idle + 32 * 1024 * 1024, 60000);
    }
    // Devices on eight addresses churn connections many times faster than
    // the server takes them in (each connecting, asking for the health
    // route and resetting its connection 50 ms later, again and again) at a
    // cap of 64 connections: a newcomer from another address is answered
    // again and again while they churn, a device's keep-alive connection is
    // answered and never the one reset, and the memory the server holds
    // does not grow with the connections churned.
    void churningDevicesLockNoOtherDeviceOut()
    {
        if (UnderAddressSanitizer)
            QSKIP("the address sanitizer's own memory is not the server's");
        constexpr int Churners = 512;
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < 2 * Churners && files.rlim_max > files.rlim_cur) {
            files.rlim_cur = std::min<rlim_t>(2 * Churners, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < 2 * Churners)
            QSKIP("this process may not open the churning connections");

        QTemporaryDir folder;
        LimitedServer server;
        // 128 descriptors: a cap of 64 connections.
        if (!server.start(folder.path(), 128))
            QFAIL(server.process.readAllStandardError().constData());
        QCOMPARE(rawStatus(QHostAddress::LocalHost, server.port, "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"), 200);
        const qint64 pid = server.process.processId();
        const qint64 idle = residentBytes(pid);
        QVERIFY(idle > 0);

        Churn churn(server.port, Churners, 8);
        qint64 peak = idle;
        QElapsedTimer deadline;
        deadline.start();
        QElapsedTimer sampled;
        sampled.start();
        // 64 connections and what waits to be taken in, far below what
        // 30,000 connections would hold.
        const qint64 bound = 32 * 1024 * 1024;
        // Until the churners have made 30,000 connections and both devices
        // have had ten answers (a generous deadline: a loaded machine is
        // slow), or a device or the memory has failed.
        while ((churn.churned < 30000 || churn.newcomerAnswers < 10 || churn.keepAliveAnswers < 10)
               && churn.keepAliveLost.isEmpty() && peak - idle < bound && deadline.elapsed() < 120000) {
            churn.step();
            if (sampled.elapsed() >= 20) {
                // The server logs each request: its pipe is read, else it
                // would wait for room to write there.
                QCoreApplication::processEvents();
                server.process.readAllStandardError();
                peak = std::max(peak, residentBytes(pid));
                sampled.restart();
            }
        }
        peak = std::max(peak, residentBytes(pid));
        const QByteArray seen = QByteArray("churned ") + QByteArray::number(churn.churned) + ", newcomer answered "
            + QByteArray::number(churn.newcomerAnswers) + ", keep-alive answered "
            + QByteArray::number(churn.keepAliveAnswers) + ", " + QByteArray::number((peak - idle) / (1024 * 1024))
            + " MB over idle";
        QVERIFY2(churn.keepAliveLost.isEmpty(), (seen + ", keep-alive connection " + churn.keepAliveLost).constData());
        QVERIFY2(peak - idle < bound, seen.constData());
        QVERIFY2(churn.newcomerAnswers >= 10 && churn.keepAliveAnswers >= 10, seen.constData());
        QVERIFY2(churn.churned >= 30000, seen.constData());
        qInfo("%s", seen.constData());
    }
};

QTEST_GUILESS_MAIN(TestConnectionLimits)
#include "test_connection_limits.moc"
