// A client device (mode 1) lists, creates, reads and deletes the shop
// server's customers, and looks identity numbers up through the server's
// relay to the back office, with its own repositories and providers over
// real HTTP.

#include "await_task.h"
#include "backoffice_double.h"
#include "client_mode_fixture.h"
#include "remote/credential_store.h"
#include "remote/person_repository.h"
#include "remote/service_provider.h"

#include "core/backoffice_address.h"
#include "core/container.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::outcome;
using TestSupport::failureOf;

namespace {

// A customer as the customer form builds it.
Person newCustomer(const QString &name, const QString &number, const QString &type = QStringLiteral("customers"))
{
    Person person;
    person.name = name;
    person.number = number;
    // An 11-character number gets type "6", and a number of any other length gets "1":
    // "20123456789" becomes "6", "45678912" becomes "1". Both ids have to exist in the catalogue
    // table that init() fills.
    person.identityDocumentTypeId = number.size() == 11 ? QStringLiteral("6") : QStringLiteral("1");
    person.address = QStringLiteral("JR. UNIÓN 123");
    person.telephone = QStringLiteral("987654321");
    person.email = QString();
    person.type = type;
    person.enabled = true;
    person.status = true;
    person.syncStatus = QStringLiteral("PENDING_CREATE");
    person.createdAt = DateTime::now();
    // Copied from createdAt instead of read from the clock again, so a new person starts with two
    // equal times.
    person.updatedAt = person.createdAt;
    return person;
}

// Puts a person straight into the shop server's store, bypassing the client and HTTP, and returns
// the insert's result, which customerByBackofficeId uses as the local id. The person is taken by
// value, so setting the remote id and replacing PENDING_CREATE with SYNCED leaves the caller's
// object alone.
qint64 seedPerson(Person person, std::optional<qint64> remoteId = std::nullopt)
{
    person.remoteId = remoteId;
    person.syncStatus = QStringLiteral("SYNCED");
    return Container::find<PersonLocalDataSource>()->insertItem(person);
}

// Sorts the names so that a comparison does not depend on the order in which the server returns
// rows. Expected lists must therefore be written in sorted order too, such as JUAN before MARÍA.
QStringList clientModePersonsNamesOf(const QList<Person> &persons)
{
    QStringList names;
    for (const Person &person : persons)
        names.append(person.name);
    names.sort();
    return names;
}

// Both numbers must be present among the double's look-up records, because
// identityLookUpsThroughTheServer expects a company and a person back for them. Their lengths, 11
// and 8, are also the maxLength values that test finds in the relayed requests.
const QString KnownRuc = QStringLiteral("20456789123");
const QString KnownDni = QStringLiteral("45678912");

} // namespace

