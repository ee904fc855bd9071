// The real application window, offscreen, after the real start-up against
// the back-office double: the first route's page, navigation through the
// router, and the whole way from the sign-in through the first download and
// the branch choice into the frame, and out again by logging out.

#include "ui/app/app_views.h"
#include "ui/app/app_window.h"
#include "ui/dialogs/dialog_service.h"
#include "ui/establishments/establishments_list_controller.h"
#include "ui/frame/layout_controller.h"
#include "ui/settings/configurations_controller.h"
#include "ui/signin/sign_in_controller.h"
#include "ui/splash/splash_controller.h"
#include "ui/theme/device_tactil.h"

#include "await_task.h"
#include "backoffice_double.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/database_helper.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "online_wiring.h"
#include "shell/startup_sequence.h"
#include "shell/update_service.h"
#include "shell/window_service.h"
#include "shell/windows_tray_service.h"

#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJSValue>
#include <QQmlComponent>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

class AppWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackofficeDouble> m_backoffice;
    std::shared_ptr<InMemoryCredentialBackend> m_secrets;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<DialogService> m_dialogs;
    std::unique_ptr<AppWindow> m_window;
    SplashController::Timings m_splashTimings;

    // Runs the start-up and opens the window at the first route it chose.
    QString startApplication()
    {
        const QString route = TestSupport::await(StartupSequence::run());
        m_window = std::make_unique<AppWindow>();
        if (!m_window->load(*m_router))
            return QStringLiteral("(no window)");
        m_router->offAllNamed(route);
        m_window->window()->show();
        return route;
    }

    // The page on top of the root StackView is the one built for the
    // router's current route (a placeholder names its route).
    bool showsRoute(const QString &name)
    {
        QQuickItem *page = m_window->currentPage();
        if (!page || m_router->currentRoute() != name || !page->isVisible())
            return false;
        const Router::Route *route = m_router->route(name);
        if (route && (route->view == placeholderView() || route->view == framedPlaceholderView()))
            return page->property("route").toString() == name;
        return true;
    }

    int stackDepth() { return m_window->stack()->property("depth").toInt(); }

    template<typename T>
    std::shared_ptr<T> controllerOnScreen()
    {
        return Container::hasInstance<T>() ? Container::find<T>() : nullptr;
    }

    // Every wait of the splash a few milliseconds; the watchdog and the
    // slow-start hint far enough not to fire.
    static SplashController::Timings quickSplash()
    {
        using ms = std::chrono::milliseconds;
        SplashController::Timings t;
        t.watchdog = ms(120000);
        t.stuckAtZero = ms(120000);
        for (ms *wait : {&t.afterExpiredToken, &t.afterServerStart, &t.initializationStep, &t.progressStep,
                         &t.beforeDeciding, &t.syncRetry, &t.beforeNavigation, &t.clientCheck,
                         &t.clientBetweenAttempts, &t.clientConnected, &t.clientGiveUp, &t.recoverySnackbar,
                         &t.recoveryNavigation, &t.reconnected})
            *wait = ms(1);
        return t;
    }

