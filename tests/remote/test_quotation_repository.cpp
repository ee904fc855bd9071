// Quotations over a real SQLite file and the back-office double: the pull
// (window, changes since the mark, matching by back-office id), the push
// (creations, updates, annulments, the write-back of the reply) and the
// client-mode wire of the shop server.

#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "remote/quotation_repository.h"
#include "local/sql.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"

#include "core/installation_settings.h"
#include "core/preferences.h"

#include <QUuid>
#include <QTest>

using namespace std::chrono_literals;

using TestSupport::Failure;
using TestSupport::await;
using TestSupport::caught;
using TestSupport::logText;

namespace {

// "ok", or the failure with the kind of a back-office answer before it.
QString quotationRepositoryOutcome(QCoro::Task<void> task)
{
    return TestSupport::outcome(std::move(task), Failure::Named);
}

// Dereferences what DateTime::local() returns without checking it, so the arguments must form a
// date and hour that exist. The hour defaults to midnight, which is what the dates of issue below
// use.
DateTime quotationRepositoryAt(int year, int month, int day, int hour = 0)
{
    return *DateTime::local(year, month, day, hour);
}

// "Now" in every test: 20 May 2024, 10:00 in Lima.
const DateTime kNow = quotationRepositoryAt(2024, 5, 20, 10);

// Each line carries two product ids, the local one and the back office's, and they differ on
// purpose (5 and 905, 6 and 906), so a test can tell which of them ended up in a row or in a
// request. The total follows the quantity: a quantity of 2 gives 20.0.
QuotationItem quotationRepositoryLine(qint64 itemId, qint64 remoteItemId, double quantity)
{
    Item2 snapshot;
    snapshot.id = itemId;
    snapshot.itemId = itemId;
    snapshot.description = QStringLiteral("Producto %1").arg(itemId);
    snapshot.saleUnitPrice = 10.0;

    QuotationItem l;
    l.itemId = itemId;
    l.remoteItemId = remoteItemId;
    l.item = QVariant::fromValue(snapshot);
    l.quantity = quantity;
    l.affectationIgvTypeId = QStringLiteral("10");
    l.priceTypeId = QStringLiteral("01");
    l.unitPrice = 10.0;
    l.total = 10.0 * quantity;
    return l;
}

// With no remoteId the payment is one the back office has not numbered yet, as in a quotation made
// on this device. serverQuotation() passes an id so that the payment looks like one that was
// already stored there.
QuotationPayment quotationRepositoryPayment(double amount, std::optional<qint64> remoteId = {})
{
    QuotationPayment p;
    p.remoteId = remoteId;
    p.dateOfPayment = QStringLiteral("2024-05-01");
    p.paymentMethodTypeId = QStringLiteral("01");
    p.payment = amount;
    return p;
}

// A quotation as the screens make it: local customer 1 (back-office 300),
// two lines of local products 5 and 6 (back-office 905 and 906), two payments.
Quotation quotation(const QString &syncStatus = QStringLiteral("PENDING_CREATE"))
{
    Quotation q;
    q.userId = 1;
    q.establishmentId = 1;
    q.stateTypeId = QStringLiteral("01");
    q.prefix = QStringLiteral("COT1");
    q.number = QStringLiteral("12");
    q.dateOfIssue = quotationRepositoryAt(2024, 5, 10);
    q.timeOfIssue = QStringLiteral("10:00:00");
    q.customerId = 1;
    q.customerRemoteId = 300;
    q.customer = QStringLiteral("Cliente varios");
    q.currencyTypeId = QStringLiteral("PEN");
    q.paymentMethodTypeId = QStringLiteral("01");
    // Agrees with the children set below: lines of 10.0 and 20.0, and payments of 10.0 and 20.0.
    // Tests that need to recognise a local change write 99.0 over it.
    q.total = 30.0;
    q.createdAt = quotationRepositoryAt(2024, 5, 10, 9);
    q.updatedAt = quotationRepositoryAt(2024, 5, 10, 9);
    q.items = {quotationRepositoryLine(5, 905, 1), quotationRepositoryLine(6, 906, 2)};
    q.payments = {quotationRepositoryPayment(10.0), quotationRepositoryPayment(20.0)};
    q.syncStatus = syncStatus;
    return q;
}

// A quotation as the back office sends it: its ids under "id", the
// customer by its back-office id, children with their own ids.
QVariantMap serverQuotation(qint64 id, const DateTime &issued, const DateTime &updated, int payments = 2)
{
    // Built from the same quotation the screens make and turned into the wire form by
    // toMapForApi(), so the double sends the field names the application itself uses. Customer 300
    // and products 905 and 906 therefore come back under the back office's ids.
    Quotation q = quotation(QStringLiteral("SYNCED"));
    q.remoteId = id;
    q.dateOfIssue = issued;
    q.updatedAt = updated;
    // The number follows the id, so seeded quotations do not share number 12 with the local one. A
    // pull may adopt a pending quotation by its number, and equal numbers would trigger that match
    // in tests that are about something else.
    q.number = QString::number(id);
    for (int i = 0; i < q.items.size(); ++i)
        q.items[i].remoteId = id * 10 + i;
    q.payments.clear();
    for (int i = 0; i < payments; ++i)
        q.payments.append(quotationRepositoryPayment(10.0 * (i + 1), id * 100 + i));
    QVariantMap m = q.toMapForApi();
    // Set on the finished map so that both times hold the given moment whatever toMapForApi()
    // wrote. The sync mark is checked against this updated_at.
    m.insert(QStringLiteral("updated_at"), updated.toIsoString());
    m.insert(QStringLiteral("created_at"), updated.toIsoString());
    return m;
}

// Reads the tables with plain SQL on the shared connection, so the checks do not depend on the
// repository or data source being tested.
QList<QVariantMap> quotationRepositorySelect(const QString &sql, const QVariantList &args = {})
{
    return Sql::select(DatabaseHelper::instance().database(), sql, args);
}

// A missing row gives an empty map, because value(0) on an empty list returns a default one. Every
// column then reads as null, 0 or an empty string, so a null column alone does not prove that the
// row is there.
QVariantMap quotationRow(qint64 id)
{
    return quotationRepositorySelect(QStringLiteral("SELECT * FROM quotations WHERE id = ?"), {id}).value(0);
}

// Sorted so that a comparison does not depend on the order of the parameters in the URL. Names are
// not made unique: a parameter sent twice appears twice and breaks the comparison.
QStringList queryKeys(const BackofficeDouble::Request &request)
{
    QStringList keys;
    for (const auto &pair : request.query)
        keys << pair.first;
    keys.sort();
    return keys;
}

// The success, message and data wrapper of the replies. The data may be a whole record or a bare
// id, since the client has to cope with both, and success can be false whatever the HTTP status
// is.
BackofficeDouble::Reply envelope(const QVariant &data, bool success = true, const QString &message = QStringLiteral("ok"))
{
    return BackofficeDouble::Reply::ok(QVariantMap{{QStringLiteral("success"), success},
                                                   {QStringLiteral("message"), message},
                                                   {QStringLiteral("data"), data}});
}

} // namespace

