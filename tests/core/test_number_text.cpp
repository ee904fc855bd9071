/*
 * Checks that numbers keep their value and their kind when they are turned into text and back,
 * first through NumberText and then through the JSON codec. A double is written so that it cannot
 * be taken for an integer, and the JSON part relies on the same distinction.
 */
#include "core/json_codec.h"
#include "core/number_text.h"

#include <QTest>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void doubleText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The ".0" keeps a whole double apart from the integer 12.
        QTest::newRow("whole") << 12.0 << "12.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("sum keeps noise") << (0.1 + 0.2) << "0.30000000000000004";
        QTest::newRow("negative") << -0.5 << "-0.5";
        QTest::newRow("big") << 1e21 << "1e+21";
        // Plain digits reach up to 1e20; from the 1e21 of the row above the exponent form is
        // expected.
        QTest::newRow("below exponent") << 1e20 << "100000000000000000000.0";
        QTest::newRow("tiny") << 1e-7 << "1e-7";
        QTest::newRow("small") << 0.000001 << "0.000001";
        QTest::newRow("money") << 1234.5 << "1234.5";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void doubleText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberText::fromDouble(value), text);
        // No row holds -999, so a text that fails to parse shows up as a mismatch.
        QCOMPARE(NumberText::parseDecimal(text).value_or(-999), value);
    }

    void parsing()
    {
        QCOMPARE(NumberText::parseInteger(u" -7 "), std::optional<qint64>(-7));
        QVERIFY(!NumberText::parseInteger(u"12.0"));
        // Twenty digits exceed the largest qint64, about 9.22e18: the result is no value, not a
        // wrapped or clipped one.
        QVERIFY(!NumberText::parseInteger(u"99999999999999999999"));
        QVERIFY(!NumberText::parseInteger(u""));
        QCOMPARE(NumberText::parseDecimal(u"1e3"), std::optional<double>(1000.0));
        QVERIFY(!NumberText::parseDecimal(u"7,5"));
        QVERIFY(!NumberText::parseDecimal(u"abc"));
    }

    void jsonKeepsKinds()
    {
        // The number under "e" is 2^64 - 1, too large for qint64, so it is expected as a double.
        const QVariant v = Json::decode(R"({"a":12,"b":12.0,"c":null,"d":[true,"x"],"e":18446744073709551615})");
        const QVariantMap m = v.toMap();
        QCOMPARE(m.value("a").typeId(), QMetaType::LongLong);
        QCOMPARE(m.value("b").typeId(), QMetaType::Double);
        // A JSON null keeps its key and holds an invalid QVariant, which differs from a missing
        // key.
        QVERIFY(m.contains("c") && !m.value("c").isValid());
        QCOMPARE(m.value("e").typeId(), QMetaType::Double);
        // QVariantMap is sorted by key, so the encoded text has a fixed order and can be compared
        // whole.
        const QByteArray out = Json::encode(QVariantMap{{"a", qlonglong(12)}, {"b", 12.0}, {"c", QVariant()}});
        QCOMPARE(out, QByteArray(R"({"a":12,"b":12.0,"c":null})"));
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::decode("{bad"));
        QVERIFY(!Json::tryDecode("{bad").isValid());
        // invalid UTF-8 in a text is replaced, not fatal
        QVERIFY(!Json::encode(QVariant(QByteArray("\xff\xfe"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_number_text.moc"
