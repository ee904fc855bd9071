// Sales sent to one shop server by many client devices while the server is
// killed (SIGKILL) and started again: is every acknowledged sale stored, and
// none stored twice?
//
// 10 devices (POS_BENCH_DEVICES) each sell 50 sales (POS_BENCH_SALES) one
// after another to the local-server-sandbox program, started as a child
// process over a temporary folder on 127.0.0.1. Each sale gets its key (a
// UUID external_id) once, as the payment screen does. Three times, spread
// over the run, the server is killed with SIGKILL and started again on the
// same folder and port. A sale whose post got no answer is sent once more,
// with the same key, when the server answers again (the cashier presses
// "Cobrar" again).
//
// At the end the database file is read and the program prints:
//   acknowledged: sales answered 200
//   stored:       sales of the run in the database
//   doubled:      keys stored more than once
//   lost:         acknowledged sales not in the database
// and one goal line; it exits 1 when a sale was doubled or lost.

#include "core/process_memory.h"
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

#ifndef POS_LOCAL_SERVER_SANDBOX
#error "POS_LOCAL_SERVER_SANDBOX must name the sandbox program"
#endif

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The shop server as a child process.
class Sandbox
{
public:
    QString folder;
    quint16 port = 0;
    QString email;
    QString password;
    std::unique_ptr<QProcess> process;

    bool start(bool seed)
    {
        process = std::make_unique<QProcess>();
        process->setStandardErrorFile(QProcess::nullDevice()); // its request log
        QStringList args{QStringLiteral("--data"), folder, QStringLiteral("--port"), QString::number(port)};
        if (seed)
            args << QStringLiteral("--seed");
        process->start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX), args);
        static const QRegularExpression credentials(QStringLiteral("^usuario: (\\S+) clave: (\\S+)$"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            while (process->canReadLine()) {
                const QString line = QString::fromUtf8(process->readLine()).trimmed();
                if (const auto m = credentials.match(line); m.hasMatch()) {
                    email = m.captured(1);
                    password = m.captured(2);
                } else if (line.startsWith(QStringLiteral("listening on "))) {
                    return true;
                }
            }
            if (process->state() == QProcess::NotRunning)
                return false;
            process->waitForReadyRead(100);
        }
        return false;
    }

    void killHard()
    {
        process->kill(); // SIGKILL
        process->waitForFinished(10000);
    }

    ~Sandbox()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }
};

QByteArray saleBody(const QString &key, int device, int n)
{
    const int item = 1 + (device + n) % 8;
    const QJsonObject line{{"item_id", item},
                           {"quantity", 1},
                           {"unit_price", 2.5},
                           {"unit_value", 2.12},
                           {"total", 2.5},
                           {"affectation_igv_type_id", "10"},
                           {"item", QJsonObject{{"id", item}, {"description", QStringLiteral("PRODUCTO %1").arg(item)}}}};
    const QJsonObject payment{{"payment_method_type_id", "01"}, {"payment", 2.5}};
    const QJsonObject body{{"external_id", key},
                           {"user_id", 1},
                           {"establishment_id", 1},
                           {"document_type_id", "03"},
                           {"series", "B001"},
                           {"number", 0},
                           {"state_type_id", "01"},
                           {"customer_id", 1},
                           {"customer", "Clientes - Varios"},
                           {"currency_type_id", "PEN"},
                           {"payment_method_type_id", 1},
                           {"time_of_issue", "10:00:00"},
                           {"total", 2.5},
                           {"document_items", QJsonArray{line}},
                           {"document_payments", QJsonArray{payment}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// One client device: its sales one after another; a sale without an answer
// is sent again once, with the same key, when the server answers again.
class Device
{
public:
    Device(int index, int sales, const Sandbox &server, const QString &token, std::function<bool()> serverUp,
           std::function<void()> progressed)
        : m_index(index), m_sales(sales), m_server(server), m_token(token), m_serverUp(std::move(serverUp)),
          m_progressed(std::move(progressed))
    {
    }

    QSet<QString> keys;         // every sale's key
    QSet<QString> acknowledged; // answered 200
    int unanswered = 0;         // posts without an answer (before their retry)
    int retries = 0;
    bool done = false;

    void next()
    {
        if (m_sent >= m_sales) {
            done = true;
            return;
        }
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        keys.insert(m_key);
        m_retried = false;
        post();
    }

private:
    void post()
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/documents").arg(m_server.port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        request.setTransferTimeout(15000);
        QNetworkReply *reply = m_nam.post(request, saleBody(m_key, m_index, m_sent));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status == 200) {
                acknowledged.insert(m_key);
                finishSale();
                return;
            }
            ++unanswered;
            if (m_retried) {
                finishSale(); // given up: the cashier moves on
                return;
            }
            m_retried = true;
            ++retries;
            waitForServerThenPost();
        });
    }

    void waitForServerThenPost()
    {
        if (m_serverUp()) {
            post();
            return;
        }
        QTimer::singleShot(50, [this] { waitForServerThenPost(); });
    }

    void finishSale()
    {
        ++m_sent;
        m_progressed();
        QTimer::singleShot(0, [this] { next(); });
    }

    int m_index;
    int m_sales;
    const Sandbox &m_server;
    QString m_token;
    std::function<bool()> m_serverUp;
    std::function<void()> m_progressed;
    QNetworkAccessManager m_nam;
    QString m_key;
    bool m_retried = false;
    int m_sent = 0;
};

