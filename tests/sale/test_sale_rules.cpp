// The sale rules on their own, over a real master.db holding the sample
// shop: what refuses a sale (cart, customer, stock as stored now), the
// series, credit and payments, and storing a sale once under its key.

#include "sale/sale_document.h"
#include "sale/sale_rules.h"

#include "await_task.h"
#include "pos_fixture.h"

#include "core/data_changes.h"
#include "core/preferences.h"
#include "models/catalog_selection_item.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

namespace {

// Finds the presentation of the item with the given code. An empty code takes the first one
// stored, which is how a cart line gets its default unit. If nothing matches, it builds a unit
// from the item itself, with a factor of 1 and the item's own sale price, so the caller gets a
// usable unit rather than a failure. A mistyped code therefore does not stop a test; it silently
// sells in the base unit.
ItemUnitType unitOf(const Item &item, const QString &code)
{
    for (const ItemUnitType &unit : item.itemUnitTypes) {
        if (code.isEmpty() || unit.unitTypeId == code)
            return unit;
    }
    ItemUnitType unit;
    unit.itemId = item.id.value_or(0);
    unit.unitTypeId = item.unitTypeId;
    unit.quantityUnit = 1.0;
    unit.price1 = item.saleUnitPrice;
    return unit;
}

// Builds one payment line. The label follows from the code: "01" is cash and any other code is
// labelled YAPE, so "14" gets that label too. The tests below check codes and change, not labels.
PaymentMethodItem payment(const QString &code, double amount)
{
    return PaymentMethodItem::create(CatalogSelectionItem{code, code == QLatin1String("01") ? "EFECTIVO" : "YAPE"},
                                     amount);
}

} // namespace

class TestSaleRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;

    // Makes a cart line from the item as stored at the moment of the call, and the line keeps that
    // copy. A test that changes stock after calling this has a cart that is out of date, which is
    // what the stock rows rely on. An empty unit takes the item's first presentation.
    CartItem line(qint64 itemId, double quantity, const QString &unit = QString())
    {
        CartItem line;
        // The id joins item, unit and quantity: item 7 in BX with quantity 2 gives "7BX2". Two
        // lines of one item differ in id only if their unit or quantity differs.
        line.id = QString::number(itemId) + unit + QString::number(quantity);
        line.item = m_fixture->item(itemId);
        line.selectedUnitType = unitOf(line.item, unit);
        line.quantity = quantity;
        return line;
    }

    // Counts the rows in the database rather than trusting the ids that store() returns, so a sale
    // stored twice under one returned id would still show.
    qint64 documentCount()
    {
        return m_fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
    }

