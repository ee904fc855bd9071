/*
 * Checks how Router keeps its stack of pages and the bindings those pages need. The bindings
 * registered by setUp() do nothing but append to m_log: "+name" when installed, "-name" when
 * removed. Comparing that log shows both what ran and in which order. Further tests count the
 * signals a view would follow and check that preloading changes no state. Each test builds its own
 * Router and must call setUp() on it before navigating.
 */
#include "core/router.h"

#include "core/app_paths.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestRouter : public QObject
{
    Q_OBJECT

    QStringList m_log;
    // An unknown route is logged: into this folder's error log.
    QTemporaryDir m_root;

    void setUp(Router &router)
    {
        for (const QString &name : {QStringLiteral("layout"), QStringLiteral("pos"), QStringLiteral("items"),
                                    QStringLiteral("payment")}) {
            // The name is captured by copy because the functions run long after the loop variable
            // is gone. The first function installs the binding and the second removes it.
            router.addBinding(name, {[this, name] { m_log << "+" + name; }, [this, name] { m_log << "-" + name; }});
        }
        router.addRoute({"/sign-in", "qrc:/SignIn.qml", {}, {}});
        // A route lists its bindings in the order they are installed: layout first, then pos. The
        // last function makes the view's properties from the route's arguments.
        router.addRoute({"/pos", "qrc:/Pos.qml", {"layout", "pos"}, [](const QVariantMap &) {
                             return QVariantMap{{"controller", QStringLiteral("pos")}};
                         }});
        router.addRoute({"/items", "qrc:/Items.qml", {"layout", "items"}, {}});
        router.addRoute({"/payment", "qrc:/Payment.qml", {"layout", "payment"},
                         [](const QVariantMap &arguments) { return QVariantMap{{"total", arguments.value("total")}}; }});
    }

private slots:
    // One root serves the whole class, since no test reads files back; init() empties just the log
    // between tests.
    void initTestCase() { AppPaths::setRoot(m_root.path()); }
    void cleanupTestCase() { AppPaths::resetRoot(); }
    void init() { m_log.clear(); }

    // Moving between sections keeps the shared binding installed; its
    // controller goes only when the last page that needs it leaves.
    void sharedBindingsLiveAsLongAsTheirLastPage()
    {
        Router router;
        setUp(router);
        router.offAllNamed("/pos");
        QCOMPARE(m_log, QStringList({"+layout", "+pos"}));
        QCOMPARE(router.currentRoute(), QStringLiteral("/pos"));

        m_log.clear();
        router.offNamed("/items");
        // The new page's bindings go in before the old page's are dropped. So layout always has a
        // user and neither "-layout" nor "+layout" appears.
        QCOMPARE(m_log, QStringList({"+items", "-pos"}));
        QVERIFY(router.isBindingInstalled("layout"));

        m_log.clear();
        router.toNamed("/payment", {{"total", 12.5}});
        QCOMPARE(router.depth(), 2);
        QCOMPARE(router.arguments().value("total").toDouble(), 12.5);
        // The properties belong to a page, looked up by its id on the stack; here the route's
        // function has copied the total out of the arguments.
        QCOMPARE(router.viewProperties(router.stack().last().id).value("total").toDouble(), 12.5);
        router.back();
        // Layout is shared with the items page below, so opening and closing the payment page
        // touches its own binding and nothing else.
        QCOMPARE(m_log, QStringList({"+payment", "-payment"}));
        QCOMPARE(router.currentRoute(), QStringLiteral("/items"));
        router.back(); // the last page stays
        QCOMPARE(router.depth(), 1);

        m_log.clear();
        router.toNamed("/payment");
        router.offAllNamed("/sign-in");
        // Pages leave from the top down. Layout goes last, once the items page, its last user, has
        // dropped its own binding.
        QCOMPARE(m_log, QStringList({"+payment", "-payment", "-items", "-layout"}));
        QVERIFY(!router.isBindingInstalled("layout"));
        QCOMPARE(router.depth(), 1);
    }

    // A binding that renews itself is made anew when a page that needs it
    // replaces every page that used it, and shared with a page pushed on
    // top or replacing only some of its users.
    void aRenewableBindingIsFreshForEachReplacingPage()
    {
        Router router;
        setUp(router);
        // Registering the name again takes the place of the binding from setUp(). The third
        // function is the renewal, which receives the new page's route and arguments.
        router.addBinding("layout", {[this] { m_log << "+layout"; }, [this] { m_log << "-layout"; },
                                     [this](const QString &route, const QVariantMap &arguments) {
                                         m_log << "*layout " + route + arguments.value("mode").toString();
                                     }});
        router.offAllNamed("/pos");
        QCOMPARE(m_log, QStringList({"+layout", "+pos"}));

        m_log.clear();
        router.offNamed("/items", {{"mode", "!"}});
        // Layout is renewed before items is installed on top of it; the "!" comes from the mode
        // argument.
        QCOMPARE(m_log, QStringList({"*layout /items!", "+items", "-pos"}));

        m_log.clear();
        router.toNamed("/payment"); // on top: shares the frame's
        QCOMPARE(m_log, QStringList({"+payment"}));
        m_log.clear();
        router.offNamed("/pos"); // the items page below still uses it
        // Layout is not renewed: the stack is items and payment, and only payment is replaced.
        QCOMPARE(m_log, QStringList({"+pos", "-payment"}));

        m_log.clear();
        router.offAllNamed("/items"); // every user leaves
        // The items binding has no renewal function, so it passes from the old items page to the
        // new one without a log entry, while layout is renewed and pos is removed.
        QCOMPARE(m_log, QStringList({"*layout /items", "-pos"}));
        QVERIFY(router.isBindingInstalled("layout"));

        m_log.clear();
        router.offAllNamed("/sign-in");
        QCOMPARE(m_log, QStringList({"-items", "-layout"}));
    }

    void signalsTellTheViewWhatToDo()
    {
        Router router;
        setUp(router);
        // The spies are attached before the first navigation, so they count every signal of this
        // test.
        QSignalSpy pushed(&router, &Router::pushed);
        QSignalSpy replaced(&router, &Router::replaced);
        QSignalSpy cleared(&router, &Router::cleared);
        QSignalSpy popped(&router, &Router::popped);
        QSignalSpy unknown(&router, &Router::unknownRoute);

        router.offAllNamed("/pos");
        router.toNamed("/payment");
        // The payment page is replaced, which leaves pos and items; back() then returns to pos,
        // the depth of 1 checked at the end.
        router.offNamed("/items");
        router.back();
        router.toNamed("/nowhere");
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().at(1).toString(), QStringLiteral("qrc:/Pos.qml"));
        // The signal carries the page's id first and the view's URL second; the id leads to the
        // properties the view should get.
        QCOMPARE(router.viewProperties(cleared.first().at(0).toULongLong()).value("controller").toString(),
                 QStringLiteral("pos"));
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(popped.size(), 1);
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(router.currentRoute(), QStringLiteral("/pos"));
        QCOMPARE(router.depth(), 1);
    }

    // Loading a view ahead tells the view its URL and nothing else: no
    // binding runs, no page opens; an unknown name is ignored quietly.
    void preloadOnlyNamesTheView()
    {
        Router router;
        setUp(router);
        router.offAllNamed("/sign-in");
        m_log.clear();
        // Attached after the first page is open, so that its route change is not counted.
        QSignalSpy preloads(&router, &Router::preloadRequested);
        QSignalSpy unknown(&router, &Router::unknownRoute);
        QSignalSpy changed(&router, &Router::currentRouteChanged);

        router.preload("/pos");
        router.preload("/nowhere");
        QCOMPARE(preloads.size(), 1);
        QCOMPARE(preloads.first().first().toString(), QStringLiteral("qrc:/Pos.qml"));
        QCOMPARE(unknown.size(), 0);
        QCOMPARE(changed.size(), 0);
        QVERIFY(m_log.isEmpty());
        QVERIFY(!router.isBindingInstalled("pos"));
        QCOMPARE(router.currentRoute(), QStringLiteral("/sign-in"));
    }
};

QTEST_GUILESS_MAIN(TestRouter)
#include "test_router.moc"
