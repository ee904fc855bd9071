#include "connection_guard.h"

#include "file_reply.h"
#include "route_wrapper.h"

#include "core/json_codec.h"
#include "core/logger.h"

#include <QSet>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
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

// The last reply of a connection the guard closes itself: a status line and
// a JSON error, then the close.
QByteArray closingReply(const QByteArray &status, const QString &message)
{
    const QByteArray body = Json::encode(QVariantMap{{QStringLiteral("error"), message}});
    return QByteArrayLiteral("HTTP/1.1 ") + status
        + QByteArrayLiteral("\r\n"
                            "Content-Type: application/json; charset=utf-8\r\n"
                            "Connection: close\r\n"
                            "Content-Length: ")
        + QByteArray::number(body.size()) + QByteArrayLiteral("\r\n\r\n") + body;
}

// What a connection whose request did not arrive whole in time is told
// before it is closed.
QByteArray requestTimeoutReply()
{
    return closingReply(QByteArrayLiteral("408 Request Timeout"),
                        QStringLiteral("La solicitud no llegó completa a tiempo"));
}

// What a connection whose route has not answered in time is told before it
// is closed.
QByteArray noAnswerReply()
{
    return closingReply(QByteArrayLiteral("503 Service Unavailable"),
                        QStringLiteral("El servidor no respondió a tiempo"));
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

// Memory given back to the system after a burst of at least this many
// connections, or this many bytes of request and reply room, has ebbed
// (GuardedTcpServer::giveMemoryBackIfEbbed).
constexpr qint64 MemoryEbbConnections = 32;
constexpr qint64 MemoryEbbBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds MemoryGiveBackDelay{1000};
constexpr std::chrono::milliseconds MemoryGiveBackPause{5000};

// After a refusal: how long what the client still sends is thrown away,
// looked at every step.
constexpr std::chrono::milliseconds LingerTime{2000};
constexpr std::chrono::milliseconds LingerStep{20};

// Bytes of a connection the system has not yet had taken by the client.
int systemUnsent(QTcpSocket *socket)
{
    int unsent = 0;
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0 || ::ioctl(int(descriptor), SIOCOUTQ, &unsent) != 0)
        return 0;
    return unsent;
}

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
    m_lastTaken.start();
    // Each read and write notes the time; the timer, when it fires, closes
    // the connection if a limit has passed, else waits for the rest
    // (restarting a timer on every request cost more than a short request's
    // answer).
    connect(m_timer, &QTimer::timeout, this, &ConnectionGuard::onTimer);
    // Connected before the server's own reading: this slot sees each read
    // first.
    connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &ConnectionGuard::onBytesWritten);
    // The socket's notice that there is something to read (its engine's
    // read notifier, QtNetwork 6.4, see http_server_reading.h): looked at
    // first, so that the end of the client's stream waits while replies are
    // owed (eventFilter).
    const auto notifiers = socket->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read) {
            m_readNotifier = notifier;
            notifier->installEventFilter(this);
            break;
        }
    }
    m_timer->start(m_limits.idle);
    // Nothing has been read yet: from the first byte on, the socket reads
    // only what the guard lets in.
    settle();
}

ConnectionGuard::~ConnectionGuard()
{
    if (!m_server)
        return;
    m_server->forgetWaiter(this);
    giveBackRoom();
    if (m_unsent != 0)
        m_server->unsentChanged(this, -std::exchange(m_unsent, 0));
}

