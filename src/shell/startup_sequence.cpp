/*
 * Routes Qt's messages and uncaught exceptions to the shared logger, then brings up the services
 * one after another and picks the first page. Each step of run() is awaited before the next
 * begins, and an exception in one skips all that follow. firstRoute() comes last because it reads
 * the token and the mode that the earlier steps work with.
 */
#include "startup_sequence.h"

#include "app_initializer_service.h"
#include "dependency_injection.h"
#include "windows_tray_service.h"

#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"
#include "server/local_server_service.h"

#include <exception>

namespace {

// Null until installLogging() stores the handler it replaced, hence the check before it is called.
QtMessageHandler previousHandler = nullptr;

// Qt's warnings and errors (QML errors among them) reach the error log;
// debug and info lines stay on the console only.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const auto logger = Logger::shared();
    // Warnings and critical messages return here and never reach the previous handler. Fatal ones
    // are logged and then passed on like debug and info lines.
    switch (type) {
    case QtWarningMsg:
        logger->warning(QStringLiteral("Qt: ") + message);
        return;
    case QtCriticalMsg:
        logger->error(QStringLiteral("Error de interfaz"), message);
        return;
    case QtFatalMsg:
        logger->fatal(QStringLiteral("Platform Error"), message);
        break;
    default:
        break;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

void terminateHandler()
{
    Logger::shared()->fatal(QStringLiteral("Platform Error"),
                            Logger::describe(std::current_exception()));
    // A terminate handler must not return, so the process ends here once the exception is logged.
    std::abort();
}

} // namespace

void StartupSequence::installLogging()
{
    // A logger registered earlier stays in the container; the two handlers write to
    // Logger::shared() either way.
    if (!Container::isRegistered<Logger>())
        Container::put<Logger>(Logger::shared());
    previousHandler = qInstallMessageHandler(messageHandler);
    std::set_terminate(terminateHandler);
}

QString StartupSequence::firstRoute()
{
    // -1 stands for no stored mode, so a valid token without a chosen mode still gives "/sign-in".
    const qint64 mode = Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1);
    return JwtService::isTokenValid() && mode != -1 ? QStringLiteral("/splash") : QStringLiteral("/sign-in");
}

QCoro::Task<QString> StartupSequence::run()
{
    try {
        // Decision: the token is read synchronously everywhere, so the store
        // is loaded before anything can ask for it.
        auto credentials = CredentialStore::shared();
        if (!credentials->loaded())
            co_await credentials->load();
        InstallationSettings::instance()->applyToBackofficeAddress();

        co_await DependencyInjection::init();
        co_await WindowsTrayService::init();

        auto initializer = Container::put<AppInitializerService>(std::make_shared<AppInitializerService>());
        co_await initializer->initApp();

        auto preferences = Preferences::instance();
        // In mode 2 without a registered server the start is skipped, "isServerRunning" keeps its
        // stored value and the route is still worked out.
        if (preferences->getIntOr(QStringLiteral("selectedMode"), -1) == 2
            && Container::isRegistered<LocalServerService>()) {
            auto server = Container::find<LocalServerService>();
            co_await server->startServer();
            // The service's own state: a failed start is not stored as running.
            preferences->setBool(QStringLiteral("isServerRunning"), server->isRunning());
        }

        co_return firstRoute();
    } catch (...) {
        Logger::shared()->fatal(QStringLiteral("Error fatal en inicialización"), Logger::describeCurrentException());
    }
    co_return QStringLiteral("/sign-in");
}
