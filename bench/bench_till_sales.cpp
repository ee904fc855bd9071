// A burst of till sales costs the shop's desktop little, whatever screen it
// shows: the desktop's processor time for a till's sales with its lists on
// screen over the same with the settings screen on screen.
//
// The real application window (the journey harness: AppShell as main wires
// it, offscreen unless a display is given) signs in in mode "Servidor" with
// the sample shop's cashier and opens a cash session; its shop server runs
// in this process on an ephemeral port of 127.0.0.1; then the desktop goes
// offline (no synchronisation starts). A till, this same program started
// again with --till, posts one sale of a milk every 100 ms (the next one
// waiting for the reply to the one before, as a till sells one at a time) to
// that server. That is done three times, each on a fresh desktop (the same
// shop, an empty cash session): with the settings screen, with the products
// list and with the documents list on screen. For each,
// the desktop process's processor time (getrusage, user + system, every
// thread) from the till's start until a second and a half after its last
// reply (the last change shown), and the till's median seconds a sale.
// That is done in three rounds (one in a short run); the figure is the
// median round's. Goal: each list's time at most 1.3 times the settings
// screen's.
//
//   build/bench/bench_till_sales          (100 sales a screen)
//   build/bench/bench_till_sales 10       (a short run: 10 sales a screen)

#include "journey_app.h"
#include "till_sale.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "core/process_memory.h"
#include "models/document.h"
#include "server/local_server_service.h"
#include "shell/dependency_injection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

constexpr int SaleIntervalMs = 100;
using TillSale::MilkName;
using TillSale::MilkPrice;
using TillSale::MilkRemoteId;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

// One POST to the shop server on 127.0.0.1, waited for: the status (0 when
// no answer came) and the body.
struct Reply {
    int status = 0;
    QByteArray body;
};

Reply post(QNetworkAccessManager &nam, quint16 port, const QString &path, const QByteArray &body,
           const QString &token = QString())
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(60000);
    QNetworkReply *reply = nam.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

// ---- the till: this program with --till ------------------------------------------------

