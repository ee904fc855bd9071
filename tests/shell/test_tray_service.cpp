// The tray: which left clicks open the window (an injected clock), the
// hint tooltip and its return, the menu, and the close button with and
// without a tray on the desktop (the desktop's answer is injected: the
// offscreen platform has no tray).

#include "ui_messages_double.h"

#include "core/date_time.h"
#include "shell/windows_tray_service.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <memory>

// WindowsTrayService is a singleton with static hooks, so init() resets it for each test and
// installs replacements for the outside world: the desktop's tray answer, the process exit and the
// message boxes, next to a clock driven by m_nowUs. The tests then act as the desktop would, by
// clicks, menu actions and window closes.
class TestTrayService : public QObject
{
    Q_OBJECT

private:
    // Microseconds, as the injected clock needs them; useClockAt() takes milliseconds, so 1300
    // becomes 1300000.
    qint64 m_nowUs = 0;
    QList<int> m_exits;
    bool m_trayAvailable = true;
    UiMessagesDouble m_messages;

    void useClockAt(qint64 ms) { m_nowUs = ms * 1000; }

    void installPlatform()
    {
        // Both hooks use members at call time. A test can therefore clear m_trayAvailable after
        // init(), and an exit merely records its code while the test goes on.
        WindowsTrayService::setPlatform({[this] { return m_trayAvailable; }, [this](int code) { m_exits << code; }});
        WindowsTrayService::Timings timings;
        timings.hint = std::chrono::milliseconds(5);
        WindowsTrayService::setTimings(timings);
    }

    std::unique_ptr<QWindow> shownWindow()
    {
        auto window = std::make_unique<QWindow>();
        window->resize(400, 300);
        window->show();
        return window;
    }

private slots:
    void initTestCase()
    {
        DateTime::setClock([this] { return DateTime::fromMicrosecondsSinceEpoch(m_nowUs, false); });
        UiMessages::setCurrent(&m_messages);
    }

    // The clock lambda and the message pointer both refer to this object, so they are withdrawn
    // while it still exists.
    void cleanupTestCase()
    {
        DateTime::resetClock();
        UiMessages::setCurrent(nullptr);
    }

    void init()
    {
        WindowsTrayService::resetForTests();
        m_exits.clear();
        m_trayAvailable = true;
        m_messages = UiMessagesDouble();
        installPlatform();
    }

    // `opens[i]` is the answer expected for click i. The limit is exclusive: a gap of 499 ms opens
    // the window, 500 ms does not. In the row with the clock set back the gap is 4000 - 5000 =
    // -1000, which is below 500 but must not count as quick.
    void clickRule_data()
    {
        QTest::addColumn<QList<int>>("clickTimesMs");
        QTest::addColumn<QList<bool>>("opens");
        QTest::newRow("single click") << QList<int>{1000} << QList<bool>{false};
        QTest::newRow("300 ms apart") << QList<int>{1000, 1300} << QList<bool>{false, true};
        QTest::newRow("600 ms apart") << QList<int>{1000, 1600} << QList<bool>{false, false};
        QTest::newRow("499 ms apart") << QList<int>{1000, 1499} << QList<bool>{false, true};
        QTest::newRow("500 ms apart") << QList<int>{1000, 1500} << QList<bool>{false, false};
        // Every click counts as the previous one, the opening one included.
        QTest::newRow("three quick clicks") << QList<int>{1000, 1200, 1400} << QList<bool>{false, true, true};
        QTest::newRow("clock went back") << QList<int>{5000, 4000} << QList<bool>{false, false};
    }

    void clickRule()
    {
        QFETCH(QList<int>, clickTimesMs);
        QFETCH(QList<bool>, opens);
        // A new rule per row, so the first click has no predecessor and cannot open.
        TrayClickRule rule;
        for (int i = 0; i < clickTimesMs.size(); ++i) {
            useClockAt(clickTimesMs[i]);
            QCOMPARE(rule.leftClick() == TrayClickRule::Action::OpenApp, opens[i]);
        }
    }

    void singleClickShowsTheHintThenTheTitle()
    {
        QCOMPARE(initTray(), true);
        auto &tray = WindowsTrayService::instance();
        QSignalSpy tips(&tray, &WindowsTrayService::toolTipChanged);
        useClockAt(1000);
        tray.handleTrayClick();
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Doble click para abrir la aplicación"));
        // The hint is already showing here; wait() needs a further emission, which is the title
        // coming back after the 5 ms set in installPlatform().
        QVERIFY(tips.wait(1000));
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Zorvane Point of Sale"));
    }

