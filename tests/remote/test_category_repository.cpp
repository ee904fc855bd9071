// Categories against the back-office double on 127.0.0.1 and a real
// database file: local writes and their errors, the list contexts, the
// client-mode wire of the shop server's category routes, and the pull and
// push (matching by back-office id, creation first, edits made while a push
// is under way).

#include "remote/category_repository.h"
#include "remote/credential_store.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"
#include "typed_rows.h"

#include "core/installation_settings.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/pulled_rows.h"
#include "local/sql.h"

#include <QTest>

using TestSupport::await;
using TestSupport::errorOf;
using TestSupport::messageIf;
using TestSupport::logText;

namespace {

// Only the name and, when given, the local id are set. Without an id the value stands for a new
// category; with one it names the row to change. The back-office id is left unset, which the
// update test relies on.
Category category(const QString &name, std::optional<qint64> id = std::nullopt)
{
    Category c;
    c.id = id;
    c.name = name;
    return c;
}

// The name is a QVariant rather than a string so that a test can send something that is no name at
// all, such as the list {1, 2} for record 12 in the pull test. The dates differ only in
// updated_at, the value the sync mark is derived from.
QVariantMap remoteCategory(qint64 id, const QVariant &name, const QString &updatedAt)
{
    return {{"id", id}, {"name", name}, {"status", true}, {"created_at", "2024-01-01T08:00:00.000"},
            {"updated_at", updatedAt}};
}

} // namespace

// Every test starts in local mode, with a repository over the provider and the local data source,
// and reads results back through plain SQL and the double's recorded requests. Tests of client
// mode call useClientMode() first, which swaps the repository for one without a local source.
// Nothing carries over between tests except process-wide singletons, so init() sets the mode again
// each time.
class TestCategoryRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture, which owns it: the pointer is good only until cleanup() resets the
    // fixture, and init() fetches it anew.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    // Shared with the repository, so a base URL changed here also applies to requests made through
    // m_repo.
    std::shared_ptr<CategoryApiProvider> m_provider;
    std::shared_ptr<CategoryLocalDataSource> m_local;
    std::shared_ptr<CategoryRepository> m_repo;

    // Asked for at each call instead of being kept in a field, because
    // pullCategoriesIntoAFreshShop() replaces the fixture in the middle of a test.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // A missing row gives an empty map, whose values convert to 0 or an empty text. A check that
    // status is 0 therefore needs a check of sync_status beside it to prove that the row is still
    // there.
    QVariantMap row(qint64 id)
    {
        return Sql::selectOne(db(), QStringLiteral("SELECT * FROM categories WHERE id = ?"), {id}).value_or(QVariantMap());
    }
    QList<QVariantMap> rows()
    {
        return Sql::select(db(), QStringLiteral("SELECT * FROM categories ORDER BY id"));
    }
    // Inserts straight into the table, past the repository, so a test can start from a state that
    // would otherwise take several writes and pushes to reach, such as PENDING_UPDATE with no
    // back-office id. Sends no page event and returns the local id.
    qint64 addRow(const QString &name, const QString &state, std::optional<qint64> remoteId = std::nullopt,
                  const QString &updatedAt = QStringLiteral("2024-01-01T08:00:00.000"), int status = 1)
    {
        QVariantMap r{{"name", name}, {"sync_status", state}, {"status", status},
                      {"created_at", "2024-01-01T08:00:00.000"}, {"updated_at", updatedAt}};
        // Tests whether an id was given, not its value; the invalid QVariant is stored as NULL,
        // which marks a row the back office has never seen.
        r.insert("remote_id", remoteId ? QVariant(*remoteId) : QVariant());
        return Sql::insert(db(), QStringLiteral("categories"), r);
    }
    // Counts everything recorded since the fixture started or since the last clearRequests(), so a
    // test with several pushes has to clear in between.
    QList<BackofficeDouble::Request> posts()
    {
        return m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"));
    }
    // Call it before listening to any stream: it replaces m_repo, and listeners of the former
    // repository would hear nothing from the new one. The null local source leaves the provider as
    // the only place the repository can read from or write to.
    void useClientMode()
    {
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
        // The base ends in "/api/" and the route is appended to it, which gives the
        // "/api/categories" path that the tests compare.
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        m_repo = std::make_shared<CategoryRepository>(m_provider, nullptr);
    }
    // The shop server's list reply: data, meta and X-Pagination.
    void serveShopList(const QList<QVariantMap> &categories)
    {
        // The list is captured by value because the handler runs long after this call has
        // returned. It answers with the same records whatever page or search is asked for, so
        // tests of paging must look at the request, not at the data.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("categories"), [categories](const auto &) {
            QVariantList data;
            for (const QVariantMap &c : categories)
                data.append(c);
            return BackofficeDouble::Reply::ok(QVariantMap{
                {"data", data}, {"meta", QVariantMap{{"totalCount", categories.size()}, {"totalAmount", 0.0}}}});
        });
    }

