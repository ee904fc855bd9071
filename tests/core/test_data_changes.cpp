// The announcer of changed data: announcements of a kind whose reloads are
// running are served together by one run more, each finishing when that run
// has; an announcement after it starts a run of its own.

#include "core/coro_helpers.h"
#include "core/data_changes.h"

#include <QCoroSignal>
#include <QTest>

// A screen whose reload waits until the test lets it finish.
class HeldReload : public QObject
{
    Q_OBJECT

public:
    int runs = 0;
    bool running = false;

    QCoro::Task<void> reload()
    {
        ++runs;
        running = true;
        co_await qCoro(this, &HeldReload::released);
        running = false;
    }

signals:
    void released();
};

namespace {

QCoro::Task<void> announceCounting(DataChanges::Kind kind, int *finished)
{
    co_await DataChanges::instance().changed(kind);
    ++*finished;
}

} // namespace

class TestDataChanges : public QObject
{
    Q_OBJECT

private slots:
    void announcementsWhileReloadsRunAreServedByOneMoreRun()
    {
        HeldReload screen;
        DataChanges::instance().onChanged(DataChanges::Kind::quotations, &screen, [&screen] { return screen.reload(); });
        int finished = 0;
        const auto announce = [&] {
            detached(announceCounting(DataChanges::Kind::quotations, &finished), QStringLiteral("announce"));
        };

        announce();
        QCOMPARE(screen.runs, 1);
        // A burst while the first run is held: no run of their own.
        announce();
        announce();
        announce();
        QCOMPARE(screen.runs, 1);
        QCOMPARE(finished, 0);

        // The first run ends: its announcement finishes, one run serves the burst.
        emit screen.released();
        QTRY_COMPARE(screen.runs, 2);
        QCOMPARE(finished, 1);
        QVERIFY(screen.running);
        emit screen.released();
        QTRY_COMPARE(finished, 4);
        QCOMPARE(screen.runs, 2);
        QVERIFY(!screen.running);

        // Nothing running: the next announcement runs at once.
        announce();
        QCOMPARE(screen.runs, 3);
        emit screen.released();
        QTRY_COMPARE(finished, 5);
    }
};

QTEST_GUILESS_MAIN(TestDataChanges)
#include "test_data_changes.moc"