// Each test gets a fresh fixture from init() and drives the client's repositories against it. The
// server's store is reachable through Container in the same process, so a test can write through
// HTTP and then check the row directly, or seed a row and read it through HTTP.
class TestClientModePersons : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;
    // Null except in the look-up tests, which call startBackoffice() themselves.
    std::unique_ptr<BackofficeDouble> backoffice;

    // Builds a new repository over a provider obtained from the fixture, so init() must have
    // signed the client in first.
    std::shared_ptr<PersonRepository> persons()
    {
        auto provider = f->clientProvider<PersonApiProvider>();
        return std::make_shared<PersonRepository>(provider, nullptr);
    }

    std::shared_ptr<ServiceRepository> lookUps()
    {
        auto provider = f->clientProvider<ServiceProvider>();
        return std::make_shared<ServiceRepository>(provider);
    }

    // The back office the shop server relays look-ups to. Client and server
    // share this process and so its one credential store: the back office
    // here accepts the token the server finds there, and answers from the
    // double's look-up records.
    void startBackoffice()
    {
        // The double has to be running and seeded before a look-up is made. The address template
        // set here is not a member of this object and would outlast the test, which is why
        // cleanup() resets it.
        backoffice = std::make_unique<BackofficeDouble>();
        QVERIFY(backoffice->start());
        backoffice->seedSampleTenant();
        BackofficeAddress::setTemplate(backoffice->baseUrl());
        for (const QString &kind : {QStringLiteral("ruc"), QStringLiteral("dni")}) {
            // The handler is kept by the double it reads from, so it captures a plain pointer; the
            // unique_ptr member could not be copied into it.
            BackofficeDouble *office = backoffice.get();
            const auto store = f->credentials();
            backoffice->setHandler(
                QStringLiteral("POST"), QStringLiteral("service/") + kind,
                [office, store, kind](const BackofficeDouble::Request &request) {
                    // The empty check is needed besides the comparison: if the store held no
                    // token, a request without one would compare equal and be let through. The
                    // store is read on each request, so a token changed during a test counts at
                    // once.
                    if (request.bearerToken().isEmpty() || request.bearerToken() != store->token())
                        return BackofficeDouble::Reply::error(401, QStringLiteral("No autenticado."));
                    const QString value = request.jsonObject().value(QStringLiteral("value")).toString();
                    // The two kinds of record keep their number under different keys, so the
                    // requested value has to be compared with the right one.
                    const QString key = kind == QLatin1String("ruc") ? QStringLiteral("ruc")
                                                                     : QStringLiteral("numeroDocumento");
                    for (QVariantMap record : office->records(QStringLiteral("service/") + kind)) {
                        if (record.value(key).toString() != value)
                            continue;
                        // The loop variable is a copy, so dropping the id from the reply leaves
                        // the double's own record whole for later requests.
                        record.remove(QStringLiteral("id"));
                        return BackofficeDouble::Reply::ok(QVariantMap{{QStringLiteral("success"), true},
                                                                       {QStringLiteral("message"),
                                                                        QStringLiteral("Consulta exitosa")},
                                                                       {QStringLiteral("data"), record}});
                    }
                    // A number with no record is still answered through ok(): the failure is told
                    // by success being false and by the message, which identityLookUpFailures
                    // expects to see at the end of the client's error.
                    return BackofficeDouble::Reply::ok(
                        QVariantMap{{QStringLiteral("success"), false},
                                    {QStringLiteral("message"), QStringLiteral("No se encontraron resultados")},
                                    {QStringLiteral("data"), QVariant()}});
                },
                /*needsToken=*/false);
        }
    }