private slots:
    // Qt Test runs this before each test function. The mode is set back to 0 here because
    // Preferences is a singleton and an earlier test may have left it at 1 through
    // useClientMode().
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_provider = std::make_shared<CategoryApiProvider>(m_double->apiUrl());
        m_local = std::make_shared<CategoryLocalDataSource>();
        m_repo = std::make_shared<CategoryRepository>(m_provider, m_local);
    }

    // Releases in reverse order of use: the repository first, then the two sources it shares, and
    // the fixture with its server last, so none of them outlives what it talks to.
    void cleanup()
    {
        m_repo.reset();
        m_local.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    void localWritesKeepTheirStatesAndReportTheStoresErrors()
    {
        int pages = 0;
        // Counts page events that are not errors. The count is what tells a write that reloaded
        // the list from one that was refused.
        m_repo->itemsStream()->listen([&pages](const PageEvent<Category> &event) { pages += event.isError() ? 0 : 1; });

        await(m_repo->createCategory(category(QStringLiteral("Bebidas"))));
        QCOMPARE(rows().size(), 1);
        const qint64 id = rows()[0].value("id").toLongLong();
        QCOMPARE(rows()[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(pages, 1); // the default list was reloaded

        // The same name as an active category: refused, logged, nothing stored, no reload.
        const auto duplicate = errorOf(m_repo->createCategory(category(QStringLiteral("Bebidas"))));
        QCOMPARE(messageIf<CategoryAlreadyExistsException>(duplicate),
                 QStringLiteral("Ya existe una categoría con el nombre \"Bebidas\""));
        QVERIFY(logText().contains(QStringLiteral("Categoría ya existe")));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(pages, 1);

        // No row has the id 999, so the update must fail with its own exception type and, as the
        // unchanged page count shows, without a reload.
        const auto missing = errorOf(m_repo->updateCategory(category(QStringLiteral("X"), 999)));
        QVERIFY(!messageIf<CategoryNotFoundException>(missing).startsWith(QLatin1Char('<')));
        QVERIFY(logText().contains(QStringLiteral("Categoría no encontrada")));
        QCOMPARE(pages, 1);

        // A soft-deleted category keeps its row and can still be updated.
        await(m_repo->deleteCategory(id));
        QCOMPARE(row(id).value("status").toInt(), 0);
        QCOMPARE(row(id).value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QVERIFY(messageIf<CategoryNotFoundException>(errorOf(m_repo->deleteCategory(999))).contains("999"));
        QVERIFY(logText().contains(QStringLiteral("Error al eliminar categoría: ")));

        // A form's copy without the back-office id keeps the stored one.
        Sql::exec(db(), QStringLiteral("UPDATE categories SET remote_id = 77 WHERE id = ?"), {id});
        await(m_repo->updateCategory(category(QStringLiteral("Refrescos"), id)));
        QCOMPARE(row(id).value("name").toString(), QStringLiteral("Refrescos"));
        QCOMPARE(row(id).value("remote_id").toLongLong(), 77);
        QCOMPARE(row(id).value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        QVERIFY(m_double->requests().isEmpty()); // local writes send nothing
    }

    // The category screen and the point of sale each have a stream and a context of their own:
    // page, page size and search text of one must not leak into the other.
    void listContextsAskTheShopServerForTheirPages()
    {
        useClientMode();
        serveShopList({QVariantMap{{"id", 4}, {"remote_id", 40}, {"name", "Snacks"}, {"status", true},
                                   {"sync_status", "SYNCED"}}});
        QList<PageEvent<Category>> categoriesEvents, posEvents;
        m_repo->categoriesStreamForCategories()->listen([&](const auto &e) { categoriesEvents.append(e); });
        m_repo->categoriesStreamForPos()->listen([&](const auto &e) { posEvents.append(e); });

        // The argument orders differ: refreshForCategories takes the page and then the search,
        // refreshForPos the page size, then the page, then the search. So (2, "sna") asks for page
        // 2 of 10, and (10, 3, "beb") for page 3 of 10.
        await(m_repo->refreshForCategories(2, QStringLiteral("sna")));
        await(m_repo->refreshForPos(1000, 1));
        await(m_repo->refreshForPos(10, 3, QStringLiteral("beb")));
        // Clearing sends no request itself. The refresh after it, called without arguments, must
        // ask for page 1 of 10 with no search text, with nothing left of page 3 and "beb".
        m_repo->clearPosContext();
        await(m_repo->refreshForPos());

        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("categories"));
        // One request for each of the four refreshes, in the order they were awaited; the indexes
        // used below depend on that.
        QCOMPARE(gets.size(), 4);
        for (const auto &get : gets) {
            QCOMPARE(get.path, QStringLiteral("/api/categories"));
            QCOMPARE(get.bearerToken(), m_double->validToken()); // the shop server signed in to
            QVERIFY(!get.hasQuery(QStringLiteral("column")));
        }
        const auto query = [&](int n) { return gets[n].queryMap(); };
        // Comparing whole maps also catches a parameter too many, for instance an empty "value".
        // The page size travels under two names, pageSize and per_page. The outer parentheses keep
        // the commas inside the braces from being read as separators of the macro's arguments.
        QCOMPARE(query(0), (QVariantMap{{"page", "2"}, {"pageSize", "10"}, {"per_page", "10"}, {"value", "sna"}}));
        QCOMPARE(query(1), (QVariantMap{{"page", "1"}, {"pageSize", "1000"}, {"per_page", "1000"}}));
        QCOMPARE(query(2).value("page").toString(), QStringLiteral("3"));
        QCOMPARE(query(3), (QVariantMap{{"page", "1"}, {"pageSize", "10"}, {"per_page", "10"}}));

        // One refresh for the categories and three for the point of sale: a refresh of one context
        // sends no event to the other's listeners.
        QCOMPARE(categoriesEvents.size(), 1);
        QCOMPARE(posEvents.size(), 3);
        QVERIFY(!posEvents.last().isError());
        QCOMPARE(posEvents.last().page->data.first().name, QStringLiteral("Snacks"));
        // In client mode the id is the shop server's own, 4, and not the back-office id 40 sent in
        // the same record.
        QCOMPARE(posEvents.last().page->data.first().id, std::optional<qint64>(4));
    }

    void clientModeWritesFollowTheShopServerRoutes()
    {
        useClientMode();
        // Answers the list reload that follows a successful write. An empty list will do, as only
        // the number of these requests is checked.
        serveShopList({});
        // The category routes: POST creates, or updates by "id"; a taken name is 409.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("categories"), [](const auto &request) {
            QVariantMap body = request.jsonObject();
            if (body.value("name") == QStringLiteral("Bebidas"))
                return BackofficeDouble::Reply::error(409, QStringLiteral("Ya existe una categoría con el nombre \"Bebidas\""));
            // A body without an id is a creation and gets 31; one with an id is echoed with it, as
            // an update. The name was checked before this, so "Bebidas" is refused in either case.
            if (!body.contains("id"))
                body.insert("id", 31);
            return BackofficeDouble::Reply::ok(
                QVariantMap{{"data", body}, {"success", true}, {"message", "Categoría procesada exitosamente."}});
        });
        // The wildcard takes any id, but only 5 exists; deleting 6 runs into the 404 whose text
        // the repository has to pass on.
        m_double->setHandler(QStringLiteral("DELETE"), QStringLiteral("categories/*"), [](const auto &request) {
            if (request.path.endsWith(QLatin1String("/5")))
                return BackofficeDouble::Reply::ok(
                    QVariantMap{{"data", ""}, {"success", true}, {"message", "Categoría eliminada correctamente"}});
            return BackofficeDouble::Reply::error(404, QStringLiteral("No se encontró la categoría con id 6"));
        });

        await(m_repo->createCategory(category(QStringLiteral("Snacks"))));
        await(m_repo->updateCategory(category(QStringLiteral("Lácteos"), 12)));
        const auto refused = errorOf(m_repo->createCategory(category(QStringLiteral("Bebidas"))));
        // The server's message reaches the caller word for word, while the log line puts the
        // failed operation in front of it.
        QCOMPARE(messageIf<ApiException>(refused), QStringLiteral("Ya existe una categoría con el nombre \"Bebidas\""));
        QVERIFY(logText().contains(QStringLiteral("Error al crear categoría: Ya existe")));

        const auto writes = m_double->requests(QStringLiteral("POST"), QStringLiteral("categories"));
        // The refused creation counts too: the request was sent, and it was the server that turned
        // it down.
        QCOMPARE(writes.size(), 3);
        QCOMPARE(writes[0].path, QStringLiteral("/api/categories"));
        QVERIFY(writes[0].header("Content-Type").startsWith("application/json"));
        QVERIFY(!writes[0].jsonObject().contains("id"));
        QCOMPARE(writes[0].jsonObject().value("name").toString(), QStringLiteral("Snacks"));
        QCOMPARE(writes[1].jsonObject().value("id").toLongLong(), 12); // the shop server's own id

        await(m_repo->deleteCategory(5));
        const auto failedDelete = errorOf(m_repo->deleteCategory(6));
        QCOMPARE(messageIf<ApiException>(failedDelete), QStringLiteral("No se encontró la categoría con id 6"));
        QVERIFY(logText().contains(QStringLiteral("Error al eliminar categoría: No se encontró")));
        const auto deletes = m_double->requests(QStringLiteral("DELETE"), QStringLiteral("categories/*"));
        QCOMPARE(deletes.size(), 2);
        QCOMPARE(deletes[0].path, QStringLiteral("/api/categories/5"));

        // Only the three successful writes reloaded the default list.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("categories")).size(), 3);
    }

    void pullMatchesByBackOfficeIdAndSkipsWhatItCannotStore()
    {
        // Local: a pending "Bebidas" of this shop, "Snacks" known as 11, and a
        // local change to 13 that has not reached the back office yet.
        const qint64 pending = addRow(QStringLiteral("Bebidas"), QStringLiteral("PENDING_CREATE"));
        const qint64 snacks = addRow(QStringLiteral("Snacks viejo"), QStringLiteral("SYNCED"), 11,
                                     QStringLiteral("2024-03-01T08:00:00.000"));
        const qint64 edited = addRow(QStringLiteral("Lácteos (editado)"), QStringLiteral("PENDING_UPDATE"), 13);
        // One record for each outcome: 10 has the name of a pending local row, 11 is a newer
        // version of a stored row, 12 has a name that cannot be read, 13 meets an unsent local
        // change, and 14 is new.
        m_double->seed(QStringLiteral("categories"),
                       {remoteCategory(10, "Bebidas", "2024-06-01T10:00:00.000"),
                        remoteCategory(11, "Snacks", "2024-06-02T10:00:00.000"),
                        remoteCategory(12, QVariantList{1, 2}, "2024-06-03T10:00:00.000"),
                        remoteCategory(13, "Lácteos", "2024-06-04T10:00:00.000"),
                        remoteCategory(14, "Panadería", "2024-06-05T10:00:00.000")});

        await(m_repo->syncRemoteItems());

        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets[0].bearerToken(), m_double->validToken());
        // Without a mark: what the first fill asks for (everything), never
        // changes since the newest local updated_at (local writes stamp it).
        QVERIFY(!gets[0].hasQuery("last_sync_time"));
        QCOMPARE(gets[0].queryValue("Page"), QStringLiteral("1"));
        // With rows already in the table the page size is 10; the first fill of an empty table
        // asks for 20, as firstFillTakesEveryPageOnceAndFullSyncAddsNoDuplicates checks.
        QCOMPARE(gets[0].queryValue("PageSize"), QStringLiteral("10"));

        const auto all = rows();
        QCOMPARE(all.size(), 4); // Bebidas (adopted), Snacks, Lácteos (edited), Panadería
        // The back office's "Bebidas" is the shop's own pending one: it takes
        // the back-office id and keeps its pending state, no second row.
        QCOMPARE(row(pending).value("remote_id").toLongLong(), 10);
        QCOMPARE(row(pending).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(row(snacks).value("name").toString(), QStringLiteral("Snacks")); // in place, same local id
        QCOMPARE(row(snacks).value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(row(edited).value("name").toString(), QStringLiteral("Lácteos (editado)"));
        QCOMPARE(row(edited).value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        // Record 12 is dropped and logged by its back-office id, yet the rest of the page is kept:
        // 14, which comes after it, accounts for the fourth row.
        QVERIFY(!Sql::selectOne(db(), "SELECT id FROM categories WHERE remote_id = 12"));
        QVERIFY(logText().contains(QStringLiteral("Error al guardar registro sincronizado en categories (id remoto 12)")));

        // The mark stays just before the oldest record left behind (the
        // adopted Bebidas), so it comes again once its push went through.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("categories"));
        // Has to come before the dereference below: QVERIFY leaves the test when there is no mark.
        QVERIFY(mark);
        const DateTime skipped = *DateTime::parseIso(QStringLiteral("2024-06-01T10:00:00.000"));
        // The mark must lie strictly before the skipped record and less than 2000 microseconds
        // away: after 09:59:59.998 and before 10:00:00.000. Records 12 and 13 were left behind
        // too, but Bebidas is the oldest and so sets the limit.
        QVERIFY(*mark < skipped);
        QVERIFY(skipped.addMicroseconds(-2000) < *mark);

        m_double->clearRequests();
        await(m_repo->syncRemoteItems());
        const auto again = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(again.size(), 1);
        QVERIFY(again[0].queryValue("last_sync_time").startsWith(QStringLiteral("2024-06-01T")));
        QCOMPARE(rows().size(), 4); // matched again by back-office id: no duplicates

        // The adopted row goes up as an update of the back office's record.
        m_double->clearRequests();
        // Whether the push as a whole succeeds is of no interest here, so its error is dropped.
        // The adopted row is PENDING_CREATE and therefore goes out first, ahead of the edited 13;
        // the id in its body is what makes it an update.
        errorOf(m_repo->syncLocalChanges());
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"));
        QVERIFY(!posts.isEmpty());
        QCOMPARE(posts[0].jsonObject().value("id").toLongLong(), 10);
        QCOMPARE(row(pending).value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    // 90 pulled categories against a fresh shop with the flat rows on or
    // off: new ones in the forms a category comes in (no name, flags as
    // numbers, texts or missing, UTC, local and offset dates) and one
    // without a creation date (its row is stamped now: written through the
    // maps), one stored (5), one pending (7), one unreadable (a date that is
    // no date: 9). Gives the stored rows and sets `log` to the log's lines.
    QStringList pullCategoriesIntoAFreshShop(bool flat, QStringList &log)
    {
        // Qt Test calls these two only around a whole test function, while this helper runs twice
        // inside one. Without a new fixture the second run would find the rows and the mark of the
        // first.
        cleanup();
        init();
        // A process-wide switch, put back to true below so that later tests pull with the flat
        // rows on.
        PulledRows::setFlatRowsForTesting(flat);
        addRow(QStringLiteral("Guardada"), QStringLiteral("SYNCED"), 5);
        addRow(QStringLiteral("Editada"), QStringLiteral("PENDING_UPDATE"), 7);
        QVariantList remote;
        for (int n = 1; n <= 90; ++n) {
            // The minute is n modulo 60, padded to two digits: 5 gives 10:05, 60 gives 10:00 and
            // 75 gives 10:15. Several records thus share an updated_at.
            QVariantMap c = remoteCategory(n, QStringLiteral("Categoría %1").arg(n),
                                           QStringLiteral("2024-06-01T10:%1:00.000").arg(n % 60, 2, 10, QLatin1Char('0')));
            // The remainder picks the form: 4 has no name and a numeric status, 5 a text status
            // and a UTC creation date, 6 a false status and an updated_at with an offset, 7 no
            // status at all. The stored row 5 and the pending row 7 so fall into different forms.
            switch (n % 4) {
            case 0:
                c.insert("name", QVariant());
                c.insert("status", 0);
                break;
            case 1:
                c.insert("status", "1");
                c.insert("created_at", "2024-01-01T08:00:00.5Z");
                break;
            case 2:
                c.insert("status", false);
                c.insert("updated_at", "2024-06-01T10:00:00-05:00");
                break;
            default:
                c.remove("status");
                break;
            }
            if (n == 9)
                c.insert("updated_at", "ayer");
            if (n == 30)
                c.remove("created_at");
            remote << c;
        }
        // Served as they are (the double's records get the dates they lack).
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [remote](const BackofficeDouble::Request &r) { return BackofficeDouble::Reply::page(remote, r); });
        // The clock stands still for the whole pull, which await() sees through to its end. Record
        // 30 has no creation date and is stamped with the current time; with a running clock the
        // two runs would store different values.
        DateTime::setClock([] { return *DateTime::parseIso(QStringLiteral("2024-07-01T09:00:00.000")); });
        await(m_repo->syncRemoteItems());
        DateTime::resetClock();
        PulledRows::setFlatRowsForTesting(true);
        // Times are left out of the log lines because they would differ between the two runs,
        // whose logs are compared line by line.
        log = TestSupport::logLinesWithoutTimes();
        return TestSupport::typedRows(QStringLiteral("categories"));
    }

    void aPullStoresTheRowsOfTheRowByRowWriting()
    {
        // The comparison below only means something if Category has a flat layout; without one,
        // switching flat rows on could make no difference.
        QVERIFY(PulledRows::layout(Category{}));
        QStringList flatLog;
        QStringList mapsLog;
        const QStringList flat = pullCategoriesIntoAFreshShop(true, flatLog);
        const QStringList maps = pullCategoriesIntoAFreshShop(false, mapsLog);
        QCOMPARE(flat.size(), 89); // 2 stored, 90 less the unreadable one and the 2 matched
        QCOMPARE(maps.size(), flat.size());
        // The fields are compared as lists, so a failure points at the column that differs instead
        // of showing two long lines.
        for (qsizetype i = 0; i < flat.size(); ++i)
            QCOMPARE(flat[i].split(QStringLiteral(" | ")), maps[i].split(QStringLiteral(" | ")));
        QCOMPARE(flatLog, mapsLog);
        // Equal logs could also both be empty; this makes sure that the unreadable record was
        // really reported.
        QVERIFY(flatLog.join(QLatin1Char('\n')).contains(QStringLiteral("(id remoto 9)")));
        // Only record 30 is stamped with the current time. The clock's 09:00 local time is stored
        // as 14:00 UTC, so the test runs in a zone five hours behind UTC.
        QCOMPARE(flat.filter(QStringLiteral("created_at=text:'2024-07-01T14:00:00.000Z'")).size(), 1); // stamped in UTC
    }

    // A search returns only part of what has changed. If its newest record moved the mark, older
    // changes that did not match the search would never be asked for again.
    void aSearchedPullNeverMovesTheMark()
    {
        addRow(QStringLiteral("Snacks"), QStringLiteral("SYNCED"), 11, QStringLiteral("2024-03-01T08:00:00.000"));
        m_double->seed(QStringLiteral("categories"), {remoteCategory(11, "Snacks", "2024-04-01T08:00:00.000")});
        await(m_repo->syncRemoteItems());
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("categories"));
        QVERIFY(mark);

        // Bebidas, the one searched for, is dated June 1 and Lácteos May 1. Were the mark to jump
        // from April 1 to June 1, the plain pull below would miss Lácteos.
        m_double->seed(QStringLiteral("categories"), {remoteCategory(12, "Bebidas", "2024-06-01T10:00:00.000"),
                                                      remoteCategory(13, "Lácteos", "2024-05-01T10:00:00.000")});
        await(m_repo->syncRemoteItems(false, QStringLiteral("Bebidas")));
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("categories")), mark);

        await(m_repo->syncRemoteItems());
        QVERIFY(Sql::selectOne(db(), "SELECT id FROM categories WHERE remote_id = 13"));
    }

    void firstFillTakesEveryPageOnceAndFullSyncAddsNoDuplicates()
    {
        QList<QVariantMap> remote;
        // Records 1 and 2 share a name on purpose: pulled records are told apart by their
        // back-office id, so both must get a row. The minutes run from 01 to 25, which makes
        // record 25 the newest.
        for (int n = 1; n <= 25; ++n)
            remote.append(remoteCategory(n, n <= 2 ? QStringLiteral("Repetida") : QStringLiteral("Cat %1").arg(n),
                                         QStringLiteral("2024-06-01T10:%1:00.000").arg(n, 2, 10, QLatin1Char('0'))));
        m_double->seed(QStringLiteral("categories"), remote);

        await(m_repo->syncRemoteItems());
        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        // At 20 records a page, 25 records take two requests, 20 and then 5, with no third one to
        // find the end.
        QCOMPARE(gets.size(), 2);
        QCOMPARE(gets[0].queryValue("PageSize"), QStringLiteral("20"));
        QVERIFY(!gets[0].hasQuery("last_sync_time"));
        QCOMPARE(gets[1].queryValue("Page"), QStringLiteral("2"));
        QCOMPARE(rows().size(), 25);
        QCOMPARE(Sql::scalar(db(), "SELECT COUNT(*) FROM categories WHERE name = 'Repetida'").toInt(), 2);
        // Nothing was left behind, so the mark is exactly the newest updated_at, 10:25, held in
        // UTC.
        QCOMPARE(*InstallationSettings::instance()->syncMark(QStringLiteral("categories")),
                 DateTime::parseIso(QStringLiteral("2024-06-01T10:25:00.000"))->toUtc());

        m_double->clearRequests();
        // The argument asks for a full pull, which leaves out the mark although one is stored. All
        // 25 records come again and must be matched to their rows by back-office id.
        await(m_repo->syncRemoteItems(true));
        QVERIFY(!m_double->requests()[0].hasQuery("last_sync_time"));
        QCOMPARE(rows().size(), 25);
    }

    void pushSendsCreationsFirstAndKeepsRefusedRowsPending()
    {
        m_double->seed(QStringLiteral("categories"), {remoteCategory(50, "Vieja", "2024-01-01T08:00:00.000"),
                                                      remoteCategory(51, "Borrar", "2024-01-01T08:00:00.000")});
        const qint64 created = addRow(QStringLiteral("Nueva"), QStringLiteral("PENDING_CREATE"));
        // The state says update, but there is no back-office id: the category was changed before
        // it was ever sent, so it has to go up as a creation.
        const qint64 changedFirst = addRow(QStringLiteral("Cambiada antes"), QStringLiteral("PENDING_UPDATE"));
        const qint64 updated = addRow(QStringLiteral("Renombrada"), QStringLiteral("PENDING_UPDATE"), 50);
        const qint64 refused = addRow(QStringLiteral("Desconocida"), QStringLiteral("PENDING_UPDATE"), 999);
        // Deleted before it was ever sent. It is still pushed, as a new record with status false,
        // and ends up with a back-office id like the others.
        const qint64 deletedFirst =
            addRow(QStringLiteral("Borrada antes"), QStringLiteral("PENDING_DELETE"), std::nullopt,
                   QStringLiteral("2024-01-01T08:00:00.000"), 0);
        const qint64 deleted = addRow(QStringLiteral("Borrar"), QStringLiteral("PENDING_DELETE"), 51,
                                      QStringLiteral("2024-01-01T08:00:00.000"), 0);

        // One refused row makes the whole push report PushIncomplete, but only after the other
        // rows have had their turn, as the six requests below show.
        QVERIFY(messageIf<PushIncomplete>(errorOf(m_repo->syncLocalChanges())).contains(QStringLiteral("no se enviaron")));

        const auto sent = posts();
        QCOMPARE(sent.size(), 6);
        // Deletions travel as a POST with status false, never as a DELETE request.
        QVERIFY(m_double->requests(QStringLiteral("DELETE"), QStringLiteral("**")).isEmpty());
        // Keyed by name, so the checks on the bodies do not depend on the order of sending. This
        // works because the six names are all different.
        QHash<QString, QVariantMap> bodies;
        for (const auto &request : sent) {
            QVERIFY(request.header("Content-Type").startsWith("application/json"));
            QCOMPARE(request.bearerToken(), m_double->validToken());
            bodies.insert(request.jsonObject().value("name").toString(), request.jsonObject());
        }
        // Never reached the back office: sent without an id, whatever the state.
        for (const char *name : {"Nueva", "Cambiada antes", "Borrada antes"})
            QVERIFY2(!bodies.value(name).contains("id"), name);
        QCOMPARE(bodies.value("Borrada antes").value("status").toBool(), false);
        QCOMPARE(bodies.value("Renombrada").value("id").toLongLong(), 50);
        QCOMPARE(bodies.value("Borrar").value("id").toLongLong(), 51);
        QVERIFY(!bodies.value("Renombrada").contains("remote_id"));

        // Every row but the refused one. The three sent without an id must have stored the one the
        // back office gave them, or the next push would create them a second time.
        for (const qint64 id : {created, changedFirst, updated, deletedFirst, deleted}) {
            QCOMPARE(row(id).value("sync_status").toString(), QStringLiteral("SYNCED"));
            QVERIFY(row(id).value("remote_id").toLongLong() > 0);
        }
        QCOMPARE(row(deletedFirst).value("status").toInt(), 0);
        QCOMPARE(row(deleted).value("status").toInt(), 0);
        QCOMPARE(m_double->record("categories", row(changedFirst).value("remote_id").toLongLong())->value("name"),
                 QVariant(QStringLiteral("Cambiada antes")));
        QCOMPARE(m_double->record("categories", 50)->value("name"), QVariant(QStringLiteral("Renombrada")));
        // The back office did not know 999: the row keeps its state for the next push.
        QCOMPARE(row(refused).value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        QVERIFY(logText().contains(QStringLiteral("❌ Categoría local_id=%1").arg(refused)));
        // Two seeded records and three created ones; the refused update of 999 must not have added
        // a sixth.
        QCOMPARE(m_double->records("categories").size(), 5);
    }

    void aChangeMadeWhileItsCreationIsUnderWayIsNotLost()
    {
        await(m_repo->createCategory(category(QStringLiteral("Primera"))));
        const qint64 id = rows()[0].value("id").toLongLong();
        // Holds back each reply for 300 ms, which leaves time to change the row after its creation
        // was sent and before the answer arrives.
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"), 300);

        // The push is started but not awaited yet; the task is kept so that the rename can happen
        // while it runs, and is waited for further down.
        auto push = TestSupport::caughtError(m_repo->syncLocalChanges());
        // Runs the event loop until the double has received the creation. Renaming earlier could
        // put "Segunda" into the first request, and the case under test would not arise.
        QTRY_COMPARE(posts().size(), 1);
        await(m_repo->updateCategory(category(QStringLiteral("Segunda"), id)));
        QVERIFY(!QCoro::waitFor(std::move(push)).error);

        // The creation took the back-office id without overwriting the
        // rename, which went as an update in the same push.
        const auto sent = posts();
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[0].jsonObject().contains("id"));
        const qint64 remoteId = row(id).value("remote_id").toLongLong();
        QVERIFY(remoteId > 0);
        QCOMPARE(sent[1].jsonObject().value("id").toLongLong(), remoteId);
        QCOMPARE(sent[1].jsonObject().value("name").toString(), QStringLiteral("Segunda"));
        QCOMPARE(row(id).value("name").toString(), QStringLiteral("Segunda"));
        QCOMPARE(row(id).value("sync_status").toString(), QStringLiteral("SYNCED"));
        // A single record proves that the rename updated the one just created instead of creating
        // another.
        QCOMPARE(m_double->records("categories").size(), 1);
        QCOMPARE(m_double->record("categories", remoteId)->value("name"), QVariant(QStringLiteral("Segunda")));
    }
};

QTEST_GUILESS_MAIN(TestCategoryRepository)
#include "test_category_repository.moc"
