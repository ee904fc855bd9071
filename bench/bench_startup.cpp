// Cold start of the application to its first frame, in two situations:
//
// 1. A new device (no mode, no session): the application program itself
//    runs with --exit-after-first-frame and prints the milliseconds from the
//    first line of its main to the first swapped frame of the sign-in.
// 2. A signed-in device (a stored valid session in mode 0, a chosen branch,
//    the local database filled by an earlier run): a child process of this
//    program (`bench_startup --phase frame`) runs the application's own
//    start-up (the same wiring, window and routes as main) against the
//    back-office double with its sample shop, and prints the milliseconds
//    from the first line of its main (less the double's set-up) to the
//    first swapped frame of the frame's first route, after the splash.
//    The splash runs as shipped (its pauses included) and, with --quick,
//    with its pauses at zero, which leaves the application's own work.
//
// Every run is a fresh process; everything listens on 127.0.0.1. Goals
// (Release build): the sign-in's first frame under 300 ms, the frame's with
// the splash's pauses at 0 under 250 ms.
//
//   bench_startup [runs]

#include "ui/app/app_views.h"
#include "ui/app/app_window.h"
#include "ui/dialogs/dialog_service.h"
#include "ui/splash/splash_controller.h"

#include "backoffice_double.h"

#include "core/process_memory.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/credential_store.h"
#include "shell/startup_sequence.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString summary(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    QStringList all;
    for (qint64 v : values)
        all << QString::number(v);
    return QStringLiteral("min %1  median %2  max %3   (%4)")
        .arg(values.first())
        .arg(values.at(values.size() / 2))
        .arg(values.last())
        .arg(all.join(QLatin1Char(' ')));
}

// ---- the child: a signed-in device up to the frame's first frame ------------

struct FramePhase {
    Router router;
    DialogService dialogs{nullptr};
    AppWindow window;
    QElapsedTimer sinceMain;
    qint64 setupMs = 0;
    bool framed = false;
    qint64 splashFrame = -1;
    qint64 framedRoute = -1;
};

QCoro::Task<void> startSignedIn(FramePhase &phase)
{
    const QString route = co_await StartupSequence::run();
    if (route != QStringLiteral("/splash")) {
        QTextStream(stdout) << "no stored session: first route " << route << Qt::endl;
        QCoreApplication::exit(1);
        co_return;
    }
    if (!phase.window.load(phase.router)) {
        QCoreApplication::exit(1);
        co_return;
    }
    QQuickWindow *window = phase.window.window();
    co_await phase.window.attachDesktopServices();
    QObject::connect(&phase.router, &Router::currentRouteChanged, window, [&phase] {
        const Router::Route *current = phase.router.route(phase.router.currentRoute());
        phase.framed = current && current->bindings.contains(QStringLiteral("layout"));
        if (phase.framed)
            phase.framedRoute = phase.sinceMain.elapsed() - phase.setupMs;
        if (phase.router.currentRoute() == QStringLiteral("/sign-in")) {
            QTextStream(stdout) << "ended on the sign-in" << Qt::endl;
            QCoreApplication::exit(1);
        }
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&phase] {
        if (phase.splashFrame < 0)
            phase.splashFrame = phase.sinceMain.elapsed() - phase.setupMs;
        if (!phase.framed)
            return;
        phase.framed = false;
        QTextStream(stdout) << "frame first frame " << (phase.sinceMain.elapsed() - phase.setupMs) << " ms route "
                            << phase.router.currentRoute() << " splash " << phase.splashFrame << " opened "
                            << phase.framedRoute << Qt::endl;
        QCoreApplication::exit(0);
    });
    phase.router.offAllNamed(route);
    window->show();
}

int runFramePhase(int argc, char *argv[], QElapsedTimer sinceMain, bool quickSplash)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane POS"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Logger::shared()->setConsoleEnabled(false);

    // The back office and the stored session: not part of the start-up.
    QElapsedTimer setup;
    setup.start();
    BackofficeDouble office;
    if (!office.start(0))
        return 1;
    office.seedSampleTenant();
    auto settings = InstallationSettings::instance();
    settings->setBackofficeUrlTemplate(office.baseUrl());
    settings->setBackofficeHost(QStringLiteral("127.0.0.1"));
    settings->setDiscoveryRange(QStringLiteral("127.0.0.1"));
    // No keyring here: the session's token lives in memory, as loaded.
    auto secrets = std::make_shared<InMemoryCredentialBackend>();
    secrets->seed(CredentialStore::TokenKey, office.issueToken(office.userId()));
    CredentialStore::setShared(std::make_shared<CredentialStore>(secrets));
    auto preferences = Preferences::instance();
    preferences->setInt(QStringLiteral("selectedMode"), 0);
    preferences->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
    preferences->setString(QStringLiteral("remoteUserId"), QString::number(office.userId()));
    preferences->setInt(QStringLiteral("establishmentId"), 1);
    preferences->setString(QStringLiteral("establishmentName"), QStringLiteral("Tienda Principal"));
    if (quickSplash) {
        SplashController::Timings t = SplashController::defaultTimings();
        using ms = std::chrono::milliseconds;
        for (ms *wait : {&t.afterExpiredToken, &t.afterServerStart, &t.initializationStep, &t.progressStep,
                         &t.beforeDeciding, &t.syncRetry, &t.beforeNavigation, &t.clientCheck,
                         &t.clientBetweenAttempts, &t.clientConnected, &t.clientGiveUp, &t.recoverySnackbar,
                         &t.recoveryNavigation, &t.reconnected})
            *wait = ms(0);
        SplashController::setDefaultTimings(t);
    }

    auto *phase = new FramePhase;
    phase->sinceMain = sinceMain;
    phase->setupMs = setup.elapsed();
    Router::setCurrent(&phase->router);
    DialogService::setQmlInstance(&phase->dialogs);
    UiMessages::setCurrent(&phase->dialogs);
    registerAppRoutes(phase->router);
    QTimer::singleShot(0, [phase] { detached(startSignedIn(*phase), QStringLiteral("Error fatal en inicialización")); });
    QTimer::singleShot(60000, [phase] {
        QTextStream(stdout) << "no frame after 60 s, route " << phase->router.currentRoute() << Qt::endl;
        QCoreApplication::exit(1);
    });
    const int code = app.exec();
    UiMessages::setCurrent(nullptr);
    DialogService::setQmlInstance(nullptr);
    Router::setCurrent(nullptr);
    delete phase;
    Container::reset();
    return code;
}

