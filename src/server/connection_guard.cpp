#include "connection_guard.h"

#include "core/json_codec.h"
#include "core/logger.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <sys/resource.h>

// ---------------------------------------------------------------------------
// ConnectionLimits

int ConnectionLimits::capFor(qint64 fileLimit)
{
    const qint64 reserve = std::max<qint64>(ReservedDescriptors, fileLimit / 8);
    const qint64 cap = std::clamp<qint64>(fileLimit - reserve, 8, std::numeric_limits<int>::max());
    return int(cap);
}

int ConnectionLimits::fileLimitCap()
{
    rlimit limit{};
    // No answer, or no limit: as many as a process of a shop can use.
    qint64 files = qint64(1) << 20;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < rlim_t(files))
        files = qint64(limit.rlim_cur);
    return capFor(files);
}

// ---------------------------------------------------------------------------
// ConnectionGuard

namespace {

// Longest request line looked at for its HTTP version; a longer one is
// taken as HTTP/1.1.
constexpr qsizetype MaxRequestLine = 8192;

// What a connection whose request did not arrive whole in time is told
// before it is closed.
QByteArray requestTimeoutReply()
{
    const QByteArray body = Json::encode(
        QVariantMap{{QStringLiteral("error"), QStringLiteral("La solicitud no llegó completa a tiempo")}});
    return QByteArrayLiteral("HTTP/1.1 408 Request Timeout\r\n"
                             "Content-Type: application/json; charset=utf-8\r\n"
                             "Connection: close\r\n"
                             "Content-Length: ")
        + QByteArray::number(body.size()) + QByteArrayLiteral("\r\n\r\n") + body;
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits)
    : QObject(socket), m_socket(socket), m_limits(limits), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_lastActivity.start();
    // Each read and write notes the time; the timer, when it fires, closes
    // the connection if a limit has passed, else waits for the rest
    // (restarting a timer on every request cost more than a short request's
    // answer).
    connect(m_timer, &QTimer::timeout, this, &ConnectionGuard::onTimer);
    connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, [this] { m_lastActivity.start(); });
    m_timer->start(m_limits.idle);
}

ConnectionGuard *ConnectionGuard::of(QTcpSocket *socket)
{
    return socket ? socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool ConnectionGuard::closeRequested(const QByteArray &connectionHeader, bool http10)
{
    bool close = false;
    bool keepAlive = false;
    for (const QByteArray &token : connectionHeader.split(',')) {
        const QByteArray t = token.trimmed().toLower();
        close = close || t == "close";
        keepAlive = keepAlive || t == "keep-alive";
    }
    return close || (http10 && !keepAlive);
}

void ConnectionGuard::onReadyRead()
{
    m_lastActivity.start();
    if (!m_receiving) {
        if (m_socket->bytesAvailable() <= 0)
            return;
        // The first byte of a request: its clock starts.
        m_receiving = true;
        m_requestStarted.start();
        m_requestLine.clear();
        m_requestLineDone = false;
        if (m_limits.request < m_limits.idle)
            arm();
    }
    if (m_requestLineDone)
        return;
    // This slot runs before the server's own, which reads what came: what
    // is there now is what came since.
    m_requestLine += m_socket->peek(std::min<qint64>(MaxRequestLine - m_requestLine.size(), m_socket->bytesAvailable()));
    // Empty lines before a request line are allowed.
    while (m_requestLine.startsWith("\r\n") || m_requestLine.startsWith('\n'))
        m_requestLine.remove(0, m_requestLine.startsWith('\n') ? 1 : 2);
    const qsizetype end = m_requestLine.indexOf('\n');
    if (end >= 0) {
        m_http10 = m_requestLine.left(end).trimmed().endsWith("HTTP/1.0");
        m_requestLineDone = true;
        m_requestLine.clear();
    } else if (m_requestLine.size() >= MaxRequestLine) {
        m_http10 = false;
        m_requestLineDone = true;
        m_requestLine.clear();
    }
}

void ConnectionGuard::requestReceived()
{
    m_receiving = false;
    ++m_pending;
}

void ConnectionGuard::replied(bool close)
{
    m_pending = std::max(0, m_pending - 1);
    // Closed once the server's handling of the request has unwound (closing
    // inside it would end the request it still holds).
    if (close)
        QMetaObject::invokeMethod(this, &ConnectionGuard::closeGracefully, Qt::QueuedConnection);
}

void ConnectionGuard::closeGracefully()
{
    // What has been written still goes out before the close; a client that
    // does not take it within the idle time is cut off then.
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_timer->start(m_limits.idle);
}

qint64 ConnectionGuard::waitingMs() const
{
    return m_receiving ? m_requestStarted.elapsed() : m_lastActivity.elapsed();
}

void ConnectionGuard::arm()
{
    qint64 wait = qint64(m_limits.idle.count()) - m_lastActivity.elapsed();
    if (m_receiving)
        wait = std::min(wait, qint64(m_limits.request.count()) - m_requestStarted.elapsed());
    m_timer->start(std::chrono::milliseconds(std::max<qint64>(wait, 0)));
}

void ConnectionGuard::onTimer()
{
    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState:
        break;
    case QAbstractSocket::ClosingState:
        // A close that could not hand over what was written.
        m_socket->abort();
        return;
    default:
        return;
    }
    if (m_receiving && m_requestStarted.elapsed() >= qint64(m_limits.request.count())) {
        // No reply is interleaved with one still owed.
        if (m_pending == 0)
            m_socket->write(requestTimeoutReply());
        closeGracefully();
        return;
    }
    if (m_lastActivity.elapsed() >= qint64(m_limits.idle.count())) {
        closeGracefully();
        return;
    }
    arm();
}

// ---------------------------------------------------------------------------
// GuardedTcpServer

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits &limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_total(limits.total > 0 ? limits.total : ConnectionLimits::fileLimitCap())
{
    // Out of descriptors (or another failure to accept), the server stops
    // accepting; it tries again a moment later rather than never.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (m_resumeScheduled)
            return;
        m_resumeScheduled = true;
        Logger::shared()->warning(QStringLiteral("[LocalServer] No se pudo aceptar una conexión: ") + errorString());
        QTimer::singleShot(std::chrono::seconds(1), this, [this] {
            m_resumeScheduled = false;
            resumeAccepting();
        });
    });
}

ConnectionGuard *GuardedTcpServer::connectionToClose() const
{
    // The one waiting longest for its request to arrive whole, else the one
    // silent longest; never one that owes a reply.
    ConnectionGuard *chosen = nullptr;
    for (ConnectionGuard *guard : m_guards) {
        if (guard->owesReply())
            continue;
        if (!chosen || (guard->isReceiving() && !chosen->isReceiving())
            || (guard->isReceiving() == chosen->isReceiving() && guard->waitingMs() > chosen->waitingMs()))
            chosen = guard;
    }
    return chosen;
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString peer = socket->peerAddress().toString();
    if (m_open.value(peer) >= m_limits.perAddress) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (m_guards.size() >= m_total) {
        ConnectionGuard *room = connectionToClose();
        if (!room) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        room->socket()->abort();
    }

    auto *guard = new ConnectionGuard(socket, m_limits);
    m_guards.append(guard);
    ++m_open[peer];
    // Counted out as soon as the connection ends (a closed connection's
    // socket is deleted later).
    const auto forget = [this, guard, peer] {
        if (!m_guards.removeOne(guard))
            return;
        if (--m_open[peer] <= 0)
            m_open.remove(peer);
    };
    connect(socket, &QAbstractSocket::disconnected, this, forget);
    connect(guard, &QObject::destroyed, this, forget);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}
