/*
 * Gets the local server service from the container and starts it while the screen shows the state.
 * registerService() has to run before start(), which returns at once when no service was obtained.
 * Errors from both steps are logged and not passed on, so the start-up continues either way.
 */
#include "splash_local_server.h"

#include "splash_controller.h"

#include "core/container.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "server/local_server_service.h"

#include <QCoroTimer>
#include <QPointer>

SplashLocalServer::SplashLocalServer(SplashController &screen, std::shared_ptr<Logger> logger)
    : QObject(&screen), m_screen(screen), m_logger(std::move(logger))
{
}

void SplashLocalServer::registerService()
{
    try {
        if (!Container::isRegistered<LocalServerService>())
            Container::put(std::make_shared<LocalServerService>());
        m_server = Container::find<LocalServerService>();
    } catch (...) {
        m_logger->error(QStringLiteral("SPLASH: Error al registrar LocalServerService: "),
                        Logger::describeCurrentException());
    }
}

QCoro::Task<void> SplashLocalServer::start()
{
    if (!m_server)
        co_return;
    QPointer<SplashLocalServer> self(this);
    auto server = m_server;
    auto prefs = Preferences::instance();
    const QString runningKey = QStringLiteral("isServerRunning");
    if (server->isRunning()) {
        prefs->setBool(runningKey, true);
        co_return;
    }
    m_screen.setStatusMessage(QStringLiteral("Iniciando servidor local..."));
    try {
        co_await server->startServer();
    } catch (...) {
        // This object may have been destroyed during the wait, and self is tested only below, so
        // the shared logger is used instead of m_logger.
        Logger::shared()->error(QStringLiteral("SPLASH: Error al iniciar el servidor local: "),
                                Logger::describeCurrentException());
    }
    if (!self)
        co_return;
    // Asks the service instead of relying on the absence of an exception: a startServer() that
    // returns without a running server also counts as failed.
    const bool running = server->isRunning();
    prefs->setBool(runningKey, running);
    if (!running) {
        m_logger->error(QStringLiteral("SPLASH: El servidor local no se pudo iniciar."));
        m_screen.setStatusMessage(QStringLiteral("No se pudo iniciar el servidor local."));
    }
    co_await QCoro::sleepFor(m_screen.timings().afterServerStart);
}
