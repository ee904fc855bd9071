// The sales document repository against the back-office double on
// 127.0.0.1 and a real database file: storing a sale, the push of pending
// documents, the pull, the list, and the client-mode wire to a shop server.

#include "remote/cash_document_repository.h"
#include "remote/credential_store.h"
#include "remote/document_repository.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"
#include "raw_rows.h"

#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QUuid>
#include <QTest>

using namespace std::chrono_literals;

using TestSupport::Failure;
using TestSupport::await;
using TestSupport::caught;
using TestSupport::failureOf;
using TestSupport::logText;
using TestSupport::storeRaw;

namespace {

// Runs the document repository through whole scenarios and checks each from several sides: the
// rows left in the database, the requests the back-office double recorded, the records it holds,
// and the log. Local sales come from sale() and are usually written straight to the tables with
// storeRaw(), while back-office records come from backOfficeDocument(). A push is started with
// syncLocalChanges() and a pull with syncRemoteItems(). The tests share only the fixture members,
// which init() rebuilds and cleanup() releases, together with process-wide settings and the clock,
// which are put back as well.
const DateTime kDocumentRepositoryMay1 = *DateTime::local(2024, 5, 1, 10, 0, 0);

// The remote item id is the local one plus 100, so item 1 is 101 on the wire, the same id
// backOfficeDocument() gives its first line. At a unit price of 5, quantity 2 gives a total of 10.
DocumentItem line(qint64 itemId, double quantity)
{
    DocumentItem l;
    l.itemId = itemId;
    l.remoteItemId = itemId + 100;
    l.quantity = quantity;
    l.affectationIgvTypeId = QStringLiteral("10");
    l.unitPrice = 5.0;
    l.total = quantity * 5.0;
    l.syncStatus = QStringLiteral("PENDING_CREATE");
    Item2 snapshot;
    snapshot.id = itemId;
    snapshot.itemId = itemId;
    snapshot.description = QStringLiteral("Producto %1").arg(itemId);
    l.item = QVariant::fromValue(snapshot);
    return l;
}

// The date is the fixed constant rather than the current time, so stored values stay the same on
// every run.
DocumentPayment payment(double amount)
{
    DocumentPayment p;
    p.paymentMethodTypeId = QStringLiteral("01");
    p.payment = amount;
    p.dateOfPayment = kDocumentRepositoryMay1;
    p.status = true;
    p.syncStatus = QStringLiteral("PENDING_CREATE");
    return p;
}

// A sale of user 7 in establishment 1 with two lines and one payment.
Document sale(const QString &type = QStringLiteral("03"), const QString &series = QStringLiteral("B001"))
{
    // The figures agree with each other: lines of 1 and 2 units at 5.0 make 5 + 10 = 15, which the
    // single payment covers. The customer has two different ids, 3 here and 33 in the back office,
    // so a check can tell which one was sent or stored.
    Document d;
    d.userId = 7;
    d.establishmentId = 1;
    d.stateTypeId = QStringLiteral("01");
    d.documentTypeId = type;
    d.series = series;
    // Only a starting value: createDocument() replaces it with the series' correlative, while
    // storeRaw() bypasses that numbering.
    d.number = 1;
    d.customerId = 3;
    d.customerRemoteId = 33;
    d.customer = QStringLiteral("Ana Pérez");
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.timeOfIssue = QStringLiteral("10:00:00");
    d.dateOfIssue = kDocumentRepositoryMay1;
    d.dateOfDue = kDocumentRepositoryMay1;
    d.createdAt = kDocumentRepositoryMay1;
    d.updatedAt = kDocumentRepositoryMay1;
    d.total = 15.0;
    d.syncStatus = QStringLiteral("PENDING_CREATE");
    d.documentItems = {line(1, 1), line(2, 2)};
    d.documentPayments = {payment(15.0)};
    return d;
}

// A document as the back office keeps it: its own id under "id" and "remote_id".
QVariantMap backOfficeDocument(qint64 id, const QString &number, const QString &updatedAt, int lines = 1)
{
    QVariantList items;
    for (int i = 0; i < lines; ++i)
        items.append(QVariantMap{{"id", id * 10 + i}, {"item_id", 101 + i}, {"quantity", 1.0},
                                 {"affectation_igv_type_id", "10"}, {"unit_price", 5.0}, {"total", 5.0},
                                 {"item", Json::encode(QVariantMap{{"id", 1}, {"description", "Remoto"}})}});
    // State "05", the customer name and customer id 33 differ on purpose from what sale() stores,
    // so a test can see which side's value survived. The one updatedAt argument fills all the date
    // fields, and it also decides whether a pull with a mark returns the record and how far the
    // mark moves.
    return {{"id", id},
            {"remote_id", id},
            {"user_id", 7},
            {"establishment_id", 1},
            {"state_type_id", "05"},
            {"document_type_id", "03"},
            {"series", "B001"},
            {"number", number.toLongLong()},
            {"date_of_issue", updatedAt},
            {"customer_id", 33},
            {"customer", "Cliente remoto"},
            {"currency_type_id", "PEN"},
            {"total", 5.0},
            {"time_of_issue", "10:00:00"},
            {"date_of_due", updatedAt},
            {"created_at", updatedAt},
            {"updated_at", updatedAt},
            {"document_items", items},
            {"document_payments", QVariantList{}}};
}

} // namespace

