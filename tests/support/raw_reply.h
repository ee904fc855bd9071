#pragma once

// Replies read byte by byte off a raw connection to the shop server, for
// tests that write requests by hand (pipelined, cut, hostile).

#include "core/json_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpSocket>
#include <QTest>

// One reply read off a connection: its head and its body as long as its
// Content-Length says.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool complete = false;

    bool says(const QByteArray &header) const { return head.toLower().contains("\r\n" + header.toLower() + "\r\n"); }
    // A member of its JSON body; empty when the body is not JSON.
    QString member(const QString &name) const
    {
        try {
            return Json::decode(body).toMap().value(name).toString();
        } catch (...) {
            return {};
        }
    }
    QString error() const { return member(QStringLiteral("error")); }
};

// Reads one reply from `socket` (waiting for it, at most a minute: a large
// reply built by a child process on a busy machine takes a while); what
// came after it stays in `rest`. The reply to HEAD has no body, whatever its
// Content-Length.
inline RawReply readRawReply(QTcpSocket &socket, QByteArray &rest, bool headOnly = false)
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
        60000);
    const QList<QByteArray> parts = reply.head.split(' ');
    reply.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
    return reply;
}
