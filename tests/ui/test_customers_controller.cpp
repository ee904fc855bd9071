// The customers controller over a real database file and the back-office
// double on 127.0.0.1: the shared list paging (page events, appending,
// prepending, page jumps), the identity-number rule, the RENIEC and SUNAT
// look-ups, and the customer form's saves: what is stored, what a refused
// save keeps, and which customer the cart's inline form hands on.

#include "ui/customers/customers_controller.h"
#include "ui/app/sync_reloads.h"

#include "backoffice_fixture.h"
#include "local/catalog_local_data_sources.h"
#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "remote/person_api_provider.h"
#include "local/person_local_data_source.h"
#include "remote/person_repository.h"
#include "remote/service_provider.h"
#include "local/sql.h"
#include "remote/sync_service.h"

#include "core/container.h"
#include "core/date_time.h"
#include "core/preferences.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include <QSignalSpy>
#include <QTest>

using TestSupport::await;

namespace {

// Fills the time columns whose value plays no part in a test; the order of the customers comes
// from their own created_at.
const QString Stamp = QStringLiteral("2025-03-07T09:00:00.000Z");

// A list of nothing: only the shared base's delayed message is used.
class BareList : public ManagementListController
{
public:
    // Makes the base class usable without a repository or a database, since both reloads below
    // finish at once without reading anything.
    BareList() : ManagementListController(QStringLiteral("bare")) {}
    using ManagementListController::safeShowSnackbar;
    QCoro::Task<void> refreshData() override { co_return; }

protected:
    QCoro::Task<void> reloadThroughStream(int) override { co_return; }
};

} // namespace

// Each test calls wire(), seeds its rows, and then calls started(), in that order: the controller
// loads its first page and the form's catalogues while starting, so rows added later need a reload
// to be seen.
class TestCustomersController : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Belongs to m_fixture and is not deleted here. It is valid from init() until the fixture is
    // released in cleanup().
    BackofficeDouble *m_double = nullptr;
    UiMessagesDouble m_messages;
    std::shared_ptr<PersonLocalDataSource> m_persons;
    std::shared_ptr<PersonRepository> m_personRepo;
    std::shared_ptr<ConnectivityService> m_connectivity;

    // Fills the catalogues the form depends on, then registers what the controller needs. The
    // codes passed decide which document types can be chosen, and with them the form's first
    // choice; a code without a label here would get an empty description.
    void wire(const QStringList &identityTypes = {"0", "1", "4", "6"})
    {
        auto db = DatabaseHelper::instance().database();
        const QMap<QString, QString> labels{{"0", "DOC.TRIB.NO.DOM.SIN.RUC"}, {"1", "DNI"}, {"4", "CE"}, {"6", "RUC"}};
        for (const QString &code : identityTypes)
            Sql::insert(db, QStringLiteral("cat_identity_document_types"),
                        {{"id", code}, {"description", labels.value(code)}});
        // Two types, of which the form is expected to preselect 3, the first one.
        Sql::insert(db, QStringLiteral("person_types"), {{"id", 3}, {"description", "Mayorista"}, {"created_at", Stamp}});
        Sql::insert(db, QStringLiteral("person_types"), {{"id", 4}, {"description", "Minorista"}, {"created_at", Stamp}});

        m_connectivity = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>());
        m_connectivity->onInit();
        // A failed wait returns from wire() only, so the repositories below would then not be
        // registered and the test would fail at its next steps.
        QTRY_VERIFY(m_connectivity->isConnected());
        Container::put(m_connectivity);
        m_persons = std::make_shared<PersonLocalDataSource>();
        // The providers for customers, catalogues and look-ups all get the address of the double,
        // so no request leaves the machine.
        m_personRepo = std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(m_double->apiUrl()),
                                                          m_persons);
        Container::put(m_personRepo);
        Container::put(std::make_shared<CatalogsRepository>(
            std::make_shared<CatalogsApiProvider>(m_double->apiUrl()),
            std::make_shared<CatIdentityDocumentTypesLocalDataSource>()));
        Container::put(std::make_shared<ServiceRepository>(std::make_shared<ServiceProvider>(m_double->apiUrl())));
    }

    // Customer n gets the number 4000 followed by 1000 + n, so the first has 40001001, the eight
    // digits a DNI needs. As n is also the day in March, count must not exceed 31, and the highest
    // n is the newest customer.
    void seedCustomers(int count)
    {
        auto db = DatabaseHelper::instance().database();
        for (int n = 1; n <= count; ++n)
            Sql::insert(db, QStringLiteral("persons"),
                        {{"name", QStringLiteral("CLIENTE %1").arg(n, 2, 10, QLatin1Char('0'))},
                         {"number", QStringLiteral("4000%1").arg(1000 + n)},
                         {"identity_document_type_id", "1"},
                         {"type", "customers"},
                         {"created_at", QStringLiteral("2025-03-%1T09:00:00.000Z").arg(n, 2, 10, QLatin1Char('0'))},
                         {"updated_at", Stamp}});
    }

    // Without a tag this makes the controller of the customers screen and registers it; with any
    // tag it gives the cart's inline one. Both can live side by side, which the test of the cart's
    // form needs.
    std::shared_ptr<CustomersController> started(const QString &tag = QString())
    {
        std::shared_ptr<CustomersController> controller;
        if (tag.isEmpty()) {
            controller = std::make_shared<CustomersController>();
            Container::put(controller);
        } else {
            controller = ensureInlineCustomersController();
        }
        // Set before onInit(), so that the first load already runs without delays.
        controller->setTimings({0, 0, 0});
        if (tag.isEmpty())
            await(TestSupport::caughtVoid(controller->onInit()));
        // The lambdas give QTRY_VERIFY a void scope to return from. The catalogues are waited for
        // as well as the list, because the form takes its default choices from them.
        [&] { QTRY_VERIFY(!controller->isLoading()); }();
        [&] { QTRY_VERIFY(!controller->form()->identityDocumentTypes().isEmpty()); }();
        [&] { QTRY_VERIFY(!controller->form()->personTypes().isEmpty()); }();
        return controller;
    }

    // In the order shown, so last() is the newest message of that type.
    QStringList messages(SnackbarType type) const { return m_messages.texts(type); }

