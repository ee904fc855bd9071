// The products list of the shop server searched in any case: a stored name
// is found by itself, in lower case and capitalised, accented capitals
// included; accents are not folded; "%" and "_" stay wildcards. A page asked
// again is never older than the stored data, whatever wrote it.

#include "server/item_routes.h"
#include "server_fixture.h"

#include "local/database_helper.h"
#include "local/sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QTest>

#include <memory>

// Checks the products route over HTTP: it stores a few products, asks for the list with a search
// word and compares the names and the total count that come back. init builds a new fixture and
// takes an admin token before each test or data row, and cleanup drops it, so a row counts only
// what it created itself. The second test reads a page, runs one of six writers and reads the page
// again. It reads through found and, for writes from outside the server, uses writeElsewhere.
class TestItemSearchRoute : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    QString token;

    void create(const QString &description, const QString &barcode = {})
    {
        // The stock row matters: the "stock" case below deletes it and expects the product to
        // leave the list.
        QVariantMap body{
            {QStringLiteral("description"), description},
            {QStringLiteral("sale_unit_price"), 3.5},
            {QStringLiteral("status"), true},
            {QStringLiteral("item_warehouses"),
             QVariantList{QVariantMap{{QStringLiteral("warehouse_id"), 1},
                                      {QStringLiteral("stock"), 10},
                                      {QStringLiteral("created_at"), QStringLiteral("2026-12-01T09:00:00.000")}}}},
        };
        if (!barcode.isEmpty())
            body.insert(QStringLiteral("barcode"), barcode);
        QCOMPARE(f->post(QStringLiteral("/api/items"), body, token).status, 200);
    }

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        // Routes go in before the start. A failed check in init keeps the test body from running.
        f->addRoutes(&ItemRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    void cleanup()
    {
        f.reset();
    }

    void searchFoldsTheCaseOfEveryLetter_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("as stored") << "COSTEÑO" << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("lower case") << "costeño" << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("capitalised") << "Costeño" << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("accents are not folded") << "costeno" << QStringList{};
        QTest::newRow("Ñ and Ú") << "ñandú" << QStringList{"ÑANDÚ"};
        QTest::newRow("one letter") << "ñ" << QStringList{"ARROZ COSTEÑO", "ÑANDÚ"};
        // Here "%" spans " COSTE"; in the next row "_" stands for the single letter "E".
        QTest::newRow("percent") << "arroz%ño" << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("underscore") << "cost_ño" << QStringList{"ARROZ COSTEÑO"};
        // Both barcodes begin with 775; the fourth digit, 1 against 0, leaves only 7751234.
        QTest::newRow("barcode") << "77512" << QStringList{"ÑANDÚ"};
    }
    void searchFoldsTheCaseOfEveryLetter()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        create(QStringLiteral("ARROZ COSTEÑO"), QStringLiteral("7750001"));
        create(QStringLiteral("ÑANDÚ"), QStringLiteral("7751234"));
        // Matches none of the search words, so it turns up only if the filter lets too much
        // through.
        create(QStringLiteral("Café"));

        // Encoded so that a wildcard survives the URL: "arroz%ño" travels as "arroz%25%C3%B1o". A
        // page of 20 holds all three products.
        const auto r = f->get(QStringLiteral("/api/items?PageSize=20&value=")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(word)),
                              token);
        QCOMPARE(r.status, 200);
        QStringList found;
        for (const QVariant &item : r.map().value(QStringLiteral("data")).toList())
            found << item.toMap().value(QStringLiteral("description")).toString();
        found.sort();
        QCOMPARE(found, expected);
        QCOMPARE(r.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toInt(),
                 expected.size());
    }

private:
    // Returns the sorted names with the total count appended after the sort, so it stays last: one
    // match gives {"ARROZ COSTEÑO", "1"}, none gives {"0"}.
    QStringList found(const QString &word)
    {
        const auto r = f->get(QStringLiteral("/api/items?PageSize=20&value=") + word, token);
        // On failure QCOMPARE returns without a value, which a function returning a list cannot
        // do; the lambda gives it a void body.
        [&] { QCOMPARE(r.status, 200); }();
        QStringList out;
        for (const QVariant &item : r.map().value(QStringLiteral("data")).toList())
            out << item.toMap().value(QStringLiteral("description")).toString();
        out.sort();
        out << QString::number(r.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toInt());
        return out;
    }

    // Runs one statement on a connection of its own to the same file, as
    // another program would.
    static void writeElsewhere(const QString &sql)
    {
        {
            // The inner block ends the life of the connection and query objects before
            // removeDatabase, which must not run while they are in use.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(DatabaseHelper::databasePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

private slots:
    void aPageAskedAgainFollowsEveryWrite_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QStringList>("after");
        const QStringList renamed{"ARROZ NORTEÑO", "1"};
        QTest::newRow("a product created through the server") << "route" << QStringList{"ARROZ COSTEÑO", "ARROZ EXTRA", "2"};
        QTest::newRow("the shared connection, the products") << "shared" << renamed;
        QTest::newRow("the shared connection, the stock rows") << "stock" << QStringList{"0"};
        QTest::newRow("another connection") << "other" << renamed;
        QTest::newRow("written while the shared connection was closed") << "closed" << renamed;
        QTest::newRow("a transaction rolled back") << "rolled back" << QStringList{"ARROZ COSTEÑO", "1"};
    }
    void aPageAskedAgainFollowsEveryWrite()
    {
        QFETCH(QString, writer);
        QFETCH(QStringList, after);
        create(QStringLiteral("ARROZ COSTEÑO"));
        create(QStringLiteral("Café"));
        const QStringList before{"ARROZ COSTEÑO", "1"};
        QCOMPARE(found(QStringLiteral("arroz")), before);
        QCOMPARE(found(QStringLiteral("arroz")), before); // the same page, asked again

        // The new name still matches "arroz" and the total stays 1, so only the description tells
        // an old page from a fresh one.
        const QString rename = QStringLiteral("UPDATE items SET description = 'ARROZ NORTEÑO' "
                                              "WHERE description = 'ARROZ COSTEÑO'");
        QSqlDatabase shared = DatabaseHelper::instance().database();
        if (writer == QLatin1String("route")) {
            create(QStringLiteral("ARROZ EXTRA"));
        } else if (writer == QLatin1String("shared")) {
            // No route handler runs for this write, so freshness cannot rest on the routes alone.
            Sql::exec(shared, rename);
        } else if (writer == QLatin1String("stock")) {
            Sql::exec(shared, QStringLiteral("DELETE FROM item_warehouse"));
        } else if (writer == QLatin1String("other")) {
            writeElsewhere(rename);
        } else if (writer == QLatin1String("closed")) {
            // Closed first, so the write happens while the shared connection cannot notice it, and
            // the next read comes after a reopening.
            DatabaseHelper::instance().closeDatabase();
            writeElsewhere(rename);
        } else {
            // A page read while a transaction is open sees its writes; once
            // they are rolled back, that page is not served again.
            Sql::exec(shared, QStringLiteral("BEGIN"));
            Sql::exec(shared, rename);
            QCOMPARE(found(QStringLiteral("arroz")), (QStringList{"ARROZ NORTEÑO", "1"}));
            Sql::exec(shared, QStringLiteral("ROLLBACK"));
        }
        // The first read may build the page anew and the second may reuse it; both must show the
        // stored data.
        QCOMPARE(found(QStringLiteral("arroz")), after);
        QCOMPARE(found(QStringLiteral("arroz")), after);
    }
};

QTEST_GUILESS_MAIN(TestItemSearchRoute)
#include "test_item_search_route.moc"