// --till <port> <token> <sale file> <count>: posts the sale of the file
// `count` times, one every 100 ms (each with a key of its own), and prints
// "sale <seconds>" for each answered one. Fails when a sale is refused.
int runTill(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 6)
        return 2;
    const quint16 port = quint16(std::atoi(argv[2]));
    const QString token = QString::fromUtf8(argv[3]);
    QFile file(QString::fromLocal8Bit(argv[4]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QVariantMap sale = Json::decode(file.readAll()).toMap();
    const int count = std::atoi(argv[5]);
    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < count; ++n) {
        const qint64 due = qint64(n) * SaleIntervalMs;
        if (clock.elapsed() < due) {
            QEventLoop wait;
            QTimer::singleShot(int(due - clock.elapsed()), &wait, &QEventLoop::quit);
            wait.exec();
        }
        QVariantMap body = sale;
        body.insert(QStringLiteral("external_id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        QElapsedTimer took;
        took.start();
        const Reply reply = post(nam, port, QStringLiteral("/api/documents"), Json::encode(body), token);
        if (reply.status != 200) {
            std::fprintf(stderr, "sale %d answered %d: %s\n", n + 1, reply.status, reply.body.left(300).constData());
            return 1;
        }
        std::printf("sale %.4f\n", took.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    }
    return 0;
}

int g_sales = 100;
// Rounds of the three screens: the figure is the median round's, since one
// round's ratio moves by a tenth from run to run on a quiet machine.
// POS_BENCH_TILL_ROUNDS sets it; a short run (under 50 sales) has one.
int g_rounds = 3;

} // namespace

class TillSalesBench : public QObject
{
    Q_OBJECT

    struct Figure {
        QString screen;
        double cpu = 0;
        double tillMedian = 0;
    };
    QList<Figure> m_figures;

    // The sign-in screen in mode "Servidor", the sample cashier, the branch,
    // a cash session opened with S/ 100: the sale screen.
    static void startAsShopServer(JourneyApp &app)
    {
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("signInView")); },
                                 QStringLiteral("the sign-in screen"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.click(QStringLiteral("modeMenuButton")));
        JOURNEY_STEP(app.click(QStringLiteral("modeItem2")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the mode menu to close")));
        const auto fill = [&](const QString &fieldName, const QString &text) {
            app.clickIn(app.find(fieldName), QStringLiteral("inputField"));
            app.key(Qt::Key_A, Qt::ControlModifier);
            app.type(text);
        };
        JOURNEY_STEP(fill(QStringLiteral("customerField"), QStringLiteral("tienda-demo")));
        JOURNEY_STEP(fill(QStringLiteral("usernameField"), app.userEmail()));
        JOURNEY_STEP(fill(QStringLiteral("passwordField"), app.userPassword()));
        JOURNEY_STEP(app.click(QStringLiteral("signInButton")));
        JOURNEY_STEP(app.chooseBranch());
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString()));
    }

    static void openFromMenu(JourneyApp &app, const QString &title, const QString &view)
    {
        JOURNEY_STEP(app.clickText(title, app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(view); }, view));
    }

    // The till's sales with `screen` on screen.
    void measure(const QString &screen, quint16 port, const QString &token, const QString &saleFile)
    {
        // The screen's first load over, its transition ended.
        QTest::qWait(2000);
        QProcess till;
        till.setProcessChannelMode(QProcess::SeparateChannels);
        const double before = processCpuSeconds();
        till.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--till"), QString::number(port), token, saleFile, QString::number(g_sales)});
        QVERIFY2(till.waitForStarted(), qPrintable(till.errorString()));
        // The event loop runs meanwhile: the shop server answers from here.
        QVERIFY(QTest::qWaitFor([&] { return till.state() == QProcess::NotRunning; }, 600000));
        // The last change shown (reloads are at most a second apart).
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
        const double cpu = processCpuSeconds() - before;
        const QByteArray errors = till.readAllStandardError();
        QVERIFY2(till.exitStatus() == QProcess::NormalExit && till.exitCode() == 0, errors.constData());
        QList<double> seconds;
        for (const QByteArray &line : till.readAllStandardOutput().split('\n'))
            if (line.startsWith("sale "))
                seconds.append(line.mid(5).toDouble());
        QCOMPARE(seconds.size(), g_sales);
        const Figure figure{screen, cpu, median(seconds)};
        m_figures << figure;
        std::printf("%-16s %d till sales: desktop %.2f s of processor, till %.4f s median a sale\n",
                    qPrintable(screen), g_sales, figure.cpu, figure.tillMedian);
        std::fflush(stdout);
    }