private slots:
    // The container is emptied before the new fixture is made, so nothing from the previous test
    // can reach the new database. The sample tenant is added once the double is running.
    void init()
    {
        Container::reset();
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_double->seedSampleTenant();
        ApiClientBase::SessionHooks hooks;
        // The session counts as valid without anybody signing in.
        hooks.isTokenValid = [] { return true; };
        ApiClientBase::setSessionHooks(hooks);
        // Mode 0 is the starting point of every test; one that needs another mode sets it before
        // calling wire().
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    // Controllers go first, with the container; then deferred deletions and leftover events run
    // while the repositories still exist. The fixture goes last, because those objects use its
    // database and its double. Releasing it earlier would leave late work without either.
    void cleanup()
    {
        DateTime::resetClock();
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
        m_personRepo.reset();
        m_persons.reset();
        m_connectivity.reset();
        UiMessages::setCurrent(nullptr);
        m_fixture.reset();
    }

    // The list of the shared base: 25 customers are 3 pages; the next page
    // is appended, the previous one prepended, and a jump reloads through
    // the stream.
    void pagesOfTheList()
    {
        wire();
        seedCustomers(25);
        auto controller = started();
        // Only the first of the three pages is loaded at the start, though the total already
        // counts all 25.
        QCOMPARE(controller->customers().size(), 10);
        QCOMPARE(controller->totalCount(), 25);
        QCOMPARE(controller->totalPages(), 3);
        QCOMPARE(controller->customers().first().name, QStringLiteral("CLIENTE 25"));

        // Both listeners fire at the very end: one fetch.
        controller->scrolled(1000, 0, 1000);
        // The position is at the very end of the scroll range. One fetch brings the list from 10
        // to 20 rows; a second one would have gone on to page 3 and 25 rows.
        QTRY_COMPARE(controller->customers().size(), 20);
        QCOMPARE(controller->currentPage(), 2);
        QCOMPARE(controller->lastLoadedPage(), 2);
        QVERIFY(!controller->isLoadingMore());
        // Page 3 adds the last five rows, and the call after it finds no further page.
        await(TestSupport::caughtVoid(controller->loadNextPage()));
        QCOMPARE(controller->customers().size(), 25);
        await(TestSupport::caughtVoid(controller->loadNextPage())); // the last page: nothing
        QCOMPARE(controller->customers().size(), 25);

        // A jump: the page event replaces the list, the loaded range is 1.
        controller->changePage(0);
        controller->changePage(4);
        controller->changePage(3); // the current page
        // None of the three calls replaced the list: 0 and 4 are out of range, and 3 is where
        // scrolling had already led. A reload would have cut the 25 rows down to one page.
        QCOMPARE(controller->customers().size(), 25);
        controller->changePage(1);
        QTRY_COMPARE(controller->customers().size(), 10);
        controller->changePage(3);
        // The page number changes at once, before its rows arrive, so only the rows are polled
        // for. They are five, since the jump replaces what scrolling had gathered.
        QCOMPARE(controller->currentPage(), 3);
        QTRY_COMPARE(controller->customers().size(), 5);
        QCOMPARE(controller->firstLoadedPage(), 1);

        controller->changePage(2);
        // Page 2 runs from 15 down to 06.
        QTRY_COMPARE(controller->customers().first().name, QStringLiteral("CLIENTE 15"));
        // Prepending: nothing above page 1.
        QSignalSpy moved(controller.get(), &ManagementListController::scrollOffsetRequested);
        // The loaded range counts from 1 after a jump, although page 2 is shown, so there is no
        // earlier page to fetch and the view is not asked to shift its position.
        await(TestSupport::caughtVoid(controller->loadPrevious()));
        QCOMPARE(moved.count(), 0);

        // For customers this goes back to page 1 instead of reading the shown page again.
        await(TestSupport::caughtVoid(controller->refreshData()));
        QTRY_COMPARE(controller->customers().first().name, QStringLiteral("CLIENTE 25"));
        QCOMPARE(controller->currentPage(), 1);

        // The search reloads page 1 once it settles.
        controller->setSearchQuery(QStringLiteral("cliente 0"));
        // "cliente 0" matches CLIENTE 01 to CLIENTE 09 whatever the case, which makes nine; 10 and
        // 20 have another first digit.
        QTRY_COMPARE(controller->totalCount(), 9);
    }

    // Zero pages while the current page is still 1: neither a jump to it nor loading the next page
    // may move the page number or produce rows.
    void emptyListHasNoPages()
    {
        wire();
        auto controller = started();
        QCOMPARE(controller->totalPages(), 0);
        controller->changePage(1);
        QCOMPARE(controller->currentPage(), 1);
        await(TestSupport::caughtVoid(controller->loadNextPage()));
        QVERIFY(controller->customers().isEmpty());
    }

    // The form starts on RUC when listed, else on the first type; the hint
    // counts missing digits only; a type change keeps the hint until the
    // number changes.
    void numberRule()
    {
        wire();
        auto controller = started();
        controller->clearForm();
        // RUC wins over the types before it in the list; the number's length and the look-up
        // service follow from this choice.
        QCOMPARE(controller->form()->selectedDocumentTypeId(), QStringLiteral("6"));
        QCOMPARE(controller->form()->requiredDigits(), 11);
        QCOMPARE(controller->form()->lookupServiceName(), QStringLiteral("SUNAT"));
        QCOMPARE(controller->form()->selectedPersonTypeId(), 3);
        controller->form()->number()->setText(QStringLiteral("2045678"));
        // Seven of eleven digits are typed, so four are missing.
        QCOMPARE(controller->form()->remainingDigitsMessage(), QStringLiteral("Faltan 4 dígitos"));
        controller->form()->number()->setText(QStringLiteral("204567891234"));
        // Twelve digits are one too many, but nothing is missing, so the hint is empty and does
        // not go negative.
        QCOMPARE(controller->form()->remainingDigitsMessage(), QString());
        controller->form()->number()->setText(QStringLiteral("2045678"));
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("1"));
        QCOMPARE(controller->form()->requiredDigits(), 8);
        QCOMPARE(controller->form()->lookupServiceName(), QStringLiteral("RENIEC"));
        // For a DNI only one digit would be missing from these seven, but the hint still shows the
        // count made for RUC, as the text has not changed since.
        QCOMPARE(controller->form()->remainingDigitsMessage(), QStringLiteral("Faltan 4 dígitos"));
        controller->form()->number()->setText(QStringLiteral("4567891"));
        // Typing again counts against the new length: 8 - 7 = 1. The plural is used for one digit
        // too.
        QCOMPARE(controller->form()->remainingDigitsMessage(), QStringLiteral("Faltan 1 dígitos"));
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("4"));
        // Zero means that this type has no fixed length, so any number may be saved, and there is
        // no registry to ask.
        QCOMPARE(controller->form()->requiredDigits(), 0);
        QCOMPARE(controller->form()->lookupServiceName(), QString());
    }

    // The choice falls to the first listed type, and the required length follows it: 8 digits for
    // the DNI.
    void firstTypeWithoutRuc()
    {
        wire({"1", "4"});
        auto controller = started();
        QCOMPARE(controller->form()->selectedDocumentTypeId(), QStringLiteral("1"));
        QCOMPARE(controller->form()->requiredDigits(), 8);
    }

    void lookUps()
    {
        wire();
        auto controller = started();
        controller->clearForm();
        // With nothing typed, the error comes before any notice of a search; the single info
        // message expected further down confirms that.
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        QCOMPARE(messages(SnackbarType::error), QStringList{QStringLiteral("Ingrese un número de documento")});

        controller->form()->number()->setText(QStringLiteral("20456789123"));
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        // The look-up fills in the name and the address from the double's answer, each as the
        // registry writes it.
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));
        QCOMPARE(controller->form()->address()->text(), QStringLiteral("AV. LOS ANDES 456"));
        QCOMPARE(messages(SnackbarType::info), QStringList{QStringLiteral("Buscando RUC 20456789123 en SUNAT...")});

        controller->form()->setSelectedDocumentTypeId(QStringLiteral("1"));
        // Seven digits: refused by the length rule with the message for a DNI, so the registry's
        // answer plays no part.
        controller->form()->number()->setText(QStringLiteral("4567891"));
        m_double->clearRequests();
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        QCOMPARE(messages(SnackbarType::error).last(), QStringLiteral("DNI inválido, debe tener 8 dígitos."));
        // The blanks are removed before the length is checked, otherwise these ten characters
        // would be refused as well.
        controller->form()->number()->setText(QStringLiteral(" 45678912 "));
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("QUISPE HUAMÁN MARÍA"));

        // A number the registry does not know leaves the fields alone.
        controller->form()->number()->setText(QStringLiteral("11111111"));
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("QUISPE HUAMÁN MARÍA"));

        // No look-up for other types.
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("4"));
        // Forgets the earlier look-ups, so the count below covers this one call.
        m_double->clearRequests();
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        QCOMPARE(m_double->requests(QStringLiteral("POST"), QStringLiteral("**service**")).size(), 0);
    }

    // An incomplete or refused save keeps what was typed; only a stored
    // customer empties the form.
    void refusedSavesKeepTheForm()
    {
        wire();
        seedCustomers(1);
        auto controller = started();
        controller->clearForm();
        // A type with a fixed length is needed for the first refusal, since type 4 would accept
        // any number.
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("1"));
        controller->form()->number()->setText(QStringLiteral("4567891"));
        controller->form()->name()->setText(QStringLiteral("josé pérez"));
        // The callback hands a customer on to the cart, so running it after a refusal would pass
        // on somebody who was not stored.
        bool called = false;
        QVERIFY(!await(controller->submitForm([&](const Person &) { called = true; })));
        // The refusal is shown twice, at the field and as a general message, and the number stays
        // for the user to complete.
        QCOMPARE(controller->form()->number()->error(), QStringLiteral("Debe tener 8 dígitos"));
        QCOMPARE(messages(SnackbarType::error),
                 QStringList{QStringLiteral("Formulario incompleto, Por favor complete todos los campos obligatorios.")});
        QCOMPARE(controller->form()->number()->text(), QStringLiteral("4567891"));

        // The number of an existing customer: the repository's refusal.
        controller->form()->number()->setText(QStringLiteral("40001001"));
        QVERIFY(!await(controller->submitForm([&](const Person &) { called = true; })));
        // 40001001 is the number seedCustomers gave to CLIENTE 01, so the form is complete this
        // time and the refusal comes from the repository.
        QVERIFY(!called);
        QCOMPARE(messages(SnackbarType::error).size(), 2);
        QCOMPARE(controller->form()->number()->text(), QStringLiteral("40001001"));
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("josé pérez"));
        // The mark from the first attempt is gone. A refusal by the repository is shown as a
        // message and does not mark the field.
        QVERIFY(controller->form()->number()->error().isEmpty());
        // Both flags must fall after a failure too, or the form would stay blocked and could not
        // be sent again.
        QVERIFY(!controller->isSaving());
        QVERIFY(!controller->isLoading());

        controller->form()->name()->setText(QString());
        // The callback is optional; without one the checks are the same.
        QVERIFY(!await(controller->submitForm()));
        QCOMPARE(controller->form()->name()->error(), QStringLiteral("Nombre inválido"));
        controller->clearForm();
        QVERIFY(controller->form()->name()->error().isEmpty());
    }

    // A customer saved through the cart's form: the customers screen's list
    // reads the page it shows again, keeping that page and its search.
    void theCartsFormKeepsTheCustomersListsPageAndSearch()
    {
        wire();
        seedCustomers(25);
        // Two controllers over the same repository take part here: this one is the screen behind,
        // and the cart's is made further down.
        auto screen = started();
        // The search reloads at once; its later reload is kept out of the way.
        screen->setTimings({0, 3600 * 1000, 0});
        screen->search(QStringLiteral("cliente"));
        // All 25 names contain the searched word, so the three pages remain and page 2 can be
        // asked for.
        QTRY_VERIFY(!screen->isLoading());
        screen->changePage(2);
        QTRY_COMPARE(screen->customers().first().name, QStringLiteral("CLIENTE 15"));

        // The tag selects the inline controller and leaves the screen's one registered and
        // untouched.
        auto cart = started(CustomersController::InlineTag);
        cart->clearForm();
        cart->form()->setSelectedDocumentTypeId(QStringLiteral("1"));
        cart->form()->number()->setText(QStringLiteral("45678913"));
        cart->form()->name()->setText(QStringLiteral("cliente nuevo"));
        // The save is awaited, but the screen's list follows on its own, so its new state is
        // polled for below.
        QVERIFY(await(cart->submitForm([](const Person &) {})));

        QTRY_COMPARE(screen->totalCount(), 26);
        // The new customer is the newest and also matches the search. It takes the top of page 1
        // and pushes every row down by one: page 1 now ends at CLIENTE 17, and page 2 starts with
        // CLIENTE 16.
        QTRY_COMPARE(screen->customers().first().name, QStringLiteral("CLIENTE 16"));
        QCOMPARE(screen->currentPage(), 2);
        QCOMPARE(screen->searchQuery(), QStringLiteral("cliente"));
        QCOMPARE(screen->customers().size(), 10);
    }

    // A synchronisation that brought a customer (a till's) reads the page
    // shown again in place: page and search kept, the page's rows moved by
    // the new one, no loading state.
    void aSynchronisationKeepsTheListsPageAndSearch()
    {
        wire();
        // The service gets no repositories, so it has nothing to synchronise; it is here to send
        // the signal that follows a synchronisation.
        auto sync = Container::put(std::make_shared<SyncService>(SyncService::Repositories{}, m_connectivity));
        SyncReloads reloads;
        // Called once the service is in the container. The object must live until the end of the
        // test, as it passes the signal on to the list.
        reloads.attach();
        seedCustomers(25);
        auto screen = started();
        // The second delay becomes an hour, which keeps the search's later reload from hiding what
        // the signal does.
        screen->setTimings({0, 3600 * 1000, 0});
        screen->search(QStringLiteral("cliente"));
        QTRY_VERIFY(!screen->isLoading());
        screen->changePage(2);
        QTRY_COMPARE(screen->customers().first().name, QStringLiteral("CLIENTE 15"));

        // Written straight into the table, so no controller hears of it until the signal. The
        // April date makes it newer than every seeded customer, and its name matches the search.
        Sql::insert(DatabaseHelper::instance().database(), QStringLiteral("persons"),
                    {{"name", QStringLiteral("CLIENTE DEL CAJERO")},
                     {"number", QStringLiteral("40009999")},
                     {"identity_document_type_id", "1"},
                     {"type", "customers"},
                     {"created_at", QStringLiteral("2025-04-01T09:00:00.000Z")},
                     {"updated_at", Stamp}});
        // Created after the search and the page change, whose own loading would otherwise be
        // counted.
        QSignalSpy loading(screen.get(), &CustomersController::isLoadingChanged);
        emit sync->customersRefreshRequested();
        QTRY_COMPARE(screen->totalCount(), 26);
        // One more row above it moves CLIENTE 16 from the end of page 1 to the top of page 2.
        QCOMPARE(screen->customers().first().name, QStringLiteral("CLIENTE 16"));
        QCOMPARE(screen->currentPage(), 2);
        QCOMPARE(screen->searchQuery(), QStringLiteral("cliente"));
        QCOMPARE(screen->customers().size(), 10);
        // The rows were exchanged without the loading flag changing even once, so the user sees no
        // flicker.
        QCOMPARE(loading.count(), 0);
    }

    // The cart's inline form hands on the customer as stored: its own local
    // id and, once the back office has it, its back-office id; the name in
    // upper case, the rest as typed.
    void inlineCreationHandsOnStoredCustomer()
    {
        // Replaces the mode set in init(), before the repositories and the controller exist.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 2);
        wire();
        SyncService::Repositories repos;
        repos.customers = m_personRepo;
        // Registered before the controller is started, so that the save can push the customer to
        // the back office.
        Container::put(std::make_shared<SyncService>(repos, m_connectivity));
        // With three customers already stored, the new one cannot have the local id 1, so a
        // wrongly handed-on first row would be noticed.
        seedCustomers(3);
        auto controller = started(CustomersController::InlineTag);
        QCOMPARE(ensureInlineCustomersController(), controller);
        // The inline controller is registered under its tag; a search without the tag must not
        // find it, or the customers screen would share the cart's form.
        QVERIFY(!Container::hasInstance<CustomersController>());

        controller->clearForm();
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("1"));
        controller->form()->number()->setText(QStringLiteral("45678912"));
        controller->form()->name()->setText(QStringLiteral("josé pérez"));
        controller->form()->email()->setText(QStringLiteral("Jose@Correo.pe"));
        std::optional<Person> handed;
        QSignalSpy saved(controller.get(), &CustomersController::customerSaved);
        // The callback runs before the awaited call ends, so the customer can be checked on the
        // next line.
        QVERIFY(await(controller->submitForm([&](const Person &p) { handed = p; })));
        QVERIFY(handed);
        // The row is read back by the id that was handed on, which proves that this id belongs to
        // the new customer. The -1 would match nothing.
        const auto row = m_persons->getItemById(handed->id.value_or(-1));
        QVERIFY(row);
        QCOMPARE(row->name, QStringLiteral("JOSÉ PÉREZ"));
        // Only the name is changed to upper case; the address keeps its capitals and small
        // letters.
        QCOMPARE(row->email.value_or(QString()), QStringLiteral("Jose@Correo.pe"));
        QVERIFY(handed->id != 1);
        QVERIFY(handed->remoteId.has_value());
        // The push is done before the customer is handed on, so the object carries the same
        // back-office id as the stored row.
        QCOMPARE(handed->remoteId, row->remoteId);
        const auto record = m_double->record(QStringLiteral("persons/customers"), *handed->remoteId);
        QVERIFY(record);
        QCOMPARE(record->value("number").toString(), QStringLiteral("45678912"));
        QCOMPARE(saved.count(), 1);
        // The signal carries the customer as a map, with the same local id that the callback
        // received, and it is sent once.
        QCOMPARE(saved.first().first().toMap().value("id").toLongLong(), *handed->id);
        // Emptied after the save; no message from the tagged controller alone.
        QVERIFY(controller->form()->number()->text().isEmpty());
        // Leaves time for a late success message, since its absence could not be shown right after
        // the save.
        QTest::qWait(30);
        QVERIFY(messages(SnackbarType::success).isEmpty());
    }

    void savesWithoutSyncInOfflineModes()
    {
        wire();
        auto controller = started();
        controller->clearForm();
        // Type 4 has no fixed length, so "X-12" is accepted as it stands.
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("4"));
        controller->form()->number()->setText(QStringLiteral("X-12"));
        controller->form()->name()->setText(QStringLiteral("ñandú sac"));
        controller->form()->setOptionalExpanded(true);
        std::optional<Person> handed;
        QVERIFY(await(controller->submitForm([&](const Person &p) { handed = p; })));
        QVERIFY(handed && handed->id);
        // Without a push there is no back-office id yet, and the PENDING_CREATE mark keeps the
        // customer for a later one.
        QVERIFY(!handed->remoteId);
        QCOMPARE(handed->syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(handed->name, QStringLiteral("ÑANDÚ SAC"));
        // Nobody chose this type: it is the form's default, and it is stored with the customer.
        QCOMPARE(handed->personTypeId, qint64(3));
        // The double is running and would have answered, so the missing request shows that mode 0
        // sends nothing by itself.
        QVERIFY(m_double->requests(QStringLiteral("POST"), QStringLiteral("**persons**")).isEmpty());
        QTRY_COMPARE(messages(SnackbarType::success), QStringList{QStringLiteral("Cliente registrado con éxito.")});
        QTRY_COMPARE(controller->totalCount(), 1);
        // Emptying the form after a save leaves the optional part open, as the user had set it.
        QVERIFY(controller->form()->isOptionalExpanded());

        // Editing keeps the record's other fields and marks it for the push.
        controller->editCustomer(*handed->id);
        // The form is filled from the stored row, so saving it again with a new address keeps the
        // name and the number.
        QVERIFY(controller->form()->isEditing());
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("ÑANDÚ SAC"));
        controller->form()->address()->setText(QStringLiteral("Jr. Lima 1"));
        QVERIFY(await(controller->submitForm([](const Person &) {})));
        // Found under the same id: the edit changed the row and did not add another.
        const auto row = m_persons->getItemById(*handed->id);
        QCOMPARE(row->address.value_or(QString()), QStringLiteral("Jr. Lima 1"));
        QTRY_VERIFY(messages(SnackbarType::success).contains(QStringLiteral("Cliente actualizado correctamente.")));
    }

    // A customer made or changed in the form is stamped in UTC with
    // milliseconds and "Z", as the back office's customers are, so that it
    // sorts by its age among them whatever the local zone.
    void savesAreStampedInUtc()
    {
        wire();
        auto controller = started();
        // Takes the text of both columns as stored, because the format is what counts here; a
        // missing row gives an empty list and fails the comparison.
        const auto stamps = [](qint64 id) {
            const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                            QStringLiteral("SELECT created_at, updated_at FROM persons WHERE id = ?"), {id});
            return row ? QStringList{row->value("created_at").toString(), row->value("updated_at").toString()}
                       : QStringList{};
        };
        // 250'000 microseconds become ".250". In the zone the expected values assume, five hours
        // behind UTC, this evening already belongs to the next day: 21:30 on the 5th is 02:30 on
        // the 6th.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 21, 30, 0, 250'000); });
        controller->clearForm();
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("1"));
        controller->form()->number()->setText(QStringLiteral("45678912"));
        controller->form()->name()->setText(QStringLiteral("rosa quispe"));
        std::optional<Person> handed;
        QVERIFY(await(controller->submitForm([&](const Person &p) { handed = p; })));
        QVERIFY(handed && handed->id);
        QCOMPARE(stamps(*handed->id),
                 (QStringList{QStringLiteral("2026-01-06T02:30:00.250Z"), QStringLiteral("2026-01-06T02:30:00.250Z")}));

        // 08:00 local becomes 13:00 UTC in updated_at, while created_at keeps the first stamp, so
        // an edited customer does not move in a list sorted by age.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 6, 8, 0, 0); });
        controller->editCustomer(*handed->id);
        controller->form()->address()->setText(QStringLiteral("Jr. Lima 1"));
        QVERIFY(await(controller->submitForm([](const Person &) {})));
        DateTime::resetClock();
        QCOMPARE(stamps(*handed->id),
                 (QStringList{QStringLiteral("2026-01-06T02:30:00.250Z"), QStringLiteral("2026-01-06T13:00:00.000Z")}));
    }

    // A delayed message dies with its controller (the screen closed or the
    // session ended meanwhile), its condition unread; a live controller's
    // message, asked for after it, still shows.
    void delayedMessageDiesWithItsController()
    {
        // Created with new so that it can be destroyed at a chosen moment, between asking for the
        // message and showing it.
        auto *gone = new BareList;
        gone->setTimings({0, 0, 0});
        bool conditionRead = false;
        // The condition writes to a local variable that outlives the controller, so it can still
        // be read at the end to see whether anybody asked.
        gone->safeShowSnackbar(QStringLiteral("Registro eliminado"), SnackbarType::success, [&conditionRead] {
            conditionRead = true;
            return true;
        });
        // No events have run since the request, so the message is still pending when its
        // controller goes.
        delete gone;

        BareList alive;
        alive.setTimings({0, 0, 0});
        alive.safeShowSnackbar(QStringLiteral("Caja cerrada correctamente"), SnackbarType::success);
        // This message was asked for later with the same delay, so once it shows, the first one
        // has had its chance too. The exact list rules out that both appeared.
        QTRY_COMPARE(messages(SnackbarType::success), QStringList{QStringLiteral("Caja cerrada correctamente")});
        QVERIFY(!conditionRead);
    }
};

QTEST_MAIN(TestCustomersController)
#include "test_customers_controller.moc"
