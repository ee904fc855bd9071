// Throughput and latency of the shop server over loopback, measured with wrk,
// each beside a floor measured in the same run:
//
//  1. GET /api/health of the shop server (the local-server-sandbox program,
//     started as a child process over a temporary folder) beside a bare
//     QHttpServer route of this process answering a small JSON;
//  2. the items page (20 rows, a search text, bearer token from a real login)
//     on a database of 50,000 items (POS_BENCH_ITEMS), beside the same bare
//     route: the same address again and again (the server answers from the
//     replies it keeps while nothing is written), and a new address each
//     request (every page read and built);
//  3. GET /api/health on one connection while 8 connections ask for items
//     pages at new addresses all the time: its 99th percentile latency.
//
// Arguments: [rounds] [seconds] (3 and 10 by default; `bench_server 1 3` is a
// quick run). The program ends with one line per goal and fails (exit 1) when
// wrk is missing or gave no figures.
//
// Everything listens on 127.0.0.1 only and every wrk run is bounded in time
// (POS_BENCH_SECONDS, default 10). The programs are single-threaded event
// loops, so wrk runs as a child process while this process's loop serves the
// bare route.
//
// Where the threads run: given two cores or more (taskset), the server being
// measured (this process's loop for the bare route, the shop server for the
// others) gets the first core to itself and wrk the others. Left to the
// scheduler, the server's one thread and wrk's two shared two cores in
// whichever way they settled for that run (the server alone on a core, or
// beside one of wrk's threads): the health route read about 22,000 or about
// 31,000 requests a second in one binary, and nothing kept the bare route's
// run at the same level, so their ratio moved from 49 % to 76 %. Pinned,
// both compare what a request costs each server on a core of its own.
// Within each round the bare route and the health route are also run twice,
// in the order bare, health, health, bare, and the goal takes the median over
// the rounds of each round's ratio (the health runs' sum over the bare runs'),
// so that a drift of the machine's other load during a round cancels out.

#include "core/process_memory.h"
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
#include <vector>

#include <sched.h>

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

// Appended to the script above: every request asks for a new address (an
// extra parameter the route ignores, numbered per thread), so the server
// never answers one from the replies it kept: what a page costs to read and
// build.
const char FreshAddresses[] = R"lua(
function setup(thread) table.insert(threads, thread); thread:set("id", #threads) end
function init(args) statuses = {}; counter = 0 end
function request()
  counter = counter + 1
  return wrk.format(nil, wrk.path .. "&n=" .. id .. "-" .. counter)
end
)lua";

// The cores a process is put on: all of `cpus` (none: left as it is).
struct Cores {
    std::vector<int> cpus;

    bool apply(pid_t pid = 0) const
    {
        if (cpus.empty())
            return true;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus)
            CPU_SET(cpu, &set);
        return sched_setaffinity(pid, sizeof set, &set) == 0;
    }
    // The child process is moved there before it runs its program.
    void applyTo(QProcess &process) const
    {
        if (cpus.empty())
            return;
        const Cores self = *this;
        process.setChildProcessModifier([self] { self.apply(); });
    }
    QString text() const
    {
        QStringList numbers;
        for (const int cpu : cpus)
            numbers << QString::number(cpu);
        return numbers.join(QLatin1Char(','));
    }
};

// The server's core and wrk's: the first core this program may use for the
// server, the others for wrk; both empty (nothing moved) with fewer than two.
struct Placement {
    Cores server;
    Cores clients;
};

Placement placement()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    if (cpus.size() < 2)
        return {};
    return {Cores{{cpus.front()}}, Cores{std::vector<int>(cpus.begin() + 1, cpus.end())}};
}

// Where wrk runs (set once in main).
Cores &wrkCores()
{
    static Cores cores;
    return cores;
}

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

QStringList wrkArguments(const QString &script, const QString &url, const QString &token, int seconds,
                         int connections)
{
    QStringList args{QStringLiteral("-t%1").arg(std::min(2, connections)), QStringLiteral("-c%1").arg(connections),
                     QStringLiteral("-d%1s").arg(seconds),
                     QStringLiteral("--timeout"), QStringLiteral("5s"), QStringLiteral("--latency"),
                     QStringLiteral("-s"), script};
    if (!token.isEmpty())
        args << QStringLiteral("-H") << QStringLiteral("Authorization: Bearer ") + token;
    args << url;
    return args;
}

