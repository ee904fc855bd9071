// The frame's controller over a real SQLite file: menus by the signed-in
// user's grants, the highlight for a route, the section switch through the
// router, the first route after sign-in, logout, the clock and the company.

#include "ui/frame/layout_binding.h"
#include "ui/frame/layout_controller.h"
#include "ui/widgets/frame_link.h"

#include "remote/base_api_provider.h"
#include "remote/company_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/preferences.h"
#include "core/router.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;

namespace {

// A fixed stamp for the created_at and updated_at columns, so the seeded rows do not depend on
// when the test runs.
const QString Now = QStringLiteral("2025-03-07T09:05:03.000Z");

// The module catalogue and three users: an administrator with every menu
// grant, a seller with "pos" and "cash", and a user without grants.
void seedUsers()
{
    auto db = DatabaseHelper::instance().database();
    const QStringList values{"documents", "pos", "items", "cash", "configuration"};
    // Local and remote ids are kept in different ranges: "cash", at i = 3, gets id 4 and remote id
    // 13. Mixing up the two would give a wrong menu instead of passing by chance.
    for (int i = 0; i < values.size(); ++i)
        Sql::insert(db, QStringLiteral("module"), {{"id", i + 1}, {"remote_id", 10 + i}, {"value", values[i]}});
    // The grants link local ids, the one Sql::insert returns for the user and the module's own.
    // Signing in goes by remote_id, so the tests speak of user 100 and never of a row number. In
    // the module lists 1 is "documents", 2 "pos", 3 "items", 4 "cash" and 5 "configuration".
    auto user = [&](qint64 remoteId, const QString &name, const QString &type, const QList<int> &modules) {
        const qint64 id = Sql::insert(db, QStringLiteral("users"),
                                      {{"remote_id", remoteId}, {"name", name}, {"type", type},
                                       {"establishment_id", 1}, {"created_at", Now}, {"updated_at", Now}});
        for (int module : modules)
            Sql::insert(db, QStringLiteral("module_user"), {{"module_id", module}, {"user_id", id}});
    };
    user(100, QStringLiteral("Ana Admin"), QStringLiteral("admin"), {1, 2, 3, 4, 5});
    user(200, QStringLiteral("Vera Vendedora"), QStringLiteral("seller"), {2, 4});
    user(300, QStringLiteral("Sin Permisos"), QStringLiteral("seller"), {});
    // These three have no "pos" grant, so their first route has to come from another menu entry.
    user(400, QStringLiteral("Doc Caja"), QStringLiteral("seller"), {1, 4});
    user(500, QStringLiteral("Prod Caja"), QStringLiteral("seller"), {3, 4});
    user(600, QStringLiteral("Solo Caja"), QStringLiteral("seller"), {4});
}

// Reduces the menu on show to its titles in order, so that one comparison checks content, order
// and length. It gives the sub-menu's titles while a sub-menu is open.
QStringList titles(const LayoutController &layout)
{
    QStringList out;
    for (const LayoutItem &item : layout.visibleItems())
        out << item.title;
    return out;
}

// A route table with the framed main routes and the sign-in route.
void addRoutes(Router &router)
{
    // Registers the "layout" binding that the framed routes below refer to by name. Opening one of
    // them then puts a LayoutController into the Container.
    registerLayoutBinding(router);
    for (const char *name : {"/pos", "/documents", "/customers", "/quotations", "/items", "/categories", "/cashes",
                                "/configurations", "/payment"})
        router.addRoute({QString::fromUtf8(name), QStringLiteral("qrc:/x.qml"), {QStringLiteral("layout")}, {}});
    // Lists no binding, so going to sign-in makes no new LayoutController. The logout test relies
    // on that when it checks that none is registered afterwards.
    router.addRoute({QStringLiteral("/sign-in"), QStringLiteral("qrc:/x.qml"), {}, {}});
}

// An empty type that the logout test adds to the session group, to show that logout clears the
// whole group and not just the LayoutController.
class SessionThing
{
};

} // namespace

