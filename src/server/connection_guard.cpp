#include "connection_guard.h"

#include "route_wrapper.h"

#include "core/json_codec.h"
#include "core/logger.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The reply to a request refused before its body was read, in the route's
// error style; the connection closes after it.
QByteArray refusalReply(int status, ErrorStyle style)
{
    QByteArray reason;
    QString text;
    switch (status) {
    case 413:
        reason = "Payload Too Large";
        text = RouteWrapper::bodyTooLargeText();
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        text = QStringLiteral("Los encabezados de la solicitud son demasiado grandes");
        break;
    default:
        reason = "Bad Request";
        text = QStringLiteral("La solicitud no se pudo leer");
        break;
    }
    ServerReply reply = ServerReply::error(style, status, text);
    reply.finaliseContentType();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto &[name, value] : std::as_const(reply.headers)) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    }
    out += "Connection: close\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    return out + reply.body;
}

// Most bytes looked at ahead in the system's buffer at once.
constexpr qsizetype LookAheadBytes = 64 * 1024;

// One buffer for every connection (one thread): bytes looked at ahead, or
// thrown away after a refusal.
char *lookAheadBuffer()
{
    static char buffer[LookAheadBytes];
    return buffer;
}

// After a refusal: how long what the client still sends is thrown away,
// looked at every step.
constexpr std::chrono::milliseconds LingerTime{2000};
constexpr std::chrono::milliseconds LingerStep{20};

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits, GuardedTcpServer *server,
                                 const BodyRuleLookup *rules)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
    , m_server(server)
    , m_rules(rules ? *rules : BodyRuleLookup())
    , m_framing(limits.maxHeadBytes, &m_rules)
    , m_timer(new QTimer(this))
    , m_peer(socket->peerAddress().toString())
{
    m_timer->setSingleShot(true);
    m_lastActivity.start();
    // Each read and write notes the time; the timer, when it fires, closes
    // the connection if a limit has passed, else waits for the rest
    // (restarting a timer on every request cost more than a short request's
    // answer).
    connect(m_timer, &QTimer::timeout, this, &ConnectionGuard::onTimer);
    // Connected before the server's own reading: this slot sees each read
    // first.
    connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &ConnectionGuard::onBytesWritten);
    m_timer->start(m_limits.idle);
    // Nothing has been read yet: from the first byte on, the socket reads
    // only what the guard lets in.
    admit();
}