// A test starts in local mode, with a database behind the repository. One that needs the shop
// server calls switchToClientMode() before it listens to a stream, because that call replaces
// m_repo and the streams obtained from the old repository are not those of the new one.
class TestDocumentRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Taken from m_fixture and never deleted here; init() sets it anew for each test.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<DocumentApiProvider> m_provider;
    std::shared_ptr<DocumentLocalDataSource> m_local;
    std::unique_ptr<DocumentRepository> m_repo;

    // Asked for on each call instead of being kept in a member, so a test does not hold on to a
    // handle from an earlier fixture.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    QVariantMap row(const QString &table, qint64 id)
    {
        // A missing row gives an empty map, whose values read as null, 0 or empty text. A null
        // check therefore also holds when the row does not exist, which is why tests using one
        // also look at the row count or at other columns.
        return Sql::selectOne(db(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id})
            .value_or(QVariantMap());
    }
    QList<QVariantMap> rows(const QString &table, const QString &where = QStringLiteral("1=1"),
                            const QVariantList &args = {})
    {
        // The table name and condition become part of the SQL text, and only args are bound.
        // Sorting by id gives a fixed order, so tests can compare lists whole or by index. The
        // default condition "1=1" keeps the WHERE clause valid when no filter is wanted.
        return Sql::select(db(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where
                                     + QStringLiteral(" ORDER BY id"),
                           args);
    }
    // The correlative is the number the next sale in the series takes: with 41 here,
    // createDocument() stores its sale as number 41.
    void addSeries(const QString &number, qint64 correlative, const QString &type = QStringLiteral("03"))
    {
        Sql::insert(db(), QStringLiteral("series"),
                    {{"establishment_id", 1}, {"document_type_id", type}, {"number", number},
                     {"created_at", kDocumentRepositoryMay1.toIsoString()}, {"updated_at", kDocumentRepositoryMay1.toIsoString()},
                     {"correlative", correlative}, {"around", 1}});
    }
    void addStock(qint64 itemId, double stock)
    {
        Sql::insert(db(), QStringLiteral("item_warehouse"),
                    {{"item_id", itemId}, {"warehouse_id", 1}, {"stock", stock}, {"created_at", kDocumentRepositoryMay1.toIsoString()}});
    }
    double stock(qint64 itemId)
    {
        // Reads 0 when the item has no stock row, so a test that expects a stock adds one first
        // with addStock().
        return Sql::scalar(db(), QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ?"), {itemId})
            .toDouble();
    }

    // Client mode: the repository without a database, talking to the double
    // as if it were the shop server the user signed in to.
    void switchToClientMode()
    {
        // The port is read from the running double, so the fixture must have been started before
        // this is called.
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        // Preferences are shared by the whole process, so the mode set here would carry over to
        // the next test if init() did not set it back to 0.
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
        // The provider is reused with a new base address. The "/api/" suffix is why client-mode
        // requests arrive as "/api/documents", without the "synchronizations/" part that pushes
        // and pulls use.
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        // Passing null as the local data source leaves the repository with nowhere to store a sale
        // except the server. The previous repository is destroyed by this assignment.
        m_repo = std::make_unique<DocumentRepository>(m_provider, nullptr);
    }

private slots:
    // As after a finished documents pull: later pulls ask for changes since `mark`.
    static void markDocumentsPulledUntil(const DateTime &mark)
    {
        // Although it stands among the private slots, this is a helper: Qt Test runs only slots
        // without parameters as tests.
        InstallationSettings::instance()->setSyncMark(QStringLiteral("documents"), mark);
    }

    // Qt Test calls this before each test function, and before each data row of a data-driven one,
    // so the rows of a table do not see each other's documents.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        // A failed check returns from init() at once, so the provider and repository are not built
        // on a double that did not start, and Qt Test does not run the test function.
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_provider = std::make_shared<DocumentApiProvider>(m_double->apiUrl());
        m_local = std::make_shared<DocumentLocalDataSource>();
        // The provider and local source are also kept as members, because tests reach past the
        // repository to change timeouts or to edit a row as another part of the program would.
        m_repo = std::make_unique<DocumentRepository>(m_provider, m_local);
        // The open cash session of the sales' cashier.
        TestSupport::openCashRaw(7);
    }

    // Also runs after a test that stopped at a failed check, so what a test changed is undone here
    // rather than at its own end.
    void cleanup()
    {
        // Released from the user down to what it uses: the repository, then its two sources, then
        // the fixture with the double they talk to.
        m_repo.reset();
        m_local.reset();
        m_provider.reset();
        m_fixture.reset();
        // Two pull tests freeze the clock for the whole process. Without this reset, later tests
        // would keep running at 15 March 2024.
        DateTime::resetClock();
    }

    // ---- storing a sale -------------------------------------------------------

    void localSaleIsStoredPendingAndTheListReloaded()
    {
        addSeries(QStringLiteral("B001"), 41);
        QList<PageEvent<Document>> events;
        // Merely listening delivers nothing here: the single event counted below comes from the
        // reload that follows the stored sale.
        m_repo->documentsStreamForDocument()->listen([&](const PageEvent<Document> &e) { events << e; });

        const auto id = await(m_repo->createDocument(sale()));
        QVERIFY(id && *id > 0);
        const QVariantMap stored = row(QStringLiteral("documents"), *id);
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        // sale() asked for number 1, and the row carries 41 because the series decides the number.
        QCOMPARE(stored.value("number").toLongLong(), 41);
        QCOMPARE(events.size(), 1);
        QVERIFY(!events[0].isError());
        QCOMPARE(events[0].page->totalCount, 1);
        // In local mode storing a sale sends nothing. It reaches the back office only with a later
        // push.
        QVERIFY(m_double->requests().isEmpty());
    }

    // No addSeries() call comes first, so the numbering finds nothing for B001. The failure must
    // leave no half-stored document, hence the check for an empty table.
    void localSaleWithoutSeriesFailsAndLogs()
    {
        const QString error = QCoro::waitFor(caught(m_repo->createDocument(sale()), Failure::Named)).second;
        QVERIFY(error.contains(QStringLiteral("No se encontró serie para number=B001")));
        QVERIFY(logText().contains(QStringLiteral("Error al crear documento: ")));
        QVERIFY(rows(QStringLiteral("documents")).isEmpty());
    }

    void clientModeSalePostsTheLocalServerFormAndTakesTheDesktopId()
    {
        switchToClientMode();
        // Echoes the posted document with id 77 added, as a server does that has just stored it.
        // The id returned by createDocument() must come from this reply, since the sale itself was
        // sent with a null id.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("documents"), [](const auto &request) {
            QVariantMap doc = request.jsonObject();
            doc.insert(QStringLiteral("id"), 77);
            return BackofficeDouble::Reply::ok(QVariantMap{{"success", true},
                                                           {"message", "Documento procesado exitosamente."},
                                                           {"data", doc}});
        });
        const auto id = await(m_repo->createDocument(sale()));
        QCOMPARE(id, std::optional<qint64>(77));

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("documents"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].path, QStringLiteral("/api/documents"));
        QVERIFY(posts[0].header("Content-Type").startsWith("application/json"));
        QCOMPARE(posts[0].bearerToken(), m_double->validToken());
        const QVariantMap body = posts[0].jsonObject();
        // Both ids and the local customer id: the desktop's own form.
        QVERIFY(body.contains(QStringLiteral("id")) && body.value(QStringLiteral("id")).isNull());
        QVERIFY(body.contains(QStringLiteral("remote_id")));
        // The shop server knows customers by their local id, so 3 travels here, whereas a push to
        // the back office sends 33 for the same sale.
        QCOMPARE(body.value(QStringLiteral("customer_id")).toLongLong(), 3);
        QCOMPARE(body.value(QStringLiteral("document_items")).toList().size(), 2);
    }

    void clientModeRefusalThrowsTheServersMessageWithoutReloading()
    {
        switchToClientMode();
        QList<PageEvent<Document>> events;
        m_repo->documentsStreamForDocument()->listen([&](const PageEvent<Document> &e) { events << e; });
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("documents"), 500,
                           QStringLiteral("Error inesperado procesando documento"));

        const QString error = QCoro::waitFor(caught(m_repo->createDocument(sale()), Failure::Named)).second;
        // The thrown text has the exception's name in front of the server's message, and the log
        // line checked next has the message alone.
        QCOMPARE(error, QStringLiteral("ApiException: Error inesperado procesando documento"));
        QVERIFY(logText().contains(QStringLiteral("Error al crear documento: Error inesperado procesando documento")));
        QVERIFY(events.isEmpty());
        // A refused sale changes nothing on the server, so the list is not fetched again and its
        // listener hears nothing.
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("documents")).isEmpty());
    }

    void clientModeSuccessWithoutDataIsAFailure()
    {
        switchToClientMode();
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("documents"), [](const auto &) {
            // The reply claims success but has no "data", so there is no id to hand back. The
            // repository must raise an error instead of reporting a sale it cannot identify.
            return BackofficeDouble::Reply::ok(QVariantMap{{"success", true}, {"message", "ok"}});
        });
        const QString error = QCoro::waitFor(caught(m_repo->createDocument(sale()), Failure::Named)).second;
        QVERIFY2(error.startsWith(QStringLiteral("ApiException: ")), qPrintable(error));
    }

    // ---- the list -----------------------------------------------------------------

    void anyContextReloadsTheDocumentsContext()
    {
        // Written straight to the table, so no stream event comes from the storing itself and the
        // counters below show only the effect of refreshData().
        storeRaw(sale());
        int documentsEvents = 0;
        int quotationEvents = 0;
        m_repo->documentsStreamForDocument()->listen([&](const auto &) { ++documentsEvents; });
        m_repo->getItemsStream(QStringLiteral("quotations"))->listen([&](const auto &) { ++quotationEvents; });
        await(m_repo->refreshData(QStringLiteral("quotations")));
        // The refresh names "quotations", yet the event arrives on the documents stream and the
        // quotations listener stays silent.
        QCOMPARE(documentsEvents, 1);
        QCOMPARE(quotationEvents, 0);
    }

    void clientModeListSendsIssueDatesUnderTheRouteNames()
    {
        switchToClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("documents"), [](const auto &) {
            return BackofficeDouble::Reply::ok(QVariantMap{
                {"success", true},
                {"data", QVariantList{}},
                {"meta", QVariantMap{{"totalCount", 0}, {"pageSize", 10}, {"currentPage", 1}}}});
        });
        const QString ctx = DocumentRepository::DocumentsContext;
        m_repo->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("date_of_issue"), ctx);
        m_repo->setFilterForContext(QStringLiteral("exclude_document_type_id"), QStringLiteral("80"), ctx);
        // The range has a start and a null end. Only the start may be sent, as "start_date"; the
        // open end must be left out altogether, and so must the filter's own name.
        m_repo->setFilterForContext(QStringLiteral("date_of_issue"),
                                    QVariantMap{{"start", "2024-05-01T00:00:00.000"}, {"end", QVariant()}}, ctx);
        QList<PageEvent<Document>> events;
        m_repo->documentsStreamForDocument()->listen([&](const PageEvent<Document> &e) { events << e; });

        // Sends the search text as "value" and delivers its page to the listener. The getPage()
        // call after it only returns its page, which is why two requests produce one event.
        await(m_repo->refreshForDocuments(std::nullopt, std::nullopt, QStringLiteral("Ana")));
        (void)await(m_repo->getPage(2, 10, ctx));

        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("documents"));
        QCOMPARE(gets.size(), 2);
        const QVariantMap q = gets[0].queryMap();
        QCOMPARE(q.value("start_date").toString(), QStringLiteral("2024-05-01T00:00:00.000"));
        QVERIFY(!q.contains("end_date"));
        QVERIFY(!q.contains("date_of_issue"));
        QCOMPARE(q.value("exclude_document_type_id").toString(), QStringLiteral("80"));
        QCOMPARE(q.value("value").toString(), QStringLiteral("Ana"));
        QCOMPARE(q.value("pageSize").toString(), QStringLiteral("10"));
        // The page size goes out under two names, "pageSize" and "per_page", both holding 10.
        QCOMPARE(q.value("per_page").toString(), QStringLiteral("10"));
        // The filter was set once for the context and still applies to page 2, so paging keeps to
        // the same selection of documents.
        QCOMPARE(gets[1].queryMap().value("start_date").toString(), QStringLiteral("2024-05-01T00:00:00.000"));
        QCOMPARE(gets[1].queryMap().value("page").toString(), QStringLiteral("2"));
        QCOMPARE(events.size(), 1);
        QVERIFY(!events[0].isError());
    }

    // ---- the push -------------------------------------------------------------------

    void pushedSaleTakesTheBackOfficeValuesAndKeepsLocalIds_data()
    {
        // storedState is the state before the push and state the one expected afterwards on both
        // sides. A receipt or invoice stored as "01" is submitted and becomes "05", a sales note
        // ("80") stays "01", and a document already at "11" or "13" is created as it is, without
        // submission.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("storedState");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("submitted");
        QTest::addColumn<QString>("state");
        const QString create = QStringLiteral("PENDING_CREATE");
        const QString update = QStringLiteral("PENDING_UPDATE");
        QTest::newRow("sales receipt submitted")
            << QStringLiteral("03") << QStringLiteral("01") << create << true << QStringLiteral("05");
        QTest::newRow("invoice submitted")
            << QStringLiteral("01") << QStringLiteral("01") << create << true << QStringLiteral("05");
        QTest::newRow("sales note not submitted")
            << QStringLiteral("80") << QStringLiteral("01") << create << false << QStringLiteral("01");
        // Annulled on a till before its creation went up: created annulled,
        // never submitted, and annulled here.
        QTest::newRow("sales receipt annulled before its creation")
            << QStringLiteral("03") << QStringLiteral("11") << update << false << QStringLiteral("11");
        QTest::newRow("invoice annulled before its creation")
            << QStringLiteral("01") << QStringLiteral("11") << update << false << QStringLiteral("11");
        QTest::newRow("sales receipt to be annulled before its creation")
            << QStringLiteral("03") << QStringLiteral("13") << create << false << QStringLiteral("13");
    }
    void pushedSaleTakesTheBackOfficeValuesAndKeepsLocalIds()
    {
        QFETCH(QString, type);
        QFETCH(QString, storedState);
        QFETCH(QString, pending);
        QFETCH(bool, submitted);
        QFETCH(QString, state);
        Document pendingSale = sale(type);
        pendingSale.stateTypeId = storedState;
        pendingSale.syncStatus = pending;
        const qint64 id = storeRaw(pendingSale);
        // Taken before the push, so the line ids can be compared with those found after the reply
        // has been written back.
        const auto localLines = rows(QStringLiteral("document_items"));

        await(m_repo->syncLocalChanges());

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = posts[0].jsonObject();
        // A body without an id asks for a creation. Sending an empty "id" or "remote_id" would not
        // be the same, so the keys themselves must be missing.
        QVERIFY(!body.contains(QStringLiteral("id")));
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
        QCOMPARE(body.value(QStringLiteral("customer_id")).toLongLong(), 33);
        QCOMPARE(body.value(QStringLiteral("state_type_id")).toString(), storedState);
        QCOMPARE(m_double->records(QStringLiteral("documents")).size(), 1);
        QCOMPARE(m_double->records(QStringLiteral("documents")).first().value("state_type_id").toString(), state);
        const qint64 remoteId = m_double->records(QStringLiteral("documents")).first().value("id").toLongLong();

        // The two wildcards stand for the back-office id and a final "1". Submission is a separate
        // GET after the creation, because it needs the id that the creation's reply brought.
        const auto xml = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents/send_xml/*/*"));
        QCOMPARE(xml.size(), submitted ? 1 : 0);
        if (submitted)
            QCOMPARE(xml[0].path, QStringLiteral("/api/synchronizations/documents/send_xml/%1/1").arg(remoteId));

        const QVariantMap stored = row(QStringLiteral("documents"), id);
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(stored.value("state_type_id").toString(), state);
        QCOMPARE(stored.value("remote_id").toLongLong(), remoteId);
        // The body carried 33 as the customer, and the local row must still point to customer 3 in
        // this database.
        QCOMPARE(stored.value("customer_id").toLongLong(), 3);
        // The sale keeps the time it was made here, not the back office's
        // (it stamps its own creation time when the push reaches it).
        const auto backOfficeCreated =
            DateTime::parseIso(m_double->records(QStringLiteral("documents")).first().value("created_at").toString());
        // Makes sure the two creation times really differ in this run. If they were equal, the
        // check that the local one was kept could not fail.
        QVERIFY(backOfficeCreated && !backOfficeCreated->isAtSameMomentAs(kDocumentRepositoryMay1));
        const auto created = DateTime::parseIso(stored.value("created_at").toString());
        QVERIFY2(created && created->isAtSameMomentAs(kDocumentRepositoryMay1), qPrintable(stored.value("created_at").toString()));
        const auto lines = rows(QStringLiteral("document_items"));
        QCOMPARE(lines.size(), 2);
        const auto serverLines = m_double->records(QStringLiteral("documents")).first().value("document_items").toList();
        // Lines are paired by position: each local row keeps its own id and its link to the local
        // document, and takes only the remote id of the server line at the same index.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(lines[i].value("id"), localLines[i].value("id"));
            QCOMPARE(lines[i].value("document_id").toLongLong(), id);
            QCOMPARE(lines[i].value("remote_id").toLongLong(), serverLines[i].toMap().value("id").toLongLong());
        }
        QCOMPARE(rows(QStringLiteral("document_payments")).size(), 1);
    }

    void aSaleToACustomerCreatedHereGoesWithTheCustomersBackOfficeId()
    {
        // Sold before the customer reached the back office: no back-office id yet.
        Document d = sale();
        // Zero stands for an id not known yet. The person row inserted below has local id 3, the
        // sale's customer, and remote id 77, so the push has to look the customer up, send 77 and
        // also store it in the document.
        d.customerRemoteId = 0;
        const qint64 id = storeRaw(d);
        QSqlQuery insert(db());
        QVERIFY(insert.exec(QStringLiteral(
            "INSERT INTO persons (id, remote_id, identity_document_type_id, number, name, created_at, type, sync_status) "
            "VALUES (3, 77, '1', '44556677', 'ANA PEREZ', '2026-01-01T00:00:00', 'customers', 'SYNCED')")));

        await(m_repo->syncLocalChanges());

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].jsonObject().value(QStringLiteral("customer_id")).toLongLong(), 77);
        QCOMPARE(row(QStringLiteral("documents"), id).value("customer_remote_id").toLongLong(), 77);
    }

    void submissionTimeOutLeavesTheSaleRegisteredAndSynced()
    {
        const qint64 id = storeRaw(sale(QStringLiteral("01"), QStringLiteral("F001")));
        // Only the submission is slowed, by 2000 ms against a limit of 300 ms. The creation before
        // it is answered normally, so the sale is registered and the timeout falls between the two
        // steps.
        m_provider->setRequestTimeout(300ms);
        m_double->setDelay(QStringLiteral("GET"), QStringLiteral("synchronizations/documents/send_xml/**"), 2000);
        await(m_repo->syncLocalChanges());
        const QVariantMap stored = row(QStringLiteral("documents"), id);
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
        // The sale counts as synced because the back office holds it, but its state stays "01"
        // since no submission result arrived. The timeout is logged, not thrown, so the push
        // itself ends normally.
        QCOMPARE(stored.value("state_type_id").toString(), QStringLiteral("01"));
        QVERIFY(logText().contains(QStringLiteral("Error de conexión al enviar consultar comprobante: ")));
    }

    void aSaleWhosePushTimedOutIsAdoptedAndNeverStoredTwice()
    {
        addSeries(QStringLiteral("B001"), 41);
        const auto id = await(m_repo->createDocument(sale()));
        QVERIFY(id);
        // createDocument() gives the sale a UUID as its external id. It is the one identity both
        // sides share while the back office's own id is still unknown here.
        const QString externalId = row(QStringLiteral("documents"), *id).value("external_id").toString();
        QVERIFY(!QUuid::fromString(externalId).isNull());

        // The back office stores the sale but answers long after the
        // deadline. (The deadline leaves a busy machine time to deliver the
        // request; the double serves it in this test's own thread.)
        m_provider->setRequestTimeout(3s);
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"), 60000);
        // The limit of 3 s passes long before the 60 s answer, so this push reports a failure and
        // the sale stays PENDING_CREATE, although the back office has stored it or is about to.
        const QString report = failureOf(m_repo->syncLocalChanges());
        QVERIFY(report.contains(QStringLiteral("no se enviaron")));
        QCOMPARE(row(QStringLiteral("documents"), *id).value("sync_status").toString(),
                 QStringLiteral("PENDING_CREATE"));
        // Waits for the record instead of checking at once, since the double may process the
        // request only after the client has given up on it.
        QTRY_COMPARE_WITH_TIMEOUT(m_double->records(QStringLiteral("documents")).size(), 1, 10000);
        const QVariantMap remote = m_double->records(QStringLiteral("documents")).first();
        QCOMPARE(remote.value("external_id").toString(), externalId);

        // Removes the delay and gives the provider a normal limit again; otherwise the pull and
        // the second push would time out too.
        m_double->resetSwitches();
        m_provider->setRequestTimeout(30s);
        // A shop that has pulled before: its mark is older than the sale.
        markDocumentsPulledUntil(*DateTime::parseIso(QStringLiteral("2024-01-01T00:00:00Z")));
        await(m_repo->syncRemoteItems());
        // Still a single row: the pulled record was recognised as the pending sale and only lent
        // it its remote id, where a missed match would have added a second copy.
        QCOMPARE(rows(QStringLiteral("documents")).size(), 1);
        QCOMPARE(row(QStringLiteral("documents"), *id).value("remote_id").toLongLong(),
                 remote.value("id").toLongLong());

        m_double->clearRequests();
        await(m_repo->syncLocalChanges());
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(posts.size(), 1);
        // The id learned through the pull is sent along, so the back office updates the record it
        // has. That is why it still holds one record after two pushes of the same sale.
        QCOMPARE(posts[0].jsonObject().value("id").toLongLong(), remote.value("id").toLongLong());
        QCOMPARE(posts[0].jsonObject().value("external_id").toString(), externalId);
        QCOMPARE(m_double->records(QStringLiteral("documents")).size(), 1);
        QCOMPARE(rows(QStringLiteral("documents")).size(), 1);
        QCOMPARE(row(QStringLiteral("documents"), *id).value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    // Its creation reached the back office with the answer lost, then it
    // was annulled on a till: the next push finds it there and sends it with
    // that id, annulled, without submitting it.
    void aSaleAnnulledAfterItsCreationsAnswerWasLostStaysAnnulled()
    {
        Document made = sale();
        // createDocument() would have assigned an external id, but a sale stored directly has none
        // unless it is set here. Without it, the local row and the back office's record would have
        // no shared identity.
        made.externalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qint64 id = storeRaw(made);
        // Lets the double store the first creation and then lose the answer. The back office now
        // has the sale while the local row still has no remote id, as the next checks confirm.
        m_double->dropAfterStoring(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"), 1);
        QVERIFY(!failureOf(m_repo->syncLocalChanges()).isEmpty());
        QCOMPARE(m_double->records(QStringLiteral("documents")).size(), 1);
        const qint64 heldId = m_double->records(QStringLiteral("documents")).first().value("id").toLongLong();
        QVERIFY(row(QStringLiteral("documents"), id).value("remote_id").isNull());

        // As the shop server's update stores a till's annulment.
        auto annulled = m_local->getDocumentWithRelationsById(id);
        QVERIFY(annulled);
        annulled->stateTypeId = QStringLiteral("11");
        // The row is now marked as an update but has no remote id, so the push cannot tell from
        // local data alone that the back office already has it.
        annulled->syncStatus = QStringLiteral("PENDING_UPDATE");
        m_local->updateItem(*annulled, id);

        m_double->resetSwitches();
        m_double->clearRequests();
        await(m_repo->syncLocalChanges());

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(posts.size(), 1);
        // A single POST is sent and it already carries the id found in the back office, so the
        // record is annulled in place instead of being created a second time.
        QCOMPARE(posts[0].jsonObject().value("id").toLongLong(), heldId);
        QCOMPARE(posts[0].jsonObject().value("state_type_id").toString(), QStringLiteral("11"));
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents/send_xml/**")).isEmpty());
        QCOMPARE(m_double->records(QStringLiteral("documents")).size(), 1);
        QCOMPARE(m_double->records(QStringLiteral("documents")).first().value("state_type_id").toString(),
                 QStringLiteral("11"));
        const QVariantMap stored = row(QStringLiteral("documents"), id);
        QCOMPARE(stored.value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(stored.value("remote_id").toLongLong(), heldId);
    }

    void aPendingSaleIsAdoptedByItsNumberWhenTheBackOfficeLostItsExternalId()
    {
        Document local = sale();
        // Number 5 matches back-office record 40, which has no external id, and the series and
        // type agree too. With neither side holding an external id, the number is all that can
        // link them.
        local.number = 5;
        local.externalId.reset();
        const qint64 id = storeRaw(local);
        Document other = sale();
        other.number = 6;
        other.externalId = QStringLiteral("otro-dispositivo");
        const qint64 distinct = storeRaw(other);
        QVariantMap sameNumber = backOfficeDocument(40, "5", "2024-06-01T10:00:00.000");
        QVariantMap otherSale = backOfficeDocument(41, "6", "2024-06-01T10:00:00.000");
        // Record 41 shares number 6 with the second local sale, but both sides have an external id
        // and the two differ, so they must stay separate sales.
        otherSale.insert(QStringLiteral("external_id"), QStringLiteral("de-otra-venta"));
        m_double->seed(QStringLiteral("documents"), {sameNumber, otherSale});
        markDocumentsPulledUntil(*DateTime::parseIso(QStringLiteral("2024-01-01T00:00:00Z")));

        await(m_repo->syncRemoteItems());

        // Adoption fills in the remote id and leaves the status pending, so the local version
        // still goes up with the next push.
        QCOMPARE(row(QStringLiteral("documents"), id).value("remote_id").toLongLong(), 40);
        QCOMPARE(row(QStringLiteral("documents"), id).value("sync_status").toString(),
                 QStringLiteral("PENDING_CREATE"));
        // Two sales with distinct external ids are never merged on their number.
        QVERIFY(row(QStringLiteral("documents"), distinct).value("remote_id").isNull());
        // Three rows: the two local sales plus record 41, stored as a document of its own. Record
        // 40 added none because it was adopted.
        QCOMPARE(rows(QStringLiteral("documents")).size(), 3);
    }

    void anAnnulmentMadeWhileTheCreationIsOutReachesTheBackOffice()
    {
        const qint64 id = storeRaw(sale(QStringLiteral("80"), QStringLiteral("NV01")));
        // Annuls the sale when the first POST arrives, that is, after the creation was sent and
        // before its answer is handled. The double has already recorded the request when it
        // signals, so a count of 1 means the creation, and the second POST does not trigger it
        // again.
        connect(m_double, &BackofficeDouble::requestReceived, this,
                [this, id](const QString &method, const QString &path) {
                    if (method == QLatin1String("POST") && path.endsWith(QLatin1String("/documents"))
                        && m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")).size() == 1)
                        m_local->softDeleteItem(id);
                });

        await(m_repo->syncLocalChanges());

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        // One push sends both: the creation as it was, then the annulment made meanwhile. If the
        // creation's reply simply marked the row as synced, the annulment would be lost; the
        // single record shows that the second POST updated the first.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[1].jsonObject().value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(m_double->records(QStringLiteral("documents")).size(), 1);
        QCOMPARE(m_double->records(QStringLiteral("documents")).first().value("state_type_id").toString(),
                 QStringLiteral("11"));
        const QVariantMap stored = row(QStringLiteral("documents"), id);
        QCOMPARE(stored.value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    void aReplyWithOtherLinesLeavesTheStoredLinesAsTheyAre()
    {
        const qint64 id = storeRaw(sale());
        const auto before = rows(QStringLiteral("document_items"));
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"), [](const auto &) {
            // The reply has one line where the sale has two, so pairing by position is impossible.
            // The remote id 500 is still taken, and the lines stay exactly as they were. Type "80"
            // keeps a submission out of the picture.
            QVariantMap doc = backOfficeDocument(500, QStringLiteral("9"), QStringLiteral("2024-05-02T10:00:00.000"));
            doc.insert(QStringLiteral("document_type_id"), QStringLiteral("80"));
            return BackofficeDouble::Reply::ok(QVariantMap{{"success", true}, {"message", "ok"}, {"data", doc}});
        });
        await(m_repo->syncLocalChanges());
        QCOMPARE(row(QStringLiteral("documents"), id).value("remote_id").toLongLong(), 500);
        QCOMPARE(rows(QStringLiteral("document_items")), before);
        QVERIFY(logText().contains(QStringLiteral("Error: Cantidad diferente entre servidor (1) y local (2)")));
    }

    void aRefusedDocumentStaysPendingAndTheNextOneGoesThrough()
    {
        Document older = sale();
        older.createdAt = *DateTime::local(2024, 4, 1);
        const qint64 refused = storeRaw(sale());          // newest first: sent first
        const qint64 accepted = storeRaw(older);
        // The final 1 limits the refusal to the first POST, which carries the newer sale. The
        // older one, dated 1 April, comes next and must go through.
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"), 422,
                           QStringLiteral("Serie inválida"), 1);
        // The failure is raised only after the remaining documents have been tried, which is why
        // the second sale is already synced at this point.
        QVERIFY(failureOf(m_repo->syncLocalChanges()).contains(QStringLiteral("no se enviaron")));
        QCOMPARE(row(QStringLiteral("documents"), refused).value("sync_status").toString(),
                 QStringLiteral("PENDING_CREATE"));
        QCOMPARE(row(QStringLiteral("documents"), accepted).value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    void aFailingDocumentIsLoggedWithItsIdAndTheNextOneGoesThrough()
    {
        Document older = sale();
        older.createdAt = *DateTime::local(2024, 4, 1);
        const qint64 failing = storeRaw(sale());
        const qint64 accepted = storeRaw(older);
        // An accepted reply without any id cannot be written back.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"),
                             [this](const auto &request) {
                                 // The current request is already counted when the handler runs,
                                 // so 1 means the first POST. Its body is a creation without an
                                 // id, so echoing it gives a reply without an id as well.
                                 if (m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")).size() == 1) {
                                     QVariantMap doc = request.jsonObject();
                                     return BackofficeDouble::Reply::ok(QVariantMap{{"success", true}, {"data", doc}});
                                 }
                                 QVariantMap doc = request.jsonObject();
                                 // The second reply has an id and can be written back. Its type
                                 // "80" means no submission follows, so the outcome depends on the
                                 // creation alone.
                                 doc.insert("id", 900);
                                 doc.insert("document_type_id", "80");
                                 return BackofficeDouble::Reply::ok(QVariantMap{{"success", true}, {"data", doc}});
                             });
        QVERIFY(failureOf(m_repo->syncLocalChanges()).contains(QStringLiteral("no se enviaron")));
        QCOMPARE(row(QStringLiteral("documents"), failing).value("sync_status").toString(),
                 QStringLiteral("PENDING_CREATE"));
        // The log names the local id, the only one the failed document has.
        QVERIFY(logText().contains(QStringLiteral("Error al sincronizar documento ID %1: ").arg(failing)));
        QCOMPARE(row(QStringLiteral("documents"), accepted).value("remote_id").toLongLong(), 900);
    }

    void changedBeforeItsCreationReachedTheBackOfficeIsCreatedFirst()
    {
        Document changed = sale(QStringLiteral("80"), QStringLiteral("NV01"));
        // Marked as an update but without a remote id, so there is nothing to update yet. The
        // missing id decides over the status: one POST without an id creates the document, and no
        // separate update follows.
        changed.syncStatus = QStringLiteral("PENDING_UPDATE");
        const qint64 id = storeRaw(changed);
        await(m_repo->syncLocalChanges());
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(posts.size(), 1);
        QVERIFY(!posts[0].jsonObject().contains(QStringLiteral("id")));
        const QVariantMap stored = row(QStringLiteral("documents"), id);
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
        QVERIFY(stored.value("remote_id").toLongLong() > 0);
    }

    void updatesAndAnnulmentsGoWithTheirBackOfficeId()
    {
        // Seeded with two lines each, the same number as sale() has, so the replies can be paired
        // with the local lines.
        m_double->seed(QStringLiteral("documents"), {backOfficeDocument(40, "5", "2024-05-01T10:00:00.000", 2),
                                                     backOfficeDocument(41, "6", "2024-05-01T10:00:00.000", 2)});
        Document updated = sale();
        updated.remoteId = 40;
        updated.syncStatus = QStringLiteral("PENDING_UPDATE");
        Document annulled = sale();
        annulled.remoteId = 41;
        annulled.stateTypeId = QStringLiteral("11");
        annulled.syncStatus = QStringLiteral("PENDING_DELETE");
        Document annulledLocally = sale();
        annulledLocally.stateTypeId = QStringLiteral("11");
        annulledLocally.syncStatus = QStringLiteral("PENDING_DELETE");
        const qint64 u = storeRaw(updated);
        const qint64 a = storeRaw(annulled);
        // Annulled with no remote id, so the back office has nothing to annul. It is not sent,
        // which leaves two POSTs for three pending rows, and it keeps its PENDING_DELETE status.
        const qint64 never = storeRaw(annulledLocally);

        await(m_repo->syncLocalChanges());

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].jsonObject().value("id").toLongLong(), 40);
        QCOMPARE(posts[1].jsonObject().value("id").toLongLong(), 41);
        QCOMPARE(posts[1].jsonObject().value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(posts[1].jsonObject().value("document_items").toList().size(), 2);
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents/send_xml/**")).isEmpty());
        QCOMPARE(row(QStringLiteral("documents"), u).value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(row(QStringLiteral("documents"), a).value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(row(QStringLiteral("documents"), a).value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(row(QStringLiteral("documents"), never).value("sync_status").toString(),
                 QStringLiteral("PENDING_DELETE"));
        // Annulling changes the document's state only. Its two lines remain in the database.
        QCOMPARE(rows(QStringLiteral("document_items"), QStringLiteral("document_id = ?"), {a}).size(), 2);
    }

    // ---- the pull -------------------------------------------------------------------

    void pullWindowStartsTwoCalendarMonthsBack_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        QTest::newRow("15 March") << QDate(2024, 3, 15) << QDate(2024, 1, 15);
        QTest::newRow("15 January") << QDate(2024, 1, 15) << QDate(2023, 11, 15);
        QTest::newRow("31 May") << QDate(2023, 5, 31) << QDate(2023, 3, 31);
        // Two months before 30 April is 30 February, which rolls forward by the days it exceeds:
        // with 28 days in February 2023 it becomes 2 March, and with 29 in 2024 it becomes 1
        // March. QDate::addMonths() would stop at the last day of February instead.
        QTest::newRow("30 April") << QDate(2023, 4, 30) << QDate(2023, 3, 2);
        QTest::newRow("30 April, leap year") << QDate(2024, 4, 30) << QDate(2024, 3, 1);
    }
    void pullWindowStartsTwoCalendarMonthsBack()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        // The time of 15:30 is there to be dropped: the window must begin at local midnight of its
        // first day.
        const DateTime now = *DateTime::local(today.year(), today.month(), today.day(), 15, 30);
        const QDateTime got = DocumentRepository::pullWindowStart(now).toQDateTime().toLocalTime();
        QCOMPARE(got.date(), start);
        QCOMPARE(got.time(), QTime(0, 0));
    }

    void firstPullAsksForTheWindowAndStoresWithoutNumberingOrStock()
    {
        const DateTime now = *DateTime::local(2024, 3, 15, 12, 0, 0);
        // A fixed clock makes the requested window predictable: from 15 March the start is 15
        // January at midnight, and the end is the current time itself. cleanup() restores the real
        // clock.
        DateTime::setClock([now] { return now; });
        addSeries(QStringLiteral("B001"), 10);
        // The pulled documents contain lines for item 101, the remote id of item 1. Their sales
        // were already counted where they were made, so the stock must still read 50 afterwards.
        addStock(1, 50);
        m_double->seed(QStringLiteral("documents"), {backOfficeDocument(40, "5", "2024-03-01T10:00:00.000", 2),
                                                     backOfficeDocument(41, "6", "2024-03-02T10:00:00.000")});
        await(m_repo->syncRemoteItems());

        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(gets.size(), 1);
        const QVariantMap q = gets[0].queryMap();
        QCOMPARE(q.value("column").toString(), QStringLiteral("number"));
        // The "value" parameter has to be present even though it is empty, so the check covers
        // both the key and its content.
        QVERIFY(q.contains("value") && q.value("value").toString().isEmpty());
        QCOMPARE(q.value("PageSize").toString(), QStringLiteral("10"));
        QCOMPARE(q.value("around").toString(), QStringLiteral("1"));
        QCOMPARE(DateTime::parseIso(q.value("date_start").toString()), DateTime::local(2024, 1, 15));
        QCOMPARE(DateTime::parseIso(q.value("date_end").toString()), std::optional<DateTime>(now));
        QVERIFY(!q.contains("last_sync_time"));

        const auto docs = rows(QStringLiteral("documents"));
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs[0].value("remote_id").toLongLong(), 40);
        QCOMPARE(docs[0].value("number").toLongLong(), 5);
        QCOMPARE(docs[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        const auto lines = rows(QStringLiteral("document_items"), QStringLiteral("document_id = ?"), {docs[0].value("id")});
        QCOMPARE(lines.size(), 2);
        // Line ids are the document id times ten plus the index, so the first line of document 40
        // is 400.
        QCOMPARE(lines[0].value("remote_id").toLongLong(), 400);
        QCOMPARE(stock(1), 50.0);
        QVERIFY(rows(QStringLiteral("cash_documents")).isEmpty());
        // The pulled documents keep their own numbers 5 and 6 and do not use up the series, whose
        // next number is still 10.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT correlative FROM series")).toLongLong(), 10);
        // The mark is the newest updated_at received, 2 March, and not the time of the pull, 15
        // March. The next pull can then ask for changes from the point actually reached.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("documents"));
        QVERIFY(mark && mark->isAtSameMomentAs(*DateTime::parseIso(QStringLiteral("2024-03-02T10:00:00.000"))));
    }

    void laterPullsAskForChangesSinceTheMarkElseForTheWindow()
    {
        const DateTime now = *DateTime::local(2024, 3, 15, 12, 0, 0);
        DateTime::setClock([now] { return now; });
        Document local = sale();
        local.remoteId = 40;
        local.syncStatus = QStringLiteral("SYNCED");
        // This local date of 10 March is a decoy: the first request must not use it as its
        // starting point, although it is the newest change in the database.
        local.updatedAt = *DateTime::local(2024, 3, 10, 9);
        storeRaw(local);

        await(m_repo->syncRemoteItems());
        InstallationSettings::instance()->setSyncMark(QStringLiteral("documents"),
                                                      *DateTime::parseIso(QStringLiteral("2024-03-12T08:00:00Z")));
        await(m_repo->syncRemoteItems());
        // Passing true asks for the whole window again even though a mark exists, so the third
        // request looks like the first.
        await(m_repo->syncRemoteItems(true));

        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents"));
        QCOMPARE(gets.size(), 3);
        // Without a mark the first fill's window, never the newest local
        // updated_at (a local sale or annulment stamps it).
        QVERIFY(!gets[0].hasQuery("last_sync_time"));
        QCOMPARE(DateTime::parseIso(gets[0].queryValue("date_start")), DateTime::local(2024, 1, 15));
        QVERIFY(gets[0].hasQuery("date_end"));
        QCOMPARE(DateTime::parseIso(gets[1].queryValue("last_sync_time")),
                 DateTime::parseIso(QStringLiteral("2024-03-12T08:00:00Z")));
        QVERIFY(!gets[2].hasQuery("last_sync_time"));
        QCOMPARE(DateTime::parseIso(gets[2].queryValue("date_start")), DateTime::local(2024, 1, 15));
        QVERIFY(gets[2].hasQuery("date_end"));
    }

    void matchedDocumentKeepsItsLocalIdCustomerAndLines()
    {
        Document local = sale();
        local.remoteId = 40;
        local.syncStatus = QStringLiteral("SYNCED");
        const qint64 id = storeRaw(local);
        const auto linesBefore = rows(QStringLiteral("document_items"));
        // The record has the same remote id as the local sale but only one line against its two,
        // so the checks can tell a kept set of lines from a replaced one.
        m_double->seed(QStringLiteral("documents"), {backOfficeDocument(40, "5", "2024-06-01T10:00:00.000", 1)});
        markDocumentsPulledUntil(*DateTime::parseIso(QStringLiteral("2024-01-01T00:00:00Z")));

        await(m_repo->syncRemoteItems());

        const auto docs = rows(QStringLiteral("documents"));
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].value("id").toLongLong(), id);
        QCOMPARE(docs[0].value("customer_id").toLongLong(), 3);
        QCOMPARE(docs[0].value("customer_remote_id").toLongLong(), 33);
        // Fields that belong to the sale, such as the customer's name and the state, come from the
        // server, while the ids that tie the row to this database stay local.
        QCOMPARE(docs[0].value("customer").toString(), QStringLiteral("Cliente remoto"));
        QCOMPARE(docs[0].value("state_type_id").toString(), QStringLiteral("05"));
        // Its creation time stays the one it was stored with.
        const auto created = DateTime::parseIso(docs[0].value("created_at").toString());
        QVERIFY2(created && created->isAtSameMomentAs(kDocumentRepositoryMay1), qPrintable(docs[0].value("created_at").toString()));
        QCOMPARE(rows(QStringLiteral("document_items")), linesBefore);
    }

    void pullSkipsWhatItCannotStoreAndNeverOverwritesPendingChanges()
    {
        Document pending = sale();
        // Same remote id as the first record in the reply, so the pull does find a match, but the
        // row holds an annulment not yet sent, which the server's older state "05" must not undo.
        pending.remoteId = 40;
        pending.stateTypeId = QStringLiteral("11");
        pending.syncStatus = QStringLiteral("PENDING_DELETE");
        const qint64 id = storeRaw(pending);
        QVariantMap broken = backOfficeDocument(42, "7", "2024-06-03T10:00:00.000");
        // Text where a list of lines is expected makes this record unreadable, while the record
        // without any id below can be read but not matched. Each is logged and skipped in its own
        // way.
        broken.insert(QStringLiteral("document_items"), QStringLiteral("no es una lista"));
        QVariantMap noId = backOfficeDocument(43, "8", "2024-06-04T10:00:00.000");
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/documents"), [=](const auto &) {
            // Both keys are removed because either could serve as the server's id.
            QVariantMap anonymous = noId;
            anonymous.remove(QStringLiteral("id"));
            anonymous.remove(QStringLiteral("remote_id"));
            const QVariantList data{backOfficeDocument(40, "5", "2024-06-01T10:00:00.000"),
                                    backOfficeDocument(41, "6", "2024-06-02T10:00:00.000"), broken, anonymous,
                                    backOfficeDocument(44, "9", "2024-06-05T10:00:00.000")};
            return BackofficeDouble::Reply::ok(QVariantMap{
                {"success", true}, {"data", data}, {"meta", QVariantMap{{"totalCount", data.size()}}}});
        });

        await(m_repo->syncRemoteItems());

        const QVariantMap kept = row(QStringLiteral("documents"), id);
        QCOMPARE(kept.value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(kept.value("state_type_id").toString(), QStringLiteral("11"));
        const auto stored = rows(QStringLiteral("documents"), QStringLiteral("remote_id IN (41, 44)"));
        QCOMPARE(stored.size(), 2);
        // Three rows are left: the pending one and records 41 and 44. Record 44 comes after the
        // two that were skipped, so a bad record does not end the pull.
        QCOMPARE(rows(QStringLiteral("documents")).size(), 3);
        QVERIFY(logText().contains(QStringLiteral("Documento recibido sin id del servidor")));
        QVERIFY(logText().contains(QStringLiteral("Error leyendo documento recibido del servidor: ")));
        // The mark stays before the oldest record left behind (the pending one).
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("documents"));
        QVERIFY(mark);
        // Although record 44 of 5 June was stored, the mark stays before 1 June. Otherwise the
        // next pull would ask only for later changes and never see the skipped records again.
        QVERIFY(*mark < *DateTime::parseIso(QStringLiteral("2024-06-01T10:00:00.000")));
    }

    // ---- PDF and printing on the shop server ---------------------------------------

    void clientModePdfAndPrintSendTheDocumentWithoutCompanyCredentials()
    {
        switchToClientMode();
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("documents/generate-pdf"), [](const auto &) {
            return BackofficeDouble::Reply::bytes(QByteArrayLiteral("%PDF-1.4 x"), "application/pdf");
        });
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("documents/print"), [](const auto &) {
            return BackofficeDouble::Reply::ok(QVariantMap{{"success", true}, {"data", "Impresión exitosa: B001-1"}});
        });
        Company company;
        company.name = QStringLiteral("Bodega");
        // Filled in so that their absence from the requests means something; with empty fields the
        // checks at the end could not fail.
        company.soapUsername = QStringLiteral("usuario-sol");
        company.soapPassword = QStringLiteral("clave-sol");
        Establishment establishment;
        establishment.description = QStringLiteral("Principal");
        Document document = sale();
        // The document is never stored, so it gets its id by hand to let the request body be
        // checked for it.
        document.id = 5;

        const auto pdf = await(m_repo->generatePdfOnLocalServer(company, document, establishment, QStringLiteral("TICKET")));
        QCOMPARE(pdf, std::optional<QByteArray>(QByteArrayLiteral("%PDF-1.4 x")));
        QVERIFY(await(m_repo->printOnLocalServer(company, document, establishment)));

        const auto pdfBody = m_double->requests(QStringLiteral("POST"), QStringLiteral("documents/generate-pdf"))[0].jsonObject();
        QCOMPARE(pdfBody.value("format").toString(), QStringLiteral("TICKET"));
        QCOMPARE(pdfBody.value("document").toMap().value("id").toLongLong(), 5);
        QCOMPARE(pdfBody.value("company").toMap().value("name").toString(), QStringLiteral("Bodega"));
        QCOMPARE(pdfBody.value("establishment").toMap().value("description").toString(), QStringLiteral("Principal"));
        const auto printBody = m_double->requests(QStringLiteral("POST"), QStringLiteral("documents/print"))[0].jsonObject();
        // Printing sends no format, whereas the PDF request names the one it wants.
        QVERIFY(!printBody.contains("format"));
        for (const QVariantMap &body : {pdfBody, printBody}) {
            // Turned back into text as a whole, so the password is found at whatever depth it
            // might appear, and its key is looked for as well as its value.
            const QString company = QString::fromUtf8(Json::encode(body.value("company")));
            QVERIFY(!company.contains(QStringLiteral("clave-sol")));
            QVERIFY(!company.contains(QStringLiteral("soap_password")));
        }
    }
};

// Starts the tests on a QCoreApplication, which gives them an event loop without a display. The
// double answers in this same thread, so requests progress only while a test waits in that loop.
QTEST_GUILESS_MAIN(TestDocumentRepository)
#include "test_document_repository.moc"
