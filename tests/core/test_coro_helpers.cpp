/*
 * Tests the two coroutine helpers: withTimeout, which races a task against a limit, and detached,
 * which lets a task run unawaited and logs its failure. The small coroutines below succeed or fail
 * after a delay, and limited and outcome turn every ending into text that can be compared. A
 * shared flag tells a test when a task has ended after its caller stopped waiting. Each test
 * starts with its own root and no error log, so the whole log text can be checked.
 */
#include "core/app_paths.h"
#include "core/coro_helpers.h"
#include "core/logger.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "log_text.h"

#include <memory>

using namespace std::chrono_literals;

using TestSupport::logText;

namespace {

// A type of its own, so that outcome can tell the original exception from a copy cut down to its
// base class.
class PrinterOffline : public std::runtime_error
{
public:
    PrinterOffline() : std::runtime_error("impresora desconectada") {}
};

// The flag is shared because the task may go on after its caller has given up; the coroutine holds
// its own reference until it ends.
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> finished = nullptr)
{
    co_await QCoro::sleepFor(delay);
    if (finished)
        *finished = true;
    co_return value;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds delay, std::shared_ptr<bool> finished = nullptr)
{
    co_await QCoro::sleepFor(delay);
    if (finished)
        *finished = true;
    throw PrinterOffline();
}

// Never suspends, so the task is already finished when the caller receives it.
QCoro::Task<QString> immediately()
{
    co_return QStringLiteral("ya");
}

// What a caller in product code does: waits with a limit and handles it.
QCoro::Task<QString> limited(QCoro::Task<int> task, std::chrono::milliseconds limit)
{
    try {
        const int value = co_await withTimeout(std::move(task), limit);
        co_return QString::number(value);
    } catch (const TimeoutException &e) {
        // TimeoutException is itself a std::exception, so this handler must come before the
        // general one or the limit would never be reported.
        co_return QStringLiteral("timeout %1").arg(e.limit().count());
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

// QCoro::waitFor loses exceptions: tests wait on this instead, which
// names the outcome.
template<typename T>
QCoro::Task<QString> outcome(QCoro::Task<T> task)
{
    try {
        co_await task;
        co_return QStringLiteral("ok");
    } catch (const TimeoutException &) {
        co_return QStringLiteral("TimeoutException");
    } catch (const PrinterOffline &) {
        co_return QStringLiteral("PrinterOffline");
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

} // namespace

class TestCoroHelpers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

private slots:
    void init()
    {
        AppPaths::setRoot(m_root.path());
        // The root has to be set first: the log path is derived from it, and in the other order
        // this would delete a log outside the temporary folder.
        QFile::remove(AppPaths::errorLogFile());
        Logger::shared()->setConsoleEnabled(false);
    }

    void cleanup()
    {
        Logger::shared()->setConsoleEnabled(true);
        AppPaths::resetRoot();
    }

    void taskWithinTheLimitGivesItsValue()
    {
        QCOMPARE(QCoro::waitFor(limited(valueAfter(10ms, 42), 2000ms)), QStringLiteral("42"));
        // A task that finished before the race started.
        QCOMPARE(QCoro::waitFor(withTimeout(immediately(), 10ms)), QStringLiteral("ya"));
        // Task<void>.
        QCOMPARE(QCoro::waitFor(outcome(withTimeout(QCoro::sleepFor(5ms), 2000ms))), QStringLiteral("ok"));
    }

    void taskFailureWithinTheLimitIsRethrownAsItself()
    {
        QCOMPARE(QCoro::waitFor(outcome(withTimeout(failAfter(5ms), 2000ms))), QStringLiteral("PrinterOffline"));
    }

    void timerWinsAndTheTaskFinishesHarmlesslyLater()
    {
        auto finished = std::make_shared<bool>(false);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(limited(valueAfter(300ms, 1, finished), 30ms)), QStringLiteral("timeout 30"));
        // The task needs 300 ms and the limit is 30 ms, so an end before 250 ms shows that the
        // wait stopped at the limit.
        QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!*finished);

        // The task keeps running; its late value is dropped without harm.
        QTRY_VERIFY_WITH_TIMEOUT(*finished, 2000);

        // A late failure is dropped as well: not rethrown, not logged.
        auto failed = std::make_shared<bool>(false);
        QCOMPARE(QCoro::waitFor(outcome(withTimeout(failAfter(100ms, failed), 10ms))),
                 QStringLiteral("TimeoutException"));
        QTRY_VERIFY_WITH_TIMEOUT(*failed, 2000);
        // The flag is set just before the throw, so the event loop gets a little longer for a
        // wrongly logged failure to show up.
        QCoro::waitFor(QCoro::sleepFor(20ms));
        QCOMPARE(logText(), QString());
    }

    void timeoutIsARuntimeErrorWithASpanishMessage()
    {
        const TimeoutException e(10000ms);
        // Binding to the base class makes the compiler check the inheritance that callers catching
        // std::runtime_error depend on.
        const std::runtime_error &base = e;
        QCOMPARE(QString::fromUtf8(base.what()), QStringLiteral("Tiempo de espera agotado (10000 ms)"));
    }

    void detachedFailureIsLogged()
    {
        detached(failAfter(5ms), QStringLiteral("Error al reconectar la impresora en segundo plano"));
        QCOMPARE(logText(), QString()); // not yet: the task is still waiting
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("ERROR: Error al reconectar la impresora en segundo plano"), 2000);
        QVERIFY(logText().contains("    impresora desconectada\n"));
    }

    void detachedSynchronousFailureAndValueTasks()
    {
        auto throwsAtOnce = []() -> QCoro::Task<int> {
            throw std::runtime_error("sin red");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // be thrown by the call itself, before detached received a task.
            co_return 0;
        };
        detached(throwsAtOnce(), QStringLiteral("Sincronización en segundo plano"));
        // No waiting is needed: the task has failed before detached is called, and the failure is
        // logged before it returns.
        QVERIFY(logText().contains("ERROR: Sincronización en segundo plano"));
        QVERIFY(logText().contains("    sin red\n"));

        // Clears what the first half logged, so that the last comparison sees only the task that
        // succeeds.
        QFile::remove(AppPaths::errorLogFile());
        auto finished = std::make_shared<bool>(false);
        detached(valueAfter(5ms, 3, finished), QStringLiteral("no debe aparecer"));
        QTRY_VERIFY_WITH_TIMEOUT(*finished, 2000);
        QCOMPARE(logText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestCoroHelpers)
#include "test_coro_helpers.moc"