ConnectionGuard::~ConnectionGuard()
{
    if (!m_server)
        return;
    m_server->forgetWaiter(this);
    if (m_room > 0)
        m_server->giveRoom(std::exchange(m_room, 0));
    if (m_unsent != 0)
        m_server->unsentChanged(-std::exchange(m_unsent, 0));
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
    // This slot runs before the server's own, which reads the request it
    // is given: what is there now is what came since.
    const qint64 fresh = m_socket->bytesAvailable();
    if (fresh <= 0 || m_refused) {
        m_aheadFed = 0;
        return;
    }
    if (!m_framing.started() && m_pending == 0)
        giveBackRoom(); // the server drops the previous request as the next begins
    if (m_waiting && (m_holding || !m_socket->isTransactionStarted())) {
        // Bytes of the next requests while a reply is owed, sent with the
        // previous request or since.
        m_aheadFed = 0;
        holdBack();
        return;
    }
    if (!m_waiting && !m_receiving) {
        // The first byte of a request: its clock starts.
        m_receiving = true;
        m_requestStarted.start();
        if (m_limits.request < m_limits.idle)
            arm();
    }

    qint64 done = 0;
    if (m_aheadFed > 0 && fresh >= m_aheadFed && m_ahead.bytes() == m_framing.bytes() + m_aheadFed) {
        m_framing = std::move(m_ahead);
        done = m_aheadFed;
    }
    m_aheadFed = 0;
    // The bytes looked at: in the shared buffer while they fit (a request
    // that arrives whole), else copied.
    const char *seen = nullptr;
    qint64 seenSize = 0;
    QByteArray copied;
    while (done < fresh && !m_framing.complete() && !m_framing.refused()) {
        if (m_framing.bodyRemaining() > 0) {
            // A body of known length is counted, not looked at.
            done += m_framing.skipBody(fresh - done);
            continue;
        }
        if (seenSize <= done) {
            const qint64 want = done + std::min<qint64>(fresh - done, LookAheadBytes);
            if (want <= LookAheadBytes) {
                seen = lookAheadBuffer();
                seenSize = std::max<qint64>(m_socket->peek(lookAheadBuffer(), want), 0);
            } else {
                copied = m_socket->peek(want);
                seen = copied.constData();
                seenSize = copied.size();
            }
            if (seenSize <= done)
                break;
        }
        done += m_framing.feed(seen + done, qsizetype(seenSize - done));
    }

    // A client that waits for it before sending the body is told to go on
    // (never ahead of a reply still owed).
    if (!m_waiting && m_pending == 0 && m_framing.takeContinue())
        m_socket->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    if (m_framing.refused()) {
        refuse();
        return;
    }
    if (m_framing.complete()) {
        // The server has the whole request and answers it; the next is
        // handed to it once that reply has gone out. What came after it stays in
        // the socket (the server reads one request at a time, then looks
        // again on the next turn of the event loop); meanwhile the socket
        // holds at most the free part of the next requests, kept from the
        // server (holdBack).
        m_http10 = m_framing.http10();
        m_receiving = false;
        m_waiting = true;
        m_framing.next();
        if (m_socket->readBufferSize() > m_limits.freeRequestBytes)
            m_socket->setReadBufferSize(m_limits.freeRequestBytes);
        return;
    }
    if (m_waiting) {
        // The first byte of the next request, come while the reply is owed
        // and the server has a transaction of its own under way.
        m_socket->setReadBufferSize(std::max<qint64>(m_framing.bytes(), 1));
        return;
    }
    admit();
}

void ConnectionGuard::holdBack()
{
    // The server's own reading (after this slot) finds a transaction
    // started and nothing to read: it reads nothing and waits. Once the
    // reply has gone out, the transaction is rolled back and the server
    // reads these bytes as if they had just come (readNextRequest).
    if (!m_holding) {
        m_socket->startTransaction();
        m_holding = true;
    }
    // The socket's read buffer (the free part) bounds them.
    while (m_socket->bytesAvailable() > 0) {
        if (m_socket->read(lookAheadBuffer(), LookAheadBytes) <= 0)
            break;
    }
}

qint64 ConnectionGuard::lookAhead()
{
    if (m_framing.bodyRemaining() > 0)
        return m_framing.bodyRemaining();
    // What waits in the system's buffer, looked at without taking it: the
    // part that belongs to this request may be read.
    char *buffer = lookAheadBuffer();
    const qintptr descriptor = m_socket->socketDescriptor();
    const ssize_t got = descriptor >= 0 ? ::recv(int(descriptor), buffer, LookAheadBytes, MSG_PEEK | MSG_DONTWAIT) : -1;
    if (got <= 0)
        return 1; // the next byte to come belongs to this request
    RequestFraming ahead = m_framing;
    const qint64 fed = ahead.feed(buffer, qsizetype(got));
    const qint64 mine = fed + ahead.bodyRemaining();
    // Those bytes are what the socket reads next: the framing need not
    // follow them twice.
    m_ahead = std::move(ahead);
    m_aheadFed = fed;
    return std::max<qint64>(mine, 1);
}

void ConnectionGuard::admit()
{
    if (m_refused || m_waiting)
        return;
    const qint64 held = m_framing.bytes();
    // Room taken for the previous request is given back as the next begins
    // (the server drops the previous one then): until then the free part
    // alone is read.
    const qint64 free = m_limits.freeRequestBytes + (m_framing.started() ? m_room : 0);
    // Within the free part the socket reads whatever comes, without looking
    // first: bytes past the request under way are the next requests', kept
    // from the server until their turn. Past it, only to the request's end.
    qint64 wanted = free;
    if (m_framing.bodyRemaining() > 0 || held >= free)
        wanted = std::max(free, held + lookAhead());
    // Where the server's parser would read past the request's end (the CR
    // of the request's last line come alone), no further than the framing says.
    if (const qint64 step = m_framing.readStep(); step > 0)
        wanted = std::min(wanted, held + step);
    if (wanted > free) {
        // Past its free part a request takes room from all connections'
        // room, whole; without enough it waits until some comes back.
        const qint64 need = wanted - free;
        if (!m_server || m_server->takeRoom(this, need))
            m_room += need;
        else
            wanted = std::max(free, held);
    }
    m_socket->setReadBufferSize(std::max<qint64>(wanted, 1));
}

