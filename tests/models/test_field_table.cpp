#include "core/json_codec.h"
#include "models/record_fields.h"

#include "map_compare.h"

#include <QTest>

namespace {

struct TableProbe {
    QString a;
    QString b;
    std::optional<QString> c;
    double n = 0;
    bool flagged = false;
};

// A field that writes `key` as `value` gives it, the way a record's own
// code writes a field (not through `make`).
Field<TableProbe> customField(const QString &key, const QString &value)
{
    Field<TableProbe> f;
    f.write = [key, value](const TableProbe &, FieldWriter, QVariantMap &out) { out.insert(key, value); };
    return f;
}

// The map as each field writes into it in table order, last write kept.
QVariantMap inTableOrder(const std::vector<Field<TableProbe>> &fields, const TableProbe &p, FieldWriter writer)
{
    QVariantMap out;
    for (const Field<TableProbe> &f : fields)
        if ((f.writers & writer) && f.write)
            f.write(p, writer, out);
    return out;
}

} // namespace

class TestFieldTable : public QObject
{
    Q_OBJECT

private slots:
    // A table writes the fields that name one key of their own first and the
    // others after them, and its JSON without the map: the map must be the
    // one the fields give written one after the other in table order, and
    // the JSON that map's text.
    void writesAsInTableOrder_data()
    {
        QTest::addColumn<int>("table");
        QTest::newRow("fields of one key each") << 0;
        QTest::newRow("a field of its own code among them") << 1;
        QTest::newRow("its own code writes a key also written before it") << 2;
        QTest::newRow("its own code writes a key written again after it") << 3;
        QTest::newRow("JSON forms with a fallback for null") << 4;
        QTest::newRow("two fields of one key each name the same key") << 5;
    }
    void writesAsInTableOrder()
    {
        using namespace fields;
        QFETCH(int, table);
        const Field<TableProbe> a = text("a", &TableProbe::a);
        const Field<TableProbe> b = text("b", &TableProbe::b);
        const Field<TableProbe> n = number("n", &TableProbe::n);
        const Field<TableProbe> flagged = flag("flagged", &TableProbe::flagged);
        const std::vector<std::vector<Field<TableProbe>>> tables{
            {n, b, flagged, a},
            {n, customField(QStringLiteral("c"), QStringLiteral("x")), a, b},
            {a, customField(QStringLiteral("a"), QStringLiteral("x")), b},
            {customField(QStringLiteral("a"), QStringLiteral("x")), a, b},
            {optText("c", &TableProbe::c).jsonOr(QStringLiteral("none")), a, n},
            {a, text("a", &TableProbe::b), n},
        };
        const std::vector<Field<TableProbe>> &fields = tables.at(table);
        FieldTable<TableProbe> probeTable{FieldGroup<TableProbe>(fields)};

        TableProbe p;
        p.a = QStringLiteral("ñandú \"1\"");
        p.b = QStringLiteral("b");
        p.n = 2.5;
        p.flagged = true;
        for (const FieldWriter writer : {ToRow, ToApi, ToLocal}) {
            const QVariantMap expected = inTableOrder(fields, p, writer);
            POS_COMPARE_MAPS(probeTable.write(p, writer), expected);
            QCOMPARE(probeTable.writeJson(p, writer), Json::encode(expected));
        }
    }
};

QTEST_GUILESS_MAIN(TestFieldTable)
#include "test_field_table.moc"