private slots:
    void initTestCase()
    {
        // The desktop's shop server on a free loopback port (the product's
        // is 8080 on every address).
        DependencyInjection::setLocalServerSettings({0, QHostAddress(QHostAddress::LocalHost)});
        std::printf("platform %s, %d till sales a screen, one every %d ms\n",
                    qPrintable(QGuiApplication::platformName()), g_sales, SaleIntervalMs);
        std::fflush(stdout);
    }

    // The desktop as a fresh shop each time (so that no screen finds the
    // cash session fuller than another did), showing `screen`.
    void tillSalesOn(const QString &screen)
    {
        JourneyApp::Options options;
        options.windowSize = QSize(1920, 1080);
        options.directPrint = false;
        JourneyApp app(options);
        JOURNEY_STEP(startAsShopServer(app));
        JOURNEY_STEP(app.setOnline(false));

        // The till signs in; its sale is written once for its process.
        const quint16 port = Container::find<LocalServerService>()->port();
        QNetworkAccessManager nam;
        const Reply login = post(nam, port, QStringLiteral("/api/auth/login"),
                                 Json::encode(QVariantMap{{QStringLiteral("username"), app.userEmail()},
                                                          {QStringLiteral("password"), app.userPassword()}}));
        QCOMPARE(login.status, 200);
        const QString token = Json::decode(login.body).toMap().value(QStringLiteral("token")).toString();
        const qint64 userId = app.value(QStringLiteral("SELECT user_id FROM cash ORDER BY id DESC LIMIT 1")).toLongLong();
        const QString series = app.value(QStringLiteral("SELECT number FROM series WHERE document_type_id = '03' "
                                                        "AND establishment_id = 1 ORDER BY id LIMIT 1")).toString();
        const qint64 milkId = app.value(QStringLiteral("SELECT id FROM items WHERE remote_id = ?"), {MilkRemoteId}).toLongLong();
        QVERIFY(!series.isEmpty() && milkId > 0);
        QTemporaryDir dir;
        const QString saleFile = dir.filePath(QStringLiteral("sale.json"));
        QFile file(saleFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Json::encode(TillSale::milkSale(userId, series, milkId)));
        file.close();

        if (screen == QLatin1String("settings")) {
            JOURNEY_STEP(openFromMenu(app, QStringLiteral("Ajustes"), QStringLiteral("ConfigurationsView")));
        } else if (screen == QLatin1String("products list")) {
            // The main menu's "Productos" opens its sub-menu, whose
            // "Productos" opens the list.
            JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("sidebar"))));
            JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("itemsView"))
                                                  || app.findText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))); },
                                     QStringLiteral("the products sub-menu")));
            if (!app.shows(QStringLiteral("itemsView")))
                JOURNEY_STEP(openFromMenu(app, QStringLiteral("Productos"), QStringLiteral("itemsView")));
            JOURNEY_STEP(app.waitFor([&] { return !app.findAll(QStringLiteral("itemRow")).isEmpty(); },
                                     QStringLiteral("the products list")));
        } else {
            JOURNEY_STEP(openFromMenu(app, QStringLiteral("Documentos"), QStringLiteral("documentsView")));
        }
        JOURNEY_STEP(measure(screen, port, token, saleFile));
        const int sold = app.value(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
        QVERIFY2(sold >= g_sales, qPrintable(QString::number(sold)));
    }

    void tillSales_data()
    {
        QTest::addColumn<QString>("screen");
        for (int round = 1; round <= g_rounds; ++round)
            for (const char *screen : {"settings", "products list", "documents list"})
                QTest::newRow(qPrintable(QStringLiteral("%1, round %2").arg(QString::fromLatin1(screen)).arg(round)))
                    << QString::fromLatin1(screen);
    }
    void tillSales()
    {
        QFETCH(QString, screen);
        tillSalesOn(screen);
    }

    void cleanupTestCase()
    {
        if (m_figures.size() != 3 * g_rounds)
            return;
        QList<double> ratios;
        QList<double> tills[3];
        for (int round = 0; round < g_rounds; ++round) {
            const Figure *f = &m_figures.at(3 * round);
            const double products = f[1].cpu / f[0].cpu;
            const double documents = f[2].cpu / f[0].cpu;
            std::printf("round %d: products list over settings %.2f, documents list over settings %.2f\n", round + 1,
                        products, documents);
            ratios << std::max(products, documents);
            for (int i = 0; i < 3; ++i)
                tills[i] << f[i].tillMedian;
        }
        std::printf("till median seconds a sale: settings %.4f, products list %.4f, documents list %.4f\n",
                    median(tills[0]), median(tills[1]), median(tills[2]));
        QStringList rounds;
        for (const double r : ratios)
            rounds << QString::number(r, 'f', 2);
        const double ratio = median(ratios);
        std::printf("goal till-sales-with-lists: %.2f (goal <= 1.3) %s (median of %d rounds: %s)\n", ratio,
                    ratio <= 1.3 ? "met" : "missed", g_rounds, qPrintable(rounds.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--till") == 0)
        return runTill(argc, argv);
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    // The number of sales a screen, then QtTest's own arguments.
    std::vector<char *> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const int sales = std::atoi(argv[i]);
        if (i == 1 && sales > 0)
            g_sales = sales;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    g_rounds = g_sales < 50 ? 1 : 3;
    if (const int rounds = qEnvironmentVariableIntValue("POS_BENCH_TILL_ROUNDS"); rounds > 0)
        g_rounds = rounds;
    QApplication application(count, args.data());
    TillSalesBench bench;
    return QTest::qExec(&bench, count, args.data());
}

#include "bench_till_sales.moc"
