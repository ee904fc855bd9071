/*
 * Runs the local product and stock stores against a real SQLite database in a temporary directory
 * and compares what the tables hold afterwards. Small builders make products, sale units, stock
 * rows and prices; a test passes them to ItemLocalDataSource or ItemWarehouseLocalDataSource, then
 * reads the result back with raw SQL or through the same data source. init() and cleanup() give
 * each test, and each data row of a test, its own database. Several batch tests store the same
 * input by two routes and need identical tables, so they pin the clock and rebuild the database
 * between the runs.
 */
#include "local/bulk_rows.h"
#include "local/database_helper.h"
#include "local/item_local_data_source.h"
#include "local/item_rows.h"
#include "local/item_warehouse_local_data_source.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include "log_text.h"

using TestSupport::fileText;

namespace {

// The result of DateTime::local is dereferenced without a check, so d has to be a real day of May.
// The callers pass 1 to 9, and a larger d is a later time, which is what the newest-first page
// tests sort on.
DateTime day(int d)
{
    return *DateTime::local(2024, 5, d, 10);
}

// Only BX is told apart: it gives "Caja" and a quantity of 12, and any other code gives "Unidad"
// and 1. The warehouse is 1 for every unit built here, which is why a read of product A for
// warehouse 2 finds no units of its own. The uuid and the sync state stay at their defaults, so a
// test that depends on them sets them itself.
ItemUnitType unit(const QString &code, double price1, std::optional<qint64> id = std::nullopt)
{
    ItemUnitType u;
    u.id = id;
    u.unitTypeId = code;
    u.description = code == QLatin1String("BX") ? QStringLiteral("Caja") : QStringLiteral("Unidad");
    u.quantityUnit = code == QLatin1String("BX") ? 12.0 : 1.0;
    u.status = true;
    u.price1 = price1;
    u.warehouseId = 1;
    u.createdAt = day(1);
    return u;
}

// The id is meant for tests that care which row is written: left out, the store has to choose one.
// The product ids are not filled in either, so the writer has to supply them from the product that
// holds the row.
ItemWarehouse stockRow(qint64 warehouse, double stock, std::optional<qint64> id = std::nullopt)
{
    ItemWarehouse w;
    w.id = id;
    w.warehouseId = warehouse;
    w.stock = stock;
    w.createdAt = day(1);
    return w;
}

ItemWarehousePrice priceRow(qint64 warehouse, double price, std::optional<qint64> id = std::nullopt)
{
    ItemWarehousePrice p;
    p.id = id;
    p.warehouseId = warehouse;
    p.price = price;
    return p;
}

// The product has no remoteId, so a test of downloads must add one before the batch can match it
// to a stored row. The state is PENDING_CREATE, and the stock is left at its default, which is
// what lets a test tell the product's own stock from that of its warehouse rows. createdDay sets
// both dates and so the place in a newest-first page.
Item itemStoreProduct(const QString &description, double price, int createdDay = 1)
{
    Item i;
    i.description = description;
    i.name = description;
    i.unitTypeId = QStringLiteral("NIU");
    i.saleUnitPrice = price;
    i.purchaseUnitPrice = price / 2;
    i.createdAt = day(createdDay);
    i.updatedAt = day(createdDay);
    i.syncStatus = QStringLiteral("PENDING_CREATE");
    return i;
}

// A missing description becomes an empty text instead of being dropped, so the list has one entry
// per product and a comparison also checks the number and order of the products.
QStringList itemStoreDescriptions(const QList<Item> &items)
{
    QStringList out;
    for (const Item &i : items)
        out << i.description.value_or(QString());
    return out;
}


// A product with every field the row stores set, and children with every
// field set, as a download gives them.
Item everyField(qint64 remoteId)
{
    Item i;
    i.remoteId = remoteId;
    i.description = QStringLiteral("Gaseosa ñ 🍞 %1").arg(remoteId);
    i.name = *i.description;
    i.internalId = QStringLiteral("P-%1").arg(remoteId);
    i.unitTypeId = QStringLiteral("NIU");
    i.currencyTypeId = QStringLiteral("USD");
    // The sum is 0.30000000000000004 in a double, so a writer that rounds to 15 or 16 digits would
    // store a different number and the byte comparison would show it.
    i.saleUnitPrice = 0.1 + 0.2; // a number with no short decimal form
    i.purchaseHasIgv = true;
    i.hasIgv = false;
    i.purchaseUnitPrice = 1e-7;
    i.amountPlasticBagTaxes = 0.5;
    i.saleAffectationIgvTypeId = QStringLiteral("10");
    i.purchaseAffectationIgvTypeId = QStringLiteral("20");
    i.categoryId = 7;
    i.brandId = 8;
    i.image = QStringLiteral("http://127.0.0.1/x/foto.png");
    i.imageSmall = QString(QLatin1String("")); // empty text, not null
    i.imageMedium = QString();                  // a null text: stored as NULL
    i.stock = -2.25;
    i.stockMin = 3;
    i.lotCode = QStringLiteral("L1");
    i.lotsEnabled = true;
    i.seriesEnabled = false;
    i.active = false;
    i.warehouseId = 2;
    i.status = true;
    i.isFavorite = true;
    i.createdAt = *DateTime::local(2024, 5, 1, 10);
    i.updatedAt = *DateTime::local(2024, 5, 2, 11);
    i.fullDescription = QStringLiteral("Gaseosa de 500 ml");
    i.productionAreaId = 4;
    i.barcode = QStringLiteral("7750001");
    i.hasPlasticBagTaxes = true;
    i.isRoom = false;
    i.saleQuantity = 6;
    i.syncStatus = QStringLiteral("SYNCED");

    ItemUnitType u;
    // Child ids are multiples of the product's: for remoteId 2 the unit is 20, the stock row 40
    // and the price 60. Products 1, 2 and 3 therefore claim different ids within one table, and
    // clashes come only from the repeats made on purpose.
    u.id = 10 * remoteId;
    u.remoteItemId = remoteId;
    u.description = QStringLiteral("Caja x12");
    u.warehouseId = 2;
    u.unitTypeId = QStringLiteral("BX");
    u.quantityUnit = 12;
    u.status = true;
    u.price1 = 10.5;
    u.price2 = 10.25;
    u.price3 = 0.1 + 0.7;
    u.priceDefault = 2;
    u.createdAt = *DateTime::local(2024, 5, 1, 10);
    u.updatedAt = *DateTime::local(2024, 5, 3, 9);
    u.uuid = QStringLiteral("u-%1").arg(remoteId);
    ItemUnitType bare; // no id, description, dates nor prices
    bare.unitTypeId = QStringLiteral("NIU");
    i.itemUnitTypes = {u, bare};

    ItemWarehouse w;
    w.id = 20 * remoteId;
    w.warehouseId = 2;
    w.stock = 1.0 / 3;
    w.createdAt = *DateTime::local(2024, 5, 1, 10);
    w.updatedAt = *DateTime::local(2024, 5, 4, 8);
    // The copy is taken after the id is set, so both stock rows of the product ask for 20 *
    // remoteId. The two differ in warehouse and update date, so a row that is lost or written
    // twice can be told from its neighbour.
    ItemWarehouse w2 = w; // a second one with the same id and no update date
    w2.warehouseId = 1;
    w2.updatedAt.reset();
    i.itemWarehouses = {w, w2};

    ItemWarehousePrice p;
    p.id = 30 * remoteId;
    p.warehouseId = 2;
    p.price = 4.4;
    ItemWarehousePrice p2; // no id
    p2.warehouseId = 1;
    p2.price = 5;
    i.itemWarehousePrices = {p, p2};
    return i;
}

// A value with its kind, the way a test can tell 1 from 1.0 and a null
// text from an empty one.
QString described(const QVariant &v)
{
    // An invalid variant has no type at all and is kept apart from a variant that holds a null
    // text, which comes out below as "QString:<null>".
    if (!v.isValid())
        return QStringLiteral("invalid");
    QString text = QString::fromLatin1(v.typeName()) + QLatin1Char(':');
    if (v.typeId() == QMetaType::QString)
        return text + (v.toString().isNull() ? QStringLiteral("<null>") : v.toString());
    // Seventeen significant digits are enough to tell any two doubles apart. With fewer, 0.1 + 0.2
    // and 0.3 would both be printed as 0.3 and a changed value would pass.
    if (v.typeId() == QMetaType::Double)
        return text + QString::number(v.toDouble(), 'g', 17);
    return text + v.toString();
}

// The flat row `append` gives against the record's own row map: the same
// columns and the same values of the same kinds ("id" may be missing from
// the map where the flat row holds an invalid value).
template<typename Append>
void compareFlatRow(const ItemRows::Layout &layout, QVariantMap map, Append append)
{
    // append must add exactly one value per layout column, in the layout's order. The count is
    // compared first because the loop below indexes values by column and would read past the end
    // of a shorter row.
    std::vector<QVariant> values;
    append(values);
    QCOMPARE(qsizetype(values.size()), layout.columns.size());
    if (!map.contains(QStringLiteral("id")))
        map.insert(QStringLiteral("id"), QVariant());
    // A QVariantMap lists its keys in ascending order, so this also requires the layout's columns
    // to be sorted by name. The map is taken by value, which lets the missing "id" be added above
    // without touching the caller's record.
    QCOMPARE(layout.columns, map.keys());
    for (qsizetype c = 0; c < layout.columns.size(); ++c)
        QCOMPARE(layout.columns[c] + QLatin1Char('=') + described(values[size_t(c)]),
                 layout.columns[c] + QLatin1Char('=') + described(map.value(layout.columns[c])));
}

} // namespace

