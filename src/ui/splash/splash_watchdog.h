#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <memory>

class Logger;
class SplashController;

// The start-up screen's two timers: the watchdog, re-armed at every change
// of progress, that ends a start-up stuck for three minutes (only the
// session goes, the user signs in again), and the slow-start timer that
// explains a progress staying at zero. The waits are the screen's Timings.
class SplashWatchdog : public QObject
{
    Q_OBJECT

public:
    SplashWatchdog(SplashController &screen, std::shared_ptr<Logger> logger);

    // Arms the watchdog (not on a first start, which may take long).
    void start();
    void cancel();
    // Restarts a running watchdog.
    void reset();
    void startStuckAtZeroTimer();
    // Cancels both timers.
    void cancelTimers();

    bool isWatchdogActive() const { return m_watchdog.isActive(); }
    bool isStuckTimerActive() const { return m_stuckAtZero.isActive(); }

private:
    void onStuckAtZero();
    QCoro::Task<void> handleStuckSplash();

    SplashController &m_screen;
    std::shared_ptr<Logger> m_logger;
    QTimer m_watchdog;
    QTimer m_stuckAtZero;
};
