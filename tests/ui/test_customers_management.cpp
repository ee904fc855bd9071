// The customers screen's controller deleting customers, and the whole form
// on a client device over the shop server: a RUC look-up relayed to the back
// office, a duplicate refused with the server's message, an edit, and
// deletions whose failure is shown as one.

#include "ui/customers/customers_controller.h"
#include "ui/customers/customers_binding.h"

#include "backoffice_double.h"
#include "local/catalog_local_data_sources.h"
#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "client_mode_fixture.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "remote/person_api_provider.h"
#include "local/person_local_data_source.h"
#include "remote/person_repository.h"
#include "remote/service_provider.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/logger.h"
#include "core/preferences.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;

namespace {

// Drives the customers controller end to end in two setups: a local database on the device, and a
// client whose repositories talk over HTTP to a shop server running in the same process. The
// helpers put services into the shared Container and seed lookup tables, and only then may the
// controller be obtained, since started() waits for those tables to load. Each test compares what
// the controller shows, meaning its list, its form and the captured messages, with the rows
// actually stored. cleanup() takes the global state down in a fixed order, so the tests do not see
// each other's data.
const QString CustomersManagementDeadApi = QStringLiteral("http://127.0.0.1:9/api/");

} // namespace

class TestCustomersManagement : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only by the client-mode test; cleanup() reads it to decide which way to take the
    // environment down.
    std::unique_ptr<ClientModeFixture> m_server;
    std::unique_ptr<BackofficeDouble> m_backoffice;
    // UiMessages holds the address of this member, so it is reset by assignment and never moved.
    UiMessagesDouble m_messages;

    // Publishes a connectivity service that already reports a connection. onInit() has to run
    // first, and the result is polled because it may arrive through the event loop. On a timeout
    // the macro leaves this helper before the put, so the Container stays without the service.
    void connectivity()
    {
        auto service = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>());
        service->onInit();
        QTRY_VERIFY(service->isConnected());
        Container::put(service);
    }

    // Writes through whichever database DatabaseHelper has open, so call it after the root folder
    // or the server fixture is set up and before started(), which waits for both lists to be
    // non-empty. A failed check returns from this helper alone; the calling test carries on,
    // already marked as failed.
    void identityTypes()
    {
        QSqlQuery query(DatabaseHelper::instance().database());
        QVERIFY2(query.exec(QStringLiteral("INSERT INTO cat_identity_document_types (id, description) "
                                           "VALUES ('1', 'DNI'), ('4', 'CE'), ('6', 'RUC')")),
                 qPrintable(query.lastError().text()));
        QVERIFY2(query.exec(QStringLiteral("INSERT INTO person_types (id, description, created_at) "
                                           "VALUES (1, 'Cliente', '2025-03-01T09:00:00.000Z')")),
                 qPrintable(query.lastError().text()));
    }

    std::shared_ptr<CustomersController> started()
    {
        auto controller = ensureCustomersController();
        controller->setTimings({0, 0, 0});
        // QTRY_VERIFY expands to a bare return on failure, which does not compile in a function
        // that returns a value. Each wait therefore sits in its own void lambda: a timeout marks
        // the test as failed, yet the controller is still returned.
        [&] { QTRY_VERIFY(!controller->isLoading()); }();
        [&] { QTRY_VERIFY(!controller->form()->identityDocumentTypes().isEmpty()); }();
        [&] { QTRY_VERIFY(!controller->form()->personTypes().isEmpty()); }();
        return controller;
    }

    QStringList messages(SnackbarType type) const { return m_messages.texts(type); }

    // The shop server relays look-ups to this back office, which answers
    // from its sample records when the server's token is the one it knows.
    void startBackoffice()
    {
        // The double must be listening before its base URL is read, and the template must be set
        // before the first look-up goes out.
        m_backoffice = std::make_unique<BackofficeDouble>();
        QVERIFY(m_backoffice->start());
        m_backoffice->seedSampleTenant();
        BackofficeAddress::setTemplate(m_backoffice->baseUrl());
        // A plain pointer is enough, because the handler is stored inside the very object it
        // points to.
        BackofficeDouble *office = m_backoffice.get();
        const auto store = m_server->credentials();
        m_backoffice->setHandler(
            QStringLiteral("POST"), QStringLiteral("service/ruc"),
            [office, store](const BackofficeDouble::Request &request) {
                // The token is read from the store on each request and not when the handler is
                // installed, so a token that changes later is still matched.
                if (request.bearerToken() != store->token())
                    return BackofficeDouble::Reply::error(401, QStringLiteral("No autenticado."));
                const QString value = request.jsonObject().value(QStringLiteral("value")).toString();
                // The record is taken by value, so removing its id below alters the reply and
                // leaves the sample data whole.
                for (QVariantMap record : office->records(QStringLiteral("service/ruc"))) {
                    if (record.value(QStringLiteral("ruc")).toString() != value)
                        continue;
                    record.remove(QStringLiteral("id"));
                    return BackofficeDouble::Reply::ok(QVariantMap{{QStringLiteral("success"), true},
                                                                   {QStringLiteral("message"),
                                                                    QStringLiteral("Consulta exitosa")},
                                                                   {QStringLiteral("data"), record}});
                }
                // A number with no match is still an OK reply; only the success flag, false here,
                // tells the caller that nothing was found.
                return BackofficeDouble::Reply::ok(
                    QVariantMap{{QStringLiteral("success"), false},
                                {QStringLiteral("message"), QStringLiteral("No se encontraron resultados")}});
            },
            /*needsToken=*/false);
    }

