#pragma once

#include "request_framing.h"
#include "server_reply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

// How long and how many connections the shop server keeps.
struct ConnectionLimits {
    // A connection silent for longer than this (no request read, no reply
    // bytes taken) is closed; silence waiting for a route's answer does not
    // count.
    std::chrono::milliseconds idle{30000};
    // A route that has not answered within this time from its request is
    // given up: its client is told so and the connection closed.
    std::chrono::milliseconds answer{120000};
    // A request must have arrived whole within this time from its first
    // byte; a connection that trickles it (a header line now and then) is
    // closed then, however active it looks.
    std::chrono::milliseconds request{30000};
    // Connections one address may hold at once; further ones are closed at
    // once.
    int perAddress = 256;
    // Connections held at once by all addresses together; 0: derived from
    // the process's open-file limit (fileLimitCap()), at most MaxConnections.
    int total = 0;
    // Most connections held at once whatever the open-file limit: what each
    // may hold is bounded, so all of them together are too.
    static constexpr int MaxConnections = 1024;

    // --- memory: what one connection, and all of them together, may hold
    // Longest header block (request line and headers) taken; a longer one
    // is answered 431 and the connection closed.
    qint64 maxHeadBytes = 32 * 1024;
    // Bytes of a request (head and body) every connection may hold without
    // asking for room: a sign-in, a sale, any list request.
    qint64 freeRequestBytes = 16 * 1024;
    // Room for the larger requests of all connections together (bytes read
    // past each one's free part; the server holds them about twice: as read
    // and as parsed). A request that finds no room waits for it, within its
    // request time.
    qint64 requestRoom = 16 * 1024 * 1024;
    // Reply bytes not yet taken by the clients, all connections together;
    // past it, a connection of the address that holds the most is closed.
    // At least one piece of a file reply (FileBody::PieceBytes): a smaller
    // room is taken as that much.
    qint64 replyRoom = 32 * 1024 * 1024;
    // A connection's next request is read once its reply's unsent part is
    // at most this.
    qint64 resumeBelow = 64 * 1024;
    // The size asked of the system for each connection's send buffer and
    // receive buffer (Linux counts twice as much against it for its own
    // bookkeeping): the system holds at most that of a reply the client has
    // not read, and of a request not yet read.
    static constexpr int SocketBufferBytes = 64 * 1024;

    // Descriptors kept back from the open-file limit for what the process
    // opens besides the connections: the database and its journal, the
    // log, printers, pictures, the back-office and discovery requests.
    static constexpr int ReservedDescriptors = 64;
    // The connections the process can hold and still open what it needs:
    // the soft RLIMIT_NOFILE less a reserve (an eighth of it, at least
    // ReservedDescriptors), never below 8.
    static int fileLimitCap();
    static int capFor(qint64 fileLimit);
};

class GuardedTcpServer;

