// The shop server and the HTTP library under it always agree on where a
// request ends. A head or a chunked body the library would read otherwise
// (its headers dropped, a body cut short, the next request's first byte
// taken) is refused with 400 and the connection closed, so that a request
// hidden in a body is never answered as a request of its own; what the
// library reads alike is answered, however the bytes are cut. A client
// that waits for "100 Continue" before sending its body gets it once its
// head has been accepted.

#include "server/request_framing.h"
#include "raw_reply.h"
#include "server_fixture.h"

#include "core/json_codec.h"

#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

namespace request_heads {

const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n";
const QByteArray signIn = R"({"username":"nadie@tienda.pe","password":"x"})";
const QByteArray login = "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
const QByteArray chunked = login + "Transfer-Encoding: chunked\r\n\r\n";
const QByteArray cantRead = "La solicitud no se pudo leer";

// `body` in two chunks, then the last chunk and the request's end.
QByteArray chunksOf(const QByteArray &body)
{
    const qsizetype half = body.size() / 2;
    return QByteArray::number(half, 16) + "\r\n" + body.left(half) + "\r\n"
        + QByteArray::number(body.size() - half, 16) + "\r\n" + body.mid(half) + "\r\n0\r\n\r\n";
}

using Reply = RawReply;

// Reads one reply from `socket` (waiting for it); what came after it stays
// in `rest`.
Reply readReply(QTcpSocket &socket, QByteArray &rest)
{
    return readRawReply(socket, rest);
}

// What the framing makes of `bytes` handed to it in pieces cut at `cuts`.
struct Framed {
    RequestFraming::State state;
    int refusal;
    qint64 taken;
    bool operator==(const Framed &) const = default;
};
Framed frame(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    const BodyRuleLookup rules = [](const QByteArray &, const QByteArray &) {
        return BodyRule{1024 * 1024, ErrorStyle::Plain};
    };
    RequestFraming framing(32 * 1024, &rules);
    qsizetype from = 0;
    qint64 taken = 0;
    for (const qsizetype cut : cuts + QList<qsizetype>{bytes.size()}) {
        taken += framing.feed(bytes.constData() + from, cut - from);
        from = cut;
    }
    return {framing.state(), framing.refusalStatus(), taken};
}

} // namespace request_heads

using namespace request_heads;

class TestRequestHeads : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;

    // A connection to a started server.
    std::unique_ptr<QTcpSocket> connectClient()
    {
        f = std::make_unique<ServerFixture>();
        if (!f->start())
            return nullptr;
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, f->port());
        return client->waitForConnected(10000) ? std::move(client) : nullptr;
    }