private slots:
    // Qt Test runs this before every test function. The fixture is started before the catalogue
    // rows go in, because they are written to the database the server reads.
    void init()
    {
        Logger::shared()->setConsoleEnabled(false);
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
        // The server lists persons with their identity document type.
        QSqlQuery query(DatabaseHelper::instance().database());
        QVERIFY2(query.exec(QStringLiteral("INSERT INTO cat_identity_document_types (id, remote_id, description) "
                                           "VALUES ('1', 1, 'DNI'), ('6', 6, 'RUC')")),
                 qPrintable(query.lastError().text()));
    }
    // Runs after every test, failed ones included. The fixture goes before the double, so nothing
    // in it can outlive the back office it calls. Resetting the double is harmless when the test
    // never started one.
    void cleanup()
    {
        f.reset();
        backoffice.reset();
        BackofficeAddress::reset();
    }

    void customersListedByTypeWithSearch()
    {
        seedPerson(newCustomer(QStringLiteral("MARÍA QUISPE"), QStringLiteral("45678912")));
        seedPerson(newCustomer(QStringLiteral("JUAN QUISPE"), QStringLiteral("41234567")));
        seedPerson(newCustomer(QStringLiteral("BODEGA ROSITA E.I.R.L."), QStringLiteral("20123456789")));
        // This supplier's name also contains QUISPE, so a search that lost the type filter would
        // return three names where the "quispe" case expects two.
        seedPerson(newCustomer(QStringLiteral("QUISPE DISTRIBUCIONES S.A.C."), QStringLiteral("20999888777"),
                               QStringLiteral("suppliers")));
        const auto repository = persons();

        // Only customers, however many suppliers the server keeps.
        auto page = await(repository->getPage(1, 10));
        QCOMPARE(page.totalCount, 3);
        for (const Person &person : page.data)
            QCOMPARE(person.type, QStringLiteral("customers"));

        // The names are listed in sorted order, as clientModePersonsNamesOf returns them. The
        // first search is in lower case while the stored names are in capitals, so it also checks
        // that case is ignored.
        struct Case {
            QString search;
            QStringList names;
        };
        const QList<Case> cases{
            // By part of the name, among customers only.
            {QStringLiteral("quispe"), {QStringLiteral("JUAN QUISPE"), QStringLiteral("MARÍA QUISPE")}},
            // By part of the number.
            {QStringLiteral("2012345"), {QStringLiteral("BODEGA ROSITA E.I.R.L.")}},
            {QStringLiteral("nadie"), {}},
        };
        for (const Case &c : cases) {
            page = await(repository->getPage(1, 10, RepositoryContexts::DefaultContext, c.search));
            QCOMPARE(clientModePersonsNamesOf(page.data), c.names);
            // The total has to count the matches and not all three customers: 2, 1 and 0 for the
            // three cases.
            QCOMPARE(page.totalCount, c.names.size());
        }

        // Paging: two a page over three customers.
        page = await(repository->getPage(2, 2));
        // With three customers and two a page, page 1 takes two and page 2 has one left, while the
        // total stays 3.
        QCOMPARE(page.data.size(), 1);
        QCOMPARE(page.totalCount, 3);
    }

    void customerCreateReadDelete()
    {
        const auto repository = persons();
        // The server's own store, used to see what a request really wrote instead of trusting the
        // client's reply.
        const auto store = Container::find<PersonLocalDataSource>();

        QCOMPARE(outcome(repository->createPerson(newCustomer(QStringLiteral("ROSA HUAMÁN"), QStringLiteral("47777777")))),
                 QStringLiteral("ok"));
        auto page = await(repository->getPage(1, 10));
        QCOMPARE(page.data.size(), 1);
        // Taken from the list because the object sent by the form has no id; the edit and the
        // delete below need the one the server gave.
        const Person created = page.data.first();
        QCOMPARE(created.name, QStringLiteral("ROSA HUAMÁN"));
        QCOMPARE(created.number, QStringLiteral("47777777"));
        auto stored = store->getItemById(*created.id);
        QVERIFY(stored);
        QCOMPARE(stored->type, QStringLiteral("customers"));
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(stored->address, std::optional<QString>(QStringLiteral("JR. UNIÓN 123")));
        QCOMPARE(stored->status, std::optional<bool>(true));

        // The same number under another name: refused, nothing written.
        QCOMPARE(outcome(repository->createPerson(newCustomer(QStringLiteral("OTRA PERSONA"), QStringLiteral("47777777")))),
                 QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"OTRA PERSONA\""));
        QCOMPARE(store->getTotalCount(), 1);

        // An edit goes back with the server's id.
        Person edited = created;
        edited.telephone = QStringLiteral("912345678");
        edited.syncStatus = QStringLiteral("PENDING_UPDATE");
        edited.updatedAt = DateTime::now();
        QCOMPARE(outcome(repository->updatePerson(edited)), QStringLiteral("ok"));
        stored = store->getItemById(*created.id);
        QCOMPARE(stored->telephone, std::optional<QString>(QStringLiteral("912345678")));
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_UPDATE"));
        // Still one row, so the update changed the existing person and did not add a second.
        QCOMPARE(store->getTotalCount(), 1);

        // Delete: soft on the server, gone from the client's list.
        QCOMPARE(outcome(repository->deletePerson(*created.id)), QStringLiteral("ok"));
        // The row can still be read by id after the delete, with its status turned false, while
        // the client's list no longer counts it.
        stored = store->getItemById(*created.id);
        QCOMPARE(stored->status, std::optional<bool>(false));
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(await(repository->getPage(1, 10)).totalCount, 0);
    }

    void customerByBackofficeId()
    {
        const qint64 localId = seedPerson(newCustomer(QStringLiteral("CARLOS MAMANI"), QStringLiteral("43333333")), 55);
        // The two ids must differ, or the checks below could not tell a search by remote id from
        // one by local id.
        QVERIFY(localId != 55);
        const auto repository = persons();

        const auto found = await(repository->getByRemoteId(55));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("CARLOS MAMANI"));
        QCOMPARE(found->remoteId, std::optional<qint64>(55));
        QCOMPARE(found->id, std::optional<qint64>(localId));

        // Not by the local id, and none for an unknown one.
        QVERIFY(!await(repository->getByRemoteId(localId)));
        QVERIFY(!await(repository->getByRemoteId(999)));

        // A soft-deleted customer is no longer found.
        QCOMPARE(outcome(repository->deletePerson(localId)), QStringLiteral("ok"));
        QVERIFY(!await(repository->getByRemoteId(55)));
    }

    void identityLookUpsThroughTheServer()
    {
        // Must come before the look-ups, since it points the back office address at the double.
        startBackoffice();
        const auto repository = lookUps();

        const SunatResponseData company = await(repository->getCompanyData(KnownRuc));
        QCOMPARE(company.ruc, KnownRuc);
        QCOMPARE(company.razonSocial, QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));
        QCOMPARE(company.direccion, QStringLiteral("AV. LOS ANDES 456"));

        const ServiceResponseData person = await(repository->getPersonData(KnownDni));
        QCOMPARE(person.nombre, QStringLiteral("QUISPE HUAMÁN MARÍA"));
        QCOMPARE(person.numeroDocumento, KnownDni);

        // The server passed the client's request on unchanged, with the
        // token it holds.
        const auto sent = backoffice->requests(QStringLiteral("POST"), QStringLiteral("service/*"));
        // Two look-ups and two requests: the server relayed each one once, in the order they were
        // made.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).route(), QStringLiteral("service/ruc"));
        QCOMPARE(sent.at(0).jsonObject().value(QStringLiteral("value")).toString(), KnownRuc);
        QCOMPARE(sent.at(0).jsonObject().value(QStringLiteral("maxLength")).toInt(), 11);
        QCOMPARE(sent.at(1).route(), QStringLiteral("service/dni"));
        QCOMPARE(sent.at(1).jsonObject().value(QStringLiteral("maxLength")).toInt(), 8);
        QVERIFY(!sent.at(0).bearerToken().isEmpty());
    }

    // Goes through the failures from the far end inwards: an unknown number, a malformed one, a
    // failing back office and a missing token. The expected texts begin with a prefix that names
    // SUNAT or RENIEC.
    void identityLookUpFailures()
    {
        startBackoffice();
        const auto repository = lookUps();

        // A number the registry does not know: the back office's message.
        QCOMPARE(failureOf(repository->getCompanyData(QStringLiteral("20000000001"))),
                 QStringLiteral("Fallo al obtener datos de SUNAT: No se encontraron resultados"));
        QCOMPARE(failureOf(repository->getPersonData(QStringLiteral("40000000"))),
                 QStringLiteral("Fallo al obtener datos de RENIEC: No se encontraron resultados"));

        // A malformed number never leaves the device.
        backoffice->clearRequests();
        // Four digits where eight are needed. The request log was cleared just before, so the zero
        // below speaks for this call alone.
        QCOMPARE(failureOf(repository->getPersonData(QStringLiteral("1234"))),
                 QStringLiteral("Fallo al obtener datos de RENIEC: El DNI debe tener 8 dígitos"));
        QCOMPARE(backoffice->requests().size(), 0);

        // The back office fails: the server's relay error reaches the form.
        backoffice->failPath(QStringLiteral("POST"), QStringLiteral("service/ruc"), 503,
                             QStringLiteral("Servicio no disponible"));
        // The form gets the server's general relay message, not the "Servicio no disponible" text
        // the back office gave with its 503.
        QCOMPARE(failureOf(repository->getCompanyData(KnownRuc)),
                 QStringLiteral("Fallo al obtener datos de SUNAT: Error en la petición al API remota"));

        // Without the client's token the server does not relay at all.
        backoffice->clearRequests();
        // Client and server share this store, so emptying it takes the token from both.
        f->credentials()->setToken(QString());
        const QString refused = failureOf(repository->getPersonData(KnownDni));
        // Only the prefix is compared, leaving the wording of the refusal open. The failure set
        // earlier is for service/ruc, and this look-up asks for a DNI, so it plays no part here.
        QVERIFY2(refused.startsWith(QStringLiteral("Fallo al obtener datos de RENIEC: ")), qPrintable(refused));
        QCOMPARE(backoffice->requests().size(), 0);
    }
};

// Runs the tests with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClientModePersons)
#include "test_client_mode_persons.moc"