void ConnectionGuard::resetConnection(QTcpSocket *socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0) {
        const linger now{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    socket->abort();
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

void ConnectionGuard::enter(Phase phase)
{
    if (phase == Phase::Receiving && m_phase != Phase::Receiving)
        m_requestStarted.start(); // the request's clock starts with its first byte
    m_phase = phase;
    settle();
}

void ConnectionGuard::settle()
{
    qint64 limit = m_socket->readBufferSize();
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Receiving:
        limit = receiveLimit();
        // A request must arrive whole within its time.
        if (m_phase == Phase::Receiving && m_limits.request < m_limits.idle)
            arm();
        break;
    case Phase::Answering:
        // What came after the request stays in the socket (the server reads
        // one request at a time, then looks again on the next turn of the
        // event loop); meanwhile the socket holds at most the free part of
        // the next requests, kept from the server (holdBack).
        limit = std::min(limit, m_limits.freeRequestBytes);
        break;
    case Phase::Refused:
        // Nothing more is read.
        limit = std::max<qint64>(m_framing.bytes(), 1);
        break;
    case Phase::Closing:
        // What has been written still goes out before the close; a client
        // that does not take it within the idle time is cut off then.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_timer->start(m_limits.idle);
        return;
    }
    m_socket->setReadBufferSize(limit);
}

qint64 ConnectionGuard::receiveLimit()
{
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
    return std::max<qint64>(wanted, 1);
}

void ConnectionGuard::onReadyRead()
{
    // This slot runs before the server's own, which reads the request it
    // is given: what is there now is what came since.
    const qint64 fresh = m_socket->bytesAvailable();
    if (fresh <= 0 || m_phase == Phase::Refused || m_phase == Phase::Closing) {
        m_aheadFed = 0;
        return;
    }
    m_lastActivity.start();
    if (!m_framing.started() && m_pending == 0)
        giveBackRoom(); // the server drops the previous request as the next begins
    if (m_phase == Phase::Answering && (m_held > 0 || !m_socket->isTransactionStarted())) {
        // Bytes of the next requests, read with the previous one while its
        // reply is owed.
        m_aheadFed = 0;
        holdBack();
        return;
    }
    if (m_phase == Phase::Idle)
        enter(Phase::Receiving);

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
    if (m_phase == Phase::Receiving && m_pending == 0 && m_framing.takeContinue())
        m_socket->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    if (m_framing.refused()) {
        refuse();
        return;
    }
    if (m_framing.complete()) {
        // The server has the whole request and answers it; the next is
        // handed to it once that reply has gone out.
        m_http10 = m_framing.http10();
        m_framing.next();
        enter(Phase::Answering);
        return;
    }
    settle();
    // A request that can no longer arrive whole (its client ended its
    // stream while replies were owed) is not kept waiting for its time: the
    // end is looked at again once the server has read what came, on the
    // next turn (here the server has not read yet, and output is owed).
    if (m_endHeld)
        QMetaObject::invokeMethod(this, &ConnectionGuard::readEndIfDue, Qt::QueuedConnection);
}

void ConnectionGuard::holdBack()
{
    // The server's own reading (after this slot) finds a transaction
    // started and nothing to read: it reads nothing and waits. Once the
    // reply has gone out, the transaction is rolled back and the server
    // reads these bytes as if they had just come (readNextIfDue).
    if (m_held == 0)
        m_socket->startTransaction();
    // The socket's read buffer bounds them.
    while (m_socket->bytesAvailable() > 0) {
        const qint64 got = m_socket->read(lookAheadBuffer(), LookAheadBytes);
        if (got <= 0)
            break;
        m_held += got;
    }
}

bool ConnectionGuard::owesOutput() const
{
    return m_pending > 0 || m_bodyOpen || m_phase == Phase::Answering || m_held > 0 || m_socket->bytesAvailable() > 0
        || m_socket->bytesToWrite() > 0;
}

bool ConnectionGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_readNotifier || (event->type() != QEvent::SockAct && event->type() != QEvent::SockClose)
        || !owesOutput())
        return false;
    // The socket has something to read while replies are owed or going out:
    // bytes of the next requests are read as usual, but the end of the
    // client's stream is not (the socket would close at once, dropping the
    // replies): a client may write its requests and at once shut its
    // sending side. It is read once the replies have gone out
    // (readEndIfDue).
    char byte = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor < 0 || ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
        return false;
    m_readNotifier->setEnabled(false);
    m_endHeld = true;
    return true;
}