// Qt Test calls init(), one test and cleanup() in turn, and repeats all three for every row of a
// _data function. A test may therefore drop the database, set the clock or rebuild m_items without
// putting them back, as long as cleanup() covers what it changed.
class TestItemStore : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    // Shared by both data sources. Its file lies in the test's directory, and the failure tests
    // read it back through fileText to check that an error was logged along with being thrown.
    std::shared_ptr<Logger> m_logger;
    // Some tests reset this and build it again in mid-test, to start a second run on an empty
    // database. It is released before the database is deleted each time.
    std::unique_ptr<ItemLocalDataSource> m_items;
    std::unique_ptr<ItemWarehouseLocalDataSource> m_stock;

    // The connection is fetched anew at every call and is not kept, because tests close or delete
    // the database in between and a stored handle would refer to the earlier connection.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // The table and the condition are pasted into the statement and only args are bound, so both
    // must be literals of the tests. The default condition 1 = 1 keeps the WHERE valid when a
    // caller wants the whole table.
    qint64 count(const QString &table, const QString &where = QStringLiteral("1 = 1"), const QVariantList &args = {})
    {
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where,
                           args)
            .toLongLong();
    }
    // Children come back by local id, so rows written without ids appear in the order they were
    // written and tests can index them as [0] and [1]. When a row keeps a given id, its place
    // follows that id.
    QList<QVariantMap> rows(const QString &table, qint64 itemId)
    {
        return Sql::select(db(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE item_id = ? ORDER BY id"),
                           {itemId});
    }

    // Products of the page fixture (created on days 1 to 5, so the newest
    // first order is E, D, C, B, A):
    //   A "ARROZ COSTEÑO": favourite, category 7, stock 10 in warehouse 1 and
    //     5 in warehouse 2, prices 3.5 (w1), 4.0 and 4.5 (both w2), an
    //     active unit and an inactive one; its category id is also held by a
    //     second (deleted) category row;
    //   B "ÁRROZ": stock in warehouse 1 only, no price row;
    //   C "Azúcar": active, no stock row;
    //   D "Arroz viejo": soft-deleted, stock in warehouse 1;
    //   E "Leche": stock in warehouse 2 only, a price for warehouse 1 only.
    QHash<QString, qint64> m_ids;
    // Must run on an empty database and once per test, since m_ids keeps one id per letter.
    // insertItem is used for the products so that their children and local ids are made the way
    // the store makes them; the two catalogue tables are filled with plain SQL.
    void seedPage()
    {
        Sql::exec(db(), QStringLiteral("INSERT INTO cat_unit_types (id, description, created_at) VALUES "
                                       "('NIU', 'Unidades', '2024-01-01T00:00:00.000'), "
                                       "('BX', 'Caja', '2024-01-01T00:00:00.000')"));
        // Two rows share remote_id 7, so a page query that joins categories on it without care
        // would list product A twice and also raise the count. The tests expect A once.
        Sql::exec(db(), QStringLiteral("INSERT INTO categories (remote_id, name, created_at, updated_at) VALUES "
                                       "(7, 'Abarrotes', '2024-01-01T00:00:00.000', '2024-01-01T00:00:00.000'), "
                                       "(7, 'Abarrotes (antes)', '2024-01-01T00:00:00.000', '2024-01-01T00:00:00.000')"));
        Item a = itemStoreProduct(QStringLiteral("ARROZ COSTEÑO"), 3.0, 1);
        a.isFavorite = true;
        a.categoryId = 7;
        a.barcode = QStringLiteral("775001");
        ItemUnitType box = unit(QStringLiteral("BX"), 40.0);
        ItemUnitType gone = unit(QStringLiteral("NIU"), 1.0);
        gone.status = false;
        a.itemUnitTypes = {box, gone};
        a.itemWarehouses = {stockRow(1, 10), stockRow(2, 5)};
        // Warehouse 2 holds two prices, with 4.0 written before 4.5. This separates the two rules
        // of the page: a chosen warehouse shows its first price, 4.0, while no warehouse shows the
        // highest of all three, 4.5.
        a.itemWarehousePrices = {priceRow(1, 3.5), priceRow(2, 4.0), priceRow(2, 4.5)};
        m_ids.insert(QStringLiteral("A"), m_items->insertItem(a));

        Item b = itemStoreProduct(QStringLiteral("ÁRROZ"), 2.0, 2);
        b.itemWarehouses = {stockRow(1, 3)};
        m_ids.insert(QStringLiteral("B"), m_items->insertItem(b));

        m_ids.insert(QStringLiteral("C"), m_items->insertItem(itemStoreProduct(QStringLiteral("Azúcar"), 4.0, 3)));

        Item d = itemStoreProduct(QStringLiteral("Arroz viejo"), 1.0, 4);
        d.status = false;
        d.itemWarehouses = {stockRow(1, 1)};
        m_ids.insert(QStringLiteral("D"), m_items->insertItem(d));

        Item e = itemStoreProduct(QStringLiteral("Leche"), 5.0, 5);
        e.itemWarehouses = {stockRow(2, 8)};
        // The price is for warehouse 1 while the stock is in warehouse 2. A page for warehouse 2
        // must therefore show the product's own 5.0, and a 9.0 there would mean that a price
        // leaked from the other warehouse.
        e.itemWarehousePrices = {priceRow(1, 9.0)};
        m_ids.insert(QStringLiteral("E"), m_items->insertItem(e));
    }

    // Every row of the product tables, ids included, and the full-text
    // index's entries.
    QStringList snapshot()
    {
        QStringList out;
        // sqlite_sequence is read too: it holds the highest id handed out per table, so two runs
        // that leave equal rows but used up different ids still differ. The full-text index is
        // listed by its own query, which shows an entry that was left behind or not updated.
        for (const char *sql : {"SELECT * FROM items ORDER BY id", "SELECT * FROM item_unit_types ORDER BY id",
                                "SELECT * FROM item_warehouse ORDER BY id",
                                "SELECT * FROM item_warehouse_prices ORDER BY id",
                                "SELECT rowid, description, barcode, internal_id, status FROM items_search "
                                "ORDER BY rowid",
                                "SELECT name, seq FROM sqlite_sequence ORDER BY name"}) {
            // Values go through toString(), so 1 and 1.0, or a null and an empty text, look the
            // same here. storedBytes() is the stricter comparison for tests in which the stored
            // type matters.
            for (const QVariantMap &row : Sql::select(db(), QString::fromLatin1(sql))) {
                QStringList fields;
                for (auto it = row.cbegin(); it != row.cend(); ++it)
                    fields << it.key() + QLatin1Char('=') + it.value().toString();
                out << QString::fromLatin1(sql).section(QLatin1Char(' '), 3, 3) + QStringLiteral(": ")
                        + fields.join(QLatin1Char(' '));
            }
        }
        return out;
    }

    // Every column of the product tables as stored: its SQLite type and its
    // bytes (text as hex, reals to 17 digits), rows in id order.
    QStringList storedBytes()
    {
        QStringList out;
        for (const char *table : {"items", "item_unit_types", "item_warehouse", "item_warehouse_prices"}) {
            QStringList columns;
            // One SQL expression is built per column from the table's own column list, so a column
            // added to a table is compared without a change here. QString::arg replaces every %1
            // with the name and leaves printf's %!.17g alone. A NULL goes through quote(), which
            // gives the text NULL; joined as it is, it would turn the whole concatenated row into
            // NULL.
            for (const QVariantMap &c : Sql::select(db(), QStringLiteral("PRAGMA table_info(%1)").arg(table)))
                columns << QStringLiteral("'%1=' || typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN "
                                          "printf('%!.17g', %1) WHEN 'text' THEN hex(%1) ELSE quote(%1) END")
                               .arg(c.value(QStringLiteral("name")).toString());
            // All column expressions are joined into one text r, so a row is one string and a
            // failed comparison shows every column with its name and type.
            const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(" || ' ' || "))
                + QStringLiteral(" AS r FROM %1 ORDER BY id").arg(table);
            for (const QVariantMap &row : Sql::select(db(), sql))
                out << QString::fromLatin1(table) + QStringLiteral(": ") + row.value(QStringLiteral("r")).toString();
        }
        return out;
    }

