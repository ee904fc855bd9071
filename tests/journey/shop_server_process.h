#pragma once

// The shop's server for journeys of a client device (mode "Cliente"): the
// local-server-sandbox program in a process of its own, over a temporary
// folder seeded with its sample shop, on a free port of 127.0.0.1. Stopped
// (SIGTERM) when the object goes, and killed when the test's process dies
// before (a crash); declare it before the JourneyApp, so that it outlives
// the window that talks to it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

class ShopServerProcess
{
public:
    ShopServerProcess() = default;
    ~ShopServerProcess();
    ShopServerProcess(const ShopServerProcess &) = delete;
    ShopServerProcess &operator=(const ShopServerProcess &) = delete;

    // Seeds the folder, starts the server and waits until it listens;
    // false (with a warning saying why) when it does not.
    bool start();
    void stop();
    // The server stops answering (its process is stopped: connections are
    // still taken by the system, no request is answered) until resume().
    bool pause();
    bool resume();

    // "127.0.0.1:<port>", as a person types it in the server dialog.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    // The server's database file (its folder's master.db).
    QString databaseFile() const { return m_dir.path() + QStringLiteral("/documents/master.db"); }
    // The sample shop's administrator, as the program printed them.
    QString userEmail() const { return m_email; }
    QString userPassword() const { return m_password; }
    // A request as another device of the shop sends it, signed in as the
    // sample shop's administrator (once, at the first request): the reply's
    // status (0 when none came) and its JSON body.
    struct Answer {
        int status = 0;
        QVariantMap body;
        QVariant data() const { return body.value(QStringLiteral("data")); }
    };
    Answer request(const QByteArray &method, const QString &path, const QVariant &json = QVariant());

    // Names of the sample shop.
    static QString branchName() { return QStringLiteral("Oficina Principal"); }
    static QString userName() { return QStringLiteral("Administrador Demo"); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_paused = false;
    QString m_email;
    QString m_password;
    QString m_token;
};
