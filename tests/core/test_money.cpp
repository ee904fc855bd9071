/*
 * Checks how Money rounds and prints decimal amounts, and that texts parsed by NumberText round
 * the same way. A slot ending in _data fills a table, and Qt Test runs the slot of the same name
 * once per row, where QFETCH reads the columns by name. The tables pin amounts, other numbers of
 * places, and values such as NaN or negative zero. The slots share no state, so a row can be added
 * or removed without touching the others.
 */
#include "core/money.h"
#include "core/number_text.h"

#include <QTest>

#include <limits>

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    // The one rounding rule, half away from zero on the decimal amount, and
    // the texts built on it. 2.675, 1.005 and 1234.565 are stored just below
    // the half in binary; 0.005 and 0.125 just above or exactly on it.
    void rounding_data()
    {
        // The column types must match the types given to QFETCH below, which is why the cents are
        // written as qint64(268) and not as plain int literals.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("2.675") << 2.675 << "2.68" << qint64(268);
        QTest::newRow("0.005") << 0.005 << "0.01" << qint64(1);
        QTest::newRow("-2.675") << -2.675 << "-2.68" << qint64(-268);
        QTest::newRow("1.005") << 1.005 << "1.01" << qint64(101);
        QTest::newRow("1234.565") << 1234.565 << "1234.57" << qint64(123457);
        QTest::newRow("-0.005") << -0.005 << "-0.01" << qint64(-1);
        QTest::newRow("0.125 exact half") << 0.125 << "0.13" << qint64(13);
        QTest::newRow("1.015") << 1.015 << "1.02" << qint64(102);
        QTest::newRow("8.345") << 8.345 << "8.35" << qint64(835);
        QTest::newRow("below the half") << 2.6749 << "2.67" << qint64(267);
        // This lies 0.00000001 below the half and must still go down, so any slack that lifts the
        // stored 2.675 to 2.68 has to be narrower than that.
        QTest::newRow("just below, in decimals") << 2.67499999 << "2.67" << qint64(267);
        // Added in binary, the two may miss 2.675 in the last digits; the result must still round
        // like the literal 2.675.
        QTest::newRow("sum noise 1.335 + 1.34") << (1.335 + 1.34) << "2.68" << qint64(268);
        QTest::newRow("sum noise 0.1 + 0.2") << (0.1 + 0.2) << "0.30" << qint64(30);
        QTest::newRow("product 1.1 * 3") << (1.1 * 3) << "3.30" << qint64(330);
        QTest::newRow("ten thousands") << 1250.0 << "1250.00" << qint64(125000);
        QTest::newRow("millions, no grouping") << 1234567.891 << "1234567.89" << qint64(123456789);
        QTest::newRow("one decimal") << 18.5 << "18.50" << qint64(1850);
        QTest::newRow("zero") << 0.0 << "0.00" << qint64(0);
        // Rounds to zero cents, and the sign goes with the digits: "0.00", not "-0.00".
        QTest::newRow("no minus zero") << -0.004 << "0.00" << qint64(0);
        QTest::newRow("negative zero") << -0.0 << "0.00" << qint64(0);
        QTest::newRow("tiny") << 1e-9 << "0.00" << qint64(0);
        // NaN and infinity have no cents to show; both come out as zero in the text and in the
        // number.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0.00" << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0.00" << qint64(0);
        // 1e15 is 1e17 cents, more than a double can count one by one (2^53, about 9.007e15) but
        // well inside qint64.
        QTest::newRow("huge") << 1e15 << "1000000000000000.00" << qint64(100000000000000000);
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(QString, amount);
        QFETCH(qint64, cents);
        QCOMPARE(Money::amount(value), amount);
        // text() puts a space after "S/" and chipText() does not; the digits behind it are the
        // same.
        QCOMPARE(Money::text(value), QStringLiteral("S/ ") + amount);
        QCOMPARE(Money::chipText(value), QStringLiteral("S/") + amount);
        QCOMPARE(Money::cents(value), cents);
        // round() gives the double nearest to the text.
        QCOMPARE(Money::round(value), amount.toDouble());
    }

    // Amounts read from stored or typed text round like the text says.
    void fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("2.675") << "2.675" << "S/ 2.68";
        QTest::newRow("1.005") << "1.005" << "S/ 1.01";
        QTest::newRow("-2.675") << "-2.675" << "S/ -2.68";
        QTest::newRow("1234.565") << "1234.565" << "S/ 1234.57";
        QTest::newRow("2.6749999") << "2.6749999" << "S/ 2.67";
        QTest::newRow("whole") << "7" << "S/ 7.00";
    }
    void fromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const std::optional<double> value = NumberText::parseDecimal(text);
        // QVERIFY leaves the slot when the text did not parse, so the dereferences below have a
        // value.
        QVERIFY(value);
        QCOMPARE(Money::text(*value), shown);
        // and again after a trip through the stored text form
        QCOMPARE(Money::text(*NumberText::parseDecimal(NumberText::fromDouble(*value))), shown);
    }

    // Other numbers of places follow the same rule (line totals in tenths,
    // percentages, quantities).
    void otherPlaces_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("tenths 1.15") << 1.15 << 1 << "1.2";
        QTest::newRow("tenths -1.15") << -1.15 << 1 << "-1.2";
        QTest::newRow("tenths 0.45") << 0.45 << 1 << "0.5";
        QTest::newRow("whole 2.5") << 2.5 << 0 << "3";
        // At zero places no decimal point is written, and a negative value that rounds to nothing
        // loses its sign here too.
        QTest::newRow("whole -0.4") << -0.4 << 0 << "0";
        QTest::newRow("three places") << 1.0005 << 3 << "1.001";
        // Nine places are asked for and six given: the seventh decimal, 7, lifts 0.123456 to
        // 0.123457.
        QTest::newRow("places capped at 6") << 0.1234567 << 9 << "0.123457";
    }
    void otherPlaces()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(Money::fixed(value, decimals), text);
        QCOMPARE(Money::round(value, decimals), text.toDouble());
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
