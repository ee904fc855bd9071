/*
 * Polls the initializer service for a ready base URL, with pauses between looks, and reports
 * through the screen's messages. The screen can be destroyed during a wait, and this object is its
 * child, so both coroutines test a QPointer before they touch members again. The attempt count
 * outlives a call of find(), so a new full search needs resetAttempts() first.
 */
#include "splash_server_search.h"

#include "splash_controller.h"

#include "shell/app_initializer_service.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"

#include "core/preferences.h"
#include "core/property_update.h"
#include "core/router.h"

#include <QCoroTimer>
#include <QPointer>

SplashServerSearch::SplashServerSearch(SplashController &screen, std::shared_ptr<AppInitializerService> initializer)
    : QObject(&screen), m_screen(screen), m_initializer(std::move(initializer))
{
}

void SplashServerSearch::setAttempts(int attempts)
{
    updateProperty(this, m_attempts, attempts, &SplashServerSearch::attemptsChanged);
}

QCoro::Task<bool> SplashServerSearch::find()
{
    QPointer<SplashServerSearch> self(this);
    const SplashController::Timings timings = m_screen.timings();
    const int maxAttempts = SplashController::MaxConnectionAttempts;
    m_screen.setStatusMessage(QStringLiteral("Modo cliente. Buscando servidor local..."));
    bool found = false;
    // A count already at the maximum skips the loop and goes straight to the failure. With a
    // maximum of 3, the looks are numbered 1, 2 and 3, and the pause between attempts follows only
    // the first two.
    while (m_attempts < maxAttempts) {
        const int attempt = m_attempts + 1;
        setAttempts(attempt);
        if (attempt > 1)
            m_screen.setStatusMessage(
                QStringLiteral("Intentando conectar al servidor... (Intento %1/%2)").arg(attempt).arg(maxAttempts));
        co_await QCoro::sleepFor(timings.clientCheck);
        if (!self)
            co_return false;
        if (m_initializer && m_initializer->baseUrlReady()) {
            found = true;
            break;
        }
        if (m_attempts < maxAttempts) {
            co_await QCoro::sleepFor(timings.clientBetweenAttempts);
            if (!self)
                co_return false;
        }
    }

    if (!found) {
        m_screen.showFailure(QStringLiteral("No se pudo encontrar el servidor local."), true);
        co_await QCoro::sleepFor(timings.clientGiveUp);
        if (self)
            Router::current().offNamed(QStringLiteral("/sign-in"));
        co_return false;
    }

    // Reached only when the server was found, so a failed search leaves the saved mode and user as
    // they were.
    const QString userId = JwtService::userIdFromToken(CredentialStore::shared()->token());
    auto prefs = Preferences::instance();
    prefs->setInt(QStringLiteral("selectedMode"), 1);
    prefs->setString(QStringLiteral("remoteUserId"), userId);
    co_await m_screen.showDone(QStringLiteral("Conectado al servidor local."), timings.clientConnected);
    // The screen can also go away while the success is shown; the caller then gets false.
    co_return bool(self);
}

QCoro::Task<bool> SplashServerSearch::reconnect()
{
    QPointer<SplashServerSearch> self(this);
    m_screen.setHasError(false);
    m_screen.setShowServerHint(false);
    m_screen.setStatusMessage(QStringLiteral("Conectando al servidor seleccionado..."));
    // The service reads the server just stored and logs its own failures.
    bool connected = false;
    // The local copy keeps the service alive until the call ends, even when this object is
    // destroyed meanwhile. Without a service, connected stays false and the failure is shown.
    if (const auto initializer = m_initializer)
        connected = co_await initializer->reconnectToServer();
    if (!self)
        co_return false;
    if (!connected) {
        m_screen.showFailure(QStringLiteral("No se pudo conectar al servidor seleccionado."), true);
        co_return false;
    }
    co_await m_screen.showDone(QStringLiteral("¡Conectado al servidor local!"), m_screen.timings().reconnected);
    co_return bool(self);
}
