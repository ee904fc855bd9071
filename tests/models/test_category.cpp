/*
 * Checks how a Category is read from a map and written back as a database row, a back-office body
 * and a local server object. The main path runs from a JSON fixture through Category::fromMap to a
 * writer, whose result is compared with a golden map. Smaller cases cover status values, defaults,
 * rejected input and copyWith. The clock is frozen around the tests because a row without dates is
 * stamped when it is written.
 */
#include "models/category.h"
#include "models/value_readers.h"

#include "map_compare.h"

#include <QTest>

namespace {

// DateTime::local gives an optional, and dereferencing it is valid only because these arguments
// form a real date and time. The golden row that holds stamped dates has to agree with this value.
const DateTime kCategoryNow = *DateTime::local(2025, 3, 10, 9, 30, 0);

QVariantMap categoryFixture(const char *name)
{
    // The macro has to be a string literal, since it is joined to "/" at compile time. toMap()
    // gives an empty map for JSON that is not an object.
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

QVariantMap golden(const char *part)
{
    return categoryFixture("category_golden.json").value(QLatin1String(part)).toMap();
}

} // namespace

class TestCategory : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each test function and each data row, so the
    // replaced clock does not leak from one case into the next.
    void init() { DateTime::setClock([] { return kCategoryNow; }); }
    void cleanup() { DateTime::resetClock(); }

    void rowToEveryForm()
    {
        QVariantMap row = categoryFixture("category_source_row.json");
        const Category c = Category::fromMap(row);
        QCOMPARE(c.id, std::optional<qint64>(4));
        QCOMPARE(c.remoteId, std::optional<qint64>(12));
        QCOMPARE(c.createdAt, DateTime::local(2024, 5, 1, 10));
        QVERIFY(c.updatedAt && c.updatedAt->isUtc());
        QVERIFY(c.status);

        // The row written back is the stored row without the printer column,
        // which the record does not carry.
        row.remove(QStringLiteral("printer_id"));
        POS_COMPARE_MAPS(c.toMapForDb(), row);
        POS_COMPARE_MAPS(c.toMapForApi(), golden("row_api"));
        POS_COMPARE_MAPS(c.toMapForApiLocal(), golden("row_local"));
    }

    void backOfficeObjectToEveryForm()
    {
        const Category c = Category::fromMap(categoryFixture("category_source_backoffice.json"));
        // The back office's "id" stays in id; without remoteId no "id" goes back.
        QCOMPARE(c.id, std::optional<qint64>(12));
        QCOMPARE(c.remoteId, std::nullopt);
        QCOMPARE(c.syncStatus, QStringLiteral("SYNCED"));
        POS_COMPARE_MAPS(c.toMapForDb(), golden("backoffice_db"));
        POS_COMPARE_MAPS(c.toMapForApi(), golden("backoffice_api"));
        POS_COMPARE_MAPS(c.toMapForApiLocal(), golden("backoffice_local"));
    }

    void localServerObjectRoundTrip()
    {
        const QVariantMap body = categoryFixture("category_source_local.json");
        const Category c = Category::fromMap(body);
        QVERIFY(!c.status);
        QCOMPARE(c.syncStatus, QStringLiteral("PENDING_DELETE"));
        // The input is also the expected output, so reading and writing the local form must lose
        // nothing, including the false status and the pending state.
        POS_COMPARE_MAPS(c.toMapForApiLocal(), body);
    }

    void undatedCategoryRowIsStamped()
    {
        // A category that came without dates still gives a row the table
        // takes; the JSON forms keep the dates null.
        const Category c = Category::fromMap({{QStringLiteral("remote_id"), 30},
                                              {QStringLiteral("name"), QStringLiteral("Lácteos")},
                                              {QStringLiteral("status"), 1},
                                              {QStringLiteral("sync_status"), QStringLiteral("PENDING_CREATE")}});
        // Reading leaves the date empty. The stamp appears only in the map that toMapForDb builds,
        // so the two JSON writers called after it still see no date.
        QCOMPARE(c.createdAt, std::nullopt);
        POS_COMPARE_MAPS(c.toMapForDb(), golden("undated_db"));
        POS_COMPARE_MAPS(c.toMapForApi(), golden("undated_api"));
        POS_COMPARE_MAPS(c.toMapForApiLocal(), golden("undated_local"));
    }

