#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Logger;
class SplashController;
class SplashWatchdog;
class SyncService;

// The start-up screen's synchronisation (modes 0 and 2): the first download
// or the regular one, with its progress on screen, retried once after a
// failure; the screen shows the failure when the retry fails too.
class SplashSync : public QObject
{
    Q_OBJECT

public:
    SplashSync(SplashController &screen, SplashWatchdog &watchdog, std::shared_ptr<Logger> logger);
    ~SplashSync() override;

    // Follows the registered synchronisation service; its progress becomes
    // the screen's.
    void find();
    bool available() const { return m_sync != nullptr; }

    // True when it went through (the screen goes on to its first route),
    // false when it failed twice (the failure is shown) or the screen left.
    QCoro::Task<bool> runWithRetry();

private:
    // runOnce once: what it threw, or none when it went through.
    QCoro::Task<std::optional<QString>> tryOnce();
    // Throws what the synchronisation throws (the retry above decides).
    QCoro::Task<void> runOnce();

    SplashController &m_screen;
    SplashWatchdog &m_watchdog;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<SyncService> m_sync;
    QMetaObject::Connection m_progress;
};
