// The products repository against the back-office double on 127.0.0.1 and a
// real database file: the paged pull with its sync mark and background
// images, the push of products with their units, client-mode reads and
// writes, the image upload, and the stock-row pull.

#include "remote/credential_store.h"
#include "remote/item_api_provider.h"
#include "remote/item_repository.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"

#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QCoroTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

using TestSupport::await;
using TestSupport::logText;

namespace {

// Runs a task that gives nothing; empty, or the failure with the kind of a
// back-office answer before it.
QString itemRepositoryRun(QCoro::Task<void> task)
{
    // An empty result means the task finished without a failure, so a check against QString()
    // reads as "succeeded". The Named option puts the kind in front of a back-office answer, which
    // is why the client-mode checks expect texts starting with "ApiException: ".
    return TestSupport::failureOf(std::move(task), TestSupport::Failure::Named);
}

// The handle is asked for on every call and never kept in the test object, so each query runs on
// whatever connection DatabaseHelper has open at that moment.
QSqlDatabase db()
{
    return DatabaseHelper::instance().database();
}

// The args are bound to the question marks in order. No match gives an empty list, so a caller
// that goes on with constFirst() or [0] must be sure the row exists: both need at least one
// element.
QList<QVariantMap> itemRepositoryRows(const QString &sql, const QVariantList &args = {})
{
    return Sql::select(db(), sql, args);
}

// Looks the product up by the back office's id, not by the local key. An absent product gives an
// empty map, which is how the incremental pull test shows that product 3 was not stored.
QVariantMap itemRow(qint64 remoteId)
{
    const auto found = itemRepositoryRows(QStringLiteral("SELECT * FROM items WHERE remote_id = ?"), {remoteId});
    return found.isEmpty() ? QVariantMap() : found.first();
}

// A product as the back office sends it: one sale unit and one stock row.
QVariantMap productJson(qint64 id, const QString &description, const QString &updatedAt,
                        const QString &image = QString(), bool unitWithCode = true)
{
    // Child ids are derived from the product's: product 7 gets unit 70 and, below, stock row 70.
    // They stay the same when the product is sent again and never clash between products, so a
    // repeated pull can be checked for rows matched rather than added.
    QVariantMap unit{{QStringLiteral("id"), id * 10},
                     {QStringLiteral("item_id"), id},
                     {QStringLiteral("warehouse_id"), 1},
                     {QStringLiteral("description"), QStringLiteral("Unidad")},
                     {QStringLiteral("uuid"), QStringLiteral("u-%1").arg(id)},
                     {QStringLiteral("quantity_unit"), 1.0},
                     {QStringLiteral("price1"), 2.5},
                     {QStringLiteral("price_default"), 1},
                     {QStringLiteral("status"), true},
                     {QStringLiteral("created_at"), updatedAt},
                     {QStringLiteral("updated_at"), updatedAt}};
    // With unitWithCode false the key is left out altogether, not sent empty. The product keeps
    // its own unit_type_id, so the missing code on the unit is the one difference that makes the
    // store refuse it.
    if (unitWithCode)
        unit.insert(QStringLiteral("unit_type_id"), QStringLiteral("NIU"));
    // The stock row belongs to warehouse 1, like the product and its unit, and takes the same
    // dates.
    const QVariantMap stock{{QStringLiteral("id"), id * 10},
                            {QStringLiteral("item_id"), id},
                            {QStringLiteral("warehouse_id"), 1},
                            {QStringLiteral("stock"), 5.0},
                            {QStringLiteral("created_at"), updatedAt},
                            {QStringLiteral("updated_at"), updatedAt}};
    // One updatedAt dates the product, its unit and its stock row alike, so a test steers the sync
    // mark with this single argument. The image_small value is fixed so that a test can see that
    // fetching the main picture leaves it alone.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("description"), description},
            {QStringLiteral("unit_type_id"), QStringLiteral("NIU")},
            {QStringLiteral("sale_unit_price"), 2.5},
            {QStringLiteral("warehouse_id"), 1},
            {QStringLiteral("status"), true},
            {QStringLiteral("image"), image},
            {QStringLiteral("image_small"), QStringLiteral("small.png")},
            {QStringLiteral("item_unit_types"), QVariantList{unit}},
            {QStringLiteral("item_warehouse_prices"), QVariantList{}},
            {QStringLiteral("item_warehouses"), QVariantList{stock}},
            {QStringLiteral("created_at"), updatedAt},
            {QStringLiteral("updated_at"), updatedAt}};
}

// The uuid and every id stay unset. The push test expects a non-empty uuid on each unit in the
// request, so one has to be given between createItem() and the upload.
ItemUnitType localUnit(const QString &code, double price, double quantity)
{
    ItemUnitType u;
    u.unitTypeId = code;
    // Only the code BX gives "Caja"; every other code becomes "Unidad".
    u.description = code == QLatin1String("BX") ? QStringLiteral("Caja") : QStringLiteral("Unidad");
    u.quantityUnit = quantity;
    u.status = true;
    u.price1 = price;
    u.warehouseId = 1;
    return u;
}

// A product made on this device, with two sale units and stock in warehouse 1.
Item localProduct(const QString &description)
{
    // No id, remote id or sync status is set: this is a product as the user would first save it.
    // After createItem() it counts as PENDING_CREATE, which the refused-upload test reads back.
    Item i;
    i.description = description;
    i.name = description;
    i.unitTypeId = QStringLiteral("NIU");
    i.saleUnitPrice = 3.0;
    i.warehouseId = 1;
    // updatedAt is copied from createdAt, so the product starts as never changed since it was
    // made.
    i.createdAt = DateTime::parseIso(u"2024-06-01T09:00:00.000");
    i.updatedAt = i.createdAt;
    // Two units with different codes, prices and quantities (3.0 for 1, 33.0 for 12) let the push
    // test tell them apart by code, whatever order they are sent in.
    i.itemUnitTypes = {localUnit(QStringLiteral("NIU"), 3.0, 1), localUnit(QStringLiteral("BX"), 33.0, 12)};
    // The stock row is here on purpose: the push test checks that item_warehouses is missing from
    // the request, which proves something only if the product has stock to leave out.
    ItemWarehouse w;
    w.warehouseId = 1;
    w.stock = 7;
    i.itemWarehouses = {w};
    return i;
}

// The total is given apart from the rows, so a handler can claim far more products than it sends.
// One row with a total of 250 still makes the pull ask for three pages of 100.
BackofficeDouble::Reply pageReply(const QVariantList &data, qint64 total)
{
    return BackofficeDouble::Reply::ok(QVariantMap{
        {QStringLiteral("success"), true},
        {QStringLiteral("data"), data},
        {QStringLiteral("meta"), QVariantMap{{QStringLiteral("totalCount"), total}}},
    });
}

} // namespace