    void readsStatus_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("int 1") << QVariant(1) << true;
        QTest::newRow("int 0") << QVariant(0) << false;
        // Text is not parsed as a flag: "1" and "true" both give false, although the integer 1 and
        // the boolean true give true.
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false;
    }

    void readsStatus()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QVariantMap m;
        // An invalid QVariant marks the case where the key is left out, so it tests an absent
        // status and not a stored null.
        if (value.isValid())
            m.insert(QStringLiteral("status"), value);
        const Category c = Category::fromMap(m);
        QCOMPARE(c.status, expected);
        QCOMPARE(c.toMapForDb().value(QStringLiteral("status")), QVariant(expected ? 1 : 0));
        QCOMPARE(c.toMapForApi().value(QStringLiteral("status")), QVariant(expected));
    }

    void readsDefaults()
    {
        const Category none = Category::fromMap({});
        QCOMPARE(none.name, QStringLiteral("N/A"));
        QCOMPARE(none.syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(none.id, std::nullopt);

        // Only null gets a default; an empty text is taken as it comes.
        const Category empty = Category::fromMap({{QStringLiteral("name"), QString(QLatin1String(""))},
                                                  {QStringLiteral("sync_status"), QString(QLatin1String(""))},
                                                  {QStringLiteral("created_at"), QStringLiteral("2024-05-01")}});
        QCOMPARE(empty.name, QString());
        QCOMPARE(empty.syncStatus, QString());
        QCOMPARE(empty.createdAt, DateTime::local(2024, 5, 1));
    }

    void readFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("name a number") << QStringLiteral("name") << QVariant(5);
        QTest::newRow("name a flag") << QStringLiteral("name") << QVariant(true);
        QTest::newRow("sync_status a number") << QStringLiteral("sync_status") << QVariant(1);
        QTest::newRow("created_at a number") << QStringLiteral("created_at") << QVariant(1714557600000LL);
        QTest::newRow("created_at d/m/y") << QStringLiteral("created_at") << QVariant(QStringLiteral("01/05/2024"));
        QTest::newRow("created_at a boolean") << QStringLiteral("created_at") << QVariant(true);
        QTest::newRow("updated_at empty") << QStringLiteral("updated_at") << QVariant(QString(QLatin1String("")));
    }

    void readFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // QMap inserts the pairs in order and the last one wins. When key is "name", the bad value
        // replaces "Bebidas"; for other keys the name stays valid, so the exception comes from the
        // value under test.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 Category::fromMap({{QStringLiteral("name"), QStringLiteral("Bebidas")}, {key, value}}));
    }

    void copyWithKeepsWhatItIsNotGiven()
    {
        const Category c = Category::fromMap(categoryFixture("category_source_row.json"));
        const Category renamed = c.copyWith({.name = QStringLiteral("Bebidas")});
        QCOMPARE(renamed.name, QStringLiteral("Bebidas"));
        QCOMPARE(renamed.updatedAt, c.updatedAt);
        QCOMPARE(renamed.syncStatus, c.syncStatus);
        QCOMPARE(renamed.id, c.id);

        // Designators must follow the declaration order of the argument type, here id, syncStatus,
        // updatedAt. The id goes from 4 to 9, while remoteId, which is not named, stays 12.
        const Category stored =
            c.copyWith({.id = 9, .syncStatus = QStringLiteral("PENDING_CREATE"), .updatedAt = kCategoryNow});
        QCOMPARE(stored.id, std::optional<qint64>(9));
        QCOMPARE(stored.syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(stored.updatedAt, std::optional<DateTime>(kCategoryNow));
        QCOMPARE(stored.remoteId, c.remoteId);
        QCOMPARE(stored.createdAt, c.createdAt);
        QCOMPARE(stored.name, c.name);
    }
};

QTEST_GUILESS_MAIN(TestCategory)
#include "test_category.moc"
