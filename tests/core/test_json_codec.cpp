#include "core/json_codec.h"

#include <QTest>

#include <algorithm>
#include <limits>

namespace {

// `depth` arrays one inside the other: "[[...]]".
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// `depth` objects one inside the other: {"a":{"a":...{}}}.
QByteArray nestedObjects(int depth)
{
    QByteArray text;
    for (int i = 0; i < depth - 1; ++i)
        text += "{\"a\":";
    text += "{}";
    text += QByteArray(depth - 1, '}');
    return text;
}

// A value holding `depth` lists one inside the other.
QVariant nestedList(int depth)
{
    QVariant value = QVariantList{};
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

int depthOf(QVariant value)
{
    int depth = 0;
    while (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap) {
        ++depth;
        if (value.typeId() == QMetaType::QVariantList) {
            const QVariantList list = value.toList();
            if (list.isEmpty())
                break;
            value = list.first();
        } else {
            const QVariantMap map = value.toMap();
            if (map.isEmpty())
                break;
            value = map.first();
        }
    }
    return depth;
}

} // namespace

class TestJsonCodec : public QObject
{
    Q_OBJECT

private slots:
    void decodesTheSameValues()
    {
        const QVariantMap m =
            Json::decode(R"({"a":12,"b":-3,"c":1.5,"d":"ñandú","e":[1,{"f":null}],"g":{},"h":[],"a":13})").toMap();
        QCOMPARE(m.value("a"), QVariant(qlonglong(13))); // the last of two equal keys
        QCOMPARE(m.value("b"), QVariant(qlonglong(-3)));
        QCOMPARE(m.value("c"), QVariant(1.5));
        QCOMPARE(m.value("d"), QVariant(QStringLiteral("ñandú")));
        const QVariantList e = m.value("e").toList();
        QCOMPARE(e.size(), 2);
        QVERIFY(e.at(1).toMap().contains("f") && !e.at(1).toMap().value("f").isValid());
        QCOMPARE(m.value("g").typeId(), QMetaType::QVariantMap);
        QCOMPARE(m.value("h").typeId(), QMetaType::QVariantList);
        QCOMPARE(Json::decode("7"), QVariant(qlonglong(7)));
        QVERIFY(!Json::decode("null").isValid());
    }