private slots:
    // The root is moved to the temporary directory before the data sources are built on the shared
    // DatabaseHelper, so what the test stores lands there. Both data sources get the same helper
    // and logger.
    void init()
    {
        m_dir = new QTemporaryDir;
        AppPaths::setRoot(m_dir->path());
        m_logger = std::make_shared<Logger>(m_dir->filePath(QStringLiteral("t.log")));
        m_logger->setConsoleEnabled(false);
        m_items = std::make_unique<ItemLocalDataSource>(DatabaseHelper::instance(), m_logger);
        m_stock = std::make_unique<ItemWarehouseLocalDataSource>(DatabaseHelper::instance(), m_logger);
        m_ids.clear();
    }
    // Runs after a failed test as well, so the clock, the root and the database are restored
    // whatever happened. The data sources go first because they work on the database that is
    // deleted next, and the directory goes last because the other steps may still need its files.
    // The busy timeout is not restored here; the test that changes it does that.
    void cleanup()
    {
        m_items.reset();
        m_stock.reset();
        DateTime::resetClock();
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();
        delete m_dir;
    }

    // ---- insert and update ---------------------------------------------------

    void insertStoresProductWithUnitsPricesAndStock()
    {
        Item item = itemStoreProduct(QStringLiteral("Galletas"), 2.5);
        // This unit brings both an id and a uuid, and the checks below show that a local insert
        // keeps neither: the stored id is not 99, and "given-uuid" could not match the pattern for
        // generated ones.
        ItemUnitType u = unit(QStringLiteral("NIU"), 2.5, 99);
        u.uuid = QStringLiteral("given-uuid");
        item.itemUnitTypes = {u, unit(QStringLiteral("BX"), 28.0)};
        item.itemWarehousePrices = {priceRow(1, 2.5, 55)};
        item.itemWarehouses = {stockRow(1, 30, 66), stockRow(2, 4)};

        const qint64 id = m_items->insertItem(item);
        QVERIFY(id > 0);
        const auto stored = Sql::selectOne(db(), QStringLiteral("SELECT * FROM items WHERE id = ?"), {id});
        QCOMPARE(stored->value("description").toString(), QStringLiteral("Galletas"));
        QCOMPARE(stored->value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        const auto units = rows(QStringLiteral("item_unit_types"), id);
        QCOMPARE(units.size(), 2);
        // Version 4 form: the third group starts with 4 and the fourth with 8, 9, a or b. Only
        // lower-case hex without braces is accepted.
        static const QRegularExpression v4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        for (const QVariantMap &r : units) {
            QVERIFY2(v4.match(r.value("uuid").toString()).hasMatch(), qPrintable(r.value("uuid").toString()));
            QVERIFY(r.value("id").toLongLong() != 99); // children go in without their ids
        }
        // Each unit needs a uuid of its own. One value generated per product and reused for its
        // units would pass the pattern check above and fail here.
        QVERIFY(units[0].value("uuid") != units[1].value("uuid"));
        QCOMPARE(units[1].value("unit_type_id").toString(), QStringLiteral("BX"));

        const auto prices = rows(QStringLiteral("item_warehouse_prices"), id);
        QCOMPARE(prices.size(), 1);
        QCOMPARE(prices[0].value("price").toDouble(), 2.5);
        const auto stock = rows(QStringLiteral("item_warehouse"), id);
        QCOMPARE(stock.size(), 2);
        QCOMPARE(stock[0].value("stock").toDouble(), 30.0);
        QCOMPARE(stock[1].value("warehouse_id").toLongLong(), 2);
    }

    void insertStoresNothingWhenAStepFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a sale unit the table refuses") << QStringLiteral("unit");
        QTest::newRow("product row skipped by the database") << QStringLiteral("parent");
    }
    void insertStoresNothingWhenAStepFails()
    {
        QFETCH(QString, fault);
        Item item = itemStoreProduct(QStringLiteral("Galletas"), 2.5);
        item.itemWarehouses = {stockRow(1, 30)};
        item.itemWarehousePrices = {priceRow(1, 2.5)};
        ItemUnitType bad = unit(QStringLiteral("NIU"), 1.0);
        // A good unit stands ahead of the refused one, so the error comes after rows of the same
        // product may already be written. The empty tables at the end then show a rollback and not
        // just an early check.
        if (fault == QLatin1String("unit")) {
            bad.unitTypeId.reset(); // unit_type_id is required
            item.itemUnitTypes = {unit(QStringLiteral("BX"), 28.0), bad};
        } else {
            item.itemUnitTypes = {bad};
            // The database drops the product row without an error.
            Sql::exec(db(), QStringLiteral("CREATE TRIGGER skip_items BEFORE INSERT ON items "
                                           "BEGIN SELECT RAISE(IGNORE); END"));
        }

        // The trigger case raises no SQL error, so insertItem has to notice for itself that no
        // product row was written. If it went on, the children would be stored under an id that
        // belongs to no product. Both faults must end in the same exception, the same log text and
        // four empty tables.
        QVERIFY_THROWS_EXCEPTION(AppException, m_items->insertItem(item));
        QVERIFY(fileText(m_logger->filePath()).contains(QStringLiteral("Error insertando item")));
        QCOMPARE(count(QStringLiteral("items")), 0);
        QCOMPARE(count(QStringLiteral("item_unit_types")), 0);
        QCOMPARE(count(QStringLiteral("item_warehouse")), 0);
        QCOMPARE(count(QStringLiteral("item_warehouse_prices")), 0);
    }

    void updateWritesEachChildByItsState()
    {
        Item item = itemStoreProduct(QStringLiteral("Galletas"), 2.5);
        item.itemUnitTypes = {unit(QStringLiteral("NIU"), 2.5), unit(QStringLiteral("BX"), 28.0)};
        item.itemWarehouses = {stockRow(1, 30), stockRow(2, 4)};
        item.itemWarehousePrices = {priceRow(1, 2.5)};
        const qint64 id = m_items->insertItem(item);
        // A second product whose stock row id is borrowed below. Without it the test could not
        // show that an id alone is not enough to choose the row to update.
        Item other = itemStoreProduct(QStringLiteral("Otro"), 1.0);
        other.itemWarehouses = {stockRow(1, 7)};
        const qint64 otherId = m_items->insertItem(other);
        const qint64 otherStockId = rows(QStringLiteral("item_warehouse"), otherId)[0].value("id").toLongLong();

        const auto units = rows(QStringLiteral("item_unit_types"), id);
        const auto stock = rows(QStringLiteral("item_warehouse"), id);
        const qint64 priceId = rows(QStringLiteral("item_warehouse_prices"), id)[0].value("id").toLongLong();

        Item edited = *m_items->getItemWithUnitTypesById(id);
        edited.description = QStringLiteral("Galletas de soda");
        edited.syncStatus = QStringLiteral("PENDING_UPDATE");
        // The id and uuid of a stored row together mean "change this row": the price goes from 2.5
        // to 3.0 while id and uuid must stay the same.
        ItemUnitType kept = unit(QStringLiteral("NIU"), 3.0, units[0].value("id").toLongLong());
        kept.uuid = units[0].value("uuid").toString();
        ItemUnitType removed = unit(QStringLiteral("BX"), 28.0, units[1].value("id").toLongLong());
        removed.syncStatus = QStringLiteral("PENDING_DELETE");
        ItemUnitType unsaved = unit(QStringLiteral("BX"), 30.0);
        unsaved.syncStatus = QStringLiteral("PENDING_DELETE"); // nothing to delete
        ItemUnitType added = unit(QStringLiteral("BX"), 26.0);
        edited.itemUnitTypes = {kept, removed, unsaved, added};
        ItemWarehouse moved = stockRow(1, 12, stock[0].value("id").toLongLong());
        // The id exists but under the other product. The row has to be added to the edited product
        // with a new id; an update by id alone would overwrite the stock of 7 and move it to
        // warehouse 3.
        ItemWarehouse foreign = stockRow(3, 1, otherStockId); // a row of another product
        edited.itemWarehouses = {moved, foreign};
        ItemWarehousePrice deletedPrice = priceRow(1, 2.5, priceId);
        deletedPrice.syncStatus = QStringLiteral("PENDING_DELETE");
        edited.itemWarehousePrices = {deletedPrice};

        QCOMPARE(m_items->updateItem(edited, id), 1);

        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT description FROM items WHERE id = ?"), {id}).toString(),
                 QStringLiteral("Galletas de soda"));
        const auto unitsAfter = rows(QStringLiteral("item_unit_types"), id);
        // Four units were listed: one updated, one deleted, one dropped because it was never
        // saved, and one added. From two stored rows that leaves 2 - 1 + 1 = 2. The added one is
        // last because its id is the newest.
        QCOMPARE(unitsAfter.size(), 2);
        QCOMPARE(unitsAfter[0].value("id"), units[0].value("id"));
        QCOMPARE(unitsAfter[0].value("uuid"), units[0].value("uuid"));
        QCOMPARE(unitsAfter[0].value("price1").toDouble(), 3.0);
        QCOMPARE(unitsAfter[1].value("price1").toDouble(), 26.0);
        QVERIFY(!unitsAfter[1].value("uuid").toString().isEmpty());

        const auto stockAfter = rows(QStringLiteral("item_warehouse"), id);
        // Two rows were stored and one is added for the foreign id, which gives three. A child
        // that is missing from the list is left alone; only PENDING_DELETE removes a row.
        QCOMPARE(stockAfter.size(), 3); // warehouse 2 is not mentioned and stays
        QCOMPARE(stockAfter[0].value("stock").toDouble(), 12.0);
        QCOMPARE(stockAfter[2].value("warehouse_id").toLongLong(), 3);
        QVERIFY(stockAfter[2].value("id").toLongLong() != otherStockId);
        // The other product keeps its own stock row.
        QCOMPARE(rows(QStringLiteral("item_warehouse"), otherId).size(), 1);
        QCOMPARE(rows(QStringLiteral("item_warehouse"), otherId)[0].value("stock").toDouble(), 7.0);
        QCOMPARE(rows(QStringLiteral("item_warehouse_prices"), id).size(), 0);
    }

    // The product's JSON lists stock and prices without their local ids:
    // saving it as it was read, again and again, keeps one row per key.
    void updateOfTheProductAsReadKeepsOneRowPerWarehouse()
    {
        Item item = itemStoreProduct(QStringLiteral("Galletas"), 2.5);
        item.itemUnitTypes = {unit(QStringLiteral("NIU"), 2.5)};
        ItemWarehouse pulled = stockRow(1, 30);
        // The back-office id of the stock row is checked after the rounds: an update matched by
        // warehouse has to leave it at 500 and must not clear it.
        pulled.remoteId = 500;
        item.itemWarehouses = {pulled, stockRow(2, 4)};
        item.itemWarehousePrices = {priceRow(1, 2.5)};
        const qint64 id = m_items->insertItem(item);
        const auto stockBefore = rows(QStringLiteral("item_warehouse"), id);
        const auto priceBefore = rows(QStringLiteral("item_warehouse_prices"), id);

        // Each round reads the product, turns it into JSON and back, and saves it. The values run
        // 29, 28, 27 for stock and 3.5, 4.5, 5.5 for the price, so the final 27 and 5.5 show that
        // every save reached the row. With rows inserted instead of matched, three rounds would
        // leave extra rows for the same warehouse.
        for (int round = 1; round <= 3; ++round) {
            const QVariantMap json = m_items->getItemWithUnitTypesById(id)->toMapForApiLocal();
            Item edited = Item::fromMap(json);
            edited.itemWarehouses[0].stock = 30 - round;
            edited.itemWarehousePrices[0].price = 2.5 + round;
            QCOMPARE(m_items->updateItem(edited, id), 1);
        }

        const auto stockAfter = rows(QStringLiteral("item_warehouse"), id);
        QCOMPARE(stockAfter.size(), 2);
        QCOMPARE(stockAfter[0].value("id"), stockBefore[0].value("id"));
        QCOMPARE(stockAfter[0].value("stock").toDouble(), 27.0);
        QCOMPARE(stockAfter[0].value("remote_id").toLongLong(), 500); // kept
        QCOMPARE(stockAfter[1].value("id"), stockBefore[1].value("id"));
        QCOMPARE(stockAfter[1].value("stock").toDouble(), 4.0);
        const auto priceAfter = rows(QStringLiteral("item_warehouse_prices"), id);
        QCOMPARE(priceAfter.size(), 1);
        QCOMPARE(priceAfter[0].value("id"), priceBefore[0].value("id"));
        QCOMPARE(priceAfter[0].value("price").toDouble(), 5.5);
        QCOMPARE(rows(QStringLiteral("item_unit_types"), id).size(), 1);

        // A warehouse the product had no row for still gets a new one.
        Item more = *m_items->getItemWithUnitTypesById(id);
        // Warehouse 3 matches nothing stored, so this row is inserted and the two others are
        // updated, which gives three rows in all.
        more.itemWarehouses.append(stockRow(3, 9));
        m_items->updateItem(more, id);
        QCOMPARE(rows(QStringLiteral("item_warehouse"), id).size(), 3);
    }

    void updateOfUnknownProductWritesNothing()
    {
        Item item = itemStoreProduct(QStringLiteral("Fantasma"), 1.0);
        item.itemUnitTypes = {unit(QStringLiteral("NIU"), 1.0)};
        item.itemWarehouses = {stockRow(1, 3)};
        // Written as try and catch because the message is compared too, which the throwing macro
        // does not do. QFAIL makes the test fail when updateItem returns normally for a product
        // that is not there.
        try {
            m_items->updateItem(item, 42);
            QFAIL("the update should fail");
        } catch (const ItemNotFoundException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró el producto con id 42"));
        }
        QVERIFY(fileText(m_logger->filePath()).contains(
            QStringLiteral("Error en el metodo updateItem de ItemLocalDataSource actualizando item ID: 42")));
        QCOMPARE(count(QStringLiteral("item_unit_types")), 0);
        QCOMPARE(count(QStringLiteral("item_warehouse")), 0);
    }

    // ---- products page and its count ------------------------------------------

    void pageAndCountAgree_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");

        // Of the five products D is left out because it is soft-deleted and C because it has no
        // stock row. The rest come newest first: E from day 5, B from day 2, A from day 1.
        QTest::newRow("no filters: active products with stock")
            << QVariantMap{} << QString() << QStringList{"Leche", "ÁRROZ", "ARROZ COSTEÑO"};
        QTest::newRow("warehouse 2") << QVariantMap{{"warehouse_id", 2}} << QString()
                                     << QStringList{"Leche", "ARROZ COSTEÑO"};
        // B also has stock in warehouse 1, yet "Arroz" does not find "ÁRROZ": the search ignores
        // case but treats the accented letter as a different one. D matches the text and is left
        // out as soft-deleted.
        QTest::newRow("warehouse 1 with a search text")
            << QVariantMap{{"warehouse_id", 1}} << QStringLiteral("Arroz") << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("search on the barcode") << QVariantMap{} << QStringLiteral("7750") << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("favourites (flag)") << QVariantMap{{"is_favorite", true}} << QString()
                                           << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("favourites (text TRUE)") << QVariantMap{{"is_favorite", "TRUE"}} << QString()
                                                << QStringList{"ARROZ COSTEÑO"};
        QTest::newRow("not favourites in warehouse 2")
            << QVariantMap{{"is_favorite", false}, {"warehouse_id", 2}} << QString() << QStringList{"Leche"};
        QTest::newRow("category") << QVariantMap{{"category_id", 7}} << QString() << QStringList{"ARROZ COSTEÑO"};
        // A null category is kept as a condition that no row meets, so the page is empty instead
        // of unfiltered. Stock rows treat a null filter differently, as
        // stockRowTakesTheLocalProductId shows.
        QTest::newRow("null filter value matches nothing")
            << QVariantMap{{"category_id", QVariant()}} << QString() << QStringList{};
        QTest::newRow("warehouse without stock rows") << QVariantMap{{"warehouse_id", 9}} << QString()
                                                      << QStringList{};
    }
    void pageAndCountAgree()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        seedPage();
        const QStringList columns{QStringLiteral("description"), QStringLiteral("barcode")};

        // The page size of 20 is larger than the fixture, so the page holds every match and its
        // length can be compared with getTotalCount. The two must apply the same filters and
        // search, or the count would promise pages that do not exist.
        const QList<Item> page = m_items->getPaginatedItems(20, 1, filters, QStringLiteral("created_at DESC"), columns,
                                                            search);
        QCOMPARE(itemStoreDescriptions(page), expected);
        QCOMPARE(m_items->getTotalCount(filters, columns, search), qint64(expected.size()));
    }

    void pageCarriesPriceStockAndUnitsOfItsWarehouse()
    {
        seedPage();
        // Without a warehouse: the highest price over all warehouses, the
        // first stock row, warehouse 1, the active units only.
        QList<Item> page = m_items->getPaginatedItems(20, 1, {{"is_favorite", 1}});
        QCOMPARE(page.size(), 1);
        Item a = page[0];
        QCOMPARE(a.saleUnitPrice, 4.5);
        QCOMPARE(a.stock, std::optional<double>(10.0));
        QCOMPARE(a.warehouseId, std::optional<qint64>(1));
        QVERIFY(a.isFavorite);
        QVERIFY(a.itemWarehousePrices.isEmpty());
        QVERIFY(a.itemWarehouses.isEmpty());
        // This text comes from the catalogue row for the product's code NIU, not from a sale unit,
        // whose own description would read "Unidad".
        QCOMPARE(a.unitTypeDescription, std::optional<QString>(QStringLiteral("Unidades")));
        QCOMPARE(a.itemUnitTypes.size(), 1);
        const ItemUnitType box = a.itemUnitTypes[0];
        QCOMPARE(box.unitTypeId, std::optional<QString>(QStringLiteral("BX")));
        QCOMPARE(box.quantityUnit, std::optional<double>(12.0));
        QCOMPARE(box.price1, std::optional<double>(40.0));
        QCOMPARE(box.priceDefault, 1);
        QCOMPARE(box.itemId, m_ids.value("A"));
        QCOMPARE(box.warehouseId, 1);
        // Units on a page carry neither id nor uuid, so they are for display and cannot name their
        // stored row. Reading the product with getItemWithUnitTypesById gives both.
        QVERIFY(!box.id && !box.uuid);

        // Warehouse 2: its (first) price, every price stored for it, its
        // stock; a product without a price there shows its own sale price.
        page = m_items->getPaginatedItems(20, 1, {{"warehouse_id", 2}});
        QCOMPARE(itemStoreDescriptions(page), (QStringList{"Leche", "ARROZ COSTEÑO"}));
        QCOMPARE(page[1].saleUnitPrice, 4.0);
        QCOMPARE(page[1].stock, std::optional<double>(5.0));
        QCOMPARE(page[1].warehouseId, std::optional<qint64>(2));
        QCOMPARE(page[1].itemWarehousePrices.size(), 2);
        QCOMPARE(page[1].itemWarehousePrices[0].price, 4.0);
        QCOMPARE(page[1].itemWarehousePrices[1].price, 4.5);
        QCOMPARE(page[1].itemWarehousePrices[0].warehouseId, 2);
        QCOMPARE(page[1].itemUnitTypes.size(), 1);
        // The unit was stored for warehouse 1, but the page reports it under the warehouse that
        // was asked for. getItemWithUnitTypesById differs here: for warehouse 2 it returns no unit
        // of this product.
        QCOMPARE(page[1].itemUnitTypes[0].warehouseId, 2);
        QCOMPARE(page[0].saleUnitPrice, 5.0);
        QCOMPARE(page[0].stock, std::optional<double>(8.0));
        QVERIFY(page[0].itemWarehousePrices.isEmpty());
    }

    void pagesFollowTheOrderAndOffset()
    {
        seedPage();
        // Three products qualify, so pages of two hold E and B, then A. Page numbers start at 1.
        QCOMPARE(itemStoreDescriptions(m_items->getPaginatedItems(2, 1)), (QStringList{"Leche", "ÁRROZ"}));
        QCOMPARE(itemStoreDescriptions(m_items->getPaginatedItems(2, 2)), (QStringList{"ARROZ COSTEÑO"}));
        // Text is ordered by its bytes, so "ÁRROZ" sorts after "Leche" and falls off a page of
        // two. The column may also be given with its table prefix.
        QCOMPARE(itemStoreDescriptions(m_items->getPaginatedItems(2, 1, {}, QStringLiteral("i.description ASC"))),
                 (QStringList{"ARROZ COSTEÑO", "Leche"}));
        QCOMPARE(m_items->getTotalCount(), 3);
        // The count that decides a full download sees every active product.
        QCOMPARE(m_items->getActiveItemCount(), 4);
    }

    void pageRefusesUnknownIdentifiersAndBadFilterValues_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QStringList>("columns");

        QTest::newRow("filter key") << QVariantMap{{"1=1 OR description", "x"}} << QStringLiteral("created_at DESC")
                                    << QStringList{};
        QTest::newRow("search column") << QVariantMap{} << QStringLiteral("created_at DESC")
                                       << QStringList{"description) OR (1"};
        QTest::newRow("order by") << QVariantMap{} << QStringLiteral("created_at; DROP TABLE items")
                                  << QStringList{};
        // A warehouse must arrive as a number: the text "2" is refused instead of being converted,
        // although flags given as text are accepted for favourites.
        QTest::newRow("warehouse given as text") << QVariantMap{{"warehouse_id", "2"}}
                                                 << QStringLiteral("created_at DESC") << QStringList{};
        // A null favourite is an error, unlike a null category, which simply matches no product.
        QTest::newRow("null favourite") << QVariantMap{{"is_favorite", QVariant()}}
                                        << QStringLiteral("created_at DESC") << QStringList{};
    }
    void pageRefusesUnknownIdentifiersAndBadFilterValues()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, orderBy);
        QFETCH(QStringList, columns);
        seedPage();
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 m_items->getPaginatedItems(20, 1, filters, orderBy, columns, QStringLiteral("a")));
        QVERIFY(fileText(m_logger->filePath()).contains(QStringLiteral("Error obteniendo items paginados")));
        // getTotalCount takes no order, so the bad order text can only be tried on the page. The
        // other rows use a valid order and have their filter or column refused by both methods.
        if (orderBy.startsWith(QLatin1String("created_at DESC"))) {
            QVERIFY_THROWS_EXCEPTION(AppException, m_items->getTotalCount(filters, columns, QStringLiteral("a")));
            QVERIFY(fileText(m_logger->filePath()).contains(QStringLiteral("Error obteniendo conteo total de items")));
        }
        QCOMPARE(count(QStringLiteral("items")), 5);
    }

    void filterConversionTurnsFlagsIntoNumbers()
    {
        // Booleans and the words true and false in any case become 1 and 0. Other text, other
        // numbers and nulls pass through unchanged, and the key of a null stays in the map:
        // dropping it would turn a filter that matches nothing into no filter.
        const QVariantMap out = ItemLocalDataSource::processFiltersForSqlite(
            {{"a", true}, {"b", false}, {"c", "TRUE"}, {"d", "False"}, {"e", "yes"}, {"f", 2}, {"g", QVariant()}});
        QCOMPARE(out.value("a"), QVariant(1));
        QCOMPARE(out.value("b"), QVariant(0));
        QCOMPARE(out.value("c"), QVariant(1));
        QCOMPARE(out.value("d"), QVariant(0));
        QCOMPARE(out.value("e"), QVariant("yes"));
        QCOMPARE(out.value("f"), QVariant(2));
        QVERIFY(out.contains("g") && !out.value("g").isValid());
    }

    // ---- downloaded products ---------------------------------------------------

    void batchKeepsAProductWithAPendingChange_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("the product") << QStringLiteral("items");
        QTest::newRow("a stock row") << QStringLiteral("item_warehouse");
        QTest::newRow("a sale unit") << QStringLiteral("item_unit_types");
        QTest::newRow("a price") << QStringLiteral("item_warehouse_prices");
    }
    void batchKeepsAProductWithAPendingChange()
    {
        QFETCH(QString, table);
        Item stored = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        stored.remoteId = 100;
        stored.syncStatus = QStringLiteral("SYNCED");
        stored.itemUnitTypes = {unit(QStringLiteral("NIU"), 3.0)};
        stored.itemWarehouses = {stockRow(1, 3)};
        stored.itemWarehousePrices = {priceRow(1, 3.0)};
        const qint64 storedId = m_items->insertItem(stored);
        // The product table is keyed by id and its child tables by item_id, so the same statement
        // can mark a row of either kind as pending.
        const QString idColumn = table == QLatin1String("items") ? QStringLiteral("id") : QStringLiteral("item_id");
        Sql::exec(db(), QStringLiteral("UPDATE ") + table + QStringLiteral(" SET sync_status = 'PENDING_UPDATE' WHERE ")
                      + idColumn + QStringLiteral(" = ?"),
                  {storedId});
        // Taken after the row was marked, so the comparison after the batch covers only what the
        // batch did.
        const auto before = Sql::select(db(), QStringLiteral("SELECT * FROM item_warehouse ORDER BY id"));

        Item pulled = itemStoreProduct(QStringLiteral("Arroz del backoffice"), 9.0);
        pulled.remoteId = 100;
        pulled.itemUnitTypes = {unit(QStringLiteral("BX"), 36.0)};
        pulled.itemWarehouses = {stockRow(1, 10)};
        QList<Item> skipped;
        // One pending row in any of the four tables is enough to hold back the whole product. If
        // the batch replaced the children of a product with an unsent change, that change would be
        // lost. The skipped list is how the caller learns which products to ask for again.
        m_items->syncRemoteItemsBatch({pulled}, &skipped);

        // Nothing of it is replaced, and the product is asked for again.
        QCOMPARE(itemStoreDescriptions(skipped), (QStringList{"Arroz del backoffice"}));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT description FROM items WHERE id = ?"), {storedId}).toString(),
                 QStringLiteral("Arroz"));
        QCOMPARE(Sql::select(db(), QStringLiteral("SELECT * FROM item_warehouse ORDER BY id")), before);
        QCOMPARE(count(QStringLiteral("item_unit_types"), QStringLiteral("unit_type_id = 'NIU'")), 1);
        QCOMPARE(count(QStringLiteral("items")), 1);
    }

    void batchStoresGoodProductsAndSkipsABadOne()
    {
        // A stored product that the download updates, and a local product
        // whose sale unit holds the id 501 that the download also uses.
        Item stored = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        stored.remoteId = 100;
        stored.syncStatus = QStringLiteral("SYNCED");
        // The stored image is a bare file name equal to the last part of the downloaded address,
        // so the batch has no new picture to ask for.
        stored.image = QStringLiteral("arroz.png");
        stored.itemUnitTypes = {unit(QStringLiteral("NIU"), 3.0)};
        stored.itemWarehouses = {stockRow(1, 50)};
        const qint64 storedId = m_items->insertItem(stored);
        Item local = itemStoreProduct(QStringLiteral("Pan casero"), 0.5);
        const qint64 localId = m_items->insertItem(local);
        Sql::exec(db(), QStringLiteral("INSERT INTO item_unit_types (id, description, item_id, warehouse_id, "
                                       "unit_type_id, created_at) VALUES (501, 'Bolsa', ?, 1, 'NIU', "
                                       "'2024-01-01T00:00:00.000')"),
                  {localId});

        Item updated = itemStoreProduct(QStringLiteral("Arroz extra"), 3.2);
        updated.remoteId = 100;
        updated.image = QStringLiteral("https://tienda.example/storage/items/arroz.png");
        // Id 501 is already held by a unit of another local product. Taking it would overwrite or
        // clash with that row, so the unit gets another local id and 501 is kept in remote_id.
        updated.itemUnitTypes = {unit(QStringLiteral("BX"), 36.0, 501)};
        updated.itemWarehouses = {stockRow(1, 40), stockRow(2, 6)};
        updated.itemWarehousePrices = {priceRow(1, 3.2)};

        Item bad = itemStoreProduct(QStringLiteral("Aceite"), 9.0);
        bad.remoteId = 101;
        bad.image = QStringLiteral("aceite.png");
        ItemUnitType refused = unit(QStringLiteral("NIU"), 9.0);
        refused.unitTypeId.reset();
        // The good unit with price 100 comes before the refused one, so it can be searched for
        // afterwards to show that the earlier writes of this product were undone.
        bad.itemUnitTypes = {unit(QStringLiteral("BX"), 100.0), refused};
        bad.itemWarehouses = {stockRow(1, 1)};

        Item fresh = itemStoreProduct(QStringLiteral("Azúcar"), 4.0);
        fresh.remoteId = 102;
        fresh.image = QStringLiteral("https://tienda.example/storage/items/azucar.jpg");
        fresh.itemWarehouses = {stockRow(1, 20, 900)};
        Item placeholder = itemStoreProduct(QStringLiteral("Sal"), 1.0);
        placeholder.remoteId = 103;
        placeholder.image = QStringLiteral("https://tienda.example/imagen-no-disponible.jpg");

        QList<Item> skipped;
        // The same product twice in one page: stored once, its image fetched once.
        const QList<Item> images
            = m_items->syncRemoteItemsBatch({updated, bad, fresh, placeholder, fresh}, &skipped);

        // Only one picture is to be fetched: "Arroz extra" keeps the file name it already has,
        // "Sal" points at the no-image placeholder, "Aceite" was not stored, and the repeated
        // "Azúcar" is listed once.
        QCOMPARE(itemStoreDescriptions(images), (QStringList{"Azúcar"}));
        QCOMPARE(itemStoreDescriptions(skipped), (QStringList{"Aceite"}));
        QVERIFY(fileText(m_logger->filePath()).contains(QStringLiteral("Error guardando item descargado remoteId: 101")));

        // The stored product keeps its id; its children are the downloaded ones.
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("remote_id = 100")), 1);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT description FROM items WHERE id = ?"), {storedId}).toString(),
                 QStringLiteral("Arroz extra"));
        const auto units = rows(QStringLiteral("item_unit_types"), storedId);
        QCOMPARE(units.size(), 1);
        QVERIFY(units[0].value("id").toLongLong() != 501); // 501 belongs to the local product
        QCOMPARE(units[0].value("remote_id").toLongLong(), 501);
        QCOMPARE(units[0].value("unit_type_id").toString(), QStringLiteral("BX"));
        QCOMPARE(rows(QStringLiteral("item_unit_types"), localId).size(), 1);
        const auto stock = rows(QStringLiteral("item_warehouse"), storedId);
        QCOMPARE(stock.size(), 2);
        QCOMPARE(stock[0].value("stock").toDouble(), 40.0);
        // The downloaded stock row did not carry its product's back-office id; the batch fills it
        // in from the product, 100 here.
        QCOMPARE(stock[0].value("remote_item_id").toLongLong(), 100);
        QCOMPARE(rows(QStringLiteral("item_warehouse_prices"), storedId).size(), 1);

        // The refused product left nothing behind; the others are stored.
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("remote_id = 101")), 0);
        QCOMPARE(count(QStringLiteral("item_unit_types"), QStringLiteral("unit_type_id = 'BX' AND price1 = 100")), 0);
        const qint64 freshId
            = Sql::scalar(db(), QStringLiteral("SELECT id FROM items WHERE remote_id = 102")).toLongLong();
        // Sql::scalar gives no usable id when the product is absent, which reads as 0 here, so
        // this check has to pass before freshId is used to look up the children.
        QVERIFY(freshId > 0);
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("remote_id = 102")), 1);
        QCOMPARE(rows(QStringLiteral("item_warehouse"), freshId).size(), 1);
        // Id 900 was free, so the stock row keeps it as its local id, in contrast to the unit with
        // the taken id 501.
        QCOMPARE(rows(QStringLiteral("item_warehouse"), freshId)[0].value("id").toLongLong(), 900);
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("remote_id = 103")), 1);
    }

    void batchSeesIdsAsTheRowsStandAtEachProduct()
    {
        // A stored product whose sale unit holds id 600: the download
        // replaces its children, so 600 is free for a later product.
        Item stored = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        stored.remoteId = 100;
        stored.syncStatus = QStringLiteral("SYNCED");
        stored.itemUnitTypes = {unit(QStringLiteral("NIU"), 3.0)};
        const qint64 storedId = m_items->insertItem(stored);
        // insertItem gives children new ids and ignores the ones they bring, so the wanted id has
        // to be set afterwards with SQL.
        Sql::exec(db(), QStringLiteral("UPDATE item_unit_types SET id = 600 WHERE item_id = ?"), {storedId});

        Item updated = itemStoreProduct(QStringLiteral("Arroz extra"), 3.2);
        updated.remoteId = 100;
        updated.itemUnitTypes = {unit(QStringLiteral("BX"), 36.0)};
        // Refused after writing a unit with id 700: that write is rolled back.
        Item bad = itemStoreProduct(QStringLiteral("Aceite"), 9.0);
        bad.remoteId = 101;
        ItemUnitType refused = unit(QStringLiteral("NIU"), 9.0);
        refused.unitTypeId.reset();
        bad.itemUnitTypes = {unit(QStringLiteral("BX"), 100.0, 700), refused};
        Item fresh = itemStoreProduct(QStringLiteral("Azúcar"), 4.0);
        fresh.remoteId = 102;
        fresh.itemUnitTypes = {unit(QStringLiteral("NIU"), 4.0, 600), unit(QStringLiteral("BX"), 48.0, 700)};
        // 700 is held by the product just before it.
        Item twin = itemStoreProduct(QStringLiteral("Sal"), 1.0);
        twin.remoteId = 103;
        twin.itemUnitTypes = {unit(QStringLiteral("NIU"), 1.0, 700)};

        QList<Item> skipped;
        // The order of the list is the point. The first product gives up unit 600, the second
        // writes 700 and is rolled back, the third can then take both, and the fourth finds 700 in
        // use. A list of taken ids read once before the batch, or not corrected after the
        // rollback, would give wrong ids.
        m_items->syncRemoteItemsBatch({updated, bad, fresh, twin}, &skipped);
        QCOMPARE(itemStoreDescriptions(skipped), (QStringList{"Aceite"}));

        // Returns 0 when no product has the remoteId. The row counts checked next would then fail,
        // so a missing product does not go unnoticed.
        const auto idOf = [this](qint64 remoteId) {
            return Sql::scalar(db(), QStringLiteral("SELECT id FROM items WHERE remote_id = ?"), {remoteId}).toLongLong();
        };
        const auto freshUnits = rows(QStringLiteral("item_unit_types"), idOf(102));
        QCOMPARE(freshUnits.size(), 2);
        QCOMPARE(freshUnits[0].value("id").toLongLong(), 600);
        QCOMPARE(freshUnits[1].value("id").toLongLong(), 700);
        const auto twinUnits = rows(QStringLiteral("item_unit_types"), idOf(103));
        QCOMPARE(twinUnits.size(), 1);
        QVERIFY(twinUnits[0].value("id").toLongLong() != 700);
        QCOMPARE(twinUnits[0].value("remote_id").toLongLong(), 700);
        const auto storedUnits = rows(QStringLiteral("item_unit_types"), storedId);
        QCOMPARE(storedUnits.size(), 1);
        QCOMPARE(storedUnits[0].value("unit_type_id").toString(), QStringLiteral("BX"));
    }

    void batchStoresTheRowsOfOneProductAtATime()
    {
        // Works on a copy and marks the product and all its children as SYNCED. It has to be
        // applied again after a child list is replaced, since newly built rows start with the
        // default state.
        const auto synced = [](Item p) {
            const QString state = QStringLiteral("SYNCED");
            p.syncStatus = state;
            for (ItemUnitType &u : p.itemUnitTypes)
                u.syncStatus = state;
            for (ItemWarehouse &w : p.itemWarehouses)
                w.syncStatus = state;
            for (ItemWarehousePrice &w : p.itemWarehousePrices)
                w.syncStatus = state;
            return p;
        };
        DateTime::setClock([] { return day(3); }); // both runs write the same times
        // A stored product the batch updates, and a local one whose id the
        // new rows must pass over.
        const auto seed = [this] {
            Item stored = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
            stored.remoteId = 100;
            stored.syncStatus = QStringLiteral("SYNCED");
            m_items->insertItem(stored);
            m_items->insertItem(itemStoreProduct(QStringLiteral("Pan casero"), 0.5));
            // "Pan casero" takes product id 2 and is then deleted, but SQLite's sequence remembers
            // it. New products must go on from 3, and a writer that takes the highest stored id
            // plus one would reuse 2.
            Sql::exec(db(), QStringLiteral("DELETE FROM items WHERE description = 'Pan casero'"));
        };
        QList<Item> batch;
        for (int n = 0; n < 5; ++n) {
            Item p = itemStoreProduct(QStringLiteral("Producto %1").arg(n), 1.0 + n);
            p.remoteId = 100 + n; // the first one is stored already
            p.barcode = QStringLiteral("77500%1").arg(n);
            p.internalId = QStringLiteral("P-%1").arg(n);
            // Children with back-office ids: one a stored row holds, one
            // past every stored id, rows without one after it, and an id
            // that an earlier row of the batch took.
            const std::optional<qint64> unitId = n == 1 ? std::optional<qint64>(1)
                : n == 2 || n == 4                      ? std::optional<qint64>(900)
                                                        : std::nullopt;
            // Product 1 asks for unit id 1, which product 0's unit already took, because the seed
            // stores no units. Products 2 and 4 both ask for 900, so the first gets it and the
            // second needs another. Products 0 and 3 bring none, and 3 must be numbered after the
            // 900 that was just used.
            p.itemUnitTypes = {unit(QStringLiteral("NIU"), 1.0 + n, unitId)};
            p.itemWarehouses = {stockRow(1, 10 + n, n == 3 ? std::optional<qint64>(700) : std::nullopt),
                                stockRow(2, n)};
            p.itemWarehousePrices = {priceRow(1, 1.0 + n)};
            batch << synced(p);
        }
        Item again = batch[2]; // the same product later in the page, changed
        again.description = QStringLiteral("Producto 2 (nuevo)");
        again.status = false;
        again.itemWarehouses = {stockRow(1, 99)};
        batch << synced(again);
        Item unnamed = itemStoreProduct(QStringLiteral("Sin código"), 2.5); // no back-office id
        unnamed.barcode.reset(); // a column of its own set
        // Placed second, so a product without a back-office id is written between others that have
        // one. The list is now seven entries long: five numbered products, this one and the repeat
        // of product 2.
        batch.insert(1, synced(unnamed));

        seed();
        QList<Item> skipped;
        m_items->syncRemoteItemsBatch(batch, &skipped);
        QVERIFY(skipped.isEmpty());
        const QStringList together = snapshot();
        // Seven entries give six products: the seeded one is updated in place by product 0, and
        // the repeat of product 2 changes the row written a few entries earlier.
        QCOMPARE(count(QStringLiteral("items")), 6);
        QCOMPARE(count(QStringLiteral("items_search"), QStringLiteral("items_search MATCH 'nuevo'")), 1);
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("id = 2")), 0); // the deleted local id stays unused

        m_items.reset();
        DatabaseHelper::deleteDatabase();
        m_items = std::make_unique<ItemLocalDataSource>(DatabaseHelper::instance(), m_logger);
        seed();
        // The second run passes one product per call and serves as the reference: however the
        // batch groups its statements, rows, ids, index entries and sequences must come out as if
        // each product had been stored on its own.
        for (const Item &item : std::as_const(batch))
            m_items->syncRemoteItemsBatch({item}, &skipped);
        QVERIFY(skipped.isEmpty());
        QCOMPARE(together, snapshot());
    }

    // A pulled product is matched to its stored row whatever else the
    // column holds: a larger id kept as text by an older write does not
    // hide it, and a product past every stored id is new.
    void batchFindsTheStoredProductBesideTextIds()
    {
        Item stored = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        stored.remoteId = 500;
        stored.syncStatus = QStringLiteral("SYNCED");
        const qint64 storedId = m_items->insertItem(stored);
        // SQLite keeps 'x9' as text and orders any text above any number, so the highest remote_id
        // of the table is now this text. A batch that compares new ids with that maximum must not
        // conclude from it that 500 or 501 is stored or new.
        Sql::exec(db(), QStringLiteral("UPDATE items SET remote_id = 'x9' WHERE id = ?"),
                  {m_items->insertItem(itemStoreProduct(QStringLiteral("Pan"), 1.0))});

        QList<Item> batch;
        for (const qint64 remoteId : {qint64(500), qint64(501)}) {
            Item p = itemStoreProduct(QStringLiteral("Producto %1").arg(remoteId), 2.0);
            p.remoteId = remoteId;
            p.syncStatus = QStringLiteral("SYNCED");
            batch << p;
        }
        m_items->syncRemoteItemsBatch(batch);
        // Two stored products plus the new 501 make three. A count of four would mean that 500 was
        // inserted a second time instead of updated.
        QCOMPARE(count(QStringLiteral("items")), 3);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT description FROM items WHERE id = ?"), {storedId}).toString(),
                 QStringLiteral("Producto 500"));
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("remote_id = 501")), 1);
    }

    // The batch writer binds text as UTF-8 itself; a product written one
    // at a time goes through the SQL module. Both store the same bytes,
    // letters outside the ASCII range and outside the 16-bit range included.
    void batchStoresTextAsTheOneByOneWriterDoes()
    {
        // The letters need two, three and four bytes in UTF-8, and the emoji is a surrogate pair
        // in a QString. A writer that converts one 16-bit unit at a time would break it.
        const QString text = QStringLiteral("ÑANDÚ café 🍞 豆腐 ¿sí?");
        Item alone = itemStoreProduct(text, 1.0);
        alone.barcode = text;
        m_items->insertItem(alone);
        Item pulled = itemStoreProduct(text, 1.0);
        pulled.remoteId = 55;
        pulled.barcode = text;
        pulled.syncStatus = QStringLiteral("SYNCED");
        pulled.itemUnitTypes = {unit(QStringLiteral("NIU"), 1.0)};
        pulled.itemUnitTypes[0].description = text;
        QList<Item> skipped;
        m_items->syncRemoteItemsBatch({pulled}, &skipped);
        QVERIFY(skipped.isEmpty());

        const auto stored = Sql::select(db(), QStringLiteral("SELECT hex(description) AS d, hex(barcode) AS b, "
                                                             "description FROM items ORDER BY id"));
        QCOMPARE(stored.size(), 2);
        // SQLite's hex() gives capital letters and QByteArray::toHex() small ones, hence toUpper.
        const QString utf8 = QString::fromLatin1(text.toUtf8().toHex().toUpper());
        for (const QVariantMap &row : stored) {
            QCOMPARE(row.value("d").toString(), utf8);
            QCOMPARE(row.value("b").toString(), utf8);
            QCOMPARE(row.value("description").toString(), text);
        }
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT hex(description) FROM item_unit_types WHERE remote_id "
                                                  "IS NULL AND item_id = (SELECT id FROM items WHERE remote_id = 55)"))
                     .toString(),
                 utf8);
        // Both products are found, the one from insertItem and the one from the batch, so the
        // accented text reached the search index by either route. The double quotes make the word
        // a string in the match syntax.
        QCOMPARE(count(QStringLiteral("items_search"), QStringLiteral("items_search MATCH '\"café\"'")), 2);
    }

    void batchWithAFailingProductStoresTheRestAsIfEachWereAlone()
    {
        DateTime::setClock([] { return day(3); }); // both runs write the same times
        // Takes the unit by value and copies the text into a QString, so it may be given the
        // temporary buffer of qPrintable, which is gone once the full expression ends.
        const auto withUuid = [](ItemUnitType u, const char *uuid) {
            u.uuid = QString::fromLatin1(uuid);
            return u;
        };
        // A stored product that the batch updates.
        const auto seed = [this, &withUuid] {
            Item stored = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
            stored.remoteId = 100;
            stored.syncStatus = QStringLiteral("SYNCED");
            stored.itemUnitTypes = {withUuid(unit(QStringLiteral("NIU"), 3.0), "u-0")};
            stored.itemWarehouses = {stockRow(1, 50)};
            m_items->insertItem(stored);
            // insertItem replaces the given uuid with a random one, so it is set again here.
            // Otherwise the seed would differ between the two runs whose snapshots are compared.
            Sql::exec(db(), QStringLiteral("UPDATE item_unit_types SET uuid = 'u-0'"));
        };

        QList<Item> good;
        for (int n = 0; n < 6; ++n) {
            Item p = itemStoreProduct(QStringLiteral("Producto %1").arg(n), 1.0 + n);
            p.remoteId = 100 + n; // the first one is stored already
            p.syncStatus = QStringLiteral("SYNCED");
            p.barcode = QStringLiteral("77500%1").arg(n);
            // Sale unit 700 is free for the first product that carries it;
            // the others store theirs under a new id.
            p.itemUnitTypes = {withUuid(unit(QStringLiteral("NIU"), 1.0 + n, n % 2 ? std::optional<qint64>(700) : std::nullopt),
                                        qPrintable(QStringLiteral("u-%1").arg(n + 1)))};
            // Stock ids repeat: products 0 to 2 ask for 900, 901 and 902, and products 3 to 5 ask
            // for the same three again. The later ones must get new ids, and the same new ids
            // whether or not a product failed in between.
            p.itemWarehouses = {stockRow(1, 10 + n, 900 + n % 3), stockRow(2, n)};
            p.itemWarehousePrices = {priceRow(1, 1.0 + n)};
            good << p;
        }
        Item bad = itemStoreProduct(QStringLiteral("Aceite"), 9.0);
        bad.remoteId = 200;
        ItemUnitType refused = unit(QStringLiteral("NIU"), 9.0, 700);
        refused.unitTypeId.reset(); // the row is refused after the product and its first unit were written
        // The bad product claims ids that matter to the others: 700 is wanted by several good
        // units and 901 by a stock row. If its rollback left any of them marked as used, the good
        // products would be numbered differently.
        bad.itemUnitTypes = {withUuid(unit(QStringLiteral("BX"), 90.0, 701), "u-bad"), refused};
        bad.itemWarehouses = {stockRow(1, 1, 901)};

        // The bad product between the others: it alone is left out.
        seed();
        QList<Item> batch = good;
        // Index 3 puts it after products 0, 1 and 2 and before the other three, so the batch has
        // both finished work to keep and further work to do when the failure comes.
        batch.insert(3, bad);
        QList<Item> skipped;
        m_items->syncRemoteItemsBatch(batch, &skipped);
        QCOMPARE(itemStoreDescriptions(skipped), (QStringList{"Aceite"}));
        QVERIFY(fileText(m_logger->filePath()).contains(QStringLiteral("Error guardando item descargado remoteId: 200")));
        const QStringList withFailure = snapshot();
        QCOMPARE(count(QStringLiteral("items")), 6);
        QCOMPARE(count(QStringLiteral("items"), QStringLiteral("remote_id = 200")), 0);
        QCOMPARE(count(QStringLiteral("item_unit_types"), QStringLiteral("uuid = 'u-bad'")), 0);
        // One unit for each of the six good products. The seeded product's first unit is replaced
        // by the downloaded one, so it does not add a seventh.
        QCOMPARE(count(QStringLiteral("item_unit_types")), 6);

        // The same rows as the good products stored without it.
        m_items.reset();
        DatabaseHelper::deleteDatabase();
        m_items = std::make_unique<ItemLocalDataSource>(DatabaseHelper::instance(), m_logger);
        seed();
        // The list still holds the bad product from the first run and is emptied so that the next
        // check speaks only of this run.
        skipped.clear();
        m_items->syncRemoteItemsBatch(good, &skipped);
        QVERIFY(skipped.isEmpty());
        // The snapshots include ids and the sequence table, so a failed product may leave no trace
        // even in the numbering: an id used up and rolled back would show as a gap or a higher
        // sequence.
        QCOMPARE(withFailure, snapshot());
    }

    // The download's flat rows are the records' own rows, value for value,
    // for records with every field set, with every field empty, and with
    // texts that are empty or null.
    void flatRowsAreTheRecordsOwnRows()
    {
        DateTime::setClock([] { return day(9); }); // the time a missing date is written as
        QVERIFY(ItemRows::available());
        Item full = everyField(5);
        Item empty;
        Item texts = full;
        // A null text inside the optional is a different case from an optional without a value,
        // which the empty product covers. The flat row and the map have to agree on both, as well
        // as on the empty but non-null barcode below.
        texts.description = QString();
        texts.barcode = QString(QLatin1String(""));
        texts.syncStatus = QString();
        texts.createdAt.reset(); // one date missing: both written at one instant
        for (const Item &item : {full, empty, texts}) {
            QVariantMap map = item.toMapForDb();
            // appendItem is given the local id separately, so the map gets the same 77 to make the
            // two rows comparable.
            map.insert(QStringLiteral("id"), qint64(77));
            compareFlatRow(ItemRows::items(), map, [&](auto &out) { ItemRows::appendItem(out, item, 77); });
        }
        ItemUnitType unnamed = full.itemUnitTypes[0];
        unnamed.description.reset(); // named after its code
        ItemUnitType nameless = full.itemUnitTypes[1];
        nameless.unitTypeId.reset(); // "Unidades"
        nameless.updatedAt = day(2);
        for (const ItemUnitType &u : {full.itemUnitTypes[0], full.itemUnitTypes[1], ItemUnitType{}, unnamed, nameless})
            compareFlatRow(ItemRows::units(), u.toMapForDb(), [&](auto &out) { ItemRows::appendUnit(out, u); });
        for (const ItemWarehouse &w : {full.itemWarehouses[0], full.itemWarehouses[1], ItemWarehouse{}})
            compareFlatRow(ItemRows::stock(), w.toMapForDb(), [&](auto &out) { ItemRows::appendStock(out, w); });
        ItemWarehousePrice unknownProduct = full.itemWarehousePrices[1];
        unknownProduct.remoteItemId.reset();
        for (const ItemWarehousePrice &p : {full.itemWarehousePrices[0], full.itemWarehousePrices[1],
                                            ItemWarehousePrice{}, unknownProduct})
            compareFlatRow(ItemRows::prices(), p.toMapForDb(), [&](auto &out) { ItemRows::appendPrice(out, p); });
    }

    // New products of a batch are written as flat rows, many to a
    // statement; a batch with a failing product is written product by
    // product from the records' maps. Both store the same bytes in every
    // column, for products with every field set and with none.
    void batchStoresTheBytesOfTheProductByProductWriting()
    {
        DateTime::setClock([] { return day(3); });
        QList<Item> good;
        for (qint64 n = 1; n <= 3; ++n)
            good << everyField(n);
        Item bare;
        // Only the back-office id is set; everything else is what a new record holds. Such a
        // product covers the defaults and nulls that the writer has to put in each column.
        bare.remoteId = 4;
        good << bare;
        good << everyField(1); // a second copy of the first: updated in place
        good.last().description = QStringLiteral("Otra");

        Item bad = itemStoreProduct(QStringLiteral("Aceite"), 9.0);
        bad.remoteId = 200;
        ItemUnitType refused = unit(QStringLiteral("NIU"), 9.0);
        refused.unitTypeId.reset(); // a column that takes no null
        bad.itemUnitTypes = {refused};

        // What the search index holds and finds (its own check passes: it
        // matches its rows).
        const auto searched = [&] {
            // Inserting this word into the column named after the table is a command to the
            // full-text index and not a row. It fails with an error when the index does not match
            // its content, so damage is reported even if the searches below happen to agree.
            Sql::exec(db(), QStringLiteral("INSERT INTO items_search(items_search) VALUES ('integrity-check')"));
            // Reads the index's own content table. In SQL a NULL makes a whole || chain NULL and
            // group_concat skips such entries, so ifnull keeps a product without a code or barcode
            // in the list.
            QStringList out = {Sql::scalar(db(), QStringLiteral("SELECT group_concat(id || '=' || c0 || '/' || "
                                                                 "ifnull(c1, '') || '/' || ifnull(c2, '') || '/' || "
                                                                 "c3) FROM items_search_content")).toString()};
            const QStringList columns{"description", "internal_id", "barcode"};
            // Each word is looked up through the product count, so the comparison covers what a
            // user would find and not only what is stored. "aceite" is included because the
            // refused product must be as absent from the index as if it had never been sent.
            for (const QString word : {"gaseosa", "P-1", "7750", "\U0001F35E", "otra", "aceite"})
                out << word + QLatin1Char('=') + QString::number(m_items->getTotalCount({}, columns, word));
            return out;
        };

        QList<Item> skipped;
        m_items->syncRemoteItemsBatch(good, &skipped);
        QVERIFY(skipped.isEmpty());
        const QStringList together = storedBytes();
        const QStringList found = searched();
        // Five entries give four products, since the last is a second copy of product 1. Units
        // come to 3 * 2 = 6, because the bare product has none and the copy replaces the two of
        // the first.
        QCOMPARE(count(QStringLiteral("items")), 4);
        QCOMPARE(count(QStringLiteral("item_unit_types")), 6);

        m_items.reset();
        DatabaseHelper::deleteDatabase();
        m_items = std::make_unique<ItemLocalDataSource>(DatabaseHelper::instance(), m_logger);
        QList<Item> batch = good;
        // One refused product in the middle is enough to send the batch down the
        // product-by-product path, so the same good records are now written from their maps. The
        // bytes and the index must not depend on which path ran.
        batch.insert(2, bad);
        m_items->syncRemoteItemsBatch(batch, &skipped);
        QCOMPARE(itemStoreDescriptions(skipped), (QStringList{"Aceite"}));
        QCOMPARE(storedBytes(), together);
        QCOMPARE(searched(), found);
    }

    // Rows given as flat values (all read by one statement) and the same
    // rows given as maps (bound to multi-row statements) store the same type
    // and bytes in columns of each affinity, for every kind of value; texts
    // as QString::toUtf8 writes them, whatever their characters and length.
    void flatRowsStoreWhatBoundRowsStore()
    {
        QString plane; // every character of the first plane but the surrogates
        // Starts at 1, since the zero character has a case of its own below. Surrogates are left
        // out because they are no characters by themselves; lone halves and reversed pairs are
        // tested separately.
        for (char32_t c = 1; c <= 0xffff; ++c) {
            if (c < 0xd800 || c > 0xdfff)
                plane += QChar(char16_t(c));
        }
        const QString pair = QStringLiteral("pan \U0001F35E");
        // Numbers given as text, such as "12" and "2.50", are there because SQLite converts them
        // in REAL and INTEGER columns but not in TEXT ones. Both ways of writing must leave that
        // conversion to the column. The list also holds an invalid variant and a typed null text,
        // which have to be stored alike by both.
        const QList<QVariant> kinds{
            plane,
            QString(100000, u'x') + QStringLiteral("\u00e9\u20ac"), // longer than a block of texts
            QStringLiteral("a\u00f1b\u20acc"),
            pair,
            QString(QChar(0xd800)), // halves of a pair
            QStringLiteral("x") + QChar(0xd83c),
            QChar(0xdc00) + QStringLiteral("x"),
            QString(QChar(0xdc00)) + QChar(0xd800),
            QString(QChar(0)) + QStringLiteral("z"),
            QString(QLatin1String("")),
            QString(),
            QVariant(),
            QVariant(QMetaType::fromType<QString>()),
            QStringLiteral("12"),
            QStringLiteral("2.50"),
            std::numeric_limits<qint64>::max(),
            7,
            true,
            0.1 + 0.2,
            3.0,
            QByteArray("\0b", 2),
            QByteArray(""),
            QVariant::fromValue(*DateTime::local(2024, 5, 1, 10)),
            QDateTime(QDate(2024, 5, 1), QTime(10, 0)),
            QDate(2024, 5, 1),
        };
        // The value in a column of each affinity (REAL, INTEGER, TEXT).
        const QStringList columns{"created_at", "description", "id", "item_id", "price1", "remote_id",
                                  "unit_type_id", "uuid", "warehouse_id"};
        // The order must follow the columns list above, which is sorted like the keys of a map.
        // The tested value goes in as price1, remote_id and uuid, and the other columns get plain
        // values the table accepts.
        const auto rowOf = [&](const QVariant &value, qint64 id) {
            return QVariantList{QStringLiteral("x"), QStringLiteral("x"), id, 1, value, value, QStringLiteral("NIU"),
                                value, 1};
        };
        QList<QVariantMap> maps;
        std::vector<QVariant> flat;
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            const QVariantList row = rowOf(kinds[k], k + 1);
            QVariantMap map;
            for (qsizetype c = 0; c < columns.size(); ++c)
                map.insert(columns[c], row[c]);
            maps << map;
            // The same rows once more with ids 1000 higher, laid end to end with nine values per
            // row and no separators. Kind k is thus stored as row k + 1 from the maps and as row k
            // + 1001 from the flat values.
            for (const QVariant &value : rowOf(kinds[k], k + 1001))
                flat.push_back(value);
        }
        inTransaction(db(), [&] {
            BulkRows rows(db());
            rows.insertRows(QStringLiteral("item_unit_types"), maps);
            rows.insertRows(QStringLiteral("item_unit_types"), columns, flat);
        });

        // typeof is part of the result because hex() alone cannot tell a number from a text with
        // the same digits.
        const QString bytes = QStringLiteral("SELECT typeof(%1) || ':' || hex(%1) FROM item_unit_types WHERE id = ?");
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            for (const QString column : {"price1", "remote_id", "uuid"}) {
                const QString bound = Sql::scalar(db(), bytes.arg(column), {k + 1}).toString();
                QCOMPARE(Sql::scalar(db(), bytes.arg(column), {k + 1001}).toString(), bound);
                // Comparing the two ways with each other would miss an error they share, so for
                // texts the uuid column is also checked against QString::toUtf8. Null texts are
                // left out because they are stored as NULL and have no bytes.
                if (kinds[k].typeId() == QMetaType::QString && !kinds[k].toString().isNull() && column == "uuid")
                    QCOMPARE(bound, QStringLiteral("text:") + QString::fromLatin1(kinds[k].toString().toUtf8().toHex().toUpper()));
            }
        }
    }

    // A flat insert that fails writes none of its rows, and the next one
    // (on a BulkRows of its own, with the statement kept) writes them all.
    void failedFlatRowsWriteNothing()
    {
        const QStringList columns{"id", "item_id", "price", "warehouse_id"};
        // Two rows of four values each. The first is good and the invalid variant in the second
        // stands for a null price, so the check that follows shows that the good row ahead of the
        // failure is not kept either.
        const std::vector<QVariant> refused{qint64(1), 1, 2.0, 1, qint64(2), 1, QVariant(), 1};
        const std::vector<QVariant> good{qint64(1), 1, 2.0, 1, qint64(2), 1, 3.0, 1};
        QVERIFY_THROWS_EXCEPTION(DatabaseException, inTransaction(db(), [&] {
            BulkRows rows(db());
            rows.insertRows(QStringLiteral("item_warehouse_prices"), columns, refused); // price takes no null
        }));
        QCOMPARE(count(QStringLiteral("item_warehouse_prices")), 0);
        inTransaction(db(), [&] {
            BulkRows rows(db());
            rows.insertRows(QStringLiteral("item_warehouse_prices"), columns, good);
            // Flat rows must be known to the id bookkeeping as well: after the insert, id 2 counts
            // as taken, and a later row that asks for it can be given another.
            QVERIFY(rows.isTaken(QStringLiteral("item_warehouse_prices"), 2));
        });
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT group_concat(price) FROM item_warehouse_prices")).toString(),
                 QStringLiteral("2.0,3.0"));
    }

    void lockedDatabaseStopsTheWholeBatch()
    {
        // The wait for a lock is cut to 10 ms so that the failure comes quickly. The connection is
        // closed right after, so the next use opens one while this value is in force.
        DatabaseHelper::setBusyTimeoutMs(10);
        DatabaseHelper::instance().closeDatabase();
        Item first = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        first.remoteId = 100;
        {
            // The handle lives in a block of its own because Qt wants every QSqlDatabase of a
            // connection gone before removeDatabase is called on its name.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(DatabaseHelper::databasePath());
            db(); // creates the file
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // A locked database is no fault of one product: the call has to throw instead of
            // putting each product on a skipped list and trying the next. The connection must be
            // closed afterwards, as the next line checks.
            QVERIFY_THROWS_EXCEPTION(DatabaseException, m_items->syncRemoteItemsBatch({first, first}));
            QVERIFY(!DatabaseHelper::instance().isOpen());
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // cleanup() does not touch this setting, so the test raises the timeout again for the
        // tests that run after it. The count then opens the database anew and finds nothing
        // written.
        DatabaseHelper::setBusyTimeoutMs(250);
        QCOMPARE(count(QStringLiteral("items")), 0);
    }

    // ---- reads with sale units ----------------------------------------------------

    void itemWithUnitsByIdFollowsTheWarehouse()
    {
        seedPage();
        const qint64 a = m_ids.value("A");
        const auto all = m_items->getItemWithUnitTypesById(a);
        QVERIFY(all);
        QCOMPARE(all->itemUnitTypes.size(), 1); // the active unit of every warehouse
        QCOMPARE(all->itemWarehouses.size(), 2);
        QCOMPARE(all->itemWarehousePrices.size(), 3);
        QCOMPARE(all->saleUnitPrice, 3.0); // its own price and stock
        // The product's own stock is reported, which the fixture leaves at 0, although its
        // warehouse rows hold 10 and 5. Those only replace it when a warehouse is given.
        QCOMPARE(all->stock, std::optional<double>(0.0));
        const ItemUnitType box = all->itemUnitTypes[0];
        QVERIFY(box.id && box.uuid);
        QCOMPARE(box.itemId, a);
        QCOMPARE(box.description, std::optional<QString>(QStringLiteral("Caja")));

        // With a warehouse the price and stock come from its rows: the first of the two prices,
        // 4.0, and the stock of 5. The lists are cut down to that warehouse too.
        const auto w2 = m_items->getItemWithUnitTypesById(a, 2);
        QCOMPARE(w2->saleUnitPrice, 4.0);
        QCOMPARE(w2->stock, std::optional<double>(5.0));
        QCOMPARE(w2->warehouseId, std::optional<qint64>(2));
        QCOMPARE(w2->itemWarehouses.size(), 1);
        QVERIFY(w2->itemUnitTypes.isEmpty()); // the units belong to warehouse 1

        const auto w1 = m_items->getItemWithUnitTypesById(a, 1);
        QCOMPARE(w1->itemUnitTypes.size(), 2); // units of that warehouse, any status
        QCOMPARE(w1->saleUnitPrice, 3.5);

        QVERIFY(!m_items->getItemWithUnitTypesById(m_ids.value("D"))); // soft-deleted
        QVERIFY(!m_items->getItemWithUnitTypesById(4242));

        // C has neither units nor stock, yet it must still give one row, with those columns empty.
        // Leaving out products without children would make them unreadable through this method.
        const auto flat = m_items->getItemsWithUnitTypes(m_ids.value("C"));
        QCOMPARE(flat.size(), 1);
        QVERIFY(!flat[0].value("unit_type_cat_id").isValid());
        QVERIFY(!flat[0].value("warehouse_id").isValid());
        QCOMPARE(flat[0].value("base_price").toDouble(), 4.0);
        // One row each for A, B, C and E. A's inactive unit and its several stock and price rows
        // must not multiply it.
        QCOMPARE(m_items->getItemsWithUnitTypes(std::nullopt, QStringLiteral("PENDING_CREATE")).size(), 4);
    }

    void itemByRemoteIdReadsEveryUnit()
    {
        Item item = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        item.remoteId = 77;
        // The product and one of its units are inactive, yet both are expected back. A lookup by
        // back-office id ignores the status, unlike getItemWithUnitTypesById, which does not
        // return a soft-deleted product.
        item.status = false;
        ItemUnitType box = unit(QStringLiteral("BX"), 36.0);
        box.priceDefault = 2;
        box.status = false;
        ItemUnitType each = unit(QStringLiteral("NIU"), 3.0);
        each.quantityUnit.reset();
        item.itemUnitTypes = {each, box};
        m_items->insertItem(item);

        const auto found = m_items->getItemByRemoteId(77);
        QVERIFY(found);
        QCOMPARE(found->itemUnitTypes.size(), 2);
        // The BX unit comes first although it was written second, so the order of the result is
        // not the order of insertion. The other unit was stored without a quantity and is read as
        // 1.
        QCOMPARE(found->itemUnitTypes[0].unitTypeId, std::optional<QString>(QStringLiteral("BX")));
        QCOMPARE(found->itemUnitTypes[1].quantityUnit, std::optional<double>(1.0));
        QVERIFY(!m_items->getItemByRemoteId(78));
    }

    void apiBodyCarriesTheBackOfficeId()
    {
        Item item = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        // A local id alone must not be sent: the body has no "id" until the record has a remoteId,
        // and then "id" is that number, here 900 and not 5. Stock rows follow the same rule with
        // 44 and not 3.
        item.id = 5;
        QVERIFY(!m_items->toMapForApi(item).contains("id"));
        item.remoteId = 900;
        QCOMPARE(m_items->toMapForApi(item).value("id"), QVariant(qint64(900)));
        ItemWarehouse w = stockRow(1, 2, 3);
        QVERIFY(!m_stock->toMapForApi(w).contains("id"));
        w.remoteId = 44;
        QCOMPARE(m_stock->toMapForApi(w).value("id"), QVariant(qint64(44)));
    }

    // ---- stock rows on their own ------------------------------------------------

    void stockRowTakesTheLocalProductId()
    {
        Item item = itemStoreProduct(QStringLiteral("Arroz"), 3.0);
        item.remoteId = 300;
        const qint64 itemId = m_items->insertItem(item);

        ItemWarehouse fromBackOffice = stockRow(2, 15);
        // Equal itemId and remoteItemId mark a row that still carries the back-office product id.
        // insertItem then looks up the product with remoteId 300 and stores the row under its
        // local id.
        fromBackOffice.itemId = 300;
        fromBackOffice.remoteItemId = 300;
        fromBackOffice.remoteId = 8;
        const qint64 id = m_stock->insertItem(fromBackOffice);
        QCOMPARE(rows(QStringLiteral("item_warehouse"), itemId).size(), 1);

        ItemWarehouse unknown = fromBackOffice;
        unknown.itemId = 301;
        unknown.remoteItemId = 301; // product not stored here: kept as it came
        m_stock->insertItem(unknown);
        QCOMPARE(rows(QStringLiteral("item_warehouse"), 301).size(), 1);

        ItemWarehouse local = stockRow(1, 2);
        local.itemId = itemId;
        local.remoteItemId = 300; // ids differ: the local id is used as it is
        m_stock->insertItem(local);
        QCOMPARE(rows(QStringLiteral("item_warehouse"), itemId).size(), 2);

        ItemWarehouse changed = fromBackOffice;
        changed.stock = 11;
        // The stock source returns the id it was given and not a number of changed rows, so the
        // result does not tell whether a row existed: the unknown 999 comes back as 999 as well.
        // ItemLocalDataSource::updateItem behaves differently, returning 1 and throwing for an
        // unknown product.
        QCOMPARE(m_stock->updateItem(changed, id), int(id));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT stock FROM item_warehouse WHERE id = ?"), {id}).toDouble(),
                 11.0);
        // The changed row still says product 300, so the update has to translate the id just as
        // the insert does. Otherwise the row would move to a product id that is not local.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT item_id FROM item_warehouse WHERE id = ?"), {id}).toLongLong(),
                 itemId);
        QCOMPARE(m_stock->updateItem(changed, 999), 999);
        QVERIFY(m_stock->getItemById(999) == std::nullopt);

        // No active flag: every row is counted and listed.
        QCOMPARE(m_stock->getTotalCount(), 3);
        QCOMPARE(m_stock->getTotalCount({{"warehouse_id", 2}}), 2);
        // A null filter is ignored here and all three rows are counted, while a null category on
        // the products page matches nothing.
        QCOMPARE(m_stock->getTotalCount({{"warehouse_id", QVariant()}}), 3);
        const auto page = m_stock->getPaginatedItems(2, 1, {{"warehouse_id", 2}});
        QCOMPARE(page.size(), 2);
        // Stock rows are listed with the highest id first.
        QVERIFY(page[0].id > page[1].id);
        QVERIFY_THROWS_EXCEPTION(AppException, m_stock->getTotalCount({{"stock > 0 OR 1", 1}}));
        QVERIFY(fileText(m_logger->filePath()).contains(QStringLiteral("Error obteniendo conteo total de item_warehouse")));
    }
};

// Starts the tests with a QCoreApplication and no window system, so they run without a display.
// The class is declared in a .cpp file, which is why moc's output is included after it.
QTEST_GUILESS_MAIN(TestItemStore)
#include "test_item_store.moc"
