// Throughput and latency of the shop server over loopback, measured with wrk,
// each beside a floor measured in the same run:
//
//  1. GET /api/health of the shop server (the local-server-sandbox program,
//     started as a child process over a temporary folder) beside a bare
//     QHttpServer route of this process answering a small JSON;
//  2. the items page (20 rows, a search text, bearer token from a real login)
//     on a database of 50,000 items (POS_BENCH_ITEMS), beside the same bare
//     route.
//
// Everything listens on 127.0.0.1 only and every wrk run is bounded in time
// (POS_BENCH_SECONDS, default 10). The programs are single-threaded event
// loops, so wrk runs as a child process while this process's loop serves the
// bare route.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#ifndef POS_LOCAL_SERVER_SANDBOX
#error "POS_LOCAL_SERVER_SANDBOX must name the sandbox program"
#endif

namespace {

// Counts the answers by HTTP status over all of wrk's threads.
const char StatusScript[] = R"lua(
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) statuses = {} end
function response(status, headers, body) statuses[status] = (statuses[status] or 0) + 1 end
function done(summary, latency, requests)
  local total = {}
  for _, t in ipairs(threads) do
    for code, n in pairs(t:get("statuses")) do total[code] = (total[code] or 0) + n end
  end
  for code, n in pairs(total) do io.write(string.format("status %d: %d\n", code, n)) end
end
)lua";

struct Result {
    QString label;
    double rate = 0;
    QMap<QString, double> latencyMs; // "50%" ... "99%"
    QMap<int, qint64> statuses;
    QString socketErrors;
    bool ok = false;
};