// One object runs all the tests, and much of what they touch is shared by the process: the root
// folder, the container, the current router, the messages, the credentials and the clock. init
// therefore sets these up anew and cleanup puts them back, whatever the test in between did.
class TestFrameLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Router> m_router;
    UiMessagesDouble m_messages;
    // The storage beneath the CredentialStore, kept so that the logout test can check what was
    // really erased there and not just what the store reports.
    std::shared_ptr<InMemoryCredentialBackend> m_backend;

    // Returns a controller whose user is already loaded, as outcome waits for fetchUserData. It is
    // made outside the Container and without onInit, so it follows no navigation by itself: tests
    // call setIndexFromRoute or changeSection on it. An empty id removes the preference, which is
    // how "nobody signed in" is set up.
    std::shared_ptr<LayoutController> signedInAs(const QString &remoteUserId)
    {
        if (remoteUserId.isEmpty())
            Preferences::instance()->remove(QStringLiteral("remoteUserId"));
        else
            Preferences::instance()->setString(QStringLiteral("remoteUserId"), remoteUserId);
        auto layout = std::make_shared<LayoutController>();
        TestSupport::outcome(layout->fetchUserData());
        return layout;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Comes before anything that opens the database, so the SQLite file is created in the
        // temporary folder.
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        m_backend = std::make_shared<InMemoryCredentialBackend>();
        // Puts the memory backend in place before a test asks for the shared store, which keeps
        // the system's credential storage out of it.
        TestSupport::useMemoryCredentials(m_backend);
        m_router = std::make_unique<Router>();
        addRoutes(*m_router);
        Router::setCurrent(m_router.get());
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
        LayoutController::Timings timings;
        // No pause between attempts to read the company, so the fallback name comes without a
        // wait. The badge keeps a real 50 ms, so that a test can see it both appear and go.
        timings.companyRetry = std::chrono::milliseconds(0);
        timings.badgeDelay = std::chrono::milliseconds(0);
        timings.badgeDuration = std::chrono::milliseconds(50);
        // Set as defaults because the route's binding builds controllers itself, where a test has
        // no chance to pass timings.
        LayoutController::setDefaultTimings(timings);
        // A loopback address on which these tests start no server, so users and companies have to
        // come from the local database.
        const QString api = QStringLiteral("http://127.0.0.1:9/api/");
        Container::put(std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(api),
                                                        std::make_shared<UserLocalDataSource>()));
        Container::put(std::make_shared<CompanyRepository>(std::make_shared<CompanyApiProvider>(api),
                                                           std::make_shared<CompanyLocalDataSource>()));
        // Opens the database, so it needs the root set above, and it runs before any test loads a
        // user.
        seedUsers();
    }

    void cleanup()
    {
        Container::reset();
        // Delivers deletions that were only queued when the container let go of its objects. Left
        // pending, they would run during the next test, after the router and database they knew
        // had been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Router::setCurrent(nullptr);
        m_router.reset();
        UiMessages::setCurrent(nullptr);
        // Done here and not at the end of the clock test, since a failed comparison leaves a test
        // at once and would leave the fixed time behind.
        DateTime::resetClock();
        // Happens while the root still points at the temporary folder; resetRoot changes where
        // paths lead.
        DatabaseHelper::deleteDatabase();
        CredentialStore::setShared(nullptr);
        AppPaths::resetRoot();
        m_dir.reset();
    }

    // ---- menus by grants and the first route --------------------------------------

    void menuFollowsTheUsersGrants_data()
    {
        QTest::addColumn<QString>("remoteUserId");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("userName");
        const QVariantMap none;
        // "Documentos" comes first in the menu, yet the session starts at "/pos": the sale screen
        // wins wherever it is granted.
        QTest::newRow("admin sees everything") << "100"
                                               << QStringList{"Documentos", "POS", "Productos", "Caja", "Ajustes"}
                                               << "/pos" << none << "Ana Admin";
        QTest::newRow("seller sees pos and cash") << "200" << QStringList{"POS", "Caja"} << "/pos" << none
                                                  << "Vera Vendedora";
        // An empty menu still needs a screen to open. "/pos" is the answer here and in the next
        // three rows, where no user is found.
        QTest::newRow("no grants: empty menu") << "300" << QStringList{} << "/pos" << none << "Sin Permisos";
        QTest::newRow("nobody signed in") << "" << QStringList{} << "/pos" << none << "";
        QTest::newRow("unknown user") << "999" << QStringList{} << "/pos" << none << "";
        QTest::newRow("id that is no number") << "abc" << QStringList{} << "/pos" << none << "";
        // Without "pos" the first menu entry decides. "Documentos" opens a sub-menu and has no
        // page of its own, so it leads to "/documents" with the mode "electronic" as argument.
        QTest::newRow("documents first opens the electronic documents")
            << "400" << QStringList{"Documentos", "Caja"} << "/documents"
            << QVariantMap{{"mode", "electronic"}} << "Doc Caja";
        QTest::newRow("products first opens the items") << "500" << QStringList{"Productos", "Caja"} << "/items"
                                                        << none << "Prod Caja";
        QTest::newRow("cash only") << "600" << QStringList{"Caja"} << "/cashes" << none << "Solo Caja";
    }

    void menuFollowsTheUsersGrants()
    {
        QFETCH(QString, remoteUserId);
        QFETCH(QStringList, menu);
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, userName);
        auto layout = signedInAs(remoteUserId);
        QCOMPARE(titles(*layout), menu);
        QCOMPARE(layout->initialRoute(), route);
        QCOMPARE(layout->initialRouteArguments(), arguments);
        QCOMPARE(layout->account()->userName(), userName);
        QVERIFY(m_router->hasRoute(layout->initialRoute())); // never an action word
    }

    void adminGrantsComeWithTheRole()
    {
        auto layout = signedInAs(QStringLiteral("100"));
        QCOMPARE(layout->account()->userType(), QStringLiteral("admin"));
        // The names are those in the module table's value column, in the order of the menu built
        // from them.
        QCOMPARE(layout->account()->userModules(), (QStringList{"documents", "pos", "items", "cash", "configuration"}));
        // The menu as the views see it.
        const QVariantMap first = layout->visibleMenuItems().first().toMap();
        QCOMPARE(first.value("title").toString(), QStringLiteral("Documentos"));
        // An entry that opens a sub-menu carries an action word where others carry a path.
        // changeSection acts on the word, and initialRoute must translate it, because the router
        // knows no such route.
        QCOMPARE(first.value("route").toString(), QStringLiteral("SHOW_DOCUMENTS_OPTIONS"));
        QCOMPARE(first.value("svgIcon").toString(), QStringLiteral("document.svg"));
    }

    // ---- highlight for a route ------------------------------------------------------------

    void setIndexFromRoute_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("module");
        const int documents = int(LayoutController::Module::documents);
        const int items = int(LayoutController::Module::items);
        // Other routes bring back the main menu and leave the section as it
        // was (here: the products section the test starts from).
        const int kept = items;
        // Indexes count from "Regresar" at 0. In the documents sub-menu "C.P.E" is therefore 1,
        // "N. Ventas" 2, "Clientes" 3 and "Cotizaciones" 4.
        QTest::newRow("notes") << "100" << "/documents" << QVariantMap{{"mode", "notes"}} << "Regresar" << 2 << documents;
        QTest::newRow("electronic") << "100" << "/documents" << QVariantMap{{"mode", "electronic"}} << "Regresar" << 1
                                    << documents;
        // Without a mode the electronic documents are highlighted, the same as with "electronic".
        QTest::newRow("documents without mode") << "100" << "/documents" << QVariantMap{} << "Regresar" << 1
                                                << documents;
        QTest::newRow("customers") << "100" << "/customers" << QVariantMap{} << "Regresar" << 3 << documents;
        QTest::newRow("quotations") << "100" << "/quotations" << QVariantMap{} << "Regresar" << 4 << documents;
        QTest::newRow("items") << "100" << "/items" << QVariantMap{} << "Regresar" << 1 << items;
        QTest::newRow("categories") << "100" << "/categories" << QVariantMap{} << "Regresar" << 2 << items;
        QTest::newRow("cash sessions") << "100" << "/cashes" << QVariantMap{} << "Documentos" << 3 << kept;
        QTest::newRow("settings") << "100" << "/configurations" << QVariantMap{} << "Documentos" << 4 << kept;
        // The index is a place in the user's own menu, not a fixed number for each screen: "POS"
        // is 1 for the admin, after "Documentos", and 0 for the seller in the next row.
        QTest::newRow("pos for the admin") << "100" << "/pos" << QVariantMap{} << "Documentos" << 1 << kept;
        QTest::newRow("pos for the seller") << "200" << "/pos" << QVariantMap{} << "POS" << 0 << kept;
        // User 200 has no "items" grant, yet gets the full products sub-menu: grants filter the
        // main menu alone.
        QTest::newRow("sub-menus are never filtered") << "200" << "/categories" << QVariantMap{} << "Regresar" << 2
                                                      << items;
    }

    void setIndexFromRoute()
    {
        QFETCH(QString, user);
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, firstTitle);
        QFETCH(int, index);
        QFETCH(int, module);
        auto layout = signedInAs(user);
        // Start from the other sub-menu, so the route has to bring its own.
        layout->setIndexFromRoute(route.contains("/items") || route.contains("/categories")
                                      ? QStringLiteral("/customers")
                                      : QStringLiteral("/items"));
        // Example: "/categories" starts from the documents sub-menu left by "/customers" and must
        // end with the products one, index 2. "/cashes" starts from the products sub-menu and must
        // end with the main menu, index 3.
        layout->setIndexFromRoute(route, arguments);
        QCOMPARE(layout->visibleItems().first().title, firstTitle);
        QCOMPARE(layout->selectedIndex(), index);
        QCOMPARE(int(layout->currentModule()), module);
    }

    void setIndexFromRouteReadsTheCurrentPagesArguments()
    {
        auto layout = signedInAs(QStringLiteral("100"));
        m_router->offAllNamed(QStringLiteral("/documents"), {{"mode", "notes"}});
        // Called without arguments, it takes those of the router's current page. The mode "notes"
        // gives index 2; had the page been ignored, the result would be 1, as for a route without
        // mode.
        layout->setIndexFromRoute(QStringLiteral("/documents"));
        QCOMPARE(layout->selectedIndex(), 2);
        QCOMPARE(titles(*layout).at(2), QStringLiteral("N. Ventas"));
    }

    void unknownRouteKeepsTheHighlight()
    {
        auto layout = signedInAs(QStringLiteral("100"));
        layout->setIndexFromRoute(QStringLiteral("/cashes"));
        // "/payment" has no menu entry, so the highlight stays on "Caja", index 3. That suits a
        // page pushed on top of a main screen.
        layout->setIndexFromRoute(QStringLiteral("/payment"));
        QCOMPARE(layout->selectedIndex(), 3);
    }

    // ---- the section switch ------------------------------------------------------------

    void sectionSwitchOpensSubMenusAndRoutes()
    {
        auto layout = signedInAs(QStringLiteral("100"));
        m_router->offAllNamed(QStringLiteral("/pos"));
        // The controller under test is not the one that the router's binding puts into the
        // Container, so it has to be told by hand which screen is showing.
        layout->setIndexFromRoute(QStringLiteral("/pos"));
        // FrameLink's signals reach pages that are already open. Changing the mode while
        // "/documents" shows needs one, as the route's name stays the same.
        QSignalSpy modes(layout->link(), &FrameLink::documentsModeRequested);
        QSignalSpy posResets(layout->link(), &FrameLink::posResetRequested);

        layout->changeSection(0); // "Documentos"
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/documents"));
        QCOMPARE(m_router->arguments(), (QVariantMap{{"mode", "electronic"}}));
        QCOMPARE(titles(*layout), (QStringList{"Regresar", "C.P.E", "N. Ventas", "Clientes", "Cotizaciones"}));
        QCOMPARE(layout->selectedIndex(), 1);
        QCOMPARE(layout->currentModule(), LayoutController::Module::documents);

        // The single recorded request, "notes", comes from this switch. Opening the section above
        // sent none, since the page was new and got its mode as an argument.
        layout->changeSection(2); // "N. Ventas"
        QCOMPARE(m_router->arguments(), (QVariantMap{{"mode", "notes"}}));
        QCOMPARE(layout->selectedIndex(), 2);
        QCOMPARE(modes.size(), 1);
        QCOMPARE(modes.first().first().toString(), QStringLiteral("notes"));

        // The entry already highlighted does nothing, not even a reload.
        const quint64 page = m_router->stack().last().id;
        layout->changeSection(2);
        QCOMPARE(m_router->stack().last().id, page);
        QCOMPARE(modes.size(), 1);

        layout->changeSection(3); // "Clientes"
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/customers"));
        // changeSection names the entry's own module here, while setIndexFromRoute reports
        // documents for the same "/customers" route. Code that reads currentModule has to expect
        // both.
        QCOMPARE(layout->currentModule(), LayoutController::Module::customers);

        // Leaves the sub-menu for the sale screen, with "POS" highlighted at index 1 of the
        // admin's main menu. One reset request goes to the sale page with it.
        layout->changeSection(0); // "Regresar"
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/pos"));
        QCOMPARE(titles(*layout).first(), QStringLiteral("Documentos"));
        QCOMPARE(layout->selectedIndex(), 1);
        QCOMPARE(layout->currentModule(), LayoutController::Module::pos);
        QCOMPARE(posResets.size(), 1);

        // Positions refer to the menu on show: 2 meant "N. Ventas" in the sub-menu above and means
        // "Productos" now that the main menu is back.
        layout->changeSection(2); // "Productos"
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/items"));
        QCOMPARE(titles(*layout), (QStringList{"Regresar", "Productos", "Categorías"}));
        QCOMPARE(layout->selectedIndex(), 1);

        const quint64 before = m_router->stack().last().id;
        // The menu on show has three entries, 0 to 2, so -1 and 3 lie just outside at either end.
        // Both are ignored and the page stays.
        layout->changeSection(-1);
        layout->changeSection(3);
        QCOMPARE(m_router->stack().last().id, before);
        QCOMPARE(m_router->depth(), 1); // every switch replaced the page
    }

    void backToHomeWithoutPosSelectsTheFirstEntry()
    {
        auto layout = signedInAs(QStringLiteral("400")); // "Documentos", "Caja"
        // Index 0 is used twice with different meanings: "Documentos" in the main menu, then
        // "Regresar" in the sub-menu it opened. This user's main menu has no "POS", so the
        // highlight settles on 0 although "/pos" is the open page.
        layout->changeSection(0);
        layout->changeSection(0); // "Regresar"
        QCOMPARE(titles(*layout), (QStringList{"Documentos", "Caja"}));
        QCOMPARE(layout->selectedIndex(), 0);
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/pos"));
    }

    // ---- the frame's binding ---------------------------------------------------------------

    // Each main screen gets a controller of its own, which loads the user
    // anew (a grant given meanwhile shows) and highlights that screen; a
    // page pushed on top shares the one below.
    void eachMainScreenHasAFreshControllerOfTheSession()
    {
        // Stored before navigating, because the binding's new controller reads it when it loads
        // the user.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("200"));
        m_router->offAllNamed(QStringLiteral("/pos"));
        auto layout = Container::find<LayoutController>();
        QTRY_COMPARE(titles(*layout), (QStringList{"POS", "Caja"}));
        QCOMPARE(layout->selectedIndex(), 0);

        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("100"));
        // offNamed replaces the page, which makes the binding build another controller; the grants
        // of user 100 show only there.
        m_router->offNamed(QStringLiteral("/cashes"));
        auto fresh = Container::find<LayoutController>();
        QVERIFY(fresh != layout);
        // From its start it shows a menu (the previous user's until the
        // reload is in), never an empty one.
        QVERIFY(!titles(*fresh).isEmpty());
        QCOMPARE(fresh->account()->userName().isEmpty(), false);
        QStringList shown;
        // Records each menu announced to the views, one joined string for each signal. An empty
        // menu joins to an empty string, and contains(QString()) finds exactly that, since a list
        // compares whole elements and not parts of them.
        connect(fresh.get(), &LayoutController::visibleMenuItemsChanged, this,
                [&] { shown << titles(*fresh).join(QLatin1Char(',')); });
        QTRY_COMPARE(titles(*fresh), (QStringList{"Documentos", "POS", "Productos", "Caja", "Ajustes"}));
        QVERIFY2(!shown.contains(QString()), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(fresh->selectedIndex(), 3); // "Caja", the screen it frames
        QCOMPARE(titles(*layout), (QStringList{"POS", "Caja"})); // the old one is left alone

        // toNamed pushes instead of replacing. "/payment" is framed too, but find must go on
        // returning the controller of the page below, both while it is open and after going back.
        m_router->toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), 10.0}});
        QCOMPARE(m_router->depth(), 2);
        QCOMPARE(Container::find<LayoutController>(), fresh);
        m_router->back();
        QCOMPARE(Container::find<LayoutController>(), fresh);
        // Two controllers were made, but the group holds one: replacing the page took the first
        // out of the container. The test's own pointer is what still keeps that one alive.
        QCOMPARE(Container::removeGroup(LayoutController::SessionGroup, true), 1);
        QVERIFY(!Container::isRegistered<LayoutController>());
    }

    // Loading the user again (after a synchronisation, or by a fresh
    // controller) keeps what is shown until the answer is in: the menu is
    // never emptied on the way, and a sub-menu stays while its section shows.
    void reloadingTheUserNeverEmptiesTheMenu()
    {
        auto layout = signedInAs(QStringLiteral("200"));
        QCOMPARE(titles(*layout), (QStringList{"POS", "Caja"}));
        QStringList shown;
        // Connected after the first load, so the list holds nothing but what later loads announce.
        connect(layout.get(), &LayoutController::visibleMenuItemsChanged, this,
                [&] { shown << titles(*layout).join(QLatin1Char(',')); });
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("100"));
        TestSupport::outcome(layout->fetchUserData());
        QCOMPARE(titles(*layout), (QStringList{"Documentos", "POS", "Productos", "Caja", "Ajustes"}));
        QCOMPARE(layout->account()->userName(), QStringLiteral("Ana Admin"));
        // Exactly one announcement, carrying the finished menu: going from seller to admin shows
        // neither an empty nor a half-built menu on the way.
        QCOMPARE(shown, QStringList{QStringLiteral("Documentos,POS,Productos,Caja,Ajustes")});

        layout->showProductsSidebar();
        // Cleared after the sub-menu opened, so that opening it does not count as part of the
        // reload checked next.
        shown.clear();
        TestSupport::outcome(layout->fetchUserData());
        QCOMPARE(titles(*layout), (QStringList{"Regresar", "Productos", "Categorías"}));
        QVERIFY2(!shown.contains(QString()), qPrintable(shown.join(QLatin1Char('|'))));

        // A user that is no longer there: no menu at all.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("999"));
        TestSupport::outcome(layout->fetchUserData());
        QVERIFY(titles(*layout).isEmpty());
        QVERIFY(layout->account()->userName().isEmpty());
    }

    // ---- logout ---------------------------------------------------------------------

    void logoutEndsTheSession()
    {
        // Stores eight preferences of different kinds: the connection, the user, the branch, a
        // saved name and a printer. Only selectedMode and subdomain may be left after logout, so a
        // new preference is dropped unless logout is taught to keep it.
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 0);
        prefs->setString(QStringLiteral("subdomain"), QStringLiteral("mitienda"));
        prefs->setString(QStringLiteral("remoteUserId"), QStringLiteral("100"));
        prefs->setInt(QStringLiteral("establishmentId"), 1);
        prefs->setString(QStringLiteral("establishmentName"), QStringLiteral("Principal"));
        prefs->setString(QStringLiteral("last_known_server"), QStringLiteral("http://127.0.0.1:8080"));
        prefs->setString(QStringLiteral("saved_username"), QStringLiteral("ana"));
        prefs->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        auto credentials = CredentialStore::shared();
        credentials->setToken(QStringLiteral("TOKEN"));
        credentials->setRelogin({QStringLiteral("ana@mitienda.pe"), QStringLiteral("secreto")});
        credentials->setSavedPassword(QStringLiteral("secreto"));

        // Opening a framed route registers the controller in the Container. The logout has to work
        // on that one, as it is the one that belongs to the session.
        m_router->offAllNamed(QStringLiteral("/pos"));
        Container::put(std::make_shared<SessionThing>());
        Container::addToGroup<SessionThing>(LayoutController::SessionGroup);
        auto layout = Container::find<LayoutController>();

        // "Cancelar" changes nothing.
        m_messages.confirmAnswers = {false};
        layout->account()->logout();
        // logout returns before the question is answered, so the dialog is waited for.
        QTRY_COMPARE(m_messages.confirms.size(), 1);
        QCOMPARE(m_messages.confirms[0].title, QStringLiteral("Cerrar Sesión"));
        QCOMPARE(m_messages.confirms[0].message, QStringLiteral("¿Está seguro de que desea cerrar sesión?"));
        QCOMPARE(m_messages.confirms[0].confirmText, QStringLiteral("Cerrar Sesión"));
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/pos"));
        QCOMPARE(credentials->token(), QStringLiteral("TOKEN"));

        m_messages.confirmAnswers = {true};
        // Watches the controller without keeping it alive. Once the test's own pointer is reset,
        // the logout removes the very controller it was started from and still has to reach the
        // sign-in screen.
        QPointer<LayoutController> watched(layout.get());
        layout.reset();
        watched->account()->logout();
        QTRY_COMPARE(m_router->currentRoute(), QStringLiteral("/sign-in"));
        QCOMPARE(m_router->depth(), 1);

        // Counts all keys, so that one which nobody thought of checking by name would also be
        // noticed.
        QCOMPARE(prefs->keys().size(), 2);
        QCOMPARE(prefs->getInt(QStringLiteral("selectedMode")), 0);
        QCOMPARE(prefs->getString(QStringLiteral("subdomain")), QStringLiteral("mitienda"));
        QVERIFY(credentials->token().isEmpty());
        QVERIFY(!credentials->relogin());
        QVERIFY(!credentials->savedPassword());
        // The store's own values are cleared at once, whereas writes to the backend may still be
        // under way. Waiting for them makes the three checks below see the final state.
        QVERIFY(await(credentials->flush()));
        QVERIFY(!m_backend->contains(CredentialStore::TokenKey));
        QVERIFY(!m_backend->contains(CredentialStore::PasswordKey));
        QVERIFY(!m_backend->contains(CredentialStore::SavedPasswordKey));
        QVERIFY(!Container::isRegistered<SessionThing>());
        QVERIFY(!Container::isRegistered<LayoutController>());
        // The object may be deleted in a later turn of the event loop, so the check waits instead
        // of looking once.
        QTRY_VERIFY(watched.isNull());
    }

    void logoutWithoutModeOrSubdomain()
    {
        // An empty subdomain counts as none, and no mode is stored at all. Logout then writes mode
        // 2 and removes the subdomain key altogether, instead of keeping the empty text.
        Preferences::instance()->setString(QStringLiteral("subdomain"), QString());
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("100"));
        m_router->offAllNamed(QStringLiteral("/pos"));
        m_messages.confirmAnswers = {true};
        Container::find<LayoutController>()->account()->logout();
        QTRY_COMPARE(m_router->currentRoute(), QStringLiteral("/sign-in"));
        auto prefs = Preferences::instance();
        QCOMPARE(prefs->getInt(QStringLiteral("selectedMode")), 2);
        QVERIFY(!prefs->contains(QStringLiteral("subdomain")));
        QVERIFY(!prefs->contains(QStringLiteral("remoteUserId")));
    }

    // ---- connectivity and synchronisation ---------------------------------------------------

    void connectivityIsAnnouncedOnceSettled()
    {
        auto source = std::make_unique<ScriptedConnectivitySource>();
        // The service takes over the source, so a plain pointer is kept to drive it. It is good
        // for as long as the service lives in the Container.
        ScriptedConnectivitySource *scripted = source.get();
        auto connectivity = Container::put(std::make_shared<ConnectivityService>(std::move(source),
                                                                                std::chrono::milliseconds(20)));
        LayoutController layout;
        // The frame listens before the connectivity service starts, so that it does not miss the
        // first value.
        layout.onInit();
        connectivity->onInit();
        QTRY_VERIFY(layout.syncStatus()->isConnected());
        QTRY_COMPARE(m_messages.snackbars.size(), 1); // the first settled value is always announced
        QCOMPARE(m_messages.snackbars[0].message, QStringLiteral("Con conexión a internet."));
        QCOMPARE(m_messages.snackbars[0].type, SnackbarType::success);

        scripted->report({QStringLiteral("none")});
        QVERIFY(!layout.syncStatus()->isConnected()); // the badge follows at once
        // The message waits for the 20 ms settling time given to the service, which the badge does
        // not. A short drop thus changes the badge without being announced.
        QTRY_COMPARE(m_messages.snackbars.size(), 2);
        QCOMPARE(m_messages.snackbars[1].message, QStringLiteral("Sin conexión a internet."));
        QCOMPARE(m_messages.snackbars[1].type, SnackbarType::error);
    }

    void fullSyncAsksFirstAndRaisesTheBadge()
    {
        auto source = std::make_unique<ScriptedConnectivitySource>();
        ScriptedConnectivitySource *scripted = source.get();
        auto connectivity = Container::put(std::make_shared<ConnectivityService>(std::move(source),
                                                                                std::chrono::milliseconds(0)));
        connectivity->onInit();
        QTRY_VERIFY(connectivity->isConnected());
        ApiClientBase::SessionHooks hooks;
        // Answers the session check in place of a real sign-in, since this test stores no token.
        hooks.isTokenValid = [] { return true; };
        ApiClientBase::setSessionHooks(hooks);
        // No repositories are given: the test is about start, progress and badge, not about the
        // data. The service has to be registered before onInit, where the frame looks for it.
        auto sync = Container::put(std::make_shared<SyncService>(SyncService::Repositories{}, connectivity));

        LayoutController layout;
        layout.onInit();
        QVERIFY(layout.syncStatus()->syncAvailable());
        // A short run can start and end between two polls, and the badge goes after 50 ms. These
        // values are therefore collected on each signal and hold on to what was seen, even if it
        // has passed by the time it is checked.
        bool sawRunning = false;
        bool sawBadge = false;
        double topProgress = 0;
        connect(layout.syncStatus(), &FrameSyncStatus::syncChanged, this, [&] {
            sawRunning = sawRunning || layout.syncStatus()->isSyncing();
            sawBadge = sawBadge || layout.syncStatus()->showSyncSuccess();
            topProgress = std::max(topProgress, layout.syncStatus()->syncProgress());
        });

        // A refusal first: the question is asked, and sawRunning stays false because no run may
        // start.
        m_messages.confirmAnswers = {false};
        layout.syncStatus()->triggerFullSync();
        QTRY_COMPARE(m_messages.confirms.size(), 1);
        QCOMPARE(m_messages.confirms[0].title, QStringLiteral("Sincronizar"));
        QCOMPARE(m_messages.confirms[0].message, QStringLiteral("¿Desea sincronizar todos los datos?"));
        QCOMPARE(m_messages.confirms[0].confirmText, QStringLiteral("Sincronizar"));
        QVERIFY(!sawRunning);

        m_messages.confirmAnswers = {true};
        layout.syncStatus()->triggerFullSync();
        // Wait for the start before the end. isSyncing is also false before the run begins, so the
        // next line alone could pass too early.
        QTRY_VERIFY(sawRunning);
        QTRY_VERIFY(!sync->isSyncing());
        QVERIFY(!layout.syncStatus()->isSyncing());
        // The whole run reaches 100 %: the button says "Sincronizado" a while.
        QTRY_VERIFY(sawBadge);
        QCOMPARE(topProgress, 1.0);
        QTRY_VERIFY(!layout.syncStatus()->showSyncSuccess());

        // So does a save's single-type run, and the sale screen reloads the grants.
        sawBadge = false;
        topProgress = 0;
        QSignalSpy reloads(layout.link(), &FrameLink::userPermissionsReloadRequested);
        // Started on the service directly, with no button and no question, as a save would do it.
        // The frame must show progress and badge for runs it did not start itself.
        QCOMPARE(TestSupport::outcome(sync->startFullBackgroundSync(
                     SyncService::Options::forModel(SyncService::Model::Category))),
                 QStringLiteral("ok"));
        QTRY_VERIFY(sawBadge);
        QCOMPARE(topProgress, 1.0);
        QTRY_VERIFY(!layout.syncStatus()->showSyncSuccess());
        QTRY_VERIFY(reloads.size() >= 1);

        scripted->report({QStringLiteral("none")});
        // Waits until the service has taken in the lost connection, and only then clears the
        // messages, so that the refusal below can be counted as the single one.
        QTRY_VERIFY(!connectivity->isConnected());
        m_messages.snackbars.clear();
        layout.syncStatus()->triggerFullSync();
        QTRY_COMPARE(m_messages.snackbars.size(), 1);
        QCOMPARE(m_messages.snackbars[0].message, QStringLiteral("Sin conexión a internet para sincronizar"));
        ApiClientBase::resetSessionHooks();
    }

    void userMenuEntries()
    {
        LayoutController layout;
        QSignalSpy help(layout.account(), &FrameAccount::helpRequested);
        layout.account()->onUserMenuSelected(QStringLiteral("profile"));
        QTRY_COMPARE(m_messages.snackbars.size(), 1);
        QCOMPARE(m_messages.snackbars[0].message, QStringLiteral("Accediendo al perfil de usuario..."));
        QCOMPARE(m_messages.snackbars[0].type, SnackbarType::info);
        // No update service to ask: the check fails with its message.
        layout.account()->onUserMenuSelected(QStringLiteral("update"));
        QTRY_COMPARE(m_messages.snackbars.size(), 2);
        QCOMPARE(m_messages.snackbars[1].message, QStringLiteral("Error al verificar actualizaciones."));
        QCOMPARE(m_messages.snackbars[1].type, SnackbarType::error);
        // Answered by a signal within the call, so help can be checked without waiting, unlike the
        // messages before it.
        layout.account()->onUserMenuSelected(QStringLiteral("version"));
        QCOMPARE(help.size(), 1);
        // Checked as far as the question; logoutEndsTheSession covers what follows the answer.
        layout.account()->onUserMenuSelected(QStringLiteral("logout"));
        QTRY_COMPARE(m_messages.confirms.size(), 1);
        QCOMPARE(m_messages.confirms[0].title, QStringLiteral("Cerrar Sesión"));
    }

    void noSyncServiceNoSyncButton()
    {
        LayoutController layout;
        layout.onInit();
        QVERIFY(!layout.syncStatus()->syncAvailable());
        layout.syncStatus()->triggerFullSync();
        // Lets queued work run once, so that a question put off to the event loop would be noticed
        // before the check that none was asked.
        QTest::qWait(0);
        QVERIFY(m_messages.confirms.isEmpty());
    }

    // ---- clock, greeting, company ---------------------------------------------------------

    void clockShowsTimeAndDate()
    {
        // The time is fixed and tick is called by hand, so the texts can be compared to the second
        // without waiting for a timer. Hours, days and months are padded: 9:05:03 on 7 March gives
        // "09:05:03" and "07/03/2025".
        DateTime::setClock([] { return *DateTime::local(2025, 3, 7, 9, 5, 3); });
        LayoutController layout;
        QSignalSpy ticks(layout.clock(), &FrameClock::clockChanged);
        layout.clock()->tick();
        QCOMPARE(layout.clock()->currentTime(), QStringLiteral("09:05:03"));
        QCOMPARE(layout.clock()->currentDate(), QStringLiteral("07/03/2025"));
        QCOMPARE(layout.clock()->greeting(), QStringLiteral("Buenos días"));
        // Midnight checks two things: the hour reads "00" and not "24" or "12", and the same tick
        // moves the date on to "08/03/2025".
        DateTime::setClock([] { return *DateTime::local(2025, 3, 8, 0, 0, 0); });
        layout.clock()->tick();
        QCOMPARE(layout.clock()->currentTime(), QStringLiteral("00:00:00"));
        QCOMPARE(layout.clock()->currentDate(), QStringLiteral("08/03/2025"));
        QCOMPARE(ticks.size(), 2);
    }

    void greetings_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The rows sit on both sides of each change: 11 is still morning and 12 afternoon, 17
        // still afternoon and 18 night.
        QTest::newRow("11h") << 11 << "Ana" << "Buenos días, Ana";
        QTest::newRow("12h") << 12 << "Ana" << "Buenas tardes, Ana";
        QTest::newRow("17h") << 17 << "Ana" << "Buenas tardes, Ana";
        QTest::newRow("18h") << 18 << "Ana" << "Buenas noches, Ana";
        // The comma and space stay even when there is no name to follow them.
        QTest::newRow("empty name") << 9 << "" << "Buenos días, ";
        // Names are cut to their first ten characters plus three dots, so "Maximiliano Fernández
        // Quispe X" becomes "Maximilian...".
        QTest::newRow("long name") << 15 << "Maximiliano Fernández Quispe X" << "Buenas tardes, Maximilian...";
    }

    void greetings()
    {
        QFETCH(int, hour);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString text = FrameClock::fullGreetingFor(hour, name);
        QCOMPARE(text, expected);
        // The limit is the longest possible text: 13 characters for "Buenas tardes" or "Buenas
        // noches", 2 for the comma and space, 10 of the name and 3 dots make 28. A longer greeting
        // or cut needs this number changed.
        QVERIFY(text.size() <= 28);
    }

    void companyFallsBackAfterThreeAttempts()
    {
        LayoutController layout;
        // The companies table is empty and no server answers, yet the task ends with "ok": the
        // failure shows as the default name and an empty logo, not as an error.
        QCOMPARE(TestSupport::outcome(layout.account()->fetchCompanyData()), QStringLiteral("ok"));
        QCOMPARE(layout.account()->companyName(), QStringLiteral("Mi Empresa"));
        QVERIFY(layout.account()->companyLogo().isEmpty());

        auto db = DatabaseHelper::instance().database();
        Sql::insert(db, QStringLiteral("companies"),
                    {{"name", "Bodega Ñandú SAC"}, {"trade_name", "Ñandú"}, {"number", "20123456789"},
                     {"created_at", Now}, {"updated_at", Now}});
        // Fetching again on the same controller replaces the fallback, so the default name is not
        // final. The row's name is shown, not its trade_name.
        QCOMPARE(TestSupport::outcome(layout.account()->fetchCompanyData()), QStringLiteral("ok"));
        QCOMPARE(layout.account()->companyName(), QStringLiteral("Bodega Ñandú SAC"));
    }
};

// Runs without a GUI application object, which is enough because the routes' page address is only
// a placeholder and no view is created here.
QTEST_GUILESS_MAIN(TestFrameLayout)
#include "test_frame_layout.moc"
