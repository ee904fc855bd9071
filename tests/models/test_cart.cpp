/*
 * Checks that saved carts and their lines keep their values between JSON maps and objects, that
 * wrong types are refused, and that line totals and payment lines come out as expected. Reading
 * tests take a whole cart from a fixture or a small valid line; the failure tests change one key
 * of it and expect a FormatException. The clock and the rounding source are process-wide hooks:
 * init() freezes the first before a test, and cleanup() removes both afterwards. A test may
 * therefore replace either hook, but must not count on what an earlier test installed.
 */
#include "models/app_exception.h"
#include "models/cart.h"
#include "map_compare.h"
#include "models/payment_method_item.h"

#include "core/date_time.h"
#include "core/json_codec.h"
#include "core/rounding_hook.h"

#include <QTest>

#include <stdexcept>

namespace {

QVariant cartFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QString::fromLatin1(name));
}

// The 42 microseconds matter: a default createdAt cut to milliseconds would no longer equal this
// value. The date is dereferenced without a check, so it has to stay a valid one.
const DateTime fixedNow = *DateTime::local(2025, 7, 3, 10, 0, 0, 42);

// A line object with the keys a saved line must have; tests change one key.
QVariantMap minimalLine()
{
    // Quantity, unit label, custom price and quotation links are absent, so the rows of
    // lineFailures_data() that use those keys add them instead of replacing them.
    return {
        {QStringLiteral("id"), QStringLiteral("L-1")},
        {QStringLiteral("item"), QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("description"), QStringLiteral("Pan")}}},
        {QStringLiteral("selectedUnitType"), QVariantMap{{QStringLiteral("unit_type_id"), QStringLiteral("NIU")},
                                                         {QStringLiteral("price1"), 0.5}}},
    };
}

