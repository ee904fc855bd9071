// The category routes against a real server and database, in the envelope
// form.

#include "server/category_routes.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/preferences.h"
#include "local/category_local_data_source.h"
#include "server_fixture.h"

#include "backoffice_double.h"
#include "remote/category_api_provider.h"
#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "remote/credential_store.h"
#include "server/route_helpers.h"
#include "scripted_connectivity.h"
#include "session_gate.h"
#include "remote/sync_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QTest>

#include <memory>

namespace {

// Exercises creating, listing, renaming and deleting categories over HTTP, and how a write behaves
// while a synchronisation with the back office is slow or busy. Requests go through the fixture's
// server, and results are checked in the reply, in the local store and, for the two
// synchronisation tests, in the requests a back office double received. Those two tests build
// connectivity and sync services by hand in the container and change process-wide settings, so
// they take everything down again themselves before they end. The remaining tests need just the
// fixture and token from init.
QVariantMap categoryBody(const QString &name)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("status"), true}};
}

} // namespace

// Qt Test runs init and cleanup around each slot. The helpers in the first private section are not
// slots, so they are not run as tests.
class TestCategoryRoutes : public QObject
{
    Q_OBJECT

private:
    // Two tests reset this themselves, because the server has to go before the services they put
    // in the container. The reset in cleanup then finds an empty pointer and does nothing.
    std::unique_ptr<ServerFixture> f;
    QString token;

    // Returns the id of the new category, or 0 when the route refuses it. Callers that need the
    // row check for an id above 0.
    qint64 create(const QString &name)
    {
        const auto r = f->post(QStringLiteral("/api/categories"), categoryBody(name), token);
        return r.status == 200 ? r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong()
                               : 0;
    }
    // Checks the form shared by the refusals: a JSON content type, success false, an empty string
    // as data, and the message. A failed comparison returns from this helper only, so the calling
    // test goes on, but the failure is recorded.
    static void verifyFailure(const HttpResult &r, int status, const QString &message)
    {
        QCOMPARE(r.status, status);
        QVERIFY(r.header("Content-Type").startsWith("application/json"));
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        QCOMPARE(r.map().value(QStringLiteral("data")), QVariant(QString()));
        QCOMPARE(r.message(), message);
    }

private slots:
    void init()
    {
        // The order matters: routes first, then the start, then the token. If a check fails here,
        // the test function is not run.
        f = std::make_unique<ServerFixture>();
        f->addRoutes(&CategoryRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    void cleanup()
    {
        f.reset();
    }

    // A write route waits for the synchronisation it starts only up to its
    // bound: with a back office that holds its answer, the route replies
    // with the stored record while the back office still holds it (a
    // client device's deadline would pass first otherwise, and a stored
    // write would look failed there).
    void aWriteRepliesWithinItsBoundWhileTheBackOfficeHolds()
    {
        // Held by a pointer, unlike in the next test, so that it can be destroyed halfway and take
        // its unanswered request with it.
        auto office = std::make_unique<BackofficeDouble>();
        BackofficeDouble &backoffice = *office;
        QVERIFY(backoffice.start());
        backoffice.seedSampleTenant();
        // The address, subdomain and token are in place before the services are built, so the
        // synchronisation started by the write can reach the double.
        BackofficeAddress::setTemplate(backoffice.baseUrl());
        Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
        CredentialStore::shared()->setToken(backoffice.validToken());
        const QString pushes = QStringLiteral("synchronizations/categories");
        // The delay has to outlast the 300 ms bound by far. If the double answered sooner, the
        // test could not tell a reply sent at the bound from one sent after the synchronisation.
        backoffice.setDelay(QStringLiteral("POST"), pushes, 600000);

        auto connectivity = Container::put(std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(), std::chrono::milliseconds(0)));
        connectivity->onInit();
        // Waits for the connection before the sync service is built, so that the write below does
        // not find it offline.
        QTRY_VERIFY(connectivity->isConnected());
        SyncService::Repositories repositories;
        // Only the category repository is filled in. It works on the local source found in the
        // container, the same one from which the stored record is read further down.
        repositories.categories = std::make_shared<CategoryRepository>(
            std::make_shared<CategoryApiProvider>(backoffice.apiUrl()), Container::find<CategoryLocalDataSource>());
        auto sync = Container::put(std::make_shared<SyncService>(repositories, connectivity));
        // The bound is shared by the whole process, so the old value is kept. It is put back right
        // after the request and before the first comparison, because a failed comparison leaves
        // the function and would pass 300 ms on to later tests.
        const auto bound = RouteHelpers::syncWaitBound();
        RouteHelpers::setSyncWaitBound(std::chrono::milliseconds(300));

        const auto created = f->post(QStringLiteral("/api/categories"), categoryBody(QStringLiteral("BEBIDAS")), token);
        // Taken directly after the reply and before any check that waits, so it shows the state of
        // the push at the moment the client got its answer.
        const auto held = backoffice.requests(QStringLiteral("POST"), pushes);
        RouteHelpers::setSyncWaitBound(bound);

        QCOMPARE(created.status, 200);
        const QVariantMap data = created.map().value(QStringLiteral("data")).toMap();
        QCOMPARE(data.value(QStringLiteral("name")).toString(), QStringLiteral("BEBIDAS"));
        // The reply alone could come from memory. Reading the row by the returned id proves that
        // the category was stored.
        const auto stored = Container::find<CategoryLocalDataSource>()->getItemById(
            data.value(QStringLiteral("id")).toLongLong());
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("BEBIDAS"));
        // The synchronisation had reached the back office, which had not
        // answered yet when the reply came.
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().status, 0);