    void refusesWhatIsNotJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unclosed") << QByteArray("{\"a\":1");
        QTest::newRow("trailing text") << QByteArray("{} x");
        QTest::newRow("bad UTF-8 in a text") << QByteArray("\"\xff\"");
        QTest::newRow("unclosed deep") << QByteArray(100, '[');
    }
    void refusesWhatIsNotJson()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::decode(text));
        QString error;
        QVERIFY(!Json::tryDecode(text, &error).isValid());
        QVERIFY(!error.isEmpty());
    }

    // Nesting up to the limit is read; one level more fails with the parse
    // error, however deep the text goes (a million levels would exhaust
    // the stack of a reader that recursed once per level).
    void depthLimitOnDecode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("arrays at the limit") << nestedArrays(Json::MaxDepth) << true;
        QTest::newRow("objects at the limit") << nestedObjects(Json::MaxDepth) << true;
        QTest::newRow("arrays one deeper") << nestedArrays(Json::MaxDepth + 1) << false;
        QTest::newRow("objects one deeper") << nestedObjects(Json::MaxDepth + 1) << false;
        QTest::newRow("a million arrays") << nestedArrays(1000000) << false;
        QTest::newRow("a million objects") << nestedObjects(1000000) << false;
        QTest::newRow("a million openings") << QByteArray(1000000, '[') << false;
    }
    void depthLimitOnDecode()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        if (accepted) {
            QCOMPARE(depthOf(Json::decode(text)), Json::MaxDepth);
            return;
        }
        QString error;
        QVERIFY(!Json::tryDecode(text, &error).isValid());
        QVERIFY2(error.contains(QString::number(Json::MaxDepth)), qPrintable(error));
    }

    // The text written is byte for byte the one the library's tree writes:
    // stored snapshots are compared and signed as they are.
    void encodesTheSameBytes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("scalars in key order")
            << QVariant(QVariantMap{{"b", 1}, {"a", qlonglong(-2)}, {"B", true}, {"c", QVariant()},
                                    {"d", QString()}, {"e", false}})
            << QByteArray(R"({"B":true,"a":-2,"b":1,"c":null,"d":"","e":false})");
        QTest::newRow("numbers")
            << QVariant(QVariantList{0.1, 12.0, -0.0, 1e20, 1e-5, 1e15, 1e16, 0.30000000000000004, 5e-324,
                                     std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                                     double(0.1f), float(2.5f)})
            << QByteArray("[0.1,12.0,-0.0,1e+20,1e-05,1e+15,1e+16,0.30000000000000004,5e-324,null,null,"
                          "0.10000000149011612,2.5]");
        QTest::newRow("integer ends")
            << QVariant(QVariantList{std::numeric_limits<qlonglong>::min(), std::numeric_limits<qulonglong>::max(),
                                     0u, short(-7)})
            << QByteArray("[-9223372036854775808,18446744073709551615,0,-7]");
        QTest::newRow("escapes")
            << QVariant(QStringLiteral("a\"b\\c/\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f))
            << QByteArray("\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"");
        QTest::newRow("letters beyond ASCII") << QVariant(QStringLiteral("ñandú € 😀 \"x\"\n"))
                                              << QByteArray("\"ñandú € 😀 \\\"x\\\"\\n\"");
        QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xD800)) + QStringLiteral("a"))
                                        << QByteArray("\"?a\"");
        QTest::newRow("bytes not UTF-8") << QVariant(QByteArray("a\xff\xc3(b"))
                                         << QByteArray("\"a\xef\xbf\xbd\xef\xbf\xbd(b\"");
        QTest::newRow("bytes in UTF-8") << QVariant(QByteArray("\xc3\xb1\t")) << QByteArray("\"\xc3\xb1\\t\"");
        // The first and last well-formed sequences for each first byte that
        // narrows the second one pass as they are...
        const QByteArray edges("\xc2\x80\xdf\xbf\xe0\xa0\x80\xe0\xbf\xbf\xe1\x80\x80\xec\xbf\xbf\xed\x80\x80\xed\x9f\xbf"
                               "\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf0\xbf\xbf\xbf\xf1\x80\x80\x80\xf3\xbf\xbf\xbf"
                               "\xf4\x80\x80\x80\xf4\x8f\xbf\xbf");
        QTest::newRow("bytes at UTF-8's edges") << QVariant(edges) << ('"' + edges + '"');
        // ...and the bytes of anything else are replaced, one or a few at a
        // time, as the tree replaces them: overlong forms, surrogates, code
        // points beyond U+10FFFF, cut or broken sequences.
        const QByteArray r("\xef\xbf\xbd"); // U+FFFD
        const struct {
            const char *name;
            QByteArray bytes;
            QByteArray written;
        } broken[] = {
            {"overlong two bytes", "\xc1\xbf", r + r},
            {"overlong three bytes", "\xe0\x9f\xbf", r + r + r},
            {"surrogate", "\xed\xa0\x80", r + r + r},
            {"overlong four bytes", "\xf0\x8f\xbf\xbf", r + r + r + r},
            {"beyond U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
            {"no such first byte", "\xf5\x80\x80\x80", r + r + r + r},
            {"cut at the end", "a\xe1\x80", "a" + r},
            {"broken third byte", "\xe1\x80(", r + "("},
            {"broken fourth byte", "\xf1\x80\x80(", r + "("},
        };
        for (const auto &b : broken)
            QTest::newRow(b.name) << QVariant(b.bytes) << ('"' + b.written + '"');
        // Keys sort by their UTF-8 bytes, where U+FFFD comes before a
        // character beyond it written with two UTF-16 units.
        QTest::newRow("keys beyond ASCII")
            << QVariant(QVariantMap{{QStringLiteral("😀"), 1}, {QStringLiteral("\uFFFD"), 2}, {"z", 3}})
            << QByteArray("{\"z\":3,\"\xef\xbf\xbd\":2,\"😀\":1}");
        QTest::newRow("hash") << QVariant(QVariantHash{{"b", 1}, {"a", QVariantList{}}, {"c", QVariantHash{}}})
                              << QByteArray(R"({"a":[],"b":1,"c":{}})");
        QTest::newRow("nested")
            << QVariant(QVariantList{1, QVariantList{2, QVariantMap{{"k", QVariantList{}}, {"l", QStringList{"x", "y\""}}}},
                                     QVariantMap{}, QStringList{}})
            << QByteArray("[1,[2,{\"k\":[],\"l\":[\"x\",\"y\\\"\"]}],{},[]]");
    }
    void encodesTheSameBytes()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, text);
        QCOMPARE(Json::encode(value), text);
        QCOMPARE(Json::encodeToString(value), QString::fromUtf8(text));

        // A map written member by member gives the same text, or says it
        // cannot (a key beyond ASCII).
        if (value.typeId() != QMetaType::QVariantMap)
            return;
        const QVariantMap map = value.toMap();
        Json::ObjectWriter writer;
        bool written = true;
        for (auto it = map.cbegin(); it != map.cend() && written; ++it)
            written = writer.add(it.key(), it.value());
        if (written) {
            QCOMPARE(writer.finish(), text);
        } else {
            const QStringList keys = map.keys();
            QVERIFY(std::any_of(keys.cbegin(), keys.cend(), [](const QString &k) {
                return std::any_of(k.cbegin(), k.cend(), [](QChar c) { return c.unicode() >= 0x80; });
            }));
        }
    }

    void depthLimitOnEncode()
    {
        const QByteArray atLimit = Json::encode(nestedList(Json::MaxDepth));
        QCOMPARE(atLimit, nestedArrays(Json::MaxDepth));
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::encode(nestedList(Json::MaxDepth + 1)));
        QVariantMap map{{"a", nestedList(Json::MaxDepth)}};
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::encode(map));
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::ObjectWriter().add("a", nestedList(Json::MaxDepth)));
        // A value this deep does not come back from encode at all, however
        // deep it goes: the check comes before each level is entered.
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::encode(nestedList(20000)));
    }
};

QTEST_GUILESS_MAIN(TestJsonCodec)
#include "test_json_codec.moc"
