#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>

class QTcpServer;
class QWindow;

// Keeps the application to one running copy per user session: the running
// copy listens on a loopback TCP port (127.0.0.1, 45678 unless overridden)
// and a later copy, finding the port taken, sends it "SHOW" and ends. The
// running copy brings its window to the front when a received chunk,
// trimmed of surrounding white space, is exactly "SHOW"; anything else is
// ignored.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 45678;
    // Overrides the port (tests and trial runs use a free one).
    static constexpr const char *portEnvironmentVariable = "POS_SINGLE_INSTANCE_PORT";
    static constexpr const char *showMessage = "SHOW";

    // The environment variable's port when it holds one, else defaultPort.
    static quint16 configuredPort();

    explicit SingleInstance(quint16 port = configuredPort(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Tries to become the running copy: true when listening (port 0 takes
    // any free port), false when another process holds the port.
    bool listen();
    bool isListening() const;
    // The port listened on, else the one asked for.
    quint16 port() const;

    // The later copy's hand-over: connects to the running copy and sends
    // "SHOW". Gives up quietly after `limit`; never throws.
    static QCoro::Task<bool> sendShow(quint16 port, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

    // Restores a minimised window, shows it and gives it focus.
    static void bringToFront(QWindow *window);

signals:
    // A running copy was asked to show its window.
    void showRequested();
    // A chunk that was not "SHOW" arrived and was ignored.
    void messageIgnored();

private:
    void acceptConnections();

    quint16 m_port;
    QTcpServer *m_server = nullptr;
};