        // The back office goes (its held answer with it) and the
        // synchronisation ends before the server goes.
        office.reset();
        // Losing the back office makes the running synchronisation end with an error or a timeout,
        // so it gets up to 30 seconds instead of the usual five.
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 30000);
        f.reset();
        // The container and the local variable each hold a reference to the services, so both have
        // to let go.
        Container::remove<SyncService>(QString(), true);
        Container::remove<ConnectivityService>(QString(), true);
        sync.reset();
        connectivity.reset();
        // Undoes setTemplate, so that later tests do not use the address of a double that is gone.
        BackofficeAddress::reset();
    }

    // A write that finds another synchronisation running waits behind it
    // within the same bound (the back office answers at once, but the run
    // ahead is held at its session check): the reply comes with the stored
    // record, and the category goes to the back office once the run ahead
    // has ended.
    void aWriteBehindARunningSyncRepliesWithinItsBoundAndIsSentAfter()
    {
        // Lives until the end of the test, since here the push must succeed once the gate opens.
        BackofficeDouble backoffice;
        QVERIFY(backoffice.start());
        backoffice.seedSampleTenant();
        BackofficeAddress::setTemplate(backoffice.baseUrl());
        Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
        CredentialStore::shared()->setToken(backoffice.validToken());
        auto connectivity = Container::put(std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(), std::chrono::milliseconds(0)));
        connectivity->onInit();
        QTRY_VERIFY(connectivity->isConnected());
        SyncService::Repositories repositories;
        repositories.categories = std::make_shared<CategoryRepository>(
            std::make_shared<CategoryApiProvider>(backoffice.apiUrl()), Container::find<CategoryLocalDataSource>());
        auto sync = Container::put(std::make_shared<SyncService>(repositories, connectivity));
        SessionGate gate;
        gate.install(backoffice.validToken());
        // The run ahead is for persons, not categories, so the category pushed later can only come
        // from the write. The gate is installed first, or the run could pass its session check
        // before it is held.
        auto ahead = sync->startFullBackgroundSync(SyncService::Options::forModel(SyncService::Model::Person));
        QVERIFY(sync->isSyncing());
        const auto bound = RouteHelpers::syncWaitBound();
        // Short again, this time to limit the wait behind the other run. The old value returns
        // straight after the request.
        RouteHelpers::setSyncWaitBound(std::chrono::milliseconds(300));

        const auto created = f->post(QStringLiteral("/api/categories"), categoryBody(QStringLiteral("LACTEOS")), token);
        RouteHelpers::setSyncWaitBound(bound);

        QCOMPARE(created.status, 200);
        const qint64 id = created.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        const auto pending = Container::find<CategoryLocalDataSource>()->getItemById(id);
        QVERIFY(pending);
        // The reply was a success although nothing has been uploaded: the row still waits as
        // PENDING_CREATE, and the double has seen no push for categories.
        QCOMPARE(pending->syncStatus, QStringLiteral("PENDING_CREATE"));
        QVERIFY(backoffice.requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories")).isEmpty());

        gate.release();
        // Letting the first run finish is enough. The test sends no second request, so the change
        // to SYNCED shows that the queued synchronisation went ahead by itself.
        QTRY_COMPARE(Container::find<CategoryLocalDataSource>()->getItemById(id)->syncStatus, QStringLiteral("SYNCED"));
        // Exactly one push: the wait that ran out did not drop the upload, nor was it sent twice.
        QCOMPARE(backoffice.requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories")).size(), 1);
        QTRY_VERIFY(!sync->isSyncing());
        // The run that was held at the gate has finished too, so no task is left over when the
        // services are removed.
        QVERIFY(ahead.isReady());

        f.reset();
        // The session hooks and the address template are static, so they would outlive this test
        // if they were not reset here.
        ApiClientBase::resetSessionHooks();
        Container::remove<SyncService>(QString(), true);
        Container::remove<ConnectivityService>(QString(), true);
        sync.reset();
        connectivity.reset();
        BackofficeAddress::reset();
    }

    void tokenIsRequired()
    {
        // Covers a missing token on a read, and below it a token with three parts but no valid
        // content on a write. Both get the same answer.
        verifyFailure(f->get(QStringLiteral("/api/categories"), QString()), 401,
                      QStringLiteral("Token inválido o expirado"));
        verifyFailure(f->post(QStringLiteral("/api/categories"), categoryBody(QStringLiteral("X")), QStringLiteral("x.y.z")),
                      401, QStringLiteral("Token inválido o expirado"));
    }

    void listPagesAndSearches()
    {
        // Five names, two of which contain BEBIDAS. The page counts and the search below depend on
        // this set.
        for (const QString &name : {QStringLiteral("BEBIDAS"), QStringLiteral("LACTEOS"), QStringLiteral("ABARROTES"),
                                    QStringLiteral("BEBIDAS ALCOHOLICAS"), QStringLiteral("LIMPIEZA")})
            QVERIFY(create(name) > 0);

        // Page and page are both given, with different numbers, and the reply is for page 2, so
        // Page is the one that counts. Five rows at two per page make three pages.
        const auto r = f->get(QStringLiteral("/api/categories?Page=2&page=3&PageSize=2"), token);
        QCOMPARE(r.status, 200);
        const QVariantMap meta = r.map().value(QStringLiteral("meta")).toMap();
        QCOMPARE(meta.value(QStringLiteral("currentPage")).toInt(), 2);
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toInt(), 5);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toInt(), 3);
        QCOMPARE(meta.value(QStringLiteral("totalAmount")).toDouble(), 0.0);
        // Compared as JSON objects and not as text, so the order of the keys does not matter.
        QCOMPARE(QJsonDocument::fromJson(r.header("X-Pagination")).object(),
                 QJsonDocument::fromJson(r.body).object().value(QStringLiteral("meta")).toObject());
        QCOMPARE(r.map().value(QStringLiteral("data")).toList().size(), 2);

        // Follows the link from the reply instead of building the next query, keeping its path and
        // query for the fixture. Pages 1 and 2 take four of the five rows, so page 3 has one.
        const QUrl next(meta.value(QStringLiteral("nextPageUrl")).toString());
        const auto last = f->get(next.path() + QLatin1Char('?') + next.query(), token);
        QCOMPARE(last.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("currentPage")).toInt(), 3);
        QCOMPARE(last.map().value(QStringLiteral("data")).toList().size(), 1);

        // The lower-case search finds BEBIDAS and BEBIDAS ALCOHOLICAS, so it ignores case and
        // matches part of a name.
        const auto found = f->get(QStringLiteral("/api/categories?value=bebidas&column=name"), token);
        const QVariantList rows = found.map().value(QStringLiteral("data")).toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("BEBIDAS"));
    }

    void readCreateUpdateDelete()
    {
        const auto created = f->post(QStringLiteral("/api/categories"), categoryBody(QStringLiteral("BEBIDAS")), token);
        QCOMPARE(created.status, 200);
        QCOMPARE(created.message(), QStringLiteral("Categoría procesada exitosamente."));
        const qint64 id = created.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);

        const auto read = f->get(QStringLiteral("/api/categories/%1").arg(id), token);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.message(), QStringLiteral("Categoría encontrada"));
        QCOMPARE(read.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("sync_status")).toString(),
                 QStringLiteral("PENDING_CREATE"));
        // An id that is not a number is answered as a category that does not exist, with 404 and
        // not 400.
        verifyFailure(f->get(QStringLiteral("/api/categories/abc"), token), 404, QStringLiteral("Categoría no encontrada"));

        // A duplicate active name is refused and leaves the table as it was.
        verifyFailure(f->post(QStringLiteral("/api/categories"), categoryBody(QStringLiteral("BEBIDAS")), token), 409,
                      QStringLiteral("Ya existe una categoría con el nombre \"BEBIDAS\""));
        QCOMPARE(Container::find<CategoryLocalDataSource>()->getTotalCount(), qint64(1));

        // A rename follows the rule of a creation: a name another active
        // category has, in any letter case, is refused and nothing changes;
        // the category's own name in another case and a free name are taken.
        const qint64 other = create(QStringLiteral("LACTEOS"));
        const QString otherPath = QStringLiteral("/api/categories/%1").arg(other);
        const QString conflict = QStringLiteral("Ya existe una categoría con el nombre \"BEBIDAS\"");
        verifyFailure(f->put(otherPath, categoryBody(QStringLiteral("bebidas")), token), 409, conflict);
        // A POST that carries an id is an update, so it must meet the same rule as the PUT.
        // Otherwise a rename could get round the name check by that path.
        QVariantMap viaPost = categoryBody(QStringLiteral("Bebidas"));
        viaPost.insert(QStringLiteral("id"), other);
        verifyFailure(f->post(QStringLiteral("/api/categories"), viaPost, token), 409, conflict);
        // Reads the name back with a new request, so the checks see what was stored and not what a
        // write reply claims.
        const auto nameOf = [&](qint64 categoryId) {
            return f->get(QStringLiteral("/api/categories/%1").arg(categoryId), token)
                .map().value(QStringLiteral("data")).toMap().value(QStringLiteral("name")).toString();
        };
        QCOMPARE(nameOf(other), QStringLiteral("LACTEOS"));
        // The first name differs from the category's own only in case, so the check must leave out
        // the row being renamed. The second one, with an accent, is used by no other category.
        for (const QString &name : {QStringLiteral("lacteos"), QStringLiteral("LÁCTEOS")}) {
            const auto renamed = f->put(otherPath, categoryBody(name), token);
            QCOMPARE(renamed.status, 200);
            QCOMPARE(renamed.message(), QStringLiteral("Categoría actualizada correctamente"));
            QCOMPARE(nameOf(other), name);
        }

        // Updates of a missing category write nothing.
        verifyFailure(f->put(QStringLiteral("/api/categories/999"), categoryBody(QStringLiteral("X")), token), 404,
                      QStringLiteral("No se encontró la categoría con id 999"));
        // The same update of a missing category through POST. The id in the body must not be taken
        // as the id for a new row, which the lookup of 999 below confirms.
        QVariantMap ghost = categoryBody(QStringLiteral("X"));
        ghost.insert(QStringLiteral("id"), 999);
        verifyFailure(f->post(QStringLiteral("/api/categories"), ghost, token), 404,
                      QStringLiteral("No se encontró la categoría con id 999"));
        QCOMPARE(Container::find<CategoryLocalDataSource>()->getItemById(999).has_value(), false);

        // Delete answers 200 twice, 404 for a missing id.
        for (int i = 0; i < 2; ++i) {
            const auto deleted = f->del(QStringLiteral("/api/categories/%1").arg(id), token);
            QCOMPARE(deleted.status, 200);
            QCOMPARE(deleted.message(), QStringLiteral("Categoría eliminada correctamente"));
            QCOMPARE(deleted.map().value(QStringLiteral("data")), QVariant(QString()));
        }
        verifyFailure(f->del(QStringLiteral("/api/categories/999"), token), 404,
                      QStringLiteral("No se encontró la categoría con id 999"));
        // A soft-deleted category is still read, and its name is free again.
        QCOMPARE(f->get(QStringLiteral("/api/categories/%1").arg(id), token).status, 200);
        QCOMPARE(f->del(QStringLiteral("/api/categories/%1").arg(other), token).status, 200);
        // Works because the name check looks at active categories, and the first BEBIDAS was
        // deleted above.
        QVERIFY(create(QStringLiteral("BEBIDAS")) > 0);

        // A body that is not an object.
        verifyFailure(f->request("POST", QStringLiteral("/api/categories"), "[]", token), 400,
                      QStringLiteral("El cuerpo de la solicitud no es un objeto JSON"));
    }
};

// The tests need an event loop for the server but no GUI. The moc output is included here because
// the test class is defined in this source file.
QTEST_GUILESS_MAIN(TestCategoryRoutes)
#include "test_category_routes.moc"
