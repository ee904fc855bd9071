// A client device (no database of its own) works the cashier's session
// through the shop server it signed in to: the open-session look-up, opening,
// closing, deleting, the list with its date ranges, the session report and
// the links between the session and the sales made on the device. The
// client's cash repositories run against the real routes over 127.0.0.1 and
// both sides are checked.

#include "await_task.h"
#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "client_mode_fixture.h"
#include "loopback_printer.h"
#include "remote/document_repository.h"

#include "core/container.h"
#include "local/cash_local_data_source.h"
#include "local/company_local_data_source.h"
#include "local/database_helper.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/company.h"
#include "models/serie.h"
#include "printing/printer_service.h"

#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::outcome;

namespace {

// The server runs inside this process, so rows read through this handle are the ones its routes
// wrote. The client's repositories in these tests are built without a local source, which is why a
// check made here shows the desktop's side of a call and not a copy kept by the device.
QSqlDatabase db()
{
    return DatabaseHelper::instance().database();
}

QVariant scalar(const QString &sql, const QVariantList &args = {})
{
    return Sql::scalar(db(), sql, args);
}

// An id without a row gives an empty map, whose values read as 0 or an empty text. A check for
// state 0 alone would therefore pass on a missing row, so the tests pair it with a non-empty
// sync_status or a non-zero amount.
QVariantMap cashRow(qint64 id)
{
    return Sql::selectOne(db(), QStringLiteral("SELECT * FROM cash WHERE id = ?"), {id}).value_or(QVariantMap());
}

// A session of `userId` opened on the given December day at 08:00 and, when
// `closedOn` is given, closed that day at 20:00.
Cash session(qint64 userId, int openedOn, std::optional<int> closedOn, const QString &reference)
{
    Cash c;
    c.userId = userId;
    // DateTime::local gives an optional that is dereferenced unchecked, so openedOn has to be a
    // real day of December, 1 to 31.
    c.dateOpening = *DateTime::local(2026, 12, openedOn, 8, 0);
    // The time of day is stored beside the date as seconds since midnight: 8 * 3600 = 28800 for
    // 08:00, matching the hour given to dateOpening.
    c.timeOpening = Cash::Duration(8 * 3600);
    if (closedOn) {
        c.dateClosed = *DateTime::local(2026, 12, *closedOn, 20, 0);
        c.timeClosed = Cash::Duration(20 * 3600);
    }
    // The session counts as open exactly when no closing day was given. The "open ones" and
    // "closed ones" filters depend on this flag, not on dateClosed.
    c.state = !closedOn;
    c.beginningBalance = 50.0;
    c.referenceNumber = reference;
    c.createdAt = c.dateOpening;
    c.updatedAt = c.dateOpening;
    return c;
}

// A sale of the signed-in administrator (back-office id 1) on F001.
Document sale(double total)
{
    // One line of quantity 1 and one payment both carry the full total, so the amounts agree:
    // sale(11.8) is 1 x 11.8, paid with 11.8. That lets the report and closing checks use plain
    // sums of the totals.
    Document d;
    d.userId = 1;
    d.establishmentId = 1;
    d.stateTypeId = QStringLiteral("01");
    d.documentTypeId = QStringLiteral("01");
    d.series = QStringLiteral("F001");
    d.customer = QStringLiteral("JUAN CLIENTE");
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.timeOfIssue = QStringLiteral("10:00:00");
    d.total = total;
    d.totalValue = total;
    DocumentItem line;
    // Refers to the items row with id 1, which the test inserts before it sells.
    line.itemId = 1;
    line.quantity = 1;
    line.unitPrice = total;
    line.total = total;
    line.affectationIgvTypeId = QStringLiteral("10");
    d.documentItems = {line};
    DocumentPayment cash;
    // The payment's method is the text id "01", the key of the payment_method_types row the test
    // adds. It is a separate field from the document's own numeric paymentMethodTypeId.
    cash.paymentMethodTypeId = QStringLiteral("01");
    cash.payment = total;
    cash.status = true;
    d.documentPayments = {cash};
    return d;
}

// Keeps the order of the given list, so a comparison also checks the sorting. A session without a
// reference appears as "?" instead of being dropped, which keeps the count honest.
QStringList references(const QList<Cash> &sessions)
{
    QStringList out;
    for (const Cash &c : sessions)
        out << c.referenceNumber.value_or(QStringLiteral("?"));
    return out;
}

} // namespace