void ConnectionGuard::readEndIfDue()
{
    if (m_endHeld && !owesOutput() && m_readNotifier) {
        m_endHeld = false;
        m_readNotifier->setEnabled(true);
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

void ConnectionGuard::detachFromServer()
{
    m_server = nullptr;
}

void ConnectionGuard::retryRoom()
{
    if ((m_phase == Phase::Idle || m_phase == Phase::Receiving)
        && m_socket->state() == QAbstractSocket::ConnectedState)
        settle();
}

void ConnectionGuard::giveBackRoom()
{
    if (m_room > 0 && m_server)
        m_server->giveRoom(this, m_room);
    m_room = 0;
}

void ConnectionGuard::refuse()
{
    // Nothing more is read; the client is told why, then the connection closes.
    enter(Phase::Refused);
    if (m_pending == 0)
        m_socket->write(refusalReply(m_framing.refusalStatus(), m_framing.rule().errorStyle));
    // Closing at once, with the client's body still coming, would reset the
    // connection and lose the answer on its way: once it has gone out, the
    // sending side is shut and what still comes is thrown away unread, for
    // a short while, until the client closes.
    QElapsedTimer started;
    started.start();
    auto *linger = new QTimer(this);
    linger->setInterval(LingerStep);
    connect(linger, &QTimer::timeout, this, [this, linger, started, shutDown = false]() mutable {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            linger->stop();
            return;
        }
        const bool late = started.elapsed() >= LingerTime.count();
        if (m_socket->bytesToWrite() > 0) {
            if (late)
                resetConnection(m_socket);
            return;
        }
        const int descriptor = int(m_socket->socketDescriptor());
        if (!shutDown) {
            shutDown = true;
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
            resetConnection(m_socket);
    });
    linger->start();
}

void ConnectionGuard::requestReceived()
{
    // Its clock stops (the server may take a request whole before the
    // framing here has seen its end).
    if (m_phase == Phase::Receiving)
        enter(Phase::Idle);
    // Silence no longer counts until the route answers; the answer has its
    // own time from now.
    if (m_pending++ == 0) {
        m_awaited.start();
        if (m_limits.answer < m_limits.idle)
            arm();
    }
}

void ConnectionGuard::replied(bool close)
{
    m_pending = std::max(0, m_pending - 1);
    // Silence counts from the answer on (the timer, set for the answer's
    // time while it was awaited, is brought back to the idle time).
    m_lastActivity.start();
    if (m_pending == 0 && m_timer->remainingTime() > m_limits.idle.count())
        arm();
    noteUnsent();
    // Closed once the server's handling of the request has unwound (closing
    // inside it would end the request it still holds), and once a body
    // written in pieces is whole.
    if (close) {
        if (m_bodyOpen)
            m_closeAfterBody = true;
        else
            QMetaObject::invokeMethod(this, &ConnectionGuard::closeGracefully, Qt::QueuedConnection);
        return;
    }
    afterReply();
}

void ConnectionGuard::afterReply()
{
    if (m_bodyOpen)
        return;
    // The room of a larger request comes back once its reply is out, not
    // when the client's next request comes (a device may send none for
    // long): on the next turn, when the server's handling has unwound.
    if (m_pending == 0 && m_room > 0)
        QMetaObject::invokeMethod(this, &ConnectionGuard::dropAnsweredRequest, Qt::QueuedConnection);
    readNextIfDue();
    readEndIfDue();
}

void ConnectionGuard::beginBody()
{
    m_bodyOpen = true;
}

void ConnectionGuard::endBody()
{
    if (!m_bodyOpen)
        return;
    m_bodyOpen = false;
    if (std::exchange(m_closeAfterBody, false)) {
        closeGracefully();
        return;
    }
    afterReply();
}

bool ConnectionGuard::takeReplyRoom(qint64 bytes)
{
    if (m_server && !m_server->takeReplyRoom(this, bytes))
        return false;
    // What the socket is about to hold: noteUnsent() finds it there.
    m_unsent += bytes;
    return true;
}

void ConnectionGuard::abortReply()
{
    abortForRoom();
}

void ConnectionGuard::dropAnsweredRequest()
{
    // A request under way holds its own room; bytes waiting to be read will
    // have the server drop the previous request when they are read.
    if (m_room == 0 || m_pending > 0 || m_bodyOpen || m_phase == Phase::Receiving || m_phase == Phase::Refused
        || m_socket->bytesAvailable() > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The server keeps the last request it read until it reads again: told
    // that there is something to read, it drops it and finds nothing.
    const bool transaction = m_socket->isTransactionStarted();
    Q_EMIT m_socket->readyRead();
    // The server began a reading of its own with nothing in it: the next
    // bytes find the socket as before.
    if (!transaction && m_socket->isTransactionStarted() && m_socket->bytesAvailable() == 0)
        m_socket->rollbackTransaction();
    giveBackRoom();
}

void ConnectionGuard::onBytesWritten()
{
    m_lastActivity.start();
    m_lastTaken.start();
    noteUnsent();
    readNextIfDue();
    readEndIfDue();
}

void ConnectionGuard::readNextIfDue()
{
    // The one rule for reading the next request: no reply owed, and the
    // last one (nearly) gone out.
    if (m_phase != Phase::Answering || m_pending > 0 || m_bodyOpen || m_unsent > m_limits.resumeBelow
        || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_held > 0) {
        // The bytes kept back are the server's to read now, on the next turn
        // of the event loop (this may run inside the server's handling of a
        // request).
        m_held = 0;
        m_socket->rollbackTransaction();
        enter(Phase::Idle);
        QMetaObject::invokeMethod(m_socket, &QIODevice::readyRead, Qt::QueuedConnection);
        return;
    }
    if (m_framing.started()) {
        // Its first byte came while the previous reply was owed.
        giveBackRoom();
        enter(Phase::Receiving);
        return;
    }
    enter(Phase::Idle);
}

void ConnectionGuard::noteUnsent()
{
    const qint64 now = m_socket->bytesToWrite();
    if (now == m_unsent)
        return;
    if (m_server)
        m_server->unsentChanged(this, now - m_unsent);
    m_unsent = now;
}

void ConnectionGuard::abortForRoom()
{
    giveBackRoom();
    if (m_server && m_unsent != 0)
        m_server->unsentChanged(this, -m_unsent);
    m_unsent = 0;
    resetConnection(m_socket);
}

void ConnectionGuard::closeGracefully()
{
    m_socket->disconnectFromHost();
    enter(Phase::Closing);
}

qint64 ConnectionGuard::waitingMs() const
{
    return m_phase == Phase::Receiving ? m_requestStarted.elapsed() : m_lastActivity.elapsed();
}

void ConnectionGuard::arm()
{
    qint64 wait = m_pending > 0 ? qint64(m_limits.answer.count()) - m_awaited.elapsed()
                                : qint64(m_limits.idle.count()) - m_lastActivity.elapsed();
    if (m_phase == Phase::Receiving)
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
        resetConnection(m_socket);
        return;
    default:
        return;
    }
    if (m_phase == Phase::Receiving && m_requestStarted.elapsed() >= qint64(m_limits.request.count())) {
        // No reply is interleaved with one still owed.
        if (m_pending == 0)
            m_socket->write(requestTimeoutReply());
        closeGracefully();
        return;
    }
    if (m_pending > 0) {
        // The route has not answered: the silence is the server's. A route
        // that never answers is given up after the answer time.
        if (m_awaited.elapsed() >= qint64(m_limits.answer.count())) {
            m_socket->write(noAnswerReply());
            closeGracefully();
            return;
        }
        arm();
        return;
    }
    if (m_lastActivity.elapsed() >= qint64(m_limits.idle.count())) {
        // A client that has not taken what it was sent will not: it is not
        // left to the system to keep.
        if (m_socket->bytesToWrite() > 0 || systemUnsent(m_socket) > 0)
            resetConnection(m_socket);
        else
            closeGracefully();
        return;
    }
    arm();
}

// ---------------------------------------------------------------------------
// GuardedTcpServer

namespace {

// A file reply takes room for a whole piece before it reads it: a smaller
// room would never let it go on.
ConnectionLimits withReplyRoomOfAPiece(ConnectionLimits limits)
{
    limits.replyRoom = std::max(limits.replyRoom, FileBody::PieceBytes);
    return limits;
}

} // namespace

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits &limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(withReplyRoomOfAPiece(limits))
    , m_total(limits.total > 0 ? limits.total
                               : std::min(ConnectionLimits::fileLimitCap(), ConnectionLimits::MaxConnections))
    , m_giveBack(new QTimer(this))
{
    m_giveBack->setSingleShot(true);
    connect(m_giveBack, &QTimer::timeout, this, &GuardedTcpServer::giveMemoryBack);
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

bool GuardedTcpServer::takeReplyRoom(ConnectionGuard *guard, qint64 bytes)
{
    if (m_unsent + bytes > m_limits.replyRoom)
        makeReplyRoom(m_limits.replyRoom - bytes, guard);
    if (m_unsent + bytes > m_limits.replyRoom) {
        // Told when unsent bytes go down (a client takes its reply, a
        // connection closes), however they go.
        if (!m_waitingForReplyRoom.contains(guard))
            m_waitingForReplyRoom.append(guard);
        return false;
    }
    m_waitingForReplyRoom.removeAll(guard);
    unsentChanged(guard, bytes);
    return true;
}

bool GuardedTcpServer::takeRoom(ConnectionGuard *guard, qint64 bytes)
{
    if (m_roomInUse + bytes > m_limits.requestRoom)
        reclaimRoom(guard->peer(), bytes);
    if (m_roomInUse + bytes <= m_limits.requestRoom) {
        m_roomInUse += bytes;
        m_roomByPeer[guard->peer()] += bytes;
        m_most.held = std::max(m_most.held, m_roomInUse + m_unsent);
        forgetWaiter(guard);
        return true;
    }
    if (!m_waitingForRoom.contains(guard))
        m_waitingForRoom.append(guard);
    return false;
}

void GuardedTcpServer::reclaimRoom(const QString &peer, qint64 bytes)
{
    // The addresses that hold room or wait for it, this one among them,
    // share it evenly. A request that fits in its address's share takes
    // room back from the address that holds the most past its own share:
    // its request under way longest is closed, until the room suffices.
    QSet<QString> sharing{peer};
    for (auto it = m_roomByPeer.cbegin(); it != m_roomByPeer.cend(); ++it)
        sharing.insert(it.key());
    for (const auto &waiter : std::as_const(m_waitingForRoom)) {
        if (waiter)
            sharing.insert(waiter->peer());
    }
    const qint64 share = m_limits.requestRoom / qint64(sharing.size());
    if (m_roomByPeer.value(peer) + bytes > share)
        return;
    while (m_roomInUse + bytes > m_limits.requestRoom) {
        QString largest;
        qint64 most = share;
        for (auto it = m_roomByPeer.cbegin(); it != m_roomByPeer.cend(); ++it) {
            if (it.value() > most && it.key() != peer) {
                largest = it.key();
                most = it.value();
            }
        }
        if (largest.isEmpty())
            return;
        ConnectionGuard *oldest = nullptr;
        for (ConnectionGuard *guard : std::as_const(m_guards)) {
            if (guard->peer() != largest || guard->roomHeld() == 0 || guard->owesReply()
                || guard->phase() == ConnectionGuard::Phase::Answering)
                continue;
            if (!oldest || guard->waitingMs() > oldest->waitingMs())
                oldest = guard;
        }
        if (!oldest)
            return;
        oldest->abortForRoom();
    }
}

void GuardedTcpServer::giveRoom(ConnectionGuard *guard, qint64 bytes)
{
    m_roomInUse = std::max<qint64>(0, m_roomInUse - bytes);
    const auto held = m_roomByPeer.find(guard->peer());
    if (held != m_roomByPeer.end() && (*held -= bytes) <= 0)
        m_roomByPeer.erase(held);
    giveMemoryBackIfEbbed();
    if (m_waitingForRoom.isEmpty() || m_wakeScheduled)
        return;
    // The waiting requests try again on the next turn of the event loop
    // (this may run inside a socket's own handling): those of the addresses
    // that hold least first, each address's in the order they came.
    m_wakeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_wakeScheduled = false;
        auto waiting = std::exchange(m_waitingForRoom, {});
        waiting.removeAll(nullptr);
        std::stable_sort(waiting.begin(), waiting.end(), [this](const auto &a, const auto &b) {
            return m_roomByPeer.value(a->peer()) < m_roomByPeer.value(b->peer());
        });
        for (const auto &guard : waiting) {
            if (guard)
                guard->retryRoom();
        }
    });
}

void GuardedTcpServer::forgetWaiter(ConnectionGuard *guard)
{
    m_waitingForRoom.removeAll(guard);
    m_waitingForReplyRoom.removeAll(guard);
}

void GuardedTcpServer::wakeReplyWaiters()
{
    if (m_waitingForReplyRoom.isEmpty() || m_replyWakeScheduled)
        return;
    // On the next turn of the event loop (this may run inside a socket's own
    // handling, or a guard's destruction), in the order they came.
    m_replyWakeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_replyWakeScheduled = false;
        const auto waiting = std::exchange(m_waitingForReplyRoom, {});
        for (const auto &guard : waiting) {
            if (guard)
                Q_EMIT guard->replyRoomFreed();
        }
    });
}

