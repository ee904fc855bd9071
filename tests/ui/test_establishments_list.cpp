// The branch selection screen's controller against the back-office double:
// the list, a reload by pulling, and choosing a branch.

#include "ui/establishments/establishments_list_controller.h"
#include "ui/frame/layout_binding.h"

#include "await_task.h"
#include "backoffice_fixture.h"
#include "remote/base_api_provider.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/credential_store.h"
#include "remote/establishment_repository.h"
#include "ui_messages_double.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestEstablishmentsList : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Taken from m_fixture without ownership; use it only between init and cleanup.
    BackofficeDouble *m_double = nullptr;
    std::unique_ptr<UiMessagesDouble> m_messages;
    std::unique_ptr<Router> m_router;
    std::shared_ptr<EstablishmentRepository> m_repository;

    // Leaves onInit to the test, which can so choose between the load on opening and a direct
    // loadEstablishments call. The zero timing spares the tests the wait before a message.
    std::unique_ptr<EstablishmentsListController> controller()
    {
        auto c = std::make_unique<EstablishmentsListController>(m_repository);
        c->setTimings(EstablishmentsListController::Timings{0});
        return c;
    }

    QStringList texts() const { return m_messages->texts(); }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_double->seedSampleTenant();
        // Mode 0 is the starting point of these tests; branchWithoutRemoteId switches to 1, where
        // a branch needs a remote id.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
        // Real repository and provider, pointed at the double's address, so a load makes requests
        // that the double can count.
        m_repository = std::make_shared<EstablishmentRepository>(std::make_shared<EstablishmentApiProvider>(m_double->apiUrl()));
        m_messages = std::make_unique<UiMessagesDouble>();
        UiMessages::setCurrent(m_messages.get());
        m_router = std::make_unique<Router>();
        Router::setCurrent(m_router.get());
        // Both ends of the choice need a route: the list itself and "/pos", which opens
        // afterwards. They carry no page, since only the navigation is checked.
        for (const QString &name : {EstablishmentsListController::Route, QStringLiteral("/pos")})
            m_router->addRoute(Router::Route{name, QString(), {}, {}});
        registerLayoutBinding(*m_router);
        m_router->offAllNamed(EstablishmentsListController::Route);
    }

    void cleanup()
    {
        // The repository is released before the fixture, so the client side is gone before the
        // back office it talks to.
        Container::reset();
        Router::setCurrent(nullptr);
        m_router.reset();
        UiMessages::setCurrent(nullptr);
        m_messages.reset();
        m_repository.reset();
        m_fixture.reset();
        BackofficeAddress::reset();
    }

    // The branches load when the screen opens; choosing one stores its
    // back-office id and name, and the first allowed screen opens.
    void chooseBranch()
    {
        auto c = controller();
        // Attached before onInit so that both changes of the flag are counted, on and off again.
        // The second one marks the end of the load.
        QSignalSpy loading(c.get(), &EstablishmentsListController::isLoadingChanged);
        c->onInit();
        QTRY_COMPARE(loading.size(), 2);
        QCOMPARE(c->total(), 2);
        const QVariantList model = c->establishmentsModel();
        QCOMPARE(model.first().toMap().value(QStringLiteral("description")).toString(), QStringLiteral("Tienda Principal"));

        // Read from the back office, a branch's id is its back-office id.
        QVERIFY(!c->establishments().at(1).remoteId);
        TestSupport::outcome(c->selectEstablishment(c->establishments().at(1)));
        const auto prefs = Preferences::instance();
        // The second seeded branch has id 2. The fallback of -1 would show up if nothing had been
        // stored.
        QCOMPARE(prefs->getIntOr(QStringLiteral("establishmentId"), -1), 2);
        QCOMPARE(prefs->getStringOr(QStringLiteral("establishmentName"), {}), QStringLiteral("Almacén Norte"));
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/pos"));
        // A depth of 1 means the list was replaced, not covered, so there is no way back to it.
        QCOMPARE(m_router->depth(), 1);
        // The screen has gone by the time its message is due: nothing shown.
        c.reset();
        // Gives the event loop time to deliver a message still scheduled with the zero delay, were
        // there one.
        QTest::qWait(20);
        QVERIFY(texts().isEmpty());
    }

    // A shop server's row: its remote id is stored, never its local id; one
    // without remote id stores nothing.
    void backOfficeIds()
    {
        Establishment row;
        row.id = 900;
        row.remoteId = 4;
        // With both ids present, modes 0 and 1 pick the remote one: 4, not 900.
        QCOMPARE(EstablishmentsListController::backOfficeIdOf(row, 1), std::optional<qint64>(4));
        QCOMPARE(EstablishmentsListController::backOfficeIdOf(row, 0), std::optional<qint64>(4));
        row.remoteId.reset();
        // Without a remote id mode 1 yields no value, while mode 2 uses the row's own id, 900.
        QCOMPARE(EstablishmentsListController::backOfficeIdOf(row, 1), std::nullopt);
        QCOMPARE(EstablishmentsListController::backOfficeIdOf(row, 2), std::optional<qint64>(900));
    }

    void branchWithoutRemoteId()
    {
        const auto prefs = Preferences::instance();
        // Stands for an earlier choice, which has to survive the failed one.
        prefs->setInt(QStringLiteral("establishmentId"), 5);
        // Mode 1 makes the absent remote id an error. In mode 0 the branch's own id would be
        // stored, as in chooseBranch.
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        auto c = controller();
        Establishment branch;
        branch.id = 12;
        branch.description = QStringLiteral("Sin id");
        TestSupport::outcome(c->selectEstablishment(branch));
        QCOMPARE(prefs->getIntOr(QStringLiteral("establishmentId"), -1), 5);
        // The name is left out together with the id, so the two stored values cannot describe
        // different branches.
        QVERIFY(!prefs->contains(QStringLiteral("establishmentName")));
        QCOMPARE(m_router->currentRoute(), EstablishmentsListController::Route);
        QTRY_COMPARE(texts(), QStringList{QStringLiteral("Error al seleccionar establecimiento")});
    }

    // No branches: an empty list; pulling reloads and reports it.
    void emptyListAndRefresh()
    {
        m_double->clearRecords(QStringLiteral("establishments"));
        auto c = controller();
        TestSupport::outcome(c->loadEstablishments());
        QCOMPARE(c->total(), 0);
        QVERIFY(!c->isLoading());

        // Seeded after the first load, so only a new request can take the total from 0 to 1.
        m_double->seed(QStringLiteral("establishments"),
                       {QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("description"), QStringLiteral("Nueva")},
                                    {QStringLiteral("address"), QString()}, {QStringLiteral("code"), QStringLiteral("0002")}}});
        QSignalSpy refreshing(c.get(), &EstablishmentsListController::isRefreshingChanged);
        TestSupport::outcome(c->refreshData());
        // One change when the refresh starts and one when it ends.
        QCOMPARE(refreshing.size(), 2);
        QCOMPARE(c->total(), 1);
        QCOMPARE(c->establishmentsModel().first().toMap().value(QStringLiteral("address")).toString(), QString());
        // A single message: the first load, though it found nothing, reported nothing.
        QTRY_COMPARE(texts(), QStringList{QStringLiteral("Establecimientos actualizados")});
        // One request from loadEstablishments and one from refreshData, which proves that pulling
        // asks the back office again.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/records")).size(), 2);
    }
};

QTEST_MAIN(TestEstablishmentsList)
#include "test_establishments_list.moc"
