// The stamps the shop server writes on a record a device sends without
// them: UTC with milliseconds and "Z", as the back office's records carry,
// so that a record made on a till sorts by its age among them.

#include "server/category_routes.h"
#include "server/item_routes.h"
#include "server/person_routes.h"
#include "server/quotation_routes.h"
#include "server_fixture.h"

#include "core/container.h"
#include "core/date_time.h"
#include "local/database_helper.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/quotation.h"
#include "models/serie.h"

#include <QTest>

#include <memory>

namespace {

// 21:30:00.250 on 5 January in Lima is 02:30:00.250 on the 6th in UTC.
const QString RecordStampsCreated = QStringLiteral("2026-01-06T02:30:00.250Z");

// The quotation is built as a model and written out by the model's own map function, so the body
// follows the model's keys. Its prefix COT1 has to match the serie that init() stores.
QVariantMap unstampedQuotation()
{
    Quotation q;
    q.userId = 1;
    q.establishmentId = 1;
    q.prefix = QStringLiteral("COT1");
    q.stateTypeId = QStringLiteral("01");
    q.customer = QStringLiteral("JUAN CLIENTE");
    q.currencyTypeId = QStringLiteral("PEN");
    q.paymentMethodTypeId = QStringLiteral("01");
    q.timeOfIssue = QStringLiteral("21:30:00");
    q.total = 10.0;
    QVariantMap body = q.toMapForApiLocal();
    // Removing a key that is absent does nothing, so both stamps are gone from the body whether or
    // not the model wrote them.
    body.remove(QStringLiteral("created_at"));
    body.remove(QStringLiteral("updated_at"));
    return body;
}

// Reads both stamps straight from the table, past the routes, as {created, updated}. A NULL comes
// back as an empty string. A row that isn't there gives an empty list, which can't equal a
// two-item expectation, so the comparison fails. SQL can't bind a table name, so it is joined into
// the text: pass only fixed names.
QStringList storedStamps(const QString &table, qint64 id)
{
    const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                    QStringLiteral("SELECT COALESCE(created_at, '') AS c, COALESCE(updated_at, '') AS u "
                                                   "FROM ")
                                        + table + QStringLiteral(" WHERE id = ?"),
                                    {id});
    return row ? QStringList{row->value("c").toString(), row->value("u").toString()} : QStringList{};
}

} // namespace

// Every test runs on its own fixture. init() signs in while the clock is still the normal one, the
// test then freezes the clock and posts, and the stamps are read back from the database.
class TestRecordStamps : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    QString token;

    // Freezes DateTime's clock at a local time in January 2026, with the seconds at zero. The
    // values are captured by copy because the clock function is called long after this one has
    // returned. The last argument is in microseconds, so 250'000 gives .250 in a stamp.
    static void setLocalClock(int day, int hour, int minute, int microsecond = 0)
    {
        DateTime::setClock([=] { return *DateTime::local(2026, 1, day, hour, minute, 0, microsecond); });
    }

private slots:
    // The serie and the routes are in place before the server starts. A check that fails here
    // makes Qt Test skip the test function.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("COT");
        serie.number = QStringLiteral("COT1");
        serie.correlative = 1;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        f->addRoutes(&PersonRoutes::registerRoutes);
        f->addRoutes(&CategoryRoutes::registerRoutes);
        f->addRoutes(&ItemRoutes::registerRoutes);
        f->addRoutes(&QuotationRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    // The clock is set through a static function and would stay frozen for later tests, so it is
    // put back after each test and each data row.
    void cleanup()
    {
        DateTime::resetClock();
        f.reset();
    }

    void recordsSentWithoutStampsAreStampedInUtc_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("body");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("updated"); // a new quotation has no update time
        QTest::newRow("customer") << "/api/persons/customers"
                                  << QVariantMap{{"name", "ROSA QUISPE"},
                                                 {"number", "45678912"},
                                                 {"identity_document_type_id", "1"},
                                                 {"type", "customers"}}
                                  << "persons" << RecordStampsCreated;
        QTest::newRow("category") << "/api/categories" << QVariantMap{{"name", "BEBIDAS"}, {"status", true}}
                                  << "categories" << RecordStampsCreated;
        QTest::newRow("product") << "/api/items" << QVariantMap{{"description", "Arroz"}, {"sale_unit_price", 3.5}}
                                 << "items" << RecordStampsCreated;
        // The empty QString equals the empty string storedStamps() gives for a NULL update time.
        QTest::newRow("quotation") << "/api/quotations" << unstampedQuotation() << "quotations" << QString();
    }
    void recordsSentWithoutStampsAreStampedInUtc()
    {
        QFETCH(QString, path);
        QFETCH(QVariantMap, body);
        QFETCH(QString, table);
        QFETCH(QString, updated);
        // Late evening is chosen so that the local and UTC dates differ: a stamp written in local
        // time would show the 5th and fail.
        setLocalClock(5, 21, 30, 250'000);
        const HttpResult r = f->post(path, body, token);
        QVERIFY2(r.status == 200, r.body.constData());
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        const qint64 id = data.value(QStringLiteral("id")).toLongLong();
        // A reply without an id reads as 0 and stops here, before the row is looked up.
        QVERIFY(id > 0);
        QCOMPARE(storedStamps(table, id), (QStringList{RecordStampsCreated, updated}));
        // The reply tells the stamps as stored.
        QCOMPARE(data.value(QStringLiteral("created_at")).toString(), RecordStampsCreated);
        if (table == QStringLiteral("items")) {
            // Its stock row in the branch's warehouse, made with it.
            const QVariant stockStamp =
                Sql::scalar(DatabaseHelper::instance().database(),
                            QStringLiteral("SELECT created_at FROM item_warehouse WHERE item_id = ?"), {id});
            QCOMPARE(stockStamp.toString(), RecordStampsCreated);
        }
    }

    // A customer updated without stamps keeps its creation time and takes
    // this system's update stamp.
    void customerUpdatedWithoutStampsIsStampedInUtc()
    {
        QVariantMap body{{"name", "ROSA QUISPE"}, {"number", "45678912"}, {"identity_document_type_id", "1"},
                         {"type", "customers"}};
        setLocalClock(5, 21, 30, 250'000);
        const HttpResult created = f->post(QStringLiteral("/api/persons/customers"), body, token);
        QCOMPARE(created.status, 200);
        const qint64 id = created.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        // 08:00 on the 6th, five hours behind UTC, is 13:00 in UTC, so the update stamp can't be
        // mistaken for the creation stamp of 02:30. The zero microseconds also show that ".000" is
        // written out.
        setLocalClock(6, 8, 0);
        body.insert(QStringLiteral("address"), QStringLiteral("Jr. Lima 1"));
        QCOMPARE(f->put(QStringLiteral("/api/persons/customers/%1").arg(id), body, token).status, 200);
        QCOMPARE(storedStamps(QStringLiteral("persons"), id),
                 (QStringList{RecordStampsCreated, QStringLiteral("2026-01-06T13:00:00.000Z")}));
    }
};

QTEST_GUILESS_MAIN(TestRecordStamps)
#include "test_record_stamps.moc"
