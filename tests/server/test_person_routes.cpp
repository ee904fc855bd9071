// The customer and supplier routes over real HTTP against a real database.

#include "server/person_routes.h"
#include "server_fixture.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"
#include "local/sql.h"

#include <QTest>

#include <memory>

namespace {

// A complete person that the routes accept as it stands; tests remove or add members to make their
// special cases. The document type "1" is the row that init() inserts, and the fixed stamps let a
// test recognise the stored creation time later.
QVariantMap person(const QString &name, const QString &number, const QString &type = QStringLiteral("customers"))
{
    return QVariantMap{
        {QStringLiteral("name"), name},
        {QStringLiteral("number"), number},
        {QStringLiteral("identity_document_type_id"), QStringLiteral("1")},
        {QStringLiteral("type"), type},
        {QStringLiteral("status"), true},
        {QStringLiteral("created_at"), QStringLiteral("2026-12-01T10:00:00.000")},
        {QStringLiteral("updated_at"), QStringLiteral("2026-12-01T10:00:00.000")},
    };
}

} // namespace

// Sends requests to the person routes through a ServerFixture and then looks into the
// PersonLocalDataSource to see what was really stored. init() builds a new fixture for every test,
// registers the routes, starts the server, takes an admin token and adds the document type that
// the sample persons refer to; cleanup() drops the fixture. Tests that only need existing rows use
// create(), while the others post directly to check the answer itself.
class TestPersonRoutes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> f;
    QString token;

    // Looked up in the container on each call and not kept, so it follows the fixture that is
    // current at that moment.
    std::shared_ptr<PersonLocalDataSource> store() { return Container::find<PersonLocalDataSource>(); }

    // Returns the new local id, or 0 when the request fails or the answer holds no id, so callers
    // must check for a value above 0. The type parameter only picks the path; the body has its own
    // type member, and a supplier needs both to agree.
    qint64 create(const QVariantMap &body, const QString &type = QStringLiteral("customers"))
    {
        const HttpResult r = f->post(QStringLiteral("/api/persons/") + type, body, token);
        return r.status == 200 ? r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong()
                               : 0;
    }

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        // Routes are added before the start, and the token is fetched once the server runs.
        f->addRoutes(&PersonRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
        QSqlDatabase db = DatabaseHelper::instance().database();
        Sql::insert(db, QStringLiteral("cat_identity_document_types"),
                    {{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("description"), QStringLiteral("DNI")}});
    }
    void cleanup() { f.reset(); }

    // The empty string takes the place of the token from init(), which the other requests send.
    void missingTokenAnswersPlain401()
    {
        const HttpResult r = f->get(QStringLiteral("/api/persons/customers"), QString());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.error(), QStringLiteral("Token inválido o expirado"));
    }

    // Follows one customer through its whole life. Each write leaves a mark in the sync status:
    // PENDING_CREATE, then PENDING_UPDATE, then PENDING_DELETE.
    void createReadUpdateDelete()
    {
        const HttpResult created =
            f->post(QStringLiteral("/api/persons/customers"), person(QStringLiteral("Juan Quispe"), QStringLiteral("44556677")), token);
        QVERIFY2(created.status == 200, created.body.constData());
        QCOMPARE(created.message(), QStringLiteral("Cliente procesado exitosamente."));
        const QVariantMap data = created.map().value(QStringLiteral("data")).toMap();
        const qint64 id = data.value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(store()->getItemById(id)->syncStatus, QStringLiteral("PENDING_CREATE"));

        const HttpResult supplier = f->post(QStringLiteral("/api/persons/suppliers"),
                                            person(QStringLiteral("Distribuidora Sur"), QStringLiteral("20111111111"),
                                                   QStringLiteral("suppliers")),
                                            token);
        // The path decides the wording: the same kind of request says "Proveedor" here and
        // "Cliente" above.
        QCOMPARE(supplier.message(), QStringLiteral("Proveedor procesado exitosamente."));

        HttpResult read = f->get(QStringLiteral("/api/persons/customers/%1").arg(id), token);
        QCOMPARE(read.status, 200);
        // Reading by id and PUT answer with the bare person, while POST wraps it in a data member,
        // so the tests unpack them differently.
        QCOMPARE(read.map().value(QStringLiteral("name")).toString(), QStringLiteral("Juan Quispe"));
        read = f->get(QStringLiteral("/api/persons/customers/999"), token);
        QCOMPARE(read.status, 404);
        QCOMPARE(read.error(), QStringLiteral("Persona no encontrada"));

        QVariantMap changed = person(QStringLiteral("Juan Quispe Mamani"), QStringLiteral("44556677"));
        const HttpResult put = f->put(QStringLiteral("/api/persons/customers/%1").arg(id), changed, token);
        QCOMPARE(put.status, 200);
        QCOMPARE(put.map().value(QStringLiteral("name")).toString(), QStringLiteral("Juan Quispe Mamani"));
        auto stored = store()->getItemById(id);
        QCOMPARE(stored->name, QStringLiteral("Juan Quispe Mamani"));
        // The update mark replaces PENDING_CREATE, although the new row had not been synchronised
        // in between.
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_UPDATE"));

        // An update through POST with the id in the body.
        changed.insert(QStringLiteral("id"), id);
        changed.insert(QStringLiteral("telephone"), QStringLiteral("999888777"));
        QCOMPARE(f->post(QStringLiteral("/api/persons/customers"), changed, token).status, 200);
        QCOMPARE(store()->getItemById(id)->telephone.value_or(QString()), QStringLiteral("999888777"));

        const HttpResult removed = f->del(QStringLiteral("/api/persons/customers/%1").arg(id), token);
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.message(), QStringLiteral("Persona eliminada correctamente"));
        // Deleting keeps the row: it is only marked for deletion and its status set to false, so
        // it can still be read from the store.
        stored = store()->getItemById(id);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_DELETE"));
        // A missing status counts as true here, so the check fails unless false was really stored.
        QCOMPARE(stored->status.value_or(true), false);
        // Deleting an unknown id still answers 200, unlike reading or updating one, which gives
        // 404.
        QCOMPARE(f->del(QStringLiteral("/api/persons/customers/999"), token).status, 200);
    }

    // Both forms of update refuse an unknown id but answer in different shapes: PUT gives an error
    // text, POST gives success = false and a message that names the id.
    void updateOfMissingPersonAnswers404()
    {
        const HttpResult put =
            f->put(QStringLiteral("/api/persons/customers/999"), person(QStringLiteral("Nadie"), QStringLiteral("1")), token);
        QCOMPARE(put.status, 404);
        QCOMPARE(put.error(), QStringLiteral("Persona no encontrada"));

        QVariantMap body = person(QStringLiteral("Nadie"), QStringLiteral("1"));
        body.insert(QStringLiteral("id"), 999);
        const HttpResult post = f->post(QStringLiteral("/api/persons/customers"), body, token);
        QCOMPARE(post.status, 404);
        QCOMPARE(post.map().value(QStringLiteral("success")).toBool(), false);
        QCOMPARE(post.message(), QStringLiteral("No se encontró la persona con id 999"));
        // Neither request may fall back to creating the person, so the store must still be empty.
        QCOMPARE(store()->getAllItems().size(), 0);
    }

    // An update is a whole person: without what identifies it, it is the
    // caller's 400 and the row stays; without its stamps, the stored
    // creation time stands.
    void updatesNeedAWholePerson_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("PUT") << QByteArray("PUT");
        QTest::newRow("POST with the id") << QByteArray("POST");
    }
    void updatesNeedAWholePerson()
    {
        QFETCH(QByteArray, method);
        const qint64 id = create(person(QStringLiteral("Juan Quispe"), QStringLiteral("44556677")));
        QVERIFY(id > 0);
        // PUT names the row in the path. POST goes to the collection, and the send lambda below
        // puts the id into the body instead.
        const QString path = method == "PUT" ? QStringLiteral("/api/persons/customers/%1").arg(id)
                                             : QStringLiteral("/api/persons/customers");
        // The body is taken by value, so adding the id changes only the lambda's own copy and not
        // the caller's map.
        const auto send = [&](QVariantMap body) {
            if (method == "POST")
                body.insert(QStringLiteral("id"), id);
            return f->request(method, path, Json::encode(body), token);
        };
        // Nothing at all, only an optional member, and only one of the three required ones: each
        // must be refused. In the POST run the empty map still carries the id.
        for (const QVariantMap &partial : {QVariantMap{}, QVariantMap{{QStringLiteral("telephone"), QStringLiteral("1")}},
                                          QVariantMap{{QStringLiteral("name"), QStringLiteral("Solo Nombre")}}}) {
            const HttpResult r = send(partial);
            QCOMPARE(r.status, 400);
            QCOMPARE(r.error(),
                     QStringLiteral("Faltan datos de la persona: nombre, número y tipo de documento son obligatorios"));
        }
        // The last refused body held a new name, so the old one shows that nothing was written
        // before the check.
        QCOMPARE(store()->getItemById(id)->name, QStringLiteral("Juan Quispe"));

        QVariantMap unstamped = person(QStringLiteral("Juan Quispe Mamani"), QStringLiteral("44556677"));
        // Both stamps are left out while the required members stay, so this update must pass.
        unstamped.remove(QStringLiteral("created_at"));
        unstamped.remove(QStringLiteral("updated_at"));
        QCOMPARE(send(unstamped).status, 200);
        const auto stored = store()->getItemById(id);
        QCOMPARE(stored->name, QStringLiteral("Juan Quispe Mamani"));
        QVERIFY(stored->createdAt);
        // This is the stamp that person() gave when the row was created; the update must neither
        // clear it nor replace it with the current time. The update stamp is only checked for
        // presence, as the test does not fix its value.
        QCOMPARE(stored->createdAt->toIsoString(), QStringLiteral("2026-12-01T10:00:00.000"));
        QVERIFY(stored->updatedAt);
    }

    void duplicateAnswers409()
    {
        QVERIFY(create(person(QStringLiteral("Juan Quispe"), QStringLiteral("44556677"))) > 0);
        // Each body shares just one value with the stored person, first the name and then the
        // number, so either match alone must be enough for the 409.
        const QList<QVariantMap> duplicates{
            person(QStringLiteral("Juan Quispe"), QStringLiteral("11111111")),
            person(QStringLiteral("Otro Nombre"), QStringLiteral("44556677")),
        };
        for (const QVariantMap &body : duplicates) {
            const HttpResult r = f->post(QStringLiteral("/api/persons/customers"), body, token);
            QCOMPARE(r.status, 409);
            QCOMPARE(r.map().value(QStringLiteral("success")).toBool(), false);
            // The message quotes the name that was sent, even when the number is what clashes: the
            // second case reports "Otro Nombre".
            QCOMPARE(r.message(), QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"")
                                      + body.value(QStringLiteral("name")).toString() + QLatin1Char('"'));
        }
        QCOMPARE(store()->getAllItems().size(), 1);
    }

    void listByKindColumnAndSearch()
    {
        const qint64 juan = create(person(QStringLiteral("Juan Quispe"), QStringLiteral("44556677")));
        QVERIFY(juan > 0);
        QVERIFY(create(person(QStringLiteral("Juana Flores"), QStringLiteral("44556678"))) > 0);
        // The kind is given twice, in the body and in the path, because create() does not copy one
        // into the other.
        QVERIFY(create(person(QStringLiteral("Distribuidora Sur"), QStringLiteral("20111111111"), QStringLiteral("suppliers")),
                       QStringLiteral("suppliers"))
                > 0);

        // Two customers at one per page make two pages; the supplier is stored as well but does
        // not count on this path.
        const HttpResult page = f->get(QStringLiteral("/api/persons/customers?PageSize=1&page=1"), token);
        QCOMPARE(page.status, 200);
        const QVariantMap meta = page.map().value(QStringLiteral("meta")).toMap();
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toInt(), 2);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toInt(), 2);
        QVERIFY(meta.value(QStringLiteral("nextPageUrl")).toString().endsWith(QStringLiteral("Page=2")));
        // The X-Pagination header repeats the meta object of the body as JSON, and the two must
        // not drift apart.
        QCOMPARE(Json::decode(page.header("X-Pagination")).toMap(), meta);

        struct Case {
            QString path;
            int expected;
        };
        // Counts for two customers and one supplier. "4455667" is the common start of 44556677 and
        // 44556678, so it finds both, and "juan" matches Juan and Juana without regard to case.
        // The remote_id case searches with Juan's local id, as he was created without a remote
        // one, and must still find him. An unknown column does not empty the list: "Sur" still
        // finds the supplier.
        const QList<Case> cases{
            {QStringLiteral("/api/persons/all"), 3},
            {QStringLiteral("/api/persons/suppliers"), 1},
            {QStringLiteral("/api/persons/customers?column=number&value=44556677"), 1},
            {QStringLiteral("/api/persons/customers?value=4455667"), 2},
            {QStringLiteral("/api/persons/all?value=juan"), 2},
            {QStringLiteral("/api/persons/all?column=remote_id&value=%1").arg(juan), 1},
            {QStringLiteral("/api/persons/all?column=nope&value=Sur"), 1},
            // The path's kind holds together with a column match on the kind.
            {QStringLiteral("/api/persons/customers?column=type&value=suppliers"), 0},
            {QStringLiteral("/api/persons/customers?column=type&value=customers"), 2},
        };
        for (const Case &c : cases) {
            const HttpResult r = f->get(c.path, token);
            QVERIFY2(r.status == 200, qPrintable(c.path + QLatin1Char(' ') + QString::fromUtf8(r.body)));
            const QVariantMap m = r.map().value(QStringLiteral("meta")).toMap();
            QVERIFY2(m.value(QStringLiteral("totalCount")).toInt() == c.expected, qPrintable(c.path));
            // No page size is sent, and at most three rows match, so the single page must hold as
            // many rows as the total says.
            QCOMPARE(r.map().value(QStringLiteral("data")).toList().size(), c.expected);
        }
    }

    void withoutPersonStoreOnlyTheFallbackAnswers()
    {
        // init() has already started a fixture; it is destroyed first so that two never exist at
        // the same time.
        f.reset();
        f = std::make_unique<ServerFixture>();
        // The store must be gone before the routes are registered, since its absence is what keeps
        // them out. Checking the result stops the test from going on with the store still in
        // place.
        QVERIFY(Container::remove<PersonLocalDataSource>(QString(), true));
        f->addRoutes(&PersonRoutes::registerRoutes);
        QVERIFY(f->start());
        // The earlier token came from the fixture that was destroyed above, so a new one is taken
        // from this server.
        token = f->adminToken();
        const HttpResult list = f->get(QStringLiteral("/api/persons"), token);
        QCOMPARE(list.status, 404);
        QCOMPARE(list.error(), QStringLiteral("Endpoint no disponible en modo Cliente"));
        // The fallback covers /api/persons itself but not the paths below it, which end in the
        // plain text for an unknown route.
        QCOMPARE(f->get(QStringLiteral("/api/persons/customers"), token).body, QByteArray("Route not found"));
    }

    void readByBackOfficeId()
    {
        QVariantMap body = person(QStringLiteral("Carlos Ramos"), QStringLiteral("12345678"));
        // 55 is the remote id, set apart from the local id that create() returns; the lookup goes
        // by the first and must lead to the second.
        body.insert(QStringLiteral("remote_id"), 55);
        const qint64 id = create(body);
        QVERIFY(id > 0);
        HttpResult r = f->get(QStringLiteral("/api/persons/customers/remote/55"), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong(), id);

        QCOMPARE(f->del(QStringLiteral("/api/persons/customers/%1").arg(id), token).status, 200);
        // The deleted row stays in the store, marked PENDING_DELETE, yet the lookup by remote id
        // must treat it as not found.
        r = f->get(QStringLiteral("/api/persons/customers/remote/55"), token);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.error(), QStringLiteral("Persona no encontrada"));
    }
};

QTEST_GUILESS_MAIN(TestPersonRoutes)
#include "test_person_routes.moc"