// Reads wrk's report.
Result parseWrk(const QString &label, const QString &out, const QByteArray &errorOutput)
{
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
        std::fprintf(stderr, "wrk gave no figures for %s:\n%s\n%s\n", qPrintable(label), qPrintable(out),
                     errorOutput.constData());
    return r;
}

// Waits for the given wrk processes while this process's event loop keeps
// serving; each is killed when it overstays its time by 30 s.
void waitFor(const QList<QProcess *> &processes, int seconds)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start((seconds + 30) * 1000);
    const auto allDone = [&processes] {
        return std::all_of(processes.cbegin(), processes.cend(),
                           [](QProcess *p) { return p->state() == QProcess::NotRunning; });
    };
    for (QProcess *process : processes) {
        QObject::connect(process, &QProcess::finished, &loop, [&] {
            if (allDone())
                loop.quit();
        });
        QObject::connect(process, &QProcess::errorOccurred, &loop, [&] {
            if (allDone())
                loop.quit();
        });
    }
    if (!allDone())
        loop.exec();
    for (QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

// Runs wrk while this process's event loop keeps serving.
Result runWrk(const QString &wrk, const QString &script, const QString &label, const QString &url,
              const QString &token, int seconds, int connections = 16)
{
    QProcess process;
    wrkCores().applyTo(process);
    process.start(wrk, wrkArguments(script, url, token, seconds, connections));
    waitFor({&process}, seconds);
    return parseWrk(label, QString::fromUtf8(process.readAllStandardOutput()), process.readAllStandardError());
}

// The health probe on one connection while `searchers` connections ask for
// the items page all the time: gives {health, searches}.
std::pair<Result, Result> runHealthUnderSearches(const QString &wrk, const QString &searchScript,
                                                 const QString &script, const QString &healthUrl,
                                                 const QString &itemsUrl, const QString &token, int seconds,
                                                 int searchers)
{
    QProcess searches;
    QProcess health;
    wrkCores().applyTo(searches);
    wrkCores().applyTo(health);
    // The searches start first and end after the probe: the probe's whole
    // run is under load.
    searches.start(wrk, wrkArguments(searchScript, itemsUrl, token, seconds + 2, searchers));
    {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    health.start(wrk, wrkArguments(script, healthUrl, {}, seconds, 1));
    waitFor({&searches, &health}, seconds + 2);
    return {parseWrk(QStringLiteral("/api/health, 1 connection, while %1 search").arg(searchers),
                     QString::fromUtf8(health.readAllStandardOutput()), health.readAllStandardError()),
            parseWrk(QStringLiteral("/api/items meanwhile, %1 connections").arg(searchers),
                     QString::fromUtf8(searches.readAllStandardOutput()), searches.readAllStandardError())};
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

    bool start(const QString &folder, int items, const Cores &cores)
    {
        port = freePort();
        cores.applyTo(process);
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

// One line per goal: "goal <name>: <measured> (goal <bound>) met|missed".
void goalLine(const char *name, const QString &measured, const QString &bound, bool met)
{
    std::printf("goal %s: %s (goal %s) %s\n", name, qPrintable(measured), qPrintable(bound), met ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("bench_server [rounds] [seconds]   (defaults 3 and 10; a quick run: bench_server 1 3)\n");
        return 0;
    }
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty()) {
        std::fprintf(stderr, "bench_server: wrk is not installed, nothing was measured; install the Debian package "
                             "(apt-get install -y wrk, listed in tools/packages.txt)\n");
        return 1;
    }
    const auto intArg = [&args](int at, const char *variable, int fallback) {
        if (args.size() > at && args.at(at).toInt() > 0)
            return args.at(at).toInt();
        return qEnvironmentVariableIsSet(variable) ? std::max(1, qEnvironmentVariableIntValue(variable)) : fallback;
    };
    const int rounds = intArg(1, "POS_BENCH_ROUNDS", 3);
    const int seconds = intArg(2, "POS_BENCH_SECONDS", 10);
    const int items = qEnvironmentVariableIsSet("POS_BENCH_ITEMS") ? qEnvironmentVariableIntValue("POS_BENCH_ITEMS")
                                                                   : 50000;
    const QString search = qEnvironmentVariable("POS_BENCH_SEARCH", QStringLiteral("ARROZ"));
    constexpr int searchers = 8;

    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("statuses.lua"));
    const QString freshScript = dir.filePath(QStringLiteral("fresh.lua"));
    const QByteArray countingScript(StatusScript);
    for (const auto &[path, text] :
         {std::pair{script, countingScript}, std::pair{freshScript, QByteArray(countingScript + QByteArray(FreshAddresses))}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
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
        std::fprintf(stderr, "bench_server: cannot listen on 127.0.0.1\n");
        return 1;
    }

    // The server measured gets a core of its own, wrk the others.
    const Placement cores = placement();
    wrkCores() = cores.clients;
    if (!cores.server.apply())
        std::fprintf(stderr, "bench_server: could not keep the servers on core %s\n", qPrintable(cores.server.text()));
    if (cores.server.cpus.empty())
        std::printf("Fewer than two cores: the servers and wrk share them as the scheduler places them\n");
    else
        std::printf("Servers on core %s, wrk on cores %s\n", qPrintable(cores.server.text()),
                    qPrintable(cores.clients.text()));

    std::printf("Seeding %d products in a temporary database...\n", items);
    std::fflush(stdout);
    QElapsedTimer seedClock;
    seedClock.start();
    Sandbox sandbox;
    if (!sandbox.start(dir.filePath(QStringLiteral("tienda")), items, cores.server)) {
        std::fprintf(stderr, "bench_server: the shop server did not start (%s)\n", POS_LOCAL_SERVER_SANDBOX);
        return 1;
    }
    std::printf("Shop server ready in %.1f s (seeding included)\n", seedClock.elapsed() / 1000.0);
    const QString token = login(sandbox.port, sandbox.email, sandbox.password);
    if (token.isEmpty()) {
        std::fprintf(stderr, "bench_server: could not sign in to the shop server\n");
        return 1;
    }

    const auto url = [](quint16 port, const QString &path) {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    };
    const QString itemsPath = QStringLiteral("/api/items?PageSize=20&value=") + search;
    const QString shopHealthUrl = url(sandbox.port, QStringLiteral("/api/health"));
    const QString itemsUrl = url(sandbox.port, itemsPath);

    // Short warm-up of each target, then the measured runs.
    runWrk(wrk, script, QStringLiteral("warm-up"), url(barePort, QStringLiteral("/api/health")), {}, 1);
    runWrk(wrk, script, QStringLiteral("warm-up"), shopHealthUrl, {}, 1);
    runWrk(wrk, script, QStringLiteral("warm-up"), itemsUrl, token, 1);

    // Each figure and the floor alternate over the rounds (the machine's
    // other load varies); the round of median rate is shown.
    QList<Result> bareRuns, shopRuns, itemRuns, freshItemRuns, loadedHealthRuns, loadedSearchRuns;
    QList<double> healthRatios; // each round's health rate over its bare rate
    for (int round = 0; round < rounds; ++round) {
        // Bare, health, health, bare: a drift of the machine's load during
        // the round weighs on both alike.
        const auto bareRun = [&] {
            return runWrk(wrk, script, QStringLiteral("bare QHttpServer route (small JSON)"),
                          url(barePort, QStringLiteral("/api/health")), {}, seconds);
        };
        const auto healthRun = [&] {
            return runWrk(wrk, script, QStringLiteral("shop server, /api/health"), shopHealthUrl, {}, seconds);
        };
        const Result bareFirst = bareRun();
        const Result healthFirst = healthRun();
        const Result healthSecond = healthRun();
        const Result bareSecond = bareRun();
        bareRuns << bareFirst << bareSecond;
        shopRuns << healthFirst << healthSecond;
        const double bareSum = bareFirst.rate + bareSecond.rate;
        healthRatios << (bareSum > 0 ? (healthFirst.rate + healthSecond.rate) / bareSum : 0.0);
        itemRuns << runWrk(wrk, script, QStringLiteral("/api/items (20, \"%1\", %2 products)").arg(search).arg(items),
                           itemsUrl, token, seconds);
        freshItemRuns << runWrk(wrk, freshScript, QStringLiteral("/api/items, a new address each request"), itemsUrl,
                                token, seconds);
        // The searchers never get a kept reply: the probe waits behind real reads.
        const auto [health, searches] =
            runHealthUnderSearches(wrk, freshScript, script, shopHealthUrl, itemsUrl, token, seconds, searchers);
        loadedHealthRuns << health;
        loadedSearchRuns << searches;
        std::printf("round %d: bare %.0f and %.0f req/s, health %.0f and %.0f req/s (%.1f%%), items %.0f req/s (new "
                    "addresses %.0f), health p99 under %d searchers %.2f ms\n",
                    round + 1, bareFirst.rate, bareSecond.rate, healthFirst.rate, healthSecond.rate,
                    100.0 * healthRatios.last(), itemRuns.last().rate, freshItemRuns.last().rate, searchers,
                    health.latencyMs.value(QStringLiteral("99%"), -1));
        std::fflush(stdout);
    }
    const auto medianRun = [](QList<Result> runs, auto key) {
        std::sort(runs.begin(), runs.end(), [&key](const Result &a, const Result &b) { return key(a) < key(b); });
        return runs.at(runs.size() / 2);
    };
    const auto byRate = [](const Result &r) { return r.rate; };
    const auto byP99 = [](const Result &r) { return r.latencyMs.value(QStringLiteral("99%"), 1e9); };
    const Result bareHealth = medianRun(bareRuns, byRate);
    const Result shopHealth = medianRun(shopRuns, byRate);
    const Result shopItems = medianRun(itemRuns, byRate);
    const Result freshItems = medianRun(freshItemRuns, byRate);
    const Result loadedHealth = medianRun(loadedHealthRuns, byP99);
    const Result loadedSearches = medianRun(loadedSearchRuns, byRate);
    // One connection: the time one page takes, without waiting in line.
    const Result shopItemsAlone = runWrk(wrk, script, QStringLiteral("/api/items, the same, 1 connection (-t1 -c1)"),
                                         itemsUrl, token, seconds, 1);
    const Result freshItemsAlone = runWrk(wrk, freshScript, QStringLiteral("/api/items, a new address, 1 connection"),
                                          itemsUrl, token, seconds, 1);

    std::printf("\nwrk -t2 -c16 -d%ds --latency unless said otherwise, 127.0.0.1; latencies in ms; "
                "median of %d rounds\n\n",
                seconds, rounds);
    std::printf("| %-44s | %9s | %7s | %7s | %7s | %7s | %s |\n", "route", "req/s", "p50", "p75", "p90", "p99",
                "statuses");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", QByteArray(46, '-').constData(), QByteArray(11, '-').constData(),
                QByteArray(9, '-').constData(), QByteArray(9, '-').constData(), QByteArray(9, '-').constData(),
                QByteArray(9, '-').constData(), "---");
    for (const Result &r :
         {bareHealth, shopHealth, shopItems, shopItemsAlone, freshItems, freshItemsAlone, loadedHealth, loadedSearches})
        printRow(r);
    std::printf("\n");

    const auto percentOfBare = [&](const Result &r) {
        return bareHealth.rate > 0 ? 100.0 * r.rate / bareHealth.rate : 0.0;
    };
    const bool itemsAnswered = shopItems.statuses.value(200) > 0;
    if (!itemsAnswered)
        std::printf("/api/items gave no 200 answer (%s)%s: the items figures measure no page\n",
                    qPrintable(statusText(shopItems)),
                    shopItems.statuses.contains(404) ? ", the items routes are not installed" : "");
    // The median over the rounds of each round's ratio.
    std::sort(healthRatios.begin(), healthRatios.end());
    const qsizetype middle = healthRatios.size() / 2;
    const double healthShare = healthRatios.isEmpty() ? 0.0
        : 100.0
            * (healthRatios.size() % 2 ? healthRatios.at(middle)
                                       : (healthRatios.at(middle - 1) + healthRatios.at(middle)) / 2.0);
    const double itemsShare = percentOfBare(shopItems);
    std::printf("items page asked again (replies kept while nothing is written): %.1f%% of the bare route; "
                "a new address each request (every page read and built): %.2f%%\n",
                itemsShare, percentOfBare(freshItems));
    const double p99 = loadedHealth.latencyMs.value(QStringLiteral("99%"), -1);
    const bool measured = bareHealth.ok && shopHealth.ok;
    goalLine("health-rate", QStringLiteral("%1% of the bare route").arg(healthShare, 0, 'f', 1), QStringLiteral(">= 70%"),
             measured && healthShare >= 70);
    goalLine("items-search-rate", QStringLiteral("%1% of the bare route").arg(itemsShare, 0, 'f', 2),
             QStringLiteral(">= 10%"), measured && itemsAnswered && itemsShare >= 10);
    goalLine("health-p99-under-searches",
             QStringLiteral("%1 ms with %2 searching").arg(p99, 0, 'f', 2).arg(searchers), QStringLiteral("< 50 ms"),
             loadedHealth.ok && loadedSearches.statuses.value(200) > 0 && p99 >= 0 && p99 < 50);
    return measured ? 0 : 1;
}
