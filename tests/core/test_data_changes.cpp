// The announcer of changed data: announcements of a kind whose reloads are
// running, or that come within the interval after a run started, are served
// together by one run at the end of the interval, each finishing when that
// run has; an announcement after a quiet interval starts a run of its own.
// The pacing reads a clock the tests move by hand.

#include "core/coro_helpers.h"
#include "core/data_changes.h"

#include <QCoroSignal>
#include <QScopeGuard>
#include <QTest>

#include <map>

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

// A clock that moves only when the test moves it; its timers fire then.
class HandClock : public DataChanges::Clock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> call) override
    {
        m_timers.emplace(m_now + delay, Timer{QPointer<QObject>(context), std::move(call)});
    }
    // Moves the time on by `step`, firing the timers due on the way in the
    // order they are due.
    void advance(std::chrono::milliseconds step)
    {
        const std::chrono::milliseconds until = m_now + step;
        while (!m_timers.empty() && m_timers.begin()->first <= until) {
            auto due = m_timers.extract(m_timers.begin());
            m_now = due.key();
            if (due.mapped().context)
                due.mapped().call();
        }
        m_now = until;
    }

private:
    struct Timer {
        QPointer<QObject> context;
        std::function<void()> call;
    };
    std::chrono::milliseconds m_now{100000};
    std::multimap<std::chrono::milliseconds, Timer> m_timers;
};

namespace {

using std::chrono::milliseconds;

QCoro::Task<void> announceCounting(DataChanges::Kind kind, int *finished)
{
    co_await DataChanges::instance().changed(kind);
    ++*finished;
}

// Announces that `value` was written; on finishing, notes whether the
// screen showed it (or a later value) by then.
QCoro::Task<void> announceWritten(DataChanges::Kind kind, int value, const int *shown, int *finished, int *stale)
{
    co_await DataChanges::instance().changed(kind);
    ++*finished;
    if (*shown < value)
        ++*stale;
}

} // namespace

class TestDataChanges : public QObject
{
    Q_OBJECT

    std::shared_ptr<HandClock> m_clock;

private slots:
    void init()
    {
        m_clock = std::make_shared<HandClock>();
        DataChanges::instance().setClock(m_clock);
        QCOMPARE(DataChanges::instance().reloadInterval(), milliseconds(1000));
    }
    void cleanup() { DataChanges::instance().setClock(nullptr); }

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

        // The first run ends: its announcement finishes; one run serves the
        // burst, once a second has passed since the first started.
        emit screen.released();
        QTRY_COMPARE(finished, 1);
        m_clock->advance(milliseconds(999));
        QCOMPARE(screen.runs, 1);
        m_clock->advance(milliseconds(1));
        QCOMPARE(screen.runs, 2);
        QVERIFY(screen.running);
        emit screen.released();
        QTRY_COMPARE(finished, 4);
        QCOMPARE(screen.runs, 2);
        QVERIFY(!screen.running);

        // A quiet second: the next announcement runs at once.
        m_clock->advance(milliseconds(1000));
        announce();
        QCOMPARE(screen.runs, 3);
        emit screen.released();
        QTRY_COMPARE(finished, 5);
    }

    // Announcements every `gap` for a while: the reloads start at least a
    // second apart, a first one after a quiet second at once, and the last
    // value written is on screen within a second of its announcement; no
    // announcement finishes before the screen shows what it announced.
    void aStreamOfAnnouncementsReloadsAtMostOnceASecond_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maxRuns");
        QTest::newRow("till sales 100 ms apart") << 100 << 100 << 11;
        QTest::newRow("till sales 300 ms apart") << 300 << 40 << 13;
        QTest::newRow("just under a second apart") << 999 << 5 << 5;
        QTest::newRow("quiet seconds between") << 1500 << 5 << 5;
    }
    void aStreamOfAnnouncementsReloadsAtMostOnceASecond()
    {
        QFETCH(int, gap);
        QFETCH(int, count);
        QFETCH(int, maxRuns);
        QObject screen;
        int written = 0;
        int shown = 0;
        QList<milliseconds> starts;
        DataChanges::instance().onChanged(DataChanges::Kind::items, &screen, [&]() -> QCoro::Task<void> {
            starts.append(m_clock->now());
            shown = written;
            co_return;
        });
        int finished = 0;
        int stale = 0;
        milliseconds lastAnnounced{};
        for (int value = 1; value <= count; ++value) {
            written = value;
            lastAnnounced = m_clock->now();
            detached(announceWritten(DataChanges::Kind::items, value, &shown, &finished, &stale),
                     QStringLiteral("announce"));
            if (value == 1)
                QCOMPARE(starts.size(), 1); // after quiet: at once
            m_clock->advance(milliseconds(gap));
        }
        m_clock->advance(milliseconds(1000));

        QCOMPARE(shown, count);
        QVERIFY2(starts.last() <= lastAnnounced + milliseconds(1000), "the last value came late");
        for (int i = 1; i < starts.size(); ++i)
            QVERIFY2(starts.at(i) - starts.at(i - 1) >= milliseconds(1000), "two runs within a second");
        QVERIFY2(starts.size() <= maxRuns, qPrintable(QString::number(starts.size()) + " runs"));
        QTRY_COMPARE(finished, count);
        QCOMPARE(stale, 0);
        // Nothing more runs once served.
        m_clock->advance(milliseconds(5000));
        QCOMPARE(shown, count);
        QVERIFY(starts.last() <= lastAnnounced + milliseconds(1000));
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
        m_clock->advance(milliseconds(1000));
        QTRY_COMPARE(finished, 2);
        QCOMPARE(stuck.runs, 2);
        QCOMPARE(nextRuns, 2);

        announce();
        m_clock->advance(milliseconds(1000));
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
        // The second customers' run is due as soon as the first ends.
        m_clock->advance(milliseconds(1000));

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