// Each slot, and each row of a data-driven slot, runs between its own init() and cleanup(), so
// none depends on what another one stored. Slots act through m_repo, then check both sides: the
// requests and records of m_double, and the local rows through SQL or m_items.
class TestItemRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Points into m_fixture and is not owned here. It is valid from init() until cleanup() resets
    // the fixture, so nothing that runs later may use it.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<ItemApiProvider> m_provider;
    // The same object is handed to m_repo, so a test can read the stored product and its sync
    // status directly, without going through the repository it is checking.
    std::shared_ptr<ItemLocalDataSource> m_items;
    std::unique_ptr<ItemRepository> m_repo;
    // Counts calls of the re-login hook. Tests compare it with 0 to show that a refused call was
    // not followed by a new login and a second try.
    int m_relogins = 0;

    // Holds what arrived since the last clearRequests(), in order of arrival, so tests that push
    // twice clear it first to count the second push alone.
    QList<BackofficeDouble::Request> itemPosts() const
    {
        return m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/items"));
    }
    // Pull and push share one path and differ only by method, so the method is what keeps pages
    // and uploads apart here.
    QList<BackofficeDouble::Request> itemPages() const
    {
        return m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/items"));
    }
    // Finds the local key, which is not the back office's id. The tests give each product its own
    // description, so the text picks out one row.
    qint64 localIdOf(const QString &description)
    {
        return Sql::scalar(db(), QStringLiteral("SELECT id FROM items WHERE description = ?"), {description})
            .toLongLong();
    }
    // A pull may return while pictures are still being fetched in the background. Image columns
    // and files can be checked only after this has run; the macro keeps the event loop turning so
    // that the downloads can finish.
    void waitForImages() { QTRY_COMPARE_WITH_TIMEOUT(m_repo->runningImageDownloads(), 0, 10000); }

    // Client mode: the repository has no local store and talks to the shop server.
    void switchToClientMode()
    {
        // The setting, the provider's mode argument and the repository must all agree on mode 1.
        // The repository is built anew because its data source is given at construction; the null
        // one makes isLocal() false.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 1);
        m_provider->updateBaseUrl(m_double->apiUrl(), 1);
        m_repo = std::make_unique<ItemRepository>(m_provider, nullptr);
    }

