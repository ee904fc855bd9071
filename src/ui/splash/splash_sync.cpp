/*
 * Runs the synchronisation in three layers: runOnce() does the work and lets exceptions out,
 * tryOnce() turns an exception into a returned text, and runWithRetry() decides on a second
 * attempt. find() has to come first; without a service the run is only a short pause that counts
 * as success.
 */
#include "splash_sync.h"

#include "splash_controller.h"
#include "splash_watchdog.h"

#include "core/container.h"
#include "core/logger.h"
#include "remote/sync_service.h"

#include <QCoroTimer>
#include <QPointer>

SplashSync::SplashSync(SplashController &screen, SplashWatchdog &watchdog, std::shared_ptr<Logger> logger)
    : QObject(&screen), m_screen(screen), m_watchdog(watchdog), m_logger(std::move(logger))
{
}

SplashSync::~SplashSync()
{
    if (m_progress)
        disconnect(m_progress);
}

void SplashSync::find()
{
    try {
        m_sync = Container::find<SyncService>();
    } catch (...) {
        m_logger->error(QStringLiteral("SPLASH: No se pudo obtener SyncService: "),
                        Logger::describeCurrentException());
        m_sync.reset();
        return;
    }
    // A repeated call would otherwise leave two connections, and a progress signal would be
    // handled twice.
    if (m_progress)
        disconnect(m_progress);
    m_progress = connect(m_sync.get(), &SyncService::progressChanged, this,
                         [this](double progress) { m_screen.setProgress(progress); });
}

QCoro::Task<bool> SplashSync::runWithRetry()
{
    QPointer<SplashSync> self(this);
    for (int attempt = 1;; ++attempt) {
        const std::optional<QString> failure = co_await tryOnce();
        // Has to come before the failure test: runOnce() also ends without an exception when this
        // object is gone, which would otherwise read as success.
        if (!self)
            co_return false;
        if (!failure)
            co_return true;
        if (attempt == 2) {
            m_logger->error(QStringLiteral("SPLASH: Falló el reintento de sincronización: "), *failure);
            break;
        }
        m_logger->warning(QStringLiteral("SPLASH: Primera falla en sync. Reintentando en 3 segundos..."), *failure);
        m_screen.setStatusMessage(QStringLiteral("La conexión es inestable. Reintentando..."));
        co_await QCoro::sleepFor(m_screen.timings().syncRetry);
        if (!self)
            co_return false;
        // Gives the second attempt a full wait; a watchdog that is not running stays off.
        m_watchdog.reset();
    }
    m_screen.showFailure(QStringLiteral("No se pudo sincronizar.\nVerifique su internet y reintente."));
    co_return false;
}

QCoro::Task<std::optional<QString>> SplashSync::tryOnce()
{
    std::optional<QString> failure;
    // C++ does not allow co_await inside a catch handler, so the error leaves as a value and the
    // caller can pause before it retries.
    try {
        co_await runOnce();
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    co_return failure;
}

QCoro::Task<void> SplashSync::runOnce()
{
    QPointer<SplashSync> self(this);
    if (!m_sync) {
        m_screen.setStatusMessage(QStringLiteral("Iniciando aplicación..."));
        co_await QCoro::sleepFor(m_screen.timings().beforeNavigation);
        co_return;
    }
    auto sync = m_sync;
    m_screen.setStatusMessage(QStringLiteral("Sincronizando con su backoffice..."));
    m_watchdog.startStuckAtZeroTimer();
    const bool downloaded = co_await sync->performInitialSync();
    if (!self)
        co_return;
    // False is not a failure here: the background synchronisation runs instead, and the status
    // text changes only if no progress has been shown yet.
    if (!downloaded) {
        if (m_screen.progress() == 0.0)
            m_screen.setStatusMessage(QStringLiteral("Buscando cambios pendientes..."));
        SyncService::Options options;
        options.fullSync = m_screen.shouldInitialize();
        co_await sync->startFullBackgroundSync(options);
    }
}
