// Customers against the back-office double on 127.0.0.1 and a real database
// file: local writes and the stores' errors, the look-up by back-office id,
// the client-mode wire of the shop server's person routes, and a pull that
// meets a customer the shop already has under the same number.

#include "remote/credential_store.h"
#include "remote/person_repository.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"
#include "typed_rows.h"

#include "core/installation_settings.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/pulled_rows.h"
#include "local/sql.h"

#include <QJsonDocument>
#include <QTest>

using TestSupport::await;
using TestSupport::errorOf;
using TestSupport::messageIf;
using TestSupport::logText;

namespace {

// Folds "not found" into one result, whether the look-up returns nothing or throws, so the same
// check serves local and client mode. The task is taken by value and moved into the await, so this
// coroutine owns it until it ends. An exception of another kind also becomes an empty result.
QCoro::Task<std::optional<Person>> quietly(QCoro::Task<std::optional<Person>> task)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}

// The document type follows from the length of the number: eleven characters such as 10456789012
// give "6", anything else, such as 45678912, gives "1". Dates and status stay unset, as the
// local-write test needs.
Person person(const QString &name, const QString &number, std::optional<qint64> id = std::nullopt)
{
    Person p;
    p.id = id;
    p.name = name;
    p.number = number;
    p.identityDocumentTypeId = number.size() == 11 ? QStringLiteral("6") : QStringLiteral("1");
    p.type = QStringLiteral("customers");
    return p;
}

// createdAt is a QVariant and not a text so that a test can pass a null one, which the persons
// table refuses.
QVariantMap remotePerson(qint64 id, const QString &name, const QString &number, const QVariant &createdAt,
                         const QString &updatedAt)
{
    return {{"id", id},
            {"name", name},
            {"number", number},
            {"identity_document_type_id", "1"},
            {"type", "customers"},
            {"status", true},
            {"enabled", true},
            {"created_at", createdAt},
            {"updated_at", updatedAt}};
}

// Customer n of the pulled table (back-office id 1000 + n), its optional
// fields in one of eight forms: texts, nulls, numbers, other date forms,
// nothing, padded texts and a text id, unreadable values, an offset date.
QVariantMap pulledCustomer(int n)
{
    // The defaults every form starts from. The minute of updated_at is n modulo 60 in two digits,
    // so customer 65 gets 10:05.
    QVariantMap c{{"id", 1000 + n},
                  {"type", "customers"},
                  {"identity_document_type_id", "1"},
                  {"number", QString::number(40000000 + n)},
                  {"name", QStringLiteral("Cliente %1").arg(n)},
                  {"created_at", "2024-01-01T08:00:00.000"},
                  {"updated_at", QStringLiteral("2024-06-01T10:%1:00.000").arg(n % 60, 2, 10, QLatin1Char('0'))},
                  {"status", 1},
                  {"enabled", true}};
    // The form depends on n alone, so both runs of the comparison get identical input. Inserting a
    // map overwrites the keys it shares with the defaults and keeps the rest. Customer 545 for
    // example gives 545 % 8 = 1, the form with nulls.
    switch (n % 8) {
    case 0:
        c.insert(QVariantMap{{"trade_name", "Ñandú"}, {"country_id", "PE"}, {"department_id", "15"},
                             {"province_id", "1501"}, {"district_id", "150101"}, {"address", "Jr. Unión 123"},
                             {"condition", "HABIDO"}, {"state", "ACTIVO"}, {"email", "ventas@example.com"},
                             {"telephone", "014567890"}, {"perception_agent", "1"}, {"person_type_id", "3"},
                             {"contact", "Ana"}, {"comment", ""}, {"percentage_perception", "2.50"},
                             {"enabled", "true"}, {"status", "1"}, {"created_at", "2024-01-01T08:00:00.123456Z"}});
        break;
    case 1:
        // Keys that are present but null; the form for 4 leaves keys out altogether, so the two
        // kinds of absence are both covered.
        c.insert(QVariantMap{{"trade_name", QVariant()}, {"email", QVariant()}, {"enabled", QVariant()},
                             {"status", QVariant()}, {"perception_agent", QVariant()},
                             {"percentage_perception", QVariant()}, {"person_type_id", QVariant()},
                             {"updated_at", QVariant()}});
        break;
    case 2:
        // remote_id comes along with a different number than id: customer 2 has the id 1002 and
        // the remote_id 5002.
        c.insert(QVariantMap{{"number", 40000000 + n}, {"identity_document_type_id", 6}, {"person_type_id", 2},
                             {"percentage_perception", 1.5}, {"perception_agent", false}, {"enabled", 0},
                             {"status", false}, {"remote_id", 5000 + n}});
        break;
    case 3:
        c.insert(QVariantMap{{"created_at", "2024-02-03"}, {"updated_at", "2024-06-01 10:00:00"},
                             {"enabled", "false"}, {"type", "suppliers"}});
        break;
    case 4:
        c.remove("type");
        c.remove("status");
        c.remove("enabled");
        c.remove("updated_at");
        break;
    case 5:
        // The id is a text here. Customer 5 is one of those already stored, so the text "1005" has
        // to match the stored number 1005.
        c.insert(QVariantMap{{"id", QString::number(1000 + n)}, {"name", "  José Ñuñez  "},
                             {"number", QStringLiteral(" %1 ").arg(n)}, {"address", ""}});
        break;
    case 6:
        c.insert(QVariantMap{{"percentage_perception", "abc"}, {"person_type_id", "x"}, {"enabled", "yes"},
                             {"status", 2}, {"created_at", "20240105T083000"}});
        break;
    default:
        // The creation time carries an offset of five hours, so 08:00 there is 13:00 in UTC, while
        // the update is already given in UTC.
        c.insert(QVariantMap{{"created_at", "2024-01-01T08:00:00-05:00"}, {"updated_at", "2024-06-01T10:00:00Z"}});
        break;
    }
    return c;
}

