/*
 * Runs the shop server program as a child process, reads its port and its administrator's
 * credentials from its standard output, and talks to it over HTTP. start() has to succeed first,
 * since request() builds its address and its sign-in from what start() read. pause() and resume()
 * halt and continue the process by signal, and stop(), which the destructor also calls, ends it.
 */
#include "shop_server_process.h"

#include "child_process.h"

#include "core/json_codec.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

#ifndef POS_LOCAL_SERVER_SANDBOX
#error "POS_LOCAL_SERVER_SANDBOX must name the shop server program"
#endif

ShopServerProcess::~ShopServerProcess()
{
    stop();
}

bool ShopServerProcess::start()
{
    if (!m_dir.isValid()) {
        qWarning() << "the shop server's folder could not be made";
        return false;
    }
    // Kept apart, error output cannot mix with the lines parsed below and is still there for the
    // final warning.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    TestSupport::endWithThisProcess(m_process);
    m_process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX),
                    {QStringLiteral("--data"), m_dir.path(), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--seed")});
    if (!m_process.waitForStarted(10000)) {
        qWarning() << "the shop server did not start:" << m_process.errorString();
        return false;
    }
    static const QRegularExpression credentials(QStringLiteral("^usuario: (\\S+) clave: (\\S+)$"));
    static const QRegularExpression listening(QStringLiteral("^listening on (\\d+)$"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        // Takes whole lines only: one that has half arrived stays buffered for a later round.
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (const auto match = credentials.match(line); match.hasMatch()) {
                m_email = match.captured(1);
                m_password = match.captured(2);
            } else if (const auto match = listening.match(line); match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                // Reading ends here, so the credentials must have been printed before the port.
                return m_port != 0 && !m_email.isEmpty();
            }
        }
        // Checked after the lines are drained, so the last output of a program that has ended is
        // still read.
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(200);
    }
    qWarning().noquote() << "the shop server did not listen:" << QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

bool ShopServerProcess::pause()
{
    // The state check matters: processId() is 0 when nothing runs, and kill() with 0 would signal
    // the test's own process group.
    m_paused = m_process.state() == QProcess::Running && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
    return m_paused;
}

bool ShopServerProcess::resume()
{
    if (!m_paused)
        return false;
    // If the signal fails the flag stays set, so resume() can be tried again.
    m_paused = ::kill(pid_t(m_process.processId()), SIGCONT) != 0;
    return !m_paused;
}

void ShopServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    resume(); // a stopped process would not see the request to end
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

ShopServerProcess::Answer ShopServerProcess::request(const QByteArray &method, const QString &path,
                                                     const QVariant &json)
{
    QNetworkAccessManager nam;
    const auto send = [&](const QByteArray &verb, const QString &to, const QVariant &body, const QString &token) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(to)));
        // Shorter than the 60 s wait below, so a silent server ends the reply before that wait
        // gives up.
        request.setTransferTimeout(30000);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply =
            nam.sendCustomRequest(request, verb, body.isValid() ? Json::encode(body) : QByteArray());
        (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 60000);
        Answer answer;
        // Without an HTTP response the attribute is an invalid QVariant, which toInt() turns into
        // 0.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = Json::tryDecode(reply->readAll()).toMap();
        reply->deleteLater();
        return answer;
    };
    // The token is kept for later requests; after a failed sign-in it stays empty, so this request
    // goes out without it and the next one signs in again.
    if (m_token.isEmpty()) {
        const Answer login = send("POST", QStringLiteral("/api/auth/login"),
                                  QVariantMap{{QStringLiteral("username"), m_email},
                                              {QStringLiteral("password"), m_password}},
                                  QString());
        m_token = login.body.value(QStringLiteral("token")).toString();
    }
    return send(method, path, json, m_token);
}
