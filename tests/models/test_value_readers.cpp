/*
 * Checks how loosely typed QVariant values become integers, decimals, texts, booleans, dates and
 * child records. The table-driven groups put one input beside the results of several readers, so a
 * row shows where tolerant and strict reading part. Tolerant readers fall back to none, zero,
 * empty text, false or the current time, while the read...Strict functions throw FormatException
 * on a wrong type. A clock frozen around the tests turns the current-time fallback into an exact
 * value. Expected local times lie five hours behind UTC, so the date checks hold where local time
 * is UTC-5.
 */
#include "models/value_readers.h"

#include "map_compare.h"

#include <QTest>

#include <limits>
#include <optional>

using OptInt = std::optional<qint64>;
using OptBool = std::optional<bool>;

// Test table cells are stored by meta type, so the optional types are declared to Qt; addColumn
// and QFETCH must then name a column by the same type.
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(OptBool)

namespace {
// Stands for "now" in the date checks. It equals no date written in the tables, so a fallback to
// the current time cannot be mistaken for a parsed value.
const DateTime kValueReadersNow = *DateTime::local(2026, 12, 14, 9, 30, 0);
}

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. A new reader case is therefore usually one more row, with no
// change to the checking slot.
class TestValueReaders : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and, for table-driven ones, before each row, so the clock is
    // frozen for all of them.
    void init() { DateTime::setClock([] { return kValueReadersNow; }); }
    // Gives the clock back after a test or row, also when it failed, so the fixed time does not
    // outlive it.
    void cleanup() { DateTime::resetClock(); }

    // Both integer readers trim blanks around text and take whole numbers only; they part on
    // doubles, which the loose reader truncates toward zero and the strict one turns into none.
    void integers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<OptInt>("loose");
        QTest::addColumn<OptInt>("strict");
        QTest::newRow("double truncates") << QVariant(12.9) << OptInt(12) << OptInt();
        // Truncation goes toward zero: -12.9 gives -12, where rounding down would give -13.
        QTest::newRow("negative double") << QVariant(-12.9) << OptInt(-12) << OptInt();
        QTest::newRow("text") << QVariant(QStringLiteral("12")) << OptInt(12) << OptInt(12);
        QTest::newRow("text with blanks") << QVariant(QStringLiteral(" 7 ")) << OptInt(7) << OptInt(7);
        QTest::newRow("decimal text") << QVariant(QStringLiteral("12.5")) << OptInt() << OptInt();
        // Text is not read as a decimal first: "1e3" gives none here, though the decimal readers
        // take it as 1000.
        QTest::newRow("exponent text") << QVariant(QStringLiteral("1e3")) << OptInt() << OptInt();
        // The variant holds a QString without characters, which is a different input from the
        // variant without a value in the null row.
        QTest::newRow("empty text") << QVariant(QString()) << OptInt() << OptInt();
        // QVariant's own conversion would make true into 1, so the readers have to look at the
        // stored type before converting.
        QTest::newRow("bool") << QVariant(true) << OptInt() << OptInt();
        QTest::newRow("null") << QVariant() << OptInt() << OptInt();
        QTest::newRow("integer") << QVariant(qlonglong(-3)) << OptInt(-3) << OptInt(-3);
        QTest::newRow("list") << QVariant(QVariantList{1}) << OptInt() << OptInt();
    }
    void integers()
    {
        QFETCH(QVariant, value);
        QFETCH(OptInt, loose);
        QFETCH(OptInt, strict);
        QCOMPARE(parseInt(value), loose);
        QCOMPARE(parseIntStrict(value), strict);
        // The default replaces exactly the inputs the strict reader leaves empty: 12.9 gives 5,
        // while " 7 " still gives 7.
        QCOMPARE(parseIntStrictOr(value, 5), strict.value_or(5));
    }

    void doubles_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("expected");
        // Tells a real zero from a missing number: parseDouble returns 0.0 for unreadable input,
        // and the nullable reader returns none for the same input.
        QTest::addColumn<bool>("isNull");
        QTest::newRow("integer") << QVariant(qlonglong(7)) << 7.0 << false;
        // A comma is not accepted as the decimal sign, and the text is refused whole rather than
        // cut to 7.
        QTest::newRow("comma text") << QVariant(QStringLiteral("7,5")) << 0.0 << true;
        QTest::newRow("exponent text") << QVariant(QStringLiteral("1e3")) << 1000.0 << false;
        QTest::newRow("negative text") << QVariant(QStringLiteral("-0.5")) << -0.5 << false;
        QTest::newRow("empty text") << QVariant(QString()) << 0.0 << true;
        QTest::newRow("bool") << QVariant(false) << 0.0 << true;
        QTest::newRow("null") << QVariant() << 0.0 << true;
    }
    void doubles()
    {
        QFETCH(QVariant, value);
        QFETCH(double, expected);
        QFETCH(bool, isNull);
        QCOMPARE(parseDouble(value), expected);
        QCOMPARE(parseDoubleOrNull(value).has_value(), !isNull);
        // The optional may be dereferenced only when it holds a value, so the rows marked null
        // stop at the check above.
        if (!isNull)
            QCOMPARE(*parseDoubleOrNull(value), expected);
    }

    // A number that is not finite is refused by every reader of decimals,
    // the tolerant ones included; the largest finite double still reads.
    void nonFiniteNumbersAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("overflowing text") << QVariant(QStringLiteral("1e400"));
        QTest::newRow("negative overflowing text") << QVariant(QStringLiteral(" -1e999 "));
        QTest::newRow("infinite double") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("NaN double") << QVariant(std::numeric_limits<double>::quiet_NaN());
    }
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(NonFiniteNumberException, parseDouble(value));
        QVERIFY_THROWS_EXCEPTION(NonFiniteNumberException, parseDoubleOrNull(value));
        // The strict reader refuses text because of its type, with a FormatException, so only the
        // rows holding a double can show its check for finite numbers.
        if (value.typeId() == QMetaType::Double)
            QVERIFY_THROWS_EXCEPTION(NonFiniteNumberException, readDoubleStrict(value, QStringLiteral("stock")));
        QCOMPARE(parseDouble(QVariant(QStringLiteral("1.7976931348623157e308"))), 1.7976931348623157e308);
        // QCOMPARE compares doubles by relative difference, so against 0.0 nothing but an exact
        // zero passes.
        QCOMPARE(parseDouble(QVariant(QStringLiteral("1e-400"))), 0.0); // underflow is zero, not refused
    }

    void strings_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNull");
        // A whole double keeps its ".0", unlike QVariant's own conversion, which gives "12". The
        // integer 5 stays "5", so the text still shows which type was stored.
        QTest::newRow("double keeps point") << QVariant(12.0) << "12.0" << false;
        QTest::newRow("fraction") << QVariant(0.1) << "0.1" << false;
        QTest::newRow("large double") << QVariant(1e21) << "1e+21" << false;
        QTest::newRow("integer") << QVariant(qlonglong(5)) << "5" << false;
        QTest::newRow("bool") << QVariant(true) << "true" << false;
        QTest::newRow("null") << QVariant() << "" << true;
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << "abc" << false;
    }
    void strings()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, isNull);
        QCOMPARE(parseString(value), text);
        QCOMPARE(parseStringOrNull(value).has_value(), !isNull);
        // With none replaced by an empty string, the nullable reader has to agree with parseString
        // on all rows.
        QCOMPARE(parseStringOrNull(value).value_or(QString()), text);
    }

    // The default stands in for a missing value and for empty text. Blanks are not trimmed first,
    // so " " counts as content and is returned as it is.
    void stringWithDefault()
    {
        QCOMPARE(parseStringOr(QVariant(), QStringLiteral("01")), QStringLiteral("01"));
        QCOMPARE(parseStringOr(QString(""), QStringLiteral("01")), QStringLiteral("01"));
        QCOMPARE(parseStringOr(QStringLiteral(" "), QStringLiteral("01")), QStringLiteral(" "));
        QCOMPARE(parseStringOr(QStringLiteral("02"), QStringLiteral("01")), QStringLiteral("02"));
    }

    // The loose reader takes "true" in these spellings, the text "1", the integer 1 and a real
    // true. The strict one accepts just the last two. The nullable one separates a readable value
    // that is not true, which gives false, from input it cannot judge, which gives none.
    void booleans_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("loose");
        QTest::addColumn<OptBool>("nullable");
        QTest::addColumn<bool>("strict");
        QTest::newRow("TRUE") << QVariant(QStringLiteral("TRUE")) << true << OptBool(true) << false;
        QTest::newRow("True") << QVariant(QStringLiteral("True")) << true << OptBool(true) << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true << OptBool(true) << false;
        // Boolean text is not trimmed, unlike integer text: " 1" is false here, while " 7 " reads
        // as 7 above.
        QTest::newRow("blank then 1") << QVariant(QStringLiteral(" 1")) << false << OptBool(false) << false;
        QTest::newRow("yes") << QVariant(QStringLiteral("yes")) << false << OptBool(false) << false;
        QTest::newRow("integer 1") << QVariant(qlonglong(1)) << true << OptBool(true) << true;
        QTest::newRow("integer 2") << QVariant(qlonglong(2)) << false << OptBool(false) << false;
        // A double is no boolean even when it equals 1: the nullable reader gives none, not false
        // as it does for the integer 2.
        QTest::newRow("double 1.0") << QVariant(1.0) << false << OptBool() << false;
        QTest::newRow("empty text") << QVariant(QString()) << false << OptBool() << false;
        QTest::newRow("bool true") << QVariant(true) << true << OptBool(true) << true;
        QTest::newRow("null") << QVariant() << false << OptBool() << false;
    }
    void booleans()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, loose);
        QFETCH(OptBool, nullable);
        QFETCH(bool, strict);
        QCOMPARE(parseBool(value), loose);
        QCOMPARE(parseBoolOrNull(value), nullable);
        QCOMPARE(parseBoolStrict(value), strict);
    }

    // A wrong type throws, but a null does not: it reads as empty text, none or 0.0. An integer
    // may widen to a double, 4 to 4.0, while 3.0 is not narrowed to an integer although nothing
    // would be lost.
    void strictReadersFail()
    {
        QVERIFY_THROWS_EXCEPTION(FormatException, readStringStrict(QVariant(qlonglong(3)), QStringLiteral("k")));
        QVERIFY_THROWS_EXCEPTION(FormatException, readIntStrict(QVariant(QStringLiteral("3"))));
        QVERIFY_THROWS_EXCEPTION(FormatException, readIntStrict(QVariant(3.0)));
        QVERIFY_THROWS_EXCEPTION(FormatException, readDoubleStrict(QVariant(QStringLiteral("3.5"))));
        QCOMPARE(readStringStrict(QVariant()), QString(""));
        QCOMPARE(readStringOrNullStrict(QVariant()), std::optional<QString>());
        QCOMPARE(readDoubleStrict(QVariant(qlonglong(4))), 4.0);
        QCOMPARE(readDoubleStrict(QVariant()), 0.0);
        QCOMPARE(readIntStrict(QVariant(qlonglong(9))), OptInt(9));
    }

    // An integer up to and including 1e12 counts as seconds and a larger one as milliseconds. What
    // cannot be read gives the current time instead of an error.
    void dateVariantA_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("iso"); // empty: the current time
        const qint64 secs = 1714557600; // 2024-05-01T10:00:00Z
        QTest::newRow("seconds") << QVariant(secs) << "2024-05-01T05:00:00.000";
        QTest::newRow("milliseconds") << QVariant(secs * 1000) << "2024-05-01T05:00:00.000";
        // The last value taken as seconds; it lands in year 33658, which is written with a sign
        // and six digits. One more, in the next row, is read as milliseconds and falls in 2001.
        QTest::newRow("1e12 is seconds") << QVariant(qlonglong(1000000000000)) << "+033658-09-26T20:46:40.000";
        QTest::newRow("1e12+1 is milliseconds") << QVariant(qlonglong(1000000000001)) << "2001-09-08T20:46:40.001";
        // Digits in a text skip the seconds rule: 1714557600 ms are 19 days and 20:15:57.600 after
        // the epoch in UTC, five hours less in local time.
        QTest::newRow("ten-digit text is ms") << QVariant(QStringLiteral("1714557600")) << "1970-01-20T15:15:57.600";
        QTest::newRow("day/month/year") << QVariant(QStringLiteral("01/05/2024")) << "2024-05-01T00:00:00.000";
        // Days past the end of the month carry over: February 2024 has 29 days, so day 31 becomes
        // 2 March.
        QTest::newRow("rolls over") << QVariant(QStringLiteral("31/02/2024")) << "2024-03-02T00:00:00.000";
        QTest::newRow("two parts") << QVariant(QStringLiteral("2024/05")) << "";
        QTest::newRow("letters") << QVariant(QStringLiteral("a/b/c")) << "";
        // Without a time the date is midnight UTC here, whereas parseDateTimeD reads the same text
        // as local midnight.
        QTest::newRow("date only is UTC") << QVariant(QStringLiteral("2024-05-01")) << "2024-05-01T00:00:00.000Z";
        QTest::newRow("blank separator") << QVariant(QStringLiteral("2024-05-01 10:20:30")) << "";
        QTest::newRow("iso local") << QVariant(QStringLiteral("2024-05-01T10:20:30.123456")) << "2024-05-01T10:20:30.123456";
        QTest::newRow("iso offset") << QVariant(QStringLiteral("2024-05-01T10:20:30+02:00")) << "2024-05-01T08:20:30.000Z";
        QTest::newRow("compact iso") << QVariant(QStringLiteral("20240501T102030Z")) << "2024-05-01T10:20:30.000Z";
        QTest::newRow("empty text") << QVariant(QString()) << "";
        QTest::newRow("double") << QVariant(12.5) << "";
        QTest::newRow("null") << QVariant() << "";
        // Being above 1e12 the number counts as milliseconds, one more than 100,000,000 days hold,
        // and it falls back to the current time.
        QTest::newRow("out of range") << QVariant(qlonglong(8640000000000001)) << "";
    }
    void dateVariantA()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, iso);
        const DateTime got = parseDateTime(value);
        // Comparing the texts also checks the Z mark and the digits of the fraction, so a right
        // instant in the wrong zone form fails.
        QCOMPARE(got.toIsoString(), iso.isEmpty() ? kValueReadersNow.toIsoString() : iso);
    }

    // Shows where the variants leave parseDateTime: B and C do not read the slashed date and give
    // the current time, though B still takes a ten-digit integer as seconds.
    void dateVariants()
    {
        const QVariant slash(QStringLiteral("01/05/2024"));
        QCOMPARE(parseDateTimeB(slash), kValueReadersNow);
        QCOMPARE(parseDateTimeB(QVariant(qlonglong(1714557600))).toIsoString(),
                 QStringLiteral("2024-05-01T05:00:00.000"));
        // C: integers are always milliseconds, texts ISO only
        QCOMPARE(parseDateTimeC(QVariant(qlonglong(1000))).toIsoString(), QStringLiteral("1969-12-31T19:00:01.000"));
        QCOMPARE(parseDateTimeC(slash), kValueReadersNow);
        // D: none for everything but ISO text and date-times
        QVERIFY(!parseDateTimeD(QVariant(qlonglong(1000))));
        QVERIFY(!parseDateTimeD(QVariant(QStringLiteral("garbage"))));
        QCOMPARE(parseDateTimeD(QVariant(QStringLiteral("2024-05-01")))->toIsoString(),
                 QStringLiteral("2024-05-01T00:00:00.000"));
        // E: an integer is now
        QCOMPARE(parseDateTimeE(QVariant(qlonglong(1714557600))), kValueReadersNow);
        QCOMPARE(parseDateTimeE(QVariant(QStringLiteral("2024-05-01T01:02:03Z"))).toIsoString(),
                 QStringLiteral("2024-05-01T01:02:03.000Z"));
        // nullable wrappers
        QVERIFY(!parseDateTimeNullable(QVariant()));
        // The two nullable wrappers agree on null but not on empty text: this one yields the
        // current time, B yields none.
        QCOMPARE(*parseDateTimeNullable(QVariant(QString(""))), kValueReadersNow);
        QVERIFY(!parseDateTimeNullableB(QVariant(QString(""))));
        QVERIFY(!parseDateTimeNullableB(QVariant()));
        // a date-time value passes unchanged
        const DateTime utc = *DateTime::utcFields(2020, 1, 2, 3, 4, 5);
        QCOMPARE(parseDateTime(QVariant::fromValue(utc)), utc);
    }

    void writtenDatesReadBack()
    {
        // The last argument is microseconds: 5 is written as .000005, while times without
        // microseconds end in three digits.
        const DateTime local = *DateTime::local(2024, 5, 1, 10, 20, 30, 5);
        const DateTime back = parseDateTime(local.toIsoString());
        QCOMPARE(back, local);
        // Local text carries no Z, and that absence is what brings it back as local time.
        QVERIFY(!back.isUtc());
        QCOMPARE(local.toIsoString(), QStringLiteral("2024-05-01T10:20:30.000005"));
        QCOMPARE(parseDateTime(QStringLiteral("2024-05-01")).toIsoString(), QStringLiteral("2024-05-01T00:00:00.000Z"));
        // Years outside four digits get a sign and are padded to six, -5 to -000005 and 12345 to
        // +012345.
        QCOMPARE(DateTime::utcFields(-5, 1, 1)->toIsoString(), QStringLiteral("-000005-01-01T00:00:00.000Z"));
        QCOMPARE(DateTime::utcFields(12345, 1, 1)->toIsoString(), QStringLiteral("+012345-01-01T00:00:00.000Z"));
    }

    void children()
    {
        // The smallest type the record readers are used with here: a static fromMap builds it from
        // a map.
        struct Probe {
            QString name;
            static Probe fromMap(const QVariantMap &m) { return {parseString(m.value(QStringLiteral("n")))}; }
        };
        const QVariantList list{QVariantMap{{QStringLiteral("n"), QStringLiteral("a")}},
                                QVariantMap{{QStringLiteral("n"), QStringLiteral("b")}}};
        const auto read = readChildren<Probe>(list, QStringLiteral("items"));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read[1].name, QStringLiteral("b"));
        // A missing list is an empty result, but a value that is no list, or an element that is no
        // map, throws rather than being skipped.
        QVERIFY(readChildren<Probe>(QVariant()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatException, readChildren<Probe>(QVariant(QStringLiteral("x"))));
        QVERIFY_THROWS_EXCEPTION(FormatException, readChildren<Probe>(QVariantList{qlonglong(1)}));
        QVERIFY(!readRecord<Probe>(QVariant()));
        QVERIFY_THROWS_EXCEPTION(FormatException, readRecord<Probe>(QVariant(QStringLiteral("x"))));
    }
};

// A QCoreApplication is enough for these readers. The .moc include has to follow because the
// Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestValueReaders)
#include "test_value_readers.moc"