private slots:
    void init()
    {
        // The fixture comes first because everything below takes something from it: the double,
        // the credentials and the address.
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        // The double must be running before apiUrl() is handed to the provider further down. If it
        // fails to start, the macro leaves init() here and no repository is built.
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        m_relogins = 0;
        // The hooks are set on the class and not on one provider, so they stay in force between
        // tests. Setting them again in each init() keeps them in step with the current double.
        ApiClientBase::SessionHooks hooks;
        hooks.relogin = [this]() -> QCoro::Task<std::optional<QString>> {
            ++m_relogins;
            // The hook gives a token the double accepts, so a call that did log in again could go
            // through on its second try. A test that expects a refusal would then notice.
            co_return m_double->issueToken(m_double->userId());
        };
        ApiClientBase::setSessionHooks(hooks);
        // switchToClientMode() leaves 1 in this setting, so it is put back explicitly before the
        // repository is built in local mode.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_provider = std::make_shared<ItemApiProvider>(m_double->apiUrl());
        m_items = std::make_shared<ItemLocalDataSource>();
        // Built last, since it needs both the provider and the local store. With a store it works
        // in local mode: writes are saved here first and go up on syncLocalChanges().
        m_repo = std::make_unique<ItemRepository>(m_provider, m_items);
    }

    void cleanup()
    {
        // The repository can be missing, because init() builds it last and may return early at its
        // QVERIFY. If it exists, its running downloads must end before the objects they work with
        // are taken away.
        if (m_repo)
            QTRY_COMPARE_WITH_TIMEOUT(m_repo->runningImageDownloads(), 0, 10000);
        // Released in the reverse of the order of building: the repository before the store and
        // the provider it uses, and the fixture last, since it holds the double they talk to.
        m_repo.reset();
        m_items.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    // ---- pull ---------------------------------------------------------------------

    void firstPullIsFullPagedAndFetchesChangedImages()
    {
        // With 100 products a page, 250 products fill two pages and half of a third, hence the
        // three requests expected below.
        m_double->seedItems(250);
        // Taken before the pull, so that the value the pull publishes at its end is the one
        // latest() gives afterwards.
        auto stream = m_repo->itemsStream();
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());

        const auto pages = itemPages();
        QCOMPARE(pages.size(), 3);
        for (int n = 0; n < 3; ++n) {
            const auto q = pages[n].queryMap();
            QCOMPARE(q.value(QStringLiteral("Page")).toString(), QString::number(n + 1));
            QCOMPARE(q.value(QStringLiteral("PageSize")).toString(), QStringLiteral("100"));
            QCOMPARE(q.value(QStringLiteral("column")).toString(), QStringLiteral("description"));
            // No mark exists before the first pull, so no page may carry last_sync_time; with it
            // the back office would be asked for changes alone and the table would stay
            // incomplete.
            QVERIFY(!q.contains(QStringLiteral("last_sync_time")));
            QCOMPARE(pages[n].bearerToken(), m_double->validToken());
        }
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM items WHERE remote_id IS NOT NULL")).toInt(),
                 250);
        // The seeded products have two units each, so 250 products give 500 unit rows. A smaller
        // figure would mean that products were stored without all their units.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM item_unit_types")).toInt(), 500);
        // latest() can be empty while nothing has been published, so it is tested before use. The
        // next check reads the page from the same value.
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(stream->latest()->page->totalCount, 250);

        // The mark is the newest change received.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("items"));
        QVERIFY(mark);
        // The last seeded record is taken as the newest one; this holds as long as seedItems()
        // gives rising dates.
        const auto newest = DateTime::parseIso(m_double->records(QStringLiteral("items")).last()
                                                   .value(QStringLiteral("updated_at")).toString());
        // The two are compared as moments in time and not as text, so a different way of writing
        // the same instant does not fail the test.
        QVERIFY(mark->isAtSameMomentAs(*newest));

        // Products with a real picture get it in the items folder; the
        // "imagen-no-disponible" placeholder is never fetched.
        waitForImages();
        const QString path = AppPaths::documentsDir() + QStringLiteral("/items/item_demo.png");
        QVERIFY(QFile::exists(path));
        // Product 1 has the real picture and product 2 the placeholder. The first must point at
        // the saved file; the second must not have been given that path.
        QCOMPARE(itemRow(1).value(QStringLiteral("image_medium")).toString(), path);
        QVERIFY(itemRow(2).value(QStringLiteral("image_medium")).toString() != path);
        QCOMPARE(itemRow(1).value(QStringLiteral("sync_status")).toString(), QStringLiteral("SYNCED"));
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("/storage/uploads/items/item_demo.png"))
                     .constFirst()
                     .bearerToken(),
                 QString()); // a download never carries the token
    }

    void incrementalPullAsksSinceTheMarkSkipsABadProductAndKeepsLocalIds()
    {
        // The two dates differ by an hour so that the mark has one right answer: 11:00, the later
        // of the two, whatever order the products arrive in.
        m_double->seed(QStringLiteral("items"),
                       {productJson(1, QStringLiteral("Arroz"), QStringLiteral("2024-06-01T10:00:00.000Z")),
                        productJson(2, QStringLiteral("Azúcar"), QStringLiteral("2024-06-01T11:00:00.000Z"))});
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        // The local key is noted before the product changes, to show later that the pull updated
        // this row and did not delete it and add another.
        const qint64 sugarId = localIdOf(QStringLiteral("Azúcar"));
        QVERIFY(InstallationSettings::instance()->syncMark(QStringLiteral("items"))
                    ->isAtSameMomentAs(*DateTime::parseIso(u"2024-06-01T11:00:00.000Z")));

        // A changed product, and a new one the store refuses (a unit without code).
        m_double->seed(QStringLiteral("items"),
                       {productJson(2, QStringLiteral("Azúcar rubia"), QStringLiteral("2024-06-03T10:00:00.000Z")),
                        productJson(3, QStringLiteral("Aceite"), QStringLiteral("2024-06-02T10:00:00.000Z"),
                                    QString(), false)});
        // Drops the first pull's requests, so that the single page counted below belongs to the
        // second pull alone.
        m_double->clearRequests();
        // One product that cannot be stored does not fail the pull: the result is still empty, and
        // the refusal is seen only in the log and in the mark.
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());

        const auto pages = itemPages();
        QCOMPARE(pages.size(), 1);
        // The time sent is exactly the mark left by the first pull.
        QVERIFY(DateTime::parseIso(pages[0].queryValue(QStringLiteral("last_sync_time")))
                    ->isAtSameMomentAs(*DateTime::parseIso(u"2024-06-01T11:00:00.000Z")));
        // The back office's id 2 found the stored row, so its local key is unchanged although the
        // description is new. Other local rows that refer to the product by that key stay valid.
        QCOMPARE(itemRow(2).value(QStringLiteral("id")).toLongLong(), sugarId);
        QCOMPARE(itemRow(2).value(QStringLiteral("description")).toString(), QStringLiteral("Azúcar rubia"));
        QVERIFY(itemRow(3).isEmpty());
        QVERIFY(logText().contains(QStringLiteral("Error guardando item descargado remoteId: 3")));
        // Still two rows: product 2 was updated in place and product 3 left nothing behind.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 2);

        // The mark stays just before the skipped product, so it is asked for again.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("items"));
        // The newest change received was product 2 on 3 June, but product 3 of 2 June, 10:00 was
        // skipped. A mark of 3 June would leave product 3 out of the next pull for good, so the
        // mark has to stay below 2 June, 10:00.
        QVERIFY(*mark < *DateTime::parseIso(u"2024-06-02T10:00:00.000Z"));
        // The mark must still move past the old one of 1 June, 11:00, or the next pull would ask
        // again for everything since then.
        QVERIFY(*DateTime::parseIso(u"2024-06-01T11:00:00.000Z") < *mark);

        // A full pull on a stored table asks for everything and still matches by id.
        m_double->clearRequests();
        // The argument true asks for a full pull even though a mark is stored. Products 1 and 2
        // come again and are matched with their rows, and product 3 is refused again, so the count
        // stays at 2.
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems(true)), QString());
        QVERIFY(!itemPages().constFirst().hasQuery(QStringLiteral("last_sync_time")));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 2);
    }

    void pullStopsAtTheTotalCountOrThePageCap_data()
    {
        // The mark column tells a finished pull from one cut short, which the number of pages
        // alone does not show.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("expectedPages");
        QTest::addColumn<bool>("markWritten");
        QTest::newRow("250 products") << qint64(250) << 3 << true;
        // 60,000 products at 100 a page would need 600 pages, but the pull ends after 500. No mark
        // may be written then: the next pull would ask only for changes since it and never reach
        // the last 100 pages.
        QTest::newRow("60,000 products") << qint64(60000) << 500 << false;
    }

    void pullStopsAtTheTotalCountOrThePageCap()
    {
        QFETCH(qint64, total);
        QFETCH(int, expectedPages);
        QFETCH(bool, markWritten);
        // Each page holds one product whose id is the page number, so 500 pages stay quick to
        // store and no two pages send the same product. The pull must go by the total and not stop
        // because a page has fewer than 100 rows.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/items"),
                             [total](const BackofficeDouble::Request &r) {
                                 const qint64 page = r.queryValue(QStringLiteral("Page")).toLongLong();
                                 return pageReply({productJson(page, QStringLiteral("P%1").arg(page),
                                                               QStringLiteral("2024-06-01T10:00:00.000Z"))},
                                                  total);
                             });
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        // Pages are asked for ahead in parallel: the set of pages is fixed,
        // the order in which their requests arrive is not.
        QList<int> pages;
        for (const auto &request : itemPages())
            pages << request.queryValue(QStringLiteral("Page")).toInt();
        std::sort(pages.begin(), pages.end());
        QList<int> expected;
        for (int page = 1; page <= expectedPages; ++page)
            expected << page;
        QCOMPARE(pages, expected);
        // Compares the presence of a mark with the row's expectation, so one line covers both the
        // finished and the capped pull.
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("items")).has_value(), markWritten);
    }

    void productsOfPagesBeforeARefusedPageAreStored_data()
    {
        // Both rows refuse page 3; they differ only in how many pages exist after it, and so in
        // how many requests may already be out when the refusal arrives.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("expectedPages");
        QTest::newRow("refused page is the last") << qint64(250) << 3;
        // Pages after the refused one were already asked for: they are
        // waited for and dropped.
        QTest::newRow("pages asked ahead of it") << qint64(1000) << 2 + ItemRepository::pullReadAhead;
    }

    void productsOfPagesBeforeARefusedPageAreStored()
    {
        // Pages are stored in batches; a page refused half-way still leaves
        // the products of the pages before it stored, as page by page.
        QFETCH(qint64, total);
        QFETCH(int, expectedPages);
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/items"),
                             [total](const BackofficeDouble::Request &r) {
                                 const qint64 page = r.queryValue(QStringLiteral("Page")).toLongLong();
                                 // The refusal depends on the page number and not on the order of
                                 // arrival, so the result is the same however the parallel
                                 // requests overtake each other.
                                 if (page == 3)
                                     return BackofficeDouble::Reply::error(500, QStringLiteral("Servidor ocupado"));
                                 return pageReply({productJson(page, QStringLiteral("P%1").arg(page),
                                                               QStringLiteral("2024-06-01T10:00:00.000Z"))},
                                                  total);
                             });
        // A refused page is not a failure of the pull, so the result is empty. What was lost shows
        // only in the stored rows and in the missing mark.
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        // With 1000 products there are ten pages. Pages 1 and 2 are taken and the read-ahead,
        // counted from page 3, is already out, which gives 2 + pullReadAhead. The sum holds while
        // pullReadAhead is at most 8, since there is no page 11 to ask for.
        QCOMPARE(itemPages().size(), expectedPages);
        // The inner query sorts the ids before they are joined, so the text can be compared as a
        // whole. "1,2" shows two things at once: the pages before the refusal were stored, and
        // nothing from a page after it was.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT group_concat(remote_id) FROM (SELECT remote_id FROM items "
                                                  "WHERE sync_status = 'SYNCED' ORDER BY remote_id)"))
                     .toString(),
                 QStringLiteral("1,2"));
        // One unit for each stored product, so the batch saved whole products and not just their
        // main rows.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM item_unit_types")).toInt(), 2);
        // The pull did not see every page, so no mark is written and the next one starts from the
        // beginning again.
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("items")));
    }

    void refusedPageEndsThePullQuietlyAndStillRefreshes()
    {
        // The failure is set for the path as a whole, so already page 1 is refused and nothing is
        // stored.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/items"), 500,
                           QStringLiteral("Servidor en mantenimiento"));
        auto stream = m_repo->itemsStream();
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        QVERIFY(logText().contains(QStringLiteral("❌ Error en página 1 de sync: Servidor en mantenimiento")));
        // Even with no page received, the stream is refreshed from the local table. Its value must
        // be a normal page and not an error, so a list on screen keeps showing what is stored.
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("items")));
    }

    void pulledImagesFollowTheFileNameRules()
    {
        // Two addresses are served: one ending in a file name and one ending in a slash. Nothing
        // is set for img/missing, so that download is refused.
        m_double->setFile(QStringLiteral("/img/items/cafe.jpg"), QByteArrayLiteral("jpeg-bytes"),
                          QByteArrayLiteral("image/jpeg"));
        m_double->setFile(QStringLiteral("/img/items/"), QByteArrayLiteral("png-bytes"), QByteArrayLiteral("image/png"));
        const QString base = m_double->baseUrl();
        // Each product stands for a case: 41 and 47 share one picture, 43 points at a picture that
        // is not there, and 45 and 46 share an address that has no file name before its query.
        m_double->seed(QStringLiteral("items"),
                       {productJson(41, QStringLiteral("Café"), QStringLiteral("2024-06-01T10:00:00.000Z"),
                                    base + QStringLiteral("img/items/cafe.jpg")),
                        productJson(43, QStringLiteral("Mate"), QStringLiteral("2024-06-01T10:00:00.000Z"),
                                    base + QStringLiteral("img/missing/mate.png")),
                        productJson(45, QStringLiteral("Té"), QStringLiteral("2024-06-01T10:00:00.000Z"),
                                    base + QStringLiteral("img/items/?v=1")),
                        productJson(46, QStringLiteral("Anís"), QStringLiteral("2024-06-01T10:00:00.000Z"),
                                    base + QStringLiteral("img/items/?v=1")),
                        productJson(47, QStringLiteral("Café tostado"), QStringLiteral("2024-06-01T10:00:00.000Z"),
                                    base + QStringLiteral("img/items/cafe.jpg"))});
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        waitForImages();

        const QString folder = AppPaths::documentsDir() + QStringLiteral("/items/");
        QCOMPARE(itemRow(41).value(QStringLiteral("image_medium")).toString(), folder + QStringLiteral("cafe.jpg"));
        // A picture shared by two products of the batch is fetched once.
        QCOMPARE(itemRow(47).value(QStringLiteral("image_medium")).toString(), folder + QStringLiteral("cafe.jpg"));
        // Two products use this address, but both rows can point at the one saved file, so a
        // second request would be wasted.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("/img/items/cafe.jpg")).size(), 1);
        // An address without a file name is saved under the back-office id,
        // even when another product of the batch has the same address.
        QCOMPARE(itemRow(45).value(QStringLiteral("image_medium")).toString(), folder + QStringLiteral("45.png"));
        QCOMPARE(itemRow(46).value(QStringLiteral("image_medium")).toString(), folder + QStringLiteral("46.png"));
        // Calls the provider directly with an id no product of the batch has, to show that the
        // naming rule is its own and does not need a pull.
        QCOMPARE(await(m_provider->downloadAndSaveImage(base + QStringLiteral("img/items/"), 42)),
                 folder + QStringLiteral("42.png"));
        // A refused download keeps the address itself.
        QCOMPARE(itemRow(43).value(QStringLiteral("image_medium")).toString(),
                 base + QStringLiteral("img/missing/mate.png"));
        QCOMPARE(itemRow(41).value(QStringLiteral("image_small")).toString(), QStringLiteral("small.png"));
        // Writing the image path into the row must not make it a local change, or the next push
        // would send back a product nobody edited.
        QCOMPARE(itemRow(41).value(QStringLiteral("sync_status")).toString(), QStringLiteral("SYNCED"));
        // The stored path alone would not show that the content arrived, so the file is read back
        // and compared byte for byte.
        QFile saved(folder + QStringLiteral("cafe.jpg"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArrayLiteral("jpeg-bytes"));

        // Another product reporting an image of the same name is not fetched again.
        m_double->seed(QStringLiteral("items"),
                       {productJson(44, QStringLiteral("Café molido"), QStringLiteral("2024-06-02T10:00:00.000Z"),
                                    base + QStringLiteral("other/cafe.jpg"))});
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        waitForImages();
        // The saved file is recognised by its name and not by its address, so product 44 gets the
        // existing cafe.jpg and its own address is never asked for.
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("/other/cafe.jpg")).isEmpty());
        QCOMPARE(itemRow(44).value(QStringLiteral("image_medium")).toString(), folder + QStringLiteral("cafe.jpg"));
    }

    // ---- push ---------------------------------------------------------------------

    void pendingCreationGoesUpWithItsUnitsAndTakesTheBackOfficeId()
    {
        // In local mode this only stores the product; the request comes with syncLocalChanges()
        // below.
        QCOMPARE(itemRepositoryRun(m_repo->createItem(localProduct(QStringLiteral("Galletas")))), QString());
        const qint64 localId = localIdOf(QStringLiteral("Galletas"));
        // Sorted by id here and again after the push, so that position n means the same unit in
        // both lists when the uuids are compared.
        const auto uuidsBefore = itemRepositoryRows(QStringLiteral("SELECT uuid FROM item_unit_types WHERE item_id = ? ORDER BY id"),
                                      {localId});
        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());

        const auto posts = itemPosts();
        QCOMPARE(posts.size(), 1);
        QVERIFY(posts[0].header("Content-Type").startsWith("application/json"));
        QCOMPARE(posts[0].bearerToken(), m_double->validToken());
        const QVariantMap body = posts[0].jsonObject();
        // The back office has not given an id yet, and the local key means nothing there, so no id
        // may be sent: one would make the creation look like a change to some other product.
        QVERIFY(!body.contains(QStringLiteral("id")));
        QVERIFY(!body.contains(QStringLiteral("item_warehouses")));
        QCOMPARE(body.value(QStringLiteral("description")).toString(), QStringLiteral("Galletas"));
        QCOMPARE(body.value(QStringLiteral("item_warehouse_prices")).toList().size(), 0);
        const QVariantList units = body.value(QStringLiteral("item_unit_types")).toList();
        QCOMPARE(units.size(), 2);
        QStringList codes;
        for (const QVariant &u : units) {
            codes << u.toMap().value(QStringLiteral("unit_type_id")).toString();
            QVERIFY(!u.toMap().value(QStringLiteral("uuid")).toString().isEmpty());
        }
        // The order of the units in the request is not part of what is checked, so the codes are
        // sorted before they are compared.
        codes.sort();
        QCOMPARE(codes, (QStringList{"BX", "NIU"}));

        // The double adds the new product at the end of its records, so the last one carries the
        // id that the local row must have taken over.
        const qint64 remoteId = m_double->records(QStringLiteral("items")).constLast().value("id").toLongLong();
        const QVariantMap row = itemRepositoryRows(QStringLiteral("SELECT * FROM items WHERE id = ?"), {localId}).constFirst();
        QCOMPARE(row.value(QStringLiteral("remote_id")).toLongLong(), remoteId);
        QCOMPARE(row.value(QStringLiteral("sync_status")).toString(), QStringLiteral("SYNCED"));
        QCOMPARE(row.value(QStringLiteral("warehouse_id")).toLongLong(), 1);
        const auto unitRows = itemRepositoryRows(
            QStringLiteral("SELECT uuid, remote_item_id, sync_status FROM item_unit_types WHERE item_id = ? ORDER BY id"),
            {localId});
        QCOMPARE(unitRows.size(), 2);
        for (int n = 0; n < 2; ++n) {
            // Each unit row also takes the product's back-office id, not just the main row.
            QCOMPARE(unitRows[n].value(QStringLiteral("remote_item_id")).toLongLong(), remoteId);
            QCOMPARE(unitRows[n].value(QStringLiteral("sync_status")).toString(), QStringLiteral("SYNCED"));
            // The uuids must survive the push: a row that was deleted and written again with a new
            // uuid would show here.
            QCOMPARE(unitRows[n].value(QStringLiteral("uuid")), uuidsBefore[n].value(QStringLiteral("uuid")));
        }

        // Nothing is pending any more: a second push sends nothing.
        m_double->clearRequests();
        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());
        QVERIFY(itemPosts().isEmpty());
    }

    void refusedUploadKeepsThePendingState_data()
    {
        // The message column is also used to check the log, so each row has its own text.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("422 refusal") << 422 << QStringLiteral("Descripción inválida");
        QTest::newRow("401: no re-login for this call") << 401 << QStringLiteral("Token expirado");
    }

    void refusedUploadKeepsThePendingState()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QCOMPARE(itemRepositoryRun(m_repo->createItem(localProduct(QStringLiteral("Galletas")))), QString());
        // Set after the product is saved and for POST alone, so only the upload is refused.
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/items"), status, message);
        // The push does report a failure, unlike a pull with a refused page. The text counts the
        // products that did not go up, one here; the back office's own message goes to the log.
        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QStringLiteral("1 registro(s) de items no se enviaron al servidor"));

        QCOMPARE(itemPosts().size(), 1);
        // This matters for the 401 row: the hook set in init() would supply a working token, but
        // this call must not use it.
        QCOMPARE(m_relogins, 0);
        const QVariantMap row = itemRepositoryRows(QStringLiteral("SELECT * FROM items")).constFirst();
        // The status stays PENDING_CREATE and remote_id stays null, so the next push takes the
        // product again and still sends it as a creation.
        QCOMPARE(row.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
        QVERIFY(row.value(QStringLiteral("remote_id")).isNull());
        QVERIFY(logText().contains(QStringLiteral("❌ Error al crear item en servidor: Galletas - ") + message));
    }

    void changedBeforeItsCreationReachedTheBackOfficeIsSentAsACreation()
    {
        QCOMPARE(itemRepositoryRun(m_repo->createItem(localProduct(QStringLiteral("Galletas")))), QString());
        // The product is read back with its units before it is changed, so that the copy given to
        // updateItem() has its local id and the units as they were stored.
        Item changed = *m_items->getItemWithUnitTypesById(localIdOf(QStringLiteral("Galletas")));
        changed.saleUnitPrice = 3.5;
        QCOMPARE(itemRepositoryRun(m_repo->updateItem(changed)), QString());
        // The status already says update although the back office has never seen the product. The
        // push therefore cannot choose by status alone; the missing back-office id is what makes
        // this a creation.
        QCOMPARE(m_items->getItemById(*changed.id)->syncStatus, QStringLiteral("PENDING_UPDATE"));

        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());
        const auto posts = itemPosts();
        QCOMPARE(posts.size(), 1);
        QVERIFY(!posts[0].jsonObject().contains(QStringLiteral("id")));
        QCOMPARE(posts[0].jsonObject().value(QStringLiteral("sale_unit_price")).toDouble(), 3.5);
        const Item stored = *m_items->getItemById(*changed.id);
        QCOMPARE(stored.syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(stored.remoteId, m_double->records(QStringLiteral("items")).constLast().value("id").toLongLong());
        // One record: the change went up inside the creation, not as a second product beside it.
        QCOMPARE(m_double->records(QStringLiteral("items")).size(), 1);
    }

    void updateOfASyncedProductCarriesItsBackOfficeId()
    {
        m_double->seed(QStringLiteral("items"),
                       {productJson(7, QStringLiteral("Arroz"), QStringLiteral("2024-06-01T10:00:00.000Z"))});
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        Item product = *m_items->getItemWithUnitTypesById(localIdOf(QStringLiteral("Arroz")));
        // Kept to compare after the push, because the request for a known product carries no uuid
        // and the local one must not be overwritten by that gap.
        const QString uuid = *product.itemUnitTypes.first().uuid;
        product.saleUnitPrice = 4.0;
        QCOMPARE(itemRepositoryRun(m_repo->updateItem(product)), QString());
        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());

        const auto posts = itemPosts();
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = posts[0].jsonObject();
        // The back office's own id 7 is sent, so it changes that product and does not add another.
        QCOMPARE(body.value(QStringLiteral("id")).toLongLong(), 7);
        const QVariantMap unit = body.value(QStringLiteral("item_unit_types")).toList().constFirst().toMap();
        QCOMPARE(unit.value(QStringLiteral("uuid")).toString(), QString()); // units go up without uuid
        // The unit points to its product by the back office's id, not by the local key that the
        // unit row holds in item_id.
        QCOMPARE(unit.value(QStringLiteral("item_id")).toLongLong(), 7);
        QCOMPARE(m_double->record(QStringLiteral("items"), 7)->value("sale_unit_price").toDouble(), 4.0);

        const Item stored = *m_items->getItemWithUnitTypesById(*product.id);
        QCOMPARE(stored.syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(stored.remoteId, 7);
        QCOMPARE(*stored.itemUnitTypes.first().uuid, uuid); // the local uuid stays
    }

    void softDeletedProductsGoUpAsInactiveProducts()
    {
        // A product soft-deleted here goes up as the inactive product and stays stored.
        m_double->seed(QStringLiteral("items"),
                       {productJson(8, QStringLiteral("Fideos"), QStringLiteral("2024-06-01T10:00:00.000Z"))});
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        const qint64 localId = localIdOf(QStringLiteral("Fideos"));
        // A deletion here only marks the row. It must stay readable, because the push still needs
        // the whole product to send it as inactive.
        QCOMPARE(itemRepositoryRun(m_repo->deleteItem(localId)), QString());
        QCOMPARE(m_items->getItemById(localId)->syncStatus, QStringLiteral("PENDING_DELETE"));
        // And one deleted before it ever reached the back office.
        QCOMPARE(itemRepositoryRun(m_repo->createItem(localProduct(QStringLiteral("Galletas")))), QString());
        const qint64 neverSent = localIdOf(QStringLiteral("Galletas"));
        QCOMPARE(itemRepositoryRun(m_repo->deleteItem(neverSent)), QString());

        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());
        const auto posts = itemPosts();
        QCOMPARE(posts.size(), 2);
        // The pattern covers every path, so this rules out a DELETE request of any kind.
        QVERIFY(m_double->requests(QStringLiteral("DELETE"), QStringLiteral("**")).isEmpty());
        QCOMPARE(posts[0].jsonObject().value(QStringLiteral("id")).toLongLong(), 8);
        QCOMPARE(posts[0].jsonObject().value(QStringLiteral("status")).toBool(), false);
        // A product that never went up is sent as a creation that is already inactive: it has no
        // id, and its status is false.
        QVERIFY(!posts[1].jsonObject().contains(QStringLiteral("id")));
        QCOMPARE(posts[1].jsonObject().value(QStringLiteral("status")).toBool(), false);

        // Both rows stay in the table, inactive and SYNCED, so they are not pushed again. The one
        // that had never been sent now has a back-office id too.
        for (const qint64 id : {localId, neverSent}) {
            const Item stored = *m_items->getItemById(id);
            QCOMPARE(stored.status, false);
            QCOMPARE(stored.syncStatus, QStringLiteral("SYNCED"));
            QVERIFY(stored.remoteId);
        }
    }

    void productSavedWhileItsUploadIsOutKeepsItsNewChanges()
    {
        m_double->seed(QStringLiteral("items"),
                       {productJson(7, QStringLiteral("Galletas"), QStringLiteral("2024-06-01T10:00:00.000Z"))});
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        const qint64 localId = localIdOf(QStringLiteral("Galletas"));
        Item first = *m_items->getItemWithUnitTypesById(localId);
        first.saleUnitPrice = 4.0;
        QCOMPARE(itemRepositoryRun(m_repo->updateItem(first)), QString());
        // The answer takes 300 ms and the edit below starts after 100 ms, so the edit falls
        // between the sending of the request and its answer.
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("synchronizations/items"), 300);

        // Saved again on this device while the first change is on its way.
        auto scenario = [this, localId]() -> QCoro::Task<void> {
            // A QCoro task starts running as soon as it is called, so the upload is already under
            // way during the sleep. Awaiting it here instead would let it finish before the edit.
            auto push = m_repo->syncLocalChanges();
            co_await QCoro::sleepFor(100ms);
            Item edited = *m_items->getItemWithUnitTypesById(localId);
            edited.description = QStringLiteral("Galletas de avena");
            edited.name = *edited.description;
            co_await m_repo->updateItem(edited);
            co_await push;
        };
        // The lambda is kept in a variable until its task ends: a coroutine reads its captures
        // from the lambda object after each suspension, so a temporary one would be gone by then.
        QCOMPARE(itemRepositoryRun(scenario()), QString());
        // The one request carried the first change, the price, because it left before the
        // description was edited.
        QCOMPARE(itemPosts().size(), 1);
        // When the answer arrives it must not mark the row SYNCED: it confirms the older state,
        // and the new description would then never go up.
        QCOMPARE(m_items->getItemById(localId)->syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(m_items->getItemById(localId)->description, QStringLiteral("Galletas de avena"));

        // Takes the delay away again, so that the second push is answered at once.
        m_double->resetSwitches();
        m_double->clearRequests();
        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());
        QCOMPARE(itemPosts().size(), 1);
        QCOMPARE(m_double->record(QStringLiteral("items"), 7)->value("description").toString(),
                 QStringLiteral("Galletas de avena"));
        QCOMPARE(m_items->getItemById(localId)->syncStatus, QStringLiteral("SYNCED"));
    }

    void productSavedWhileItsCreationIsOutIsNotCreatedTwice()
    {
        QCOMPARE(itemRepositoryRun(m_repo->createItem(localProduct(QStringLiteral("Galletas")))), QString());
        const qint64 localId = localIdOf(QStringLiteral("Galletas"));
        // The same timing as in the update test, but here the product has no back-office id while
        // its first upload is out.
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("synchronizations/items"), 300);

        auto scenario = [this, localId]() -> QCoro::Task<void> {
            auto push = m_repo->syncLocalChanges();
            co_await QCoro::sleepFor(100ms);
            // This copy is read before the answer arrives, so it holds no back-office id. Saving
            // it must not keep the id from reaching the stored row.
            Item edited = *m_items->getItemWithUnitTypesById(localId);
            edited.description = QStringLiteral("Galletas de avena");
            edited.name = *edited.description;
            co_await m_repo->updateItem(edited);
            co_await push;
        };
        QCOMPARE(itemRepositoryRun(scenario()), QString());

        // The creation's id is kept, so the newer product goes up as its update.
        const auto posts = itemPosts();
        // Both requests belong to the single push started above; no further syncLocalChanges() is
        // needed here, unlike in the update test.
        QCOMPARE(posts.size(), 2);
        QVERIFY(!posts[0].jsonObject().contains(QStringLiteral("id")));
        const Item stored = *m_items->getItemById(localId);
        // The second request carries the id that the first one brought back. Without it the back
        // office would create the product a second time, which the count of one record below rules
        // out.
        QCOMPARE(posts[1].jsonObject().value(QStringLiteral("id")).toLongLong(), *stored.remoteId);
        QCOMPARE(posts[1].jsonObject().value(QStringLiteral("description")).toString(),
                 QStringLiteral("Galletas de avena"));
        QCOMPARE(m_double->records(QStringLiteral("items")).size(), 1);
        QCOMPARE(stored.syncStatus, QStringLiteral("SYNCED"));
    }

    // ---- client mode ------------------------------------------------------------------

    void clientModeReadsAndWritesGoToTheShopServer()
    {
        switchToClientMode();
        QVERIFY(!m_repo->isLocal());
        // The dates are written without a Z here, unlike those of the pulled products.
        QVariantMap item = productJson(7, QStringLiteral("Arroz"), QStringLiteral("2024-06-01T10:00:00.000"));
        // Answers with the same product whatever id is asked for, so the checks below look at the
        // recorded path and query to see what was really sent.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("items/*"),
                             [item](const BackofficeDouble::Request &) { return BackofficeDouble::Reply::ok(item); },
                             false);
        m_double->setHandler(
            QStringLiteral("POST"), QStringLiteral("items"),
            [](const BackofficeDouble::Request &) {
                return BackofficeDouble::Reply::error(404, QStringLiteral("No se encontró el producto con id 99"));
            },
            false);
        // The text is under the key "error" and the status is 500, so this also shows that the
        // repository finds the server's message under that key.
        m_double->setHandler(
            QStringLiteral("DELETE"), QStringLiteral("items/*"),
            [](const BackofficeDouble::Request &) {
                return BackofficeDouble::Reply::ok(QVariantMap{{QStringLiteral("error"),
                                                                QStringLiteral("Error eliminando item: bloqueada")}},
                                                   500);
            },
            false);

        // warehouse_id goes as a query parameter, never as a GET body.
        const auto read = await(m_repo->getItemWithUnitTypesById(7, 2));
        QVERIFY(read);
        QCOMPARE(read->description, QStringLiteral("Arroz"));
        const auto get = m_double->requests(QStringLiteral("GET"), QStringLiteral("items/*")).constFirst();
        // The product's id is part of the path, while the warehouse travels in the query.
        QCOMPARE(get.path, QStringLiteral("/api/items/7"));
        QCOMPARE(get.queryValue(QStringLiteral("warehouse_id")), QStringLiteral("2"));
        QVERIFY(get.body.isEmpty());
        // The handler above would answer any read of a single product, so an empty result shows
        // that client mode does not look products up by back-office id.
        QVERIFY(!await(m_repo->getItemByRemoteId(7)));

        Item product = localProduct(QStringLiteral("Galletas"));
        // In client mode the id belongs to the shop server and has to be sent, the opposite of the
        // local push, where the local key is left out of the request.
        product.id = 99;
        // The write goes straight to the server, so its refusal comes back to the caller at once
        // with the server's text and is not left pending.
        QCOMPARE(itemRepositoryRun(m_repo->updateItem(product)),
                 QStringLiteral("ApiException: No se encontró el producto con id 99"));
        const auto post = m_double->requests(QStringLiteral("POST"), QStringLiteral("items")).constFirst();
        QVERIFY(post.header("Content-Type").startsWith("application/json"));
        QCOMPARE(post.jsonObject().value(QStringLiteral("id")).toLongLong(), 99);
        QCOMPARE(post.jsonObject().value(QStringLiteral("item_unit_types")).toList().size(), 2);
        QCOMPARE(m_relogins, 0);

        // A refused delete is never reported as done.
        QCOMPARE(itemRepositoryRun(m_repo->deleteItem(7)), QStringLiteral("ApiException: Error eliminando item: bloqueada"));
        QCOMPARE(m_double->requests(QStringLiteral("DELETE"), QStringLiteral("items/*")).constFirst().path,
                 QStringLiteral("/api/items/7"));

        // Synchronisation needs a local store: nothing is pulled or pushed.
        m_double->clearRequests();
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        QCOMPARE(itemRepositoryRun(m_repo->syncLocalChanges()), QString());
        QVERIFY(m_double->requests(QStringLiteral("POST"), QStringLiteral("**")).isEmpty());
    }

    // The read a sale's stock check makes in client mode: a product the shop
    // server does not hold is none; a read that fails is an error, never
    // "none" (a missing product counts as no stock).
    void aFailedReadIsNotAMissingProduct_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens at the address
        // The literals below become QString values when they are added, because the column is
        // declared as one.
        QTest::addColumn<QString>("outcome"); // "found", "none" or the failure's text
        QTest::newRow("found") << 200 << "found";
        QTest::newRow("not held by the server") << 404 << "none";
        QTest::newRow("server error") << 500 << "Error obteniendo item por ID: bloqueada";
        QTest::newRow("nothing answers") << 0 << "No se pudo conectar con el servidor local. Intente de nuevo.";
    }
    void aFailedReadIsNotAMissingProduct()
    {
        QFETCH(int, status);
        QFETCH(QString, outcome);
        switchToClientMode();
        const QVariantMap item = productJson(7, QStringLiteral("Arroz"), QStringLiteral("2024-06-01T10:00:00.000"));
        // Registered for every row, but for status 0 it is never reached, since the provider is
        // then pointed at another address.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("items/*"),
                             [item, status](const BackofficeDouble::Request &) {
                                 return status == 200 ? BackofficeDouble::Reply::ok(item)
                                                      : BackofficeDouble::Reply::error(
                                                            status, QStringLiteral("Error obteniendo item por ID: bloqueada"));
                             },
                             false);
        if (status == 0) {
            // A port nobody listens on any more.
            QTcpServer closed;
            // Listening without a port number lets the system pick a free one. The number has to
            // be read before close(), because a closed server no longer has one.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const QString address = QStringLiteral("http://127.0.0.1:%1/api/").arg(closed.serverPort());
            closed.close();
            m_provider->updateBaseUrl(address, 1);
        }
        // There are two levels: the outer value is missing if the read failed, the inner one if
        // the server has no such product. Keeping them apart is the point of the OrFail read,
        // since a lost connection must not look like zero stock.
        const auto [read, failure] =
            QCoro::waitFor(TestSupport::caught(m_repo->getItemWithUnitTypesByIdOrFail(7, 1)));
        // The failure text goes first, so a failed read can never be counted as "none".
        const QString got = !failure.isEmpty() ? failure : (read && *read ? QStringLiteral("found") : QStringLiteral("none"));
        QCOMPARE(got, outcome);
        // The plain read still gives none for every failure.
        if (status != 200)
            QVERIFY(!await(m_repo->getItemWithUnitTypesById(7, 1)));
    }

    // ---- image upload ---------------------------------------------------------------------

    void uploadSendsTheFormAndReadsTheStoredName_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("expected"); // "<none>" for no result
        QTest::newRow("name inside data")
            << 200
            << QVariant(QVariantMap{{QStringLiteral("success"), true},
                                    {QStringLiteral("data"), QVariantMap{{QStringLiteral("filename"), QStringLiteral("abc.png")},
                                                                         {QStringLiteral("temp_image"), QVariant()}}}})
            << QStringLiteral("abc.png");
        QTest::newRow("name at the top level")
            << 200 << QVariant(QVariantMap{{QStringLiteral("filename"), QStringLiteral("abc.png")}})
            << QStringLiteral("abc.png");
        QTest::newRow("no name") << 200 << QVariant(QVariantMap{{QStringLiteral("success"), true}}) << QString();
        // Only status 200 counts as success, even though this answer has a usable name.
        QTest::newRow("201 is not taken") << 201
                                          << QVariant(QVariantMap{{QStringLiteral("filename"), QStringLiteral("x.png")}})
                                          << QStringLiteral("<none>");
        // A temp_path of the wrong type discards the whole answer, although the file name beside
        // it is valid.
        QTest::newRow("temp_path that is not text")
            << 200 << QVariant(QVariantMap{{QStringLiteral("filename"), QStringLiteral("x.png")}, {QStringLiteral("temp_path"), 5}})
            << QStringLiteral("<none>");
        QTest::newRow("server error") << 500 << QVariant(QVariantMap{{QStringLiteral("message"), QStringLiteral("Disco lleno")}})
                                      << QStringLiteral("<none>");
    }

    void uploadSendsTheFormAndReadsTheStoredName()
    {
        QFETCH(int, status);
        QFETCH(QVariant, reply);
        QFETCH(QString, expected);
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/items/upload"),
                             [status, reply](const BackofficeDouble::Request &) {
                                 return BackofficeDouble::Reply::ok(reply, status);
                             });
        const QString path = m_fixture->filePath(QStringLiteral("cafe.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first byte is outside ASCII, so a body that passed through a text conversion on its
        // way would not match further down.
        file.write(QByteArrayLiteral("\x89PNG-bytes"));
        file.close();

        const auto result = await(m_repo->uploadImage(path));
        // The placeholder stands for an absent result; the other branch can then read filename
        // without a further check.
        if (expected == QLatin1String("<none>"))
            QVERIFY(!result);
        else
            QCOMPARE(result->filename, expected);

        const auto requests = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/items/upload"));
        // One request in every row: a refused or unreadable answer does not make the upload try
        // again.
        QCOMPARE(requests.size(), 1);
        const QByteArray type = requests[0].header("Content-Type");
        QVERIFY2(type.startsWith("multipart/form-data") && type.contains("boundary="), type.constData());
        QCOMPARE(requests[0].bearerToken(), m_double->validToken());
        // Latin-1 turns each byte into one character, so the binary part cannot spoil the search
        // in the text around it.
        const QString body = QString::fromLatin1(requests[0].body);
        // The unique name is thirteen digits, an underscore and the file's name. It is captured
        // because the digits differ on each run and the file part must repeat exactly the same
        // name.
        const QRegularExpression unique(QStringLiteral("name=\"UniqueName\"\r\n\r\n(\\d{13}_cafe\\.png)\r\n"));
        const auto match = unique.match(body);
        QVERIFY2(match.hasMatch(), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("name=\"Name\"\r\n\r\ncafe.png\r\n")));
        // The file part goes under the unique name and not the original one; the original travels
        // only in the Name field.
        QVERIFY(body.contains(QStringLiteral("name=\"file\"; filename=\"") + match.captured(1) + QLatin1Char('"')));
        QVERIFY(requests[0].body.contains("\x89PNG-bytes"));
        // The fields go in the order Name, UniqueName, file.
        QVERIFY(body.indexOf(QStringLiteral("name=\"Name\"")) < body.indexOf(QStringLiteral("name=\"UniqueName\"")));
        QVERIFY(body.indexOf(QStringLiteral("name=\"UniqueName\"")) < body.indexOf(QStringLiteral("name=\"file\"")));
    }

    void uploadReachesTheDoubleBuiltInRouteAndAMissingFileGivesNone()
    {
        // The accented letter and the space are both there to be dropped: "té verde.jpg" goes up
        // as "tverde.jpg" behind its digits.
        const QString path = m_fixture->filePath(QStringLiteral("té verde.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral("jpeg"));
        file.close();
        const auto result = await(m_repo->uploadImage(path));
        QVERIFY(result);
        // The name sent keeps only safe characters.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{13}_tverde\\.jpg$")).match(result->filename).hasMatch(),
                 qPrintable(result->filename));
        // The file is looked up under the name from the answer, which shows that this name leads
        // to the bytes that were sent.
        QCOMPARE(m_double->uploadedFile(result->filename), QByteArrayLiteral("jpeg"));

        // A file that cannot be read gives an empty result and a line in the log, and not an
        // exception the caller would have to catch.
        QVERIFY(!await(m_repo->uploadImage(m_fixture->filePath(QStringLiteral("no-existe.png")))));
        QVERIFY(logText().contains(QStringLiteral("Error inesperado en uploadImage: ")));
    }

    // ---- stock rows ---------------------------------------------------------------------

    void stockPullWaitsForTheProductsAndThenUpdatesRowsInPlace()
    {
        // The stock rows have their own provider, store and repository, but work on the same
        // double and the same database as m_repo.
        auto stockProvider = std::make_shared<ItemWarehouseApiProvider>(m_double->apiUrl());
        auto stockStore = std::make_shared<ItemWarehouseLocalDataSource>();
        ItemWarehouseRepository stock(stockProvider, stockStore);
        m_double->seedItems(2);

        // Nothing while the stock table is empty.
        QCOMPARE(itemRepositoryRun(stock.syncRemoteItems()), QString());
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/itemWarehouse")).isEmpty());

        // The products' pull fills the stock table too, which is what lets the stock pull start
        // afterwards. Two products with two stock rows each give the four rows counted next.
        QCOMPARE(itemRepositoryRun(m_repo->syncRemoteItems()), QString());
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM item_warehouse")).toInt(), 4);

        // The back office changes one stock row and adds one for a new warehouse.
        QVariantMap changed = *m_double->record(QStringLiteral("itemWarehouse"), 1);
        changed.insert(QStringLiteral("stock"), 99.0);
        changed.insert(QStringLiteral("updated_at"), QStringLiteral("2099-01-01T00:00:00.000Z"));
        // Row 50 belongs to product 2 in warehouse 3, where no row exists yet. It is dated a day
        // after the changed one, so the new mark shows which of the two was used.
        const QVariantMap added{{QStringLiteral("id"), 50},
                                {QStringLiteral("item_id"), 2},
                                {QStringLiteral("warehouse_id"), 3},
                                {QStringLiteral("stock"), 4.0},
                                {QStringLiteral("created_at"), QStringLiteral("2099-01-01T00:00:00.000Z")},
                                {QStringLiteral("updated_at"), QStringLiteral("2099-01-02T00:00:00.000Z")}};
        m_double->seed(QStringLiteral("itemWarehouse"), {changed, added});
        m_double->clearRequests();
        QCOMPARE(itemRepositoryRun(stock.syncRemoteItems()), QString());
        // No stock mark yet: what the first fill asks for, never changes
        // since the newest local row (a local sale stamps it).
        QVERIFY(!m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/itemWarehouse"))
                     .constFirst()
                     .hasQuery(QStringLiteral("last_sync_time")));

        // Four rows before and five now: the changed row was updated where it was and only the new
        // warehouse added one.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM item_warehouse")).toInt(), 5);
        const qint64 product1 = itemRow(1).value(QStringLiteral("id")).toLongLong();
        const qint64 product2 = itemRow(2).value(QStringLiteral("id")).toLongLong();
        const auto w1 = itemRepositoryRows(QStringLiteral("SELECT * FROM item_warehouse WHERE item_id = ? AND warehouse_id = 1"),
                             {product1});
        QCOMPARE(w1.size(), 1);
        QCOMPARE(w1[0].value(QStringLiteral("stock")).toDouble(), 99.0);
        const auto w3 = itemRepositoryRows(QStringLiteral("SELECT * FROM item_warehouse WHERE warehouse_id = 3"));
        QCOMPARE(w3.size(), 1);
        // The back office sent its own product id 2, but the row must hold the local key of that
        // product, so the id was translated on the way in.
        QCOMPARE(w3[0].value(QStringLiteral("item_id")).toLongLong(), product2);
        QCOMPARE(w3[0].value(QStringLiteral("remote_id")).toLongLong(), 50);
        // The mark is the newer of the two dates received, 2 January 2099, and not that of the
        // changed row.
        QVERIFY(InstallationSettings::instance()
                    ->syncMark(QStringLiteral("item_warehouse"))
                    ->isAtSameMomentAs(*DateTime::parseIso(u"2099-01-02T00:00:00.000Z")));

        // A stock change of this shop that has not gone up is never replaced
        // by the back office's figure.
        Sql::exec(db(), QStringLiteral("UPDATE item_warehouse SET stock = 3, sync_status = 'PENDING_UPDATE' WHERE id = ?"),
                  {w1[0].value(QStringLiteral("id"))});
        // This date is later than anything stored, so a comparison by date alone would let the 10
        // in. What protects the row is its pending status.
        changed.insert(QStringLiteral("stock"), 10.0);
        changed.insert(QStringLiteral("updated_at"), QStringLiteral("2099-02-01T00:00:00.000Z"));
        m_double->seed(QStringLiteral("itemWarehouse"), {changed});
        m_double->clearRequests();
        QCOMPARE(itemRepositoryRun(stock.syncRemoteItems()), QString());
        // With the mark: changes since it.
        QVERIFY(DateTime::parseIso(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/itemWarehouse"))
                                       .constFirst()
                                       .queryValue(QStringLiteral("last_sync_time")))
                    ->isAtSameMomentAs(*DateTime::parseIso(u"2099-01-02T00:00:00.000Z")));
        const QVariantMap kept = itemRepositoryRows(QStringLiteral("SELECT * FROM item_warehouse WHERE id = ?"), {w1[0].value("id")})[0];
        // The shop's 3 stays, not the 10 that was sent, and the row is still pending, so the local
        // change is not lost.
        QCOMPARE(kept.value(QStringLiteral("stock")).toDouble(), 3.0);
        QCOMPARE(kept.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
    }
};

// Runs the slots under an application object without a display. The event loop it provides is
// needed for the network traffic and the timers. The .moc file is included below because the class
// with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestItemRepository)
#include "test_item_repository.moc"
