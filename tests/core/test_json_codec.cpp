#include "core/json_codec.h"

#include <QTest>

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

    void depthLimitOnEncode()
    {
        const QByteArray atLimit = Json::encode(nestedList(Json::MaxDepth));
        QCOMPARE(atLimit, nestedArrays(Json::MaxDepth));
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::encode(nestedList(Json::MaxDepth + 1)));
        QVariantMap map{{"a", nestedList(Json::MaxDepth)}};
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::encode(map));
        // A value this deep does not come back from encode at all, however
        // deep it goes: the check comes before each level is entered.
        QVERIFY_THROWS_EXCEPTION(Json::ParseError, Json::encode(nestedList(20000)));
    }
};

QTEST_GUILESS_MAIN(TestJsonCodec)
#include "test_json_codec.moc"
