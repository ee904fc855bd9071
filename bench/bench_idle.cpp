// An idle window draws nothing: the processor time the whole process (every
// thread: the event loop, the renderer's threads) spends while a signed-in
// cashier leaves a main screen alone.
//
// The real application window (the journey harness: AppShell as main wires
// it, against the back-office double with the sample shop and a loopback
// printer, all on 127.0.0.1), under Xvfb or any display, driven with clicks
// and keys to each main screen in turn: the sign-in screen (for reference),
// the sale screen's cash-opening gate, the sale screen ready to sell, the
// cash list, products, categories, documents, customers, quotations and the
// settings. On each, after the page has settled, the process's processor
// time (getrusage, user + system) is taken over 30 s of idling, with the
// frames the window drew meanwhile. Goal: under 1 % of one core on each
// screen.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_idle
//   POS_BENCH_IDLE_SECONDS=10 ...     (a shorter idle per screen; under 3 s
//                                      the page settles as long as it idles)

#include "core/process_memory.h"
#include "journey_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figure {
    QString screen;
    double percent = 0;
    int frames = 0;
};

} // namespace

class IdleBench : public QObject
{
    Q_OBJECT

    QList<Figure> m_figures;
    int m_seconds = 30;

    // Lets the page settle (lists loaded, transitions over), then idles.
    void measure(JourneyApp &app, const QString &screen)
    {
        QTest::qWait(std::min(3, m_seconds) * 1000);
        int frames = 0;
        const auto counter = connect(app.window(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
        QElapsedTimer wall;
        // A plain event loop: QTest::qWait would wake the process every 10 ms.
        QEventLoop idle;
        QTimer::singleShot(m_seconds * 1000, &idle, &QEventLoop::quit);
        const double before = processCpuSeconds();
        wall.start();
        idle.exec();
        const double cpu = processCpuSeconds() - before;
        const double elapsed = wall.elapsed() / 1000.0;
        disconnect(counter);
        const Figure figure{screen, 100.0 * cpu / elapsed, frames};
        m_figures << figure;
        std::printf("%-40s %6.2f %% of a core, %5d frames in %.0f s\n", qPrintable(screen), figure.percent, frames,
                    elapsed);
        std::fflush(stdout);
    }

    void visit(JourneyApp &app, const QString &entry, const QString &view, const QString &screen)
    {
        JOURNEY_STEP(app.clickText(entry, app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(view); }, screen));
        measure(app, screen);
    }

private slots:
    void initTestCase()
    {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("POS_BENCH_IDLE_SECONDS", &ok);
        if (ok && seconds > 0)
            m_seconds = seconds;
        std::printf("platform %s, %d s idle per screen\n", qPrintable(QGuiApplication::platformName()), m_seconds);
    }

    void idleMainScreens()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("signInView")); }, QStringLiteral("sign-in"),
                                 JourneyApp::StartTimeout));
        measure(app, QStringLiteral("sign-in"));

        JOURNEY_STEP(app.signIn());
        JOURNEY_STEP(app.chooseBranch());
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashFormModal")); }, QStringLiteral("cash gate")));
        measure(app, QStringLiteral("sale screen, cash-opening gate"));

        JOURNEY_STEP(app.openCashSession());
        measure(app, QStringLiteral("sale screen, ready to sell"));

        JOURNEY_STEP(visit(app, QStringLiteral("Caja"), QStringLiteral("cashesView"), QStringLiteral("cash list")));
        JOURNEY_STEP(visit(app, QStringLiteral("Productos"), QStringLiteral("itemsView"), QStringLiteral("products")));
        JOURNEY_STEP(visit(app, QStringLiteral("Categorías"), QStringLiteral("categoriesView"), QStringLiteral("categories")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(visit(app, QStringLiteral("Documentos"), QStringLiteral("documentsView"), QStringLiteral("documents")));
        JOURNEY_STEP(visit(app, QStringLiteral("Clientes"), QStringLiteral("customersView"), QStringLiteral("customers")));
        JOURNEY_STEP(visit(app, QStringLiteral("Cotizaciones"), QStringLiteral("quotationsView"), QStringLiteral("quotations")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(visit(app, QStringLiteral("Ajustes"), QStringLiteral("ConfigurationsView"), QStringLiteral("settings")));
    }

    void cleanupTestCase()
    {
        for (const Figure &f : std::as_const(m_figures))
            std::printf("goal idle %s: %.2f %% of a core, %d frames in %d s (goal < 1 %%) %s\n", qPrintable(f.screen),
                        f.percent, f.frames, m_seconds, f.percent < 1.0 ? "met" : "missed");
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    // Every screen idles in one test function: longer than QtTest's 5 minutes.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QApplication application(argc, argv);
    IdleBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_idle.moc"
