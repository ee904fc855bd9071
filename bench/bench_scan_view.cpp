// A scanner at the real sale screen over 50,000 products: the application
// window as main builds it (offscreen), signed in against the back-office
// double, which holds the sample shop and 50,000 more products, with its
// cash session open. Each run scans another product as a scanner types it
// (the digits, then Enter, 5 ms apart) and times, from Enter:
//
//  1. until the product is on screen: its price chooser (each of these
//     products is sold by the unit and by the box), or its line in the cart;
//  2. from Enter in the chooser until the line is in the cart on screen.
//
// Goal: the two together (the time the cashier waits for the screen, without
// the bench's own reaction) under 50 ms at the 95th percentile, Release
// build. Every 25 scans the cart is emptied ("Quitar productos").
//
//   bench_scan_view [scans] [products]
//
// Everything runs on 127.0.0.1 in a temporary folder.

#include "core/process_memory.h"
#include "journey_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int g_scans = 100;
int g_products = 50000;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Waits, a millisecond at a time, until `done` holds; the milliseconds since
// `clock` started, or -1 after 10 s.
double waitMs(const QElapsedTimer &clock, const std::function<bool()> &done)
{
    while (!done()) {
        if (clock.elapsed() > 10000)
            return -1;
        QTest::qWait(1);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

class ScanViewBench : public QObject
{
    Q_OBJECT

private slots:
    void scans()
    {
        JourneyApp::Options options;
        options.extraProducts = g_products;
        JourneyApp app(options);
        QElapsedTimer startClock;
        startClock.start();
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        std::printf("signed in with %d products in %.1f s\n", g_products + 12, double(startClock.elapsed()) / 1000);

        std::vector<double> shown, chosen, total;
        for (int run = 0; run < g_scans; ++run) {
            // Spread over the catalogue: the sample shelf holds ids 1 to 12.
            const int id = 13 + int((qint64(run) * 7919) % g_products);
            const QString code = QStringLiteral("775%1").arg(id, 10, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("Producto demo %1").arg(id, 4, 10, QLatin1Char('0'));

            for (const QChar ch : code) {
                QTest::keyClick(app.window(), char(ch.unicode()));
                QTest::qWait(5);
            }
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(app.window(), Qt::Key_Return);
            bool chooser = false;
            const double first = waitMs(clock, [&] {
                chooser = app.shows(QStringLiteral("unitChooserTitle"));
                return chooser || app.cartLines().contains(name);
            });
            QVERIFY2(first >= 0, qPrintable(QStringLiteral("%1 never showed").arg(name)));
            double second = 0;
            if (chooser) {
                QElapsedTimer choice;
                choice.start();
                QTest::keyClick(app.window(), Qt::Key_Return);
                second = waitMs(choice, [&] { return app.cartLines().contains(name); });
                QVERIFY2(second >= 0, qPrintable(QStringLiteral("%1 never reached the cart").arg(name)));
            }
            shown.push_back(first);
            chosen.push_back(second);
            total.push_back(first + second);

            if ((run + 1) % 25 == 0) {
                JOURNEY_STEP(app.click(QStringLiteral("cartCancelButton")));
                JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("¿Está seguro de quitar?")); },
                                         QStringLiteral("\"Quitar productos\"")));
                JOURNEY_STEP(app.key(Qt::Key_Return));
                JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines().isEmpty(); },
                                         QStringLiteral("an empty cart")));
                JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(app.find(QStringLiteral("posSearchField"))); },
                                         QStringLiteral("the search field")));
            }
        }

        const auto line = [](const char *what, const std::vector<double> &values) {
            std::printf("%-44s p50 %7.1f ms   p95 %7.1f ms   max %7.1f ms\n", what, percentile(values, 0.5),
                        percentile(values, 0.95), *std::max_element(values.begin(), values.end()));
        };
        std::printf("\n%d scans over %d products\n", g_scans, g_products + 12);
        line("Enter -> price chooser or line on screen", shown);
        line("chooser Enter -> line in the cart", chosen);
        line("scan -> line in the cart (both)", total);
        const double p95 = percentile(total, 0.95);
        std::printf("\ngoal scan -> line in the cart: %.1f ms p95 (goal < 50 ms) %s\n", p95,
                    p95 < 50 ? "met" : "missed");
    }
};

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    if (argc > 1)
        g_scans = std::max(1, atoi(argv[1]));
    if (argc > 2)
        g_products = std::max(1, atoi(argv[2]));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "America/Lima");
    QApplication application(argc, argv);
    ScanViewBench bench;
    char *testArgs[] = {argv[0]};
    return QTest::qExec(&bench, 1, testArgs);
}

#include "bench_scan_view.moc"