// Each test, and each data row of a test, gets its own server, database and signed-in client from
// init(). Tests seed or inspect the desktop through cashes(), scalar() and cashRow(), act as the
// device through m_repo, and use m_requests to prove which route answered.
class TestClientModeCash : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;
    std::shared_ptr<Logger> m_log;
    // Shared with m_repo, so cleanup() has to drop both before the provider is really gone.
    std::shared_ptr<CashApiProvider> m_provider;
    std::unique_ptr<CashRepository> m_repo;
    QStringList m_requests; // "[LocalServer] METHOD path status ..." lines of the server

    // The desktop's own data source. Rows inserted through it skip the routes and leave no line in
    // m_requests. It is looked up on each call because init() builds a new fixture for the next
    // test.
    std::shared_ptr<CashLocalDataSource> cashes() { return Container::find<CashLocalDataSource>(); }

    // The client's open-session look-up, as the sale screen makes it.
    std::optional<Cash> openSessionOf(qint64 userId) { return await(m_repo->checkUserOpenCash(userId)); }

    // Searches the lines gathered since m_requests was last cleared, so a test clears the list
    // first when it wants to judge a single step.
    bool served(const QString &methodAndPath, int status) const
    {
        // The spaces after the path and after the status make the prefix match whole words. "GET
        // /api/cash" with 200 becomes "[LocalServer] GET /api/cash 200 ", which the line of "GET
        // /api/cash/1/open-cash" cannot start with.
        const QString line = QStringLiteral("[LocalServer] ") + methodAndPath + QLatin1Char(' ')
            + QString::number(status) + QLatin1Char(' ');
        return std::any_of(m_requests.cbegin(), m_requests.cend(), [&](const QString &l) { return l.startsWith(line); });
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
        // Attached after the sign-in, so the sign-in's own requests are not collected. The lambda
        // holds this, which outlives the server because cleanup() destroys the fixture first.
        f->service().routes().setRequestLogSink([this](const QString &line) { m_requests << line; });
        // The test object is the same for all tests, so lines left by the previous one would
        // otherwise satisfy served() or break a check for an empty list.
        m_requests.clear();

        m_log = std::make_shared<Logger>(f->root() + QStringLiteral("/client.log"));
        m_log->setConsoleEnabled(false);
        m_provider = f->clientProvider<CashApiProvider>(m_log);
        // The null second argument is the place of the local data source. Without one the
        // repository has to go through HTTP, which is what makes it a client device here.
        m_repo = std::make_unique<CashRepository>(m_provider, nullptr, nullptr, m_log);
    }

    void cleanup()
    {
        // The repository and its provider go before the fixture, whose server they talk to.
        m_repo.reset();
        m_provider.reset();
        f.reset();
    }

    void openSessionLookUp()
    {
        // Only CAJA-B fits user 1. Finding CAJA-A would mean the closed state was ignored, and
        // finding CAJA-C would mean the user was.
        cashes()->insertItem(session(1, 1, 2, QStringLiteral("CAJA-A")));
        const qint64 open = cashes()->insertItem(session(1, 10, std::nullopt, QStringLiteral("CAJA-B")));
        cashes()->insertItem(session(2, 15, std::nullopt, QStringLiteral("CAJA-C")));

        // A desktop without a cash repository has no open-session route: the
        // client asks the list for the user's open sessions instead.
        auto found = openSessionOf(1);
        QVERIFY(found);
        QCOMPARE(found->id, std::optional<qint64>(open));
        QCOMPARE(found->referenceNumber, std::optional<QString>(QStringLiteral("CAJA-B")));
        QVERIFY(found->state);
        // The 404 followed by the list's 200 proves the fallback path was taken, not just that the
        // right session came back.
        QVERIFY(served(QStringLiteral("GET /api/cash/1/open-cash"), 404));
        QVERIFY(served(QStringLiteral("GET /api/cash"), 200));
        // A user without sessions gets none, although open sessions of other users exist.
        QVERIFY(!openSessionOf(3));

        // With the desktop's cash repository the route answers on its own;
        // its session already lies in the desktop's database.
        auto backOffice = std::make_shared<CashApiProvider>(QStringLiteral("http://127.0.0.1:9/api/"), m_log);
        Container::put<CashRepository>(
            std::make_shared<CashRepository>(backOffice, cashes(), nullptr, m_log));
        // The first look-up already logged a 200 for the list. Without this clear the last check
        // of the test would fail on that old line.
        m_requests.clear();
        found = openSessionOf(1);
        QVERIFY(found);
        QCOMPARE(found->id, std::optional<qint64>(open));
        QCOMPARE(found->userId, qint64(1));
        QVERIFY(served(QStringLiteral("GET /api/cash/1/open-cash"), 200));
        QVERIFY(!served(QStringLiteral("GET /api/cash"), 200));
    }

    void openRefuseCloseAndDelete()
    {
        Cash opening;
        opening.userId = 1;
        opening.state = true;
        opening.beginningBalance = 50.0;
        opening.referenceNumber = QStringLiteral("CAJA-01");
        opening.dateOpening = DateTime::now();
        opening.timeOpening = Cash::currentTime();
        // The outcome carries only success or the failure text, so the new session's id is learnt
        // from the look-up that follows.
        QCOMPARE(outcome(m_repo->createCash(opening)), QStringLiteral("ok"));

        const auto open = openSessionOf(1);
        QVERIFY(open && open->id);
        const qint64 id = *open->id;
        QVariantMap row = cashRow(id);
        QCOMPARE(row.value("user_id").toLongLong(), 1);
        QCOMPARE(row.value("state").toInt(), 1);
        QCOMPARE(row.value("beginning_balance").toDouble(), 50.0);
        QCOMPARE(row.value("reference_number").toString(), QStringLiteral("CAJA-01"));
        // The opening set no sync status; the stored row is still marked as waiting for upload.
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        // A second opening of the same user is refused before anything is sent.
        const QString refused = outcome(m_repo->createCash(opening));
        QVERIFY2(refused.contains(QStringLiteral("CAJA-01")), qPrintable(refused));
        // The refusal left the table as it was: still one session.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM cash")).toInt(), 1);

        // Closing: the desktop works out the figures (no sales: income 0).
        Cash closing = *open;
        // The copy keeps the id and state true as read from the server. Only the sync status and
        // the closing date and time are changed, yet the stored row ends with state 0.
        closing.syncStatus = QStringLiteral("PENDING_CLOSED");
        closing.dateClosed = DateTime::now();
        closing.timeClosed = Cash::currentTime();
        QCOMPARE(outcome(m_repo->updateCash(closing)), QStringLiteral("ok"));
        row = cashRow(id);
        QCOMPARE(row.value("state").toInt(), 0);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_CLOSED"));
        QCOMPARE(row.value("income").toDouble(), 0.0);
        // Opening balance 50.0 plus income 0.0.
        QCOMPARE(row.value("final_balance").toDouble(), 50.0);
        QVERIFY(!row.value("date_closed").isNull());
        QVERIFY(!openSessionOf(1));

        // A new session may be opened now, and deleted.
        opening.referenceNumber = QStringLiteral("CAJA-02");
        QCOMPARE(outcome(m_repo->createCash(opening)), QStringLiteral("ok"));
        const auto second = openSessionOf(1);
        // The id must differ from the first session's, or the delete below would hit the session
        // that was just closed.
        QVERIFY(second && second->id && *second->id != id);
        QCOMPARE(outcome(m_repo->deleteCash(*second->id)), QStringLiteral("ok"));
        row = cashRow(*second->id);
        // The delete is soft: the row can still be read, now closed and marked for deletion.
        QCOMPARE(row.value("state").toInt(), 0);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(cashRow(id).value("sync_status").toString(), QStringLiteral("PENDING_CLOSED"));

        // An update the desktop refuses reaches the caller as a failure.
        Cash missing = closing;
        // Only two sessions were created, so no row has this id.
        missing.id = id + 100;
        QVERIFY(outcome(m_repo->updateCash(missing)) != QStringLiteral("ok"));
    }

    void listRangesGoUnderTheRouteNames_data()
    {
        // Each entry of filters becomes one filter of the cash context. An empty search means that
        // no search text is passed.
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected"); // highest id first

        QTest::newRow("everything") << QVariantMap() << QString() << QStringList{"CAJA-C", "CAJA-B", "CAJA-A"};
        // CAJA-A was opened on the 1st and falls before the range; the 10th and the 15th lie
        // inside.
        QTest::newRow("opening dates")
            << QVariantMap{{"date_opening", QVariantMap{{"start", "2026-12-05"}, {"end", "2026-12-31"}}}}
            << QString() << QStringList{"CAJA-C", "CAJA-B"};
        // The same filter with DateTime values in place of texts. The start is midnight of the
        // 1st, so CAJA-A, opened at 08:00 that day, is in, while CAJA-C of the 15th is past the
        // end.
        QTest::newRow("opening dates as date-times")
            << QVariantMap{{"date_opening",
                            QVariantMap{{"start", QVariant::fromValue(*DateTime::local(2026, 12, 1))},
                                        {"end", QVariant::fromValue(*DateTime::local(2026, 12, 12))}}}}
            << QString() << QStringList{"CAJA-B", "CAJA-A"};
        // A start of the 5th would drop CAJA-A if it were applied alone, so its presence shows
        // that the range works only with both ends.
        QTest::newRow("opening start alone narrows nothing")
            << QVariantMap{{"date_opening", QVariantMap{{"start", "2026-12-05"}, {"end", QVariant()}}}}
            << QString() << QStringList{"CAJA-C", "CAJA-B", "CAJA-A"};
        // CAJA-A closed on the 2nd. CAJA-B closed on the 10th, outside the range, and CAJA-C has
        // no closing date to match.
        QTest::newRow("closing dates")
            << QVariantMap{{"date_closed", QVariantMap{{"start", "2026-12-01"}, {"end", "2026-12-05"}}}}
            << QString() << QStringList{"CAJA-A"};
        QTest::newRow("open ones") << QVariantMap{{"state", true}} << QString() << QStringList{"CAJA-C"};
        QTest::newRow("closed ones") << QVariantMap{{"state", false}} << QString()
                                     << QStringList{"CAJA-B", "CAJA-A"};
        // Both conditions are needed: the range removes CAJA-A of user 1, and the user removes
        // CAJA-C, which lies in the range but belongs to user 2.
        QTest::newRow("user and opening dates")
            << QVariantMap{{"user_id", 1}, {"date_opening", QVariantMap{{"start", "2026-12-05"}, {"end", "2026-12-31"}}}}
            << QString() << QStringList{"CAJA-B"};
        // The lower-case text finds the upper-case reference, so the search ignores case.
        QTest::newRow("reference") << QVariantMap() << QStringLiteral("caja-b") << QStringList{"CAJA-B"};
    }

    void listRangesGoUnderTheRouteNames()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);

        // Inserted in the order A, B, C so that the ids rise, which gives the expected lists their
        // highest-id-first order.
        cashes()->insertItem(session(1, 1, 2, QStringLiteral("CAJA-A")));
        cashes()->insertItem(session(1, 10, 10, QStringLiteral("CAJA-B")));
        cashes()->insertItem(session(2, 15, std::nullopt, QStringLiteral("CAJA-C")));

        // The filters stay in the repository's context and serve both reads below. They do not
        // leak into the next data row, because init() makes a new repository for it.
        for (auto it = filters.cbegin(); it != filters.cend(); ++it)
            m_repo->setFilterForContext(it.key(), it.value(), CashRepository::CashContext);
        const std::optional<QString> query = search.isEmpty() ? std::nullopt : std::optional<QString>(search);

        // The cash screen's reload, delivered on its stream.
        auto stream = m_repo->cashsStreamForCash();
        QCOMPARE(outcome(m_repo->refreshForCashs(1, 10, query)), QStringLiteral("ok"));
        // The stream was taken before the refresh, and by the time the refresh ends it must
        // already hold a result.
        QVERIFY(stream->latest());
        QVERIFY2(!stream->latest()->isError(), qPrintable(stream->latest()->error));
        QCOMPARE(references(stream->latest()->page->data), expected);
        // At most three sessions match and the page holds ten, so the total equals the length of
        // the page.
        QCOMPARE(stream->latest()->page->totalCount, qint64(expected.size()));

        // A page read without the stream sends the same query.
        const auto page = await(m_repo->getPage(1, 10, CashRepository::CashContext, query));
        QCOMPARE(references(page.data), expected);
    }

    // Follows the money through one session: opened with 50.0, sales of 11.8 and 20.0 linked by
    // the desktop, a report over both, then one link dropped. The closing may count only the link
    // that is left, so income is 11.8 and the final balance 61.8.
    void salesAreLinkedToTheSessionReportedAndClosed()
    {
        // Establishment 1, document type "01" and number F001 are the same values sale() puts on
        // its documents, so the sales have a series to be issued on.
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("01");
        serie.number = QStringLiteral("F001");
        serie.correlative = 5;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        Company company;
        company.number = QStringLiteral("20123456789");
        company.name = QStringLiteral("BODEGA DEMO SAC");
        company.tradeName = QStringLiteral("Bodega Demo");
        Container::find<CompanyLocalDataSource>()->insertItem(company);
        Sql::insert(db(), QStringLiteral("payment_method_types"), {{"id", "01"}, {"description", "Efectivo"}});
        // The product the sales sell.
        Sql::exec(db(), QStringLiteral("INSERT INTO items (id, description, sale_unit_price, purchase_unit_price, "
                                       "created_at, updated_at) VALUES (1, 'GASEOSA 500ML', 5.9, 4.0, "
                                       "'2024-05-01T00:00:00.000', '2024-05-01T00:00:00.000')"));

        Cash opening;
        opening.userId = 1;
        opening.state = true;
        opening.beginningBalance = 50.0;
        opening.referenceNumber = QStringLiteral("CAJA-01");
        QCOMPARE(outcome(m_repo->createCash(opening)), QStringLiteral("ok"));

        // The payment screen's steps in client mode: the sale, the cashier's
        // session, the link (made by the desktop, none by the device), the push.
        auto documentProvider = f->clientProvider<DocumentApiProvider>(m_log);
        DocumentRepository documents(documentProvider, nullptr, nullptr, m_log);
        auto linkProvider = f->clientProvider<CashDocumentApiProvider>(m_log);
        CashDocumentRepository links(linkProvider, nullptr, nullptr, nullptr, m_log);

        // Ids in selling order: index 0 is the sale of 11.8, index 1 the sale of 20.0. The later
        // link checks rely on this.
        QList<qint64> sold;
        for (double total : {11.8, 20.0}) {
            const auto id = await(documents.createDocument(sale(total)));
            QVERIFY(id);
            sold << *id;
            const auto open = openSessionOf(1);
            QVERIFY(open && open->id);
            CashDocument link;
            link.cashId = *open->id;
            link.documentId = *id;
            link.syncStatus = QStringLiteral("PENDING_CREATE");
            // Drops the lines of the sale and the look-up, so that only requests caused by the
            // link itself can show up below.
            m_requests.clear();
            // An id of 0 means the device stored no link. The push then succeeds with nothing to
            // send, which the empty request list confirms.
            QCOMPARE(links.createItem(link), qint64(0));
            QCOMPARE(outcome(links.syncLocalChanges()), QStringLiteral("ok"));
            QVERIFY(m_requests.isEmpty());
        }
        const qint64 cashId = *openSessionOf(1)->id;
        // Polls instead of reading once, because the desktop's link need not be there the moment
        // the sale is answered. Each sale must end up linked to this session exactly once.
        for (qint64 id : sold)
            QTRY_COMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM cash_documents WHERE document_id = ? AND cash_id = ?"),
                                {id, cashId})
                             .toInt(),
                         1);
        // Two links over the whole table: the device's createItem calls added no second set.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM cash_documents")).toInt(), 2);

        // The report lists the session's sales.
        const CashReport report = await(m_repo->getCashReport(cashId, 1, 1));
        // The served session block carries the figures, not the ids.
        QVERIFY(report.cash.state);
        QCOMPARE(report.cash.beginningBalance, 50.0);
        QCOMPARE(report.company.name, QStringLiteral("BODEGA DEMO SAC"));
        QCOMPARE(report.seller, QStringLiteral("Ana Pérez"));
        QCOMPARE(report.documents.size(), 2);
        // 11.8 + 20.0 = 31.8, the payments alone; the opening balance of 50.0 is not part of it.
        QCOMPARE(report.totalCash(), 31.8);
        QCOMPARE(report.documents.first().series, QStringLiteral("F001"));

        // The second link is dropped on the desktop; the closing leaves it out.
        const qint64 secondLink =
            scalar(QStringLiteral("SELECT id FROM cash_documents WHERE document_id = ?"), {sold.at(1)}).toLongLong();
        // Goes straight to the server's route with the administrator's token, not through the
        // device's repository. The link row stays in the table, marked for deletion.
        QCOMPARE(f->del(QStringLiteral("/api/cash/cash-documents/%1").arg(secondLink), f->adminToken()).status, 200);

        Cash closing = *openSessionOf(1);
        closing.syncStatus = QStringLiteral("PENDING_CLOSED");
        closing.dateClosed = DateTime::now();
        closing.timeClosed = Cash::currentTime();
        QCOMPARE(outcome(m_repo->updateCash(closing)), QStringLiteral("ok"));
        const QVariantMap row = cashRow(cashId);
        QCOMPARE(row.value("state").toInt(), 0);
        QCOMPARE(row.value("income").toDouble(), 11.8);
        // 50.0 + 11.8 = 61.8. With the dropped link counted it would have been 81.8.
        QCOMPARE(row.value("final_balance").toDouble(), 61.8);
        // The closing kept both links as the desktop had them: the first still
        // to be uploaded, the second still dropped. (The session the device
        // read lists them without their sync state.)
        QVERIFY(!closing.cashDocuments.isEmpty());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM cash_documents WHERE cash_id = ?"), {cashId}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT sync_status FROM cash_documents WHERE document_id = ?"), {sold.at(0)})
                     .toString(),
                 QStringLiteral("PENDING_CREATE"));
        QCOMPARE(scalar(QStringLiteral("SELECT sync_status FROM cash_documents WHERE id = ?"), {secondLink}).toString(),
                 QStringLiteral("PENDING_DELETE"));

        // The report of a session the desktop does not have is a failure with its reason.
        const QString missing = outcome(m_repo->getCashReport(cashId + 100));
        QVERIFY2(missing.contains(QStringLiteral("Caja no encontrada con ID: %1").arg(cashId + 100)), qPrintable(missing));
    }

    // A till prints the report the shop server serves: every document listed
    // and counted, each amount in its own currency, and the documents the
    // session's sales leave out marked with their state.
    void servedReportRowsPrintOnTheDevice()
    {
        Company company;
        company.number = QStringLiteral("20123456789");
        company.name = QStringLiteral("BODEGA DEMO SAC");
        company.tradeName = QStringLiteral("Bodega Demo");
        Container::find<CompanyLocalDataSource>()->insertItem(company);
        // The state mark checked below, ANULADO, is the description of state 11 in capitals, so
        // these rows must exist before the report is served.
        Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO state_types (id, description) VALUES "
                                       "('01', 'Registrado'), ('05', 'Aceptado'), ('11', 'Anulado')"));
        Cash opening;
        opening.userId = 1;
        opening.state = true;
        opening.beginningBalance = 50.0;
        opening.referenceNumber = QStringLiteral("CAJA-01");
        QCOMPARE(outcome(m_repo->createCash(opening)), QStringLiteral("ok"));
        const qint64 cashId = *openSessionOf(1)->id;
        struct Stored {
            const char *state;
            const char *currency;
            double total;
        };
        int number = 0;
        // One ordinary sale in soles, one in dollars and one in the annulled state, which is
        // listed but not added to the sales. The rows are written straight into the tables, so no
        // sale route or automatic link takes part.
        for (const Stored &s : {Stored{"05", "PEN", 6.8}, Stored{"01", "USD", 10.0}, Stored{"11", "PEN", 9.5}}) {
            const qint64 id = Sql::insert(
                db(), QStringLiteral("documents"),
                {{"user_id", 1}, {"establishment_id", 1}, {"state_type_id", s.state}, {"document_type_id", "03"},
                 {"series", "B001"}, {"number", ++number}, {"date_of_issue", "2026-12-01T10:00:00.000Z"},
                 {"customer_id", 1}, {"customer", "JUAN CLIENTE"}, {"currency_type_id", s.currency},
                 {"exchange_rate_sale", QString::fromLatin1(s.currency) == "USD" ? QVariant(3.75) : QVariant()},
                 {"payment_method_type_id", 1}, {"total", s.total}});
            // The link is what places the document in the session's report, so it is written by
            // hand here.
            Sql::insert(db(), QStringLiteral("cash_documents"),
                        {{"cash_id", cashId}, {"document_id", id}, {"sync_status", "SYNCED"}});
        }

        const CashReport report = await(m_repo->getCashReport(cashId, 1, 1));
        QCOMPARE(report.documents.size(), 3);
        // 6.8 + 10.0 x 3.75 = 44.3. The dollar sale is converted at its own stored rate, and the
        // annulled 9.5 is left out although three documents are listed.
        QCOMPARE(report.totalSales(), 44.3);
        QCOMPARE(report.documents[1].stateTypeId, std::optional<QString>(QStringLiteral("01")));
        QCOMPARE(report.documents[1].amountText(), QStringLiteral("US$ 10.00"));
        QCOMPARE(report.documents[2].stateMark(), QStringLiteral("ANULADO"));

        LoopbackPrinter printer;
        // Must come before the port is read, since printer.port() is handed to the service as the
        // port to print to.
        QVERIFY(printer.listen());
        PrinterService service;
        service.setNetworkPort(printer.port());
        PrinterDevice device(QStringLiteral("Caja 1"), QStringLiteral("127.0.0.1"), QStringLiteral("network"));
        await(service.printCashReportQuick(device, report));
        // The bytes are complete only when the print connections have closed. Asking for at least
        // one connection keeps 0 == 0 from ending the wait before printing has begun.
        QTRY_VERIFY_WITH_TIMEOUT(printer.connections() >= 1 && printer.closedCount() == printer.connections(), 20000);
        const QByteArray bytes = printer.received();
        // The total is in soles after conversion, while each row keeps its own currency. The
        // annulled 9.50 is printed too, with its mark.
        for (const char *expected : {"TOTAL DOCUMENTOS:", "S/ 44.30", "S/ 6.80", "US$ 10.00", "S/ 9.50", "ANULADO"})
            QVERIFY2(bytes.contains(expected), expected);
        // The dollar sale must not appear under the soles sign as if 10.00 dollars were 10.00
        // soles.
        QVERIFY(!bytes.contains("S/ 10.00"));
    }
};

// Runs on a core application with an event loop but no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestClientModeCash)
#include "test_client_mode_cash.moc"