// What the server knows of one client connection; a child of its socket.
// It closes the connection when it has been silent for the idle time (once
// its route has answered: a slow route is waited for, up to the answer
// time), or when a request it started is still incomplete after the request
// time; it tells whether the client asked to close after the reply, and
// whether a reply is owed (a connection that waits for its reply is never
// chosen to make room).
//
// It also decides how much of the stream the server may read: up to the
// connection's free part at once while a request fits in it (a request
// usually arrives whole in one read), past it only to the end of the
// request under way (found by looking at what waits in the system's buffer
// before it is read). The server reads one request, answers it, and reads
// the next only once that reply has (nearly) gone out: bytes of the next
// requests read with the previous one are kept from the server until then,
// and the end of the client's stream is not read while replies are owed (a
// client that shuts its sending side after its request still gets them). A
// request that breaks a bound is answered before its body is read, and the
// connection closed. A connection closed for room, or for idleness with
// bytes its client has not taken, is reset.
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    // Where the connection stands; the phase alone sets how much the socket
    // may read, the room it holds and when its timer looks at it (settle()).
    enum class Phase {
        // Between requests: nothing of the next one has come. The socket
        // reads up to the free part.
        Idle,
        // A request has started and not arrived whole; its clock runs. The
        // socket reads up to the free part, past it only to the request's
        // end, with room taken for it.
        Receiving,
        // A whole request is the server's: its reply is owed or has not yet
        // (nearly) gone out. Bytes of the next requests are kept from the
        // server meanwhile.
        Answering,
        // A bound was broken: the client is told why, what it still sends is
        // thrown away, and the connection closes.
        Refused,
        // Closing once what was written has gone out.
        Closing,
    };

    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits, GuardedTcpServer *server = nullptr,
                    const BodyRuleLookup *rules = nullptr);
    ~ConnectionGuard() override;

    // The guard of `socket`; none for a socket the shop server did not accept.
    static ConnectionGuard *of(QTcpSocket *socket);
    // Closes a connection at once with a reset: what it still has to send is
    // dropped, here and in the system (a plain close would leave the system
    // sending it, for as long as the client takes to read it or to vanish).
    static void resetConnection(QTcpSocket *socket);

    // Whether a client that sent this "Connection" header wants the
    // connection closed after the reply: "close" among its tokens, or an
    // HTTP/1.0 request without "keep-alive".
    static bool closeRequested(const QByteArray &connectionHeader, bool http10);
    // Whether the request being handled came as HTTP/1.0.
    bool isHttp10() const { return m_http10; }
    // Whether the guard has answered the request itself (a bound broken, a
    // request out of time) or the connection is closing: the route table
    // answers nothing more on this connection.
    bool hasRefused() const { return m_phase == Phase::Refused || m_phase == Phase::Closing; }
    Phase phase() const { return m_phase; }

    // The route table has the whole request: its clock stops, a reply is owed.
    void requestReceived();
    // The reply has been written; with `close` the connection is closed once
    // it has gone out.
    void replied(bool close);

    // --- a reply whose body follows its head in pieces (a file)
    // Called before replied(): until endBody() no further request is read
    // and a close asked for waits.
    void beginBody();
    void endBody();
    // Takes room for `bytes` reply bytes about to be made, from the room of
    // all connections (making it from the others' replies their clients do
    // not take); false when there is none now: replyRoomFreed() tells when
    // unsent bytes have gone down, to try again.
    bool takeReplyRoom(qint64 bytes);
    // Notes the reply bytes the socket has not yet handed to the system.
    void noteUnsent();
    // A reply that cannot go on (its file changed or vanished): the
    // connection is reset, so that its client never takes it for whole.
    void abortReply();

    // --- for the server's choice of a connection to close to make room
    // Whether a reply is owed: its route has not answered (never closed to
    // make room).
    bool owesReply() const { return m_pending > 0; }
    // Whether a request has started and not arrived whole.
    bool isReceiving() const { return m_phase == Phase::Receiving; }
    // Milliseconds since the current request's first byte (receiving), else
    // since the last read or write.
    qint64 waitingMs() const;
    QTcpSocket *socket() const { return m_socket; }
    // Reply bytes written and not yet taken by the client, as last seen.
    qint64 unsentBytes() const { return m_unsent; }
    // Milliseconds since the client last took reply bytes (since the
    // connection came, when it never did).
    qint64 notTakenMs() const { return m_lastTaken.elapsed(); }
    // Request room taken for this connection.
    qint64 roomHeld() const { return m_room; }
    // The client's address.
    const QString &peer() const { return m_peer; }

    // --- from the server
    // Room for requests was given back: a request that waits for it tries again.
    void retryRoom();
    // The server goes away first.
    void detachFromServer();
    // Closed at once to give back the request room and the reply memory it
    // holds.
    void abortForRoom();

Q_SIGNALS:
    // Unsent reply bytes went down after takeReplyRoom() found no room.
    void replyRoomFreed();

private:
    void onReadyRead();
    void onBytesWritten();
    void onTimer();
    // Moves to `phase` and settles what follows from it.
    void enter(Phase phase);
    // Sets the socket's read limit, the room held and the timer from the
    // phase.
    void settle();
    // The read limit while a request is awaited or under way: the free part
    // at once; past it only to the end of the request under way, with room
    // taken from all connections' room (without enough, what has been read).
    qint64 receiveLimit();
    // How many bytes past those read belong to the request under way.
    qint64 lookAhead();
    void arm();
    void closeGracefully();
    void refuse();
    // Keeps what the socket holds from the server while a reply is owed.
    void holdBack();
    // Whether replies are owed, or requests read and not yet answered, or
    // reply bytes not yet handed to the system.
    bool owesOutput() const;
    // The end of the client's stream, held while output is owed, is read
    // once it is not.
    void readEndIfDue();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The next request is read once no reply is owed and the last one has
    // (nearly) gone out.
    void readNextIfDue();
    // After a reply (its body whole): the room of a larger request comes
    // back, the next request and the end of the stream are read when due.
    void afterReply();
    void giveBackRoom();
    // Once a larger request's reply is out: the server drops the request,
    // its room comes back.
    void dropAnsweredRequest();

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    QPointer<GuardedTcpServer> m_server;
    BodyRuleLookup m_rules;
    RequestFraming m_framing;
    // The framing as it will be once the bytes looked at ahead are read.
    RequestFraming m_ahead;
    qint64 m_aheadFed = 0;
    QTimer *m_timer;
    QString m_peer;
    QElapsedTimer m_lastActivity;
    QElapsedTimer m_requestStarted;
    QElapsedTimer m_lastTaken;
    // Since the oldest request the route table has not answered.
    QElapsedTimer m_awaited;
    Phase m_phase = Phase::Idle;
    bool m_http10 = false;
    // Bytes of the next requests kept from the server (read in a
    // transaction of the socket, rolled back when the server may read them).
    qint64 m_held = 0;
    // The socket's read notifier, and whether the end of the client's stream
    // waits behind it.
    QPointer<QSocketNotifier> m_readNotifier;
    bool m_endHeld = false;
    // Replies owed.
    int m_pending = 0;
    // A reply's body is still being written in pieces; the client asked to
    // close after it.
    bool m_bodyOpen = false;
    bool m_closeAfterBody = false;
    // Room taken from the server's request room for this connection.
    qint64 m_room = 0;
    qint64 m_unsent = 0;
};