    void doubleClickOpensAHiddenOrMinimisedWindow()
    {
        QVERIFY(initTray());
        auto &tray = WindowsTrayService::instance();
        auto window = shownWindow();
        WindowsTrayService::attachWindow(window.get());
        window->hide();
        useClockAt(1000);
        tray.handleTrayClick();
        QVERIFY(!window->isVisible());
        useClockAt(1300);
        tray.handleTrayClick();
        QVERIFY(window->isVisible());

        window->setWindowStates(Qt::WindowMinimized);
        tray.openApp();
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
    }

    // The window is attached before init() here and after it in
    // doubleClickOpensAHiddenOrMinimisedWindow(); both orders must work, and repeating either call
    // must not add a second close listener.
    void initTwiceMakesOneTrayAndOneCloseListener()
    {
        auto window = shownWindow();
        WindowsTrayService::attachWindow(window.get());
        QVERIFY(initTray());
        auto &tray = WindowsTrayService::instance();
        QSystemTrayIcon *first = tray.trayIcon();
        QVERIFY(first);
        QVERIFY(initTray());
        QCOMPARE(tray.trayIcon(), first);
        QCOMPARE(tray.closeListenerCount(), 1);
        WindowsTrayService::attachWindow(window.get());
        QCOMPARE(tray.closeListenerCount(), 1);
        QVERIFY(!first->icon().isNull());
        QVERIFY(first->toolTip().isEmpty());
    }

    void menuOpensAndQuits()
    {
        QVERIFY(initTray());
        auto &tray = WindowsTrayService::instance();
        const QList<QAction *> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Abrir"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Salir"));
        QVERIFY(actions[0]->isEnabled() && actions[1]->isEnabled());
        auto window = shownWindow();
        WindowsTrayService::attachWindow(window.get());
        window->hide();
        actions[0]->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(m_exits.isEmpty());
        actions[1]->trigger();
        QCOMPARE(m_exits, QList<int>{0});
    }

    void closeWithTrayAsksAndNoKeepsTheWindow()
    {
        auto window = shownWindow();
        WindowsTrayService::attachWindow(window.get());
        QVERIFY(initTray());
        window->setWindowStates(Qt::WindowMinimized);
        m_messages.confirmAnswers = {false};
        // close() returns false because the close event was refused. The window was minimised
        // first, to show that asking also brings it back to view.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
        QCOMPARE(m_messages.confirms.size(), 1);
        QCOMPARE(m_messages.confirms[0].title, QStringLiteral("Confirmación"));
        QCOMPARE(m_messages.confirms[0].message, QStringLiteral("¿Desea cerrar la aplicación?"));
        QCOMPARE(m_messages.confirms[0].confirmText, QStringLiteral("Sí"));
        QCOMPARE(m_messages.confirms[0].cancelText, QStringLiteral("No"));
        QVERIFY(m_exits.isEmpty());
    }

    void closeWithTrayAndYesEndsTheApplication()
    {
        auto window = shownWindow();
        WindowsTrayService::attachWindow(window.get());
        QVERIFY(initTray());
        m_messages.confirmAnswers = {true};
        // Still false after a yes: the application ends through the exit hook with code 0, and the
        // window's own close is refused either way.
        QVERIFY(!window->close());
        QCOMPARE(m_exits, QList<int>{0});
    }

    void closeWithoutTrayClosesTheWindow()
    {
        // Set before initTray(). Initialisation still counts as done without a tray, but closing
        // then takes the ordinary path with no question.
        m_trayAvailable = false;
        auto window = shownWindow();
        WindowsTrayService::attachWindow(window.get());
        QVERIFY(initTray());
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(m_messages.confirms.isEmpty());
        QVERIFY(m_exits.isEmpty());
    }

private:
    // Under plain `private`, not `private slots`, so Qt Test does not run it as a test. waitFor()
    // blocks until the coroutine is done.
    static bool initTray()
    {
        QCoro::waitFor(WindowsTrayService::init());
        return WindowsTrayService::isInitialized();
    }
};

// Needs a full application object, because the tray's QMenu is a widget.
QTEST_MAIN(TestTrayService)
#include "test_tray_service.moc"
