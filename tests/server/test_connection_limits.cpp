// One device cannot use up the shop server's connections: a connection that
// stays silent is closed after the idle time-out, and connections one
// address opens beyond its share are closed at once, so the health check and
// a sign-in from another address are still answered.

#include "server_fixture.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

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
        f->service().setConnectionLimits(300ms, 256);
        QVERIFY(f->start());
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, f->port());
        QVERIFY(idle.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 20000);
    }

    void oneAddressCannotTakeEveryConnection()
    {
        f->service().setConnectionLimits(10min, 20);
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
};

QTEST_GUILESS_MAIN(TestConnectionLimits)
#include "test_connection_limits.moc"