double toMs(double value, const QString &unit)
{
    if (unit == QLatin1String("us"))
        return value / 1000.0;
    if (unit == QLatin1String("s"))
        return value * 1000.0;
    if (unit == QLatin1String("m"))
        return value * 60000.0;
    return value;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs wrk while this process's event loop keeps serving.
Result runWrk(const QString &wrk, const QString &script, const QString &label, const QString &url,
              const QString &token, int seconds, int connections = 16)
{
    QStringList args{QStringLiteral("-t%1").arg(std::min(2, connections)), QStringLiteral("-c%1").arg(connections),
                     QStringLiteral("-d%1s").arg(seconds),
                     QStringLiteral("--timeout"), QStringLiteral("5s"), QStringLiteral("--latency"),
                     QStringLiteral("-s"), script};
    if (!token.isEmpty())
        args << QStringLiteral("-H") << QStringLiteral("Authorization: Bearer ") + token;
    args << url;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
    process.start(wrk, args);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());

    Result r;
    r.label = label;
    static const QRegularExpression rate(QStringLiteral("Requests/sec:\\s+([0-9.]+)"));
    static const QRegularExpression percentile(QStringLiteral("^\\s+(50|75|90|99)%\\s+([0-9.]+)(us|ms|s|m)\\s*$"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression status(QStringLiteral("^status (\\d+): (\\d+)$"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression errors(QStringLiteral("Socket errors:[^\\n]*"));
    if (const auto m = rate.match(out); m.hasMatch()) {
        r.rate = m.captured(1).toDouble();
        r.ok = true;
    }
    for (auto it = percentile.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        r.latencyMs.insert(m.captured(1) + QLatin1Char('%'), toMs(m.captured(2).toDouble(), m.captured(3)));
    }
    for (auto it = status.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        r.statuses.insert(m.captured(1).toInt(), m.captured(2).toLongLong());
    }
    if (const auto m = errors.match(out); m.hasMatch())
        r.socketErrors = m.captured(0);
    if (!r.ok)
        std::fprintf(stderr, "wrk no dio resultados para %s:\n%s\n%s\n", qPrintable(label), qPrintable(out),
                     process.readAllStandardError().constData());
    return r;
}

QString statusText(const Result &r)
{
    QStringList parts;
    for (auto it = r.statuses.cbegin(); it != r.statuses.cend(); ++it)
        parts << QStringLiteral("%1×%2").arg(it.value()).arg(it.key());
    if (!r.socketErrors.isEmpty())
        parts << r.socketErrors;
    return parts.join(QStringLiteral(", "));
}

void printRow(const Result &r)
{
    std::printf("| %-44s | %9.0f | %7.3f | %7.3f | %7.3f | %7.3f | %s |\n", qPrintable(r.label), r.rate,
                r.latencyMs.value(QStringLiteral("50%")), r.latencyMs.value(QStringLiteral("75%")),
                r.latencyMs.value(QStringLiteral("90%")), r.latencyMs.value(QStringLiteral("99%")),
                qPrintable(statusText(r)));
}

struct Sandbox {
    QProcess process;
    QString email;
    QString password;
    quint16 port = 0;

    bool start(const QString &folder, int items)
    {
        port = freePort();
        process.setStandardErrorFile(QProcess::nullDevice()); // its request log
        process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX),
                      {QStringLiteral("--data"), folder, QStringLiteral("--port"), QString::number(port),
                       QStringLiteral("--seed"), QStringLiteral("--items"), QString::number(items)});
        static const QRegularExpression credentials(QStringLiteral("^usuario: (\\S+) clave: (\\S+)$"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 600000) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (const auto m = credentials.match(line); m.hasMatch()) {
                    email = m.captured(1);
                    password = m.captured(2);
                } else if (line.startsWith(QStringLiteral("listening on "))) {
                    return true;
                }
            }
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(200);
        }
        return false;
    }

    ~Sandbox()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
        }
    }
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty()) {
        std::printf("wrk no está instalado; instálelo con: sudo apt-get install -y wrk\n");
        return 0;
    }
    const int seconds = qEnvironmentVariableIsSet("POS_BENCH_SECONDS") ? qEnvironmentVariableIntValue("POS_BENCH_SECONDS")
                                                                       : 10;
    const int items = qEnvironmentVariableIsSet("POS_BENCH_ITEMS") ? qEnvironmentVariableIntValue("POS_BENCH_ITEMS")
                                                                   : 50000;
    const QString search = qEnvironmentVariable("POS_BENCH_SEARCH", QStringLiteral("ARROZ"));

    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("statuses.lua"));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(StatusScript) < 0)
            return 1;
    }

    // The floor: a bare route of this process.
    QHttpServer bare;
    bare.route(QStringLiteral("/api/health"), [] {
        return QHttpServerResponse(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                               {QStringLiteral("service"), QStringLiteral("bare")}});
    });
    const quint16 barePort = bare.listen(QHostAddress::LocalHost, 0);
    if (barePort == 0) {
        std::fprintf(stderr, "no se pudo escuchar en 127.0.0.1\n");
        return 1;
    }

    std::printf("Sembrando %d productos en una base temporal...\n", items);
    std::fflush(stdout);
    QElapsedTimer seedClock;
    seedClock.start();
    Sandbox sandbox;
    if (!sandbox.start(dir.filePath(QStringLiteral("tienda")), items)) {
        std::fprintf(stderr, "el servidor de la tienda no arrancó (%s)\n", POS_LOCAL_SERVER_SANDBOX);
        return 1;
    }
    std::printf("Servidor listo en %.1f s (siembra incluida)\n", seedClock.elapsed() / 1000.0);
    const QString token = login(sandbox.port, sandbox.email, sandbox.password);
    if (token.isEmpty()) {
        std::fprintf(stderr, "no se pudo iniciar sesión en el servidor de la tienda\n");
        return 1;
    }

    const auto url = [](quint16 port, const QString &path) {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    };
    const QString itemsPath = QStringLiteral("/api/items?PageSize=20&value=") + search;

    // Short warm-up of each target, then the measured runs.
    runWrk(wrk, script, QStringLiteral("warm-up"), url(barePort, QStringLiteral("/api/health")), {}, 1);
    runWrk(wrk, script, QStringLiteral("warm-up"), url(sandbox.port, QStringLiteral("/api/health")), {}, 1);
    runWrk(wrk, script, QStringLiteral("warm-up"), url(sandbox.port, itemsPath), token, 1);

    // The health probe and its floor alternate over several rounds (the
    // machine's other load varies); the round of median rate is shown.
    const int rounds = std::max(1, qEnvironmentVariableIsSet("POS_BENCH_ROUNDS")
                                       ? qEnvironmentVariableIntValue("POS_BENCH_ROUNDS")
                                       : 3);
    QList<Result> bareRuns, shopRuns;
    for (int round = 0; round < rounds; ++round) {
        bareRuns << runWrk(wrk, script, QStringLiteral("ruta QHttpServer desnuda (JSON corto)"),
                           url(barePort, QStringLiteral("/api/health")), {}, seconds);
        shopRuns << runWrk(wrk, script, QStringLiteral("servidor de la tienda, /api/health"),
                           url(sandbox.port, QStringLiteral("/api/health")), {}, seconds);
        std::printf("ronda %d: desnuda %.0f req/s, tienda %.0f req/s\n", round + 1, bareRuns.last().rate,
                    shopRuns.last().rate);
        std::fflush(stdout);
    }
    const auto medianRun = [](QList<Result> runs) {
        std::sort(runs.begin(), runs.end(), [](const Result &a, const Result &b) { return a.rate < b.rate; });
        return runs.at(runs.size() / 2);
    };
    const Result bareHealth = medianRun(bareRuns);
    const Result shopHealth = medianRun(shopRuns);
    const Result shopItems = runWrk(wrk, script,
                                    QStringLiteral("/api/items (20, \"%1\", %2 productos)").arg(search).arg(items),
                                    url(sandbox.port, itemsPath), token, seconds);
    // One connection: the time one page takes, without waiting in line.
    const Result shopItemsAlone = runWrk(wrk, script, QStringLiteral("/api/items, la misma, 1 conexión (-t1 -c1)"),
                                         url(sandbox.port, itemsPath), token, seconds, 1);

    std::printf("\nwrk -t2 -c16 -d%ds --latency (salvo otra indicación), 127.0.0.1; latencias en ms; "
                "/api/health: mediana de %d rondas\n\n",
                seconds, rounds);
    std::printf("| %-44s | %9s | %7s | %7s | %7s | %7s | %s |\n", "ruta", "req/s", "p50", "p75", "p90", "p99",
                "estados");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", QByteArray(46, '-').constData(), QByteArray(11, '-').constData(),
                QByteArray(9, '-').constData(), QByteArray(9, '-').constData(), QByteArray(9, '-').constData(),
                QByteArray(9, '-').constData(), "---");
    for (const Result &r : {bareHealth, shopHealth, shopItems, shopItemsAlone})
        printRow(r);

    const auto ratio = [&](const Result &r) { return bareHealth.rate > 0 ? 100.0 * r.rate / bareHealth.rate : 0.0; };
    std::printf("\n/api/health: %.0f%% de la ruta desnuda (meta: >= 70%%) %s\n", ratio(shopHealth),
                ratio(shopHealth) >= 70 ? "CUMPLE" : "NO CUMPLE");
    const bool itemsAnswered = shopItems.statuses.value(200) > 0;
    if (!itemsAnswered) {
        std::printf("/api/items: sin respuestas 200 (%s)%s; la cifra no mide la página de productos\n",
                    qPrintable(statusText(shopItems)),
                    shopItems.statuses.contains(404) ? ": la ruta de productos aún no está instalada en el servidor"
                                                     : "");
    } else {
        std::printf("/api/items: %.0f%% de la ruta desnuda (meta: >= 10%%) %s\n", ratio(shopItems),
                    ratio(shopItems) >= 10 ? "CUMPLE" : "NO CUMPLE");
    }
    return 0;
}
