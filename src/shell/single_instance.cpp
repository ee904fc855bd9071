/*
 * Lets one process hold a loopback TCP port and lets a second one connect to it to ask for its
 * window. listen() claims the port, acceptConnections() turns arriving data into signals, and
 * sendShow() is the sending side, which needs no instance. The class does not act on
 * showRequested() itself; bringToFront() is there for the code that receives the signal.
 */
#include "single_instance.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWindow>

quint16 SingleInstance::configuredPort()
{
    bool ok = false;
    // An unset variable reads as an empty string, which toUInt() rejects, so unset, "abc", 0 and
    // 70000 all fall through to defaultPort.
    const uint port = qEnvironmentVariable(portEnvironmentVariable).toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        return quint16(port);
    return defaultPort;
}

SingleInstance::SingleInstance(quint16 port, QObject *parent) : QObject(parent), m_port(port) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen()
{
    if (isListening())
        return true;
    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, m_port)) {
        delete server;
        return false;
    }
    // Stored only after the bind succeeded, so a failed attempt leaves the pointer null and
    // listen() can be called again.
    m_server = server;
    connect(m_server, &QTcpServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 SingleInstance::port() const
{
    // With m_port 0 the system picks the port, and only the server knows the real number.
    return isListening() ? m_server->serverPort() : m_port;
}

void SingleInstance::acceptConnections()
{
    // One newConnection signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray chunk = socket->readAll();
            if (chunk.trimmed() == showMessage)
                emit showRequested();
            else if (!chunk.isEmpty())
                emit messageIgnored();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

QCoro::Task<bool> SingleInstance::sendShow(quint16 port, std::chrono::milliseconds limit)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // A refused connection ends the wait at once, not at the limit.
    while (socket.state() == QAbstractSocket::HostLookupState || socket.state() == QAbstractSocket::ConnectingState) {
        // The limit covers one state change and starts afresh for the next.
        const auto changed = co_await qCoro(&socket, &QAbstractSocket::stateChanged, limit);
        if (!changed)
            co_return false;
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_return false;
    if (socket.write(showMessage) < 0)
        co_return false;
    auto io = qCoro(socket);
    // write() only queues the bytes, so the loop waits until the queue is empty.
    while (socket.bytesToWrite() > 0) {
        // Named before it is judged: GCC 12 resumes a dangling frame after a
        // `co_await` of a temporary in an if condition.
        const auto written = co_await io.waitForBytesWritten(limit);
        if (!written)
            co_return false;
    }
    // Everything is written: closing now loses nothing.
    socket.disconnectFromHost();
    co_return true;
}

void SingleInstance::bringToFront(QWindow *window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared; a maximised window stays maximised.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}
