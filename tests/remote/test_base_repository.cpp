// The generic repository over a real SQLite file and the back-office double:
// local-or-remote reads, context state and streams, the pull and the push.

#include "remote/base_repository.h"
#include "local/category_local_data_source.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include "backoffice_fixture.h"
#include "await_task.h"

#include "core/installation_settings.h"
#include "core/preferences.h"
#include "models/category.h"

#include <QTest>

using namespace std::chrono_literals;

using TestSupport::await;

namespace {

// "ok", or the failure with the kind of a back-office answer before it.
QString baseRepositoryOutcome(QCoro::Task<void> task)
{
    return TestSupport::outcome(std::move(task), TestSupport::Failure::Named);
}

// Builds a record as the back office sends it: "id" is the back-office id, which ends up in the
// local remote_id column. The one date fills both created_at and updated_at, so a test moves a
// record in time with a single argument.
QVariantMap serverCategory(qint64 id, const QString &name, const QString &updatedAt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("status"), true},
            {QStringLiteral("created_at"), updatedAt},
            {QStringLiteral("updated_at"), updatedAt}};
}

// Makes an unsaved row whose local id is left for the insert to assign. Without a remoteId the row
// counts as unknown to the back office. Rows built with the default date share the same created
// and updated moment, so a test that depends on date order must pass its own.
Category localCategory(const QString &name, const QString &syncStatus, std::optional<qint64> remoteId = {},
                       const QString &updatedAt = QStringLiteral("2024-05-01T10:00:00.000"))
{
    Category c;
    c.name = name;
    c.syncStatus = syncStatus;
    c.remoteId = remoteId;
    c.createdAt = DateTime::parseIso(updatedAt);
    c.updatedAt = DateTime::parseIso(updatedAt);
    return c;
}

// Reads the table directly with SQL, so what the repository stored is checked without going
// through the repository. ORDER BY id puts rows in insertion order, which lets tests address them
// by index: rows()[0] is the first one inserted.
QList<QVariantMap> rows()
{
    return Sql::select(DatabaseHelper::instance().database(),
                       QStringLiteral("SELECT id, remote_id, name, sync_status, status FROM categories ORDER BY id"));
}

using Repo = BaseRepository<Category>;

} // namespace

// Qt Test runs init() and cleanup() around each test function, so the tests share no repository,
// provider or back-office double. A test picks its mode through localRepo() or clientRepo(), then
// checks three places: the events on the streams, the requests the double recorded, and the rows
// in the database.
class TestBaseRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture and not deleted here. Use it only between init() and cleanup(),
    // because the fixture is released there.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<BaseApiProvider<Category>> m_provider;
    std::shared_ptr<CategoryLocalDataSource> m_local;

    // Passing a local data source is what puts the repository in local mode: reads come from the
    // database, and the back office is contacted by the sync calls.
    std::unique_ptr<Repo> localRepo()
    {
        return std::make_unique<Repo>(m_provider, m_local, QStringList{QStringLiteral("name")});
    }
    // A null local data source makes isLocal() false, so reads, saves and deletes go over HTTP.
    // The preferences and the provider's base URL are both pointed at the double. This needs the
    // port, so call it only after init() has started the fixture.
    std::unique_ptr<Repo> clientRepo()
    {
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        return std::make_unique<Repo>(m_provider, nullptr, QStringList{QStringLiteral("name")});
    }