private slots:
    void cleanup() { f.reset(); }

    // Each body is itself a request (the probe), sent in one write with a
    // second probe after it: read the way the library reads the head, the
    // first probe would be answered as a request of its own.
    void headsTheLibraryMisreadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        const QByteArray length = "Content-Length: " + QByteArray::number(health.size()) + "\r\n";
        QTest::newRow("a blank before a header's colon")
            << login + "Content-Length : " + QByteArray::number(health.size()) + "\r\n\r\n" + health;
        QTest::newRow("a tab before a header's colon") << login + "X-Caja\t: 1\r\n" + length + "\r\n" + health;
        QTest::newRow("a header name that is not a token") << login + "X-Caja@1: 1\r\n" + length + "\r\n" + health;
        QTest::newRow("an empty header name before the length") << login + ": v\r\n" + length + "\r\n" + health;
        QTest::newRow("an empty header name after the length") << login + length + ":v\r\n\r\n" + health;
        QTest::newRow("a colon alone") << login + length + ":\r\n\r\n" + health;
        QTest::newRow("a colon and a tab") << login + ":\t\r\n" + length + "\r\n" + health;
        QTest::newRow("a header folded onto a second line")
            << login + "X-Nota: a\r\n " + length + "\r\n" + health;
        QTest::newRow("a header folded with a tab") << login + "X-Nota: a\r\n\t" + length + "\r\n" + health;
        QByteArray fields;
        for (int i = 0; i < RequestFraming::MaxFields - 2; ++i)
            fields += "X-Campo-" + QByteArray::number(i) + ": v\r\n";
        // With the request's own Host, Content-Type and Content-Length: 101.
        QTest::newRow("101 header fields") << login + fields + length + "\r\n" + health;
        QTest::newRow("a chunk size ended by a bare LF")
            << chunked + QByteArray::number(health.size(), 16) + "\n" + health + "\r\n0\r\n\r\n";
        QTest::newRow("a chunk's data ended by a bare LF")
            << chunked + QByteArray::number(signIn.size(), 16) + "\r\n" + signIn + "\n0\r\n\r\n" + health;
        QTest::newRow("the last chunk's line ended by a bare LF")
            << chunked + QByteArray::number(signIn.size(), 16) + "\r\n" + signIn + "\r\n0\n\r\n" + health;
        QTest::newRow("the request's last line a bare LF")
            << chunked + QByteArray::number(signIn.size(), 16) + "\r\n" + signIn + "\r\n0\r\n\n" + health;
        QTest::newRow("gzip, chunked") << login + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunksOf(signIn);
        QTest::newRow("chunked, chunked") << login + "Transfer-Encoding: chunked, chunked\r\n\r\n" + chunksOf(signIn);
        QTest::newRow("chunked on two lines")
            << login + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunksOf(signIn);
    }
    void headsTheLibraryMisreadsAreRefused()
    {
        QFETCH(QByteArray, request);
        const auto client = connectClient();
        QVERIFY(client);
        client->write(request + health);
        QByteArray rest;
        const Reply reply = readReply(*client, rest);
        QVERIFY2(reply.complete, reply.head.constData());
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.error(), QString::fromUtf8(cantRead));
        QVERIFY(reply.says("Connection: close"));
        // Nothing more comes before the close: neither probe is answered.
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(rest + client->readAll(), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(f->service().openConnections(), 0, 10000);
    }

    // Heads and bodies the library reads alike reach their routes, the next
    // request from the byte after them, however the writes cut them (each
    // write goes a moment after the one before, so the server mostly reads
    // it on its own).
    void headsTheLibraryReadsAlikeAreAnswered_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        const QByteArray length = "Content-Length: " + QByteArray::number(signIn.size()) + "\r\n";
        QByteArray fields;
        for (int i = 0; i < RequestFraming::MaxFields - 3; ++i)
            fields += "X-Campo-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("100 header fields") << QByteArrayList{login + fields + length + "\r\n" + signIn + health};
        QTest::newRow("head lines ended by bare LFs")
            << QByteArrayList{QByteArray(login + length + "\r\n").replace("\r\n", "\n") + signIn + health};
        QTest::newRow("a header without blanks around its value")
            << QByteArrayList{login + "X-Nota:a\r\nContent-Length:" + QByteArray::number(signIn.size()) + "\r\n\r\n"
                              + signIn + health};
        QTest::newRow("Transfer-Encoding in capitals")
            << QByteArrayList{login + "Transfer-Encoding: CHUNKED\r\n\r\n" + chunksOf(signIn) + health};
        const QByteArray body = chunked + chunksOf(signIn);
        const qsizetype end = body.size() - 1;
        QTest::newRow("the request's last CR and LF in two writes, the next request with the LF")
            << QByteArrayList{body.left(end), body.mid(end) + health};
        QTest::newRow("the request's last CR and LF in two writes, a body after the LF")
            << QByteArrayList{body.left(end), body.mid(end) + login + length + "\r\n" + signIn};
        QTest::newRow("the request's last CR, then its LF, then the next request")
            << QByteArrayList{body.left(end), body.mid(end), health};
        const qsizetype chunkEnd = body.indexOf("\r\n", chunked.size());
        QTest::newRow("a chunk size's CR and LF in two writes")
            << QByteArrayList{body.left(chunkEnd + 1), body.mid(chunkEnd + 1) + health};
        const qsizetype dataEnd = body.indexOf("\r\n0\r\n");
        QTest::newRow("a chunk's data, its CR and its LF in three writes")
            << QByteArrayList{body.left(dataEnd), body.mid(dataEnd, 1), body.mid(dataEnd + 1) + health};
    }
    void headsTheLibraryReadsAlikeAreAnswered()
    {
        QFETCH(QByteArrayList, writes);
        const auto client = connectClient();
        QVERIFY(client);
        for (const QByteArray &bytes : writes) {
            client->write(bytes);
            QVERIFY(client->waitForBytesWritten(10000));
            QTest::qWait(100);
        }
        QByteArray rest;
        const Reply first = readReply(*client, rest);
        QVERIFY2(first.complete, first.head.constData());
        QCOMPARE(first.status, 401);
        QCOMPARE(first.error(), QStringLiteral("Credenciales inválidas"));
        const Reply second = readReply(*client, rest);
        QVERIFY2(second.complete, second.head.constData());
        if (writes.constLast().endsWith(signIn)) {
            QCOMPARE(second.status, 401);
        } else {
            QCOMPARE(second.status, 200);
            QCOMPARE(second.member(QStringLiteral("status")), QStringLiteral("ok"));
        }
        QVERIFY(rest.isEmpty());
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    }

    // The client sends the head, waits for "100 Continue", then sends the
    // body; a head refused gets its refusal and no 100.
    void continueBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray expect = "Expect: 100-continue\r\n";
        QTest::newRow("a body of known length")
            << login + expect + "Content-Length: " + QByteArray::number(signIn.size()) + "\r\n\r\n" << signIn << 401;
        QTest::newRow("a chunked body, the expectation in capitals")
            << login + "Expect: 100-Continue\r\nTransfer-Encoding: chunked\r\n\r\n" << chunksOf(signIn) << 401;
        QTest::newRow("a body past its cap") << login + expect + "Content-Length: 100000000\r\n\r\n" << QByteArray()
                                             << 413;
        QTest::newRow("a head the library misreads")
            << login + expect + "Content-Length : " + QByteArray::number(signIn.size()) + "\r\n\r\n" << QByteArray()
            << 400;
    }
    void continueBeforeTheBody()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const auto client = connectClient();
        QVERIFY(client);
        QByteArray rest;
        for (int request = 0; request < 2; ++request) {
            client->write(head);
            Reply reply = readReply(*client, rest);
            QVERIFY2(reply.complete, reply.head.constData());
            if (!body.isEmpty()) {
                QCOMPARE(reply.head, QByteArray("HTTP/1.1 100 Continue\r\n"));
                client->write(body);
                reply = readReply(*client, rest);
                QVERIFY2(reply.complete, reply.head.constData());
            }
            QCOMPARE(reply.status, status);
            if (status != 401)
                return;
            // The next request on the connection is told to go on too.
            QVERIFY(rest.isEmpty());
        }
    }

    // The framing takes the same bytes and comes to the same end however
    // the stream is cut: whole, one byte at a time, or in two at any point.
    void theFramingIsCutAnywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal");
        QByteArray fields;
        for (int i = 0; i < RequestFraming::MaxFields; ++i)
            fields += "X-Campo-" + QByteArray::number(i) + ": v\r\n";
        const QByteArray get = "GET /api/health HTTP/1.1\r\n";
        QTest::newRow("100 fields") << get + fields + "\r\n" << 0;
        QTest::newRow("101 fields") << get + fields + "Host: t\r\n\r\n" << 400;
        QTest::newRow("a long name and a long value")
            << get + "X-" + QByteArray(2000, 'n') + ": " + QByteArray(3000, 'v') + "\r\nContent-Length: 2\r\n\r\nab"
            << 0;
        QTest::newRow("a long name with a blank before its colon")
            << get + "X-" + QByteArray(2000, 'n') + " : 1\r\n\r\n" << 400;
        QTest::newRow("a folded line") << get + "X-Nota: a\r\n b\r\n\r\n" << 400;
        QTest::newRow("a CR alone on a line") << get + "Host: t\r\n\r\r\n\r\n" << 400;
        QTest::newRow("a line without a colon") << get + "Host\r\n\r\n" << 400;
        QTest::newRow("an empty name") << get + ": v\r\nContent-Length: 2\r\n\r\nab" << 400;
        QTest::newRow("a colon and a blank alone") << get + "Host: t\r\n: \r\n\r\n" << 400;
        QTest::newRow("chunks") << chunked + chunksOf(signIn) << 0;
        QTest::newRow("a coding besides chunked") << login + "Transfer-Encoding: chunked, gzip\r\n\r\n" << 400;
        QTest::newRow("a Transfer-Encoding longer than any list of codings")
            << login + "Transfer-Encoding: " + QByteArray(300, ' ') + "chunked\r\n\r\n" + chunksOf(signIn) << 400;
        QTest::newRow("a chunk's data ended by a bare LF") << chunked + "2\r\nab\n0\r\n\r\n" << 400;
    }
    void theFramingIsCutAnywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        const Framed whole = frame(bytes, {});
        QCOMPARE(whole.refusal, refusal);
        if (refusal == 0) {
            QCOMPARE(whole.state, RequestFraming::State::Complete);
            QCOMPARE(whole.taken, bytes.size());
        }
        QList<qsizetype> everyByte;
        for (qsizetype at = 1; at < bytes.size(); ++at)
            everyByte.append(at);
        QCOMPARE(frame(bytes, everyByte), whole);
        for (qsizetype at = 1; at < bytes.size(); ++at) {
            if (frame(bytes, {at}) != whole)
                QFAIL(qPrintable(QStringLiteral("cut at %1").arg(at)));
        }
    }
};

QTEST_GUILESS_MAIN(TestRequestHeads)
#include "test_request_heads.moc"
