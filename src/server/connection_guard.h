#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>

class QTcpSocket;
class QTimer;

// How long and how many connections the shop server keeps.
struct ConnectionLimits {
    // A connection silent for longer than this (no request read, no reply
    // written) is closed.
    std::chrono::milliseconds idle{30000};
    // A request must have arrived whole within this time from its first
    // byte; a connection that trickles it (a header line now and then) is
    // closed then, however active it looks.
    std::chrono::milliseconds request{30000};
    // Connections one address may hold at once; further ones are closed at
    // once.
    int perAddress = 256;
    // Connections held at once by all addresses together; 0: derived from
    // the process's open-file limit (fileLimitCap()).
    int total = 0;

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

// What the server knows of one client connection; a child of its socket.
// It closes the connection when it has been silent for the idle time, or
// when a request it started is still incomplete after the request time; it
// tells whether the client asked to close after the reply, and whether a
// reply is owed (a connection that waits for its reply is never chosen to
// make room).
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits);

    // The guard of `socket`; none for a socket the shop server did not accept.
    static ConnectionGuard *of(QTcpSocket *socket);

    // Whether a client that sent this "Connection" header wants the
    // connection closed after the reply: "close" among its tokens, or an
    // HTTP/1.0 request without "keep-alive".
    static bool closeRequested(const QByteArray &connectionHeader, bool http10);
    // Whether the request being handled came as HTTP/1.0.
    bool isHttp10() const { return m_http10; }

    // The route table has the whole request: its clock stops, a reply is owed.
    void requestReceived();
    // The reply has been written; with `close` the connection is closed once
    // it has gone out.
    void replied(bool close);

    // --- for the server's choice of a connection to close to make room
    // Whether a reply is owed (never closed to make room).
    bool owesReply() const { return m_pending > 0; }
    // Whether a request has started and not arrived whole.
    bool isReceiving() const { return m_receiving; }
    // Milliseconds since the current request's first byte (receiving), else
    // since the last read or write.
    qint64 waitingMs() const;
    QTcpSocket *socket() const { return m_socket; }

private:
    void onReadyRead();
    void onTimer();
    void arm();
    void closeGracefully();

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    QTimer *m_timer;
    QElapsedTimer m_lastActivity;
    QElapsedTimer m_requestStarted;
    bool m_receiving = false;
    // The request line of the current request, as far as it has come.
    QByteArray m_requestLine;
    bool m_requestLineDone = false;
    bool m_http10 = false;
    int m_pending = 0;
};

// The listening socket of the shop server: every connection gets its
// ConnectionGuard; one address holds at most `perAddress` connections, and
// all together at most `total`. When the total is reached, a newcomer takes
// the place of the connection that has waited longest for its request to
// arrive whole (else the one silent longest) that owes no reply, so that
// the descriptors never run out and a device that behaves is served while
// others hold slow connections.
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(const ConnectionLimits &limits, QObject *parent = nullptr);

    int openConnections() const { return int(m_guards.size()); }
    int totalCap() const { return m_total; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionGuard *connectionToClose() const;

    ConnectionLimits m_limits;
    int m_total;
    QHash<QString, int> m_open;
    QList<ConnectionGuard *> m_guards;
    bool m_resumeScheduled = false;
};