private slots:
    // The fixture has to be started before the provider is built, since the provider takes the
    // double's URL in its constructor. If the start fails, QVERIFY leaves init() early and Qt Test
    // skips the test body, so no test meets a null provider.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_provider = std::make_shared<BaseApiProvider<Category>>(m_double->apiUrl(), QStringLiteral("categories"));
        m_local = std::make_shared<CategoryLocalDataSource>();
    }

    // The objects built on top of the fixture are let go first and the fixture last, the reverse
    // of init().
    void cleanup()
    {
        m_local.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    // ---- context state ----------------------------------------------------------

    void contextStateIsKeptPerContext()
    {
        auto repo = localRepo();
        QCOMPARE(repo->filtersForContext(QStringLiteral("items")), QVariantMap());
        // A context nobody has touched reports page 1 and no filters; it needs no setup before it
        // is read.
        QCOMPARE(repo->currentPageForContext(QStringLiteral("items")), 1);
        repo->setFilterForContext(QStringLiteral("category_id"), 4, QStringLiteral("items"));
        repo->setFilterForContext(QStringLiteral("status"), 1, QStringLiteral("items"));
        // An invalid QVariant removes the key instead of storing an empty value: {category_id: 4,
        // status: 1} becomes {status: 1}. A stored null would otherwise reach the query as a
        // condition.
        repo->setFilterForContext(QStringLiteral("category_id"), QVariant(), QStringLiteral("items"));
        QCOMPARE(repo->filtersForContext(QStringLiteral("items")), (QVariantMap{{QStringLiteral("status"), 1}}));
        QCOMPARE(repo->filtersForContext(QStringLiteral("pos")), QVariantMap());
        repo->clearContext(QStringLiteral("items"));
        QCOMPARE(repo->filtersForContext(QStringLiteral("items")), QVariantMap());
        // The repository-wide filter is separate from the contexts. A bare value is kept under
        // category_id, so 7 becomes {category_id: 7}, and an invalid value empties the map again.
        repo->setFilter(7);
        QCOMPARE(repo->repositoryFilter(), (QVariantMap{{QStringLiteral("category_id"), 7}}));
        repo->setFilter(QVariant());
        QVERIFY(repo->repositoryFilter().isEmpty());
    }

    // Cases for splitting one filter map into an ORDER BY text and the remaining equality
    // conditions. orderBy and orderDir are taken out of the map when they are used for sorting;
    // whatever is left must match by value.
    void localOrdering_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QVariantMap>("equality");
        QTest::newRow("order and filter")
            << QVariantMap{{"orderBy", "date_of_issue"}, {"orderDir", "ASC"}, {"document_type_id", "80"}}
            << "date_of_issue ASC" << QVariantMap{{"document_type_id", "80"}};
        // Without orderDir the direction falls back to DESC, so a caller who wants A to Z has to
        // say ASC.
        QTest::newRow("no dir") << QVariantMap{{"orderBy", "name"}} << "name DESC" << QVariantMap{};
        // orderDir means nothing without orderBy: the order falls back to created_at DESC, and the
        // key stays among the equality conditions.
        QTest::newRow("default") << QVariantMap{{"orderDir", "ASC"}} << "created_at DESC"
                                 << QVariantMap{{"orderDir", "ASC"}};
    }
    void localOrdering()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, orderBy);
        QFETCH(QVariantMap, equality);
        const auto q = RepositoryContexts::localQuery(filters);
        QCOMPARE(q.orderBy, orderBy);
        QCOMPARE(q.filters, equality);
    }

    // ---- reads --------------------------------------------------------------------

    void localRefreshFeedsTheStreamAndErrorsBecomeEvents()
    {
        // Inserted in reverse alphabetical order, so finding Abarrotes first later on shows that
        // the sort was applied and not just insertion order.
        m_local->insertItem(localCategory(QStringLiteral("Bebidas"), QStringLiteral("SYNCED")));
        m_local->insertItem(localCategory(QStringLiteral("Abarrotes"), QStringLiteral("SYNCED")));
        auto repo = localRepo();
        QList<PageEvent<Category>> events;
        repo->getItemsStream(QStringLiteral("categories"))->listen([&](const PageEvent<Category> &e) { events << e; });

        // The filter key is used as a column name, so an unknown one makes the query fail. The
        // failure has to arrive as an error event while the awaited refresh itself ends normally;
        // a screen listening to the stream is told, and the caller needs no catch.
        repo->setFilterForContext(QStringLiteral("no_such_column"), 1, QStringLiteral("categories"));
        await(repo->refreshData(QStringLiteral("categories")));
        QCOMPARE(events.size(), 1);
        QVERIFY(events[0].isError());

        // Filters outlive a refresh, even a failed one. Unless the bad column is cleared, the next
        // refresh would fail in the same way.
        repo->clearFiltersForContext(QStringLiteral("categories"));
        repo->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("name"), QStringLiteral("categories"));
        repo->setFilterForContext(QStringLiteral("orderDir"), QStringLiteral("ASC"), QStringLiteral("categories"));
        await(repo->refreshData(QStringLiteral("categories")));
        QCOMPARE(events.size(), 2);
        QVERIFY(!events[1].isError());
        QCOMPARE(events[1].page->totalCount, 2);
        QCOMPARE(events[1].page->data.value(0).name, QStringLiteral("Abarrotes"));
        // A local refresh must work with no network, so not a single request may have been made.
        QVERIFY(m_double->requests().isEmpty());

        // A late listener gets the latest page at once.
        int replayed = 0;
        repo->getItemsStream(QStringLiteral("categories"))->listen([&](const PageEvent<Category> &) { ++replayed; });
        QCOMPARE(replayed, 1);

        // Nobody listens to "pos": the page is dropped.
        await(repo->refreshData(QStringLiteral("pos")));
        // A refresh must not create a stream as a side effect; asking for one with
        // getItemsStream() is what creates it.
        QVERIFY(!repo->hasStream(QStringLiteral("pos")));
    }

    void clientModeRefreshAsksTheShopServer()
    {
        auto repo = clientRepo();
        QVERIFY(!repo->isLocal());
        // The paged reply has two parts, the records under data and the total under
        // meta.totalCount.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("categories"), [](const BackofficeDouble::Request &) {
            return BackofficeDouble::Reply::ok(QVariantMap{
                {QStringLiteral("data"), QVariantList{serverCategory(3, QStringLiteral("Lácteos"), "2024-01-01")}},
                {QStringLiteral("meta"), QVariantMap{{QStringLiteral("totalCount"), 1}}}});
        });
        QList<PageEvent<Category>> events;
        repo->getItemsStream(QStringLiteral("items"))->listen([&](const PageEvent<Category> &e) { events << e; });
        repo->setFilterForContext(QStringLiteral("category_id"), 4, QStringLiteral("items"));
        // Page 2, 15 per page, search text "lac". The category filter is not passed here:
        // refreshData takes it from the state of the "items" context.
        await(repo->refreshData(QStringLiteral("items"), 2, 15, QStringLiteral("lac")));

        QCOMPARE(events.size(), 1);
        QVERIFY(!events[0].isError());
        QCOMPARE(events[0].page->data.value(0).name, QStringLiteral("Lácteos"));
        const auto req = m_double->requests().value(0);
        QCOMPARE(req.path, QStringLiteral("/api/categories"));
        // The search text travels as "value", and no "column" is sent when the caller names none.
        // The context's filters are added as plain query parameters beside the paging ones.
        QCOMPARE(req.queryValue(QStringLiteral("value")), QStringLiteral("lac"));
        QCOMPARE(req.queryValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(req.queryValue(QStringLiteral("pageSize")), QStringLiteral("15"));
        QCOMPARE(req.queryValue(QStringLiteral("category_id")), QStringLiteral("4"));
        QVERIFY(!req.hasQuery(QStringLiteral("column")));
        // refreshData also stores the search and the page it was given in the context, so both can
        // be read back after the call.
        QCOMPARE(repo->searchQueryForContext(QStringLiteral("items")), std::optional<QString>(QStringLiteral("lac")));
        QCOMPARE(repo->currentPageForContext(QStringLiteral("items")), 2);

        // A refused read becomes an error event with the server's message, and
        // getPage throws it.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("categories"), 500, QStringLiteral("Sin base"));
        await(repo->refreshData(QStringLiteral("items")));
        QVERIFY(events.last().isError());
        QCOMPARE(events.last().error, QStringLiteral("Sin base"));
        // The wrapper drops the page getPage returns, because the outcome helper takes a
        // Task<void>. The lambda is kept in a named variable since a coroutine lambda reaches its
        // captures through the closure, which must live until the task has finished.
        auto read = [&]() -> QCoro::Task<void> { co_await repo->getPage(1, 10, QStringLiteral("items")); };
        QCOMPARE(baseRepositoryOutcome(read()), QStringLiteral("ApiException: Sin base"));
    }

    void clientModeDeleteThatFailsThrows()
    {
        auto repo = clientRepo();
        // The star stands for the id, so this handler answers the delete of record 9. The text in
        // the reply's "error" field is what must come out as the exception's message.
        m_double->setHandler(QStringLiteral("DELETE"), QStringLiteral("categories/*"), [](const BackofficeDouble::Request &) {
            BackofficeDouble::Reply r;
            r.status = 404;
            r.json = QVariantMap{{QStringLiteral("error"), QStringLiteral("Categoría no encontrada")}};
            return r;
        });
        QCOMPARE(baseRepositoryOutcome(repo->deleteRemote(9)), QStringLiteral("ApiException: Categoría no encontrada"));
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("categories"), 409, QStringLiteral("Ya existe"));
        const QVariantMap body{{QStringLiteral("name"), QStringLiteral("X")}};
        auto save = [&]() -> QCoro::Task<void> { co_await repo->saveRemote(body); };
        QCOMPARE(baseRepositoryOutcome(save()), QStringLiteral("ApiException: Ya existe"));
    }

    void dialogItemsAreTheFirstTen()
    {
        // Twelve rows for a limit of ten, so the page is cut while totalCount still reports all
        // 12.
        for (int i = 0; i < 12; ++i)
            m_local->insertItem(localCategory(QStringLiteral("Cat %1").arg(i), QStringLiteral("SYNCED")));
        auto repo = localRepo();
        const auto page = await(repo->fetchDialogItems(QString()));
        QCOMPARE(page.data.size(), 10);
        QCOMPARE(page.totalCount, 12);
        QCOMPARE(page.data[0].name, QStringLiteral("Cat 11")); // newest first
    }

    // ---- pull ---------------------------------------------------------------------

    void firstPullFillsTheTableThenAsksOnlyForChanges()
    {
        QList<QVariantMap> server;
        // The day is i % 9 + 1, which stays a single digit and fits the date pattern. Record 8
        // gets May 9, the newest, while the last record, 12, gets May 4. A mark taken from the
        // last record instead of the newest one would therefore fail the check below.
        for (int i = 1; i <= 12; ++i)
            server << serverCategory(i, QStringLiteral("Cat %1").arg(i), QStringLiteral("2024-05-0%1T10:00:00.000").arg(i % 9 + 1));
        m_double->seed(QStringLiteral("categories"), server);
        auto repo = localRepo();
        QCOMPARE(baseRepositoryOutcome(repo->syncRemoteItems()), QStringLiteral("ok"));
        auto stored = rows();
        QCOMPARE(stored.size(), 12);
        for (const auto &row : stored)
            QCOMPARE(row.value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(stored[0].value("remote_id").toLongLong(), 1);
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("categories"));
        QVERIFY(mark);
        // Compares the instants, so the check does not depend on how the stored mark is written or
        // in which zone.
        QVERIFY(mark->isAtSameMomentAs(*DateTime::parseIso(QStringLiteral("2024-05-09T10:00:00.000"))));

        // Incremental: one renamed record; it replaces its row in place.
        const qint64 localId = stored[2].value("id").toLongLong();
        m_double->seed(QStringLiteral("categories"),
                       {serverCategory(3, QStringLiteral("Renombrada"), QStringLiteral("2024-06-01T10:00:00.000"))});
        // Forgets the requests of the first pull, so the count below covers the second one alone.
        m_double->clearRequests();
        QCOMPARE(baseRepositoryOutcome(repo->syncRemoteItems()), QStringLiteral("ok"));
        const auto asked = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(asked.size(), 1);
        // The stored mark goes out as last_sync_time, which is how the pull asks for changes only.
        QVERIFY(asked[0].hasQuery(QStringLiteral("last_sync_time")));
        stored = rows();
        // Record 3 is matched by remote id, so the count stays at 12 instead of growing to 13. The
        // eleven others are untouched by a reply about one record.
        QCOMPARE(stored.size(), 12);
        // The local id must survive the update. A delete and reinsert would give the row a new id
        // and, under ORDER BY id, could move it away from index 2.
        QCOMPARE(stored[2].value("id").toLongLong(), localId);
        QCOMPARE(stored[2].value("name").toString(), QStringLiteral("Renombrada"));

        // A full sync fetches everything and still matches by remote id.
        m_double->clearRequests();
        QCOMPARE(baseRepositoryOutcome(repo->syncRemoteItems(true)), QStringLiteral("ok"));
        // Passing true leaves last_sync_time out even though a mark is stored.
        QVERIFY(!m_double->requests().value(0).hasQuery(QStringLiteral("last_sync_time")));
        QCOMPARE(rows().size(), 12);
    }

    void aPullThatFailsMidwayKeepsTheMarkAndRethrowsNothingButRefreshes()
    {
        m_local->insertItem(localCategory(QStringLiteral("Local"), QStringLiteral("SYNCED"), 50));
        // An existing mark makes this an incremental pull and gives a known value to compare with
        // after the failure.
        InstallationSettings::instance()->setSyncMark(QStringLiteral("categories"),
                                                       *DateTime::parseIso(QStringLiteral("2024-01-01T00:00:00Z")));
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 500,
                           QStringLiteral("Caído"));
        auto repo = localRepo();
        int events = 0;
        repo->itemsStream()->listen([&](const PageEvent<Category> &) { ++events; });
        // The server's 500 does not come out of syncRemoteItems(): the pull ends as "ok" and
        // listeners still get their refresh from the local rows.
        QCOMPARE(baseRepositoryOutcome(repo->syncRemoteItems()), QStringLiteral("ok"));
        QCOMPARE(m_double->requests().value(0).queryValue(QStringLiteral("last_sync_time")).left(10),
                 QStringLiteral("2024-01-01"));
        // Moving the mark after a failed pull would skip the changes that were never received.
        // Left at January 1, the next pull asks for the same span again.
        QVERIFY(InstallationSettings::instance()->syncMark(QStringLiteral("categories"))->isAtSameMomentAs(
            *DateTime::parseIso(QStringLiteral("2024-01-01T00:00:00Z"))));
        QCOMPARE(events, 1);
    }

    // ---- push ---------------------------------------------------------------------

    void pushSendsPendingRowsAndMarksAcceptedOnes()
    {
        // Four rows cover the cases of a push: a new record, an update without a remote id, an
        // update with one, and a deletion. Their order here is the order of the indexes used
        // below.
        m_local->insertItem(localCategory(QStringLiteral("Nueva"), QStringLiteral("PENDING_CREATE")));
        m_local->insertItem(localCategory(QStringLiteral("SinRemoto"), QStringLiteral("PENDING_UPDATE")));
        m_local->insertItem(localCategory(QStringLiteral("Cambiada"), QStringLiteral("PENDING_UPDATE"), 40));
        m_local->insertItem(localCategory(QStringLiteral("Borrada"), QStringLiteral("PENDING_DELETE"), 41));
        m_double->seed(QStringLiteral("categories"), {serverCategory(40, QStringLiteral("Antes"), "2024-01-01"),
                                                      serverCategory(41, QStringLiteral("Antes 2"), "2024-01-01")});
        auto repo = localRepo();
        QCOMPARE(baseRepositoryOutcome(repo->syncLocalChanges()), QStringLiteral("ok"));

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"));
        QStringList sent;
        for (const auto &p : posts)
            sent << p.jsonObject().value(QStringLiteral("name")).toString();
        // Rows go out in table order, and the deletion is a POST like the rest. SinRemoto is
        // missing: an update needs a remote id to say which record it changes.
        QCOMPARE(sent, (QStringList{"Nueva", "Cambiada", "Borrada"}));
        QVERIFY(!posts[0].jsonObject().contains(QStringLiteral("id"))); // no local id on the wire
        // The id in the body is the back-office id 40, not the row's local id.
        QCOMPARE(posts[1].jsonObject().value(QStringLiteral("id")).toLongLong(), 40);

        const auto stored = rows();
        QCOMPARE(stored[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        // The id the back office gave the new record is saved, so later changes can name it.
        QVERIFY(stored[0].value("remote_id").toLongLong() > 0);
        QCOMPARE(stored[1].value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(stored[2].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(stored[3].value("sync_status").toString(), QStringLiteral("SYNCED"));
        // An accepted deletion does not remove the row here. It stays in the table with status 0
        // and is marked SYNCED, so it is no longer pending.
        QCOMPARE(stored[3].value("status").toInt(), 0);
    }

    void aRefusedCreateStaysPending()
    {
        m_local->insertItem(localCategory(QStringLiteral("Nueva"), QStringLiteral("PENDING_CREATE")));
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"), 422,
                           QStringLiteral("Nombre duplicado"));
        auto repo = localRepo();
        // Reported once every row has been tried, so the cycle knows.
        QVERIFY(baseRepositoryOutcome(repo->syncLocalChanges()).contains(QStringLiteral("no se enviaron")));
        // The row keeps its state and gets no remote id, so a later push sends it again as a new
        // record.
        QCOMPARE(rows()[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QVERIFY(rows()[0].value("remote_id").isNull());
    }
};

// Starts the tests under a QCoreApplication, enough for the event loop the network calls need and
// with no display. The moc include must follow because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestBaseRepository)
#include "test_base_repository.moc"
