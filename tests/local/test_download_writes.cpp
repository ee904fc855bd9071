// The download's batched writes store the same rows as the per-row writes
// they replace.

#include "local/download_writes.h"

#include "local/database_helper.h"
#include "local/item_local_data_source.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Builds one item with a single sale unit and a single stock row, so each insert has data for the
// child tables too. All three picture fields derive from `image`: "sal.png" gives "small-sal.png"
// and an http address as the medium one, which a written "/docs/items/..." path can't be mistaken
// for.
Item product(const QString &description, std::optional<qint64> remoteId, const QString &image)
{
    Item i;
    i.description = description;
    i.name = description;
    i.unitTypeId = QStringLiteral("NIU");
    i.saleUnitPrice = 2.5;
    i.remoteId = remoteId;
    i.image = image;
    i.imageSmall = QStringLiteral("small-") + image;
    i.imageMedium = QStringLiteral("http://127.0.0.1:1/") + image;
    i.createdAt = *DateTime::local(2024, 5, 1, 10);
    i.updatedAt = i.createdAt;
    i.syncStatus = QStringLiteral("SYNCED");
    ItemUnitType unit;
    unit.unitTypeId = QStringLiteral("NIU");
    unit.description = QStringLiteral("Unidad");
    unit.quantityUnit = 1.0;
    unit.status = true;
    unit.price1 = 2.5;
    unit.warehouseId = 1;
    unit.createdAt = i.createdAt;
    i.itemUnitTypes = {unit};
    ItemWarehouse stock;
    stock.warehouseId = 1;
    stock.stock = 4;
    stock.createdAt = *i.createdAt;
    i.itemWarehouses = {stock};
    return i;
}

using Rows = QList<QVariantMap>;

// Every row of the product tables, in id order.
QMap<QString, Rows> snapshot()
{
    QMap<QString, Rows> out;
    QSqlDatabase db = DatabaseHelper::instance().database();
    for (const char *table : {"items", "item_unit_types", "item_warehouse", "item_warehouse_prices"}) {
        // SELECT * brings every column into the comparison, so a batch that touched a column the
        // per-row update leaves alone would show as a difference.
        Rows rows = Sql::select(db, QStringLiteral("SELECT * FROM ") + QLatin1String(table) + QStringLiteral(" ORDER BY id"));
        for (QVariantMap &row : rows)
            row.remove(QStringLiteral("uuid")); // a new sale unit gets a random one
        out.insert(QLatin1String(table), rows);
    }
    return out;
}

} // namespace

// Each test runs storeThen twice, once per way of writing, and compares the two snapshots. That
// works because both runs start from an empty folder, insert the same products in the same order
// and read one fixed clock.
class TestDownloadWrites : public QObject
{
    Q_OBJECT

private:
    // The same products in a fresh database, then `write`; gives the rows.
    QMap<QString, Rows> storeThen(const std::function<void(ItemLocalDataSource &)> &write)
    {
        QTemporaryDir dir;
        // The root moves before the old connection is closed, so the next open lands in the new
        // folder. `dir` must outlive the snapshot, as its destructor deletes the folder.
        AppPaths::setRoot(dir.path());
        DatabaseHelper::instance().closeDatabase();
        ItemLocalDataSource items;
        // Insert order decides the positions the tests index by: 0 Arroz, 1 Azúcar, 2 its copy, 3
        // Sal, 4 Local.
        items.insertItem(product(QStringLiteral("Arroz"), 7, QStringLiteral("arroz.png")));
        items.insertItem(product(QStringLiteral("Azúcar"), 8, QStringLiteral("azucar.png")));
        // Two stored rows of one back-office id both take the paths.
        items.insertItem(product(QStringLiteral("Azúcar (copia)"), 8, QStringLiteral("azucar.png")));
        items.insertItem(product(QStringLiteral("Sal"), 9, QStringLiteral("sal.png")));
        items.insertItem(product(QStringLiteral("Local"), std::nullopt, QStringLiteral("local.png")));
        write(items);
        // Rows are read while the database is still open and its folder exists; only then are the
        // connection and root put back.
        auto rows = snapshot();
        DatabaseHelper::instance().closeDatabase();
        AppPaths::resetRoot();
        return rows;
    }

private slots:
    void initTestCase()
    {
        // Both databases are written at the same "now".
        DateTime::setClock([] { return *DateTime::local(2024, 6, 1, 9); });
    }
    void cleanupTestCase() { DateTime::resetClock(); }

    void picturePathsAsThePerProductUpdateWroteThem()
    {
        // Id 7 replaces all three values, id 8 passes no image or small image, and 99 matches
        // nothing. Sal (9) and the product without a remote id are left out, so they must stay as
        // inserted.
        const QList<DownloadWrites::PicturePaths> paths{
            {7, QStringLiteral("arroz2.png"), QStringLiteral("small-arroz2.png"), QStringLiteral("/docs/items/arroz2.png")},
            {8, std::nullopt, std::nullopt, QStringLiteral("/docs/items/azucar.png")},
            {99, QStringLiteral("nada.png"), std::nullopt, QStringLiteral("/docs/items/nada.png")}, // no such row
        };
        int perRowChanged = 0;
        const auto before = storeThen([&](ItemLocalDataSource &items) {
            // Counts products, not rows: id 8 changes two rows but adds 1, so the total is 1 + 1 +
            // 0 = 2, the figure the batch must return.
            for (const auto &p : paths)
                perRowChanged += items.updateImagePaths(p.remoteId, p.image, p.imageSmall, p.imageMedium) > 0 ? 1 : 0;
        });
        int batchChanged = 0;
        const auto after = storeThen([&](ItemLocalDataSource &items) {
            batchChanged = DownloadWrites::writePicturePaths(items.database(), paths);
        });
        QCOMPARE(batchChanged, 2);
        QCOMPARE(batchChanged, perRowChanged);
        QCOMPARE(after.keys(), before.keys());
        for (const QString &table : before.keys())
            QCOMPARE(after.value(table), before.value(table));
        // And the paths did land (the comparison alone would pass on no write).
        QCOMPARE(after.value(QStringLiteral("items")).at(1).value(QStringLiteral("image_medium")).toString(),
                 QStringLiteral("/docs/items/azucar.png"));
        // An absent value is stored as NULL; it does not keep the old "azucar.png".
        QVERIFY(after.value(QStringLiteral("items")).at(1).value(QStringLiteral("image")).isNull());
        QCOMPARE(after.value(QStringLiteral("items")).at(2).value(QStringLiteral("image_medium")).toString(),
                 QStringLiteral("/docs/items/azucar.png"));
        // Sal's id is not in the list, so its picture must survive the batch.
        QCOMPARE(after.value(QStringLiteral("items")).at(3).value(QStringLiteral("image")).toString(),
                 QStringLiteral("sal.png"));
    }

    void nothingToWriteTouchesNothing()
    {
        const auto before = storeThen([](ItemLocalDataSource &) {});
        const auto after = storeThen([](ItemLocalDataSource &items) {
            // A failed QCOMPARE returns from the lambda only, so storeThen still closes the
            // database and resets the root.
            QCOMPARE(DownloadWrites::writePicturePaths(items.database(), {}), 0);
        });
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestDownloadWrites)
#include "test_download_writes.moc"
