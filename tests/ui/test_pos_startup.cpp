// The sale screen's start-up over a real sample shop: the customer list and
// the cart's customer, the open-cash check (with the signed-in user's id
// missing or not a number), permissions, settings refresh through the
// listener the settings screen calls, and the route "/pos".

#include "ui/app/pos_binding.h"
#include "ui/pos/pos_controller.h"

#include "ui/frame/layout_controller.h"
#include "core/data_changes.h"
#include "ui/widgets/frame_link.h"

#include "await_task.h"
#include "backoffice_double.h"
#include "pos_fixture.h"

#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/credential_store.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

// Runs a real sale screen controller through its start-up and reads the result from its parts:
// customer list, parked carts, cash gate, settings and catalogue. Each test builds a PosFixture,
// whose options and data are put in place before the controller exists, since start-up is what
// reads them. Plain makeController() gives a controller that has already started;
// makeController(false) leaves onInit() to the test, which can replace the timings first. The last
// test takes neither way and lets the "/pos" route create the controller. Steps that give back a
// task are run to their end with TestSupport::outcome(), so the checks after them need no waiting.
class TestPosStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;

private slots:
    // Qt Test calls this after every test function and data row, also when a failed check returned
    // early. The fixture is a member for that reason; the test's own pointer to the controller has
    // gone out of scope by then.
    void cleanup() { m_fixture.reset(); }

    // The 23 matches fill pages of 10, 10 and 3, so the list grows 10, 20, 23 and the total of
    // pages is 23 / 10 rounded up, 3.
    void customersComeInPagesOfTen()
    {
        m_fixture = std::make_unique<PosFixture>();
        m_fixture->addCustomers(QStringLiteral("Ana"), 22); // with "Ana Torres": 23 match "ana"
        auto pos = m_fixture->makeController();
        // Start-up has loaded a first page with no filter set.
        QCOMPARE(pos->customerList()->customersList().size(), 10);
        TestSupport::outcome(pos->customerList()->filterCustomersTask(QStringLiteral("ana")));
        QCOMPARE(pos->customerList()->customerTotal(), 23);
        // A filter replaces the list with its own first page; had it added to the ten already
        // there, this would be 20.
        QCOMPARE(pos->customerList()->customersList().size(), 10);
        QVERIFY(pos->customerList()->hasMoreCustomers());
        TestSupport::outcome(pos->customerList()->loadMoreCustomersTask());
        QCOMPARE(pos->customerList()->customersList().size(), 20);
        TestSupport::outcome(pos->customerList()->loadMoreCustomersTask());
        QCOMPARE(pos->customerList()->customersList().size(), 23);
        QVERIFY(!pos->customerList()->hasMoreCustomers());
        QCOMPARE(pos->customerList()->customerTotalPages(), 3);
        // Asking beyond the last page must leave the page number at 3. A counter that moved on
        // regardless would be 4 here.
        TestSupport::outcome(pos->customerList()->loadMoreCustomersTask()); // nothing more
        QCOMPARE(pos->customerList()->customerPage(), 3);
    }

    // The map the list shows is handed straight back to selectCustomer(), so it has to carry the
    // local id, the remote id and the document type as well as the visible name and number.
    void aChosenCustomerKeepsItsStoredIds()
    {
        m_fixture = std::make_unique<PosFixture>();
        auto pos = m_fixture->makeController();
        TestSupport::outcome(pos->customerList()->filterCustomersTask(QStringLiteral("Comercial")));
        QCOMPARE(pos->customerList()->customersList().size(), 1);
        pos->parkedCarts()->selectCustomer(pos->customerList()->customersList().first().toMap());
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("Comercial Andina S.A.C."));
        QCOMPARE(pos->parkedCarts()->selectedCustomerNumber(), QStringLiteral("20512345678"));
        QCOMPARE(pos->parkedCarts()->selectedCustomerId(), Sample::company);
        QCOMPARE(pos->parkedCarts()->selectedCustomerRemoteId(), qint64(8));
        QCOMPARE(pos->parkedCarts()->selectedCustomerDocType(), QStringLiteral("6"));
        // The cart holds the local id itself, not just the customer shown beside it.
        QCOMPARE(pos->currentCart().customerId, Sample::company);
    }

    void theOpenCashCheck_data()
    {
        // openCash is what the fixture stores and hasOpenCash what the check should find. They
        // differ in the last two rows: a session is open in the database, but without a usable
        // user id it must not be taken as this user's.
        QTest::addColumn<QString>("remoteUserId");
        QTest::addColumn<bool>("openCash");
        QTest::addColumn<bool>("hasOpenCash");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("permissions");
        QTest::newRow("offline, open in the database") << "3" << true << true << true << 1;
        QTest::newRow("offline, none open") << "3" << false << false << true << 1;
        QTest::newRow("no signed-in user id") << "" << true << false << true << 0;
        QTest::newRow("a user id that is not a number") << "abc" << true << false << true << 0;
    }

    // One body serves all rows. The session, the offline mark and the permissions all come from
    // start-up, which has finished when makeController() returns, so they are compared without
    // waiting.
    void theOpenCashCheck()
    {
        QFETCH(QString, remoteUserId);
        QFETCH(bool, openCash);
        QFETCH(bool, hasOpenCash);
        QFETCH(bool, offline);
        QFETCH(int, permissions);
        PosFixture::Options options;
        options.remoteUserId = remoteUserId;
        options.openCash = openCash;
        m_fixture = std::make_unique<PosFixture>(options);
        auto pos = m_fixture->makeController();
        QVERIFY(!pos->cashGate()->isCheckingCash());
        QCOMPARE(pos->cashGate()->hasOpenCash(), hasOpenCash);
        QCOMPARE(pos->cashGate()->isCashCheckOffline(), offline);
        QCOMPARE(pos->cashGate()->currentCash().has_value(), hasOpenCash);
        if (hasOpenCash)
            QCOMPARE(pos->cashGate()->currentCashMap().value("user_id").toLongLong(), Sample::cashier);
        // Never user 1's permissions by default.
        QCOMPARE(pos->settings()->userPermissions().size(), permissions);
        // The purchase price is shown only where the user's one permission was loaded, so rows
        // without a usable id hide it.
        QCOMPARE(pos->settings()->showPurchasePrice(), permissions > 0);

        // Opening a session and checking again lets the cashier in.
        if (!hasOpenCash && !remoteUserId.isEmpty() && remoteUserId != QLatin1String("abc")) {
            // Only the "none open" row gets here. The session is written for user 3, that row's
            // signed-in id, straight into the database, so the controller learns of it only when
            // the check is forced.
            m_fixture->exec(QStringLiteral("INSERT INTO cash (user_id, date_opening, time_opening, state, created_at) "
                                           "VALUES (3, '2026-01-05', '10:00:00', 1, '2026-01-05T10:00:00')"));
            TestSupport::outcome(pos->cashGate()->forceCashCheckTask());
            QVERIFY(pos->cashGate()->hasOpenCash());
        }
    }

    // A refused connection fails at once and the check still counts as online, unlike the time-out
    // in the next test, which marks it offline. The local session is found in both cases.
    void onlineTheLocalSessionIsFoundWhenTheServerHasNone()
    {
        PosFixture::Options options;
        options.online = true; // the back office is a closed port: it answers nothing
        m_fixture = std::make_unique<PosFixture>(options);
        auto pos = m_fixture->makeController();
        QVERIFY(pos->cashGate()->hasOpenCash());
        QVERIFY(!pos->cashGate()->isCashCheckOffline());
    }

    // A back office that does not answer the open-cash question within the
    // time-out: the check gives up on it, looks in this device's database
    // only, and shows the gate with the offline warning when no session is
    // open there. The back office is asked once; its late answer changes
    // nothing.
    void aSilentBackofficeTimesOutToTheLocalDatabase_data()
    {
        // One column is both the stored state and the expected result: with the back office
        // silent, the local database alone decides.
        QTest::addColumn<bool>("openCash");
        QTest::newRow("none open here: the gate") << false;
        QTest::newRow("one open here: the screen") << true;
    }

    // The delay of ten minutes against a time-out of 5 ms makes the time-out certain to come
    // first, and the test still ends quickly.
    void aSilentBackofficeTimesOutToTheLocalDatabase()
    {
        QFETCH(bool, openCash);
        PosFixture::Options options;
        options.withBackoffice = true;
        options.online = true;
        options.openCash = openCash;
        m_fixture = std::make_unique<PosFixture>(options);
        BackofficeDouble &backoffice = *m_fixture->backoffice();
        CredentialStore::shared()->setToken(backoffice.validToken());
        // The same pattern sets the delay and counts the requests, so what is counted is exactly
        // what is held back.
        const QString question = QStringLiteral("cash/*/open-cash");
        // Far beyond the test: never answered while it runs.
        backoffice.setDelay(QStringLiteral("GET"), question, 600000);
        auto pos = m_fixture->makeController(false);
        // Changing a copy of the controller's timings alters the cash time-out alone. It has to be
        // set before onInit(), which runs the first check.
        PosController::Timings timings = pos->timings();
        timings.cashCheckTimeout = std::chrono::milliseconds(5);
        pos->setTimings(timings);
        QCOMPARE(TestSupport::outcome(pos->onInit()), QStringLiteral("ok"));

        // onInit() has ended, so the gate must be settled: a check still marked as running would
        // keep the screen waiting for an answer that is not coming.
        QVERIFY(!pos->cashGate()->isCheckingCash());
        QCOMPARE(pos->cashGate()->hasOpenCash(), openCash);
        QVERIFY(pos->cashGate()->isCashCheckOffline());
        QCOMPARE(pos->cashGate()->currentCash().has_value(), openCash);
        // The question may reach the back office after the time-out; it is
        // the only one.
        QTRY_COMPARE(backoffice.requests(QStringLiteral("GET"), question).size(), 1);

        // Checking again asks again, and times out the same way.
        QCOMPARE(TestSupport::outcome(pos->cashGate()->forceCashCheckTask()), QStringLiteral("ok"));
        QCOMPARE(pos->cashGate()->hasOpenCash(), openCash);
        QVERIFY(pos->cashGate()->isCashCheckOffline());
        // Two checks, two requests: a time-out neither repeats the question by itself nor stops a
        // later check from asking it.
        QTRY_COMPARE(backoffice.requests(QStringLiteral("GET"), question).size(), 2);
    }

    // A back office that answers within the time-out with a session the
    // device has not seen: the screen opens on it, online.
    void aBackofficeAnsweringInTimeOpensTheScreen()
    {
        // Nothing is open on the device, so a session found can only be the one seeded in the back
        // office below.
        PosFixture::Options options;
        options.withBackoffice = true;
        options.online = true;
        options.openCash = false;
        m_fixture = std::make_unique<PosFixture>(options);
        BackofficeDouble &backoffice = *m_fixture->backoffice();
        CredentialStore::shared()->setToken(backoffice.validToken());
        // The record belongs to the signed-in cashier and its state is true, which makes it the
        // answer to the open-cash question.
        backoffice.seed(QStringLiteral("cash"),
                        {QVariantMap{{QStringLiteral("id"), 41},
                                     {QStringLiteral("user_id"), Sample::cashier},
                                     {QStringLiteral("date_opening"), QStringLiteral("2026-01-05")},
                                     {QStringLiteral("time_opening"), QStringLiteral("10:00:00")},
                                     {QStringLiteral("beginning_balance"), 50},
                                     {QStringLiteral("state"), true}}});
        auto pos = m_fixture->makeController(false);
        PosController::Timings timings = pos->timings();
        timings.cashCheckTimeout = std::chrono::milliseconds(10000); // never waited for in full
        pos->setTimings(timings);
        QCOMPARE(TestSupport::outcome(pos->onInit()), QStringLiteral("ok"));
        QVERIFY(pos->cashGate()->hasOpenCash());
        QVERIFY(!pos->cashGate()->isCashCheckOffline());
        // No waiting is needed for this count, unlike after a time-out: the session came from the
        // answer, so the request has already arrived.
        QCOMPARE(backoffice.requests(QStringLiteral("GET"), QStringLiteral("cash/*/open-cash")).size(), 1);
    }

    // Tax rate and stock control are stored before the controller is made and may reach it after
    // makeController() returns, hence the waiting checks. Without the purchase price permission
    // the user has none at all, so the list is empty.
    void configurationAndPermissions()
    {
        PosFixture::Options options;
        options.purchasePricePermission = false;
        m_fixture = std::make_unique<PosFixture>(options);
        m_fixture->setIgvRate(0.10);
        m_fixture->setStockControl(true);
        auto pos = m_fixture->makeController();
        QTRY_COMPARE(pos->settings()->igvRate(), 0.10);
        QTRY_VERIFY(pos->settings()->stockControl());
        QVERIFY(pos->settings()->userPermissions().isEmpty());
        QVERIFY(!pos->settings()->showPurchasePrice());
    }

    void theSettingsAnnouncementsReachTheController()
    {
        m_fixture = std::make_unique<PosFixture>();
        auto pos = m_fixture->makeController();
        // These starting values are the opposite of what is stored below, so each later check can
        // pass only if the change arrived.
        QVERIFY(pos->settings()->showVirtualKeyboard());
        QVERIFY(pos->settings()->posDiestroEnabled());
        QVERIFY(pos->settings()->searchItemsWarehouse());
        auto prefs = Preferences::instance();
        prefs->setBool(QStringLiteral("showVirtualKeyboard"), false);
        prefs->setBool(QStringLiteral("allowSellBelowCost"), true);
        prefs->setBool(QStringLiteral("showItemQuantityInput"), true);
        prefs->setBool(QStringLiteral("POSDiestroEnabled"), false);
        prefs->setBool(QStringLiteral("searchItemsWarehouse"), false);
        prefs->setInt(QStringLiteral("productosTabPosition"), 2);
        using P = DataChanges::SalePreference;
        // An announcement names the preference but carries no value, so the new value has to be
        // stored before it is sent. Each preference is announced on its own.
        for (P which : {P::virtualKeyboard, P::sellBelowCost, P::itemQuantityInput, P::rightHanded,
                        P::searchItemsWarehouse, P::productosTabPosition})
            DataChanges::instance().salePreferenceStored(which);
        QVERIFY(!pos->settings()->showVirtualKeyboard());
        QVERIFY(pos->settings()->allowSellBelowCost());
        QVERIFY(pos->settings()->showItemQuantityInput());
        QVERIFY(!pos->settings()->posDiestroEnabled());
        QVERIFY(!pos->settings()->searchItemsWarehouse());
        QCOMPARE(pos->settings()->productosTabPosition(), 2);
        // Position 2 puts the products tab first and the categories tab after it, hence the
        // indexes 0 and 1.
        QCOMPARE(pos->settings()->productsTabIndex(), 0);
        QCOMPARE(pos->settings()->categoriesTabIndex(), 1);

        // A sign-out drops it; the settings' announcements no longer reach it.
        m_fixture->dropController();
        QVERIFY(!Container::isRegistered<PosController>());
        // Objects given to deleteLater() normally wait for the event loop. Deleting them here
        // makes sure they are gone before the last announcement, which must then pass without
        // reaching them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataChanges::instance().salePreferenceStored(P::virtualKeyboard);
    }

    void enteringTheSaleScreenAgainKeepsTheRunningController()
    {
        PosFixture::Options options;
        options.standInRoutes = false;
        m_fixture = std::make_unique<PosFixture>(options);
        PosController::Timings timings;
        timings.searchDebounce = timings.favoriteSearchDebounce = std::chrono::milliseconds(0);
        PosController::setDefaultTimings(timings);
        Router &router = m_fixture->router();
        registerPosBindings(router);
        Router::Route documents;
        documents.name = QStringLiteral("/documents");
        documents.view = QStringLiteral("qrc:/stand-in/documents.qml");
        documents.properties = [](const QVariantMap &) { return QVariantMap(); };
        router.addRoute(documents);

        router.offAllNamed(QStringLiteral("/pos"));
        auto pos = Container::find<PosController>();
        QTRY_VERIFY(pos->isInitialized());
        QCOMPARE(router.route(QStringLiteral("/pos"))->view, QStringLiteral("qrc:/Pos/Ui/pos/PosView.qml"));
        const QVariantMap properties = router.viewProperties(router.stack().last().id);
        QCOMPARE(properties.value("controller").value<QObject *>(), pos.get());
        QVERIFY(properties.value("layout").value<QObject *>());
        // The container shares ownership of the controller with its C++ users. Under JavaScript
        // ownership the QML engine could collect it while they still hold it.
        QCOMPARE(QQmlEngine::objectOwnership(pos.get()), QQmlEngine::CppOwnership);

        // The second cart marks this controller: a new one made on the way back would not have it,
        // and the count at the end would not be 2.
        pos->parkedCarts()->createNewCart();
        pos->catalogue()->selectCategory(QStringLiteral("Bebidas"));
        // The frame's "POS" entry resets the category choice.
        emit Container::find<LayoutController>()->link()->posResetRequested();
        QVERIFY(!pos->catalogue()->isCategorySelected());

        pos->goToDocuments();
        QCOMPARE(router.currentRoute(), QStringLiteral("/documents"));
        // Leaving the screen must not unregister the controller; the return to "/pos" relies on
        // finding it and its carts.
        QVERIFY(Container::isRegistered<PosController>());
        router.offAllNamed(QStringLiteral("/pos"));
        QCOMPARE(Container::find<PosController>(), pos);
        QCOMPARE(pos->parkedCarts()->cartCount(), 2);
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(TestPosStartup)
#include "test_pos_startup.moc"
