#pragma once

// The start-up screen's side of the Qt Quick Test runner: the QML singleton
// `SplashSupport` (import PosTest.Splash) opens "/splash" through a real
// Router and a real SplashController in a temporary application folder, and
// tells where navigation went.

#include "ui/splash/splash_binding.h"
#include "ui/splash/splash_controller.h"

#include "shell/app_initializer_service.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "server/service_discovery_service.h"
#include "shell/update_service.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "app_root.h"
#include "memory_credentials.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

class SplashTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)

public:
    using QObject::QObject;
    ~SplashTestSupport() override { reset(); }

    QString currentRoute() const { return m_router ? m_router->currentRoute() : QString(); }

    // A first start offline in mode 0: it ends failed, waiting for
    // "Reintentar" (which then opens the branch list).
    Q_INVOKABLE QObject *failedFirstStart()
    {
        prepare(0);
        m_router->offAllNamed(QStringLiteral("/splash"), {{QStringLiteral("shouldInitialize"), true}});
        auto *controller = Container::find<SplashController>().get();
        controller->start();
        return controller;
    }

    // Client mode: still looking for the shop server when `giveUp` is false,
    // else failed with the server hint (and staying on the screen). The
    // sequence is left for the screen to start.
    Q_INVOKABLE QObject *clientStart(bool giveUp)
    {
        prepare(1, giveUp);
        m_router->offAllNamed(QStringLiteral("/splash"));
        return Container::find<SplashController>().get();
    }

    // The stored "last_known_server"; empty when none.
    Q_INVOKABLE QString lastKnownServer() const
    {
        return Preferences::instance()->getStringOr(QStringLiteral("last_known_server"), QString());
    }

    Q_INVOKABLE void setProgress(QObject *controller, double progress)
    {
        if (auto *splash = qobject_cast<SplashController *>(controller))
            splash->setProgress(progress);
    }

    // A state the sequence passes through faster than a picture is taken
    // (the gallery): the message, the progress and the check mark, through
    // the controller's own setters.
    Q_INVOKABLE void show(QObject *controller, const QString &message, double progress, bool completed)
    {
        if (auto *splash = qobject_cast<SplashController *>(controller)) {
            splash->setStatusMessage(message);
            splash->setProgress(progress);
            splash->setIsCompleted(completed);
        }
    }

    Q_INVOKABLE void reset()
    {
        if (m_router) {
            Router::setCurrent(nullptr);
            m_router.reset();
        }
        Container::reset();
        if (m_dir) {
            CredentialStore::setShared(nullptr);
            TestSupport::restoreAppRoot(m_previousRoot);
            m_dir.reset();
        }
    }

signals:
    void currentRouteChanged();

private:
    void prepare(int mode, bool giveUp = false)
    {
        reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_previousRoot = TestSupport::moveAppRoot(m_dir->path());
        Logger::shared()->setConsoleEnabled(false);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        InstallationSettings::instance()->setDiscoveryRange(QStringLiteral("127.0.0.1"));
        InstallationSettings::instance()->setDiscoveryPort(probe.serverPort());
        TestSupport::useMemoryCredentials();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), mode);

        using namespace std::chrono_literals;
        SplashController::Timings timings;
        timings.stuckAtZero = 1h;
        timings.afterExpiredToken = 1ms;
        timings.initializationStep = 1ms;
        timings.progressStep = 0ms;
        timings.beforeDeciding = 1ms;
        timings.beforeNavigation = 1ms;
        timings.clientCheck = giveUp ? 1ms : 1h;
        timings.clientBetweenAttempts = 1ms;
        timings.clientGiveUp = 1h;
        timings.reconnected = 1ms;
        SplashController::setDefaultTimings(timings);

        auto connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(false), 1ms);
        Container::put(connectivity);
        connectivity->onInit();
        Container::put(std::make_shared<ServiceDiscoveryService>());
        Container::put(std::make_shared<AppInitializerService>());
        Container::put(std::make_shared<UpdateService>());

        m_router = std::make_unique<Router>();
        for (const char *name : {"/sign-in", "/establishment-list", "/pos"})
            m_router->addRoute({QString::fromLatin1(name), QStringLiteral("qrc:/none.qml"), {}, {}});
        registerSplashBindings(*m_router);
        connect(m_router.get(), &Router::currentRouteChanged, this, &SplashTestSupport::currentRouteChanged);
        Router::setCurrent(m_router.get());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousRoot;
    std::unique_ptr<Router> m_router;
};

inline void registerSplashTestSupport()
{
    qmlRegisterSingletonType<SplashTestSupport>("PosTest.Splash", 1, 0, "SplashSupport",
                                                [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                    return new SplashTestSupport;
                                                });
}
Q_COREAPP_STARTUP_FUNCTION(registerSplashTestSupport)