// QtTest runs each private slot as a test and calls it once per row of the slot with the same name
// ending in _data. init() and cleanup() surround each of those runs, so no row sees the database,
// requests or sync mark variables built for the one before. A test usually stores or seeds
// quotations, awaits one repository call, then compares the SQL rows with the requests the double
// recorded.
class TestQuotationRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture and fetched again in each init(), so nothing here deletes it.
    BackofficeDouble *m_double = nullptr;
    // Shared with the repository, so a request timeout or base address that a test sets here also
    // applies to the calls m_repo makes.
    std::shared_ptr<QuotationApiProvider> m_provider;
    std::shared_ptr<QuotationLocalDataSource> m_store;
    std::unique_ptr<QuotationRepository> m_repo;

    // Turns the test into a client of a shop server, with the double playing that server. It
    // replaces m_repo, so it must be called before a stream is taken; a stream taken earlier
    // belongs to the discarded repository.
    void useClientMode()
    {
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        // The null store is what leaves the new repository without a local database to use.
        // m_store still exists, but only the test can reach it.
        m_repo = std::make_unique<QuotationRepository>(m_provider, nullptr);
    }

    // Inserts past the repository on purpose: createQuotation() stores everything as
    // PENDING_CREATE, while the push and pull tests need rows that begin in other states or
    // already have a back-office id.
    qint64 storeLocal(const Quotation &q) { return m_store->insertItem(q); }