private slots:
    void initTestCase()
    {
        m_splashTimings = SplashController::defaultTimings();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        TestSupport::wireOnline();
        m_secrets = std::make_shared<InMemoryCredentialBackend>();
        TestSupport::useMemoryCredentials(m_secrets);

        m_backoffice = std::make_unique<BackofficeDouble>();
        QVERIFY(m_backoffice->start(0));
        m_backoffice->seedSampleTenant();
        auto settings = InstallationSettings::instance();
        settings->setBackofficeUrlTemplate(m_backoffice->baseUrl());
        settings->setBackofficeHost(QStringLiteral("127.0.0.1"));
        settings->setDiscoveryRange(QStringLiteral("127.0.0.1"));

        m_router = std::make_unique<Router>();
        Router::setCurrent(m_router.get());
        registerAppRoutes(*m_router);
        m_dialogs = std::make_unique<DialogService>(nullptr);
        m_dialogs->setTimings({0, 0, 5, 5, 5});
        DialogService::setQmlInstance(m_dialogs.get());
        UiMessages::setCurrent(m_dialogs.get());
    }

    void cleanup()
    {
        m_window.reset();
        UiMessages::setCurrent(nullptr);
        DialogService::setQmlInstance(nullptr);
        Router::setCurrent(nullptr);
        m_router.reset();
        m_dialogs.reset();
        Container::reset();
        SplashController::setDefaultTimings(m_splashTimings);
        DatabaseHelper::instance().closeDatabase();
        BackofficeAddress::reset();
        TestSupport::wirePlatformConnectivity();
        m_backoffice.reset();
        AppPaths::resetRoot();
        m_dir.reset();
    }

    void everyRouteOfTheTableIsRegistered()
    {
        QStringList expected;
        for (const AppRoute &route : appRoutes())
            expected << route.name;
        QCOMPARE(expected.size(), 14);
        for (const QString &name : expected)
            QVERIFY2(m_router->hasRoute(name), qPrintable(name));
    }

    void withoutATokenTheWindowOpensAtTheSignIn()
    {
        QCOMPARE(startApplication(), QStringLiteral("/sign-in"));
        QCOMPARE(m_window->window()->title(), QStringLiteral("Sistema de Ventas - Zorvane"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/sign-in")));
        QTRY_VERIFY(m_dialogs->hostAttached());
        QCOMPARE(stackDepth(), 1);

        // The first press anywhere tells whether the device is driven by touch.
        DeviceTactil::reset();
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, QPoint(20, 300));
        QCOMPARE(DeviceTactil::isTouch(), std::optional<bool>(false));
    }

    void theRouterDrivesTheVisiblePage()
    {
        QCOMPARE(startApplication(), QStringLiteral("/sign-in"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/sign-in")));

        // A main section: the frame's controller joins the session.
        m_router->offAllNamed(QStringLiteral("/pos"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/pos")));
        QVERIFY(Container::isRegistered<LayoutController>());
        QCOMPARE(stackDepth(), 1);

        // Pushed over it, then back.
        m_router->toNamed(QStringLiteral("/error-logs"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/error-logs")));
        QCOMPARE(stackDepth(), 2);
        m_router->back();
        QTRY_VERIFY(showsRoute(QStringLiteral("/pos")));
        QTRY_COMPARE(stackDepth(), 1);

        // Replaced by another section: the frame's controller stays.
        m_router->offNamed(QStringLiteral("/documents"), {{QStringLiteral("mode"), QStringLiteral("electronic")}});
        QTRY_VERIFY(showsRoute(QStringLiteral("/documents")));
        QCOMPARE(m_router->arguments().value(QStringLiteral("mode")).toString(), QStringLiteral("electronic"));
        QVERIFY(Container::isRegistered<LayoutController>());

        // Logout: every page goes, and the session's controllers with them.
        m_router->toNamed(QStringLiteral("/configurations"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/configurations")));
        m_router->offAllNamed(QStringLiteral("/sign-in"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/sign-in")));
        QTRY_COMPARE(stackDepth(), 1);
        QVERIFY(!Container::isRegistered<LayoutController>());
    }

    void aValidSessionOpensTheSplash()
    {
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
        m_secrets->seed(CredentialStore::TokenKey, m_backoffice->issueToken(m_backoffice->userId()));
        QCOMPARE(startApplication(), QStringLiteral("/splash"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/splash")));
    }

    // A signed-in device with a branch chosen ends the splash on the frame:
    // the sale screen's view is compiled in the window while the splash
    // still runs, and the frame then opens on it. Without a branch the
    // splash asks for nothing ahead.
    void theSplashLoadsTheSaleScreenAheadOfTheFrame_data()
    {
        QTest::addColumn<bool>("branchChosen");
        QTest::newRow("branch chosen") << true;
        QTest::newRow("no branch") << false;
    }
    void theSplashLoadsTheSaleScreenAheadOfTheFrame()
    {
        QFETCH(bool, branchChosen);
        SplashController::setDefaultTimings(quickSplash());
        auto preferences = Preferences::instance();
        preferences->setInt(QStringLiteral("selectedMode"), 0);
        preferences->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
        preferences->setString(QStringLiteral("remoteUserId"), QString::number(m_backoffice->userId()));
        if (branchChosen) {
            preferences->setInt(QStringLiteral("establishmentId"), 1);
            preferences->setString(QStringLiteral("establishmentName"), QStringLiteral("Tienda Principal"));
        }
        m_secrets->seed(CredentialStore::TokenKey, m_backoffice->issueToken(m_backoffice->userId()));
        QSignalSpy preloads(m_router.get(), &Router::preloadRequested);
        QCOMPARE(startApplication(), QStringLiteral("/splash"));

        const QString next = branchChosen ? QStringLiteral("/pos") : QStringLiteral("/establishment-list");
        QTRY_VERIFY_WITH_TIMEOUT(showsRoute(next), 60000);
        if (!branchChosen) {
            QCOMPARE(preloads.size(), 0);
            return;
        }
        QCOMPARE(preloads.size(), 1);
        const QString view = m_router->route(QStringLiteral("/pos"))->view;
        QCOMPARE(preloads.first().first().toString(), view);
        const QJSValue held = m_window->window()->property("preloadedViews").value<QJSValue>();
        auto *component = qobject_cast<QQmlComponent *>(held.property(view).toQObject());
        QVERIFY(component);
        QCOMPARE(component->status(), QQmlComponent::Ready);
        QCOMPARE(stackDepth(), 1);
    }

    // The desktop services of the running window: the settings screen's
    // launch-at-login switch writes the login entry through the registered
    // WindowService, and the navbar's "update" action asks the update host
    // and shows its question in the window.
    void desktopServicesReachTheWindow()
    {
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QString config = m_dir->filePath(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        const auto restoreConfig = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });

        QHttpServer updateHost;
        int checks = 0;
        updateHost.route(QString::fromLatin1(UpdateService::checkPath), [&checks] {
            ++checks;
            return QHttpServerResponse("application/json", QByteArrayLiteral(R"({"hasUpdate":true})"));
        });
        const quint16 port = updateHost.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        InstallationSettings::instance()->setUpdateHost(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const auto restoreHost = qScopeGuard([] { InstallationSettings::instance()->setUpdateHost(QString()); });

        QCOMPARE(startApplication(), QStringLiteral("/sign-in"));
        QCOMPARE(TestSupport::outcome(m_window->attachDesktopServices()), QStringLiteral("ok"));
        QVERIFY(Container::isRegistered<WindowService>());
        QVERIFY(WindowsTrayService::instance().window() == m_window->window());
        // The window draws the registered update service's dialogs.
        QVERIFY(m_window->window()->property("updateService").value<QObject *>() == Container::find<UpdateService>().get());
        QVERIFY(Container::find<UpdateService>()->dialogsAttached());

        // The settings screen's switch, toggled as a user does.
        m_router->offAllNamed(QStringLiteral("/configurations"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/configurations")));
        auto *launchSwitch = m_window->window()->findChild<QQuickItem *>(QStringLiteral("launchAtStartupSwitch"));
        QVERIFY(launchSwitch);
        QCOMPARE(launchSwitch->property("checked").toBool(), false);
        QMetaObject::invokeMethod(launchSwitch, "toggle");
        QMetaObject::invokeMethod(launchSwitch, "toggled");
        const QDir autostart(config + QStringLiteral("/autostart"));
        QTRY_COMPARE(autostart.entryList({QStringLiteral("*.desktop")}, QDir::Files).size(), 1);
        QFile entry(autostart.filePath(autostart.entryList({QStringLiteral("*.desktop")}).first()));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(entry.readAll()).contains(QCoreApplication::applicationFilePath()));
        QVERIFY(TestSupport::await(WindowService::instance()->isLaunchAtStartupEnabled()));
        QTRY_COMPARE(launchSwitch->property("checked").toBool(), true);

        // The navbar's "Verificar actualización".
        auto layout = Container::find<LayoutController>();
        layout->account()->onUserMenuSelected(QStringLiteral("update"));
        auto updates = Container::find<UpdateService>();
        QTRY_VERIFY(updates->questionOpen());
        QCOMPARE(checks, 1);
        auto *question = m_window->window()->findChild<QObject *>(QStringLiteral("updateQuestionDialog"));
        QVERIFY(question);
        QTRY_VERIFY(question->property("visible").toBool());
        updates->answerQuestion(false);
        QTRY_VERIFY(!question->property("visible").toBool());
        layout.reset();
    }

    // A new device in mode 0: the sign-in of the sample shop, the first
    // download with its progress up to 1, the branch choice, then the frame
    // with the menu of the user's grants; logging out from there ends on the
    // sign-in with the token gone.
    void signInFirstDownloadBranchFrameAndLogout()
    {
        SplashController::setDefaultTimings(quickSplash());
        QCOMPARE(startApplication(), QStringLiteral("/sign-in"));
        QTRY_VERIFY(showsRoute(QStringLiteral("/sign-in")));

        auto signIn = controllerOnScreen<SignInController>();
        QVERIFY(signIn);
        signIn->setTimings({0});
        signIn->toggleLocalServerMode(0);
        signIn->customer()->setText(QStringLiteral("demo"));
        signIn->username()->setText(m_backoffice->userEmail());
        signIn->password()->setText(m_backoffice->userPassword());

        // Every change of the splash's progress, from its first value on.
        QList<double> progress;
        QMetaObject::Connection watchSplash = connect(m_router.get(), &Router::currentRouteChanged, this, [&] {
            auto splash = controllerOnScreen<SplashController>();
            if (!splash || m_router->currentRoute() != QStringLiteral("/splash"))
                return;
            progress << splash->progress();
            connect(splash.get(), &SplashController::progressChanged, this,
                    [&progress, s = splash.get()] { progress << s->progress(); });
        });
        signIn->submit();
        signIn.reset();

        // The branch is asked for: the sample shop has two.
        QTRY_VERIFY_WITH_TIMEOUT(showsRoute(QStringLiteral("/establishment-list")), 60000);
        disconnect(watchSplash);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1), 0);
        QVERIFY(!m_backoffice->requests(QStringLiteral("POST"), QStringLiteral("auth/login")).isEmpty());
        QVERIFY(!CredentialStore::shared()->token().isEmpty());

        auto branches = controllerOnScreen<EstablishmentsListController>();
        QVERIFY(branches);
        branches->setTimings({0});
        QTRY_COMPARE(branches->total(), 2);
        const QVariantMap chosen = branches->establishmentsModel().value(1).toMap();
        branches->select(1);
        branches.reset();

        // The frame: the framed first route with the menu of the grants
        // (the sample user holds every module, settings included).
        QTRY_VERIFY(Container::hasInstance<LayoutController>());
        auto layout = Container::find<LayoutController>();
        QTRY_VERIFY_WITH_TIMEOUT(showsRoute(QStringLiteral("/pos")), 30000);
        QCOMPARE(layout->initialRoute(), QStringLiteral("/pos"));
        const auto menuTitles = [&layout] {
            QStringList titles;
            for (const QVariant &item : layout->visibleMenuItems())
                titles << item.toMap().value(QStringLiteral("title")).toString();
            return titles;
        };
        QTRY_COMPARE(menuTitles(), (QStringList{QStringLiteral("Documentos"), QStringLiteral("POS"),
                                                QStringLiteral("Productos"), QStringLiteral("Caja"),
                                                QStringLiteral("Ajustes")}));
        QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("establishmentName"), {}),
                 chosen.value(QStringLiteral("description")).toString());
        QCOMPARE(stackDepth(), 1);
        // The page is the sale screen, in the frame.
        QQuickItem *page = m_window->currentPage();
        QVERIFY(page);
        QVERIFY(page->property("layout").value<QObject *>() == layout.get());

        // Logout asks first; "Cerrar Sesión" answered on the dialog service.
        layout->account()->logout();
        QTRY_COMPARE(m_dialogs->openConfirms().size(), 1);
        m_dialogs->answerConfirm(m_dialogs->openConfirms().first(), true);
        QTRY_VERIFY(showsRoute(QStringLiteral("/sign-in")));
        QCOMPARE(stackDepth(), 1);
        QVERIFY(CredentialStore::shared()->token().isEmpty());
        QVERIFY(!m_secrets->contains(CredentialStore::TokenKey));
        QVERIFY(!Container::isRegistered<LayoutController>());
        // The mode and the shop stay for the next sign-in.
        QCOMPARE(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1), 0);
        QCOMPARE(Preferences::instance()->getStringOr(QStringLiteral("subdomain"), {}), QStringLiteral("demo"));
        layout.reset();
    }
};

QTEST_MAIN(AppWindowTest)
#include "test_app_window.moc"