private slots:
    // Qt calls init() before each data row as well as each test function, so a row that lowers
    // stock does not reach the next one. The "twoLines" row needs this: it expects 20 available,
    // although the row before it wrote 4.
    void init() { m_fixture = std::make_unique<PosFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Each row gives a document type, a total, the customer's identity document type and the
    // expected refusal. An empty refusal means the sale may go on. The messages are compared in
    // full, so rewording one in the rules means changing it here too.
    void customerRefusal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("refusal");
        const QString receipt = QStringLiteral("La boleta de venta supera los S/ 700, seleccione un cliente con DNI o RUC.");
        const QString invoice = QStringLiteral(
            "Seleccione cliente con RUC: Para emitir una factura es necesario que el cliente tenga RUC.");
        // The limit itself is allowed: 700.00 passes without a customer, and one cent more is
        // refused in the next row.
        QTest::newRow("receipt of 700, walk-in") << "03" << 700.0 << "0" << QString();
        QTest::newRow("receipt above 700, walk-in") << "03" << 700.01 << "0" << receipt;
        QTest::newRow("receipt above 700, DNI") << "03" << 5000.0 << "1" << QString();
        QTest::newRow("receipt above 700, RUC") << "03" << 5000.0 << "6" << QString();
        // An invoice depends on the customer's document and not on the amount, so the total stays
        // at 10, far below the limit for receipts.
        QTest::newRow("invoice, RUC") << "01" << 10.0 << "6" << QString();
        QTest::newRow("invoice, DNI") << "01" << 10.0 << "1" << invoice;
        QTest::newRow("invoice, walk-in") << "01" << 10.0 << "0" << invoice;
        // At 5000 with no customer a receipt would be refused; a sale note has no such limit.
        QTest::newRow("sale note above 700, walk-in") << "80" << 5000.0 << "0" << QString();
    }

    void customerRefusal()
    {
        QFETCH(QString, type);
        QFETCH(double, total);
        QFETCH(QString, customer);
        QFETCH(QString, refusal);
        QCOMPARE(SaleRules::customerRefusal(type, total, customer), refusal);
    }

    // A cart holds a sale only with lines, a total above 0, and every line
    // with a quantity and a unit price above 0 (a typed price counts).
    void validCart_data()
    {
        // Rows carry the name of a setup instead of a cart. Qt runs a _data function before
        // init(), when m_fixture is still null, so line() cannot be called here.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one line") << "one" << true;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("zero quantity") << "zeroQuantity" << false;
        QTest::newRow("item without price") << "noPrice" << false;
        QTest::newRow("typed price of 0") << "typedZero" << false;
        QTest::newRow("typed price on an item without one") << "typedOnNoPrice" << true;
        QTest::newRow("total of 0") << "zeroTotal" << false;
    }

    // Builds the cart named by the row. The "empty" setup matches none of the branches: the cart
    // stays without lines while the total is still 2.5, so the missing lines alone must refuse it.
    void validCart()
    {
        QFETCH(QString, setup);
        QFETCH(bool, valid);
        Cart cart;
        // The total is passed apart from the lines and is not computed from them, which lets one
        // be wrong while the other is right.
        double total = 2.5;
        if (setup == QLatin1String("one"))
            cart.items = {line(Sample::cola, 1)};
        else if (setup == QLatin1String("zeroQuantity"))
            cart.items = {line(Sample::cola, 0)};
        else if (setup == QLatin1String("noPrice"))
            cart.items = {line(Sample::cola, 1), line(Sample::noPrice, 1)};
        else if (setup == QLatin1String("typedZero")) {
            cart.items = {line(Sample::cola, 1)};
            // A typed 0 must win over the catalogue price. If 0 were read as "nothing typed", the
            // item's own price would make this cart valid.
            cart.items[0].customPrice = 0.0;
        } else if (setup == QLatin1String("typedOnNoPrice")) {
            cart.items = {line(Sample::noPrice, 1)};
            cart.items[0].customPrice = 3.0;
        } else if (setup == QLatin1String("zeroTotal")) {
            cart.items = {line(Sample::cola, 1)};
            // The line is the same as in the valid "one" setup, so the total is the only thing
            // that can refuse this cart.
            total = 0;
        }
        QCOMPARE(SaleRules::isValidCart(cart, total), valid);
    }

    // Stock is compared in base units against what is stored now, summed
    // over the lines of one item; a short item is named once.
    void stockAsStoredNow_data()
    {
        // The expected texts include the stock with one decimal, as the cashier reads it. An empty
        // list means nothing is short.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("shortages");
        QTest::newRow("enough") << "enough" << QStringList{};
        QTest::newRow("short after the cart was filled")
            << "loweredSince" << QStringList{QStringLiteral("Stock insuficiente para Detergente 1kg. Disponible: 4.0")};
        // 15 and 6 each fit in a stock of 20, but together they make 21. Checking line by line
        // would let this cart through.
        QTest::newRow("two lines of one item, named once")
            << "twoLines" << QStringList{QStringLiteral("Stock insuficiente para Detergente 1kg. Disponible: 20.0")};
        // The typed quantities add up to only 5, well under 40. The cart is short only once each
        // quantity is multiplied by the factor of its presentation.
        QTest::newRow("boxes in base units")
            << "boxes" << QStringList{QStringLiteral("Stock insuficiente para Arroz Extra 1kg. Disponible: 40.0")};
        QTest::newRow("two short items in the cart's order")
            << "twoItems"
            << QStringList{QStringLiteral("Stock insuficiente para Gaseosa Cola 500ml. Disponible: 0.0"),
                           QStringLiteral("Stock insuficiente para Detergente 1kg. Disponible: 4.0")};
    }

    void stockAsStoredNow()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, shortages);
        Cart cart;
        if (setup == QLatin1String("enough")) {
            // Selling exactly the whole stock, 20 of 20, is allowed.
            cart.items = {line(Sample::detergent, 20)};
        } else if (setup == QLatin1String("loweredSince")) {
            cart.items = {line(Sample::detergent, 5)}; // the line's copy says 20
            m_fixture->exec(QStringLiteral("UPDATE item_warehouse SET stock = 4 WHERE item_id = ?"), {Sample::detergent});
        } else if (setup == QLatin1String("twoLines")) {
            cart.items = {line(Sample::detergent, 15), line(Sample::detergent, 6)};
        } else if (setup == QLatin1String("boxes")) {
            cart.items = {line(Sample::rice, 2, QStringLiteral("BX")), line(Sample::rice, 3, QStringLiteral("PK"))};
        } else if (setup == QLatin1String("twoItems")) {
            // The cart is filled before the stock is lowered. With the order reversed, the lines
            // would already carry the new stock and the test could not tell a fresh read from the
            // cart's copy.
            cart.items = {line(Sample::cola, 1), line(Sample::detergent, 5)};
            m_fixture->exec(QStringLiteral("UPDATE item_warehouse SET stock = 0 WHERE item_id = ?"), {Sample::cola});
            m_fixture->exec(QStringLiteral("UPDATE item_warehouse SET stock = 4 WHERE item_id = ?"), {Sample::detergent});
        }
        // The rules object is built without arguments here, so it works with its default sources
        // over the fixture's database.
        SaleRules rules;
        QCOMPARE(TestSupport::await(rules.checkStock(cart, 1)), shortages);
    }

    // Credit starts above a tenth of a cent; the change goes on cash lines
    // only and is never negative.
    void creditAndPayments()
    {
        // The two payments add up to 50, the figure the credit checks below turn on.
        const QList<PaymentMethodItem> exact{payment(QStringLiteral("01"), 30), payment(QStringLiteral("14"), 20)};
        QVERIFY(!SaleRules::isCredit(50, exact));
        // The unpaid 0.0009 is under the 0.001 tolerance and counts as rounding. In the next check
        // 0.01 is really owed, so the sale is on credit.
        QVERIFY(!SaleRules::isCredit(50.0009, exact));
        QVERIFY(SaleRules::isCredit(50.01, exact));
        // With no payment at all the whole 50 is owed.
        QVERIFY(SaleRules::isCredit(50, {}));
        QCOMPARE(SaleRules::paymentConditionId(true), QStringLiteral("02"));
        QCOMPARE(SaleRules::paymentConditionId(false), QStringLiteral("01"));

        const QVariantList withChange = SaleRules::documentPayments(exact, 1.5);
        // One map per payment, in the order given. The 1.5 of change goes on the "01" line, and
        // the "14" line keeps 0.
        QCOMPARE(withChange.size(), 2);
        QCOMPARE(withChange[0].toMap().value("change").toDouble(), 1.5);
        QCOMPARE(withChange[1].toMap().value("change").toDouble(), 0.0);
        QCOMPARE(withChange[1].toMap().value("payment_method_type_id").toString(), QStringLiteral("14"));
        QCOMPARE(SaleRules::documentPayments(exact, -3).first().toMap().value("change").toDouble(), 0.0);
    }

    void seriesAndCashier()
    {
        Serie receipt;
        receipt.documentTypeId = QStringLiteral("03");
        receipt.number = QStringLiteral("B001");
        Serie invoice;
        invoice.documentTypeId = QStringLiteral("01");
        invoice.number = QStringLiteral("F001");
        // The invoice series is second in the list, so getting it back shows the match is made on
        // the number and not on position. The result is dereferenced at once, which holds only
        // because the number is present; an unknown one gives an empty result, as the next check
        // shows.
        QCOMPARE(SaleRules::serieByCode({receipt, invoice}, QStringLiteral("F001"))->documentTypeId, QStringLiteral("01"));
        QVERIFY(!SaleRules::serieByCode({receipt, invoice}, QStringLiteral("F002")));

        QCOMPARE(SaleRules::cashierId(), std::optional<qint64>(3));
        // The whole text has to be a number. Reading just the leading digit of "3a" would credit
        // the sale to cashier 3, so an unreadable id must give none.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("3a"));
        QVERIFY(!SaleRules::cashierId());
    }

    // The same cart stored again (its first answer lost) keeps its key and
    // stays one sale; once the sale is done the next one gets its own key.
    // A stored sale is announced: cash sessions, documents, then items.
    void storedOnceUnderItsKey()
    {
        Cart cart;
        cart.items = {line(Sample::cola, 2)};
        const Document document =
            SaleDocument::forCashier(cart, 0.18, 1, QStringLiteral("80"), QStringLiteral("NV01"),
                                     SaleRules::documentPayments({payment(QStringLiteral("01"), 5)}, 0));
        // The key lives in this object between calls, so both attempts have to go through the same
        // SaleRules. The document is also the same one, built once above.
        SaleRules rules;
        const qint64 first = TestSupport::await(rules.store(document, false));
        QVERIFY(first > 0);
        QCOMPARE(TestSupport::await(rules.store(document, false)), first);
        QCOMPARE(documentCount(), 1);
        // Together with the row count this shows that the retry found the first sale by its key,
        // instead of adding a row or changing the key.
        QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT COUNT(DISTINCT external_id) FROM documents")).toInt(), 1);

        // The document has not changed. Only forgetting the key makes the next store() a second
        // sale.
        rules.forgetKey();
        QVERIFY(TestSupport::await(rules.store(document, false)) != first);
        QCOMPARE(documentCount(), 2);

        QStringList order;
        QObject receiver;
        DataChanges &changes = DataChanges::instance();
        // The listeners are registered in the reverse of the expected order, so a result that
        // merely followed registration would fail. The kind is captured by value, since the loop
        // variable is gone by the time the callback runs.
        for (auto kind : {DataChanges::Kind::items, DataChanges::Kind::documents, DataChanges::Kind::cashSessions})
            changes.onChanged(kind, &receiver, [&order, kind]() -> QCoro::Task<void> {
                order << QString::number(int(kind));
                co_return;
            });
        // Waits for the announcement to finish before the list is read. The comparison also fails
        // if a kind is announced twice or left out.
        TestSupport::await(SaleRules::announceSale());
        QCOMPARE(order, (QStringList{QString::number(int(DataChanges::Kind::cashSessions)),
                                     QString::number(int(DataChanges::Kind::documents)),
                                     QString::number(int(DataChanges::Kind::items))}));
    }

    // With null sources store() must end in the message the cashier sees, not in a crash.
    // outcome() gives the failure as text, where await() is used for results.
    void nothingStoredWithoutTheStore()
    {
        SaleRules rules(nullptr, nullptr, nullptr);
        QCOMPARE(TestSupport::outcome(rules.store(Document{}, false)),
                 QStringLiteral("Error al crear el documento."));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included at the end;
// without it the Q_OBJECT class would not link.
QTEST_MAIN(TestSaleRules)
#include "test_sale_rules.moc"
