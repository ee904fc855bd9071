/*
 * Exercises QuotationLocalDataSource, which keeps a quotation as a header row with item lines and
 * payments in tables of their own. The free functions build records with fixed values, the private
 * helpers add series and persons, and each test passes these through a store and then inspects the
 * tables by SQL or reads the quotation back. The tests cover numbering from a series,
 * all-or-nothing writes, the differing treatment of lines and payments on update, the agreement of
 * page and count, and the form sent to the API. No common data is seeded: init() only provides a
 * fixture and a logger, and each test adds the rows it needs.
 */
#include "local/database_helper.h"
#include "local/quotation_local_data_source.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "core/date_time.h"
#include "models/app_exception.h"

#include <QTest>

#include "store_fixture.h"

namespace {

// Callers must pass a real calendar date, since the result is dereferenced without a check.
DateTime quotationStoreAt(int year, int month, int day, int hour = 0)
{
    return *DateTime::local(year, month, day, hour);
}

// Builds a line whose product id stands in both the line and its embedded snapshot. The total
// follows the quantity at a fixed price, so a quantity of 2 gives 25.0, the total that quotation()
// puts in the header. The line has no id and no quotation id; the store supplies both.
QuotationItem quotationStoreLine(qint64 itemId, const QString &description, double quantity)
{
    Item2 snapshot;
    snapshot.id = itemId;
    snapshot.itemId = itemId;
    snapshot.description = description;
    snapshot.saleUnitPrice = 12.5;

    QuotationItem l;
    l.itemId = itemId;
    // The item is held as a QVariant wrapping an Item2. Tests get it back through snapshot(),
    // which has to work after the trip through the database as well.
    l.item = QVariant::fromValue(snapshot);
    l.quantity = quantity;
    l.affectationIgvTypeId = QStringLiteral("10");
    l.priceTypeId = QStringLiteral("01");
    l.unitPrice = 12.5;
    l.total = 12.5 * quantity;
    return l;
}

// Leaves id, quotation id and sync status unset, which is how a payment looks before it has been
// stored. Tests give each payment a different method, so that they can tell the stored rows apart.
QuotationPayment quotationStorePayment(const QString &method, double amount)
{
    QuotationPayment p;
    p.dateOfPayment = QStringLiteral("2024-05-01");
    p.paymentMethodTypeId = method;
    p.payment = amount;
    return p;
}

// The defaults meet the conditions for numbering: no local id, status PENDING_CREATE and a prefix.
// Whether a number is taken then depends on a matching series, so a test that adds none keeps the
// number given here.
Quotation quotation(const QString &prefix = QStringLiteral("COT1"),
                    const QString &syncStatus = QStringLiteral("PENDING_CREATE"))
{
    Quotation q;
    q.userId = 1;
    q.establishmentId = 1;
    q.stateTypeId = QStringLiteral("01");
    q.prefix = prefix;
    // A marker that shows whether the store renumbered the quotation: "99" survives when no series
    // applies and is replaced when one does.
    q.number = QStringLiteral("99");
    q.dateOfIssue = quotationStoreAt(2024, 5, 1);
    q.timeOfIssue = QStringLiteral("10:00:00");
    q.customerId = 1;
    q.customer = QStringLiteral("Cliente varios");
    q.currencyTypeId = QStringLiteral("PEN");
    q.paymentMethodTypeId = QStringLiteral("01");
    q.exchangeRateSale = 1.0;
    q.total = 25.0;
    q.createdAt = quotationStoreAt(2024, 5, 1, 10);
    q.syncStatus = syncStatus;
    return q;
}

// An unset id becomes -1, which no expected list contains, so a quotation returned without its id
// fails the comparison instead of being passed over.
QList<qint64> idsOf(const QList<Quotation> &list)
{
    QList<qint64> out;
    for (const Quotation &q : list)
        out << q.id.value_or(-1);
    return out;
}

// Counterpart for raw rows. The query must select the id column, because a missing key converts to
// 0.
QList<qint64> idsOf(const QList<QVariantMap> &rows)
{
    QList<qint64> out;
    for (const QVariantMap &row : rows)
        out << row.value(QStringLiteral("id")).toLongLong();
    return out;
}

} // namespace

