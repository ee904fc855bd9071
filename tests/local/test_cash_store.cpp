/*
 * Runs the local stores for cash sessions and their document links against a real SQLite database
 * and checks the rows, return values, exceptions and log text they leave. Each test starts from
 * stores built anew in init(), puts rows in either through the stores or straight through
 * Sql::insert, calls one store method and reads the tables back. The direct inserts matter: they
 * set up states the stores would not write themselves, such as a payment by an unknown method. Ids
 * start at 1 in every test, and several tests count on that.
 */
#include "local/cash_document_local_data_source.h"
#include "local/cash_local_data_source.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QSqlQuery>
#include <QTest>

#include "store_fixture.h"

namespace {

// A local time in May 2024, at nine in the morning unless told otherwise. The result is
// dereferenced without a check, so the day must be between 1 and 31 and the time a real one.
DateTime at(int day, int hour = 9, int minute = 0)
{
    return *DateTime::local(2024, 5, day, hour, minute);
}

// A session record with no id, no remote id and no links. The opening time is nine o'clock
// whatever the given date says, and both timestamps equal the opening, so a test can tell when a
// store call stamps a new updated_at.
Cash session(qint64 userId, const DateTime &opening, double beginning = 100.0, bool open = true,
             const QString &sync = QStringLiteral("PENDING_CREATE"))
{
    Cash c;
    c.userId = userId;
    c.dateOpening = opening;
    c.timeOpening = Cash::Duration(9 * 3600);
    c.beginningBalance = beginning;
    c.state = open;
    c.createdAt = opening;
    c.updatedAt = opening;
    c.syncStatus = sync;
    return c;
}

// A link record that names its target by one of three ids. The cash id is left for the store,
// which fills in the session the link is saved under.
CashDocument link(std::optional<qint64> documentId, std::optional<qint64> saleNoteId = std::nullopt,
                  std::optional<qint64> expensePaymentId = std::nullopt,
                  const QString &sync = QStringLiteral("PENDING_CREATE"))
{
    CashDocument d;
    d.documentId = documentId;
    d.saleNoteId = saleNoteId;
    d.expensePaymentId = expensePaymentId;
    d.syncStatus = sync;
    return d;
}

// The columns of a documents row that the tests vary. The defaults describe a sale that counts: a
// valid state, soles and an ordinary document type. An unset rate is stored as NULL; the total is
// a plain double and cannot say NULL, hence the separate nullTotal flag.
struct Doc {
    double total = 0.0;
    QString state = QStringLiteral("01");
    QString currency = QStringLiteral("PEN");
    QVariant rate;
    QString type = QStringLiteral("03");
    QString series = QStringLiteral("B001");
    qint64 number = 1;
    DateTime issued = at(1, 10);
    qint64 establishment = 1;
    QString customer = QStringLiteral("Ana Pérez");
    bool nullTotal = false;
};

// Sets just the four values that decide how much a document adds to a session's income. The
// document type is the fifth, and tests change it on the returned value.
Doc doc(double total, const QString &state, const QString &currency = QStringLiteral("PEN"), const QVariant &rate = {})
{
    Doc d;
    d.total = total;
    d.state = state;
    d.currency = currency;
    d.rate = rate;
    return d;
}

} // namespace

// Lets lists of Doc travel through the QVariant based test data columns. The macro has to stand at
// global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Doc)

class TestCashStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    // Shared with the fixture and with both stores, so that what the stores log can be read back
    // through the fixture's logText().
    std::shared_ptr<Logger> m_logger;
    std::unique_ptr<CashLocalDataSource> m_cash;
    std::unique_ptr<CashDocumentLocalDataSource> m_links;

    // Asked for at each use instead of being kept in a member: a store call that meets a locked
    // database closes the connection, and a handle saved earlier would then be stale.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }

    // Writes the row directly and returns its id. An invalid QVariant, as in an unset rate or a
    // null total, ends up as NULL in the column.
    qint64 addDocument(const Doc &d)
    {
        return Sql::insert(db(), QStringLiteral("documents"),
                           {{"user_id", 1},
                            {"establishment_id", d.establishment},
                            {"state_type_id", d.state},
                            {"document_type_id", d.type},
                            {"series", d.series},
                            {"number", d.number},
                            {"date_of_issue", d.issued.toIsoString()},
                            {"customer_id", 1},
                            {"customer", d.customer},
                            {"currency_type_id", d.currency},
                            {"payment_method_type_id", 1},
                            {"exchange_rate_sale", d.rate},
                            {"total", d.nullTotal ? QVariant() : QVariant(d.total)}});
    }
    // Stores a link directly, without a session record being saved. Its default state is SYNCED,
    // unlike link(), whose records start as PENDING_CREATE.
    qint64 addLink(qint64 cashId, qint64 documentId, const QString &sync = QStringLiteral("SYNCED"))
    {
        return Sql::insert(db(), QStringLiteral("cash_documents"),
                           {{"cash_id", cashId}, {"document_id", documentId}, {"sync_status", sync}});
    }
    // The method id is not checked against payment_method_types, which lets the report test store
    // a payment whose method has no row.
    void addPayment(qint64 documentId, const QString &method, double amount)
    {
        Sql::insert(db(), QStringLiteral("document_payments"),
                    {{"document_id", documentId}, {"payment_method_type_id", method}, {"payment", amount}});
    }
    // The given number goes into remote_id, not into the local id. Sessions refer to their cashier
    // by that remote id: session(7, ...) shows the name of the user added here with 7.
    void addUser(qint64 remoteId, const QString &name)
    {
        Sql::insert(db(), QStringLiteral("users"),
                    {{"remote_id", remoteId},
                     {"name", name},
                     {"establishment_id", 1},
                     {"type", "seller"},
                     {"created_at", "2024-01-01T00:00:00.000"},
                     {"updated_at", "2024-01-01T00:00:00.000"}});
    }
    // Returns the local id, which is what the establishment_id of a document refers to.
    qint64 addEstablishment(const QString &description)
    {
        return Sql::insert(db(), QStringLiteral("establishments"),
                           {{"description", description},
                            {"address", "Av. Lima 1"},
                            {"code", "0000"},
                            {"created_at", "2024-01-01T00:00:00.000"},
                            {"updated_at", "2024-01-01T00:00:00.000"}});
    }
    void addCompany()
    {
        Sql::insert(db(), QStringLiteral("companies"),
                    {{"name", "Bodega Sol SAC"},
                     {"trade_name", "Bodega Sol"},
                     {"number", "20123456789"},
                     {"created_at", "2024-01-01T00:00:00.000"},
                     {"updated_at", "2024-01-01T00:00:00.000"}});
    }
    // The row must exist, because the result is dereferenced without a check. Use count() to test
    // that nothing was stored.
    QVariantMap cashRow(qint64 id)
    {
        return *Sql::selectOne(db(), QStringLiteral("SELECT * FROM cash WHERE id = ?"), {id});
    }
    // Ordered by id, so index 0 is the link stored first. A link that is overwritten keeps its id
    // and therefore its place.
    QList<QVariantMap> linkRows(qint64 cashId)
    {
        return Sql::select(db(), QStringLiteral("SELECT * FROM cash_documents WHERE cash_id = ? ORDER BY id"), {cashId});
    }
    // A table name cannot be bound as a parameter, so it is joined into the SQL text. Pass
    // literals only.
    qint64 count(const QString &table)
    {
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

private slots:
    // Qt Test calls this before every test function and again before every data row. The fixture
    // has to be made first, since the logger handed to the stores comes from it.
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
        m_cash = std::make_unique<CashLocalDataSource>(DatabaseHelper::instance(), m_logger);
        m_links = std::make_unique<CashDocumentLocalDataSource>(DatabaseHelper::instance(), m_logger);
    }
    // Runs after every test function and data row, also when a check has failed. The stores go
    // before the fixture whose logger they use.
    void cleanup()
    {
        m_cash.reset();
        m_links.reset();
        m_fixture.reset();
    }

    // ---- insert and update --------------------------------------------------

    void insertStoresSessionWithItsLinks()
    {
        // Three links go in and two rows come out, since two of them name document 7. The sale
        // note link has no document id and so cannot clash with them.
        Cash c = session(7, at(1));
        c.id = 555; // ignored: SQLite assigns the id
        c.cashDocuments = {link(7), link(std::nullopt, 3), link(7)};
        const qint64 first = m_cash->insertItem(c);
        QVERIFY(first > 0 && first != 555);
        QCOMPARE(cashRow(first).value("state").toInt(), 1);
        QCOMPARE(cashRow(first).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        auto rows = linkRows(first);
        QCOMPARE(rows.size(), 2); // the second link to document 7 overwrote the first
        QCOMPARE(rows[0].value("document_id").toLongLong(), 7);
        QCOMPARE(rows[1].value("sale_note_id").toLongLong(), 3);
        // A NULL column reads back as an invalid QVariant, which proves the sale note link did not
        // pick up the document id of its neighbour.
        QVERIFY(!rows[1].value("document_id").isValid());

        // The same record again is a second session with links of its own.
        const qint64 second = m_cash->insertItem(c);
        QVERIFY(second != first);
        QCOMPARE(linkRows(second).size(), 2);
        QCOMPARE(linkRows(first).size(), 2);
    }

    // A session that is not stored must not leave links behind. The insert has to throw instead of
    // returning, as there is no new row id to file the links under.
    void insertSkippedByConflictFailsWhole()
    {
        // A unique rule on the reference makes the second insert a skipped one.
        Sql::exec(db(), QStringLiteral("CREATE UNIQUE INDEX test_cash_ref ON cash(reference_number)"));
        Cash c = session(7, at(1));
        c.referenceNumber = QStringLiteral("CJ-1");
        m_cash->insertItem(c);
        // The links are set after the first insert on purpose: any row then found in
        // cash_documents could only come from the insert that failed.
        c.cashDocuments = {link(11), link(std::nullopt, 4)};
        QVERIFY_THROWS_EXCEPTION(DatabaseException, m_cash->insertItem(c));
        QCOMPARE(count("cash"), 1);
        QCOMPARE(count("cash_documents"), 0);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando caja")));
    }

    // Saving a session again matches its links to stored ones by their target. The link to
    // document 7 keeps its row id and takes the new remote id and sync state, while the expense
    // link is new and gets a row of its own.
    void updateOverwritesAnExistingLink()
    {
        const qint64 id = m_cash->insertItem(session(7, at(1)));
        const qint64 linkId = addLink(id, 7, QStringLiteral("PENDING_CREATE"));
        Cash c = session(7, at(1), 100.0, true, QStringLiteral("PENDING_UPDATE"));
        CashDocument again = link(7, std::nullopt, std::nullopt, QStringLiteral("SYNCED"));
        again.remoteId = 900;
        again.cashId = 12345; // the session it is saved under wins
        c.cashDocuments = {again, link(std::nullopt, std::nullopt, 5)};
        QCOMPARE(m_cash->updateItem(c, id), 1);
        const auto rows = linkRows(id);
        QCOMPARE(rows.size(), 2);
        // The row is updated in place. Deleting and inserting it again would give it another id
        // and break anything that remembers the old one.
        QCOMPARE(rows[0].value("id").toLongLong(), linkId);
        QCOMPARE(rows[0].value("remote_id").toLongLong(), 900);
        QCOMPARE(rows[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(rows[1].value("expense_payment_id").toLongLong(), 5);
        QCOMPARE(cashRow(id).value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
    }

    // The update reports 0 changed rows, and the link carried by the record is dropped too.
    // Otherwise it would point at session 42, which does not exist.
    void updateOfAMissingSessionWritesNothing()
    {
        Cash c = session(7, at(1), 100.0, false, QStringLiteral("PENDING_CLOSED"));
        c.cashDocuments = {link(7)};
        QCOMPARE(m_cash->updateItem(c, 42), 0);
        QCOMPARE(count("cash"), 0);
        QCOMPARE(count("cash_documents"), 0);
    }

    // In each row linkSync[i] is the sync state of the link to docs[i], so both lists need the
    // same length. The session opens with 100, so wherever the balance is worked out, finalBalance
    // is 100 plus income.
    void closingWorksOutIncomeAndFinalBalance_data()
    {
        QTest::addColumn<QList<Doc>>("docs");
        QTest::addColumn<QStringList>("linkSync");
        QTest::addColumn<QString>("sync");
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("finalBalance");
        QTest::addColumn<QString>("storedSync");

        Doc pen50 = doc(50.0, QStringLiteral("05"));
        // Ten dollars at 3.75 are 37.50 soles. With the 50.00 in soles the income is 87.50 and the
        // final balance 187.50.
        Doc usd10 = doc(10.0, QStringLiteral("01"), QStringLiteral("USD"), 3.75);
        // The large total makes a mistake plain: counted by accident, it would swamp every
        // expected figure.
        Doc voided = doc(999.0, QStringLiteral("11"));
        QTest::newRow("soles, dollars at the rate, voided left out")
            << QList<Doc>{pen50, usd10, voided} << QStringList{"SYNCED", "SYNCED", "SYNCED"}
            << "PENDING_CLOSED" << 87.5 << 187.5 << "PENDING_CLOSED";
        QTest::newRow("soles and a voided document")
            << QList<Doc>{pen50, voided} << QStringList{"SYNCED", "SYNCED"} << "PENDING_CLOSED" << 50.0 << 150.0
            << "PENDING_CLOSED";
        // The second document has the valid state 03, so only the PENDING_DELETE on its link can
        // keep its 20.00 out.
        QTest::newRow("link marked for deletion left out")
            << QList<Doc>{pen50, doc(20.0, QStringLiteral("03"))}
            << QStringList{"SYNCED", "PENDING_DELETE"} << "PENDING_CLOSED" << 50.0 << 150.0 << "PENDING_CLOSED";
        // The totals are powers of two, so each sum names the documents in it. 1 + 2 + 4 + 8 = 15
        // means that 01, 03, 05 and 07 counted and that 09 and 13, worth 16 and 32, did not.
        QTest::newRow("every valid state counts, others not")
            << QList<Doc>{doc(1.0, "01"), doc(2.0, "03"), doc(4.0, "05"), doc(8.0, "07"), doc(16.0, "09"),
                          doc(32.0, "13")}
            << QStringList{"SYNCED", "SYNCED", "SYNCED", "SYNCED", "SYNCED", "SYNCED"} << "PENDING_CLOSED" << 15.0
            << 115.0 << "PENDING_CLOSED";
        // A NULL rate must act as 1. Multiplying by NULL in SQL gives NULL, and the document's
        // 10.00 would vanish from the sum.
        QTest::newRow("foreign currency without a rate counts once")
            << QList<Doc>{doc(10.0, "01", "USD", QVariant())} << QStringList{"SYNCED"} << "PENDING_CLOSED"
            << 10.0 << 110.0 << "PENDING_CLOSED";
        // State 01 is valid and the link is synced, so the document type 14 alone keeps these
        // 40.00 out of the income.
        Doc fee = doc(40.0, QStringLiteral("01"));
        fee.type = QStringLiteral("14");
        QTest::newRow("fee receipt left out")
            << QList<Doc>{pen50, fee} << QStringList{"SYNCED", "SYNCED"} << "PENDING_CLOSED" << 50.0 << 150.0
            << "PENDING_CLOSED";
        // 0.125 is exact in binary, so this is a true tie and not a matter of representation.
        // Rounding half to even would give 0.12; the store has to give 0.13, and 100.13 as the
        // balance.
        QTest::newRow("half a cent goes up")
            << QList<Doc>{doc(0.125, "01")} << QStringList{"SYNCED"} << "PENDING_CLOSED" << 0.13 << 100.13
            << "PENDING_CLOSED";
        // The record is marked closed here as well, yet its sync state is PENDING_UPDATE. It is
        // the state PENDING_CLOSED that starts the calculation, not the open flag, so the record's
        // own 5.0 and 6.0 are stored.
        QTest::newRow("not a closing: carried balances kept")
            << QList<Doc>{pen50} << QStringList{"SYNCED"} << "PENDING_UPDATE" << 5.0 << 6.0 << "PENDING_UPDATE";
    }
    // Opens a session with 100, links the documents of the row to it, then saves a closed record
    // over it and reads the stored figures back.
    void closingWorksOutIncomeAndFinalBalance()
    {
        QFETCH(QList<Doc>, docs);
        QFETCH(QStringList, linkSync);
        QFETCH(QString, sync);
        QFETCH(double, income);
        QFETCH(double, finalBalance);
        QFETCH(QString, storedSync);

        const qint64 id = m_cash->insertItem(session(7, at(1), 100.0));
        for (int i = 0; i < docs.size(); ++i)
            addLink(id, addDocument(docs[i]), linkSync[i]);

        Cash closing = session(7, at(1), 100.0, false, sync);
        // Stand-out values that match no calculated result. Finding them in the row shows the
        // record's figures were stored; finding others shows they were replaced.
        closing.income = 5.0;
        closing.finalBalance = 6.0;
        closing.dateClosed = at(1, 18);
        closing.timeClosed = Cash::Duration(18 * 3600);
        // No id in the record: the row id given decides whose links count.
        QCOMPARE(m_cash->updateItem(closing, id), 1);

        const QVariantMap row = cashRow(id);
        QCOMPARE(row.value("income").toDouble(), income);
        QCOMPARE(row.value("final_balance").toDouble(), finalBalance);
        // Closed in every data row, including the one that is not a closing, because the flag is
        // stored as the record gives it.
        QCOMPARE(row.value("state").toInt(), 0);
        QCOMPARE(row.value("sync_status").toString(), storedSync);
        // The duration is held in seconds: 18 * 3600 = 64800 is written as a clock time.
        QCOMPARE(row.value("time_closed").toString(), QStringLiteral("18:00:00"));
        QCOMPARE(row.value("date_closed").toString(), at(1, 18).toIsoString());
    }

    // The income is summed before the record's own links are written. The 30.00 linked earlier
    // counts and the 70.00 that arrives with the closing does not, although both links are stored
    // by the end. Saving the links first would give 100.00.
    void closingCountsOnlyLinksStoredBeforeIt()
    {
        const qint64 id = m_cash->insertItem(session(7, at(1), 100.0));
        addLink(id, addDocument(doc(30.0, "01")));
        Cash closing = session(7, at(1), 100.0, false, QStringLiteral("PENDING_CLOSED"));
        closing.id = id;
        closing.cashDocuments = {link(addDocument(doc(70.0, "01")))};
        m_cash->updateItem(closing, id);
        QCOMPARE(cashRow(id).value("income").toDouble(), 30.0);
        QCOMPARE(linkRows(id).size(), 2);
    }

    // A till must be able to close even when the sum cannot be worked out. The error is logged,
    // and the row is closed with the income and balance the record carried.
    void closingFailureStoresTheSessionClosed()
    {
        const qint64 id = m_cash->insertItem(session(7, at(1), 100.0));
        addLink(id, 1);
        // Without the table the income query fails, while the update of the cash row itself can
        // still go through.
        Sql::exec(db(), QStringLiteral("DROP TABLE documents"));
        Cash closing = session(7, at(1), 100.0, false, QStringLiteral("PENDING_CLOSED"));
        closing.id = id;
        closing.income = 3.0;
        closing.finalBalance = 103.0;
        QCOMPARE(m_cash->updateItem(closing, id), 1);
        const QVariantMap row = cashRow(id);
        QCOMPARE(row.value("state").toInt(), 0);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_CLOSED"));
        QCOMPARE(row.value("income").toDouble(), 3.0);
        QCOMPARE(row.value("final_balance").toDouble(), 103.0);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error calculando balance final para caja ") + QString::number(id)));
    }

    // Checks one insert, one read and one update against a locked file. Each must throw, log its
    // own message and close the connection, so that the call after it starts by opening a new one.
    void lockedDatabaseClosesTheConnection()
    {
        // A short wait keeps the test quick, as each blocked call waits this long before giving
        // up. Closing the connection makes the next call open one after the new value is set.
        DatabaseHelper::setBusyTimeoutMs(10);
        DatabaseHelper::instance().closeDatabase();
        const qint64 id = m_cash->insertItem(session(7, at(1)));
        {
            // another connection holds the write lock
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            // A second connection to the same file. SQLite locks work between connections, so the
            // store's own connection could not block itself this way.
            other.setDatabaseName(DatabaseHelper::databasePath());
            QVERIFY(other.open());
            // EXCLUSIVE takes the lock at once. A plain BEGIN would take none until the first
            // statement that needs it.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));

            // The session carries a link so that the counts at the end can show neither table was
            // written.
            Cash c = session(7, at(2));
            c.cashDocuments = {link(3)};
            QVERIFY_THROWS_EXCEPTION(DatabaseException, m_cash->insertItem(c));
            QVERIFY(!DatabaseHelper::instance().isOpen());
            QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando caja")));

            // The insert before this left the connection closed, so this call has to open it again
            // before it meets the lock.
            QVERIFY_THROWS_EXCEPTION(DatabaseException, m_cash->checkUserOpenCash(7));
            QVERIFY(!DatabaseHelper::instance().isOpen());
            QVERIFY(m_fixture->logText().contains(QStringLiteral("Error verificando caja abierta local")));

            // Uses the session stored before the lock was taken, so the update fails because of
            // the lock and not for want of a row.
            Cash closing = session(7, at(1), 100.0, false, QStringLiteral("PENDING_CLOSED"));
            QVERIFY_THROWS_EXCEPTION(DatabaseException, m_cash->updateItem(closing, id));
            QVERIFY(!DatabaseHelper::instance().isOpen());
            QVERIFY(m_fixture->logText().contains(QStringLiteral("Error actualizando item ID: ") + QString::number(id)
                                       + QStringLiteral(" en cash")));

            // Gives the lock back before the connection goes away.
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
        // Qt wants no QSqlDatabase handle or query left on a connection when it is removed. That
        // is why the handle lives in the block that ends above.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // The timeout is a static setting and outlives this test, so it is set back for those that
        // follow.
        DatabaseHelper::setBusyTimeoutMs(250);
        // The next call reopens; nothing of the failed writes is left.
        QCOMPARE(count("cash"), 1);
        QCOMPARE(count("cash_documents"), 0);
        // The session is still open: the closing that failed did not change its row.
        QCOMPARE(cashRow(id).value("state").toInt(), 1);
        QVERIFY(m_cash->checkUserOpenCash(7));
    }

    // ---- list and count -----------------------------------------------------

    void pageListsNewestFirstWithEachLinkIntact()
    {
        // Twelve sessions at ten to a page give pages of ten and two. The ids run from 1 to 12 and
        // the opening days rise with them, so newest first means the highest id first.
        addUser(7, QStringLiteral("Rosa"));
        for (int i = 1; i <= 12; ++i)
            m_cash->insertItem(session(i == 12 ? 8 : 7, at(1 + i % 20)));
        // Session 12 has a document link, a sale note link and an expense link:
        // each keeps its own columns.
        Sql::insert(db(), QStringLiteral("cash_documents"), {{"cash_id", 12}, {"sale_note_id", 9}});
        // Marked for deletion, yet it must still be listed with its state, since the list hands
        // out links whatever their sync state.
        Sql::insert(db(), QStringLiteral("cash_documents"), {{"cash_id", 12}, {"document_id", 5}, {"sync_status", "PENDING_DELETE"}});
        Sql::insert(db(), QStringLiteral("cash_documents"), {{"cash_id", 12}, {"expense_payment_id", 4}});

        // An order text that is not known falls back to newest first instead of reaching the SQL
        // or raising an error.
        const QList<Cash> first = m_cash->getPaginatedItems(10, 1, {}, QStringLiteral("no such order"));
        QCOMPARE(first.size(), 10);
        QCOMPARE(*first[0].id, 12);
        // A page counts sessions, not joined rows. If the three links of session 12 took up
        // places, the tenth entry would not be session 3.
        QCOMPARE(*first[9].id, 3);
        QCOMPARE(first[0].user, QString());   // cashier 8 is not a local user
        QCOMPARE(first[1].user, QStringLiteral("Rosa"));
        // A session without links is listed too, with an empty list.
        QVERIFY(first[1].cashDocuments.isEmpty());

        // The links come back in the order they were stored. Each has one target, and the checks
        // for nullopt make sure no id slips from one column or link into another.
        const QList<CashDocument> links = first[0].cashDocuments;
        QCOMPARE(links.size(), 3);
        QCOMPARE(links[0].saleNoteId, std::optional<qint64>(9));
        QCOMPARE(links[0].documentId, std::nullopt);
        QCOMPARE(links[1].documentId, std::optional<qint64>(5));
        QCOMPARE(links[1].syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(links[2].expensePaymentId, std::optional<qint64>(4));
        QCOMPARE(links[2].saleNoteId, std::nullopt);
        for (const CashDocument &l : links)
            QCOMPARE(l.cashId, 12);

        // Called without an order, the list uses the same newest first order. The last page holds
        // just what is left over.
        const QList<Cash> second = m_cash->getPaginatedItems(10, 2);
        QCOMPARE(second.size(), 2);
        QCOMPARE(*second[0].id, 2);
        QCOMPARE(*second[1].id, 1);
        // Session 12 is counted once despite its three links.
        QCOMPARE(m_cash->getTotalCount(), 12);
    }

    // Expected ids for the four sessions that filtersAndSearch() stores, highest id first.
    // Sessions 1 and 3 are open, 2 and 4 closed.
    void filtersAndSearch_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");

        // These name columns of the links, but none of the sessions here has a link. The hits of
        // the searches that use them come from the session's own reference number and id, which
        // are searched along with them.
        const QStringList linkColumns{"cash_id", "document_id", "expense_payment_id", "sale_note_id"};
        QTest::newRow("no filter") << QVariantMap{} << QStringList{} << QString() << QList<qint64>{4, 3, 2, 1};
        // The filter takes the word true as well as the number 1, and both have to give sessions 3
        // and 1.
        QTest::newRow("state true") << QVariantMap{{"state", "true"}} << QStringList{} << QString()
                                    << QList<qint64>{3, 1};
        QTest::newRow("state 1") << QVariantMap{{"state", 1}} << QStringList{} << QString() << QList<qint64>{3, 1};
        QTest::newRow("state false") << QVariantMap{{"state", "false"}} << QStringList{} << QString()
                                     << QList<qint64>{4, 2};
        // A null state is not the same as none: it is bound as closed and gives 4 and 2. An empty
        // text, in contrast, switches the filter off.
        QTest::newRow("state null binds closed") << QVariantMap{{"state", QVariant()}} << QStringList{} << QString()
                                                 << QList<qint64>{4, 2};
        QTest::newRow("state empty ignored") << QVariantMap{{"state", ""}} << QStringList{} << QString()
                                             << QList<qint64>{4, 3, 2, 1};
        QTest::newRow("user") << QVariantMap{{"user_id", 8}} << QStringList{} << QString() << QList<qint64>{4, 3};
        // A comparison with NULL is never true in SQL, so nothing matches. The null state above
        // behaves differently because it is turned into a value first.
        QTest::newRow("user null matches none") << QVariantMap{{"user_id", QVariant()}} << QStringList{} << QString()
                                                << QList<qint64>{};
        // Filter keys end up as column names in the SQL. A key that is not known is dropped, and
        // the list comes back unfiltered.
        QTest::newRow("unknown key ignored") << QVariantMap{{"bogus; DROP TABLE cash", 1}} << QStringList{}
                                             << QString() << QList<qint64>{4, 3, 2, 1};
        // Sessions open at nine in the morning of days 1 to 4. From the 2nd at midnight to the 3rd
        // at 23:00 leaves 2 and 3.
        QTest::newRow("opening range")
            << QVariantMap{{"date_opening", QVariantMap{{"start", at(2, 0).toIsoString()}, {"end", at(3, 23).toIsoString()}}}}
            << QStringList{} << QString() << QList<qint64>{3, 2};
        // The same range given as DateTime values in place of ISO text; both forms must select the
        // same rows.
        QTest::newRow("opening range as date-times")
            << QVariantMap{{"date_opening", QVariantMap{{"start", QVariant::fromValue(at(2, 0))},
                                                        {"end", QVariant::fromValue(at(3, 23))}}}}
            << QStringList{} << QString() << QList<qint64>{3, 2};
        // With one end empty the whole range is ignored. The start is not applied by itself, or
        // session 1, opened on the 1st, would be gone.
        QTest::newRow("opening range without end")
            << QVariantMap{{"date_opening", QVariantMap{{"start", at(2, 0).toIsoString()}, {"end", ""}}}}
            << QStringList{} << QString() << QList<qint64>{4, 3, 2, 1};
        // Session 4 closed on the 4th at 20:00, inside the range. Session 2 is closed as well but
        // has no closing date, and a NULL date falls in no range.
        QTest::newRow("closing range")
            << QVariantMap{{"date_closed", QVariantMap{{"start", at(4, 0).toIsoString()}, {"end", at(5, 0).toIsoString()}}}}
            << QStringList{} << QString() << QList<qint64>{4};
        // A search text with no columns to look in is left out, so zzz does not empty the list.
        QTest::newRow("search without columns") << QVariantMap{} << QStringList{} << QStringLiteral("zzz")
                                                << QList<qint64>{4, 3, 2, 1};
        // The match is on part of the text and ignores case: cj-00 finds CJ-001 and CJ-002.
        QTest::newRow("search reference") << QVariantMap{} << linkColumns << QStringLiteral("cj-00")
                                          << QList<qint64>{2, 1};
        // The digit 3 occurs in neither reference number, so the hit comes from the id of session
        // 3.
        QTest::newRow("search session id") << QVariantMap{} << linkColumns << QStringLiteral("3")
                                           << QList<qint64>{3};
        QTest::newRow("search named column") << QVariantMap{} << QStringList{"reference_number"}
                                             << QStringLiteral("CJ-002") << QList<qint64>{2};
        // Both conditions must hold. The search finds 1 and 2, the filter allows 1 and 3, and
        // session 1 is what they share.
        QTest::newRow("search and filter")
            << QVariantMap{{"state", "true"}} << linkColumns << QStringLiteral("CJ-00") << QList<qint64>{1};
    }
    // Stores the four sessions, then asks for the list and the count with the same arguments. The
    // two must agree, or a pager would offer pages that are not there.
    void filtersAndSearch()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QStringList, columns);
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);

        // 1: user 7 open, 2: user 7 closed, 3: user 8 open, 4: user 8 closed on the 4th.
        for (int i = 1; i <= 4; ++i) {
            Cash c = session(i <= 2 ? 7 : 8, at(i), 10.0, i % 2 == 1);
            // Only the first two get a reference number; the column stays NULL for the others,
            // which a search must cope with.
            if (i <= 2)
                c.referenceNumber = QStringLiteral("CJ-00%1").arg(i);
            if (i == 4)
                c.dateClosed = at(4, 20);
            m_cash->insertItem(c);
        }
        QList<qint64> got;
        // A page of 50 holds all four sessions, so the result is the full match and not a cut of
        // it.
        for (const Cash &c : m_cash->getPaginatedItems(50, 1, filters, QStringLiteral("id DESC"), columns, query))
            got << *c.id;
        QCOMPARE(got, ids);
        QCOMPARE(m_cash->getTotalCount(filters, columns, query), qint64(ids.size()));
    }

    // Unlike an unknown filter key, an unknown search column is an error. Column names are written
    // into the SQL as text, so the second name would alter the condition itself if it were let
    // through. The list and the count both have to refuse it.
    void searchRefusesUnknownColumns()
    {
        m_cash->insertItem(session(7, at(1)));
        for (const QString &column : {QStringLiteral("bogus"), QStringLiteral("id) OR (1=1")}) {
            QVERIFY_THROWS_EXCEPTION(AppException, m_cash->getPaginatedItems(10, 1, {}, {}, {column}, "x"));
            QVERIFY_THROWS_EXCEPTION(AppException, m_cash->getTotalCount({}, {column}, "x"));
        }
        // Each method logs under its own heading before the exception reaches the caller.
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo cajas paginadas")));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo conteo total de cajas")));
    }

    // ---- soft deletes -------------------------------------------------------

    void softDeletesMarkRows()
    {
        // With the clock set, the updated_at stamped by the store can be compared exactly. The
        // session was created with the 1st as its date, so the 9th shows a new stamp.
        DateTime::setClock([] { return at(9, 12, 30); });
        const qint64 id = m_cash->insertItem(session(7, at(1)));
        const qint64 linkId = addLink(id, 3);
        QCOMPARE(m_cash->softDeleteItem(id), 1);
        // An id without a row gives 0 rather than an exception.
        QCOMPARE(m_cash->softDeleteItem(999), 0);
        const QVariantMap row = cashRow(id);
        // Deleting also closes the session. That keeps it from being found as the cashier's open
        // session while it waits to be pushed.
        QCOMPARE(row.value("state").toInt(), 0);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(row.value("updated_at").toString(), at(9, 12, 30).toIsoString());
        // Out of the list and its count at once; the row stays for the push.
        QCOMPARE(m_cash->getPaginatedItems(10).size(), 0);
        QCOMPARE(m_cash->getTotalCount(), 0);
        QVERIFY(!m_cash->checkUserOpenCash(7));

        // For a link just the sync state changes. The document id stays in the row, as the last
        // check shows.
        QCOMPARE(m_links->softDeleteItem(linkId), 1);
        QCOMPARE(m_links->softDeleteItem(999), 0);
        QCOMPARE(linkRows(id)[0].value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(linkRows(id)[0].value("document_id").toLongLong(), 3);
    }

    // ---- reads --------------------------------------------------------------

    void openSessionOfAUser()
    {
        // Of two open sessions the one opened last is returned. The later ones, of the 5th and the
        // 6th, are passed over because one is closed and the other belongs to cashier 8.
        QVERIFY(!m_cash->checkUserOpenCash(7));
        m_cash->insertItem(session(7, at(2)));
        const qint64 latest = m_cash->insertItem(session(7, at(3)));
        m_cash->insertItem(session(7, at(5), 0.0, false));
        m_cash->insertItem(session(8, at(6)));
        const auto open = m_cash->checkUserOpenCash(7);
        QVERIFY(open);
        QCOMPARE(*open->id, latest);
        QVERIFY(open->state);
    }

    // Reads one session with the cashier's name and all its links, including the one marked for
    // deletion. An id without a row gives an empty result.
    void sessionWithRelations()
    {
        addUser(7, QStringLiteral("Rosa"));
        const qint64 id = m_cash->insertItem(session(7, at(1)));
        addLink(id, 4, QStringLiteral("PENDING_DELETE"));
        addLink(id, 5);
        const auto cash = m_cash->getCashWithRelationsById(id);
        QVERIFY(cash);
        QCOMPARE(cash->user, QStringLiteral("Rosa"));
        QCOMPARE(cash->cashDocuments.size(), 2);
        QCOMPARE(cash->cashDocuments[0].documentId, std::optional<qint64>(4));
        QVERIFY(!m_cash->getCashWithRelationsById(99));
        // Cashier 42 has no users row. The session must still be found, with an empty name; an
        // inner join would lose it.
        const qint64 stranger = m_cash->insertItem(session(42, at(1)));
        QCOMPARE(m_cash->getCashWithRelationsById(stranger)->user, QString());
    }

    // Lists the sessions in one sync state, the latest opening first. The ids are out of step with
    // the dates on purpose: they are 1, 2 and 3 for the 1st, 3rd and 2nd, so ordering by id would
    // put bare in front.
    void sessionsBySyncStateWithAllTheirLinks()
    {
        const qint64 older = m_cash->insertItem(session(7, at(1)));
        const qint64 newer = m_cash->insertItem(session(7, at(3)));
        const qint64 bare = m_cash->insertItem(session(7, at(2)));
        // Opened last of all but already SYNCED, so it must not appear at the head of the list.
        m_cash->insertItem(session(7, at(4), 0.0, true, QStringLiteral("SYNCED")));
        addLink(older, 1);
        addLink(older, 2, QStringLiteral("PENDING_DELETE"));
        addLink(newer, 3);
        const QList<Cash> list = m_cash->getCashesWithRelations(QStringLiteral("PENDING_CREATE"));
        QCOMPARE(list.size(), 3);
        QCOMPARE(*list[0].id, newer);
        QCOMPARE(*list[1].id, bare);
        QCOMPARE(*list[2].id, older);
        QCOMPARE(list[0].cashDocuments.size(), 1);
        QVERIFY(list[1].cashDocuments.isEmpty());
        // The link marked for deletion is included, so that whoever pushes the session can see it
        // has to go.
        QCOMPARE(list[2].cashDocuments.size(), 2);
        QCOMPARE(list[2].cashDocuments[1].syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(list[2].cashDocuments[1].cashId, older);
        QCOMPARE(list[2].beginningBalance, 100.0);
        QVERIFY(m_cash->getCashesWithRelations(QStringLiteral("PENDING_CLOSED")).isEmpty());
    }

    // Adds up all open sessions of the cashier: 10.00 from the first and 2.50 dollars at 3.8,
    // which is 9.50, from the second, 19.50 in all. Left out are the voided 5.00, the 7.00 whose
    // link is to be deleted, the 100.00 of the closed session and the 50.00 of cashier 8.
    void salesTotalOfTheOpenSessions()
    {
        // A cashier without sessions has sold 0.0; the empty sum must not come back as an error.
        QCOMPARE(m_cash->getTotalSalesByUserId(7), 0.0);
        const qint64 open1 = m_cash->insertItem(session(7, at(1)));
        const qint64 open2 = m_cash->insertItem(session(7, at(2)));
        const qint64 closed = m_cash->insertItem(session(7, at(3), 0.0, false));
        const qint64 other = m_cash->insertItem(session(8, at(3)));
        addLink(open1, addDocument(doc(10.0, "01")));
        addLink(open1, addDocument(doc(5.0, "11")));
        addLink(open1, addDocument(doc(7.0, "03")), QStringLiteral("PENDING_DELETE"));
        addLink(open2, addDocument(doc(2.5, "07", "USD", 3.8))); // in soles, as the closing counts it
        addLink(closed, addDocument(doc(100.0, "01")));
        addLink(other, addDocument(doc(50.0, "01")));
        QCOMPARE(m_cash->getTotalSalesByUserId(7), 19.5);
    }

    // Pairs a stored session with the copy the back office sends and gives the row expected
    // afterwards. In these cases the copy is taken over only where the stored session is open and
    // SYNCED; a closed one, or one with a change still to go up, keeps its values.
    void updateFromBackOffice_data()
    {
        QTest::addColumn<bool>("storedOpen");
        QTest::addColumn<QString>("storedSync");
        QTest::addColumn<bool>("incomingOpen");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("finalBalance");
        QTest::addColumn<double>("beginning");
        QTest::addColumn<QString>("sync");

        // Stored: beginning 100, income 0. Incoming: beginning 200, income 999, final 999.
        QTest::newRow("closed here stays closed") << false << "PENDING_CLOSED" << true << 0 << 0.0 << 0.0 << 100.0
                                                  << "PENDING_CLOSED";
        // Being synced is not enough to let the copy in: a closed session is not opened again.
        QTest::newRow("closed and synced stays closed") << false << "SYNCED" << true << 0 << 0.0 << 0.0 << 100.0
                                                        << "SYNCED";
        // The copy's 999 is not trusted for a closing. The income is the 40.00 of the local link,
        // and with the copy's opening balance the final one is 200 + 40 = 240.
        QTest::newRow("closed on the back office: worked out locally")
            << true << "SYNCED" << false << 0 << 40.0 << 240.0 << 200.0 << "SYNCED";
        // While the session stays open nothing is worked out, so the 999 figures are stored as
        // they came.
        QTest::newRow("open both sides: taken as sent") << true << "SYNCED" << true << 1 << 999.0 << 999.0 << 200.0
                                                        << "SYNCED";
        // A deletion that has not gone up is never undone by the back office's copy.
        QTest::newRow("deleted here, open there: kept")
            << false << "PENDING_DELETE" << true << 0 << 0.0 << 0.0 << 100.0 << "PENDING_DELETE";
        // The stored session is open like the one above; the PENDING_UPDATE state is what makes
        // the difference.
        QTest::newRow("edited here, open there: kept")
            << true << "PENDING_UPDATE" << true << 1 << 0.0 << 0.0 << 100.0 << "PENDING_UPDATE";
    }
    // Stores the session with one valid sale of 40.00, applies the copy, and checks both the
    // session row and its links.
    void updateFromBackOffice()
    {
        QFETCH(bool, storedOpen);
        QFETCH(QString, storedSync);
        QFETCH(bool, incomingOpen);
        QFETCH(int, state);
        QFETCH(double, income);
        QFETCH(double, finalBalance);
        QFETCH(double, beginning);
        QFETCH(QString, sync);

        const qint64 id = m_cash->insertItem(session(7, at(1), 100.0, storedOpen, storedSync));
        // Gives the local calculation something to find. Without it a calculated income of 0 would
        // look like one that was left alone.
        addLink(id, addDocument(doc(40.0, "01")));
        Cash incoming = session(7, at(1), 200.0, incomingOpen, QStringLiteral("SYNCED"));
        incoming.id = id;
        incoming.remoteId = 77;
        incoming.income = 999.0;
        incoming.finalBalance = 999.0;
        // A target not stored yet, so it has to become a second row next to the document link.
        incoming.cashDocuments = {link(std::nullopt, 61, std::nullopt, QStringLiteral("SYNCED"))};
        m_cash->updateCashFromApi(incoming, id);

        const QVariantMap row = cashRow(id);
        QCOMPARE(row.value("state").toInt(), state);
        QCOMPARE(row.value("income").toDouble(), income);
        QCOMPARE(row.value("final_balance").toDouble(), finalBalance);
        QCOMPARE(row.value("beginning_balance").toDouble(), beginning);
        QCOMPARE(row.value("sync_status").toString(), sync);
        const auto links = linkRows(id);
        QCOMPARE(links.size(), 2); // the incoming link is saved in every case
        QCOMPARE(links[1].value("sale_note_id").toLongLong(), 61);

        // No local row: nothing is written.
        m_cash->updateCashFromApi(incoming, 500);
        // Session 500 does not exist, so the copy's link is not stored either and the count stays
        // at two.
        QCOMPARE(count("cash_documents"), 2);
    }

    // ---- writers ------------------------------------------------------------

    void backOfficeBodies()
    {
        // The back office knows a session by its remote id. The body sent there carries that
        // number under the key id, while toMap(), meant for the local row, keeps the two ids
        // apart.
        Cash c = session(7, at(1));
        c.id = 3;
        // The local id 3 must not leak out as id: the back office would take it for one of its
        // own. Without a remote id the key is absent altogether.
        QVERIFY(!m_cash->toMapForApi(c).contains("id"));
        QVERIFY(!m_cash->toMapForApi(c).contains("remote_id"));
        c.remoteId = 91;
        QCOMPARE(m_cash->toMapForApi(c).value("id").toLongLong(), 91);
        QCOMPARE(m_cash->toMap(c).value("id").toLongLong(), 3);
        QCOMPARE(m_cash->toMap(c).value("remote_id").toLongLong(), 91);

        // Links follow the same rule. Before they have a remote id the body is exactly these four
        // keys, with unused targets sent as null and not left out, and without the sync state.
        CashDocument l = link(5);
        l.id = 4;
        l.cashId = 3;
        QCOMPARE(m_links->toMapForApi(l),
                 (QVariantMap{{"cash_id", 3}, {"document_id", 5}, {"expense_payment_id", QVariant()},
                              {"sale_note_id", QVariant()}}));
        // Once known, the remote id goes out as id in place of the local 4, with no separate
        // remote_id key.
        l.remoteId = 80;
        QCOMPARE(m_links->toMapForApi(l).value("id").toLongLong(), 80);
        QVERIFY(!m_links->toMapForApi(l).contains("remote_id"));
    }

    // The lookup by document also finds a link that is marked for deletion. deleteItem() then
    // removes the row for good, where softDeleteItem() would keep it, so a second call changes 0
    // rows.
    void linkLookupAndPhysicalDelete()
    {
        const qint64 id = m_cash->insertItem(session(7, at(1)));
        QVERIFY(!m_links->getCashDocumentByDocumentId(5));
        const qint64 linkId = addLink(id, 5, QStringLiteral("PENDING_DELETE"));
        const auto found = m_links->getCashDocumentByDocumentId(5);
        QVERIFY(found);
        QCOMPARE(*found->id, linkId);
        QCOMPARE(found->cashId, id);
        QCOMPARE(m_links->deleteItem(linkId), 1);
        QCOMPARE(m_links->deleteItem(linkId), 0);
        QCOMPARE(count("cash_documents"), 0);
    }

    // ---- cash report --------------------------------------------------------

    void reportOfASession()
    {
        // The report takes its date from this clock, so the date can be compared exactly.
        DateTime::setClock([] { return at(20, 8); });
        addCompany();
        addUser(7, QStringLiteral("Rosa"));
        // The head office is added first and has the lower id. A report that simply took the first
        // establishment would therefore show this one and not the branch.
        const qint64 head = addEstablishment(QStringLiteral("Principal"));
        const qint64 branch = addEstablishment(QStringLiteral("Sucursal Norte"));
        Sql::insert(db(), "payment_method_types", {{"id", "01"}, {"description", "Efectivo"}});
        Sql::insert(db(), "payment_method_types", {{"id", "05"}, {"description", "Yape"}});
        // States 11 and 99 are used below but get no row here, which brings out the fallback text
        // for the status.
        Sql::insert(db(), "state_types", {{"id", "01"}, {"description", "Registrado"}});
        Sql::insert(db(), "state_types", {{"id", "05"}, {"description", "Aceptado"}});
        Sql::insert(db(), "cat_document_types", {{"id", "03"}, {"description", "BOLETA"}, {"created_at", "x"}});
        Sql::insert(db(), "cat_document_types", {{"id", "14"}, {"description", "RECIBO HONORARIOS"}, {"created_at", "x"}});

        const qint64 id = m_cash->insertItem(session(7, at(1), 100.0));
        // The one document of the four that counts as a sale. It is stored and linked before b,
        // though its number is higher, so the order of the report cannot come from the order of
        // storing.
        Doc a = doc(30.0, "05");
        a.number = 2;
        a.issued = at(2, 10);
        a.establishment = branch;
        Doc b = doc(12.0, "11"); // voided, listed all the same
        b.number = 1;
        b.issued = at(2, 10);
        b.establishment = branch;
        b.type = QStringLiteral("80"); // no such type
        b.customer = QString(QLatin1String(""));
        Doc c = doc(50.0, "99"); // no such state
        // Kept out of the sales twice over, by its unknown state and by its type 14, but still
        // listed.
        c.type = QStringLiteral("14");
        // The earliest issue date but the third link: it heads the document list, yet does not
        // decide the establishment.
        c.issued = at(1, 15);
        c.currency = QStringLiteral("USD");
        c.establishment = head;
        // A valid sale with a payment that appears nowhere in the report, because its link is
        // marked for deletion.
        Doc gone = doc(70.0, "01");
        gone.issued = at(3, 9);
        gone.establishment = head;
        const qint64 da = addDocument(a), db_ = addDocument(b), dc = addDocument(c), dg = addDocument(gone);
        // The first link goes to a document of the branch, which is what makes the branch the
        // default establishment.
        addLink(id, da);
        addLink(id, db_);
        addLink(id, dc);
        addLink(id, dg, QStringLiteral("PENDING_DELETE"));
        // One sale paid in two ways. The report has to split its 30.00 into 20.00 and 10.00, and
        // not count the whole total under each method.
        addPayment(da, "01", 20.0);
        addPayment(da, "05", 10.0);
        addPayment(db_, "01", 12.0);
        addPayment(dc, "05", 50.0);
        addPayment(dc, "99", 3.0);  // method not stored: left out
        addPayment(dg, "01", 70.0); // link marked for deletion: left out

        // No establishment asked for: the first linked document's.
        const CashReport r = m_cash->generateCashReport(id);
        QCOMPARE(r.cash.id, std::optional<qint64>(id));
        QCOMPARE(r.company.tradeName, QStringLiteral("Bodega Sol"));
        QCOMPARE(r.establishment.description, QStringLiteral("Sucursal Norte"));
        QCOMPARE(r.seller, QStringLiteral("Rosa"));
        QCOMPARE(r.reportDate, at(20, 8));

        // Only the payments of valid sales count: not the voided one's, not
        // the fee receipt's.
        QCOMPARE(r.paymentMethods.size(), 2);
        QCOMPARE(r.paymentMethods[0].paymentMethodType, QStringLiteral("01"));
        QCOMPARE(r.paymentMethods[0].description, QStringLiteral("Efectivo"));
        // The 12.00 of the voided document and the 70.00 behind the deleted link also came in
        // under 01. Either of them slipping in would change this figure.
        QCOMPARE(r.paymentMethods[0].total, 20.0);
        QCOMPARE(r.paymentMethods[1].paymentMethodType, QStringLiteral("05"));
        QCOMPARE(r.paymentMethods[1].total, 10.0);
        // Takes the amount under method 01 alone, not the 30.00 of both methods.
        QCOMPARE(r.totalCash(), 20.0);

        // Ordered by issue date first, then series and number. The voided document and the fee
        // receipt are listed; the one whose link is to be deleted is not.
        QCOMPARE(r.documents.size(), 3);
        const DocumentSummary &first = r.documents[0]; // issued the 1st
        QCOMPARE(first.transactionType, QStringLiteral("Honorarios"));
        QCOMPARE(first.documentType, QStringLiteral("RECIBO HONORARIOS"));
        // State 99 has no row in state_types, so the text falls back to Registrado. The same
        // happens to state 11 in the next document.
        QCOMPARE(first.status, QStringLiteral("Registrado"));
        QCOMPARE(first.currency, QStringLiteral("USD"));
        QCOMPARE(first.issueDate, at(1, 15));
        const DocumentSummary &second = r.documents[1]; // same day and series: number 1 first
        QCOMPARE(second.number, 1);
        // A type without a row in cat_document_types is shown as a sale note.
        QCOMPARE(second.documentType, QStringLiteral("NOTA DE VENTA"));
        QCOMPARE(second.status, QStringLiteral("Registrado"));
        QCOMPARE(second.customer, QString(QLatin1String("")));
        const DocumentSummary &third = r.documents[2];
        QCOMPARE(third.number, 2);
        QCOMPARE(third.status, QStringLiteral("Aceptado"));
        QCOMPARE(third.documentType, QStringLiteral("BOLETA"));
        QCOMPARE(third.transactionType, QStringLiteral("Venta"));
        QCOMPARE(third.customer, QStringLiteral("Ana Pérez"));
        QCOMPARE(third.series, QStringLiteral("B001"));
        QCOMPARE(third.total, 30.0);
        // The session's sales: the valid ones (the voided document and the fee
        // receipt are listed, not counted).
        QCOMPARE(r.totalSales(), 30.0);

        // A date range and an establishment narrow the documents only.
        const CashReport narrowed = m_cash->generateCashReport(id, at(2, 0), at(2, 23), branch);
        QCOMPARE(narrowed.establishment.description, QStringLiteral("Sucursal Norte"));
        QCOMPARE(narrowed.documents.size(), 2);
        QCOMPARE(narrowed.documents[0].number, 1);
        // The narrowing does not touch the payments, so both methods are still there with their
        // full amounts.
        QCOMPARE(narrowed.paymentMethods.size(), 2);
        QCOMPARE(narrowed.paymentMethods[0].total, 20.0);
        QCOMPARE(narrowed.totalSales(), 30.0);
        const CashReport atHead = m_cash->generateCashReport(id, std::nullopt, std::nullopt, head);
        QCOMPARE(atHead.establishment.description, QStringLiteral("Principal"));
        // Two documents belong to the head office, but the link of one is marked for deletion,
        // which leaves the fee receipt.
        QCOMPARE(atHead.documents.size(), 1);
        QCOMPARE(atHead.documents[0].transactionType, QStringLiteral("Honorarios"));
        // A start without an end is applied here, unlike the date ranges of the session list.
        // Nothing with a live link was issued from the 3rd on.
        QCOMPARE(m_cash->generateCashReport(id, at(3, 0)).documents.size(), 0);

        // An establishment id without a row: the first linked document's.
        QCOMPARE(m_cash->generateCashReport(id, std::nullopt, std::nullopt, 999).establishment.description,
                 QStringLiteral("Sucursal Norte"));
    }

    // Takes away what a report needs and puts it back step by step. Without a session or a company
    // there is no report and the call throws; a missing seller, establishment or document list is
    // filled in or left empty.
    void reportFallbacks()
    {
        // Caught by hand because the message matters here, not just the type. The QFAIL makes the
        // test fail if the call returns normally.
        try {
            m_cash->generateCashReport(99);
            QFAIL("a report without a session");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("Caja no encontrada con ID: 99"));
        }
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error generando reporte de caja para ID: 99")));
        // The session now exists, so the call gets as far as the company. Cashier 42 has no users
        // row, which matters for the seller's name further down.
        const qint64 id = m_cash->insertItem(session(42, at(1)));
        try {
            m_cash->generateCashReport(id);
            QFAIL("a report without a company");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontraron datos de la empresa"));
        }

        addCompany();
        // Establishment 5 has no row, the session has no linked document to take one from, and the
        // table is empty. That leaves the built-in establishment.
        CashReport r = m_cash->generateCashReport(id, std::nullopt, std::nullopt, 5);
        // The name given when the cashier is not a local user. The list and the single read leave
        // the name empty in that case.
        QCOMPARE(r.seller, QStringLiteral("Admin"));
        QVERIFY(r.paymentMethods.isEmpty());
        QVERIFY(r.documents.isEmpty());
        QCOMPARE(r.establishment.description, QStringLiteral("Oficina Principal"));
        QCOMPARE(r.establishment.address, QString(QLatin1String("")));
        // The built-in establishment is made up in memory: some of its flags are switched on,
        // others stay off, and it has no id because it was not read from a row.
        QVERIFY(r.establishment.printerDocumentType01 && r.establishment.printerDocumentType80);
        QVERIFY(!r.establishment.defaultDocumentType03);
        QVERIFY(!r.establishment.id);
        // Lacking an establishment is logged and then worked around, so the report still reaches
        // the caller.
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo establecimiento por defecto: No se encontró establecimiento")));

        // Now a stored establishment exists. It is used even though no document leads to it, ahead
        // of the built-in one.
        addEstablishment(QStringLiteral("Única"));
        QCOMPARE(m_cash->generateCashReport(id).establishment.description, QStringLiteral("Única"));

        // A document without a total empties the document rows, not the report.
        Doc bad = doc(0.0, "01");
        // A NULL total cannot be turned into a summary. One such row empties the whole list and is
        // logged, while the call still returns a report.
        bad.nullTotal = true;
        addLink(id, addDocument(bad));
        r = m_cash->generateCashReport(id);
        QVERIFY(r.documents.isEmpty());
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo resumen de documentos: ")));
    }
};

// Makes a main() with a QCoreApplication, so no display is needed. The test class is declared in a
// source file, which is why the moc output is included right after.
QTEST_GUILESS_MAIN(TestCashStore)
#include "test_cash_store.moc"
