// The user routes over real HTTP against a real database.

#include "server_fixture.h"
#include "server/user_routes.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "local/user_local_data_source.h"

#include <QTest>

#include <memory>

namespace {

// The keys that must not appear in a user reply. The create test looks for each of them in both
// the reply to the POST and the later read.
const QStringList SecretKeys{QStringLiteral("password"), QStringLiteral("password_hash"),
                             QStringLiteral("password_salt"), QStringLiteral("api_token"),
                             QStringLiteral("remember_token")};

// A user body without credentials. Every user made from it has remote_id 30 unless the test
// replaces it, and the reads of /api/users/30 depend on that number. Inserting an existing key
// into the map replaces its value, which is how tests vary the body.
QVariantMap newUser(const QString &email)
{
    return QVariantMap{
        {QStringLiteral("name"), QStringLiteral("Rosa Cajera")},
        {QStringLiteral("email"), email},
        {QStringLiteral("type"), QStringLiteral("seller")},
        {QStringLiteral("establishment_id"), 1},
        {QStringLiteral("remote_id"), 30},
        {QStringLiteral("created_at"), QStringLiteral("2026-12-01T10:00:00.000")},
        {QStringLiteral("updated_at"), QStringLiteral("2026-12-01T10:00:00.000")},
    };
}

} // namespace

// Requests go through HTTP with the administrator's token, and store() then reads the rows behind
// the routes, so a test can compare what was answered with what was kept.
class TestUserRoutes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> f;
    QString token;

    // Looked up at each call, so no data source is held over from one test's fixture to the next.
    std::shared_ptr<UserLocalDataSource> store() { return Container::find<UserLocalDataSource>(); }

