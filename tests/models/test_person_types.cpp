/*
 * Checks PersonTypes, which has two readers with different rules. The row reader fromMap() fails
 * on a missing or wrongly typed value, while fromApi() fills in what is missing and fails only on
 * a value of the wrong type. The date defaults come from the clock in DateTime, a shared setting
 * that one test replaces and cleanup() resets.
 */
#include "models/app_exception.h"
#include "models/person_types.h"

#include "map_compare.h"

#include <QTest>

class TestPersonTypes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so a
    // replaced clock does not reach the next test.
    void cleanup() { DateTime::resetClock(); }

    void rowRoundTrip()
    {
        // A date without "Z" is read as local and one with "Z" as UTC. toMap() must give back the
        // same texts, including the three millisecond digits.
        const QVariantMap row{{"id", qlonglong(2)},
                              {"remote_id", qlonglong(2)},
                              {"description", "Mayorista"},
                              {"created_at", "2024-05-01T10:00:00.000"},
                              {"updated_at", "2024-05-02T10:00:00.000Z"},
                              {"sync_status", "SYNCED"}};
        const PersonTypes t = PersonTypes::fromMap(row);
        QVERIFY(!t.createdAt.isUtc());
        QVERIFY(t.updatedAt.isUtc());
        POS_COMPARE_MAPS(t.toMap(), row);
    }

    void rowIsStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The "missing" rows put a null under the key and do not remove it.
        QTest::newRow("missing id") << "id" << QVariant();
        QTest::newRow("text id") << "id" << QVariant("2");
        QTest::newRow("missing remote id") << "remote_id" << QVariant();
        QTest::newRow("number description") << "description" << QVariant(qlonglong(1));
        QTest::newRow("bad date") << "created_at" << QVariant("ayer");
        QTest::newRow("missing date") << "updated_at" << QVariant();
        QTest::newRow("missing sync") << "sync_status" << QVariant();
    }
    void rowIsStrict()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap row{{"id", qlonglong(2)},         {"remote_id", qlonglong(2)},
                        {"description", "x"},         {"created_at", "2024-05-01T10:00:00.000"},
                        {"updated_at", "2024-05-01T10:00:00.000"}, {"sync_status", "SYNCED"}};
        row.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(FormatException, PersonTypes::fromMap(row));
    }

    void fromBackOffice()
    {
        // The clock below refers to this local variable, so it is usable only while the function
        // runs.
        const DateTime now = *DateTime::local(2026, 1, 2, 3, 4, 5);
        DateTime::setClock([&] { return now; });
        // One "id" fills both `id` and `remoteId`, and both dates take the clock's time.
        const PersonTypes t = PersonTypes::fromApi({{"id", qlonglong(3)}});
        QCOMPARE(t.id, 3);
        QCOMPARE(t.remoteId, 3);
        QCOMPARE(t.description, QString());
        QCOMPARE(t.createdAt, now);
        QCOMPARE(t.updatedAt, now);
        QCOMPARE(t.syncStatus, QStringLiteral("SYNCED"));
        // The date keys are in camel case here. Without an "id" the result is 0, not a failure.
        const PersonTypes u = PersonTypes::fromApi({{"description", "Minorista"}, {"createdAt", "2024-01-01T00:00:00Z"}});
        QCOMPARE(u.id, 0);
        QCOMPARE(u.createdAt.toIsoString(), QStringLiteral("2024-01-01T00:00:00.000Z"));
        QVERIFY_THROWS_EXCEPTION(FormatException, PersonTypes::fromApi({{"id", "3"}}));
        QVERIFY_THROWS_EXCEPTION(FormatException, PersonTypes::fromApi({{"id", qlonglong(3)}, {"updatedAt", qlonglong(5)}}));
    }
};

QTEST_GUILESS_MAIN(TestPersonTypes)
#include "test_person_types.moc"
