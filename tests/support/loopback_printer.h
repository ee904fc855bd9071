#pragma once

// A network receipt printer for tests: a listener on 127.0.0.1 that keeps
// the bytes of every connection it accepts.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

class LoopbackPrinter : public QObject
{
public:
    // The bytes of each accepted connection, in order of acceptance, and
    // whether it has been closed. Declared before the server: its sockets
    // report their close while it is destroyed.
    QList<QByteArray> jobs;
    QList<bool> closed;
    QTcpServer server;

    LoopbackPrinter()
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                const qsizetype index = jobs.size();
                jobs.append(QByteArray());
                closed.append(false);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket, index] { jobs[index] += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
                    jobs[index] += socket->readAll();
                    closed[index] = true;
                    socket->deleteLater();
                });
            }
        });
    }

    // Listens on `port` of 127.0.0.1 (0: any free port).
    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server.serverPort(); }

    qsizetype connections() const { return jobs.size(); }
    qsizetype closedCount() const { return closed.count(true); }
    // Everything received, over all connections.
    QByteArray received() const
    {
        QByteArray all;
        for (const QByteArray &job : jobs)
            all += job;
        return all;
    }
};

// A network printer that takes connections and never reads a byte. The
// connections stay in the listening socket's queue, never accepted, so no
// code of this process drains them, and the receive buffer they inherit is
// made as small as the system allows: a job stalls after a few kilobytes,
// whatever the kernel's default buffer sizes.
class StalledPrinter
{
public:
    QTcpServer server;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool listen()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        server.pauseAccepting();
        const int smallest = 1; // the system rounds it up to its minimum
        return ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest) == 0;
    }
    quint16 port() const { return server.serverPort(); }
};

// A port of 127.0.0.1 that nobody listens on (taken, then released).
inline quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
