// The announcer of changed data: announcements of a kind whose reloads are
// running are served together by one run more, each finishing when that run
// has; an announcement after it starts a run of its own.

#include "core/coro_helpers.h"
#include "core/data_changes.h"

#include <QCoroSignal>
#include <QScopeGuard>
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

    // A reload that never ends is given up at the deadline: the screens
    // after it reload, its announcement finishes, and so do the later
    // announcements of its kind.
    void aReloadThatNeverEndsIsGivenUpAtTheDeadline()
    {
        DataChanges &changes = DataChanges::instance();
        const auto restore = qScopeGuard([&changes, deadline = changes.reloadDeadline()] {
            changes.setReloadDeadline(deadline);
        });
        changes.setReloadDeadline(std::chrono::milliseconds(50));
        HeldReload stuck; // not released while the announcements run
        QObject next;
        int nextRuns = 0;
        changes.onChanged(DataChanges::Kind::documents, &stuck, [&stuck] { return stuck.reload(); });
        changes.onChanged(DataChanges::Kind::documents, &next, [&nextRuns]() -> QCoro::Task<void> {
            ++nextRuns;
            co_return;
        });
        int finished = 0;
        const auto announce = [&] {
            detached(announceCounting(DataChanges::Kind::documents, &finished), QStringLiteral("announce"));
        };

        announce();
        announce(); // while the first run waits: served by one run more
        QTRY_COMPARE(finished, 2);
        QCOMPARE(stuck.runs, 2);
        QCOMPARE(nextRuns, 2);

        announce();
        QTRY_COMPARE(finished, 3);
        QCOMPARE(stuck.runs, 3);
        QCOMPARE(nextRuns, 3);

        emit stuck.released(); // the reloads given up end now
        QTRY_VERIFY(!stuck.running);
    }
    // Runs of two kinds ending in one turn: an announcement waiting for the
    // next run of one kind is woken by that kind's runs only, once each, and
    // finishes when its run has.
    void runsOfTwoKindsEndingTogetherWakeEachWaiterOnce()
    {
        HeldReload customers;
        HeldReload categories;
        DataChanges &changes = DataChanges::instance();
        changes.onChanged(DataChanges::Kind::customers, &customers, [&customers] { return customers.reload(); });
        changes.onChanged(DataChanges::Kind::categories, &categories, [&categories] { return categories.reload(); });
        int customersFinished = 0;
        int categoriesFinished = 0;
        detached(announceCounting(DataChanges::Kind::customers, &customersFinished), QStringLiteral("announce"));
        detached(announceCounting(DataChanges::Kind::customers, &customersFinished), QStringLiteral("announce"));
        detached(announceCounting(DataChanges::Kind::categories, &categoriesFinished), QStringLiteral("announce"));
        QCOMPARE(customers.runs, 1);
        QCOMPARE(categories.runs, 1);

        for (int round = 0; round < 3; ++round) {
            // Both held runs end in the same turn.
            emit customers.released();
            emit categories.released();
            QTest::qWait(0);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(customersFinished, 2);
        QTRY_COMPARE(categoriesFinished, 1);
        QCOMPARE(customers.runs, 2);
        QCOMPARE(categories.runs, 1);
        QVERIFY(!customers.running);
    }
};

QTEST_GUILESS_MAIN(TestDataChanges)
#include "test_data_changes.moc"