void GuardedTcpServer::unsentChanged(ConnectionGuard *guard, qint64 delta)
{
    m_unsent += delta;
    const auto held = m_unsentByPeer.find(guard->peer());
    if (held == m_unsentByPeer.end())
        m_unsentByPeer.insert(guard->peer(), delta);
    else if ((*held += delta) <= 0)
        m_unsentByPeer.erase(held);
    if (delta > 0) {
        m_most.held = std::max(m_most.held, m_roomInUse + m_unsent);
    } else {
        giveMemoryBackIfEbbed();
        wakeReplyWaiters();
    }
    if (m_unsent <= m_limits.replyRoom || m_trimScheduled)
        return;
    m_trimScheduled = true;
    QTimer::singleShot(0, this, [this] { trimReplies(); });
}

void GuardedTcpServer::giveMemoryBackIfEbbed()
{
    // After a burst (many connections, or many megabytes of requests and
    // replies) has ebbed to a quarter, the memory it freed is given back to
    // the system: the C library keeps freed memory for the process, and the
    // blocks of a burst, spread over the heap, would otherwise hold its peak
    // long after. Not more often than every few seconds (giving back walks
    // the heap), and a moment after the last close, once the closed
    // connections' sockets are gone.
    const bool fewer = m_most.connections >= MemoryEbbConnections
        && qint64(m_guards.size()) <= m_most.connections / 4;
    const qint64 held = m_roomInUse + m_unsent;
    const bool emptied = m_most.held >= MemoryEbbBytes && held <= m_most.held / 4;
    if ((!fewer && !emptied) || m_giveBack->isActive())
        return;
    const qint64 sinceLast = m_lastGiveBack.isValid() ? m_lastGiveBack.elapsed() : MemoryGiveBackPause.count();
    m_giveBack->start(std::chrono::milliseconds(
        std::max<qint64>(MemoryGiveBackDelay.count(), MemoryGiveBackPause.count() - sinceLast)));
}

