// The stock row of a product created on this device, against the back-office
// double on 127.0.0.1: it is stored with the product in the branch's
// warehouse, goes up only after its product and names the product's
// back-office id, and a pulled back-office row for the same product and
// warehouse is adopted rather than added.

#include "pos_fixture.h"

#include "backoffice_double.h"
#include "remote/credential_store.h"
#include "remote/item_repository.h"

#include "core/container.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include "await_task.h"

#include <QTest>

using TestSupport::await;
using TestSupport::outcome;

namespace {

QList<QVariantMap> stockRowsOf(qint64 itemId)
{
    return Sql::select(DatabaseHelper::instance().database(),
                       QStringLiteral("SELECT * FROM item_warehouse WHERE item_id = ? ORDER BY id"), {itemId});
}

qint64 createProduct(const QString &description, double stock)
{
    Item item;
    item.name = description;
    item.description = description;
    item.unitTypeId = QStringLiteral("NIU");
    item.currencyTypeId = QStringLiteral("PEN");
    item.saleUnitPrice = 3.0;
    item.saleAffectationIgvTypeId = QStringLiteral("10");
    item.stock = stock;
    item.active = true;
    item.warehouseId = 1;
    outcome(Container::find<ItemRepository>()->createItem(item));
    return Sql::selectOne(DatabaseHelper::instance().database(),
                          QStringLiteral("SELECT id FROM items WHERE description = ?"), {description})
        ->value(QStringLiteral("id"))
        .toLongLong();
}

qint64 remoteIdOf(qint64 itemId)
{
    return Sql::selectOne(DatabaseHelper::instance().database(), QStringLiteral("SELECT remote_id FROM items WHERE id = ?"),
                          {itemId})
        ->value(QStringLiteral("remote_id"))
        .toLongLong();
}

} // namespace

class TestItemsStock : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> f;

private slots:
    void init()
    {
        PosFixture::Options options;
        options.withBackoffice = true;
        options.online = true;
        f = std::make_unique<PosFixture>(options);
        CredentialStore::shared()->setToken(f->backoffice()->validToken());
    }
    void cleanup() { f.reset(); }

    // The row waits while its product is unknown to the back office, then
    // follows it naming the product's back-office id.
    void stockRowGoesUpAfterItsProduct()
    {
        const qint64 id = createProduct(QStringLiteral("Miel de Abeja 250g"), 6.5);
        auto rows = stockRowsOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("warehouse_id").toInt(), 1);
        QCOMPARE(rows[0].value("stock").toDouble(), 6.5);
        QCOMPARE(rows[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        auto stock = Container::find<ItemWarehouseRepository>();
        QCOMPARE(outcome(stock->syncLocalChanges()), QStringLiteral("ok"));
        QVERIFY(f->backoffice()->requests("POST", "**itemWarehouse**").isEmpty());
        QCOMPARE(stockRowsOf(id)[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        outcome(Container::find<ItemRepository>()->syncLocalChanges());
        const qint64 remoteItem = remoteIdOf(id);
        QVERIFY(remoteItem > 0);
        QCOMPARE(outcome(stock->syncLocalChanges()), QStringLiteral("ok"));
        const auto sent = f->backoffice()->requests("POST", "**itemWarehouse**");
        QCOMPARE(sent.size(), 1);
        const auto productPosts = f->backoffice()->requests("POST", "**items**");
        QVERIFY(!productPosts.isEmpty());
        QVERIFY(productPosts.first().sequence < sent.first().sequence);
        const QVariantMap body = sent.first().jsonObject();
        QCOMPARE(body.value("remote_item_id").toLongLong(), remoteItem);
        QCOMPARE(body.value("warehouse_id").toInt(), 1);
        QCOMPARE(body.value("stock").toDouble(), 6.5);
        rows = stockRowsOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QVERIFY(rows[0].value("remote_id").toLongLong() > 0);
    }

    // A back-office row for the same product and warehouse arriving before
    // this device's row went up is that row: it takes the back-office id,
    // keeps the local stock while its change is pending, and no second row
    // appears; the next push updates it.
    void pulledRowIsAdopted()
    {
        const qint64 id = createProduct(QStringLiteral("Café Molido 500g"), 4.0);
        outcome(Container::find<ItemRepository>()->syncLocalChanges());
        const qint64 remoteItem = remoteIdOf(id);
        QVERIFY(remoteItem > 0);
        f->backoffice()->seed(QStringLiteral("itemWarehouse"),
                              {{{"id", 9001}, {"item_id", remoteItem}, {"warehouse_id", 1}, {"stock", 9.0},
                                {"created_at", "2030-01-01T00:00:00.000000Z"},
                                {"updated_at", "2030-01-01T00:00:00.000000Z"}}});

        auto stock = Container::find<ItemWarehouseRepository>();
        outcome(stock->syncRemoteItems());
        auto rows = stockRowsOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("remote_id").toLongLong(), qint64(9001));
        QCOMPARE(rows[0].value("stock").toDouble(), 4.0);
        QCOMPARE(rows[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        f->backoffice()->clearRequests();
        QCOMPARE(outcome(stock->syncLocalChanges()), QStringLiteral("ok"));
        const auto sent = f->backoffice()->requests("POST", "**itemWarehouse**");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject().value("id").toLongLong(), qint64(9001));
        QCOMPARE(stockRowsOf(id).size(), 1);
        QCOMPARE(stockRowsOf(id)[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
    }
};

QTEST_MAIN(TestItemsStock)
#include "test_items_stock.moc"
