// The real application window, offscreen, after the real start-up against
// the back-office double: the first route's page, navigation through the
// router, and a logout-like return to the sign-in.

#include "app/app_views.h"
#include "app/app_window.h"
#include "dialogs/dialog_service.h"
#include "frame/layout_controller.h"
#include "theme/device_tactil.h"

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
#include "shell/startup_sequence.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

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

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        m_secrets = std::make_shared<InMemoryCredentialBackend>();
        CredentialStore::setShared(std::make_shared<CredentialStore>(m_secrets));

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
        DatabaseHelper::instance().closeDatabase();
        BackofficeAddress::reset();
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
};

QTEST_MAIN(AppWindowTest)
#include "test_app_window.moc"