// The listening socket of the shop server: every connection gets its
// ConnectionGuard; one address holds at most `perAddress` connections, and
// all together at most `total`. When the total is reached, a newcomer takes
// the place of a connection of the address that holds the most (the one
// that has waited longest for its request to arrive whole, else the one
// silent longest, never one that owes a reply), so that the descriptors
// never run out and a device with one or two connections is served while
// others hold many.
//
// It keeps the memory of all connections together bounded: the room for
// requests larger than a connection's free part, shared by address (a
// request that fits in its address's share takes room back from an address
// holding more than its own, closing that address's request under way
// longest), and the reply bytes the clients have not taken (past
// `replyRoom`, the address holding the most closes its connection whose
// client has taken nothing for longest).
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(const ConnectionLimits &limits, QObject *parent = nullptr);
    ~GuardedTcpServer() override;

    // The route table's caps, asked when a request's head has come.
    void setBodyRules(BodyRuleLookup rules) { m_rules = std::move(rules); }
    // Listens with a backlog of `backlog` pending connections (QTcpServer's
    // own listen asks the system for 50).
    bool listenWithBacklog(const QHostAddress &address, quint16 port, int backlog);

    // Why the last listenWithBacklog failed.
    QString listenError() const { return m_listenError.isEmpty() ? errorString() : m_listenError; }

    int openConnections() const { return int(m_guards.size()); }
    int totalCap() const { return m_total; }
    qint64 requestRoomInUse() const { return m_roomInUse; }
    qint64 unsentReplyBytes() const { return m_unsent; }

    // --- for the guards
    // Takes `bytes` of the request room for `guard`; false (and `guard` is
    // told when room comes back) when there is not that much. The room is
    // shared by address: one whose request fits in its share takes room
    // back from an address holding more than its own.
    bool takeRoom(ConnectionGuard *guard, qint64 bytes);
    void giveRoom(ConnectionGuard *guard, qint64 bytes);
    void unsentChanged(ConnectionGuard *guard, qint64 delta);
    // Counts `bytes` reply bytes of `guard` before they are made, closing
    // other connections whose clients do not take theirs (as past the room)
    // when they would not fit; false when they still do not, and `guard` is
    // told (replyRoomFreed) once unsent bytes have gone down.
    bool takeReplyRoom(ConnectionGuard *guard, qint64 bytes);
    void forgetWaiter(ConnectionGuard *guard);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Counts a connection taken in this turn of the event loop; past a
    // batch, no more are taken until the next turn.
    void takeInTurn();
    void endTurn();
    ConnectionGuard *connectionToClose() const;
    void reclaimRoom(const QString &peer, qint64 bytes);
    void trimReplies();
    // Closes connections holding unsent reply bytes (never `keep`) until
    // all of them hold at most `room`.
    void makeReplyRoom(qint64 room, ConnectionGuard *keep);
    // Tells the connections waiting for reply room, on the next turn, that
    // unsent bytes went down.
    void wakeReplyWaiters();
    void giveMemoryBackIfEbbed();
    void giveMemoryBack();

    ConnectionLimits m_limits;
    int m_total;
    BodyRuleLookup m_rules;
    QHash<QString, int> m_open;
    QList<ConnectionGuard *> m_guards;
    QList<QPointer<ConnectionGuard>> m_waitingForRoom;
    // Connections whose reply waits for reply room.
    QList<QPointer<ConnectionGuard>> m_waitingForReplyRoom;
    bool m_replyWakeScheduled = false;
    qint64 m_roomInUse = 0;
    // Request room held by each address.
    QHash<QString, qint64> m_roomByPeer;
    qint64 m_unsent = 0;
    // Unsent reply bytes of each address.
    QHash<QString, qint64> m_unsentByPeer;
    bool m_trimScheduled = false;
    bool m_wakeScheduled = false;
    QString m_listenError;
    bool m_resumeScheduled = false;
    // The most connections, and request and reply bytes, held at once since
    // memory was last given back to the system.
    struct {
        qint64 connections = 0;
        qint64 held = 0;
    } m_most;
    QElapsedTimer m_lastGiveBack;
    QTimer *m_giveBack;
    // Connections taken in at most in one turn of the event loop.
    static constexpr int AcceptBatch = 64;
    int m_takenThisTurn = 0;
    bool m_batchTaken = false;
    int m_pendingAllowed = 30;
};