// Sets what the rows of totalPrice_data() vary. A custom price wins over price1, and a line with
// neither costs 0: line(3.35, 9.0, 3) gives 3 x 3.35 = 10.05, not 27.
CartItem line(std::optional<double> customPrice, std::optional<double> price1, double quantity)
{
    CartItem l;
    l.id = QStringLiteral("L");
    l.customPrice = customPrice;
    l.selectedUnitType.price1 = price1;
    l.quantity = quantity;
    return l;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the _data slots. A
// _data slot is found by its name and fills the table of the slot without the suffix, so both
// names must change together.
class TestCart : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and before each row of a data-driven one, so a default creation time
    // or a new payment id can be compared with fixedNow.
    void init()
    {
        DateTime::setClock([] { return fixedNow; });
    }

    // Runs even after a failed check, which is why a test can leave its own clock or a throwing
    // rounding source behind.
    void cleanup()
    {
        DateTime::resetClock();
        RoundingHook::clearSource();
    }

    // ---- reading the saved carts ---------------------------------------------------
    void savedCartsRead()
    {
        const QVariantList saved = cartFixture("cart_saved.json").toList();
        QCOMPARE(saved.size(), 2);

        const Cart first = Cart::fromJson(saved[0].toMap());
        QCOMPARE(first.customer, QStringLiteral("CLIENTES - VARIOS"));
        QCOMPARE(first.customerId, 1);
        QCOMPARE(first.createdAt, *DateTime::local(2025, 7, 3, 9, 5, 0, 123456));
        QVERIFY(!first.name);
        QVERIFY(!first.notes);
        QCOMPARE(first.items.size(), 2);

        const CartItem &soda = first.items[0];
        QCOMPARE(soda.id, QStringLiteral("1751551500123"));
        QCOMPARE(soda.quantity, 3.0); // an integer quantity reads as a decimal
        QCOMPARE(soda.unitType, QStringLiteral("und"));
        QVERIFY(!soda.customPrice);
        QVERIFY(!soda.quotationItemId);
        QCOMPARE(soda.item.remoteId, 70);
        QCOMPARE(soda.name(), QStringLiteral("Gaseosa 500 ml"));
        QCOMPARE(soda.selectedUnitType.price1, 2.5);
        QCOMPARE(soda.totalPrice(), 7.5);

        const CartItem &box = first.items[1];
        QCOMPARE(box.quantity, 1.0);                // missing quantity
        QCOMPARE(box.unitType, QStringLiteral("und")); // missing label
        QCOMPARE(box.customPrice, 30.0);
        QCOMPARE(box.quotationItemId, 14);
        QCOMPARE(box.quotationItemRemoteId, 140);
        QCOMPARE(box.name(), QStringLiteral(""));   // the item has no description
        QCOMPARE(box.selectedUnitType.quantityUnit, 12.0);
        // Custom price 30 times the default quantity 1. The 12 in quantityUnit does not enter the
        // total.
        QCOMPARE(box.totalPrice(), 30.0);

        const Cart second = Cart::fromJson(saved[1].toMap());
        QVERIFY(second.items.isEmpty());
        QCOMPARE(second.customerNumber, QStringLiteral("20512345678"));
        QCOMPARE(second.customerRemoteId, 120);
        QCOMPARE(second.customerDocType, QStringLiteral("6"));
        QCOMPARE(second.name, QStringLiteral("Cesta 2"));
        QCOMPARE(second.notes, QStringLiteral("Entregar en almacén"));
        QCOMPARE(second.customerEmail, QStringLiteral("compras@elsol.pe"));
        QVERIFY(second.createdAt.isUtc());
        QCOMPARE(second.createdAt, *DateTime::utcFields(2025, 7, 3, 14, 30));
    }

    void cartWithOnlyItemsTakesReaderDefaults()
    {
        // An absent key and a null one are treated alike: customer is given as null,
        // customerNumber is not given at all, and both end up with the reader's default.
        const Cart c = Cart::fromJson({{QStringLiteral("items"), QVariantList{}}, {QStringLiteral("customer"), QVariant()}});
        QVERIFY(c.items.isEmpty());
        QCOMPARE(c.customer, QStringLiteral("Cliente Varios"));
        QCOMPARE(c.customerNumber, QStringLiteral("99999999"));
        QCOMPARE(c.customerId, 1);
        QCOMPARE(c.customerRemoteId, 1);
        QCOMPARE(c.customerDocType, QStringLiteral("0"));
        // The default is the current time, so this equality depends on the clock frozen in init().
        QCOMPARE(c.createdAt, fixedNow);
        QVERIFY(!c.notes);
        QVERIFY(!c.name);
        QVERIFY(!c.customerAddress);
    }

    // Each row spoils one key of the cart. A missing key may fall back to a default, but a present
    // one of the wrong type must fail, even where a conversion looks easy, such as the text "1" or
    // the double 1.0 for an id.
    void cartFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("items not a list") << QStringLiteral("items") << QVariant(QVariantMap{});
        QTest::newRow("items holds a text") << QStringLiteral("items") << QVariant(QVariantList{QStringLiteral("L-1")});
        QTest::newRow("items holds a bad line")
            << QStringLiteral("items") << QVariant(QVariantList{QVariantMap{{QStringLiteral("id"), 1}}});
        QTest::newRow("customer a number") << QStringLiteral("customer") << QVariant(5);
        QTest::newRow("doc type a number") << QStringLiteral("customerDocType") << QVariant(6);
        QTest::newRow("customerId a text") << QStringLiteral("customerId") << QVariant(QStringLiteral("1"));
        QTest::newRow("customerRemoteId a double") << QStringLiteral("customerRemoteId") << QVariant(1.0);
        QTest::newRow("createdAt not ISO") << QStringLiteral("createdAt") << QVariant(QStringLiteral("03/07/2025"));
        // Empty text does not count as missing, so it must not fall back to the current time.
        QTest::newRow("createdAt empty") << QStringLiteral("createdAt") << QVariant(QStringLiteral(""));
        QTest::newRow("createdAt epoch") << QStringLiteral("createdAt") << QVariant(1751551500000LL);
        QTest::newRow("notes a number") << QStringLiteral("notes") << QVariant(1);
        QTest::newRow("name a bool") << QStringLiteral("name") << QVariant(true);
        QTest::newRow("telephone a number") << QStringLiteral("customerTelephone") << QVariant(987654321);
    }

    void cartFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Uses the second cart, which has no lines, so in the rows that spoil another key no line
        // can be the cause of the exception.
        QVariantMap json = cartFixture("cart_saved.json").toList().at(1).toMap();
        json.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(FormatException, Cart::fromJson(json));
    }

    void lineFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: the key is removed
        QTest::newRow("no id") << QStringLiteral("id") << QVariant();
        QTest::newRow("id a number") << QStringLiteral("id") << QVariant(17);
        QTest::newRow("no item") << QStringLiteral("item") << QVariant();
        QTest::newRow("item a text") << QStringLiteral("item") << QVariant(QStringLiteral("{}"));
        QTest::newRow("item rejected by its reader")
            << QStringLiteral("item") << QVariant(QVariantMap{{QStringLiteral("item_unit_types"), QStringLiteral("x")}});
        QTest::newRow("no unit") << QStringLiteral("selectedUnitType") << QVariant();
        QTest::newRow("unit a list") << QStringLiteral("selectedUnitType") << QVariant(QVariantList{});
        QTest::newRow("quantity a text") << QStringLiteral("quantity") << QVariant(QStringLiteral("3"));
        QTest::newRow("quantity a bool") << QStringLiteral("quantity") << QVariant(true);
        QTest::newRow("customPrice a text") << QStringLiteral("customPrice") << QVariant(QStringLiteral("2.5"));
        QTest::newRow("unitType a number") << QStringLiteral("unitType") << QVariant(1);
        QTest::newRow("quotation link a double") << QStringLiteral("quotationItemId") << QVariant(14.0);
        QTest::newRow("quotation remote link a text") << QStringLiteral("quotationItemRemoteId") << QVariant(QStringLiteral("140"));
    }

    void lineFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap json = minimalLine();
        QVERIFY(CartItem::fromJson(json).selectedUnitType.price1 == 0.5); // the base line reads
        if (value.isValid())
            json.insert(key, value);
        else
            json.remove(key);
        QVERIFY_THROWS_EXCEPTION(FormatException, CartItem::fromJson(json));
    }

    // ---- writing ---------------------------------------------------------------------
    void cartToJson()
    {
        // customerEmail and notes are left unset, so the fixture also fixes how unset texts are
        // written.
        Cart c;
        c.customer = QStringLiteral("INVERSIONES EL SOL S.A.C.");
        c.customerNumber = QStringLiteral("20512345678");
        c.customerId = 12;
        c.customerRemoteId = 120;
        c.customerDocType = QStringLiteral("6");
        c.createdAt = *DateTime::local(2025, 7, 3, 9, 5, 0, 123456);
        c.name = QStringLiteral("Cesta 2");
        c.customerAddress = QStringLiteral("Av. Arequipa 123, Lima");
        c.customerTelephone = QStringLiteral("987654321");
        CartItem l;
        l.id = QStringLiteral("L-1");
        l.item.id = 9;
        l.item.description = QStringLiteral("Galletas");
        l.selectedUnitType.unitTypeId = QStringLiteral("BX");
        l.selectedUnitType.price1 = 33.0;
        l.quantity = 2;
        l.unitType = QStringLiteral("caja");
        l.customPrice = 30;
        l.quotationItemId = 14;
        c.items.append(l);

        QVariantMap written = c.toJson();
        // each line carries its item and unit in their local-server form
        QVariantList lines = written.value(QStringLiteral("items")).toList();
        QCOMPARE(lines.size(), 1);
        QVariantMap first = lines[0].toMap();
        // take() returns the nested map and removes it, so item and unit are compared with their
        // own writers and the fixture holds only the keys of the cart and the line themselves.
        POS_COMPARE_MAPS(first.take(QStringLiteral("item")), l.item.toMapForApiLocal());
        POS_COMPARE_MAPS(first.take(QStringLiteral("selectedUnitType")), l.selectedUnitType.toMapForApiLocal());
        // lines and first are copies, so the stripped line must go back into the list and the list
        // into the map. Otherwise the fixture would be compared with a line that still has its
        // item and unit.
        lines[0] = first;
        written.insert(QStringLiteral("items"), lines);
        POS_COMPARE_MAPS(written, cartFixture("cart_written.json"));
    }

    void cartSurvivesThePreference()
    {
        const QVariantList saved = cartFixture("cart_saved.json").toList();
        for (const QVariant &source : saved) {
            const Cart original = Cart::fromJson(source.toMap());
            // the preference keeps the carts as JSON text
            const Cart back = Cart::fromJson(Json::decode(Json::encode(original.toJson())).toMap());
            QCOMPARE(back.customer, original.customer);
            QCOMPARE(back.customerNumber, original.customerNumber);
            QCOMPARE(back.customerId, original.customerId);
            QCOMPARE(back.customerRemoteId, original.customerRemoteId);
            QCOMPARE(back.customerDocType, original.customerDocType);
            QCOMPARE(back.createdAt, original.createdAt); // instant, microseconds and zone
            QCOMPARE(back.notes, original.notes);
            QCOMPARE(back.name, original.name);
            QCOMPARE(back.customerAddress, original.customerAddress);
            QCOMPARE(back.customerEmail, original.customerEmail);
            QCOMPARE(back.customerTelephone, original.customerTelephone);
            QCOMPARE(back.items.size(), original.items.size());
            for (qsizetype i = 0; i < back.items.size(); ++i) {
                const CartItem &a = back.items[i], &b = original.items[i];
                QCOMPARE(a.id, b.id);
                QCOMPARE(a.quantity, b.quantity);
                QCOMPARE(a.unitType, b.unitType);
                QCOMPARE(a.customPrice, b.customPrice);
                QCOMPARE(a.quotationItemId, b.quotationItemId);
                QCOMPARE(a.quotationItemRemoteId, b.quotationItemRemoteId);
                QCOMPARE(a.item.id, b.item.id);
                QCOMPARE(a.item.remoteId, b.item.remoteId);
                QCOMPARE(a.name(), b.name());
                QCOMPARE(a.selectedUnitType.unitTypeId, b.selectedUnitType.unitTypeId);
                QCOMPARE(a.selectedUnitType.quantityUnit, b.selectedUnitType.quantityUnit);
                QCOMPARE(a.totalPrice(), b.totalPrice());
            }
        }
    }

    // ---- line totals ------------------------------------------------------------------
    void totalPrice_data()
    {
        // Each row gives the total twice: in cents with the switch off, and to one decimal with it
        // on. For 1 x 2.25 that is 2.25 and 2.3.
        QTest::addColumn<CartItem>("cartLine");
        QTest::addColumn<double>("switchOff");
        QTest::addColumn<double>("switchOn");

        // Switch off: the product in cents, half away from zero on the decimal.
        QTest::newRow("3 x 3.35") << line(3.35, 9.0, 3) << 10.05 << 10.1;
        QTest::newRow("1 x 2.25, half goes up") << line(2.25, std::nullopt, 1) << 2.25 << 2.3;
        // The switch-on value comes from the binary product 1.0499999999999998, which rounds to
        // 1.0. Rounding the cents result 1.05 again would give 1.1, so the one must not be built
        // on the other.
        QTest::newRow("3 x 0.35, just below 1.05 in binary") << line(0.35, std::nullopt, 3) << 1.05 << 1.0;
        QTest::newRow("return line, half away from zero") << line(2.25, std::nullopt, -1) << -2.25 << -2.3;
        // A custom price of 0 counts as set. Falling through to price1 would give 2 x 4.5 = 9.
        QTest::newRow("custom price 0 is used") << line(0.0, 4.5, 2) << 0.0 << 0.0;
        QTest::newRow("unit price1") << line(std::nullopt, 1.25, 1.5) << 1.88 << 1.9;
        QTest::newRow("no price at all") << line(std::nullopt, std::nullopt, 4) << 0.0 << 0.0;
        QTest::newRow("0.05 kg at 18.50") << line(std::nullopt, 18.5, 0.05) << 0.93 << 0.9;
        // 0.15 x 6.7 is 1.005, but the nearest double lies just below it, so rounding the binary
        // value to cents gives 1.00. The expected 1.01 needs the rounding done on the decimal.
        QTest::newRow("0.15 kg at 6.70") << line(std::nullopt, 6.7, 0.15) << 1.01 << 1.0;
        QTest::newRow("0.125 kg at 8.20") << line(std::nullopt, 8.2, 0.125) << 1.03 << 1.0;
        QTest::newRow("return of 0.05 kg at 18.50") << line(std::nullopt, 18.5, -0.05) << -0.93 << -0.9;
    }

    void totalPrice()
    {
        QFETCH(CartItem, cartLine);
        QFETCH(double, switchOff);
        QFETCH(double, switchOn);
        // Compared exactly: the cents are the double of their decimal, no noise.
        QVERIFY2(cartLine.totalPrice() == switchOff, qPrintable(QString::number(cartLine.totalPrice(), 'g', 17)));
        // The first check ran with no source installed. The source is asked again at each call, so
        // changing it is enough to change the total of the same line.
        RoundingHook::setSource([] { return false; });
        QVERIFY(cartLine.totalPrice() == switchOff);
        RoundingHook::setSource([] { return true; });
        QCOMPARE(cartLine.totalPrice(), switchOn);
        // a failing look-up reads as the switch off
        RoundingHook::setSource([]() -> bool { throw std::runtime_error("sin controlador"); });
        QVERIFY(cartLine.totalPrice() == switchOff);
    }

    // ---- payment lines ----------------------------------------------------------------
    void paymentLineToMap()
    {
        // The id is set here but is missing from the expected map, so toMap() must not write it.
        const PaymentMethodItem cash{{QStringLiteral("01"), QStringLiteral("Efectivo")}, 50, QStringLiteral("1751551500123")};
        const QVariantMap expected{
            {QStringLiteral("payment_method_type_id"), QStringLiteral("01")},
            {QStringLiteral("description"), QStringLiteral("Efectivo")},
            {QStringLiteral("amount"), 50.0},
        };
        POS_COMPARE_MAPS(cash.toMap(), expected);
    }

    void paymentLineIdsAreCreationMillisecondsAndDistinct()
    {
        const CatalogSelectionItem card{QStringLiteral("03"), QStringLiteral("Tarjeta de crédito")};
        // the clock stands still: lines made within one millisecond still get distinct ids
        const PaymentMethodItem a = PaymentMethodItem::create(card, 10);
        const PaymentMethodItem b = PaymentMethodItem::create(card, 20);
        // create() has to remember the last id it gave, or the second line would repeat the first.
        // That memory outlives a test: this check holds only while no earlier test has created a
        // payment line at or after fixedNow.
        QCOMPARE(a.id, QString::number(fixedNow.millisecondsSinceEpoch()));
        QVERIFY(b.id != a.id);
        QCOMPARE(b.id.toLongLong(), a.id.toLongLong() + 1);
        QCOMPARE(b.amount, 20.0);
        QCOMPARE(b.method.description, card.description);
        // a later moment is taken as it is
        DateTime::setClock([] { return fixedNow.addSeconds(60); });
        QCOMPARE(PaymentMethodItem::create(card, 5).id, QString::number(fixedNow.addSeconds(60).millisecondsSinceEpoch()));
    }
};

QTEST_APPLESS_MAIN(TestCart)
#include "test_cart.moc"