QString login(quint16 port, const QString &email, const QString &password)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(QStringLiteral("http://127.0.0.1:%1/api/auth/login").arg(port))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("username"), email}, {QStringLiteral("password"), password}};
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QString token = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("token")).toString();
    reply->deleteLater();
    return token;
}

// Opens a cash session for user 1, the seller of every sale: a sale of a
// user without an open session is refused.
bool openCashSession(quint16 port, const QString &token)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(QStringLiteral("http://127.0.0.1:%1/api/cash").arg(port))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonObject body{{QStringLiteral("user_id"), 1},
                           {QStringLiteral("date_opening"), QStringLiteral("2026-12-14T08:00:00.000")},
                           {QStringLiteral("time_opening"), QStringLiteral("08:00:00")},
                           {QStringLiteral("beginning_balance"), 0.0},
                           {QStringLiteral("state"), true}};
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status == 200;
}

// How many rows of `documents` hold each key.
QHash<QString, int> storedKeys(const QString &folder)
{
    QHash<QString, int> out;
    QString file;
    QDirIterator it(folder, {QStringLiteral("master.db")}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        file = it.next();
    sqlite3 *db = nullptr;
    if (file.isEmpty() || sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "No se pudo abrir la base de datos de %s\n", qPrintable(folder));
        return out;
    }
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT external_id, COUNT(*) FROM documents GROUP BY external_id", -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        out.insert(QString::fromUtf8(text ? text : ""), sqlite3_column_int(statement, 1));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const int devices = envInt("POS_BENCH_DEVICES", 10);
    const int sales = envInt("POS_BENCH_SALES", 50);
    const int kills = 3;

    QTemporaryDir dir;
    Sandbox server;
    server.folder = dir.path();
    server.port = freePort();
    if (!server.start(true)) {
        std::fprintf(stderr, "El servidor de la tienda no arrancó\n");
        return 1;
    }
    const QString token = login(server.port, server.email, server.password);
    if (token.isEmpty()) {
        std::fprintf(stderr, "No se pudo iniciar sesión en el servidor de la tienda\n");
        return 1;
    }
    if (!openCashSession(server.port, token)) {
        std::fprintf(stderr, "No se pudo abrir la caja en el servidor de la tienda\n");
        return 1;
    }

    const int total = devices * sales;
    int finished = 0;
    int killed = 0;
    bool up = true;
    QEventLoop loop;
    std::vector<std::unique_ptr<Device>> fleet;
    const auto progressed = [&] {
        ++finished;
        // A kill at each quarter of the run: the server goes down with
        // requests in flight, and comes back on the same folder and port.
        if (killed < kills && finished >= total * (killed + 1) / (kills + 1)) {
            ++killed;
            up = false;
            server.killHard();
            QTimer::singleShot(0, [&] {
                if (!server.start(false)) {
                    std::fprintf(stderr, "El servidor de la tienda no volvió a arrancar\n");
                    loop.exit(1);
                    return;
                }
                up = true;
            });
        }
        if (finished >= total)
            loop.quit();
    };
    for (int d = 0; d < devices; ++d)
        fleet.push_back(std::make_unique<Device>(d, sales, server, token, [&] { return up; }, progressed));
    for (auto &device : fleet)
        device->next();
    QTimer::singleShot(30 * 60 * 1000, &loop, [&] { loop.exit(1); });
    if (loop.exec() != 0) {
        std::fprintf(stderr, "La prueba no terminó\n");
        return 1;
    }

    server.killHard(); // what was committed is what counts
    const QHash<QString, int> stored = storedKeys(server.folder);
    int acknowledged = 0;
    int storedSales = 0;
    int doubled = 0;
    int lost = 0;
    int unanswered = 0;
    int retries = 0;
    for (const auto &device : fleet) {
        acknowledged += int(device->acknowledged.size());
        unanswered += device->unanswered;
        retries += device->retries;
        for (const QString &key : device->keys) {
            const int rows = stored.value(key);
            storedSales += rows;
            if (rows > 1)
                ++doubled;
            if (rows == 0 && device->acknowledged.contains(key))
                ++lost;
        }
    }
    std::printf("devices: %d, sales each: %d, kill -9: %d, posts without answer: %d, retries: %d\n", devices, sales,
                killed, unanswered, retries);
    std::printf("acknowledged: %d\nstored: %d\ndoubled: %d\nlost: %d\n", acknowledged, storedSales, doubled, lost);
    const bool met = doubled == 0 && lost == 0;
    std::printf("goal sent-once: %d doubled, %d lost (goal 0 and 0) %s\n", doubled, lost, met ? "met" : "missed");
    return met ? 0 : 1;
}