// As no person, state type or series is seeded, ids start at 1 in each test and a customer id
// points to nothing until addPerson() has been called.
class TestQuotationStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    std::shared_ptr<Logger> m_logger;

    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // Hands out a new data source each time. What matters is kept in the database, so a test may
    // use a temporary for a single call or keep one for several.
    QuotationLocalDataSource store() { return QuotationLocalDataSource(DatabaseHelper::instance(), m_logger); }

    // Adds a series that fits quotation() by default: establishment 1 and around 1. The
    // correlative is the next number to hand out, not the last one used.
    qint64 addSeries(const QString &number, qint64 correlative, qint64 establishmentId = 1, int around = 1)
    {
        return Sql::insert(db(), QStringLiteral("series"),
                           {{QStringLiteral("establishment_id"), establishmentId},
                            {QStringLiteral("document_type_id"), QStringLiteral("COT")},
                            {QStringLiteral("number"), number},
                            {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00.000")},
                            {QStringLiteral("updated_at"), QStringLiteral("2024-01-01T00:00:00.000")},
                            {QStringLiteral("correlative"), correlative},
                            {QStringLiteral("around"), around}});
    }
    qint64 correlativeOf(qint64 seriesId)
    {
        return Sql::scalar(db(), QStringLiteral("SELECT correlative FROM series WHERE id = ?"), {seriesId}).toLongLong();
    }
    // Derives the document number from the name, so different names usually get different numbers.
    // It runs from "40" to "49999999" depending on the hash, so tests should look for the name and
    // leave the digits alone.
    qint64 addPerson(const QString &name)
    {
        return Sql::insert(db(), QStringLiteral("persons"),
                           {{QStringLiteral("identity_document_type_id"), QStringLiteral("1")},
                            {QStringLiteral("number"), QStringLiteral("4") + QString::number(qHash(name) % 10000000)},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00.000")}});
    }
    // The table and the condition are pasted into the SQL, so pass literals only; values belong in
    // args, which fill the question marks in order. Without a condition, 1=1 keeps the WHERE
    // clause valid.
    qint64 count(const QString &table, const QString &where = QStringLiteral("1=1"), const QVariantList &args = {})
    {
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where, args)
            .toLongLong();
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
    }
    void cleanup()
    {
        // Only the fixture needs releasing, since each test's own store has already gone out of
        // scope by now.
        m_fixture.reset();
    }

    // ---- storing ---------------------------------------------------------

    void insertNumbersNewQuotationAndStoresChildren()
    {
        const qint64 series = addSeries(QStringLiteral("COT1"), 7);
        addSeries(QStringLiteral("COT1"), 40, 2); // another establishment's series stays apart
        Quotation q = quotation();
        QuotationItem first = quotationStoreLine(5, QStringLiteral("Cuaderno A4"), 2);
        first.id = 900; // ids a new quotation's children carry are not theirs
        q.items = {first, quotationStoreLine(6, QStringLiteral("Lápiz"), 1)};
        QuotationPayment p = quotationStorePayment(QStringLiteral("01"), 25.0);
        p.id = 901;
        q.payments = {p};

        auto s = store();
        const qint64 id = s.insertItem(q);
        QVERIFY(id > 0);
        // The quotation takes the series' current value 7 as its number, and the series moves on
        // to 8 in the same operation.
        QCOMPARE(correlativeOf(series), 8);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT correlative FROM series WHERE establishment_id = 2")).toLongLong(), 40);

        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT number, prefix, sync_status FROM quotations WHERE id = ?"), {id});
        QCOMPARE(row->value("number").toString(), QStringLiteral("7"));
        QCOMPARE(row->value("prefix").toString(), QStringLiteral("COT1"));

        const auto lines = Sql::select(db(), QStringLiteral("SELECT * FROM quotation_items ORDER BY id"));
        QCOMPARE(lines.size(), 2);
        // A new quotation's children get ids from the database. Keeping 900 or 901 could collide
        // with a row that belongs to another quotation.
        QVERIFY(!idsOf(lines).contains(900));
        for (const QVariantMap &l : lines)
            QCOMPARE(l.value("quotation_id").toLongLong(), id);
        const auto payments = Sql::select(db(), QStringLiteral("SELECT * FROM quotation_payments"));
        QCOMPARE(payments.size(), 1);
        QVERIFY(payments[0].value("id").toLongLong() != 901);
        QCOMPARE(payments[0].value("quotation_id").toLongLong(), id);

        // the next one takes the following number
        const qint64 second = s.insertItem(quotation());
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT number FROM quotations WHERE id = ?"), {second}).toString(),
                 QStringLiteral("8"));
        QCOMPARE(correlativeOf(series), 9);

        // the snapshot comes back readable
        const auto read = s.getQuotationWithRelationsById(id);
        QVERIFY(read);
        QCOMPARE(read->items.size(), 2);
        QVERIFY(read->items[0].snapshot());
        QCOMPARE(read->items[0].snapshot()->description.value_or(QString()), QStringLiteral("Cuaderno A4"));
        QCOMPARE(read->items[0].quantity, 2.0);
    }

    void insertLeavesNumberAlone_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("syncStatus");
        QTest::addColumn<qint64>("localId");
        QTest::addColumn<qint64>("seriesEstablishment");
        QTest::addColumn<int>("around");

        // Each row spoils a single condition for numbering and leaves the others intact, so a
        // failing row names the condition that is no longer checked. The casts to qint64 are
        // needed, as Qt Test requires the streamed type to be exactly that of the column.
        QTest::newRow("empty prefix") << QString() << "PENDING_CREATE" << qint64(0) << qint64(1) << 1;
        QTest::newRow("series of another establishment") << "COT1" << "PENDING_CREATE" << qint64(0) << qint64(2) << 1;
        QTest::newRow("series with around 2") << "COT1" << "PENDING_CREATE" << qint64(0) << qint64(1) << 2;
        QTest::newRow("synced") << "COT1" << "SYNCED" << qint64(0) << qint64(1) << 1;
        QTest::newRow("has local id") << "COT1" << "PENDING_CREATE" << qint64(50) << qint64(1) << 1;
    }
    void insertLeavesNumberAlone()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, syncStatus);
        QFETCH(qint64, localId);
        QFETCH(qint64, seriesEstablishment);
        QFETCH(int, around);

        const qint64 series = addSeries(QStringLiteral("COT1"), 7, seriesEstablishment, around);
        Quotation q = quotation(prefix, syncStatus);
        // In the data, 0 stands for no local id, and the field is then left unset. An id of 0
        // would be a different case.
        if (localId > 0)
            q.id = localId;
        q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1)};

        const qint64 id = store().insertItem(q);
        // A quotation that brings its own id is stored under it: 50 goes in and 50 comes back.
        if (localId > 0)
            QCOMPARE(id, localId);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT number FROM quotations WHERE id = ?"), {id}).toString(),
                 QStringLiteral("99"));
        // Both sides must stay put. A series that moved on without its number being used would
        // leave a gap.
        QCOMPARE(correlativeOf(series), 7);
        // Skipping the numbering must not skip the children.
        QCOMPARE(count(QStringLiteral("quotation_items"), QStringLiteral("quotation_id = ?"), {id}), 1);
    }

    // A failed store gives nothing back half done: no header, no children
    // and no number taken from the series.
    void insertFailureRollsBackWhole_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("errorText");
        // RAISE(IGNORE) makes SQLite drop the row without reporting an error. The store therefore
        // has to notice by itself that no header was written, and supplies its own message.
        QTest::newRow("header skipped by the conflict rule")
            << "CREATE TEMP TRIGGER refuse BEFORE INSERT ON quotations BEGIN SELECT RAISE(IGNORE); END"
            << "No se pudo guardar la cotización";
        // RAISE(ABORT) undoes only the statement that failed. The header, the line and the
        // advanced series were written by other statements, so they vanish only if the whole
        // transaction is rolled back.
        QTest::newRow("payment refused")
            << "CREATE TEMP TRIGGER refuse BEFORE INSERT ON quotation_payments BEGIN SELECT RAISE(ABORT, 'pago rechazado'); END"
            << "pago rechazado";
    }
    void insertFailureRollsBackWhole()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, errorText);

        const qint64 series = addSeries(QStringLiteral("COT1"), 7);
        // A TEMP trigger exists only for the connection that created it, so it has to be made on
        // the connection the store uses. It ends with that connection.
        Sql::exec(db(), trigger);
        Quotation q = quotation();
        q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1)};
        q.payments = {quotationStorePayment(QStringLiteral("01"), 10)};

        try {
            store().insertItem(q);
            QFAIL("the store should have failed");
        } catch (const AppException &e) {
            QVERIFY2(e.message().contains(errorText), qPrintable(e.message()));
        }
        // The children are counted over their whole tables, so orphans without a header would be
        // found too.
        QCOMPARE(count(QStringLiteral("quotations")), 0);
        QCOMPARE(count(QStringLiteral("quotation_items")), 0);
        QCOMPARE(count(QStringLiteral("quotation_payments")), 0);
        // The number must be given back as well, or the next quotation would get 8 and 7 would be
        // lost.
        QCOMPARE(correlativeOf(series), 7);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando cotización")));
    }

    // ---- rewriting -------------------------------------------------------

    void updateReplacesLinesAndWalksPayments()
    {
        auto s = store();
        Quotation q = quotation();
        q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1), quotationStoreLine(6, QStringLiteral("Lápiz"), 2)};
        q.payments = {quotationStorePayment(QStringLiteral("01"), 10), quotationStorePayment(QStringLiteral("02"), 20), quotationStorePayment(QStringLiteral("03"), 30)};
        const qint64 id = s.insertItem(q);
        // Remembered before the update in order to show later that the line was inserted anew and
        // not rewritten in place.
        const QList<qint64> oldLines = idsOf(Sql::select(db(), QStringLiteral("SELECT id FROM quotation_items")));

        Quotation stored = *s.getQuotationWithRelationsById(id);
        QCOMPARE(stored.payments.size(), 3);
        Quotation edited = stored;
        edited.description = QStringLiteral("Entrega en tienda");
        edited.syncStatus = QStringLiteral("PENDING_UPDATE");
        // Lines are replaced as a set: the two stored ones go and this one takes their place, with
        // no matching by id.
        edited.items = {quotationStoreLine(7, QStringLiteral("Borrador"), 3)};
        // Payments are handled one by one, unlike lines. With an id, PENDING_DELETE removes the
        // row and any other status rewrites it; without an id the payment is inserted.
        QuotationPayment gone = stored.payments[0];
        gone.syncStatus = QStringLiteral("PENDING_DELETE");
        QuotationPayment changed = stored.payments[1];
        changed.payment = 21.5;
        QuotationPayment added = quotationStorePayment(QStringLiteral("04"), 5);
        // Marked for deletion but never stored, so there is no row to remove. It must not be
        // inserted either.
        QuotationPayment neverStored = quotationStorePayment(QStringLiteral("05"), 1);
        neverStored.syncStatus = QStringLiteral("PENDING_DELETE");
        // The payment with method "03" is left out of the list. Being absent is no request to
        // delete, so it has to survive.
        edited.payments = {gone, changed, added, neverStored};

        QCOMPARE(s.updateItem(edited, id), 1);

        const auto header = Sql::selectOne(db(), QStringLiteral("SELECT description, sync_status, number FROM quotations WHERE id = ?"), {id});
        QCOMPARE(header->value("description").toString(), QStringLiteral("Entrega en tienda"));
        QCOMPARE(header->value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));

        const auto lines = Sql::select(db(), QStringLiteral("SELECT id, item_id, quotation_id FROM quotation_items"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("item_id").toLongLong(), 7);
        QCOMPARE(lines[0].value("quotation_id").toLongLong(), id);
        QVERIFY(!oldLines.contains(lines[0].value("id").toLongLong()));

        const auto payments = Sql::select(db(), QStringLiteral("SELECT id, payment_method_type_id, payment FROM quotation_payments ORDER BY id"));
        QStringList methods;
        for (const QVariantMap &p : payments)
            methods << p.value("payment_method_type_id").toString();
        // "01" was deleted, "02" changed, "03" left untouched and "04" added, while "05" never
        // arrives. Sorting by id puts the new payment last.
        QCOMPARE(methods, (QStringList{"02", "03", "04"}));
        // The changed payment keeps its id, which shows an update in place rather than a delete
        // followed by an insert.
        QCOMPARE(payments[0].value("id").toLongLong(), *changed.id);
        QCOMPARE(payments[0].value("payment").toDouble(), 21.5);

        // an empty line list keeps the stored lines
        edited.items.clear();
        edited.payments.clear();
        QCOMPARE(s.updateItem(edited, id), 1);
        QCOMPARE(count(QStringLiteral("quotation_items"), QStringLiteral("quotation_id = ?"), {id}), 1);
    }

    // Payments addressed by another quotation's ids are never moved or
    // deleted: the one to delete stays, the one to change becomes new.
    void updateLeavesOtherQuotationsPayments()
    {
        auto s = store();
        Quotation first = quotation();
        first.payments = {quotationStorePayment(QStringLiteral("01"), 10), quotationStorePayment(QStringLiteral("02"), 20)};
        const qint64 firstId = s.insertItem(first);
        const qint64 secondId = s.insertItem(quotation());
        const Quotation stored = *s.getQuotationWithRelationsById(firstId);

        // The second quotation is sent with payments that still carry ids of the first one. A
        // lookup by payment id alone would reach across, so the store must match the quotation id
        // too.
        Quotation hostile = *s.getQuotationWithRelationsById(secondId);
        QuotationPayment steal = stored.payments[0];
        steal.payment = 999;
        QuotationPayment drop = stored.payments[1];
        drop.syncStatus = QStringLiteral("PENDING_DELETE");
        hostile.payments = {steal, drop};
        QCOMPARE(s.updateItem(hostile, secondId), 1);

        // Both payments of the first quotation keep their amounts 10 and 20: neither the change to
        // 999 nor the deletion got through.
        const auto firsts = Sql::select(db(), QStringLiteral("SELECT id, payment FROM quotation_payments WHERE quotation_id = ? ORDER BY id"), {firstId});
        QCOMPARE(firsts.size(), 2);
        QCOMPARE(firsts[0].value("payment").toDouble(), 10.0);
        QCOMPARE(firsts[1].value("payment").toDouble(), 20.0);
        const auto seconds = Sql::select(db(), QStringLiteral("SELECT id, payment FROM quotation_payments WHERE quotation_id = ?"), {secondId});
        QCOMPARE(seconds.size(), 1);
        QCOMPARE(seconds[0].value("payment").toDouble(), 999.0);
        // The amount 999 is stored for the second quotation under a new id, as if the payment had
        // come without one.
        QVERIFY(seconds[0].value("id").toLongLong() != *steal.id);
    }

    void updateOfUnknownQuotationWritesNothing()
    {
        auto s = store();
        Quotation q = quotation();
        // A record that carries the id asked for is still not created by an update; the row must
        // exist beforehand.
        q.id = 99;
        q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1)};
        q.payments = {quotationStorePayment(QStringLiteral("01"), 10)};

        // This call establishes that an exception is thrown, so the repeat below only reads the
        // message and needs no branch for success.
        QVERIFY_THROWS_EXCEPTION(AppException, s.updateItem(q, 99));
        try {
            s.updateItem(q, 99);
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró la cotización con id 99"));
        }
        // Without a header these children would belong to nothing, so the failure must leave
        // neither behind.
        QCOMPARE(count(QStringLiteral("quotation_items")), 0);
        QCOMPARE(count(QStringLiteral("quotation_payments")), 0);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error actualizando cotización ID: 99")));
    }

    // The row keeps the id it is addressed by, whatever id the record carries.
    void updateKeepsRowId()
    {
        auto s = store();
        const qint64 first = s.insertItem(quotation());
        const qint64 second = s.insertItem(quotation());
        Quotation edited = *s.getQuotationWithRelationsById(first);
        edited.id = second;
        edited.description = QStringLiteral("editada");
        // The second argument decides which row is written. If the record's id were written too,
        // the first row would collide with the second.
        QCOMPARE(s.updateItem(edited, first), 1);
        QCOMPARE(count(QStringLiteral("quotations")), 2);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT description FROM quotations WHERE id = ?"), {first}).toString(),
                 QStringLiteral("editada"));
        QVERIFY(Sql::scalar(db(), QStringLiteral("SELECT description FROM quotations WHERE id = ?"), {second}).toString()
                != QStringLiteral("editada"));
    }

    // ---- list page and count ---------------------------------------------

    void pageAndCountAgree_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("expected"); // ids 1 (Ana), 2 (Bruno), 3 (no customer row)

        const QStringList none;
        // Rows are ordered by created_at descending, which here is the reverse of the ids.
        // Quotation 3 must appear although its customer has no person row, so the join may not
        // drop it.
        QTest::newRow("everything") << QVariantMap() << none << QString() << QList<qint64>{3, 2, 1};
        QTest::newRow("empty search") << QVariantMap() << QStringList{"number"} << QString() << QList<qint64>{3, 2, 1};
        QTest::newRow("customer name") << QVariantMap() << QStringList{"customer_name"} << "Ana" << QList<qint64>{1};
        // The header text is "Cliente varios" for all three, so "bru" can only match through the
        // person's name. It also shows that the search ignores case for plain letters.
        QTest::newRow("customer column is the joined name")
            << QVariantMap() << QStringList{"customer"} << "bru" << QList<qint64>{2};
        // Searching is by part of the text: "7" matches the numbers 7 and 17, but not 8.
        QTest::newRow("number or name") << QVariantMap() << QStringList{"number", "customer_name"} << "7"
                                        << QList<qint64>{2, 1};
        QTest::newRow("prefix") << QVariantMap() << QStringList{"prefix"} << "B0" << QList<qint64>{3};
        QTest::newRow("customer id") << QVariantMap{{"customer_id", 2}} << none << QString() << QList<qint64>{2};
        QTest::newRow("null filter ignored") << QVariantMap{{"customer_id", QVariant()}} << none << QString()
                                             << QList<qint64>{3, 2, 1};
        QTest::newRow("state") << QVariantMap{{"state_type_id", "13"}} << none << QString() << QList<qint64>{2};
        // A null end leaves the range open, so everything from 5 May onwards counts: 10 May and 1
        // June.
        QTest::newRow("issued from")
            << QVariantMap{{"date_of_issue", QVariantMap{{"start", "2024-05-05T00:00:00.000"}, {"end", QVariant()}}}}
            << none << QString() << QList<qint64>{3, 2};
        QTest::newRow("issued until") << QVariantMap{{"date_of_issue", QVariantMap{{"end", "2024-05-05T00:00:00.000"}}}}
                                      << none << QString() << QList<qint64>{1};
        QTest::newRow("issued between")
            << QVariantMap{{"date_of_issue",
                            QVariantMap{{"start", "2024-05-05T00:00:00.000"}, {"end", "2024-05-31T00:00:00.000"}}}}
            << none << QString() << QList<qint64>{2};
        // A range with neither bound sets no condition, just like a null filter.
        QTest::newRow("empty range") << QVariantMap{{"date_of_issue", QVariantMap()}} << none << QString()
                                     << QList<qint64>{3, 2, 1};
        // The search alone gives 2 and 1; the start date of 2 May then removes quotation 1,
        // created on 1 May.
        QTest::newRow("search and filter")
            << QVariantMap{{"created_at", QVariantMap{{"start", "2024-05-02T00:00:00.000"}}}}
            << QStringList{"number", "customer_name"} << "7" << QList<qint64>{2};
    }
    void pageAndCountAgree()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QStringList, columns);
        QFETCH(QString, search);
        QFETCH(QList<qint64>, expected);

        auto s = store();
        // The ids are checked at once because the fixture refers to customers 1 and 2 by number.
        // Customer 9 is deliberately without a row.
        QCOMPARE(addPerson(QStringLiteral("Ana Pérez")), 1);
        QCOMPARE(addPerson(QStringLiteral("Bruno Díaz")), 2);
        const struct {
            qint64 customer;
            const char *number;
            const char *prefix;
            const char *state;
            DateTime issued;
        } fixture[] = {{1, "7", "COT1", "01", quotationStoreAt(2024, 5, 1)},
                       {2, "17", "COT1", "13", quotationStoreAt(2024, 5, 10)},
                       {9, "8", "B001", "11", quotationStoreAt(2024, 6, 1)}};
        for (const auto &f : fixture) {
            // SYNCED keeps the store from assigning numbers, so the ones in the table stay
            // searchable as written.
            Quotation q = quotation(QString::fromUtf8(f.prefix), QStringLiteral("SYNCED"));
            q.customerId = f.customer;
            q.number = QString::fromUtf8(f.number);
            q.stateTypeId = QString::fromUtf8(f.state);
            q.dateOfIssue = f.issued;
            q.createdAt = f.issued;
            // two lines each, so the joined rows repeat every quotation
            q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1), quotationStoreLine(6, QStringLiteral("Lápiz"), 1)};
            s.insertItem(q);
        }

        const QList<Quotation> page = s.getPaginatedItems(20, 1, filters, QStringLiteral("created_at DESC"), columns, search);
        QCOMPARE(idsOf(page), expected);
        // The count must be of quotations, not of joined rows. Two lines each would turn three
        // quotations into six.
        QCOMPARE(s.getTotalCount(filters, columns, search), qint64(expected.size()));
    }

    void pageShapesEachQuotation()
    {
        auto s = store();
        addPerson(QStringLiteral("Ana Pérez"));
        // Prepares three cases of description: a filled one for "01" and "05", an empty one for
        // "11", and no row at all for "13".
        Sql::insert(db(), QStringLiteral("state_types"), {{"id", "01"}, {"description", "Registrado"}});
        Sql::insert(db(), QStringLiteral("state_types"), {{"id", "11"}, {"description", ""}});
        Sql::insert(db(), QStringLiteral("state_types"), {{"id", "05"}, {"description", "Aceptado"}});
        const QStringList states{"01", "13", "11", "05"};
        for (const QString &state : states) {
            Quotation q = quotation(QStringLiteral("COT1"), QStringLiteral("SYNCED"));
            q.stateTypeId = state;
            // Only the quotation in state "11" gets a customer that does not exist, which lets one
            // page show both outcomes of the customer join.
            q.customerId = state == QLatin1String("11") ? 9 : 1;
            q.customer = QString();
            q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1), quotationStoreLine(6, QStringLiteral("Lápiz"), 1)};
            q.payments = {quotationStorePayment(QStringLiteral("01"), 10)};
            s.insertItem(q);
        }

        const QList<Quotation> page = s.getPaginatedItems(20);
        // The states were inserted in the order 01, 13, 11, 05, so page[0] is quotation 4 with
        // state "05" and page[3] is quotation 1 with "01".
        QCOMPARE(idsOf(page), (QList<qint64>{4, 3, 2, 1}));
        QCOMPARE(s.getTotalCount({}, {}, QString()), 4);
        QCOMPARE(page[0].stateTypeDescription.value_or(QString()), QStringLiteral("Aceptado"));
        // "Anulado" and "Por anular" are not in the table. The store supplies them for "11" and
        // "13" when the description is empty or the row is missing; a description found in the
        // table is used as it is.
        QCOMPARE(page[1].stateTypeDescription.value_or(QString()), QStringLiteral("Anulado"));
        QCOMPARE(page[2].stateTypeDescription.value_or(QString()), QStringLiteral("Por anular"));
        QCOMPARE(page[3].stateTypeDescription.value_or(QString()), QStringLiteral("Registrado"));
        for (const Quotation &q : page) {
            // Two lines joined with one payment give two rows, so the payment would show up twice
            // if it were not merged by id.
            QCOMPARE(q.items.size(), 2);
            QCOMPARE(q.payments.size(), 1);
        }
        QVERIFY(page[0].customerNavigation);
        QCOMPARE(page[0].customerNavigation->name, QStringLiteral("Ana Pérez"));
        QCOMPARE(page[0].customerName.value_or(QString()), QStringLiteral("Ana Pérez"));
        QVERIFY(!page[1].customerNavigation); // its customer row is missing

        // paging: highest id first, the second page skips the first
        QCOMPARE(idsOf(s.getPaginatedItems(3, 2)), QList<qint64>{1});
        QCOMPARE(idsOf(s.getPaginatedItems(2, 0)), (QList<qint64>{4, 3}));
    }

    // Identifiers from callers name known columns; values are only bound.
    void unknownIdentifiersAreRefused_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("search column") << QVariantMap() << QStringList{"number) OR 1=1 --"};
        // "name" is a real column of persons but not an accepted search name here; the customer's
        // name is reached as "customer_name" or "customer".
        QTest::newRow("unknown search column") << QVariantMap() << QStringList{"name"};
        QTest::newRow("filter key") << QVariantMap{{"1=1 OR id", 1}} << QStringList();
        // A range takes a different form from a plain value, so its key needs the same check
        // before it becomes part of the SQL.
        QTest::newRow("range key") << QVariantMap{{"bogus", QVariantMap{{"start", "2024"}}}} << QStringList();
    }
    void unknownIdentifiersAreRefused()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QStringList, columns);
        auto s = store();
        s.insertItem(quotation());
        // The text "x" matters: an empty search would skip the columns and the bad names in them.
        QVERIFY_THROWS_EXCEPTION(AppException, s.getPaginatedItems(20, 1, filters, QString(), columns, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(AppException, s.getTotalCount(filters, columns, QStringLiteral("x")));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo cotizaciones paginadas")));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo conteo total de cotizaciones")));
        QCOMPARE(count(QStringLiteral("quotations")), 1);
    }

    void searchValueIsBoundNotSpliced()
    {
        auto s = store();
        s.insertItem(quotation());
        // Pasted into the statement, this text would close the quote and make the condition true
        // for the stored row. Bound as a value, it is merely a number that no quotation has, so
        // both the search and the filter find nothing.
        const QString hostile = QStringLiteral("x' OR '1'='1");
        QCOMPARE(s.getTotalCount({}, {QStringLiteral("number")}, hostile), 0);
        QCOMPARE(s.getPaginatedItems(20, 1, {{QStringLiteral("number"), hostile}}).size(), 0);
    }

    // ---- single reads, annulment, upload -----------------------------------

    void byIdFillsCustomerOnlyWhenEmpty()
    {
        auto s = store();
        addPerson(QStringLiteral("Ana Pérez"));
        Quotation named = quotation();
        // A text typed for this quotation may differ from the person's name and must survive the
        // read; customerName and customerNavigation carry the joined name beside it.
        named.customer = QStringLiteral("Ana P. (mostrador)");
        Quotation blank = quotation();
        blank.customer = QString();
        Quotation orphan = quotation();
        orphan.customerId = 42;
        const qint64 namedId = s.insertItem(named);
        const qint64 blankId = s.insertItem(blank);
        const qint64 orphanId = s.insertItem(orphan);

        const auto n = s.getQuotationWithRelationsById(namedId);
        QCOMPARE(n->customer, QStringLiteral("Ana P. (mostrador)"));
        QCOMPARE(n->customerName.value_or(QString()), QStringLiteral("Ana Pérez"));
        QCOMPARE(n->customerNavigation->name, QStringLiteral("Ana Pérez"));
        // This read does not invent a description. State "01" has no catalogue row here, so the
        // field is unset or empty.
        QVERIFY(!n->stateTypeDescription || n->stateTypeDescription->isEmpty());

        // With no text of its own, the quotation takes the person's name as its customer.
        QCOMPARE(s.getQuotationWithRelationsById(blankId)->customer, QStringLiteral("Ana Pérez"));
        QVERIFY(!s.getQuotationWithRelationsById(orphanId)->customerNavigation);
        // An unknown id gives an empty result and no exception, so callers have to test it before
        // use.
        QVERIFY(!s.getQuotationWithRelationsById(777));
    }

    void softDeleteAnnuls()
    {
        // A fixed clock makes the updated_at written by the store predictable, so it can be
        // compared as exact text below.
        DateTime::setClock([] { return quotationStoreAt(2024, 5, 3, 9); });
        auto s = store();
        Quotation q = quotation();
        q.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 1)};
        const qint64 id = s.insertItem(q);

        // Annulling writes the header only: the state becomes "11", and PENDING_DELETE marks the
        // change for upload. The row and its lines stay in place, and the quotation is still
        // listed.
        QCOMPARE(s.softDeleteItem(id), 1);
        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT state_type_id, sync_status, updated_at FROM quotations WHERE id = ?"), {id});
        QCOMPARE(row->value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(row->value("updated_at").toString(), QStringLiteral("2024-05-03T09:00:00.000"));
        QCOMPARE(count(QStringLiteral("quotation_items")), 1);
        QCOMPARE(s.getPaginatedItems(20).value(0).stateTypeDescription.value_or(QString()), QStringLiteral("Anulado"));

        // An unknown id gives 0 rows here, whereas updateItem() throws for one.
        QCOMPARE(s.softDeleteItem(999), 0);
    }

    void pendingQuotationsComeOnceWithChildren()
    {
        auto s = store();
        Quotation older = quotation();
        older.createdAt = quotationStoreAt(2024, 5, 1, 8);
        older.items = {quotationStoreLine(5, QStringLiteral("Cuaderno"), 2), quotationStoreLine(6, QStringLiteral("Lápiz"), 1)};
        QuotationPayment cash = quotationStorePayment(QStringLiteral("01"), 15);
        cash.remoteId = 300;
        // Two lines and two payments give four combinations when joined. Each child must still
        // come back once, which is why the sizes are checked below.
        older.payments = {cash, quotationStorePayment(QStringLiteral("02"), 10)};
        const qint64 olderId = s.insertItem(older);
        Quotation newer = quotation();
        newer.createdAt = quotationStoreAt(2024, 5, 2, 8);
        const qint64 newerId = s.insertItem(newer);
        // Already synced, so it must stay out of the pending list.
        s.insertItem(quotation(QStringLiteral("COT1"), QStringLiteral("SYNCED")));

        const QList<Quotation> pending = s.getDocumentsWithRelations(QStringLiteral("PENDING_CREATE"));
        // Newest first, and each quotation once. The newer one has no children at all, so the read
        // must not require any.
        QCOMPARE(idsOf(pending), (QList<qint64>{newerId, olderId}));
        QVERIFY(pending[0].items.isEmpty());
        QVERIFY(pending[0].payments.isEmpty());

        const Quotation &q = pending[1];
        QCOMPARE(q.items.size(), 2);
        QCOMPARE(q.items[0].itemId, 5);
        QCOMPARE(q.items[0].quantity, 2.0);
        // The link to the quotation was not set when the line was built; it comes from the store.
        QCOMPARE(q.items[0].quotationId, olderId);
        QCOMPARE(q.items[0].snapshot()->description.value_or(QString()), QStringLiteral("Cuaderno"));
        QVERIFY(q.items[0].id.value_or(0) < q.items[1].id.value_or(0));
        QCOMPARE(q.payments.size(), 2);
        // The payment's remote id has to survive storage, since an upload needs it to recognise a
        // payment the server already knows.
        QCOMPARE(q.payments[0].remoteId.value_or(0), 300);
        QCOMPARE(q.payments[0].dateOfPayment, QStringLiteral("2024-05-01"));
        QCOMPARE(q.payments[0].paymentMethodTypeId, QStringLiteral("01"));
        QCOMPARE(q.payments[0].payment, 15.0);
        QCOMPARE(q.payments[1].payment, 10.0);
        QVERIFY(s.getDocumentsWithRelations(QStringLiteral("PENDING_UPDATE")).isEmpty());
    }

    void apiFormCarriesBackOfficeIdOnly()
    {
        auto s = store();
        Quotation q = quotation();
        q.id = 12;
        // The local id 12 is withheld. Only the remote id may go out as "id", so a quotation
        // without one is sent without an id.
        QVERIFY(!s.toMapForApi(q).contains(QStringLiteral("id")));
        q.remoteId = 55;
        const QVariantMap api = s.toMapForApi(q);
        QCOMPARE(api.value(QStringLiteral("id")).toLongLong(), 55);
        QVERIFY(!api.contains(QStringLiteral("remote_id")));
    }
};

QTEST_GUILESS_MAIN(TestQuotationStore)
#include "test_quotation_store.moc"
