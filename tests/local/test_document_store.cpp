/*
 * Checks how DocumentLocalDataSource stores, lists, reads, updates and voids sales, by running it
 * on a SQLite database and then looking at the tables with plain SQL. The free helpers build
 * records in memory, the member helpers put down the series, stock and cash session a new sale
 * depends on, and the tests then call the store. A new sale takes its number from the series,
 * lowers the stock and is linked to the user's open session, so a test that inserts one has to add
 * the series and the session first. Tests of lists, updates and voiding mostly skip that path and
 * place finished documents with storeRaw. Failure tests also compare the log text and check that
 * tables, stock and series stayed as they were.
 */
#include "local/bulk_rows.h"
#include "local/database_helper.h"
#include "local/document_local_data_source.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "core/json_codec.h"
#include "models/app_exception.h"
#include "models/cash_document.h"
#include "models/value_readers.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "raw_rows.h"
#include "store_fixture.h"

using TestSupport::storeRaw;

#include <sqlite3.h>

namespace {

// One fixed moment shared by the helpers, so that rows built in different places carry equal dates
// and no test depends on the day it runs.
const DateTime kMay1 = *DateTime::local(2024, 5, 1, 10, 0, 0);

// Cash sessions as (user id, open).
using DocumentStoreSessions = QList<std::pair<qint64, bool>>;

// Gives "B001-15" for series B001 and number 15. Tests compare these strings rather than whole
// documents, which keeps a wrong order or a missing row readable in the failure output.
QString label(const Document &d)
{
    return d.series + QLatin1Char('-') + QString::number(d.number);
}

// Keeps the order of the input, so comparing the result also checks the sorting done by the store.
QStringList labels(const QList<Document> &docs)
{
    QStringList out;
    for (const Document &d : docs)
        out << label(d);
    return out;
}

// A sale as the payment screen hands it over: new to the shop, waiting to be
// numbered, by user 7 in establishment 1, series B001.
Document sale()
{
    Document d;
    d.userId = 7;
    d.establishmentId = 1;
    d.stateTypeId = QStringLiteral("01");
    d.documentTypeId = QStringLiteral("03");
    d.series = QStringLiteral("B001");
    // A number no series in these tests hands out. Finding 999 in a stored row means the store
    // kept the number it was given, finding the series' correlative means it assigned one.
    d.number = 999;
    d.customerId = 0;
    d.customer = QStringLiteral("Ana Pérez");
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.timeOfIssue = QStringLiteral("10:00:00");
    d.dateOfIssue = kMay1;
    d.dateOfDue = kMay1;
    d.createdAt = kMay1;
    // This status on a record without a remote id is what makes insertItem take a number from the
    // series; with PENDING_UPDATE the 999 above is stored unchanged.
    d.syncStatus = QStringLiteral("PENDING_CREATE");
    return d;
}

// A line of `quantity` of item `itemId`; with `quantityUnit` the snapshot's
// sale unit holds that many base units.
DocumentItem line(qint64 itemId, double quantity, const std::optional<QString> &quantityUnit = std::nullopt)
{
    DocumentItem l;
    l.itemId = itemId;
    l.quantity = quantity;
    l.affectationIgvTypeId = QStringLiteral("10");
    l.unitPrice = 5.0;
    // Price is fixed at 5.0 per sale unit, so a quantity of 2 totals 10.0 whether or not that unit
    // is a box of 12.
    l.total = quantity * 5.0;
    l.syncStatus = QStringLiteral("PENDING_CREATE");
    Item2 snapshot;
    snapshot.id = itemId;
    snapshot.itemId = itemId;
    snapshot.description = QStringLiteral("Producto %1").arg(itemId);
    // Without a unit the snapshot has no presentation at all, and the store then takes the
    // quantity as base units: 3 sold lowers the stock by 3, while 2 with a unit of 12 lowers it by
    // 24.
    if (quantityUnit) {
        Presentation p;
        p.description = QStringLiteral("Caja");
        p.unitTypeId = QStringLiteral("BX");
        p.quantityUnit = *quantityUnit;
        snapshot.presentation = p;
    }
    // The line carries the snapshot as a typed object inside a QVariant. In the table it ends up
    // as JSON text, which the storing tests decode again.
    l.item = QVariant::fromValue(snapshot);
    return l;
}

// Inactive payments are stored like active ones. The difference shows on reading:
// getDocumentWithRelationsById leaves them out, while the list page and the read by sync status
// return them.
DocumentPayment payment(double amount, bool active = true)
{
    DocumentPayment p;
    p.paymentMethodTypeId = QStringLiteral("01");
    p.payment = amount;
    p.dateOfPayment = kMay1;
    p.status = active;
    p.syncStatus = QStringLiteral("PENDING_CREATE");
    return p;
}

// Every row inserted and every commit on one connection, in the order
// SQLite performs them.
class WriteTrace
{
public:
    // Qt's driver handle is a QVariant holding a sqlite3 pointer, so its data address is read as a
    // pointer to that pointer. The connection must be open, and it must be the one the store
    // writes on, because SQLite hooks belong to a single connection. A connection holds one hook
    // of each kind, so two traces on it at once would displace each other.
    explicit WriteTrace(QSqlDatabase db)
        : m_handle(*static_cast<sqlite3 *const *>(db.driver()->handle().constData()))
    {
        sqlite3_update_hook(m_handle, &WriteTrace::onWrite, this);
        sqlite3_commit_hook(m_handle, &WriteTrace::onCommit, this);
    }
    // The connection outlives the trace. Without removing the hooks SQLite would go on calling
    // them with the address of a destroyed object.
    ~WriteTrace()
    {
        sqlite3_update_hook(m_handle, nullptr, nullptr);
        sqlite3_commit_hook(m_handle, nullptr, nullptr);
    }
    // SQLite holds the address of this very object. A copy would not receive events, and its
    // destructor would take the hooks away from the original.
    WriteTrace(const WriteTrace &) = delete;
    WriteTrace &operator=(const WriteTrace &) = delete;

    QStringList events;

private:
    // SQLite calls this for inserts, updates and deletes alike. Only inserts are kept, so lowering
    // the stock or advancing the series leaves no entry in the events.
    static void onWrite(void *self, int op, const char *, const char *table, sqlite3_int64)
    {
        if (op == SQLITE_INSERT)
            static_cast<WriteTrace *>(self)->events << QString::fromUtf8(table);
    }
    static int onCommit(void *self)
    {
        static_cast<WriteTrace *>(self)->events << QStringLiteral("COMMIT");
        // Zero lets the commit go ahead; any other value would make SQLite turn it into a
        // rollback.
        return 0;
    }

    // Borrowed from the Qt driver, which opens and closes it.
    sqlite3 *m_handle;
};

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the test of the
// same name. Many checks count whole tables or expect the first id to be 1, so a test must start
// on empty tables and can't build on rows left by another.
class TestDocumentStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    // Shared with the fixture, whose logText() is where tests look for the messages the store
    // logged.
    std::shared_ptr<Logger> m_logger;
    // The timeout is a static setting of DatabaseHelper, not part of the fixture, so the value
    // found at the start is kept here for cleanup to put back.
    int m_busyTimeout = 0;

    // Asked for on each use instead of being kept in a member, because the store closes the
    // connection when it meets a lock and a kept handle would then refer to a closed one.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // Returns a new data source on each call. Two calls in one test share nothing but the database
    // and the logger, so what the second one sees must have been stored. Tests that make several
    // calls on one object keep it in a local variable.
    DocumentLocalDataSource store() { return DocumentLocalDataSource(DatabaseHelper::instance(), m_logger); }