void ConnectionGuard::detachFromServer()
{
    m_server = nullptr;
}

void ConnectionGuard::retryRoom()
{
    if (!m_refused && !m_waiting && m_socket->state() == QAbstractSocket::ConnectedState)
        admit();
}

void ConnectionGuard::giveBackRoom()
{
    if (m_room > 0 && m_server)
        m_server->giveRoom(m_room);
    m_room = 0;
}

void ConnectionGuard::refuse()
{
    m_refused = true;
    m_receiving = false;
    // Nothing more is read; the client is told why, then the connection closes.
    m_socket->setReadBufferSize(std::max<qint64>(m_framing.bytes(), 1));
    if (m_pending == 0)
        m_socket->write(refusalReply(m_framing.refusalStatus(), m_framing.rule().errorStyle));
    // Closing at once, with the client's body still coming, would reset the
    // connection and lose the answer on its way: once it has gone out, the
    // sending side is shut and what still comes is thrown away unread, for
    // a short while, until the client closes.
    m_lingerStarted.start();
    auto *linger = new QTimer(this);
    linger->setInterval(LingerStep);
    connect(linger, &QTimer::timeout, this, [this, linger] {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            linger->stop();
            return;
        }
        const bool late = m_lingerStarted.elapsed() >= LingerTime.count();
        if (m_socket->bytesToWrite() > 0) {
            if (late)
                m_socket->abort();
            return;
        }
        const int descriptor = int(m_socket->socketDescriptor());
        if (!m_shutDown) {
            m_shutDown = true;
            ::shutdown(descriptor, SHUT_WR);
        }
        for (int round = 0; round < 16; ++round) {
            const ssize_t got = ::recv(descriptor, lookAheadBuffer(), LookAheadBytes, MSG_DONTWAIT);
            if (got == 0) {
                m_socket->abort();
                return;
            }
            if (got < 0)
                break;
        }
        if (late)
            m_socket->abort();
    });
    linger->start();
}

void ConnectionGuard::requestReceived()
{
    m_receiving = false;
    ++m_pending;
}

void ConnectionGuard::replied(bool close)
{
    m_pending = std::max(0, m_pending - 1);
    noteUnsent();
    // Closed once the server's handling of the request has unwound (closing
    // inside it would end the request it still holds).
    if (close) {
        QMetaObject::invokeMethod(this, &ConnectionGuard::closeGracefully, Qt::QueuedConnection);
        return;
    }
    if (m_waiting && m_pending == 0 && m_unsent <= m_limits.resumeBelow)
        readNextRequest();
}

void ConnectionGuard::onBytesWritten()
{
    m_lastActivity.start();
    noteUnsent();
    if (m_waiting && m_pending == 0 && !m_refused && m_unsent <= m_limits.resumeBelow
        && m_socket->state() == QAbstractSocket::ConnectedState)
        readNextRequest();
}

void ConnectionGuard::readNextRequest()
{
    m_waiting = false;
    if (m_holding) {
        // The bytes kept back are the server's to read now, on the next turn
        // of the event loop (this may run inside the server's handling of a
        // request).
        m_holding = false;
        m_socket->rollbackTransaction();
        QMetaObject::invokeMethod(m_socket, &QIODevice::readyRead, Qt::QueuedConnection);
        return;
    }
    if (m_framing.started()) {
        // Its first byte came while the previous reply was owed.
        giveBackRoom();
        m_receiving = true;
        m_requestStarted.start();
        if (m_limits.request < m_limits.idle)
            arm();
    }
    admit();
}