// What a pull left behind: the stored rows with their types, the log lines,
// the sync mark and the requests.
struct PullOutcome {
    // One text per row, with the storage type beside each value, so 1 and "1" count as different.
    QStringList rows;
    // SQLite's record of the last id given out for each table. It shows whether both ways of
    // writing used up the same ids, also around refused rows.
    QStringList sequence;
    QStringList log;
    // The word none when the pull left no mark.
    QString mark;
    QStringList requests;
};

} // namespace

// init() gives every test a new fixture, a provider aimed at the double, a local source and a
// repository over both. The tests call the repository and then look at three places: the rows of
// persons, the requests the double recorded, and the log. Pulls get their pages from handlers set
// on the double; useClientMode() swaps in a repository without a local source, whose calls all go
// to the shop server's routes. The helpers among the slots are not run as tests, because Qt Test
// skips slots that take parameters.
class TestPersonRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from the fixture and replaced by every init(), which pullIntoAFreshShop() also
    // calls in the middle of a test.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<PersonApiProvider> m_provider;
    std::shared_ptr<PersonLocalDataSource> m_local;
    std::shared_ptr<PersonRepository> m_repo;

    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // Ordered by local id, so the indexes used in the tests follow the order in which the rows
    // were stored.
    QList<QVariantMap> rows() { return Sql::select(db(), QStringLiteral("SELECT * FROM persons ORDER BY id")); }
    void useClientMode()
    {
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        // The preferences and the provider's address have to agree on the mode, so both are set
        // before the repository is rebuilt.
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        // There is no local source in this mode, so every read and write has to go through the
        // provider.
        m_repo = std::make_shared<PersonRepository>(m_provider, nullptr);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        // Set for every test, since the client-mode test leaves 1 in the shared preferences.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_provider = std::make_shared<PersonApiProvider>(m_double->apiUrl());
        m_local = std::make_shared<PersonLocalDataSource>();
        m_repo = std::make_shared<PersonRepository>(m_provider, m_local);
        // Lists join the identity-document catalogue.
        for (const auto &[id, description] : {std::pair{"0", "SIN DOCUMENTO"}, {"1", "DNI"}, {"6", "RUC"}})
            Sql::insert(db(), QStringLiteral("cat_identity_document_types"), {{"id", id}, {"description", description}});
    }

    void cleanup()
    {
        // The repository and its sources go before the fixture they were set up on.
        m_repo.reset();
        m_local.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    void localWritesAndTheLookUpByBackOfficeId()
    {
        // A form's customer without dates or status is stored active.
        await(m_repo->createPerson(person(QStringLiteral("María Quispe"), QStringLiteral("45678912"))));
        QCOMPARE(rows().size(), 1);
        // The id the store gave the row, needed below because createPerson() was called without
        // one.
        const qint64 id = rows()[0].value("id").toLongLong();
        QCOMPARE(rows()[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(rows()[0].value("status").toInt(), 1);
        QVERIFY(!rows()[0].value("created_at").toString().isEmpty());

        // Same number, different name. The document number alone makes the clash, though the
        // message quotes the name of the refused customer.
        const auto sameNumber = errorOf(m_repo->createPerson(person(QStringLiteral("Otra"), QStringLiteral("45678912"))));
        QCOMPARE(messageIf<PersonAlreadyExistsException>(sameNumber),
                 QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"Otra\""));
        QVERIFY(logText().contains(QStringLiteral("Persona ya existe")));
        QCOMPARE(rows().size(), 1);

        // No row has the id 999, so the update must fail and must not store a new customer.
        const auto missing = errorOf(m_repo->updatePerson(person(QStringLiteral("X"), QStringLiteral("1"), 999)));
        // A text beginning with "<" is taken as the sign that something other than this exception
        // came out.
        QVERIFY(!messageIf<PersonNotFoundException>(missing).startsWith(QLatin1Char('<')));
        QVERIFY(logText().contains(QStringLiteral("Persona no encontrada")));

        // Written straight into the table, as no exchange with the back office has given the
        // customer an id of its own yet.
        Sql::exec(db(), QStringLiteral("UPDATE persons SET remote_id = 55 WHERE id = ?"), {id});
        const auto found = QCoro::waitFor(quietly(m_repo->getByRemoteId(55)));
        QVERIFY(found);
        // The look-up goes by the back-office id 55 but returns the record under its local id.
        QCOMPARE(found->id, std::optional<qint64>(id));
        // This text is not stored with the customer; it comes from the catalogue rows added in
        // init().
        QCOMPARE(found->identityDocumentType, QStringLiteral("DNI"));
        QVERIFY(!QCoro::waitFor(quietly(m_repo->getByRemoteId(56))));

        await(m_repo->deletePerson(id));
        // Deleting only marks the row, which stays in the table until the change has been sent.
        QCOMPARE(rows()[0].value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QVERIFY(!QCoro::waitFor(quietly(m_repo->getByRemoteId(55)))); // only active customers
        // Nothing so far may have reached the network: in this mode the writes and look-ups are
        // purely local.
        QVERIFY(m_double->requests().isEmpty());
    }

    // A customer stored with the back-office id `remoteId` in the sync
    // state `state`.
    void storeCustomer(qint64 remoteId, const QString &state)
    {
        // Inserted directly, past the repository: its check would refuse a second customer with
        // the same number, and all the stored ones share "0". It also lets the test choose the
        // sync state.
        Sql::insert(db(), QStringLiteral("persons"),
                    {{"remote_id", remoteId}, {"identity_document_type_id", "1"}, {"number", "0"},
                     {"name", "Guardado"}, {"type", "customers"}, {"created_at", "2023-01-01T00:00:00.000"},
                     {"updated_at", "2023-01-01T00:00:00.000"}, {"sync_status", state}});
    }

    // The pulled table of 800 customers against a fresh shop with the flat
    // rows on or off. Its first batch of 500 meets a pending twin (the shop's
    // own customer 40000001), so all of it goes row by row; the second one
    // has none. Both batches hold customers already stored (1005, 1503, and
    // 1545 coming again as the 610th) or pending (1007, 1520), rows the
    // store refuses (no creation date: 1009; 1560 inside a run of 69 new
    // ones; 1700 at the end of a run of 90, right before an unreadable
    // one) and rows that cannot be read (an e-mail that is a number, a
    // string, no id, id 0).
    PullOutcome pullIntoAFreshShop(bool flat)
    {
        // Qt Test has already called init() once for the test; this pair throws that shop away, so
        // each of the two runs starts from an empty one with the same local ids.
        cleanup();
        init();
        // A process-wide switch, set back to true after the pull so that later tests run with the
        // usual setting.
        PulledRows::setFlatRowsForTesting(flat);
        // Created at one instant in either shop.
        DateTime::setClock([] { return *DateTime::parseIso(QStringLiteral("2024-05-01T09:00:00.000")); });
        // The first customer stored, so its local id is 1, which the log check in the calling test
        // relies on. The clock is fixed only for this call, as its dates end up in the compared
        // rows.
        await(m_repo->createPerson(person(QStringLiteral("Gemelo"), QStringLiteral("40000001"))));
        DateTime::resetClock();
        // With the twin these make five rows. Two are in step with the back office and can be
        // overwritten; the two pending ones have to keep their local change.
        storeCustomer(1005, QStringLiteral("SYNCED"));
        storeCustomer(1007, QStringLiteral("PENDING_UPDATE"));
        storeCustomer(1503, QStringLiteral("SYNCED"));
        storeCustomer(1520, QStringLiteral("PENDING_UPDATE"));
        QVariantList data;
        for (int n = 1; n <= 800; ++n) {
            QVariantMap c = pulledCustomer(n);
            // The persons table requires a creation date, so these three can be read but not
            // stored. 560 falls inside the run from 541 to 609, which lies between the unreadable
            // 540 and the repeated 610; 700 closes the run from 611 to 700.
            if (n == 9 || n == 560 || n == 700)
                c.remove("created_at");
            // An e-mail that is a number makes the whole record unreadable, so it fails before the
            // database is reached.
            if (n == 11 || n == 540 || n == 701)
                c.insert("email", 5);
            if (n == 15 || n == 525)
                c.remove("id");
            if (n == 16)
                c.insert("id", 0);
            // Replaces customer 610 by a full repeat of 545. By then 545 is a new row of the same
            // batch, so the repeat has to find it there and must not be inserted again.
            if (n == 610)
                c = pulledCustomer(545);
            // Customer 13 is not even an object, just a text in the list.
            data << (n == 13 ? QVariant(QStringLiteral("cliente")) : QVariant(c));
        }
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers"),
                             [data](const BackofficeDouble::Request &r) { return BackofficeDouble::Reply::page(data, r); });
        // Only the requests of the pull itself are to be compared.
        m_double->clearRequests();
        await(m_repo->syncRemoteItems());
        PulledRows::setFlatRowsForTesting(true);

        PullOutcome out;
        // Read while this shop is still open; the next call starts by discarding it.
        out.rows = TestSupport::typedRows(QStringLiteral("persons"));
        out.sequence = TestSupport::typedRows(QStringLiteral("sqlite_sequence"));
        out.log = TestSupport::logLinesWithoutTimes();
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("persons"));
        out.mark = mark ? mark->toIsoString() : QStringLiteral("none");
        // Pages asked for ahead may arrive in any order.
        for (const auto &request : m_double->requests())
            out.requests << request.method + QLatin1Char(' ') + request.path + QLatin1Char('?')
                    + QString::fromUtf8(QJsonDocument::fromVariant(request.queryMap()).toJson(QJsonDocument::Compact));
        out.requests.sort();
        return out;
    }

    // Customers the batch knows to be new are written as flat rows, many to
    // a statement; the rows the maps wrote one by one are the same in every
    // column, with the same types, ids, log lines, sync mark and requests.
    void aPullStoresTheRowsOfTheRowByRowWriting()
    {
        // The flat run depends on Person having a flat layout, so this is checked before the two
        // runs are compared.
        QVERIFY(PulledRows::layout(Person{}));
        const PullOutcome flat = pullIntoAFreshShop(true);
        const PullOutcome maps = pullIntoAFreshShop(false);
        // 5 stored before, and 800 less 10 refused or unread and 6 matched to a stored row.
        QCOMPARE(flat.rows.size(), 789);
        // Also guards the loop below, which indexes both lists with one counter.
        QCOMPARE(maps.rows.size(), flat.rows.size());
        // Compared as lists of columns, so a failure names the column that differs and not just
        // two long lines.
        for (qsizetype i = 0; i < flat.rows.size(); ++i)
            QCOMPARE(flat.rows[i].split(QStringLiteral(" | ")), maps.rows[i].split(QStringLiteral(" | ")));
        QCOMPARE(flat.sequence, maps.sequence);
        QCOMPARE(flat.log, maps.log);
        QCOMPARE(flat.mark, maps.mark);
        // 800 customers in pages of 10 make 80 requests.
        QCOMPARE(flat.requests.size(), 80); // pages of 10 (the table has rows)
        QCOMPARE(flat.requests, maps.requests);

        // What the comparison covers.
        const QString log = flat.log.join(QLatin1Char('\n'));
        // Equal logs alone would not show that the awkward rows were really met, so each refusal
        // is looked for by its remote id. The word ninguno is logged where a record had no id to
        // name.
        for (const char *id : {"1009", "1011", "1540", "1560", "1700", "1701", "ninguno"})
            QVERIFY2(log.contains(QStringLiteral("Error al guardar registro sincronizado en persons (id remoto %1)")
                                      .arg(QLatin1String(id))),
                     id);
        // The twin was stored first in its shop, hence the local id 1: the pulled customer 1 with
        // the same number was matched to it.
        QVERIFY(log.contains(QStringLiteral("es el registro local 1")));
        QVERIFY(log.contains(QStringLiteral("id remoto 1520 conserva su cambio local (PENDING_UPDATE)")));
        // Customer 1545 came twice but is stored once. The space after the number keeps a longer
        // id that begins with the same digits from matching.
        QVERIFY(flat.rows.filter(QStringLiteral("remote_id=integer:1545 ")).size() == 1);
    }

    void clientModeUsesTheShopServersPersonRoutes()
    {
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("persons/customers"), [](const auto &) {
            return BackofficeDouble::Reply::ok(QVariantMap{{"data", QVariantList{}}, {"meta", QVariantMap{{"totalCount", 0}}}});
        });
        // The slash is part of the comparison, so an id such as 155 would not pass for 55.
        // Anything else gets a 404, which the look-up must turn into "not found".
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("persons/customers/remote/*"), [](const auto &request) {
            if (!request.path.endsWith(QLatin1String("/55")))
                return BackofficeDouble::Reply::error(404, QStringLiteral("Persona no encontrada"));
            return BackofficeDouble::Reply::ok(QVariantMap{
                {"data", QVariantMap{{"id", 7}, {"remote_id", 55}, {"name", "Ana Torres"}, {"number", "41234567"},
                                     {"identity_document_type_id", "1"}, {"type", "customers"}, {"status", true}}}});
        });
        // One number is refused with a 409; any other body is echoed back with the id 8, as a
        // server that has just stored it would answer.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("persons/customers"), [](const auto &request) {
            QVariantMap body = request.jsonObject();
            if (body.value("number") == QStringLiteral("41234567"))
                return BackofficeDouble::Reply::error(
                    409, QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"Ana\""));
            body.insert("id", 8);
            return BackofficeDouble::Reply::ok(
                QVariantMap{{"data", body}, {"success", true}, {"message", "Cliente procesado exitosamente."}});
        });
        m_double->setHandler(QStringLiteral("DELETE"), QStringLiteral("persons/customers/*"), [](const auto &request) {
            if (request.path.endsWith(QLatin1String("/9")))
                return BackofficeDouble::Reply::ok(QVariantMap{{"message", "Persona eliminada correctamente"}});
            // An error status with an ordinary JSON body, whose text is under "error" and not
            // "message"; the exception checked below has to carry it.
            return BackofficeDouble::Reply::ok(QVariantMap{{"error", "Error eliminando persona: bloqueada"}}, 500);
        });

        const auto found = QCoro::waitFor(quietly(m_repo->getByRemoteId(55)));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Ana Torres"));
        QVERIFY(!QCoro::waitFor(quietly(m_repo->getByRemoteId(56))));
        const auto byRemote = m_double->requests(QStringLiteral("GET"), QStringLiteral("persons/customers/remote/*"));
        // Both look-ups reached the server, also the one that found nothing.
        QCOMPARE(byRemote.size(), 2);
        QCOMPARE(byRemote[0].path, QStringLiteral("/api/persons/customers/remote/55"));

        await(m_repo->createPerson(person(QStringLiteral("Luis"), QStringLiteral("40000001"))));
        // Carries the number the handler refuses. The server's own text has to arrive unchanged in
        // the exception.
        const auto refused = errorOf(m_repo->createPerson(person(QStringLiteral("Ana"), QStringLiteral("41234567"))));
        QCOMPARE(messageIf<ApiException>(refused),
                 QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"Ana\""));
        const auto writes = m_double->requests(QStringLiteral("POST"), QStringLiteral("persons/customers"));
        QCOMPARE(writes.size(), 2);
        const QVariantMap body = writes[0].jsonObject();
        // The customer was created without an id, and the key must be left out of the body
        // altogether, not sent as null.
        QVERIFY(!body.contains("id"));
        QCOMPARE(body.value("number").toString(), QStringLiteral("40000001"));
        QCOMPARE(body.value("identity_document_type_id").toString(), QStringLiteral("1"));
        // These routes are called with the session's token, like the back office's own.
        QCOMPARE(writes[0].bearerToken(), m_double->validToken());

        // The handler accepts 9 and fails for 10: a path ending in /10 does not end in /9.
        await(m_repo->deletePerson(9));
        const auto failed = errorOf(m_repo->deletePerson(10));
        QCOMPARE(messageIf<ApiException>(failed), QStringLiteral("Error eliminando persona: bloqueada"));
        // The failure is logged as well as thrown.
        QVERIFY(logText().contains(QStringLiteral("Error al eliminar persona: Error eliminando persona: bloqueada")));
        QCOMPARE(m_double->requests(QStringLiteral("DELETE"), QStringLiteral("**"))[0].path,
                 QStringLiteral("/api/persons/customers/9"));

        // Drops the earlier requests, so the two below are the first and second of the list.
        m_double->clearRequests();
        await(m_repo->refreshForCustomers(2, QStringLiteral("ana")));
        await(m_repo->refreshForPos());
        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("persons/customers"));
        QCOMPARE(gets.size(), 2);
        // The page size is sent under two names, pageSize and per_page, and the search text as
        // value.
        QCOMPARE(gets[0].queryMap(), (QVariantMap{{"page", "2"}, {"pageSize", "10"}, {"per_page", "10"}, {"value", "ana"}}));
        // Without a search text the value key is left out.
        QCOMPARE(gets[1].queryMap(), (QVariantMap{{"page", "1"}, {"pageSize", "10"}, {"per_page", "10"}}));
    }

    void customersOfPagesBeforeARefusedPageAreStored()
    {
        // Pages are stored in batches; a page refused half-way still leaves
        // the customers of the pages before it stored, as page by page.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers"),
                             [](const BackofficeDouble::Request &r) {
                                 // Page 1 gives the customer with id 11 and number 40000001, page
                                 // 2 id 12 and 40000002; the third page fails.
                                 const qint64 page = r.queryValue(QStringLiteral("Page")).toLongLong();
                                 if (page == 3)
                                     return BackofficeDouble::Reply::error(500, QStringLiteral("Servidor ocupado"));
                                 const QVariantList data{remotePerson(
                                     10 + page, QStringLiteral("Cliente %1").arg(page), QStringLiteral("4000000%1").arg(page),
                                     QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-01T10:00:00.000"))};
                                 return BackofficeDouble::Reply::ok(
                                     QVariantMap{{"data", data}, {"meta", QVariantMap{{"totalCount", 3}}}});
                             });
        await(m_repo->syncRemoteItems());
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers")).size(), 3);
        const auto all = rows();
        // Customers 11 and 12 are kept although the pull did not finish.
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].value("remote_id").toLongLong(), 11);
        QCOMPARE(all[1].value("remote_id").toLongLong(), 12);
        QCOMPARE(all[1].value("sync_status").toString(), QStringLiteral("SYNCED"));
        // No mark after an incomplete pull: one would claim that the customers of the third page
        // had been seen.
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("persons")));
    }

    void pullUpdatesStoredCustomersAndOneThatComesTwice()
    {
        // Setting a handler for the same path replaces the one before, so each call of this lambda
        // decides what the next pull will see.
        const auto page = [this](const QVariantList &data) {
            m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers"),
                                 [data](const auto &) {
                                     return BackofficeDouble::Reply::ok(QVariantMap{
                                         {"data", data}, {"meta", QVariantMap{{"totalCount", data.size()}}}});
                                 });
        };
        page({remotePerson(7, QStringLiteral("Rosa Flores"), QStringLiteral("40000007"),
                           QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-01T10:00:00.000"))});
        await(m_repo->syncRemoteItems());
        QCOMPARE(rows().size(), 1);

        // Customer 7 is stored already and returns with a new name. Customer 8 is new and comes
        // twice in one page, so its second copy must update a row that the same pull has just
        // added.
        page({remotePerson(7, QStringLiteral("Rosa Flores Díaz"), QStringLiteral("40000007"),
                           QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-02T10:00:00.000")),
              remotePerson(8, QStringLiteral("Luis Paz"), QStringLiteral("40000008"),
                           QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-02T11:00:00.000")),
              remotePerson(8, QStringLiteral("Luis Paz Ríos"), QStringLiteral("40000008"),
                           QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-02T12:00:00.000"))});
        await(m_repo->syncRemoteItems(true));

        const auto all = rows();
        // Three records but two rows: one update, one new customer, and one repeat of it.
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].value("remote_id").toLongLong(), 7);
        QCOMPARE(all[0].value("name").toString(), QStringLiteral("Rosa Flores Díaz"));
        QCOMPARE(all[1].value("remote_id").toLongLong(), 8);
        // The later copy in the page wins.
        QCOMPARE(all[1].value("name").toString(), QStringLiteral("Luis Paz Ríos"));
    }

    void pullStoresAClashingCustomerAndSkipsOneItCannotStore()
    {
        // The shop's own customer, not yet sent, so it has no back-office id for the pull to
        // match; only the document number links the two.
        await(m_repo->createPerson(person(QStringLiteral("María Quispe"), QStringLiteral("45678912"))));
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers"), [](const auto &) {
            const QVariantList data{
                remotePerson(2, QStringLiteral("María Quispe Huamán"), QStringLiteral("45678912"),
                             QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-01T10:00:00.000")),
                // A required column the back office left empty.
                remotePerson(3, QStringLiteral("Sin fecha"), QStringLiteral("40000003"), QVariant(),
                             QStringLiteral("2024-06-02T10:00:00.000")),
                remotePerson(4, QStringLiteral("Jorge Ramos"), QStringLiteral("40000004"),
                             QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-03T10:00:00.000"))};
            return BackofficeDouble::Reply::ok(QVariantMap{{"data", data}, {"meta", QVariantMap{{"totalCount", 3}}}});
        });

        await(m_repo->syncRemoteItems());

        // The back office's customer with the same identity document is the
        // shop's own pending one: adopted, never stored a second time.
        const auto all = rows();
        QCOMPARE(all.size(), 2);
        // The local row took over the back-office id.
        QCOMPARE(all[0].value("remote_id").toLongLong(), 2);
        QCOMPARE(all[0].value("name").toString(), QStringLiteral("María Quispe")); // its pending change stays
        QCOMPARE(all[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(all[1].value("remote_id").toLongLong(), 4);
        QVERIFY(logText().contains(QStringLiteral("Error al guardar registro sincronizado en persons (id remoto 3)")));
        // The clash is settled inside the pull, without running into the refusal that
        // createPerson() logs for the same number.
        QVERIFY(!logText().contains(QStringLiteral("Persona ya existe")));
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("persons"));
        QVERIFY(mark);
        // The mark stays before the earliest of the three updates. Moving it to customer 4's date,
        // 3 June, would pass over customer 3 of 2 June, which was not stored.
        QVERIFY(*mark < *DateTime::parseIso(QStringLiteral("2024-06-01T10:00:00.000")));

        // The shop's own customer goes up as an update of that record.
        m_double->seed(QStringLiteral("persons/customers"),
                       {remotePerson(2, QStringLiteral("María Quispe Huamán"), QStringLiteral("45678912"),
                                     QStringLiteral("2024-01-01T08:00:00.000"), QStringLiteral("2024-06-01T10:00:00.000"))});
        await(m_repo->syncLocalChanges());
        const auto sent = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers"));
        QCOMPARE(sent.size(), 1);
        // The id sent is the adopted back-office id and not the local one, and the name is the
        // shop's own.
        QCOMPARE(sent[0].jsonObject().value("id").toLongLong(), 2);
        QCOMPARE(sent[0].jsonObject().value("name").toString(), QStringLiteral("María Quispe"));
        QCOMPARE(rows()[0].value("remote_id").toLongLong(), 2);
        // Once sent, the pending state is cleared, and the push has added no row.
        QCOMPARE(rows()[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(rows().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPersonRepository)
#include "test_person_repository.moc"
