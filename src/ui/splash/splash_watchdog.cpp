#include "splash_watchdog.h"

#include "splash_controller.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"

#include <QCoroTimer>
#include <QPointer>

SplashWatchdog::SplashWatchdog(SplashController &screen, std::shared_ptr<Logger> logger)
    : QObject(&screen), m_screen(screen), m_logger(std::move(logger))
{
    m_watchdog.setSingleShot(true);
    m_stuckAtZero.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this,
            [this] { detached(handleStuckSplash(), QStringLiteral("SPLASH: Falló la recuperación de emergencia: ")); });
    connect(&m_stuckAtZero, &QTimer::timeout, this, &SplashWatchdog::onStuckAtZero);
    // Every new progress value re-arms a running watchdog; a value above
    // zero ends the slow-start hint's timer.
    connect(&screen, &SplashController::progressChanged, this, [this] {
        reset();
        if (m_screen.progress() > 0)
            m_stuckAtZero.stop();
    });
}

void SplashWatchdog::start()
{
    cancel();
    if (!m_screen.shouldInitialize())
        m_watchdog.start(m_screen.timings().watchdog);
}

void SplashWatchdog::cancel()
{
    m_watchdog.stop();
}

void SplashWatchdog::reset()
{
    if (m_watchdog.isActive())
        m_watchdog.start(m_screen.timings().watchdog);
}

void SplashWatchdog::startStuckAtZeroTimer()
{
    m_stuckAtZero.start(m_screen.timings().stuckAtZero);
}

void SplashWatchdog::cancelTimers()
{
    cancel();
    m_stuckAtZero.stop();
}

void SplashWatchdog::onStuckAtZero()
{
    if (m_screen.progress() != 0.0 || m_screen.hasError() || m_screen.isCompleted())
        return;
    m_screen.setStatusMessage(
        m_screen.shouldInitialize()
            ? QStringLiteral("Esta es su primera sincronización.\nPuede tardar varios minutos dependiendo de "
                             "su red.\nPor favor, NO CERRAR la aplicación.")
            : QStringLiteral("La conexión parece lenta...\nPor favor espere, no cierre la app."));
}

// The start-up stayed stuck: the session ends and the user signs in again.
// Only the session goes (the token, the signed-in user and the re-login
// credentials): parked carts, the printer, the branch and the device's
// settings stay.
QCoro::Task<void> SplashWatchdog::handleStuckSplash()
{
    if (m_screen.shouldInitialize())
        co_return;
    m_logger->error(
        QStringLiteral("SPLASH: Bloqueo detectado (Timeout de 3 min). Ejecutando recuperación de emergencia."));
    if (m_screen.hasError())
        co_return;
    QPointer<SplashWatchdog> self(this);
    const SplashController::Timings timings = m_screen.timings();
    try {
        JwtService::clearToken();
        CredentialStore::shared()->clearSession();
        Preferences::instance()->remove(QStringLiteral("remoteUserId"));
    } catch (...) {
        m_logger->error(QStringLiteral("SPLASH: Falló la recuperación de emergencia: "),
                        Logger::describeCurrentException());
        co_return;
    }
    co_await QCoro::sleepFor(timings.recoverySnackbar);
    // The snackbar service drops the message when another one is showing.
    detached(showCustomSnackbar(QStringLiteral("La aplicación tardó demasiado. Se restablecerá la sesión."),
                                SnackbarType::error),
             QStringLiteral("SPLASH: Falló la recuperación de emergencia: "));
    co_await QCoro::sleepFor(timings.recoveryNavigation);
    if (!self)
        co_return;
    Router::current().offAllNamed(QStringLiteral("/sign-in"));
}