void ConnectionGuard::noteUnsent()
{
    const qint64 now = m_socket->bytesToWrite();
    if (now == m_unsent)
        return;
    if (m_server)
        m_server->unsentChanged(now - m_unsent);
    m_unsent = now;
}

void ConnectionGuard::abortForRoom()
{
    if (m_server && m_unsent != 0)
        m_server->unsentChanged(-m_unsent);
    m_unsent = 0;
    m_socket->abort();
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
        m_refused = true;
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
    , m_total(limits.total > 0 ? limits.total
                               : std::min(ConnectionLimits::fileLimitCap(), ConnectionLimits::MaxConnections))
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

GuardedTcpServer::~GuardedTcpServer()
{
    // The connections (children) outlive this part of the server.
    for (ConnectionGuard *guard : std::as_const(m_guards))
        guard->detachFromServer();
}

bool GuardedTcpServer::listenWithBacklog(const QHostAddress &address, quint16 port, int backlog)
{
    m_listenError.clear();
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return listen(address, port);
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        m_listenError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int yes = 1;
    // As QTcpServer does: a port left in TIME_WAIT by a previous run can be taken again.
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0
        || ::listen(descriptor, backlog) != 0) {
        m_listenError = QString::fromLocal8Bit(std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    if (!setSocketDescriptor(descriptor)) {
        m_listenError = errorString();
        ::close(descriptor);
        return false;
    }
    return true;
}

bool GuardedTcpServer::takeRoom(ConnectionGuard *guard, qint64 bytes)
{
    if (m_roomInUse + bytes <= m_limits.requestRoom) {
        m_roomInUse += bytes;
        forgetWaiter(guard);
        return true;
    }
    if (!m_waitingForRoom.contains(guard))
        m_waitingForRoom.append(guard);
    return false;
}

void GuardedTcpServer::giveRoom(qint64 bytes)
{
    m_roomInUse = std::max<qint64>(0, m_roomInUse - bytes);
    if (m_waitingForRoom.isEmpty() || m_wakeScheduled)
        return;
    // The waiting requests try again in the order they came, on the next
    // turn of the event loop (this may run inside a socket's own handling).
    m_wakeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_wakeScheduled = false;
        const auto waiting = std::exchange(m_waitingForRoom, {});
        for (const auto &guard : waiting) {
            if (guard)
                guard->retryRoom();
        }
    });
}

void GuardedTcpServer::forgetWaiter(ConnectionGuard *guard)
{
    m_waitingForRoom.removeAll(guard);
}

void GuardedTcpServer::unsentChanged(qint64 delta)
{
    m_unsent += delta;
    if (m_unsent <= m_limits.replyRoom || m_trimScheduled)
        return;
    m_trimScheduled = true;
    QTimer::singleShot(0, this, [this] { trimReplies(); });
}

void GuardedTcpServer::trimReplies()
{
    m_trimScheduled = false;
    // Replies the clients do not take, past the room for all of them: the
    // connection holding the most is closed, until they fit.
    while (m_unsent > m_limits.replyRoom) {
        ConnectionGuard *largest = nullptr;
        for (ConnectionGuard *guard : std::as_const(m_guards)) {
            if (guard->unsentBytes() > 0 && (!largest || guard->unsentBytes() > largest->unsentBytes()))
                largest = guard;
        }
        if (!largest)
            break;
        largest->abortForRoom();
    }
}

ConnectionGuard *GuardedTcpServer::connectionToClose() const
{
    // A connection of the address that holds the most; of its connections
    // the one waiting longest for its request to arrive whole, else the one
    // silent longest; never one that owes a reply.
    ConnectionGuard *chosen = nullptr;
    int chosenCount = 0;
    for (ConnectionGuard *guard : m_guards) {
        if (guard->owesReply())
            continue;
        const int count = m_open.value(guard->peer());
        const bool better = !chosen || count > chosenCount
            || (count == chosenCount
                && ((guard->isReceiving() && !chosen->isReceiving())
                    || (guard->isReceiving() == chosen->isReceiving() && guard->waitingMs() > chosen->waitingMs())));
        if (better) {
            chosen = guard;
            chosenCount = count;
        }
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

    auto *guard = new ConnectionGuard(socket, m_limits, this, &m_rules);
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
