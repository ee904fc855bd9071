// The way from the cart to the sale: the check before the payment screen,
// the wait for its answer, and the unsaved document built from the cart
// (golden values written from the document, line and payment tables).

#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "pos_fixture.h"

#include "models/item2.h"

#include "core/date_time.h"
#include "core/preferences.h"
#include "core/router.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

namespace {

// The tolerance is absolute. Splitting 118 by 1.18 may miss 100 by a few units in the last binary
// place, far below 1e-9, so tax amounts go through this check while many copied values use
// QCOMPARE.
bool near(double a, double b)
{
    return qAbs(a - b) < 1e-9;
}

} // namespace

// Runs a cart through the real controller up to the payment screen or the unsaved document. Each
// test gets a new fixture from init(), but the controller is built only by start(), so a test can
// set preferences or the tax rate first. Lines then go in through the item picker and lines(), and
// document() reads the cart back as a sale. The payment tests instead start goToPaymentTask() and
// answer it through the fixture's router or finishPayment().
class TestPosDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;
    // Empty until start() has run; cleanup() lets go of it before the fixture that made it.
    std::shared_ptr<PosController> m_pos;

    // Must come after the preferences and the tax rate a test wants in force from the beginning,
    // and before addPriced(), document() or pos(), which go through m_pos without testing it.
    void start()
    {
        m_pos = m_fixture->makeController();
    }
    // A line of `quantity` x `price` (the unit's price1) of an item of the
    // sample shop with the given sale affectation.
    void addPriced(qint64 itemId, double price, double quantity, const QString &affectation = QStringLiteral("10"))
    {
        Item item = m_fixture->item(itemId);
        item.saleAffectationIgvTypeId = affectation;
        // first() needs a non-empty list, so the item must have at least one unit. For the cola it
        // is the "Unidad" unit that the snapshot checks expect.
        ItemUnitType unit = TestSupport::await(m_pos->itemPicker()->prepareItemUnits(item)).first();
        // The line is charged at the unit's price1, tax included: 118.0 at 18% is 100 of value and
        // 18 of IGV. The item's own sale price is left alone.
        unit.price1 = price;
        m_pos->lines()->addToCart(item, unit, quantity);
    }
    // Waits for the coroutine and hands back its result, so tests can read it as a plain value.
    // The type "03" and series "B001" are fixed here and must come back unchanged in the document.
    Document document(const QVariantList &payments = {})
    {
        return TestSupport::await(
            m_pos->generateDocumentFromCurrentCart(QStringLiteral("03"), QStringLiteral("B001"), payments));
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<PosFixture>();
        // With the clock stopped, the issue time, the payment dates and the millisecond reference
        // can be compared exactly. The single-digit hour, minute and second also check the zero
        // padding in "09:05:03".
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 9, 5, 3); });
    }
    void cleanup()
    {
        m_pos.reset();
        m_fixture.reset();
    }

    // Puts one taxed and one exonerated line in the same cart, so that a mix-up between the two
    // kinds shows in the totals as well as in the lines.
    void theDocumentCarriesTheCartAndItsTaxes()
    {
        start();
        pos()->parkedCarts()->selectCustomer(m_fixture->person(Sample::ana));
        addPriced(Sample::cola, 118.0, 1, QStringLiteral("10"));
        addPriced(Sample::milk, 20.0, 1, QStringLiteral("20"));
        const Document d = document();

        // The cola's 118 splits into 118 / 1.18 = 100 taxed and 18 IGV; the milk's 20 carries no
        // tax. So the value is 100 + 20 = 120 and the total 120 + 18 = 138.
        QVERIFY(near(d.totalTaxed, 100.0));
        QVERIFY(near(d.totalExonerated, 20.0));
        QVERIFY(near(d.totalIgv, 18.0));
        QVERIFY(near(d.totalTaxes, 18.0));
        QVERIFY(near(d.totalValue, 120.0));
        QVERIFY(near(d.total, 138.0));
        QCOMPARE(d.userId, qint64(3));
        QCOMPARE(d.establishmentId, qint64(1));
        QCOMPARE(d.documentTypeId, QStringLiteral("03"));
        QCOMPARE(d.series, QStringLiteral("B001"));
        QCOMPARE(d.number, qint64(0));
        QCOMPARE(d.customerId, Sample::ana);
        QCOMPARE(d.customerRemoteId, std::optional<qint64>(7));
        QCOMPARE(d.customer, QStringLiteral("Ana Torres"));
        QCOMPARE(d.timeOfIssue, QStringLiteral("09:05:03"));
        QCOMPARE(d.dateOfIssue, *DateTime::local(2026, 1, 5, 9, 5, 3));
        QCOMPARE(d.soapTypeId, std::optional<QString>(QStringLiteral("01")));
        QCOMPARE(d.stateTypeId, QStringLiteral("01"));
        QCOMPARE(d.stateTypeDescription, QStringLiteral("Registrado"));
        QCOMPARE(d.ublVersion, std::optional<QString>(QStringLiteral("2.1")));
        QCOMPARE(d.currencyTypeId, QStringLiteral("PEN"));
        QCOMPARE(d.purchaseOrder, std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(d.exchangeRateSale, std::optional<double>(1.0));
        QCOMPARE(d.operationTypeId, QStringLiteral("0101"));
        QCOMPARE(d.paymentConditionId, QStringLiteral("01"));
        QCOMPARE(d.syncStatus, QStringLiteral("PENDING_CREATE"));
        // The document has not been saved, so code that receives it cannot rely on any of the
        // three ids; the number 0 above goes with that.
        QVERIFY(!d.id && !d.remoteId && !d.externalId);
        QVERIFY(d.documentPayments.isEmpty());
        QCOMPARE(d.documentItems.size(), 2);

        // Document lines keep the order in which the cart lines were added. The reference stays
        // good because d is const and lives to the end of the test.
        const DocumentItem &taxed = d.documentItems[0];
        QCOMPARE(taxed.itemId, Sample::cola);
        QCOMPARE(taxed.remoteItemId, std::optional<qint64>(101));
        QVERIFY(near(taxed.unitValue, 100.0));
        QCOMPARE(taxed.affectationIgvTypeId, QStringLiteral("10"));
        QVERIFY(near(taxed.totalBaseIgv, 100.0));
        QCOMPARE(taxed.percentageIgv, 18.0);
        QVERIFY(near(taxed.totalIgv, 18.0));
        QVERIFY(near(taxed.totalTaxes, 18.0));
        QVERIFY(near(taxed.totalValue, 100.0));
        QCOMPARE(taxed.unitPrice, 118.0);
        QCOMPARE(taxed.total, 118.0);
        QCOMPARE(taxed.priceTypeId, std::optional<qint64>(1));
        QCOMPARE(taxed.warehouseId, std::optional<qint64>(1));
        // The optional must hold an empty text: an optional without a value would not compare
        // equal.
        QCOMPARE(taxed.attributes, std::optional<QString>(QString()));
        QCOMPARE(taxed.additionalInformation, std::optional<QString>(QStringLiteral("Unidad")));
        QCOMPARE(taxed.syncStatus, QStringLiteral("PENDING_CREATE"));

        const DocumentItem &exonerated = d.documentItems[1];
        // Without IGV the unit value equals the price, and the tax base stays 0 instead of 20; the
        // amount counts in totalExonerated only.
        QCOMPARE(exonerated.unitValue, 20.0);
        QCOMPARE(exonerated.affectationIgvTypeId, QStringLiteral("20"));
        QCOMPARE(exonerated.percentageIgv, 0.0);
        QCOMPARE(exonerated.totalIgv, 0.0);
        QCOMPARE(exonerated.totalBaseIgv, 0.0);
        QCOMPARE(exonerated.totalValue, 20.0);

        // The item snapshot, as the receipt and the back office read it.
        const auto snapshot = taxed.item.value<Item2>().toJson();
        QCOMPARE(snapshot.value("aux_quantity").toDouble(), 1.0);
        QCOMPARE(snapshot.value("aux_sale_unit_price").toDouble(), 118.0);
        // The local id appears under both keys, and the remote id has a key of its own.
        QCOMPARE(snapshot.value("id").toLongLong(), Sample::cola);
        QCOMPARE(snapshot.value("item_id").toLongLong(), Sample::cola);
        QCOMPARE(snapshot.value("remote_id").toLongLong(), qint64(101));
        QCOMPARE(snapshot.value("category_id").toLongLong(), Sample::drinksCategory);
        QCOMPARE(snapshot.value("description").toString(), QStringLiteral("Gaseosa Cola 500ml"));
        QCOMPARE(snapshot.value("currency_type_id").toString(), QStringLiteral("PEN"));
        // The shop's own price stays beside the price charged: 2.5 here against 118 in unit_price,
        // because addPriced() changed only the unit.
        QCOMPARE(snapshot.value("sale_unit_price").toDouble(), 2.5);
        QCOMPARE(snapshot.value("unit_type_id").toString(), QStringLiteral("NIU"));
        QCOMPARE(snapshot.value("sale_affectation_igv_type_id").toString(), QStringLiteral("10"));
        QCOMPARE(snapshot.value("amount_plastic_bag_taxes").toString(), QStringLiteral("null"));
        QCOMPARE(snapshot.value("unit_price").toDouble(), 118.0);
        const QVariantMap presentation = snapshot.value("presentation").toMap();
        QCOMPARE(presentation.value("description").toString(), QStringLiteral("Unidad"));
        QCOMPARE(presentation.value("unit_type_id").toString(), QStringLiteral("NIU"));
        // Inside the presentation, quantity and prices are texts with a decimal part, and a price
        // that is not set is the word "null". A change in number formatting therefore breaks these
        // checks even when the amounts are right.
        QCOMPARE(presentation.value("quantity_unit").toString(), QStringLiteral("1.0"));
        QCOMPARE(presentation.value("price1").toString(), QStringLiteral("118.0"));
        QCOMPARE(presentation.value("price2").toString(), QStringLiteral("null"));
        QCOMPARE(presentation.value("price_default").toDouble(), 1.0);
        QVERIFY(snapshot.value("item_unit_types").toList().isEmpty());

        // Nothing changed in the cart.
        QCOMPARE(pos()->lines()->cartItems()->rowCount(), 2);
    }

    void theRoundingSwitchAppliesToTheTotalsOnly()
    {
        // Set before start(), so the controller takes the switch from the preference as it is
        // built and no refresh is needed.
        Preferences::instance()->setBool(QStringLiteral("roundItemTotals"), true);
        start();
        addPriced(Sample::cola, 0.75, 3);
        const Document d = document();
        // 3 x 0.75 = 2.25, which a double holds exactly, so 2.3 shows that a half goes up to the
        // next tenth. The document's line keeps 2.25, so with the switch on the lines need not add
        // up to the total.
        QVERIFY(near(d.total, 2.3));
        QVERIFY(near(d.documentItems[0].total, 2.25));
    }

    // A configured rate counts only when it lies strictly between 0 and 1. Both ends and
    // everything outside fall back to 0.18, so 18.0 is not divided by 100, even though the result
    // looks the same.
    void theConfigurationRateIsUsedOnlyWhenItIsAFraction_data()
    {
        QTest::addColumn<double>("configured");
        QTest::addColumn<double>("used");
        QTest::newRow("ten percent") << 0.10 << 0.10;
        QTest::newRow("zero") << 0.0 << 0.18;
        QTest::newRow("a percentage, not a fraction") << 18.0 << 0.18;
        QTest::newRow("one") << 1.0 << 0.18;
        QTest::newRow("negative") << -0.18 << 0.18;
    }

    void theConfigurationRateIsUsedOnlyWhenItIsAFraction()
    {
        QFETCH(double, configured);
        QFETCH(double, used);
        m_fixture->setIgvRate(configured);
        start();
        // The rate may reach the settings only after the event loop has run, so the test waits for
        // it before pricing a line with it.
        QTRY_COMPARE(pos()->settings()->igvRate(), used);
        // The price is built backwards from a base of 100: at 0.10 it is 110 with 10 of IGV, at
        // 0.18 it is 118 with 18.
        addPriced(Sample::cola, 100 * (1 + used), 1);
        const Document d = document();
        QVERIFY(near(d.documentItems[0].totalBaseIgv, 100.0));
        QVERIFY(near(d.documentItems[0].totalIgv, 100 * used));
        QCOMPARE(d.documentItems[0].percentageIgv, 18.0); // the fixed number
        QVERIFY(near(pos()->igv(), 100 * used));
    }

    // Method "14" gets a generated reference, "03" is marked as a card, and "01" gets neither. The
    // four amounts add up to 110, and the change of 10 brings them back to the cart's 100.
    void paymentsFollowTheirMethod()
    {
        start();
        addPriced(Sample::cola, 100.0, 1);
        const QVariantList payments{
            QVariantMap{{"payment_method_type_id", "01"}, {"amount", 50.0}, {"change", 0.0}},
            QVariantMap{{"payment_method_type_id", "14"}, {"amount", 20.0}, {"change", 0.0}},
            QVariantMap{{"payment_method_type_id", "03"}, {"amount", 30.0}, {"change", 0.0}},
            QVariantMap{{"payment_method_type_id", "01"}, {"amount", 10.0}, {"change", 10.0}},
        };
        const Document d = document(payments);
        QCOMPARE(d.documentPayments.size(), 4);
        // Rebuilds the expected reference from the stopped clock; with a running one the
        // milliseconds would differ between the two readings.
        const QString reference = QStringLiteral("REF-") + QString::number(DateTime::now().millisecondsSinceEpoch());
        QCOMPARE(d.documentPayments[0].paymentMethodTypeId, QStringLiteral("01"));
        QCOMPARE(d.documentPayments[0].payment, 50.0);
        QVERIFY(!d.documentPayments[0].hasCard);
        QVERIFY(!d.documentPayments[0].reference);
        QCOMPARE(d.documentPayments[1].reference, std::optional<QString>(reference));
        QVERIFY(!d.documentPayments[1].hasCard);
        QVERIFY(d.documentPayments[2].hasCard);
        QVERIFY(!d.documentPayments[2].reference);
        QCOMPARE(d.documentPayments[3].change, 10.0);
        for (const DocumentPayment &p : d.documentPayments) {
            QVERIFY(p.status);
            QCOMPARE(p.syncStatus, QStringLiteral("PENDING_CREATE"));
            QCOMPARE(p.evidence, std::optional<QString>(QString()));
            QCOMPARE(p.dateOfPayment, DateTime::now());
        }
    }

    void noDocumentWithoutTheSignedInUser_data()
    {
        QTest::addColumn<QString>("remoteUserId");
        QTest::newRow("absent") << "";
        QTest::newRow("not a number") << "abc";
    }

    // The user is looked up when the document is generated: the preference is spoiled after
    // start(), with a line already in the cart, and the call still fails with this message.
    void noDocumentWithoutTheSignedInUser()
    {
        QFETCH(QString, remoteUserId);
        start();
        addPriced(Sample::cola, 10.0, 1);
        if (remoteUserId.isEmpty())
            Preferences::instance()->remove(QStringLiteral("remoteUserId"));
        else
            Preferences::instance()->setString(QStringLiteral("remoteUserId"), remoteUserId);
        // The wrapper drops the Document, leaving a Task<void> for outcome(). The captured this
        // lives in the temporary lambda, which lasts until the end of this statement, so the task
        // has to finish inside outcome().
        const QString outcome = TestSupport::outcome([this]() -> QCoro::Task<void> {
            co_await pos()->generateDocumentFromCurrentCart(QStringLiteral("03"), QStringLiteral("B001"), {});
        }());
        QCOMPARE(outcome, QStringLiteral("No se pudo identificar al usuario de la venta."));
    }

    void anInvalidLineBlocksThePaymentScreen()
    {
        start();
        pos()->lines()->addToCart(m_fixture->item(Sample::cola), TestSupport::await(pos()->itemPicker()->prepareItemUnits(m_fixture->item(Sample::cola))).first(), 2);
        // The id is read once and used for every edit below, since changing the quantity does not
        // replace the line.
        const QString line = pos()->lines()->cartItems()->get(0).value("id").toString();
        // The cashier cleared the quantity box: the stored quantity is still 2.
        pos()->lines()->handleQuantityChangeFromWidget(line, QString());
        TestSupport::outcome(pos()->goToPaymentTask());
        QVERIFY(pos()->invalidCartMessageOpen());
        QCOMPARE(PosController::invalidCartTitle(), QStringLiteral("Carrito Inválido"));
        QCOMPARE(m_fixture->router().depth(), 0);
        pos()->dismissInvalidCartMessage();
        QVERIFY(!pos()->invalidCartMessageOpen());

        // A zero is a valid number for the box and is stored, yet it blocks payment just as an
        // empty box does.
        pos()->lines()->handleQuantityChangeFromWidget(line, QStringLiteral("0"));
        TestSupport::outcome(pos()->goToPaymentTask());
        QVERIFY(pos()->invalidCartMessageOpen());
        QCOMPARE(m_fixture->router().depth(), 0);

        // Mended without closing the message: the payment screen opens and
        // the message goes (the phone's cart sheet reads it to know that
        // the cart went to payment).
        pos()->lines()->handleQuantityChangeFromWidget(line, QStringLiteral("3"));
        // The version without a task is used because the screen now really opens: waiting for
        // goToPaymentTask() here would mean waiting for an answer nobody has given yet.
        pos()->goToPayment();
        QVERIFY(!pos()->invalidCartMessageOpen());
        QCOMPARE(m_fixture->router().currentRoute(), QStringLiteral("/payment"));
        // Going back is an answer to the payment screen, so the wait does not stay open into
        // cleanup().
        m_fixture->router().back();
    }

    void thePaymentScreenOpensWithTheTotalAndItsAnswerIsWaitedFor()
    {
        start();
        addPriced(Sample::cola, 2.5, 2);
        // Gives the router a base screen, so that back() has a place to return to and the depth
        // can be counted.
        m_fixture->router().offAllNamed(QStringLiteral("/pos"));
        bool done = false;
        // The captures belong to the lambda, not to the coroutine, so run must stay alive while a
        // task made from it is waiting. It is declared before the tasks and so is destroyed after
        // them.
        auto run = [this, &done]() -> QCoro::Task<void> {
            co_await pos()->goToPaymentTask();
            done = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the route can be
        // checked on the next line without the event loop.
        auto task = run();
        QCOMPARE(m_fixture->router().currentRoute(), QStringLiteral("/payment"));
        QCOMPARE(m_fixture->router().arguments().value("total").toDouble(), 5.0);
        QVERIFY(!done);
        // A second tap while it is open opens nothing more.
        TestSupport::outcome(pos()->goToPaymentTask());
        // Two entries: /pos and a single /payment on top of it.
        QCOMPARE(m_fixture->router().depth(), 2);

        // Cancelled: the cart stays.
        m_fixture->router().back();
        QTRY_VERIFY(done);
        QCOMPARE(pos()->lines()->cartItems()->rowCount(), 1);
        QVERIFY(m_fixture->messages().confirms.isEmpty());

        // Answered true: the Part's reset question.
        done = false;
        // The answer has to be queued before the payment ends, because the question is asked on
        // the way out of the task. Answering true is what empties the cart.
        m_fixture->messages().confirmAnswers = {true};
        auto again = run();
        // This only works if the cancelled run has lifted the block on a second opening; otherwise
        // no screen would be waiting for the answer.
        pos()->finishPayment(true);
        QTRY_VERIFY(done);
        QCOMPARE(m_fixture->messages().confirms.size(), 1);
        QCOMPARE(pos()->lines()->cartItems()->rowCount(), 0);
    }

    // An empty cart is not an invalid one: no line fails the check, so the screen opens with a
    // total of 0.
    void anEmptyCartOpensThePaymentScreenWithZero()
    {
        start();
        bool done = false;
        auto run = [this, &done]() -> QCoro::Task<void> {
            co_await pos()->goToPaymentTask();
            done = true;
        };
        auto task = run();
        QCOMPARE(m_fixture->router().currentRoute(), QStringLiteral("/payment"));
        QCOMPARE(m_fixture->router().arguments().value("total").toDouble(), 0.0);
        pos()->finishPayment(false);
        QTRY_VERIFY(done);
    }

private:
    // A borrowed pointer: null before start() and not to be kept past cleanup().
    PosController *pos() { return m_pos.get(); }
};

// Supplies main() with an application object, then runs the private slots, calling init() and
// cleanup() around each test and each data row. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPosDocument)
#include "test_pos_document.moc"