private slots:
    // Only the administrator signs in here. The seller is left to the test that needs one, because
    // the paging test counts on the administrator being the sole user at its start.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        f->addRoutes(&UserRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    void cleanup() { f.reset(); }

    void missingTokenAnswersPlain401()
    {
        const HttpResult r = f->get(QStringLiteral("/api/users"), QString());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.error(), QStringLiteral("Token inválido o expirado"));
    }

    // A refusal has to come before any write, so the test checks the stored rows as well as the
    // three 403 replies.
    void writesNeedAnAdministrator()
    {
        const QString seller = f->sellerToken();
        QVERIFY(!seller.isEmpty());
        // The lookup is dereferenced at once, so it has to come after sellerToken(), when the
        // seller is known to exist.
        const qint64 sellerId = store()->getUserByEmail(QStringLiteral("vendedor@tienda.pe"))->id.value();
        // The items of a braced list are evaluated in order, so the POST, PUT and DELETE have all
        // been sent before the first reply is checked.
        const QList<HttpResult> replies{
            f->post(QStringLiteral("/api/users"), newUser(QStringLiteral("x@tienda.pe")), seller),
            f->put(QStringLiteral("/api/users/%1").arg(sellerId), newUser(QStringLiteral("x@tienda.pe")), seller),
            f->del(QStringLiteral("/api/users/%1").arg(sellerId), seller),
        };
        for (const HttpResult &r : replies) {
            QCOMPARE(r.status, 403);
            QCOMPARE(r.error(), QStringLiteral("Se requieren permisos de administrador"));
        }
        // The POST and the PUT carry the same address, so this one lookup shows that neither a new
        // user nor a changed seller was stored.
        QVERIFY(!store()->getUserByEmail(QStringLiteral("x@tienda.pe")));
        // An update that got through would leave PENDING_UPDATE here, and a delete PENDING_DELETE.
        QCOMPARE(store()->getItemById(sellerId)->syncStatus, QStringLiteral("SYNCED"));
        // Reads stay open to every signed-in user.
        QCOMPARE(f->get(QStringLiteral("/api/users"), seller).status, 200);
    }

    void createTakesNoCredentialsFromTheBody()
    {
        QVariantMap body = newUser(QStringLiteral("rosa@tienda.pe"));
        body.insert(QStringLiteral("password"), QStringLiteral("clave-clara"));
        body.insert(QStringLiteral("password_hash"), QStringLiteral("aGJwdY4suPAwjZ3="));
        body.insert(QStringLiteral("password_salt"), QStringLiteral("c2VtLQI0JOC3TH=="));
        body.insert(QStringLiteral("api_token"), QStringLiteral("token-puesto"));
        body.insert(QStringLiteral("remember_token"), QStringLiteral("recordar-puesto"));
        // The user's id isn't known before the create, so the grant is sent with user_id 0. The
        // read below must still show it under the new user.
        body.insert(QStringLiteral("module_user"), QVariantList{QVariantMap{{QStringLiteral("module_id"), 5}, {QStringLiteral("user_id"), 0}}});

        const HttpResult r = f->post(QStringLiteral("/api/users"), body, token);
        QVERIFY2(r.status == 200, r.body.constData());
        const QVariantMap reply = r.map();
        const qint64 id = reply.value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(reply.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
        for (const QString &key : SecretKeys)
            QVERIFY2(!reply.contains(key), qPrintable(key));
        // The raw bytes are searched too, since a value could come back under another key or
        // deeper in the reply, where the key check wouldn't see it.
        for (const QByteArray value : {"clave-clara", "aGJwdY4suPAwjZ3=", "token-puesto", "recordar-puesto"})
            QVERIFY(!r.body.contains(value));

        const auto stored = store()->getItemById(id);
        QVERIFY(stored);
        // The hash and salt must be unset, not just different from those in the body.
        QVERIFY(!stored->passwordHash);
        QVERIFY(!stored->passwordSalt);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_CREATE"));
        // Nobody signs in with a hash smuggled into the body.
        QVERIFY(f->login(QStringLiteral("rosa@tienda.pe"), QStringLiteral("clave-clara")).isEmpty());

        // The grant went in with the user, and the read by back-office id shows it.
        const HttpResult read = f->get(QStringLiteral("/api/users/30"), token);
        QCOMPARE(read.status, 200);
        // The path used remote_id 30, while the reply carries the local id that the create
        // returned.
        QCOMPARE(read.map().value(QStringLiteral("id")).toLongLong(), id);
        QCOMPARE(read.map().value(QStringLiteral("module_user")).toList().size(), 1);
        for (const QString &key : SecretKeys)
            QVERIFY(!read.map().contains(key));
    }

    void listPagesWithEitherCase()
    {
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f->post(QStringLiteral("/api/users"), newUser(QStringLiteral("u%1@tienda.pe").arg(i)), token)
                         .status,
                     200);
        // 5 users: the administrator and four more.
        struct Case {
            // The query is sent as it stands; the other three fields are what the reply must show.
            QString query;
            int pageSize;
            int page;
            int rows;
        };
        // With 5 users and pages of 3, page 2 holds the last 2. When both spellings are sent,
        // "Page" wins: page 1 of 4 has 4 rows, where page 2 would have 1. Without a query the page
        // size is 10, so all 5 fit on page 1.
        const QList<Case> cases{
            {QStringLiteral("Page=2&PageSize=3"), 3, 2, 2},
            {QStringLiteral("page=2&pageSize=3"), 3, 2, 2},
            {QStringLiteral("Page=1&page=2&pageSize=4"), 4, 1, 4},
            {QString(), 10, 1, 5},
        };
        for (const Case &c : cases) {
            const HttpResult r = f->get(QStringLiteral("/api/users?") + c.query, token);
            QCOMPARE(r.status, 200);
            const QVariantMap meta = r.map().value(QStringLiteral("meta")).toMap();
            QVERIFY2(meta.value(QStringLiteral("pageSize")).toInt() == c.pageSize, qPrintable(c.query));
            QVERIFY2(meta.value(QStringLiteral("currentPage")).toInt() == c.page, qPrintable(c.query));
            QCOMPARE(meta.value(QStringLiteral("totalCount")).toInt(), 5);
            QCOMPARE(r.map().value(QStringLiteral("data")).toList().size(), c.rows);
            // The header repeats the reply's meta as JSON. Both are compared as maps, so the order
            // of the keys doesn't matter.
            QCOMPARE(Json::decode(r.header("X-Pagination")).toMap(), meta);
            // Fragments cover several keys at once: "_token" finds both api_token and
            // remember_token.
            for (const QByteArray secret : {"password", "_token", "salt"})
                QVERIFY(!r.body.contains(secret));
        }

        // The other addresses run from u0@ to u3@, so only the administrator's contains "admin@".
        const HttpResult search = f->get(QStringLiteral("/api/users?value=admin@"), token);
        QCOMPARE(search.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toInt(), 1);
        // In ascending order "admin@" comes before "u0@".
        const HttpResult ordered = f->get(QStringLiteral("/api/users?column=email"), token);
        QCOMPARE(ordered.map().value(QStringLiteral("data")).toList().first().toMap().value(QStringLiteral("email"))
                     .toString(),
                 QStringLiteral("admin@tienda.pe"));
        // A value that names no column must still get a list, not an error.
        QCOMPARE(f->get(QStringLiteral("/api/users?column=1;DROP"), token).status, 200);
    }

    void readAndModuleValues()
    {
        QCOMPARE(f->get(QStringLiteral("/api/users/1"), token).map().value(QStringLiteral("email")).toString(),
                 QStringLiteral("admin@tienda.pe"));
        const HttpResult missing = f->get(QStringLiteral("/api/users/999"), token);
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.error(), QStringLiteral("Usuario no encontrado"));

        QSqlDatabase db = DatabaseHelper::instance().database();
        // The grant's module_id 5 is matched to this row's remote_id, which is how "pos" comes
        // back as its value.
        Sql::insert(db, QStringLiteral("module"), {{QStringLiteral("remote_id"), 5}, {QStringLiteral("value"), QStringLiteral("pos")}});
        QVariantMap body = newUser(QStringLiteral("m@tienda.pe"));
        // The same grant is sent twice, yet the values below must list "pos" once.
        body.insert(QStringLiteral("module_user"),
                    QVariantList{QVariantMap{{QStringLiteral("module_id"), 5}, {QStringLiteral("user_id"), 0}}, QVariantMap{{QStringLiteral("module_id"), 5}, {QStringLiteral("user_id"), 0}}});
        const qint64 id = f->post(QStringLiteral("/api/users"), body, token).map().value(QStringLiteral("id")).toLongLong();
        const HttpResult values = f->get(QStringLiteral("/api/users/%1/module-values").arg(id), token);
        QCOMPARE(values.status, 200);
        QCOMPARE(values.map().value(QStringLiteral("values")).toStringList(), QStringList{QStringLiteral("pos")});
        QCOMPARE(f->get(QStringLiteral("/api/users/777/module-values"), token).map().value(QStringLiteral("values"))
                     .toList().size(),
                 0);
    }

    // The body starts as a seller's with remote_id 30, so the type and remote_id are replaced to
    // keep the row the administrator's. The password_hash sent along must not reach the row: the
    // sign-in with the old password shows that it didn't.
    void updateKeepsTheSignInAndRefusesMissingUsers()
    {
        const qint64 adminId = store()->getUserByEmail(QStringLiteral("admin@tienda.pe"))->id.value();
        QVariantMap body = newUser(QStringLiteral("admin@tienda.pe"));
        body.insert(QStringLiteral("name"), QStringLiteral("Ana Renombrada"));
        body.insert(QStringLiteral("type"), QStringLiteral("admin"));
        body.insert(QStringLiteral("remote_id"), 1);
        body.insert(QStringLiteral("password_hash"), QStringLiteral("b3Ryby1oYXNo"));
        const HttpResult r = f->put(QStringLiteral("/api/users/%1").arg(adminId), body, token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("name")).toString(), QStringLiteral("Ana Renombrada"));
        QCOMPARE(r.map().value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
        QVERIFY(!r.map().contains(QStringLiteral("password_hash")));
        QCOMPARE(store()->getItemById(adminId)->name, QStringLiteral("Ana Renombrada"));
        // The stored hash survived the rewrite of the row.
        QVERIFY(!f->login(QStringLiteral("admin@tienda.pe"), QStringLiteral("clave-Admin-1")).isEmpty());

        // An equal count before and after shows that a PUT to an unknown id doesn't add a user.
        const qint64 before = store()->getAllItems().size();
        const HttpResult missing = f->put(QStringLiteral("/api/users/999"), newUser(QStringLiteral("z@tienda.pe")), token);
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.error(), QStringLiteral("Usuario no encontrado"));
        QCOMPARE(store()->getAllItems().size(), before);
    }

    // The row stays in the table marked PENDING_DELETE, so the store still finds it by its local
    // id, while the route no longer finds it by its remote_id 30.
    void deleteSoftDeletes()
    {
        const qint64 id = f->post(QStringLiteral("/api/users"), newUser(QStringLiteral("d@tienda.pe")), token)
                              .map().value(QStringLiteral("id")).toLongLong();
        const HttpResult r = f->del(QStringLiteral("/api/users/%1").arg(id), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Usuario eliminado correctamente"));
        QCOMPARE(store()->getItemById(id)->syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(f->get(QStringLiteral("/api/users/30"), token).status, 404);
        // Unlike a read or an update, a delete of an id that has no row is answered with 200.
        QCOMPARE(f->del(QStringLiteral("/api/users/999"), token).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestUserRoutes)
#include "test_user_routes.moc"