    // Table and condition are pasted into the SQL text, since a table name can't be bound; pass
    // literals there and give values through args, one for each question mark. The default
    // condition counts the whole table.
    qint64 count(const QString &table, const QString &where = QStringLiteral("1=1"), const QVariantList &args = {})
    {
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where,
                           args)
            .toLongLong();
    }

    // The correlative is the next number to hand out, not the last one used: with 15 the next sale
    // becomes number 15 and the row then holds 16.
    qint64 addSeries(const QString &number, qint64 establishmentId, qint64 correlative,
                     const QString &documentTypeId = QStringLiteral("03"), qint64 remoteId = 0)
    {
        QVariantMap row{{"establishment_id", establishmentId}, {"document_type_id", documentTypeId},
                        {"number", number}, {"created_at", kMay1.toIsoString()},
                        {"updated_at", kMay1.toIsoString()}, {"correlative", correlative}, {"around", 1}};
        // Zero stands for a series without a remote id. The column is then left out of the insert
        // instead of being written as 0.
        if (remoteId)
            row.insert(QStringLiteral("remote_id"), remoteId);
        return Sql::insert(db(), QStringLiteral("series"), row);
    }
    // Looks up by number and establishment only. When two document types share both, the result is
    // ambiguous and the test has to query by type, as numberingFollowsTheDocumentType does.
    qint64 correlative(const QString &number, qint64 establishmentId)
    {
        return Sql::scalar(db(), QStringLiteral("SELECT correlative FROM series WHERE number = ? AND establishment_id = ?"),
                           {number, establishmentId})
            .toLongLong();
    }
    void addStock(qint64 itemId, qint64 warehouseId, double stock)
    {
        Sql::insert(db(), QStringLiteral("item_warehouse"),
                    {{"item_id", itemId}, {"warehouse_id", warehouseId}, {"stock", stock},
                     {"created_at", kMay1.toIsoString()}});
    }
    // Reads the stock of one item in one warehouse. In these tests the sales of establishment 1
    // draw on warehouse 1, so warehouse 2 serves as the control that must not change.
    QVariant stock(qint64 itemId, qint64 warehouseId)
    {
        return Sql::scalar(db(), QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ? AND warehouse_id = ?"),
                           {itemId, warehouseId});
    }
    // State 1 is an open session, 0 a closed one. The opening text is stored as given, which lets
    // a test plant a date that can't be parsed.
    qint64 addCash(qint64 userId, bool open, const QString &opening)
    {
        return Sql::insert(db(), QStringLiteral("cash"),
                           {{"user_id", userId}, {"date_opening", opening}, {"time_opening", "08:00:00"},
                            {"state", open ? 1 : 0}, {"sync_status", "SYNCED"}});
    }
    qint64 addPerson(const QString &name)
    {
        return Sql::insert(db(), QStringLiteral("persons"),
                           {{"identity_document_type_id", "1"}, {"number", "12345678"}, {"name", name},
                            {"created_at", kMay1.toIsoString()}});
    }
    // Builds a document that already has its number and state, for storing with storeRaw, which
    // needs neither a series nor a cash session. The day sets both the creation and the issue date
    // and thereby the place in a list; the due date stays at 1 May.
    Document listed(const QString &series, qint64 number, const QString &type, const QString &state,
                    const QString &customer, int day, const QString &sync = QStringLiteral("SYNCED"))
    {
        Document d = sale();
        d.series = series;
        d.number = number;
        d.documentTypeId = type;
        d.stateTypeId = state;
        d.customer = customer;
        d.createdAt = *DateTime::local(2024, 5, day, 10);
        d.dateOfIssue = d.createdAt;
        d.syncStatus = sync;
        return d;
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so the rows of one
    // table don't see each other's documents.
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
        m_busyTimeout = DatabaseHelper::busyTimeoutMs();
    }
    // Runs after failed tests too, so a lowered timeout can't leak into the next test.
    void cleanup()
    {
        DatabaseHelper::setBusyTimeoutMs(m_busyTimeout);
        m_fixture.reset();
    }

    // ---- storing a sale ----------------------------------------------------

    void saleIsStoredWholeInOneGo()
    {
        addSeries(QStringLiteral("B001"), 1, 15);
        addSeries(QStringLiteral("B001"), 2, 40); // same series, other establishment
        addStock(1, 1, 100);
        addStock(1, 2, 100);
        addStock(2, 1, 1);
        addCash(7, true, QStringLiteral("2024-04-30T08:00:00.000"));
        const qint64 newest = addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        // The two sessions added from here on opened later than the newest usable one, but this
        // one is closed and the next belongs to user 8. A choice by date alone would link the sale
        // to the wrong session.
        addCash(7, false, QStringLiteral("2024-05-02T08:00:00.000"));
        addCash(8, true, QStringLiteral("2024-05-03T08:00:00.000"));

        Document d = sale();
        d.id = 55; // a carried local id plays no part
        // Item 1 sells 2 boxes of 12, so 24 of its 100 base units leave and 76 remain. Item 2 has
        // 1 in stock and sells 3, ending at -2. Item 3 has no stock row.
        d.documentItems = {line(1, 2, QStringLiteral("12")), line(2, 3), line(3, 1)};
        d.documentPayments = {payment(20.0), payment(10.5)};

        const qint64 id = store().insertItem(d);
        QVERIFY(id > 0);
        QVERIFY(id != 55);

        // Numbered from the series of its own establishment, which advances.
        const auto header = Sql::selectOne(db(), QStringLiteral("SELECT * FROM documents WHERE id = ?"), {id});
        QVERIFY(header);
        QCOMPARE(header->value("number").toLongLong(), 15);
        QCOMPARE(header->value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(correlative(QStringLiteral("B001"), 1), 16);
        // The row with the same series text in establishment 2 must not move; only the one of
        // establishment 1 went from 15 to 16.
        QCOMPARE(correlative(QStringLiteral("B001"), 2), 40);

        // Lines and payments under the new id, the snapshot as JSON text.
        const auto lines = Sql::select(db(), QStringLiteral("SELECT * FROM document_items ORDER BY id"));
        QCOMPARE(lines.size(), 3);
        for (const auto &l : lines)
            QCOMPARE(l.value("document_id").toLongLong(), id);
        // Decoding the column as JSON shows that the snapshot was stored as text with snake_case
        // keys, and that the unit stayed the text "12" instead of becoming a number.
        const QVariantMap snapshot = Json::decode(lines[0].value("item").toString().toUtf8()).toMap();
        QCOMPARE(snapshot.value("presentation").toMap().value("quantity_unit").toString(), QStringLiteral("12"));
        QCOMPARE(count(QStringLiteral("document_payments"), QStringLiteral("document_id = ?"), {id}), 2);

        // Stock: 2 boxes of 12, 3 plain units (below zero allowed), an item
        // without a stock row creates none; other warehouses untouched.
        QCOMPARE(stock(1, 1).toDouble(), 76.0);
        QCOMPARE(stock(1, 2).toDouble(), 100.0);
        QCOMPARE(stock(2, 1).toDouble(), -2.0);
        QCOMPARE(count(QStringLiteral("item_warehouse"), QStringLiteral("item_id = 3")), 0);

        // Linked once to the user's newest open session.
        const auto links = Sql::select(db(), QStringLiteral("SELECT * FROM cash_documents"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0].value("cash_id").toLongLong(), newest);
        QCOMPARE(links[0].value("document_id").toLongLong(), id);
        QCOMPARE(links[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        // Read back as a caller sees it.
        const auto read = store().getDocumentWithRelationsById(id);
        QVERIFY(read);
        QCOMPARE(read->number, 15);
        QCOMPARE(read->documentItems.size(), 3);
        // Checked before the next line dereferences it, since a line may have no snapshot.
        QVERIFY(read->documentItems[0].snapshot());
        QCOMPARE(read->documentItems[0].snapshot()->presentation->quantityUnit, QStringLiteral("12"));
        QCOMPARE(read->documentPayments.size(), 2);
        QCOMPARE(read->documentPayments[1].payment, 10.5);
    }

    // The sale's rows go in through statements bound straight to SQLite:
    // each column must hold what the SQL module stores for the same record
    // (storage class and value), nulls, flags, numbers and dates included.
    void saleRowsAreThoseTheSqlModuleWrites()
    {
        addSeries(QStringLiteral("B001"), 1, 15);
        addStock(1, 1, 100);
        const qint64 cash = addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        Document d = sale();
        d.externalId = QStringLiteral("3f2a9c1e-0000-4000-8000-000000000001");
        d.totalIgv = 4.58;
        // Covers a null column, next to the zero discount set below: the two must stay apart in
        // the table.
        d.exchangeRateSale = std::nullopt;
        DocumentItem boxes = line(1, 2, QStringLiteral("12"));
        boxes.totalDiscount = 0.0;
        d.documentItems = {boxes, line(2, 3)};
        d.documentPayments = {payment(20.0), payment(10.5, false)};
        const qint64 id = store().insertItem(d);
        QVERIFY(id > 0);

        // Every column but the id, as SQLite holds it.
        const auto stored = [&](const QString &table, qint64 rowId) {
            // The column list comes from the table itself, so a column added to the schema later
            // is compared without a change here.
            QStringList columns;
            for (const QVariantMap &c : Sql::select(db(), QStringLiteral("PRAGMA table_info(") + table + ')'))
                columns << c.value("name").toString();
            // The two rows compared are separate rows of one table and can't share an id.
            columns.removeAll(QStringLiteral("id"));
            QStringList quoted;
            // Joins storage class and literal into one string: the integer 15 gives integer:15,
            // the text 15 gives text:'15' and a null gives null:NULL. Comparing the values alone
            // could hide a number stored as text. quote() returns text for a null as well, so the
            // joined string itself is not null.
            for (const QString &c : columns)
                quoted << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(c);
            return Sql::select(db(), QStringLiteral("SELECT ") + quoted.join(", ") + " FROM " + table + " WHERE id = ?",
                               {rowId})
                .value(0);
        };
        // Writes the same record through the SQL module and returns the new row's id for `stored`
        // to read. Dropping the id from the map lets SQLite assign one.
        const auto throughModule = [&](const QString &table, QVariantMap row) {
            row.remove(QStringLiteral("id"));
            return Sql::insert(db(), table, row, Sql::Conflict::Replace);
        };

        Document header = d;
        // `d` still holds 999, while the store numbered its row 15 from the series; without this
        // the number column would differ for a good reason.
        header.number = 15;
        QCOMPARE(stored("documents", id), stored("documents", throughModule("documents", header.toMapForDb())));
        const auto lines = Sql::select(db(), QStringLiteral("SELECT id FROM document_items WHERE document_id = ? ORDER BY id"), {id});
        QCOMPARE(lines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            DocumentItem l = d.documentItems[i];
            // The store fills in the document id while saving, so the line in memory doesn't have
            // it yet. The payments below need the same step.
            l.documentId = id;
            QCOMPARE(stored("document_items", lines[i].value("id").toLongLong()),
                     stored("document_items", throughModule("document_items", l.toMapForDb())));
        }
        const auto payments = Sql::select(db(), QStringLiteral("SELECT id FROM document_payments WHERE document_id = ? ORDER BY id"), {id});
        QCOMPARE(payments.size(), 2);
        for (int i = 0; i < 2; ++i) {
            DocumentPayment p = d.documentPayments[i];
            p.documentId = id;
            QCOMPARE(stored("document_payments", payments[i].value("id").toLongLong()),
                     stored("document_payments", throughModule("document_payments", p.toMapForDb())));
        }
        const auto link = Sql::selectOne(db(), QStringLiteral("SELECT id FROM cash_documents WHERE document_id = ?"), {id});
        QVERIFY(link);
        // Only the three values the store decides are set. The remaining fields keep the defaults
        // of CashDocument, so the store's link row has to match those too.
        CashDocument written;
        written.cashId = cash;
        written.documentId = id;
        written.syncStatus = QStringLiteral("PENDING_CREATE");
        QCOMPARE(stored("cash_documents", link->value("id").toLongLong()),
                 stored("cash_documents", throughModule("cash_documents", written.toMapForDb())));
    }

    // The sale reads its series and session through statements it keeps:
    // each value as the SQL module reads it (kind included), or no row.
    void keptReadGivesTheSqlModulesRow()
    {
        // The value columns have no declared type, so SQLite converts nothing and the row really
        // holds an integer, a real, a text, a blob and a null.
        Sql::exec(db(), QStringLiteral("CREATE TABLE probe (id INTEGER PRIMARY KEY, n, r, t, b, z)"));
        Sql::exec(db(), QStringLiteral("INSERT INTO probe (n, r, t, b, z) VALUES (-7, 2.5, 'ñandú', x'00ff', NULL)"));
        // The alias checks that a value is filed under the name given in the query, in addition to
        // the names that come from the star.
        const QString sql = QStringLiteral("SELECT *, t AS \"quoted\" FROM probe WHERE id = ?");
        const auto expected = Sql::selectOne(db(), sql, {1});
        QVERIFY(expected);
        BulkRows rows(db());
        for (int run = 0; run < 2; ++run) { // prepared, then kept
            const auto actual = rows.selectOne(sql, {1});
            QVERIFY(actual);
            QCOMPARE(actual->keys(), expected->keys());
            for (auto it = expected->cbegin(); it != expected->cend(); ++it) {
                // QVariant can treat numbers of different types as equal, so a value read as int
                // instead of qint64 would pass the comparison below. The type is therefore
                // compared on its own.
                QCOMPARE(actual->value(it.key()).metaType(), it.value().metaType());
                QCOMPARE(actual->value(it.key()), it.value());
            }
        }
        // The table has only row 1. A statement that was kept and still held its earlier result
        // would wrongly return that row here.
        QVERIFY(!rows.selectOne(sql, {2}));
    }

    void arrivingStateDecidesNumberStockAndLink_data()
    {
        QTest::addColumn<qint64>("remoteId");
        QTest::addColumn<QString>("syncStatus");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<double>("stockLeft");
        QTest::addColumn<qint64>("correlative");
        QTest::addColumn<qint64>("links");

        // The sale is 2 units of item 1, so 98 of 100 remain whenever the stock is touched.
        QTest::newRow("new, pending create") << qint64(0) << "PENDING_CREATE" << qint64(15) << 98.0 << qint64(16)
                                             << qint64(1);
        // Numbering and the other effects are separate: this sale keeps 999 and leaves the series
        // at 15, yet it still lowers the stock and gets its cash link.
        QTest::newRow("new, other state keeps its number")
            << qint64(0) << "PENDING_UPDATE" << qint64(999) << 98.0 << qint64(15) << qint64(1);
        // A copy with a remote id and status SYNCED is only stored: no new number, no stock
        // change, no link. The row sets both values together, so it doesn't tell which of them
        // decides.
        QTest::newRow("pulled copy") << qint64(500) << "SYNCED" << qint64(999) << 100.0 << qint64(15) << qint64(0);
    }
    void arrivingStateDecidesNumberStockAndLink()
    {
        QFETCH(qint64, remoteId);
        QFETCH(QString, syncStatus);
        addSeries(QStringLiteral("B001"), 1, 15);
        addStock(1, 1, 100);
        addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));

        Document d = sale();
        // For 0 the field stays unset, which is how a sale new to the shop looks; writing 0 into
        // it would be a different case.
        if (remoteId)
            d.remoteId = remoteId;
        d.syncStatus = syncStatus;
        d.documentItems = {line(1, 2)};
        const qint64 id = store().insertItem(d);

        QTEST(Sql::scalar(db(), QStringLiteral("SELECT number FROM documents WHERE id = ?"), {id}).toLongLong(),
              "number");
        QTEST(stock(1, 1).toDouble(), "stockLeft");
        QTEST(correlative(QStringLiteral("B001"), 1), "correlative");
        QTEST(count(QStringLiteral("cash_documents")), "links");
    }

    // The credit note series goes in first, so a lookup by number and establishment alone could
    // find its row and give the receipt number 5 instead of 15.
    void numberingFollowsTheDocumentType()
    {
        // "B001" is defined for credit notes (first) and for receipts.
        addSeries(QStringLiteral("B001"), 1, 5, QStringLiteral("07"));
        addSeries(QStringLiteral("B001"), 1, 15, QStringLiteral("03"));
        // Reads by document type because both rows have the same number and establishment, which
        // is all the shared helper filters on.
        const auto correlativeOf = [&](const QString &type) {
            return Sql::scalar(db(), QStringLiteral("SELECT correlative FROM series WHERE document_type_id = ?"), {type})
                .toLongLong();
        };
        addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));

        // The receipt takes 15 and moves its series to 16, and the note below takes 5 and moves
        // its own to 6, although both sales show B001.
        const qint64 receipt = store().insertItem(sale());
        Document note = sale();
        note.documentTypeId = QStringLiteral("07");
        const qint64 creditNote = store().insertItem(note);

        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT number FROM documents WHERE id = ?"), {receipt}).toLongLong(),
                 15);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT number FROM documents WHERE id = ?"), {creditNote})
                     .toLongLong(),
                 5);
        QCOMPARE(correlativeOf(QStringLiteral("03")), 16);
        QCOMPARE(correlativeOf(QStringLiteral("07")), 6);
    }

    void failingStepStoresNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no series for the establishment")
            << "series" << "No se encontró serie para number=B001, establishment_id=1";
        // The caller gets the same message as for a missing establishment: it names the number and
        // establishment but not the document type.
        QTest::newRow("the series text only for another document type")
            << "type" << "No se encontró serie para number=B001, establishment_id=1";
        QTest::newRow("a line the table refuses") << "line" << "";
        QTest::newRow("a payment the table refuses") << "payment" << "";
        QTest::newRow("header skipped by the conflict rule") << "header" << "No se pudo guardar el documento";
        QTest::newRow("an open session that cannot be read") << "session" << "";
    }
    // The failure name picks the one thing to break; the rest of the sale is valid. The cases fail
    // at different depths of insertItem, and each must leave the same untouched database.
    void failingStepStoresNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // Case "series" puts the row in establishment 2 and case "type" gives it document type 07,
        // so in both the lookup for the sale finds nothing.
        addSeries(QStringLiteral("B001"), failure == QLatin1String("series") ? 2 : 1, 15,
                  failure == QLatin1String("type") ? QStringLiteral("07") : QStringLiteral("03"));
        addStock(1, 1, 100);
        addStock(2, 1, 100);
        // The session in case "session" is open and belongs to user 7, but its opening date can't
        // be parsed. That stops the sale, unlike a link that can't be written, which is only
        // logged.
        addCash(7, true,
                failure == QLatin1String("session") ? QStringLiteral("no es fecha") : QStringLiteral("2024-05-01T08:00:00.000"));

        Document d = sale();
        // The broken line or payment is the second of two, so the header and at least one child
        // row are already written when the step fails. Only a rollback can bring the counts below
        // back to zero.
        d.documentItems = {line(1, 2, QStringLiteral("12")), line(2, 1)};
        d.documentPayments = {payment(10), payment(5)};
        if (failure == QLatin1String("line"))
            d.documentItems[1].affectationIgvTypeId = QString(); // NOT NULL column
        if (failure == QLatin1String("payment"))
            d.documentPayments[1].paymentMethodTypeId = QString(); // NOT NULL column
        if (failure == QLatin1String("header"))
            d.customer = QString(); // NOT NULL column: insert-or-ignore skips the row

        try {
            store().insertItem(d);
            QFAIL("the insert should have failed");
        } catch (const AppException &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }

        QCOMPARE(count(QStringLiteral("documents")), 0);
        QCOMPARE(count(QStringLiteral("document_items")), 0);
        QCOMPARE(count(QStringLiteral("document_payments")), 0);
        QCOMPARE(count(QStringLiteral("cash_documents")), 0);
        QCOMPARE(stock(1, 1).toDouble(), 100.0);
        QCOMPARE(stock(2, 1).toDouble(), 100.0);
        // Read without a filter because the one series row sits in another establishment or under
        // another type in some of the cases.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT correlative FROM series")).toLongLong(), 15);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando documento")));
    }

    // The rule behind the rows: a unit that can't be used leaves the quantity at 2. It is logged
    // only when the snapshot itself is malformed, by not being JSON or by a presentation that
    // isn't an object. A missing, null or non-numeric unit passes silently.
    void quantityInBaseUnits_data()
    {
        QTest::addColumn<QVariant>("snapshot");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("logged");
        // Builds the JSON text {"id":1,"presentation":{"quantity_unit":...}} around the given
        // unit, so text, number and null each keep their JSON type.
        const auto withUnit = [](const QVariant &unit) {
            return QVariant(Json::encodeToString(
                QVariantMap{{"id", 1}, {"presentation", QVariantMap{{"quantity_unit", unit}}}}));
        };
        QTest::newRow("no snapshot") << QVariant() << 2.0 << false;
        QTest::newRow("empty text") << QVariant(QString()) << 2.0 << false;
        // 2 sale units of 12 make 24 base units, and with 0.5 further down 2 make 1. The unit may
        // come as text or as a number with the same result.
        QTest::newRow("unit as text") << withUnit(QStringLiteral("12")) << 24.0 << false;
        QTest::newRow("unit as number") << withUnit(12) << 24.0 << false;
        QTest::newRow("fractional unit") << withUnit(QStringLiteral("0.5")) << 1.0 << false;
        QTest::newRow("unit not a number") << withUnit(QStringLiteral("docena")) << 2.0 << false;
        QTest::newRow("unit null") << withUnit(QVariant()) << 2.0 << false;
        QTest::newRow("no presentation") << QVariant(QStringLiteral("{\"id\":1}")) << 2.0 << false;
        QTest::newRow("presentation null") << QVariant(QStringLiteral("{\"presentation\":null}")) << 2.0 << false;
        QTest::newRow("presentation not an object") << QVariant(QStringLiteral("{\"presentation\":5}")) << 2.0 << true;
        QTest::newRow("not JSON") << QVariant(QStringLiteral("{caja")) << 2.0 << true;
    }
    // Calls the conversion directly with a quantity of 2, so no series, stock or session is
    // needed.
    void quantityInBaseUnits()
    {
        QFETCH(QVariant, snapshot);
        QFETCH(bool, logged);
        QTEST(store().quantityInBaseUnits(snapshot, 2.0), "expected");
        QCOMPARE(m_fixture->logText().contains(QStringLiteral("Error procesando presentation.quantity_unit del item JSON")), logged);
    }

    // A hundred sales of 0.05 from 10 leave exactly 5, and a stock stored
    // with binary dust before comes out exact from its next sale.
    void smallSalesLeaveAnExactStock()
    {
        addSeries(QStringLiteral("B001"), 1, 1);
        addStock(1, 1, 10);
        // Selling 1 from this by plain subtraction would leave about 3.999999999999983. The test
        // expects 4, so the store has to clean the result, not merely subtract with care.
        addStock(2, 1, 4.999999999999983);
        addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        // 0.05 has no exact binary form, so a hundred plain subtractions would pile up an error.
        // Each round is a full sale with its own number and its own read and write of the stock.
        for (int i = 0; i < 100; ++i) {
            Document d = sale();
            d.documentItems = {line(1, 0.05)};
            store().insertItem(d);
        }
        // Compared exactly: a fuzzy comparison takes the dust for 5.
        const auto exactly = [this](qint64 item, double expected) {
            const double stored = stock(item, 1).toDouble();
            // With 17 significant digits the failure message shows the leftover that a shorter
            // form would round away.
            QVERIFY2(stored == expected, qPrintable(QString::number(stored, 'g', 17)));
        };
        exactly(1, 5.0);

        Document d = sale();
        d.documentItems = {line(2, 1)};
        store().insertItem(d);
        exactly(2, 4.0);
    }

    // ---- cash link -------------------------------------------------------

    // ---- no sale outside an open cash session ------------------------------

    void newSaleNeedsAnOpenSessionOfItsUser_data()
    {
        QTest::addColumn<DocumentStoreSessions>("sessions"); // user, open
        QTest::addColumn<bool>("stored");
        QTest::newRow("no session at all") << DocumentStoreSessions{} << false;
        QTest::newRow("its session closed") << DocumentStoreSessions{{7, false}} << false;
        // User 7 has a closed session and user 8 an open one, so the check must match user and
        // state on the same row.
        QTest::newRow("only another user's open session")
            << DocumentStoreSessions{{7, false}, {8, true}} << false;
        // The other user's session is added first, so taking just any open session would be
        // noticed through the link.
        QTest::newRow("its own open session") << DocumentStoreSessions{{8, true}, {7, true}} << true;
    }
    void newSaleNeedsAnOpenSessionOfItsUser()
    {
        QFETCH(DocumentStoreSessions, sessions);
        QFETCH(bool, stored);
        addSeries(QStringLiteral("B001"), 1, 15);
        addStock(1, 1, 100);
        // Id of the session the link must point to. All sessions here open at the same time, so
        // the user and the state are what single it out.
        qint64 own = 0;
        for (const auto &[user, open] : sessions) {
            const qint64 id = addCash(user, open, QStringLiteral("2024-05-01T08:00:00.000"));
            if (user == 7 && open)
                own = id;
        }
        Document d = sale();
        d.externalId = QStringLiteral("3f2a9c1e-0000-4000-8000-000000000007");
        d.documentItems = {line(1, 2, QStringLiteral("12"))};
        d.documentPayments = {payment(10)};

        // Catches only NoOpenCashSessionException, so another error, such as a missing series,
        // doesn't count as the refusal. The store must then have left all four tables, the series
        // and the stock alone.
        if (!stored) {
            try {
                store().insertItem(d);
                QFAIL("the sale should have been refused");
            } catch (const NoOpenCashSessionException &e) {
                QCOMPARE(e.message(),
                         QStringLiteral("No hay una caja aperturada para este usuario. Aperture una caja para continuar."));
            }
            for (const char *table : {"documents", "document_items", "document_payments", "cash_documents"})
                QCOMPARE(count(QString::fromLatin1(table)), 0);
            QCOMPARE(correlative(QStringLiteral("B001"), 1), 15);
            QCOMPARE(stock(1, 1).toDouble(), 100.0);
            // An open transaction left behind would take in the writes of whatever runs next on
            // this connection, so the refusal has to end it.
            QCOMPARE(DatabaseHelper::instance().transactionDepth(), 0);
            QVERIFY(m_fixture->logText().contains(
                QStringLiteral("Venta rechazada: el usuario 7 no tiene una caja aperturada")));
            return;
        }
        const qint64 id = store().insertItem(d);
        QCOMPARE(correlative(QStringLiteral("B001"), 1), 16);
        QCOMPARE(stock(1, 1).toDouble(), 76.0);
        const auto links = Sql::select(db(), QStringLiteral("SELECT cash_id, document_id FROM cash_documents"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0].value("cash_id").toLongLong(), own);
        QCOMPARE(links[0].value("document_id").toLongLong(), id);
    }

    // A session closed after a sale refuses no write of a sale it holds: the
    // same sale sent again under its key, its update, its annulment, and a
    // copy pulled from the back office.
    void storedSalesAndPulledCopiesNeedNoSession()
    {
        addSeries(QStringLiteral("B001"), 1, 15);
        addStock(1, 1, 100);
        const qint64 cash = addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        Document d = sale();
        // The external id is the key by which the store recognises a sale sent twice. Without it
        // the second insert below would have nothing to match.
        d.externalId = QStringLiteral("3f2a9c1e-0000-4000-8000-000000000008");
        d.documentItems = {line(1, 2)};
        auto s = store();
        const qint64 id = s.insertItem(d);
        // Closed by direct SQL after the first insert, so from here on user 7 has no open session
        // and a new sale would be refused.
        Sql::exec(db(), QStringLiteral("UPDATE cash SET state = 0 WHERE id = ?"), {cash});

        // The repeat returns the first id and has no second effect: the series stays at 16 and the
        // stock at 98, not 17 and 96.
        QCOMPARE(s.insertItem(d), id);
        QCOMPARE(count(QStringLiteral("documents")), 1);
        QCOMPARE(correlative(QStringLiteral("B001"), 1), 16);
        QCOMPARE(stock(1, 1).toDouble(), 98.0);

        Document edit = *s.getDocumentWithRelationsById(id);
        edit.customer = QStringLiteral("Ana Nueva");
        edit.syncStatus = QStringLiteral("PENDING_UPDATE");
        QCOMPARE(s.updateItem(edit, id), 1);
        QCOMPARE(s.softDeleteItem(id), 1);

        Document pulled = sale();
        pulled.remoteId = 500;
        pulled.number = 40;
        pulled.syncStatus = QStringLiteral("SYNCED");
        pulled.documentItems = {line(1, 5)};
        const qint64 pulledId = s.insertItem(pulled);
        // The copy becomes a row of its own instead of being matched to the first sale.
        QVERIFY(pulledId > id);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT number FROM documents WHERE id = ?"), {pulledId}).toLongLong(),
                 40);
        // The copy sells 5 of item 1, yet 98 remain: a pulled sale doesn't lower the stock here,
        // and it doesn't add a cash link either.
        QCOMPARE(stock(1, 1).toDouble(), 98.0);
        QCOMPARE(count(QStringLiteral("cash_documents")), 1);
    }

    // Relies on the first document of an empty table getting id 1, since the link is planted
    // before the document exists. The comparison of the id with 1 guards that premise: with
    // another id the test would prove nothing.
    void existingLinkIsKept()
    {
        addSeries(QStringLiteral("B001"), 1, 1);
        addCash(7, true, QStringLiteral("2024-05-02T08:00:00.000"));
        // Another path linked the next document already: it stays linked once.
        Sql::insert(db(), QStringLiteral("cash_documents"),
                    {{"cash_id", 99}, {"document_id", 1}, {"sync_status", "SYNCED"}});
        const qint64 id = store().insertItem(sale());
        QCOMPARE(id, 1);
        const auto links = Sql::select(db(), QStringLiteral("SELECT cash_id FROM cash_documents WHERE document_id = ?"),
                                       {id});
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0].value("cash_id").toLongLong(), 99);
    }

    void saleAndCashLinkCommitTogether()
    {
        addSeries(QStringLiteral("B001"), 1, 1);
        addStock(1, 1, 10);
        const qint64 cash = addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        Document d = sale();
        d.documentItems = {line(1, 2)};
        d.documentPayments = {payment(10)};

        qint64 id = 0;
        QStringList events;
        {
            // The hooks go on the same connection the store uses. The block ends the trace right
            // after the sale, and the events are copied out before the object is gone.
            WriteTrace trace(db());
            id = store().insertItem(d);
            events = trace.events;
        }
        // One commit, and the link is written before it: whatever moment the
        // process dies at, the sale and its link are both stored or neither.
        QCOMPARE(events,
                 (QStringList{"documents", "document_items", "document_payments", "cash_documents", "COMMIT"}));
        const auto links = Sql::select(db(), QStringLiteral("SELECT cash_id FROM cash_documents WHERE document_id = ?"),
                                       {id});
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0].value("cash_id").toLongLong(), cash);
    }

    // By the time the link is written the sale may not be lost for it. The session is found and
    // the insert into the missing table fails, but the document, its line and the new correlative
    // are still committed.
    void failedCashLinkIsOnlyLogged()
    {
        addSeries(QStringLiteral("B001"), 1, 1);
        addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        Sql::exec(db(), QStringLiteral("DROP TABLE cash_documents"));

        Document d = sale();
        d.documentItems = {line(1, 1)};
        const qint64 id = store().insertItem(d);
        QVERIFY(id > 0);
        QCOMPARE(count(QStringLiteral("documents")), 1);
        QCOMPARE(count(QStringLiteral("document_items")), 1);
        QCOMPARE(correlative(QStringLiteral("B001"), 1), 2);
        // The failed statement must not leave the sale's transaction open.
        QCOMPARE(DatabaseHelper::instance().transactionDepth(), 0);
        const QString log = m_fixture->logText();
        QVERIFY(log.contains(QStringLiteral("Error insertando cash_documents de forma asíncrona")));
        QVERIFY(log.contains(QStringLiteral("Error asíncrono insertando cash_documents para Document ID: ")
                             + QString::number(id)));
        // That message belongs to a sale that failed as a whole, so it must be absent when only
        // the link did.
        QVERIFY(!log.contains(QStringLiteral("Error insertando documento")));
    }

    void lockedDatabaseClosesConnectionAndRollsBack()
    {
        // The store waits this long for a lock before giving up, so a short time keeps the test
        // quick.
        DatabaseHelper::setBusyTimeoutMs(50);
        addSeries(QStringLiteral("B001"), 1, 1);
        addCash(7, true, QStringLiteral("2024-05-01T08:00:00.000"));
        // Makes sure the connection is open beforehand, so that finding it closed later is the
        // work of the failed insert.
        QVERIFY(DatabaseHelper::instance().isOpen());
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
            other.setDatabaseName(DatabaseHelper::databasePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            // The second connection holds the file exclusively, so the store on its own connection
            // can neither read nor write until the rollback below.
            QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));

            try {
                store().insertItem(sale());
                QFAIL("the insert should have failed");
            } catch (const AppException &e) {
                QVERIFY2(e.message().contains(QStringLiteral("locked")), qPrintable(e.message()));
            }
            QVERIFY(!DatabaseHelper::instance().isOpen());
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            // The query and the connection object must be gone before removeDatabase is called, or
            // Qt warns that the connection is still in use. That is why both live in this inner
            // block.
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("blocker"));

        // The next call opens a fresh connection; nothing was stored.
        QCOMPARE(store().getTotalCount(), 0);
        // Still 1: the sale that met the lock used up no number, and the next one can take it.
        QCOMPARE(correlative(QStringLiteral("B001"), 1), 1);
        QVERIFY(store().insertItem(sale()) > 0);
    }

    // ---- list page and count ----------------------------------------------

    void pageSearchAndCountAgree_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // Newest creation date first. B001-15 and NV01-3 share 3 May at 10:00, and the one stored
        // later comes first. F001-4 is missing because its sync status is DELETED, while the
        // voided B001-15 stays.
        const QStringList all{"B001-5", "B001-15", "NV01-3", "B001-2", "F001-1"};
        QTest::newRow("everything not deleted") << QVariantMap() << QStringList() << QString() << all;
        QTest::newRow("empty search text") << QVariantMap() << QStringList{"customer_name"} << QString() << all;
        // The search ignores case and finds part of a name: "ana" matches "Ana Pérez" and "ana
        // maría". "Ana Zeta" would match too but is deleted.
        QTest::newRow("customer_name is the name as sold")
            << QVariantMap() << QStringList{"customer_name"} << "ana" << QStringList{"NV01-3", "F001-1"};
        // A row qualifies if one of the columns contains the text. Here 5 and 15 match by number,
        // and no customer name contains a 5.
        QTest::newRow("customerName and number")
            << QVariantMap() << QStringList{"number", "customerName"} << "5" << QStringList{"B001-5", "B001-15"};
        QTest::newRow("series") << QVariantMap() << QStringList{"series"} << "B00"
                                << QStringList{"B001-5", "B001-15", "B001-2"};
        QTest::newRow("type list") << QVariantMap{{"document_type_id", QVariantList{"01", "03"}}} << QStringList()
                                   << QString() << QStringList{"B001-5", "B001-15", "B001-2", "F001-1"};
        QTest::newRow("sale notes excluded") << QVariantMap{{"exclude_document_type_id", "80"}} << QStringList()
                                             << QString() << QStringList{"B001-5", "B001-15", "B001-2", "F001-1"};
        QTest::newRow("sale notes only") << QVariantMap{{"document_type_id", "80"}} << QStringList() << QString()
                                         << QStringList{"NV01-3"};
        // An empty list means "none of these" and returns nothing. A null value, tested further
        // down, means the filter isn't set and returns everything.
        QTest::newRow("empty state list") << QVariantMap{{"state_type_id", QVariantList()}} << QStringList()
                                          << QString() << QStringList();
        QTest::newRow("single number") << QVariantMap{{"number", 15}} << QStringList() << QString()
                                       << QStringList{"B001-15"};
        QTest::newRow("created from") << QVariantMap{{"created_at", QVariantMap{{"start", "2024-05-03"}}}}
                                      << QStringList() << QString() << QStringList{"B001-5", "B001-15", "NV01-3"};
        // A null start leaves that side of the range open, just as a missing key does in the row
        // before.
        QTest::newRow("created until")
            << QVariantMap{{"created_at", QVariantMap{{"start", QVariant()}, {"end", "2024-05-02T23:59:59"}}}}
            << QStringList() << QString() << QStringList{"B001-2", "F001-1"};
        QTest::newRow("issued between")
            << QVariantMap{{"date_of_issue", QVariantMap{{"start", "2024-05-02"}, {"end", "2024-05-03T23:59:59"}}}}
            << QStringList() << QString() << QStringList{"B001-15", "NV01-3", "B001-2"};
        QTest::newRow("range with neither end") << QVariantMap{{"date_of_issue", QVariantMap()}} << QStringList()
                                                << QString() << all;
        QTest::newRow("null filters ignored") << QVariantMap{{"series", QVariant()}, {"customer_id", QVariant()}}
                                              << QStringList() << QString() << all;
        // Filter and search must both hold: of the three type 03 documents, Diego has no "a" and
        // drops out, leaving Carla and Bruno Díaz.
        QTest::newRow("filter and search") << QVariantMap{{"document_type_id", "03"}} << QStringList{"customer_name"}
                                           << "a" << QStringList{"B001-15", "B001-2"};
    }
    void pageSearchAndCountAgree()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QStringList, columns);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        // Two lines and three payments would turn this document into six rows if the tables were
        // simply joined. It must fill one place on a page and count once.
        Document first = listed("F001", 1, "01", "01", "Ana Pérez", 1);
        first.documentItems = {line(1, 1), line(2, 1)};
        first.documentPayments = {payment(1), payment(2), payment(3, false)};
        storeRaw(first);
        Document second = listed("B001", 2, "03", "05", "Bruno Díaz", 2);
        second.documentItems = {line(1, 1)};
        second.documentPayments = {payment(1)};
        storeRaw(second);
        storeRaw(listed("NV01", 3, "80", "01", "ana maría", 3));
        storeRaw(listed("B001", 15, "03", "11", "Carla", 3)); // voided, same moment as the one before
        storeRaw(listed("F001", 4, "01", "01", "Ana Zeta", 4, "DELETED"));
        storeRaw(listed("B001", 5, "03", "99", "Diego", 5)); // state without a catalogue row

        auto s = store();
        QStringList paged;
        // Walks pages of 2 beyond the end: five results give pages of 2, 2, 1 and 0, and an empty
        // result still asks for two pages. A repeated or skipped row between pages shows in the
        // joined list. The sort text passed along is nonsense on purpose, as the order must not
        // depend on it.
        for (int page = 1; page <= expected.size() / 2 + 2; ++page)
            paged += labels(s.getPaginatedItems(2, page, filters, QStringLiteral("ignored; nonsense"), columns, query));
        QCOMPARE(paged, expected);
        QCOMPARE(s.getTotalCount(filters, columns, query), qint64(expected.size()));
    }

    void pageCarriesLabelsAndAllChildren()
    {
        Sql::insert(db(), QStringLiteral("state_types"), {{"id", "01"}, {"description", "Registrado"}});
        Sql::insert(db(), QStringLiteral("state_types"), {{"id", "11"}, {"description", "Anulado"}});
        Sql::insert(db(), QStringLiteral("cat_document_types"),
                    {{"id", "03"}, {"description", "BOLETA"}, {"created_at", kMay1.toIsoString()}});
        Document sold = listed("B001", 1, "03", "01", "Ana", 1);
        sold.documentItems = {line(1, 1), line(2, 1)};
        sold.documentPayments = {payment(1), payment(2), payment(3, false)};
        const qint64 soldId = storeRaw(sold);
        // State 99 has no row in state_types. The document must still be listed, with an empty
        // description, so the catalogue can't be allowed to filter the documents.
        storeRaw(listed("B001", 2, "03", "99", "Bea", 2));

        auto s = store();
        // Voiding first changes the state from 01 to 11, so the page must show the description of
        // the present state, not of the one stored at the start.
        QCOMPARE(s.softDeleteItem(soldId), 1);
        const auto page = s.getPaginatedItems(10);
        QCOMPARE(labels(page), (QStringList{"B001-2", "B001-1"}));
        QCOMPARE(page[0].stateTypeDescription, QString());
        QCOMPARE(page[1].stateTypeId, QStringLiteral("11")); // voided stays listed
        QCOMPARE(page[1].stateTypeDescription, QStringLiteral("Anulado"));
        QCOMPARE(page[1].documentTypeDescription, QStringLiteral("BOLETA"));
        QCOMPARE(page[1].documentItems.size(), 2);
        QCOMPARE(page[1].documentPayments.size(), 3); // inactive payment included
        QCOMPARE(s.getTotalCount(), 2);
    }

    // SQL can't bind a column name the way it binds a value, so the store has to refuse a name it
    // doesn't know. The list and the count must do so alike, for search columns as well as for
    // filter keys.
    void unknownIdentifiersAreRefused_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("search column") << QVariantMap() << QStringList{"customer_nombre"};
        QTest::newRow("search injection") << QVariantMap() << QStringList{"number LIKE '%' OR 1=1 --"};
        QTest::newRow("filter key") << QVariantMap{{"bogus", 1}} << QStringList();
        QTest::newRow("filter injection") << QVariantMap{{"1=1 OR d.id", 1}} << QStringList();
    }
    void unknownIdentifiersAreRefused()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QStringList, columns);
        storeRaw(listed("B001", 1, "03", "01", "Ana", 1));
        auto s = store();
        QVERIFY_THROWS_EXCEPTION(AppException, s.getPaginatedItems(10, 1, filters, QString(), columns, "x"));
        QVERIFY_THROWS_EXCEPTION(AppException, s.getTotalCount(filters, columns, "x"));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo documentos paginados")));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo conteo total de documentos")));
        QCOMPARE(count(QStringLiteral("documents")), 1);
    }

    // ---- void ------------------------------------------------------------

    void softDeleteVoidsTheDocument()
    {
        // Fixes the clock so that updated_at can be compared with an exact text.
        DateTime::setClock([] { return *DateTime::local(2024, 5, 2, 9, 0, 0); });
        Document d = listed("B001", 1, "03", "01", "Ana", 1);
        d.documentItems = {line(1, 1)};
        const qint64 id = storeRaw(d);

        auto s = store();
        QCOMPARE(s.softDeleteItem(id), 1);
        // An unknown id is no error here: the result is the number of documents changed, so 0.
        // updateItem differs and throws for a missing document.
        QCOMPARE(s.softDeleteItem(id + 100), 0);
        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM documents WHERE id = ?"), {id});
        QCOMPARE(row->value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(row->value("updated_at").toString(), QStringLiteral("2024-05-02T09:00:00.000"));
        // Voiding keeps the lines; the document is marked, not removed.
        QCOMPARE(count(QStringLiteral("document_items")), 1);
        QCOMPARE(labels(s.getItemsByStatus(QStringLiteral("PENDING_DELETE"))), QStringList{"B001-1"});
    }

    // ---- update ----------------------------------------------------------

    void updateWalksLinesAndPaymentsByState()
    {
        addSeries(QStringLiteral("B001"), 1, 30);
        addStock(1, 1, 100);
        Document x = listed("B001", 1, "03", "01", "Ana", 1);
        x.documentItems = {line(1, 1), line(2, 2), line(3, 3)};
        x.documentPayments = {payment(10), payment(20)};
        const qint64 xId = storeRaw(x);
        Document y = listed("B001", 2, "03", "01", "Bea", 2);
        y.documentItems = {line(9, 7)};
        const qint64 yId = storeRaw(y);

        auto s = store();
        // Read back from the store so that the lines and payments carry their ids. The id and the
        // sync status of each child decide what the update does with it.
        Document edit = *s.getDocumentWithRelationsById(xId);
        const Document other = *s.getDocumentWithRelationsById(yId);
        const qint64 lineB = *edit.documentItems[1].id;
        // This line is left out of the edited list below. It must survive, because an update
        // deletes only what is marked for deletion and doesn't treat absence as removal.
        const qint64 lineC = *edit.documentItems[2].id;

        edit.id = yId; // a stray id in the record does not move the row
        edit.customer = QStringLiteral("Ana Nueva");
        edit.syncStatus = QStringLiteral("PENDING_UPDATE");
        DocumentItem a = edit.documentItems[0];
        a.syncStatus = QStringLiteral("PENDING_DELETE");
        DocumentItem b = edit.documentItems[1];
        b.quantity = 9;
        b.syncStatus = QStringLiteral("PENDING_UPDATE");
        // Without an id a line is inserted. The next one has no id either but is marked for
        // deletion, so there is nothing to store or delete and it must leave no trace.
        DocumentItem added = line(4, 4);
        DocumentItem droppedBeforeSaving = line(5, 5);
        droppedBeforeSaving.syncStatus = QStringLiteral("PENDING_DELETE");
        // Both foreign lines carry the id of a line of document y. Changes have to be limited to
        // lines of the document being updated, or y would end up with quantity 77 or with no line.
        DocumentItem foreignEdit = other.documentItems[0];
        foreignEdit.quantity = 77;
        DocumentItem foreignDelete = other.documentItems[0];
        foreignDelete.syncStatus = QStringLiteral("PENDING_DELETE");
        edit.documentItems = {a, b, added, droppedBeforeSaving, foreignEdit, foreignDelete};

        DocumentPayment p = edit.documentPayments[0];
        p.syncStatus = QStringLiteral("PENDING_DELETE");
        DocumentPayment q = edit.documentPayments[1];
        q.payment = 50;
        // The first payment is deleted, the second changes from 20 to 50 and the third is new, so
        // reading back gives 50 and 5.
        edit.documentPayments = {p, q, payment(5)};

        QCOMPARE(s.updateItem(edit, xId), 1);

        const Document after = *s.getDocumentWithRelationsById(xId);
        QCOMPARE(after.customer, QStringLiteral("Ana Nueva"));
        QCOMPARE(after.syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(after.number, 1);
        // Line a is gone, b is changed, the omitted line C is kept and the new one comes last,
        // which makes three.
        QCOMPARE(after.documentItems.size(), 3);
        QCOMPARE(after.documentItems[0].id.value_or(0), lineB);
        QCOMPARE(after.documentItems[0].quantity, 9.0);
        QCOMPARE(after.documentItems[1].id.value_or(0), lineC);
        QCOMPARE(after.documentItems[2].itemId, 4);
        QCOMPARE(after.documentPayments.size(), 2);
        QCOMPARE(after.documentPayments[0].payment, 50.0);
        QCOMPARE(after.documentPayments[1].payment, 5.0);

        // The other document, its line, the stock and the series are untouched.
        const Document otherAfter = *s.getDocumentWithRelationsById(yId);
        QCOMPARE(otherAfter.customer, QStringLiteral("Bea"));
        QCOMPARE(otherAfter.documentItems.size(), 1);
        QCOMPARE(otherAfter.documentItems[0].quantity, 7.0);
        QCOMPARE(stock(1, 1).toDouble(), 100.0);
        QCOMPARE(correlative(QStringLiteral("B001"), 1), 30);
    }

    // The missing header has to stop the update before or together with the children: otherwise
    // lines and payments would remain for document 999, which doesn't exist.
    void updateOfMissingDocumentWritesNothing()
    {
        storeRaw(listed("B001", 1, "03", "01", "Ana", 1));
        Document ghost = listed("B001", 2, "03", "01", "Nadie", 2);
        ghost.documentItems = {line(1, 1)};
        ghost.documentPayments = {payment(1)};
        try {
            store().updateItem(ghost, 999);
            QFAIL("the update should have failed");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró el documento con id 999"));
        }
        QCOMPARE(count(QStringLiteral("document_items")), 0);
        QCOMPARE(count(QStringLiteral("document_payments")), 0);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error actualizando documento ID: 999")));
    }

    void updateFromBackOfficeRewritesHeaderOnly()
    {
        Document d = listed("B001", 1, "03", "01", "Ana", 1);
        d.documentItems = {line(1, 1), line(2, 1)};
        const qint64 id = storeRaw(d);
        const qint64 otherId = storeRaw(listed("B001", 2, "03", "01", "Bea", 2));

        Document remote = listed("B001", 1, "03", "05", "Ana (SUNAT)", 1);
        // The id inside the record points at the other document, so the test shows that the id
        // passed as an argument picks the row.
        remote.id = otherId;
        remote.remoteId = 900;
        remote.hash = QStringLiteral("abc=");
        store().updateDocumentFromApi(remote, id);

        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM documents WHERE id = ?"), {id});
        QCOMPARE(row->value("remote_id").toLongLong(), 900);
        QCOMPARE(row->value("state_type_id").toString(), QStringLiteral("05"));
        QCOMPARE(row->value("hash").toString(), QStringLiteral("abc="));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("SYNCED"));
        // The incoming record has no lines, yet the two stored ones stay, so this call can't be
        // used to replace a document's lines.
        QCOMPARE(count(QStringLiteral("document_items"), QStringLiteral("document_id = ?"), {id}), 2);
        QCOMPARE(count(QStringLiteral("documents"), QStringLiteral("id = ? AND customer = 'Bea'"), {otherId}), 1);
    }

    // ---- reads -----------------------------------------------------------

    void byIdReadsActivePaymentsAndCustomer()
    {
        const qint64 personId = addPerson(QStringLiteral("Ana Pérez"));
        Document d = listed("B001", 1, "03", "01", "Ana Pérez", 1);
        d.customerId = personId;
        d.documentItems = {line(1, 1)};
        d.documentPayments = {payment(1), payment(2, false)};
        const qint64 id = storeRaw(d);
        Document orphan = listed("B001", 2, "03", "01", "Sin ficha", 2);
        // Points at a person who doesn't exist. The document must still be found, with its
        // customer left empty, instead of disappearing in a join.
        orphan.customerId = personId + 50;
        const qint64 orphanId = storeRaw(orphan);

        auto s = store();
        const auto read = s.getDocumentWithRelationsById(id);
        QVERIFY(read);
        QCOMPARE(read->documentItems.size(), 1);
        QCOMPARE(read->documentPayments.size(), 1);
        QCOMPARE(read->documentPayments[0].payment, 1.0);
        QVERIFY(read->customerNavigation);
        QCOMPARE(read->customerNavigation->name, QStringLiteral("Ana Pérez"));
        QVERIFY(!s.getDocumentWithRelationsById(orphanId)->customerNavigation);
        QVERIFY(!s.getDocumentWithRelationsById(orphanId + 10));
        // Not finding a document is a normal answer, so it must not be logged as an error.
        QVERIFY(!m_fixture->logText().contains(QStringLiteral("Error buscando documento")));
    }

    void pendingReadFoldsTheJoin()
    {
        // The remote id of the series, 555, is what the document must carry as seriesId. The
        // lookup has to consider the document type, or 666 from the next row could be taken.
        addSeries(QStringLiteral("B001"), 1, 1, QStringLiteral("03"), 555);
        addSeries(QStringLiteral("B001"), 1, 1, QStringLiteral("01"), 666); // other type: not this series
        Document many = listed("B001", 1, "03", "01", "Ana", 1, "PENDING_CREATE");
        // Two lines and three payments joined to one document give six rows. The read has to fold
        // them back into 2 and 3 without repeats, and with each value in its own record.
        many.documentItems = {line(1, 1), line(2, 2)};
        many.documentPayments = {payment(1), payment(2, false), payment(3)};
        storeRaw(many);
        // No series ZZ99 exists and the document has no children, so it checks that missing
        // partners neither drop the document nor leave empty lines in it.
        storeRaw(listed("ZZ99", 2, "03", "01", "Bea", 2, "PENDING_CREATE"));
        storeRaw(listed("B001", 3, "03", "01", "Carla", 3, "SYNCED"));

        const auto pending = store().getDocumentsWithRelations(QStringLiteral("PENDING_CREATE"));
        QCOMPARE(labels(pending), (QStringList{"ZZ99-2", "B001-1"}));
        QCOMPARE(pending[0].documentItems.size(), 0);
        QCOMPARE(pending[0].documentPayments.size(), 0);
        QCOMPARE(pending[0].seriesId.value_or(0), 0);

        const Document &d = pending[1];
        QCOMPARE(d.seriesId.value_or(0), 555);
        QCOMPARE(d.documentItems.size(), 2);
        QVERIFY(*d.documentItems[0].id < *d.documentItems[1].id);
        QCOMPARE(d.documentItems[1].itemId, 2);
        QCOMPARE(d.documentItems[1].quantity, 2.0);
        // The fallbacks differ on purpose: if both ids were missing, 0 and -1 would still not
        // compare as equal.
        QCOMPARE(d.documentItems[1].documentId.value_or(0), d.id.value_or(-1));
        QVERIFY(d.documentItems[1].snapshot());
        QCOMPARE(d.documentPayments.size(), 3);
        QCOMPARE(d.documentPayments[1].payment, 2.0);
        QCOMPARE(d.documentPayments[1].status, false);
        QCOMPARE(d.syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(d.documentItems[0].syncStatus, QStringLiteral("PENDING_CREATE"));
    }

    // The body sent out must not show the local id 12 as "id". That key appears only once the sale
    // has a remote id, and then holds that value, with no separate remote_id beside it.
    void backOfficeBodyCarriesOnlyTheBackOfficeId()
    {
        auto s = store();
        Document d = sale();
        d.id = 12;
        QVERIFY(!s.toMapForApi(d).contains(QStringLiteral("id")));
        d.remoteId = 77;
        const QVariantMap body = s.toMapForApi(d);
        QCOMPARE(body.value("id").toLongLong(), 77);
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDocumentStore)
#include "test_document_store.moc"