private slots:
    // The clock is fixed before anything else is built, so whatever reads the time sees kNow. If
    // the fixture does not start, QVERIFY leaves init() at once with the pointers below still
    // null, and QtTest does not run the test body.
    void init()
    {
        DateTime::setClock([] { return kNow; });
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_provider = std::make_shared<QuotationApiProvider>(m_double->apiUrl());
        m_store = std::make_shared<QuotationLocalDataSource>();
        m_repo = std::make_unique<QuotationRepository>(m_provider, m_store);
    }

    // Takes things down in the reverse order of init(): first the repository, which shares the
    // store and the provider, then those two, and last the fixture behind them. QtTest also calls
    // this after a failed test, so the fixed clock does not leak into the next one.
    void cleanup()
    {
        m_repo.reset();
        m_store.reset();
        m_provider.reset();
        m_fixture.reset();
        DateTime::resetClock();
    }

    // ---- the pull -----------------------------------------------------------------

    void pullWindowStartsTwoCalendarMonthsBack_data()
    {
        // Going back two months from 30 April lands on 30 February, and the surplus days roll into
        // March: one day over in 2024, with 29 days in February, gives 1 March, and two days over
        // in 2023 gives 2 March. The 15 January row crosses a year, and 31 March lands on 31
        // January, a day that exists. The hour is dropped in each row, so the window starts at
        // midnight.
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<DateTime>("start");
        QTest::newRow("30 April, leap year") << quotationRepositoryAt(2024, 4, 30, 15) << quotationRepositoryAt(2024, 3, 1);
        QTest::newRow("30 April") << quotationRepositoryAt(2023, 4, 30, 15) << quotationRepositoryAt(2023, 3, 2);
        QTest::newRow("15 January") << quotationRepositoryAt(2024, 1, 15, 8) << quotationRepositoryAt(2023, 11, 15);
        QTest::newRow("31 March") << quotationRepositoryAt(2024, 3, 31, 23) << quotationRepositoryAt(2024, 1, 31);
    }
    void pullWindowStartsTwoCalendarMonthsBack()
    {
        QFETCH(DateTime, now);
        QFETCH(DateTime, start);
        QCOMPARE(QuotationRepository::pullWindowStart(now), start);
    }

    // The three quotations separate date of issue from date of change. With the clock at 20 May
    // the window starts on 20 March: 41 and 42 fall inside it, while 43, issued on 1 February,
    // does not. 42 was issued before 41 but changed later, so the mark checked at the end must
    // come from its change on 3 May and not from the latest issue date.
    void firstPullAsksTheWindowAndStoresWhatItGets()
    {
        m_double->seed(QStringLiteral("quotations"),
                       {serverQuotation(41, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 2, 9)),
                        serverQuotation(42, quotationRepositoryAt(2024, 4, 1), quotationRepositoryAt(2024, 5, 3, 9)),
                        serverQuotation(43, quotationRepositoryAt(2024, 2, 1), quotationRepositoryAt(2024, 2, 1, 9))}); // before the window
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));

        const auto requests = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations"));
        // One request is enough because the result fits in a single page of 10.
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.first();
        QCOMPARE(r.queryValue(QStringLiteral("date_start")), quotationRepositoryAt(2024, 3, 20).toIsoString());
        QCOMPARE(r.queryValue(QStringLiteral("date_end")), kNow.toIsoString());
        QCOMPARE(r.queryValue(QStringLiteral("around")), QStringLiteral("1"));
        QCOMPARE(r.queryValue(QStringLiteral("PageSize")), QStringLiteral("10"));
        // The parameter has to be present and empty; leaving it out would fail the first half of
        // this check.
        QVERIFY(r.hasQuery(QStringLiteral("value")) && r.queryValue(QStringLiteral("value")).isEmpty());
        // There is no mark before the first pull, so the request names a window and no sync time.
        // Later pulls do the opposite.
        QVERIFY(!r.hasQuery(QStringLiteral("last_sync_time")));

        const auto stored = quotationRepositorySelect(QStringLiteral("SELECT * FROM quotations ORDER BY remote_id"));
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].value("remote_id").toLongLong(), 41);
        QCOMPARE(stored[1].value("remote_id").toLongLong(), 42);
        QCOMPARE(stored[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(stored[0].value("number").toString(), QStringLiteral("41")); // the back office's number stays
        QCOMPARE(stored[0].value("customer_remote_id").toLongLong(), 300);

        const qint64 local = stored[0].value("id").toLongLong();
        const auto lines = quotationRepositorySelect(QStringLiteral("SELECT * FROM quotation_items WHERE quotation_id = ? ORDER BY id"), {local});
        QCOMPARE(lines.size(), 2);
        // Line ids come from serverQuotation(): 41 * 10 + 0 = 410. The payments below follow 41 *
        // 100 + i, which gives 4100 and 4101.
        QCOMPARE(lines[0].value("remote_id").toLongLong(), 410);
        QCOMPARE(lines[1].value("remote_item_id").toLongLong(), 906);
        const auto payments = quotationRepositorySelect(QStringLiteral("SELECT * FROM quotation_payments WHERE quotation_id = ? ORDER BY id"), {local});
        QCOMPARE(payments.size(), 2);
        QCOMPARE(payments[0].value("remote_id").toLongLong(), 4100);
        QCOMPARE(payments[1].value("remote_id").toLongLong(), 4101);

        // The mark is the newest change received.
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("quotations")),
                 std::optional<DateTime>(quotationRepositoryAt(2024, 5, 3, 9).toUtc()));
    }

    // Follows one quotation through three pulls: the first stores it, the second brings a change
    // to it and a new quotation, and the third asks for the full window again. The row is found by
    // remote_id each time, so its local id, its customer link and the ids of its payment rows have
    // to survive.
    void laterPullsMatchByBackOfficeIdWithoutDuplicating()
    {
        m_double->seed(QStringLiteral("quotations"), {serverQuotation(41, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 2, 9))});
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        const qint64 local = quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).value(0).value("id").toLongLong();
        // This device links the quotation to its own customer row.
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("UPDATE quotations SET customer_id = 7, customer_remote_id = 307 WHERE id = ?"), {local});
        const auto paymentIds = quotationRepositorySelect(QStringLiteral("SELECT id FROM quotation_payments ORDER BY id"));

        // The back office changes it (a third payment) and adds another.
        m_double->seed(QStringLiteral("quotations"), {serverQuotation(41, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 4, 9), 3),
                                                       serverQuotation(44, quotationRepositoryAt(2024, 5, 4), quotationRepositoryAt(2024, 5, 4, 10))});
        // Forgets the first pull's request, so that first() below returns the one made by the
        // second pull.
        m_double->clearRequests();
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        auto r = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations")).first();
        // The mark left by the first pull, 2 May at 09:00, is sent back in UTC, the form in which
        // it is stored.
        QCOMPARE(r.queryValue(QStringLiteral("last_sync_time")), quotationRepositoryAt(2024, 5, 2, 9).toUtc().toIsoString());
        QVERIFY(!r.hasQuery(QStringLiteral("date_start")));

        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 2);
        const QVariantMap row = quotationRow(local);
        QCOMPARE(row.value("remote_id").toLongLong(), 41);
        // The double still sends customer 300. Values 7 and 307 show that a pull leaves the
        // customer link of a known row as this device set it.
        QCOMPARE(row.value("customer_id").toLongLong(), 7);
        QCOMPARE(row.value("customer_remote_id").toLongLong(), 307);
        const auto payments = quotationRepositorySelect(QStringLiteral("SELECT id, remote_id FROM quotation_payments WHERE quotation_id = ? "
                                                    "ORDER BY id"), {local});
        QCOMPARE(payments.size(), 3); // rewritten in place, one added
        QCOMPARE(payments[0].value("id"), paymentIds[0].value("id"));
        QCOMPARE(payments[1].value("id"), paymentIds[1].value("id"));
        QCOMPARE(payments[2].value("remote_id").toLongLong(), 4102);
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotation_items WHERE quotation_id = ?"), {local}).size(), 2);

        // A full pull asks for the window, no sync time, and still matches.
        m_double->clearRequests();
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems(true)), QStringLiteral("ok"));
        r = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations")).first();
        QVERIFY(r.hasQuery(QStringLiteral("date_start")));
        QVERIFY(!r.hasQuery(QStringLiteral("last_sync_time")));
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 2);
        // Three payments of quotation 41 and two of quotation 44. A pull that inserted the
        // children again instead of matching them would raise this count.
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotation_payments")).size(), 5);
    }

    void aQuotationThatCannotBeReadIsSkipped()
    {
        // The items field holds text where a list is expected, which makes this one quotation
        // unreadable. It has the oldest change of the three, 2 May, against 3 and 4 May for its
        // neighbours, so a mark taken from the quotations that were stored would pass over it and
        // it would not be asked for again.
        QVariantMap broken = serverQuotation(42, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 2, 9));
        broken.insert(QStringLiteral("items"), QStringLiteral("no es una lista"));
        m_double->seed(QStringLiteral("quotations"), {serverQuotation(41, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 3, 9)), broken,
                                                       serverQuotation(43, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 4, 9))});
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        // Quotation 43 comes after the broken one in the seed, so finding it stored shows that the
        // pull goes on instead of stopping at the failure.
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT remote_id FROM quotations ORDER BY remote_id")),
                 (QList<QVariantMap>{{{"remote_id", 41}}, {{"remote_id", 43}}}));
        QVERIFY(logText().contains(QStringLiteral("Error al leer cotización sincronizada (id remoto 42)")));
        // The next pull asks again from before the skipped quotation.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("quotations"));
        QVERIFY(mark && *mark < quotationRepositoryAt(2024, 5, 2, 9));
    }

    void failedPageStopsThePullQuietly()
    {
        // A row that is already stored gives the list something to show, so the test can tell a
        // list that still works from one that received the error.
        storeLocal(quotation(QStringLiteral("SYNCED")));
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations"), 500,
                           QStringLiteral("caído"));
        auto stream = m_repo->getItemsStream(QuotationRepository::QuotationsContext);
        // A failed page is no error of the pull: it stops, stores nothing and
        // leaves the mark alone.
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("quotations")));
    }

    // ---- the push -----------------------------------------------------------------

    void creationIsSentAndTheReplyWrittenBackKeepingLocalRows()
    {
        // The push has to translate ids in both directions. Outward, local customer 1 and product
        // 6 become 300 and 906. Inward, the reply brings back-office ids for the quotation and its
        // children, which must be added to the existing rows without replacing the local ids
        // there.
        const qint64 local = storeLocal(quotation());
        const auto paymentsBefore = quotationRepositorySelect(QStringLiteral("SELECT id FROM quotation_payments ORDER BY id"));
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"));
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = posts.first().jsonObject();
        // The absence of an id is what marks the request as a creation. An update sends the
        // back-office id under this key.
        QVERIFY(!body.contains(QStringLiteral("id")));
        QCOMPARE(body.value("customer_id").toLongLong(), 300);
        QCOMPARE(body.value("items").toList().value(1).toMap().value("item_id").toLongLong(), 906);

        const qint64 remote = m_double->records(QStringLiteral("quotations")).first().value("id").toLongLong();
        const QVariantMap row = quotationRow(local);
        QCOMPARE(row.value("remote_id").toLongLong(), remote);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("SYNCED"));
        // The reply names customer 300, and copying it into customer_id would point the row at the
        // wrong local customer.
        QCOMPARE(row.value("customer_id").toLongLong(), 1);

        const auto payments = quotationRepositorySelect(QStringLiteral("SELECT id, remote_id FROM quotation_payments ORDER BY id"));
        QCOMPARE(payments.size(), 2);
        // The same row id before and after shows that the payment was updated in place and not
        // deleted and inserted again.
        QCOMPARE(payments[0].value("id"), paymentsBefore[0].value("id"));
        QVERIFY(payments[0].value("remote_id").toLongLong() > 0);
        const auto lines = quotationRepositorySelect(QStringLiteral("SELECT item_id, remote_item_id, remote_id FROM quotation_items ORDER BY id"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("item_id").toLongLong(), 5); // the local product, not the back office's
        QCOMPARE(lines[1].value("remote_item_id").toLongLong(), 906);
        QVERIFY(lines[0].value("remote_id").toLongLong() > 0);
    }

    // Here the creation is answered with the bare number 57 as its data. That is not enough to
    // fill in the children, so the provider fetches record 57 with a second request; the seed is
    // there to give that request something to return.
    void replyWithOnlyTheIdIsReadBack()
    {
        m_double->seed(QStringLiteral("quotations"), {serverQuotation(57, quotationRepositoryAt(2024, 5, 10), quotationRepositoryAt(2024, 5, 10, 9))});
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"),
                             [](const auto &) { return envelope(57); });
        const qint64 local = storeLocal(quotation());
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations/record/57")).size(), 1);
        QCOMPARE(quotationRow(local).value("remote_id").toLongLong(), 57);
        QCOMPARE(quotationRow(local).value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    // The reply has three payments and one line, while the stored quotation has two of each.
    // Children can only be paired when the counts agree, so neither group is touched, but the
    // quotation itself still takes id 60 and will not be created again.
    void replyWithOtherChildrenLeavesTheStoredOnes()
    {
        const qint64 local = storeLocal(quotation());
        const auto before = quotationRepositorySelect(QStringLiteral("SELECT * FROM quotation_payments ORDER BY id"));
        const auto linesBefore = quotationRepositorySelect(QStringLiteral("SELECT id FROM quotation_items ORDER BY id"));
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"), [](const auto &) {
            QVariantMap reply = serverQuotation(60, quotationRepositoryAt(2024, 5, 10), quotationRepositoryAt(2024, 5, 10, 9), 3);
            reply.insert(QStringLiteral("items"), QVariantList{reply.value("items").toList().first()});
            return envelope(reply);
        });
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));
        QCOMPARE(quotationRow(local).value("remote_id").toLongLong(), 60);
        // Compares whole payment rows, so even a back-office id written to one of them would show
        // up as a difference.
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT * FROM quotation_payments ORDER BY id")), before);
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotation_items ORDER BY id")), linesBefore);
        QVERIFY(logText().contains(QStringLiteral("Error: Cantidad diferente entre servidor (3) y local (2)")));
        QVERIFY(logText().contains(QStringLiteral("Error: Cantidad diferente entre servidor (1) y local (2)")));
    }

    // Covers four starting points, a change and an annulment, each with and without a back-office
    // id. Without an id the quotation must first be created, whatever its pending state says. That
    // makes three POSTs, two without an id and one for 57, and two DELETEs, one for 58 and one for
    // the id the annulled quotation has just received. Quotation 58 is annulled without any POST.
    void eachPendingStateReachesTheBackOfficeOnce()
    {
        m_double->seed(QStringLiteral("quotations"), {serverQuotation(57, quotationRepositoryAt(2024, 5, 10), quotationRepositoryAt(2024, 5, 10, 9)),
                                                       serverQuotation(58, quotationRepositoryAt(2024, 5, 10), quotationRepositoryAt(2024, 5, 10, 9))});
        const qint64 updatedUnknown = storeLocal(quotation(QStringLiteral("PENDING_UPDATE")));
        Quotation known = quotation(QStringLiteral("PENDING_UPDATE"));
        known.remoteId = 57;
        const qint64 updatedKnown = storeLocal(known);
        Quotation annulled = quotation(QStringLiteral("PENDING_DELETE"));
        annulled.remoteId = 58;
        annulled.stateTypeId = QStringLiteral("11");
        const qint64 annulledKnown = storeLocal(annulled);
        // The same object is stored again without its id, which gives an annulled quotation that
        // the back office has not seen.
        annulled.remoteId.reset();
        const qint64 annulledUnknown = storeLocal(annulled);

        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"));
        QCOMPARE(posts.size(), 3); // the known update, and two creations first
        QList<qint64> sentIds;
        for (const auto &post : posts)
            if (post.jsonObject().contains(QStringLiteral("id")))
                sentIds << post.jsonObject().value("id").toLongLong();
        QCOMPARE(sentIds, QList<qint64>{57});

        for (qint64 id : {updatedUnknown, updatedKnown, annulledKnown, annulledUnknown}) {
            const QVariantMap row = quotationRow(id);
            QCOMPARE(row.value("sync_status").toString(), QStringLiteral("SYNCED"));
            QVERIFY(row.value("remote_id").toLongLong() > 0);
        }
        QCOMPARE(quotationRow(annulledKnown).value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(quotationRow(annulledUnknown).value("state_type_id").toString(), QStringLiteral("11"));
        QStringList deleted;
        for (const auto &request : m_double->requests(QStringLiteral("DELETE"), QStringLiteral("synchronizations/quotations/*")))
            deleted << request.path;
        // Both lists are sorted because the order of the two annulments is not part of what is
        // checked.
        deleted.sort();
        QStringList expected{QStringLiteral("/api/synchronizations/quotations/58"),
                             QStringLiteral("/api/synchronizations/quotations/")
                                 + quotationRow(annulledUnknown).value("remote_id").toString()};
        expected.sort();
        QCOMPARE(deleted, expected);
        // Nothing is sent twice.
        m_double->clearRequests();
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));
        QCOMPARE(m_double->requests(QStringLiteral("*"), QStringLiteral("synchronizations/**")).size(), 0);
    }

    // A refused creation and a failed annulment in one push. Each row keeps its pending state,
    // which is what makes the next push try it again, and the first failure does not keep the
    // second quotation from being tried: the error at the end counts 2.
    void refusedUploadsKeepTheirState()
    {
        const qint64 created = storeLocal(quotation());
        Quotation annulled = quotation(QStringLiteral("PENDING_DELETE"));
        annulled.remoteId = 58;
        const qint64 annulledId = storeLocal(annulled);
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"), 422,
                           QStringLiteral("Serie inválida"));
        m_double->failPath(QStringLiteral("DELETE"), QStringLiteral("synchronizations/quotations/*"), 500,
                           QStringLiteral("caído"));
        // Both are reported once every quotation has been tried.
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("2 registro(s) de quotations no se enviaron al servidor"));
        QCOMPARE(quotationRow(created).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QVERIFY(quotationRow(created).value("remote_id").isNull());
        QCOMPARE(quotationRow(annulledId).value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QVERIFY(logText().contains(QStringLiteral("Fallo al crear cotización remota: Serie inválida")));
    }

    // ---- no quotation doubled, no local change lost -----------------------------

    void aQuotationWhosePushTimedOutIsAdoptedAndNeverStoredTwice()
    {
        // The external id has to exist as soon as the quotation is saved, before any push. When a
        // reply is lost it is the key both sides still share, so the later pull relies on it to
        // recognise the quotation as this device's own.
        const auto id = await(m_repo->createQuotation(quotation()));
        QVERIFY(id);
        const QString externalId = quotationRow(*id).value("external_id").toString();
        QVERIFY(!QUuid::fromString(externalId).isNull());

        // The back office stores the quotation but answers long after the
        // deadline. (The deadline leaves a busy machine time to deliver the
        // request; the double serves it in this test's own thread.)
        m_provider->setRequestTimeout(3s);
        // The answer is held for 60 seconds against a deadline of 3, so the push fails here
        // although the record does reach the double.
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"), 60000);
        QVERIFY(quotationRepositoryOutcome(m_repo->syncLocalChanges()).contains(QStringLiteral("no se enviaron")));
        QCOMPARE(quotationRow(*id).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        // The double may handle the request only after the push has given up, so this keeps the
        // event loop running for up to 10 seconds until the record appears.
        QTRY_COMPARE_WITH_TIMEOUT(m_double->records(QStringLiteral("quotations")).size(), 1, 10000);
        const QVariantMap remote = m_double->records(QStringLiteral("quotations")).first();
        QCOMPARE(remote.value("external_id").toString(), externalId);

        m_double->resetSwitches();
        m_provider->setRequestTimeout(30s);
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 1);
        // The pull found the local row by its external id and gave it the back-office id instead
        // of inserting a second row. The state stays PENDING_CREATE because the push has not been
        // confirmed to this device yet.
        QCOMPARE(quotationRow(*id).value("remote_id").toLongLong(), remote.value("id").toLongLong());
        QCOMPARE(quotationRow(*id).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        m_double->clearRequests();
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"));
        QCOMPARE(posts.size(), 1);
        // With the adopted id in the body the back office changes the record it already has.
        // Without it, this second push would create a duplicate.
        QCOMPARE(posts[0].jsonObject().value("id").toLongLong(), remote.value("id").toLongLong());
        QCOMPARE(posts[0].jsonObject().value("external_id").toString(), externalId);
        QCOMPARE(m_double->records(QStringLiteral("quotations")).size(), 1);
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 1);
        QCOMPARE(quotationRow(*id).value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    // Two pending quotations each meet a back-office one with the same number. The first has no
    // external id, so number 5 is enough and it adopts id 40. The second has an external id that
    // differs from the one received, so number 6 counts for nothing and the received quotation
    // becomes a row of its own. That gives three rows: the two local ones and number 41.
    void aPendingQuotationIsAdoptedByItsNumberOnlyWithoutAnotherExternalId()
    {
        Quotation lost = quotation();
        lost.number = QStringLiteral("5");
        lost.externalId.reset();
        const qint64 lostId = storeLocal(lost);
        // Clears the column directly, so the row has no external id whatever insertItem() stores
        // for a quotation that comes without one.
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("UPDATE quotations SET external_id = NULL WHERE id = ?"), {lostId});
        Quotation other = quotation();
        other.number = QStringLiteral("6");
        other.externalId = QStringLiteral("de-este-dispositivo");
        const qint64 otherId = storeLocal(other);

        QVariantMap sameNumber = serverQuotation(40, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 12, 9));
        sameNumber.insert(QStringLiteral("number"), QStringLiteral("5"));
        sameNumber.insert(QStringLiteral("external_id"), QStringLiteral("del-backoffice"));
        QVariantMap otherQuotation = serverQuotation(41, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 12, 9));
        otherQuotation.insert(QStringLiteral("number"), QStringLiteral("6"));
        otherQuotation.insert(QStringLiteral("external_id"), QStringLiteral("de-otra-cotizacion"));
        m_double->seed(QStringLiteral("quotations"), {sameNumber, otherQuotation});

        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));

        QCOMPARE(quotationRow(lostId).value("remote_id").toLongLong(), 40);
        QCOMPARE(quotationRow(lostId).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        // Two quotations with distinct external ids are never merged on their number.
        QVERIFY(quotationRow(otherId).value("remote_id").isNull());
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 3);
    }

    void aPendingQuotationIsNotOverwrittenByAPull_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("changed") << QStringLiteral("PENDING_UPDATE");
        QTest::newRow("annulled") << QStringLiteral("PENDING_DELETE");
    }
    void aPendingQuotationIsNotOverwrittenByAPull()
    {
        QFETCH(QString, state);
        Quotation local = quotation(state);
        local.remoteId = 41;
        // The back office's copy has a total of 30.0 and a later change date, so if the pull wrote
        // over the row this value would be lost.
        local.total = 99.0;
        const qint64 id = storeLocal(local);
        m_double->seed(QStringLiteral("quotations"), {serverQuotation(41, quotationRepositoryAt(2024, 5, 2), quotationRepositoryAt(2024, 5, 12, 9))});

        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));

        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 1);
        QCOMPARE(quotationRow(id).value("total").toDouble(), 99.0);
        QCOMPARE(quotationRow(id).value("sync_status").toString(), state);
        // Asked for again once the change has gone up.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("quotations"));
        // The received version was set aside, so the mark must stay below its change date of 12
        // May or not be set at all. A mark at or beyond that date would leave the version out of
        // later pulls.
        QVERIFY(!mark || *mark < quotationRepositoryAt(2024, 5, 12, 9));
    }

    void aChangeMadeWhileTheCreationIsOutReachesTheBackOffice_data()
    {
        QTest::addColumn<bool>("annul");
        QTest::newRow("annulled") << true;
        QTest::newRow("edited") << false;
    }
    void aChangeMadeWhileTheCreationIsOutReachesTheBackOffice()
    {
        QFETCH(bool, annul);
        const qint64 id = storeLocal(quotation());
        bool changed = false;
        // Runs when the double receives the creation, before the repository has its reply, and so
        // plays a user who acts at exactly that moment. The flag lets it act only once; otherwise
        // the second POST of the edited case would edit the quotation again. The path check leaves
        // out other requests.
        connect(m_double, &BackofficeDouble::requestReceived, this,
                [&, id](const QString &method, const QString &path) {
                    if (changed || method != QLatin1String("POST") || !path.endsWith(QLatin1String("/quotations")))
                        return;
                    changed = true;
                    if (annul) {
                        m_store->softDeleteItem(id);
                    } else {
                        // Reads the stored quotation again, so the edit starts from the present
                        // row with its children and changes only the total and the date. The 11:00
                        // is an hour after the fixed clock, which makes the edit newer than the
                        // version that was sent.
                        Quotation edited = *m_store->getQuotationWithRelationsById(id);
                        edited.total = 99.0;
                        edited.updatedAt = quotationRepositoryAt(2024, 5, 20, 11);
                        m_store->updateItem(edited, id);
                    }
                });

        // One push is enough for the annulment: after the creation is answered, the same push
        // finds the quotation annulled and sends the DELETE with the id just received.
        QVERIFY(quotationRepositoryOutcome(m_repo->syncLocalChanges()) == QStringLiteral("ok"));
        if (!annul) // an edit found after its pass goes with the next push
            QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));

        const QVariantMap row = quotationRow(id);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("SYNCED"));
        const qint64 remoteId = row.value("remote_id").toLongLong();
        QVERIFY(remoteId > 0);
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"));
        if (annul) {
            QCOMPARE(posts.size(), 1);
            QCOMPARE(row.value("state_type_id").toString(), QStringLiteral("11"));
            QCOMPARE(m_double->requests(QStringLiteral("DELETE"),
                                        QStringLiteral("synchronizations/quotations/%1").arg(remoteId)).size(),
                     1);
            // The quotation was created and then annulled on the back office, so no record of it
            // is left in the double.
            QCOMPARE(m_double->records(QStringLiteral("quotations")).size(), 0);
        } else {
            QCOMPARE(posts.size(), 2);
            // The second POST carries the id from the first reply, which makes it an update; the
            // record count of 1 below confirms that no second quotation was made.
            QCOMPARE(posts[1].jsonObject().value("id").toLongLong(), remoteId);
            QCOMPARE(row.value("total").toDouble(), 99.0);
            QCOMPARE(m_double->records(QStringLiteral("quotations")).size(), 1);
            QCOMPARE(m_double->record(QStringLiteral("quotations"), remoteId)->value("total").toDouble(), 99.0);
        }
    }

    void createOrUpdateReadsEachReplyShape_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // A number given as text is not accepted as an id. In the next row 999 is a proper id, but
        // the double has no such record to read back, and it ends in the same message.
        QTest::newRow("data is text") << QVariant(QVariantMap{{"success", true}, {"data", "57"}}) << false
                                      << QStringLiteral("Formato de datos no soportado en respuesta");
        QTest::newRow("id of nothing") << QVariant(QVariantMap{{"success", true}, {"data", 999}}) << false
                                       << QStringLiteral("Formato de datos no soportado en respuesta");
        QTest::newRow("not an object") << QVariant(QVariantList{1, 2}) << false
                                       << QStringLiteral("Respuesta inválida del servidor");
        QTest::newRow("refused") << QVariant(QVariantMap{{"success", false}, {"message", "Sin stock"}}) << false
                                 << QStringLiteral("Sin stock");
        QTest::newRow("refused quietly") << QVariant(QVariantMap{{"success", false}}) << false
                                         << QStringLiteral("Error desconocido");
        // The only row that succeeds. The reply brings no message, so the text expected here is
        // the client's own, just as "Error desconocido" is for a refusal without one.
        QTest::newRow("record") << QVariant(QVariantMap{{"success", true}, {"data", serverQuotation(8, kNow, kNow)}})
                                << true << QStringLiteral("Operación exitosa.");
    }
    void createOrUpdateReadsEachReplyShape()
    {
        QFETCH(QVariant, reply);
        QFETCH(bool, success);
        QFETCH(QString, message);
        // Each reply goes out with status 422, the successful one included. The result therefore
        // has to come from the body and its success field, not from the HTTP status.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations"),
                             [reply](const auto &) { return BackofficeDouble::Reply::ok(reply, 422); });
        const auto result = await(m_provider->createOrUpdateItem(quotation().toMapForApi()));
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        if (success)
            QCOMPARE(result.data.id, std::optional<qint64>(8));
    }

    // ---- local writes ---------------------------------------------------------------

    void updateKeepsACreationPendingUntilTheBackOfficeKnowsIt_data()
    {
        // -1: no back-office id.
        QTest::addColumn<qint64>("storedRemoteId");
        QTest::addColumn<qint64>("sentRemoteId");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("remoteId");
        // The new state depends on whether a usable back-office id is known. None, or an id of 0,
        // means the quotation has yet to be created there, so PENDING_CREATE. In the last row the
        // edited copy has lost the id while the stored row still has 57: the stored id wins, and
        // without that the quotation would be created a second time.
        QTest::newRow("never uploaded") << qint64(-1) << qint64(-1) << "PENDING_CREATE" << qint64(0);
        QTest::newRow("remote id 0") << qint64(-1) << qint64(0) << "PENDING_CREATE" << qint64(0);
        QTest::newRow("known") << qint64(57) << qint64(57) << "PENDING_UPDATE" << qint64(57);
        QTest::newRow("copy without the id") << qint64(57) << qint64(-1) << "PENDING_UPDATE" << qint64(57);
    }
    void updateKeepsACreationPendingUntilTheBackOfficeKnowsIt()
    {
        QFETCH(qint64, storedRemoteId);
        QFETCH(qint64, sentRemoteId);
        QFETCH(QString, state);
        QFETCH(qint64, remoteId);
        // Only negative values mean no id. Zero is passed on as a real value, so that the "remote
        // id 0" row differs from the "never uploaded" one.
        const auto optionalId = [](qint64 v) { return v < 0 ? std::optional<qint64>() : std::optional<qint64>(v); };
        // Starts as SYNCED, so whichever pending state is found afterwards was set by
        // updateQuotation().
        Quotation q = quotation(QStringLiteral("SYNCED"));
        q.remoteId = optionalId(storedRemoteId);
        const qint64 id = storeLocal(q);
        Quotation edited = *m_store->getQuotationWithRelationsById(id);
        edited.remoteId = optionalId(sentRemoteId);
        edited.total = 99.0;
        QCOMPARE(quotationRepositoryOutcome(m_repo->updateQuotation(edited)), QStringLiteral("ok"));
        QCOMPARE(quotationRow(id).value("sync_status").toString(), state);
        // A null column also reads as 0 here, so an expected 0 accepts both a missing id and a
        // stored zero.
        QCOMPARE(quotationRow(id).value("remote_id").toLongLong(), remoteId);
        QCOMPARE(quotationRow(id).value("total").toDouble(), 99.0);
    }

    // Goes through the repository's own create, update and delete with a list stream open. Each
    // write sets the state that the next push acts on, and the stream must have the new page by
    // the time the call is finished.
    void localWritesRefreshTheQuotationsList()
    {
        auto stream = m_repo->getItemsStream(QuotationRepository::QuotationsContext);
        Quotation unsaved = quotation();
        QCOMPARE(quotationRepositoryOutcome(m_repo->updateQuotation(unsaved)), QStringLiteral("ok")); // no local id: nothing written
        QCOMPARE(quotationRepositorySelect(QStringLiteral("SELECT id FROM quotations")).size(), 0);

        // Handed over as SYNCED on purpose: createQuotation() ignores that and stores
        // PENDING_CREATE, since a new quotation has still to be sent.
        const auto id = await(m_repo->createQuotation(quotation(QStringLiteral("SYNCED"))));
        QVERIFY(id);
        QCOMPARE(quotationRow(*id).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(stream->latest()->page->totalCount, 1);

        QCOMPARE(quotationRepositoryOutcome(m_repo->deleteQuotation(*id)), QStringLiteral("ok"));
        // Deleting keeps the row and marks it as annulled with state 11. The row has to stay until
        // the push has told the back office.
        QCOMPARE(quotationRow(*id).value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(quotationRow(*id).value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));

        // Whatever context a caller names, the quotations list is refreshed.
        int pages = 0;
        // A new listener is given the latest page at once, and this first event is part of the
        // count checked below.
        stream->listen([&pages](const auto &event) { pages += event.isError() ? 0 : 1; });
        QCOMPARE(quotationRepositoryOutcome(m_repo->refreshData(QStringLiteral("pos"))), QStringLiteral("ok"));
        QCOMPARE(pages, 2); // the replay, then the refresh
        QVERIFY(!m_repo->hasStream(QStringLiteral("pos")));
    }

    // ---- client mode ------------------------------------------------------------------

    void clientModeListSendsTheRouteParameters()
    {
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("quotations"), [](const auto &) {
            return BackofficeDouble::Reply::ok(QVariantMap{
                {"data", QVariantList{Quotation(quotation()).toMapForApiLocal()}},
                {"meta", QVariantMap{{"totalCount", 1}, {"pageSize", 20}, {"currentPage", 2}}}});
        });
        const QString ctx = QuotationRepository::QuotationsContext;
        // A range with a start and no end. The null end must be left out of the request, not sent
        // empty, and the list of keys below has a start_date but no end date.
        m_repo->setFilterForContext(QStringLiteral("date_of_issue"),
                                    QVariantMap{{"start", QStringLiteral("2024-05-01T00:00:00.000")}, {"end", QVariant()}},
                                    ctx);
        m_repo->setFilterForContext(QStringLiteral("state_type_id"), QStringLiteral("01"), ctx);
        m_repo->setFilterForContext(QStringLiteral("number"), QStringLiteral("12"), ctx);
        auto stream = m_repo->getItemsStream(ctx);
        QCOMPARE(quotationRepositoryOutcome(m_repo->refreshForQuotations(2)), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(stream->latest()->page->totalCount, 1);

        const auto page = await(m_repo->getPage(1, 20, ctx));
        QCOMPARE(page.data.size(), 1);

        const auto requests = m_double->requests(QStringLiteral("GET"), QStringLiteral("quotations"));
        // One request from the refresh of page 2 and one from getPage(); taking the stream sent
        // none.
        QCOMPARE(requests.size(), 2);
        const auto &r = requests.first();
        // The page size goes out under two names, pageSize and per_page, next to the three filters
        // and the page.
        QCOMPARE(queryKeys(r), (QStringList{"number", "page", "pageSize", "per_page", "start_date", "state_type_id"}));
        QCOMPARE(r.queryValue(QStringLiteral("start_date")), QStringLiteral("2024-05-01T00:00:00.000"));
        QCOMPARE(r.queryValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(r.queryValue(QStringLiteral("pageSize")), QStringLiteral("20"));
        QCOMPARE(requests[1].queryValue(QStringLiteral("page")), QStringLiteral("1"));
    }

    void clientModeWritesGoToTheShopServer()
    {
        useClientMode();
        // Plays the shop server: it returns what it was sent with id 9 added, unless the number is
        // "refuse". A refusal comes with status 500 and a message, and that message is the text
        // the caller must see.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("quotations"), [](const auto &request) {
            QVariantMap q = request.jsonObject();
            if (q.value("number").toString() == QLatin1String("refuse"))
                return BackofficeDouble::Reply::ok(QVariantMap{{"success", false},
                                                               {"message", "Error creando cotización: sin serie"},
                                                               {"data", ""}}, 500);
            q.insert(QStringLiteral("id"), 9);
            return envelope(q, true, QStringLiteral("Cotización procesada exitosamente."));
        });
        const auto id = await(m_repo->createQuotation(quotation()));
        QCOMPARE(id, std::optional<qint64>(9));
        const QVariantMap body = m_double->requests(QStringLiteral("POST"), QStringLiteral("quotations")).first().jsonObject();
        QVERIFY(body.contains(QStringLiteral("remote_id"))); // the shop server's form: both ids
        // The shop server gets the local customer id 1, where the back office gets 300.
        QCOMPARE(body.value("customer_id").toLongLong(), 1);

        Quotation refused = quotation();
        refused.number = QStringLiteral("refuse");
        // createQuotation() returns a value, so the helper for plain tasks does not fit; caught()
        // gives a pair whose second part is the text of the failure.
        QCOMPARE(QCoro::waitFor(caught(m_repo->createQuotation(refused), Failure::Named)).second,
                 QStringLiteral("ApiException: Error creando cotización: sin serie"));
        // updateQuotation() writes nothing for a quotation without a local id, so one is set to
        // make the request go out. It meets the same POST handler, and the number "refuse" still
        // brings the refusal.
        refused.id = 3;
        QCOMPARE(quotationRepositoryOutcome(m_repo->updateQuotation(refused)),
                 QStringLiteral("ApiException: Error creando cotización: sin serie"));

        m_double->setHandler(QStringLiteral("DELETE"), QStringLiteral("quotations/*"), [](const auto &) {
            return BackofficeDouble::Reply::ok(QVariantMap{{"success", false},
                                                           {"message", "Error eliminando cotización: bloqueada"},
                                                           {"data", ""}}, 500);
        });
        QCOMPARE(quotationRepositoryOutcome(m_repo->deleteQuotation(5)), QStringLiteral("ApiException: Error eliminando cotización: bloqueada"));
        // The path holds the id the caller gave, 5, and the request is made once even though it is
        // refused.
        QCOMPARE(m_double->requests(QStringLiteral("DELETE"), QStringLiteral("quotations/5")).size(), 1);
    }

    // Reading a quotation and rendering its PDF are both left to the shop server. The record
    // arrives in the wrapped form and is parsed with its lines, while the PDF arrives as raw bytes
    // that must be handed back unchanged.
    void clientModeReadsAndRendersOnTheShopServer()
    {
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("quotations/record/*"), [](const auto &) {
            Quotation q = quotation(QStringLiteral("SYNCED"));
            q.id = 5;
            return envelope(q.toMapForApiLocal(), true, QStringLiteral("Cotización encontrada"));
        });
        const auto found = await(m_repo->getQuotationWithRelationsById(5));
        QVERIFY(found);
        QCOMPARE(found->id, std::optional<qint64>(5));
        QCOMPARE(found->items.size(), 2);

        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("quotations/generate-pdf"), [](const auto &) {
            return BackofficeDouble::Reply::bytes("%PDF-1.4 cotización", "application/pdf");
        });
        const auto pdf = await(m_repo->generatePdfOnLocalServer(quotation(), Company{}, Establishment{},
                                                                QStringLiteral("TICKET")));
        QCOMPARE(pdf, std::optional<QByteArray>(QByteArray("%PDF-1.4 cotización")));
        const QVariantMap body =
            m_double->requests(QStringLiteral("POST"), QStringLiteral("quotations/generate-pdf")).first().jsonObject();
        // QVariantMap keeps its keys sorted, so they can be compared in alphabetical order
        // whatever order they were sent in.
        QCOMPARE(body.keys(), (QStringList{"company", "establishment", "format", "quotation"}));
        QCOMPARE(body.value("format").toString(), QStringLiteral("TICKET"));
        QCOMPARE(body.value("quotation").toMap().value("items").toList().size(), 2);

        // Without a local store the pull and the push only refresh the list.
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        QCOMPARE(quotationRepositoryOutcome(m_repo->syncLocalChanges()), QStringLiteral("ok"));
        QCOMPARE(m_double->requests(QStringLiteral("*"), QStringLiteral("synchronizations/**")).size(), 0);
    }
};

// Runs the tests on a QCoreApplication, which gives the event loop that the network calls and
// awaits need without requiring a display. The moc file is included below because the Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestQuotationRepository)
#include "test_quotation_repository.moc"
