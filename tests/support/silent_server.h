#pragma once

// A back office that takes every request and never answers: a list asked
// of it stays loading. It listens on 127.0.0.1 at an ephemeral port and
// keeps each connection open until it is destroyed.

#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held.append(socket);
        });
    }
    ~SilentServer()
    {
        for (const QPointer<QTcpSocket> &socket : m_held) {
            if (socket)
                socket->abort();
        }
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    // The connections it holds (each a request that waits for its answer).
    int heldCount() const { return int(m_held.size()); }

    // The base address of its API, as the providers take it.
    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
};