// ---- the parent ----------------------------------------------------------------

struct Run {
    bool ok = false;
    // The figure was printed but the process did not end cleanly.
    bool badExit = false;
    qint64 frame = 0;
    qint64 wall = 0;
    QString output;
};

Run runChild(const QString &program, const QStringList &arguments, const QString &root, const QRegularExpression &pattern)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("POS_APP_ROOT"), root);
    env.insert(QStringLiteral("POS_SINGLE_INSTANCE_PORT"), QString::number(freePort()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer wall;
    wall.start();
    process.start(program, arguments);
    Run run;
    const bool finished = process.waitForFinished(90000);
    run.wall = wall.elapsed();
    run.output = QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
    const auto match = pattern.match(run.output);
    run.ok = finished && match.hasMatch();
    run.badExit = run.ok && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0);
    if (run.ok)
        run.frame = match.captured(1).toLongLong();
    if (run.badExit)
        QTextStream(stdout) << "note: ended with status " << process.exitStatus() << " code " << process.exitCode()
                            << " after its figure: " << run.output.right(400) << Qt::endl;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    QElapsedTimer sinceMain;
    sinceMain.start();
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--phase") == 0 && i + 1 < argc && qstrcmp(argv[i + 1], "frame") == 0) {
            bool quick = false;
            for (int j = 1; j < argc; ++j)
                quick = quick || qstrcmp(argv[j], "--quick") == 0;
            return runFramePhase(argc, argv, sinceMain, quick);
        }
    }

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    const QString program = QStringLiteral(POS_APP_PROGRAM);
    const QString self = QCoreApplication::applicationFilePath();
    static const QRegularExpression signInFrame(QStringLiteral("first frame (\\d+) ms"));
    static const QRegularExpression frameFrame(
        QStringLiteral("frame first frame (\\d+) ms route (\\S+) splash (\\d+) opened (\\d+)"));

    // 1. The sign-in of a new device.
    QList<qint64> frames;
    QList<qint64> walls;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir root;
        const Run run = runChild(program, {QStringLiteral("--exit-after-first-frame")}, root.path(), signInFrame);
        if (!run.ok) {
            out << "sign-in run " << i << " failed: " << run.output << Qt::endl;
            return 1;
        }
        frames << run.frame;
        walls << run.wall;
    }
    out << "sign-in, first frame from main (ms):  " << summary(frames) << Qt::endl;
    out << "sign-in, whole process (ms):          " << summary(walls) << Qt::endl;

    // 2. The frame of a signed-in device, in one folder: the first run fills
    // the local database and is not counted.
    // One line per goal: "goal <name>: <measured> (goal <bound>) met|missed".
    const auto goalLine = [](const char *name, qint64 ms, qint64 bound) {
        return QStringLiteral("goal %1: %2 ms median first frame (goal < %3 ms) %4")
            .arg(QString::fromLatin1(name))
            .arg(ms)
            .arg(bound)
            .arg(ms < bound ? QStringLiteral("met") : QStringLiteral("missed"));
    };
    QStringList goals{goalLine("sign-in", median(frames), 300)};
    QTemporaryDir root;
    for (const bool quick : {false, true}) {
        QStringList arguments{QStringLiteral("--phase"), QStringLiteral("frame")};
        if (quick)
            arguments << QStringLiteral("--quick");
        const QString label = quick ? QStringLiteral("frame, splash pauses at 0") : QStringLiteral("frame, as shipped");
        QList<qint64> frameRuns;
        QList<qint64> frameWalls;
        QList<qint64> splashFrames;
        QList<qint64> opened;
        QString route;
        for (int i = -1; i < (quick ? runs : std::max(std::min(3, runs), runs / 3)); ++i) {
            const Run run = runChild(self, arguments, root.path(), frameFrame);
            if (!run.ok) {
                out << label << " run " << i << " failed: " << run.output << Qt::endl;
                return 1;
            }
            const auto match = frameFrame.match(run.output);
            route = match.captured(2);
            if (i < 0)
                continue;
            splashFrames << match.captured(3).toLongLong();
            opened << match.captured(4).toLongLong();
            frameRuns << run.frame;
            frameWalls << run.wall;
        }
        out << label << " (" << route << "), first frame from main (ms):  " << summary(frameRuns) << Qt::endl;
        out << label << ", whole process (ms):          " << summary(frameWalls) << Qt::endl;
        out << label << ", splash's first frame (ms):   " << summary(splashFrames) << Qt::endl;
        out << label << ", frame's route opened (ms):   " << summary(opened) << Qt::endl;
        if (quick)
            goals << goalLine("frame, splash pauses at 0", median(frameRuns), 250);
    }
    for (const QString &goal : goals)
        out << goal << Qt::endl;
    return 0;
}