void GuardedTcpServer::giveMemoryBack()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    m_lastGiveBack.start();
    m_most.connections = m_guards.size();
    m_most.held = m_roomInUse + m_unsent;
}

void GuardedTcpServer::trimReplies()
{
    m_trimScheduled = false;
    makeReplyRoom(m_limits.replyRoom, nullptr);
}

void GuardedTcpServer::makeReplyRoom(qint64 room, ConnectionGuard *keep)
{
    // Replies the clients do not take, past the room for all of them: the
    // address holding the most unsent bytes makes room (a device fetching
    // one large reply is not the one cut while another address leaves many
    // unread), with its connection whose client has taken nothing for
    // longest; until they fit. An address whose bytes are all held by
    // connections already gone (their guards leave a turn later) has none
    // to close: the next one does.
    QSet<QString> nothingToClose;
    while (m_unsent > room) {
        QString largest;
        qint64 most = 0;
        for (auto it = m_unsentByPeer.cbegin(); it != m_unsentByPeer.cend(); ++it) {
            const qint64 held = it.value() - (keep && it.key() == keep->peer() ? keep->unsentBytes() : 0);
            if (held > most && !nothingToClose.contains(it.key())) {
                largest = it.key();
                most = held;
            }
        }
        if (largest.isEmpty())
            break;
        ConnectionGuard *stalest = nullptr;
        for (ConnectionGuard *guard : std::as_const(m_guards)) {
            if (guard != keep && guard->peer() == largest && guard->unsentBytes() > 0
                && (!stalest || guard->notTakenMs() > stalest->notTakenMs()))
                stalest = guard;
        }
        if (!stalest) {
            nothingToClose.insert(largest);
            continue;
        }
        stalest->abortForRoom();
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

void GuardedTcpServer::takeInTurn()
{
    // QTcpServer takes in connections one after the other as long as the
    // system holds any waiting (see http_server_reading.h, point 8): while
    // devices connect as fast as they are taken, that loop would never
    // end, and nothing else would run (no request read, no closed
    // connection's socket deleted, no timer). So only a batch is taken in
    // each turn of the event loop: past it, the server asks for no
    // pending connection, which ends the loop; on the next turn it listens
    // again.
    if (m_takenThisTurn++ == 0)
        QMetaObject::invokeMethod(this, &GuardedTcpServer::endTurn, Qt::QueuedConnection);
    if (m_takenThisTurn >= AcceptBatch && !m_batchTaken) {
        m_batchTaken = true;
        m_pendingAllowed = maxPendingConnections();
        setMaxPendingConnections(0);
    }
}

void GuardedTcpServer::endTurn()
{
    m_takenThisTurn = 0;
    if (!std::exchange(m_batchTaken, false))
        return;
    setMaxPendingConnections(m_pendingAllowed);
    resumeAccepting();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    takeInTurn();
    // A connection its client has already reset (a device churning
    // connections leaves many in the queue) is closed before anything is
    // made for it.
    int failed = 0;
    socklen_t failedSize = sizeof failed;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_ERROR, &failed, &failedSize) == 0 && failed != 0) {
        ::close(int(descriptor));
        return;
    }
    // The system's buffers of a connection are bounded too: what a client
    // does not read, or sends before it is read, waits in the process.
    const int buffer = ConnectionLimits::SocketBufferBytes;
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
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
        room->abortForRoom();
    }

    auto *guard = new ConnectionGuard(socket, m_limits, this, &m_rules);
    m_guards.append(guard);
    ++m_open[peer];
    // Counted out as soon as the connection ends (a closed connection's
    // socket is deleted later).
    m_most.connections = std::max(m_most.connections, qint64(m_guards.size()));
    const auto forget = [this, guard, peer] {
        if (!m_guards.removeOne(guard))
            return;
        if (--m_open[peer] <= 0)
            m_open.remove(peer);
        giveMemoryBackIfEbbed();
    };
    connect(socket, &QAbstractSocket::disconnected, this, forget);
    connect(guard, &QObject::destroyed, this, forget);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}
