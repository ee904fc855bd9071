// The products list of the shop server searched in any case: a stored name
// is found by itself, in lower case and capitalised, accented capitals
// included; accents are not folded; "%" and "_" stay wildcards.

#include "item_routes.h"
#include "server_fixture.h"

#include <QUrl>
#include <QtTest>

#include <memory>

class TestItemSearchRoute : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    QString token;

    void create(const QString &description, const QString &barcode = {})
    {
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
        QTest::newRow("percent") << "arroz%ño" << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("underscore") << "cost_ño" << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("barcode") << "77512" << QStringList{"ÑANDÚ"};
    }
    void searchFoldsTheCaseOfEveryLetter()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        create(QStringLiteral("ARROZ COSTEÑO"), QStringLiteral("7750001"));
        create(QStringLiteral("ÑANDÚ"), QStringLiteral("7751234"));
        create(QStringLiteral("Café"));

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
};

QTEST_GUILESS_MAIN(TestItemSearchRoute)
#include "test_item_search_route.moc"