private slots:
    // Any value of PM_DEBUG, even an empty one, turns console logging on.
    void initTestCase() { Logger::shared()->setConsoleEnabled(qEnvironmentVariableIsSet("PM_DEBUG")); }

    void init()
    {
        Container::reset();
        // A fresh double drops the texts, confirmations and scripted answers of the previous test,
        // which the exact list comparisons below rely on.
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    void cleanup()
    {
        // The order matters. The Container lets go of its objects first, then pending
        // deleteLater() calls run, and a short wait drains what is still queued. Only then is the
        // message double detached, so a late message still has somewhere to go. The server goes
        // before the back office it relays to, and the temporary folder goes last because its
        // destructor removes the files.
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
        UiMessages::setCurrent(nullptr);
        if (m_server) {
            m_server.reset();
        } else if (m_dir) {
            DatabaseHelper::deleteDatabase();
            AppPaths::resetRoot();
        }
        m_backoffice.reset();
        m_dir.reset();
    }

    // On the device: "Cancelar" keeps the customer; "Eliminar" marks it
    // deleted and reloads page 1; the customers screen's controller is one
    // for the process.
    void deletionOnTheDevice()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        connectivity();
        identityTypes();
        auto persons = std::make_shared<PersonLocalDataSource>();
        Container::put(std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(CustomersManagementDeadApi), persons));
        Container::put(std::make_shared<CatalogsRepository>(std::make_shared<CatalogsApiProvider>(CustomersManagementDeadApi),
                                                            std::make_shared<CatIdentityDocumentTypesLocalDataSource>()));
        auto db = DatabaseHelper::instance().database();
        const QStringList names{QStringLiteral("ANA RÍOS"), QStringLiteral("LUIS ÑIQUE")};
        // Gives Ana number 40000000 and 1 March (n = 0), Luis 40000001 and 2 March (n = 1). Ana,
        // the older row, is then expected at the end of the list.
        for (int n = 0; n < names.size(); ++n)
            Sql::insert(db, QStringLiteral("persons"),
                        {{"name", names[n]}, {"number", QStringLiteral("4000000%1").arg(n)},
                         {"identity_document_type_id", "1"}, {"type", "customers"},
                         {"created_at", QStringLiteral("2025-03-0%1T09:00:00.000Z").arg(n + 1)},
                         {"updated_at", "2025-03-01T09:00:00.000Z"}});
        auto controller = started();
        QCOMPARE(ensureCustomersController(), controller);
        QCOMPARE(controller->customers().size(), 2);
        const Person ana = controller->customers().last();
        QCOMPARE(ana.name, QStringLiteral("ANA RÍOS"));

        // The scripted answer stands for the button pressed in the dialog; false is "Cancelar".
        // The row is then read from the store, where its status must still be true.
        m_messages.confirmAnswers = {false};
        await(TestSupport::caughtVoid(controller->deleteCustomerAsync(ana)));
        QCOMPARE(m_messages.confirms.first().title, QStringLiteral("Eliminar Cliente"));
        QCOMPARE(m_messages.confirms.first().message,
                 QStringLiteral("¿Está seguro de que desea eliminar al cliente \"ANA RÍOS\"?"));
        QCOMPARE(persons->getItemById(*ana.id)->status, std::optional<bool>(true));

        m_messages.confirmAnswers = {true};
        await(TestSupport::caughtVoid(controller->deleteCustomerAsync(ana)));
        // The row is still found by id after the deletion: it stays in the table with status false
        // and a mark for the deletion yet to be synchronised.
        const auto row = persons->getItemById(*ana.id);
        QCOMPARE(row->status, std::optional<bool>(false));
        QCOMPARE(row->syncStatus, QStringLiteral("PENDING_DELETE"));
        // The reload finishes after the awaited task, so the drop from two customers to one is
        // polled. The exact one-element list of messages also shows that the cancelled attempt
        // announced nothing.
        QTRY_COMPARE(controller->customers().size(), 1);
        QTRY_COMPARE(messages(SnackbarType::success), QStringList{QStringLiteral("Cliente eliminado")});

        // A save that fails in the store says so and keeps what was typed.
        QSqlQuery query(DatabaseHelper::instance().database());
        // Renaming the table makes the next save fail inside SQL without touching any data; the
        // name is restored once the form has been checked.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE persons RENAME TO persons_away")));
        controller->clearForm();
        controller->form()->setSelectedDocumentTypeId(QStringLiteral("4"));
        controller->form()->number()->setText(QStringLiteral("CE-778"));
        controller->form()->name()->setText(QStringLiteral("rosa díaz"));
        QVERIFY(!await(controller->submitForm()));
        QCOMPARE(messages(SnackbarType::error), QStringList{QStringLiteral("Error al guardar cliente")});
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("rosa díaz"));
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE persons_away RENAME TO persons")));
    }

    // A client device: the form saves through the shop server, which keeps
    // the rows; a refusal and a failed deletion are shown as errors.
    void clientModeThroughTheShopServer()
    {
        m_server = std::make_unique<ClientModeFixture>();
        QVERIFY(m_server->started());
        QVERIFY(m_server->signInAsClient());
        identityTypes();
        startBackoffice();
        connectivity();
        // Direct access to the server's rows, used below to check what was really stored without
        // going through the client's HTTP path.
        auto serverRows = Container::find<PersonLocalDataSource>();
        // With no local data source, the repository has only the provider to work with, so every
        // save and deletion here has to travel to the server.
        Container::put(std::make_shared<PersonRepository>(m_server->clientProvider<PersonApiProvider>(), nullptr));
        Container::put(std::make_shared<CatalogsRepository>(m_server->clientProvider<CatalogsApiProvider>(), nullptr));
        Container::put(std::make_shared<ServiceRepository>(m_server->clientProvider<ServiceProvider>()));
        auto controller = started();
        // A client device keeps no rows of its own to synchronise, so the controller has no sync
        // service.
        QVERIFY(!controller->syncService());

        // A RUC looked up through the server, then saved there.
        controller->clearForm();
        // After clearing, the form falls back to type 6, seeded above as RUC, so the look-up needs
        // no explicit choice.
        QCOMPARE(controller->form()->selectedDocumentTypeId(), QStringLiteral("6"));
        controller->form()->number()->setText(QStringLiteral("20456789123"));
        await(TestSupport::caughtVoid(controller->form()->searchDocumentNumberAsync()));
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));
        QCOMPARE(controller->form()->address()->text(), QStringLiteral("AV. LOS ANDES 456"));
        // The saved person comes back through the callback; its id is checked before it is
        // dereferenced and then serves to find the row on the server.
        std::optional<Person> handed;
        QVERIFY(await(controller->submitForm([&](const Person &p) { handed = p; })));
        QVERIFY(handed && handed->id);
        const auto stored = serverRows->getItemById(*handed->id);
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));
        QCOMPARE(stored->number, QStringLiteral("20456789123"));
        QTRY_COMPARE(controller->customers().size(), 1);
        QVERIFY(controller->form()->number()->text().isEmpty());

        // The same number again: the server refuses, the form keeps it.
        controller->form()->number()->setText(QStringLiteral("20456789123"));
        // The name differs from the stored one, so only the number collides. The message quotes
        // the name in capitals while the field keeps the lower case typed, which shows that the
        // conversion is not written back to the form.
        controller->form()->name()->setText(QStringLiteral("otra razón social"));
        QVERIFY(!await(controller->submitForm([](const Person &) {})));
        QCOMPARE(messages(SnackbarType::error),
                 QStringList{QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"OTRA RAZÓN SOCIAL\"")});
        QCOMPARE(controller->form()->name()->text(), QStringLiteral("otra razón social"));
        QCOMPARE(serverRows->getAllItems().size(), 1);

        // An edit from the list.
        controller->editCustomer(*handed->id);
        QVERIFY(controller->form()->isEditing());
        controller->form()->telephone()->setText(QStringLiteral("014567890"));
        QVERIFY(await(controller->submitForm([](const Person &) {})));
        QCOMPARE(serverRows->getItemById(*handed->id)->telephone.value_or(QString()), QStringLiteral("014567890"));
        QCOMPARE(serverRows->getItemById(*handed->id)->name, QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));

        // Deleting through the server.
        QTRY_COMPARE(controller->customers().size(), 1);
        // Copied by value, since the reload after the deletion replaces the list and the same
        // customer is needed again once the server has stopped.
        const Person customer = controller->customers().first();
        m_messages.confirmAnswers = {true};
        await(TestSupport::caughtVoid(controller->deleteCustomerAsync(customer)));
        QCOMPARE(serverRows->getItemById(*handed->id)->status, std::optional<bool>(false));
        QTRY_VERIFY(messages(SnackbarType::success).contains(QStringLiteral("Cliente eliminado")));

        // The server gone: the deletion is reported as failed, never as done.
        const int successes = int(messages(SnackbarType::success).size());
        const int errors = int(messages(SnackbarType::error).size());
        m_server->service().stop();
        m_messages.confirmAnswers = {true};
        await(TestSupport::caughtVoid(controller->deleteCustomerAsync(customer)));
        QTRY_COMPARE(messages(SnackbarType::error).size(), errors + 1);
        QVERIFY(messages(SnackbarType::error).last().startsWith(QStringLiteral("Error")));
        // Gives a wrongly sent success message time to arrive; comparing at once could pass too
        // early.
        QTest::qWait(20);
        QCOMPARE(messages(SnackbarType::success).size(), successes);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestCustomersManagement)
#include "test_customers_management.moc"
