// Timings of the local database's two hot paths, each beside a floor measured
// in the same run on the same file:
//
//  1. storing a sale of 20 lines with its payments, stock decrease and series
//     advance (DocumentLocalDataSource::insertItem), beside a bare one-row
//     insert transaction through SQLite's C API (the cost of a commit);
//  2. the products page (20 rows, a search text, one warehouse) on 5,000 and
//     50,000 products, beside the page's own SQL statement run directly
//     through SQLite's C API.
//
// Everything runs in a temporary folder; nothing of the user's files is read
// or written.

#include "database_helper.h"
#include "document_local_data_source.h"
#include "item_local_data_source.h"
#include "sql.h"

#include "core/app_paths.h"
#include "core/logger.h"
#include "models/document.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "bench_catalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace BenchCatalogue;

namespace {

using Clock = std::chrono::steady_clock;

double elapsedUs(Clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// With POS_BENCH_CHILD_INDEXES=1 the file also gets indexes on the product
// id of the three child tables of items, which the schema does not have; the
// figures then show what such indexes would change.
void addChildIndexesWhenAsked()
{
    if (qEnvironmentVariableIntValue("POS_BENCH_CHILD_INDEXES") != 1)
        return;
    QSqlDatabase db = DatabaseHelper::instance().database();
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_item_warehouse_item "
                                 "ON item_warehouse(item_id, warehouse_id)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_item_unit_types_item ON item_unit_types(item_id)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_item_warehouse_prices_item "
                                 "ON item_warehouse_prices(item_id, warehouse_id)"));
}

struct Row {
    QString label;
    double median = 0;
    double p90 = 0;
    int runs = 0;
};

void printRow(const Row &r)
{
    std::printf("| %-62s | %10.3f | %10.3f | %5d |\n", r.label.toUtf8().constData(), r.median / 1000.0,
                r.p90 / 1000.0, r.runs);
}

// ---- 1. a sale -----------------------------------------------------------------

Document saleOf(const QList<qint64> &itemIds)
{
    const DateTime now = DateTime::now();
    Document d;
    d.userId = 7;
    d.establishmentId = 1;
    d.stateTypeId = QStringLiteral("01");
    d.documentTypeId = QStringLiteral("03");
    d.series = QStringLiteral("B001");
    d.customerId = 0;
    d.customer = QStringLiteral("Clientes varios");
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.timeOfIssue = QStringLiteral("10:00:00");
    d.dateOfIssue = now;
    d.dateOfDue = now;
    d.createdAt = now;
    d.syncStatus = QStringLiteral("PENDING_CREATE");
    double total = 0;
    for (qint64 itemId : itemIds) {
        DocumentItem l;
        l.itemId = itemId;
        l.quantity = 2;
        l.affectationIgvTypeId = QStringLiteral("10");
        l.unitPrice = 5.0;
        l.total = 10.0;
        l.syncStatus = QStringLiteral("PENDING_CREATE");
        Item2 snapshot;
        snapshot.id = itemId;
        snapshot.itemId = itemId;
        snapshot.description = QStringLiteral("Producto %1").arg(itemId);
        l.item = QVariant::fromValue(snapshot);
        d.documentItems << l;
        total += l.total;
    }
    for (double part : {total - 20.0, 20.0}) {
        DocumentPayment p;
        p.paymentMethodTypeId = QStringLiteral("01");
        p.payment = part;
        p.dateOfPayment = now;
        p.status = true;
        p.syncStatus = QStringLiteral("PENDING_CREATE");
        d.documentPayments << p;
    }
    d.total = total;
    return d;
}

// With `catalogue` > 0 the file first gets that many products (see
// seedCatalogue) and the sale takes 20 of them; otherwise the file holds
// only the 20 products sold.
void benchSale(const std::shared_ptr<Logger> &logger, int runs, std::vector<Row> &out, int catalogue = 0)
{
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    QSqlDatabase db = DatabaseHelper::instance().database();
    addChildIndexesWhenAsked();
    Sql::exec(db, QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, "
                                 "updated_at, correlative, around) VALUES (1, '03', 'B001', ?, ?, 1, 1)"),
              {iso(0, 0), iso(0, 0)});
    sqlite3 *c = openC(DatabaseHelper::databasePath());
    if (catalogue > 0)
        seedCatalogue(c, catalogue);

    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    QList<qint64> ids;
    for (int i = 0; catalogue > 0 && i < 20; ++i)
        ids << qint64(catalogue / 20) * i + 1;
    for (int i = 0; catalogue == 0 && i < 20; ++i) {
        Item item;
        item.description = QStringLiteral("Producto %1").arg(i);
        item.saleUnitPrice = 5.0;
        ItemWarehouse w;
        w.warehouseId = 1;
        w.stock = 1e9;
        item.itemWarehouses = {w};
        ids << items.insertItem(item);
    }
    const Document sale = saleOf(ids);
    DocumentLocalDataSource documents(DatabaseHelper::instance(), logger);

    execC(c, "CREATE TABLE IF NOT EXISTS bench_floor (id INTEGER PRIMARY KEY, note TEXT NOT NULL)");
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(c, "INSERT INTO bench_floor (note) VALUES (?)", -1, &insert, nullptr) != SQLITE_OK)
        die("prepare", c);
    auto floorOnce = [&] {
        execC(c, "BEGIN");
        sqlite3_bind_text(insert, 1, "venta", -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            die("insert", c);
        sqlite3_reset(insert);
        execC(c, "COMMIT");
    };

    std::vector<double> saleUs, floorUs;
    for (int i = 0; i < runs + 20; ++i) {
        auto t = Clock::now();
        documents.insertItem(sale);
        const double s = elapsedUs(t);
        t = Clock::now();
        floorOnce();
        const double f = elapsedUs(t);
        if (i >= 20) { // warm-up left out
            saleUs.push_back(s);
            floorUs.push_back(f);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(c);

    const qint64 stored = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
    const qint64 next = Sql::scalar(db, QStringLiteral("SELECT correlative FROM series")).toLongLong();
    if (stored != runs + 20 || next != runs + 21) {
        std::fprintf(stderr, "sale check failed: %lld documents, next number %lld\n", stored, next);
        std::exit(1);
    }

    const QString where = catalogue > 0
        ? QStringLiteral(", %1 products").arg(QLocale(QLocale::English).toString(catalogue))
        : QStringLiteral(", 20 products");
    out.push_back({QStringLiteral("Sale, 20 lines + 2 payments + stock + series") + where, median(saleUs),
                   percentile(saleUs, 0.9), runs});
    out.push_back({QStringLiteral("Floor: one-row insert transaction (C API)") + where, median(floorUs),
                   percentile(floorUs, 0.9), runs});

    db = QSqlDatabase(); // no handle may outlive the connection
    DatabaseHelper::deleteDatabase();
}

// ---- 2. the products page --------------------------------------------------------

// The statement the products page runs for a warehouse, a search over
// description and barcode, newest first, 20 rows.
const char *kPageSql
    = "WITH page AS (SELECT i.id AS id, iw.stock AS warehouse_stock, MIN(iw.id) AS stock_row_id"
      " FROM item_warehouse iw CROSS JOIN items i ON i.id = iw.item_id"
      " WHERE iw.warehouse_id = ? AND i.status = ? AND (i.description LIKE ? OR i.barcode LIKE ?)"
      " GROUP BY i.id ORDER BY i.created_at DESC, i.id DESC LIMIT ? OFFSET ?), "
      "units AS MATERIALIZED (SELECT * FROM item_unit_types WHERE status = 1 "
      "AND item_id IN (SELECT id FROM page)) "
      "SELECT i.*, "
      "(SELECT c.name FROM categories c WHERE c.remote_id = i.category_id LIMIT 1) AS category_name, "
      "cut.description AS unit_type_description, "
      "COALESCE(iwp.price, i.sale_unit_price) AS base_price, page.warehouse_stock, "
      "iwp.prices AS warehouse_prices, "
      "u.id AS unit_row_id, u.description AS unit_description, "
      "u.unit_type_id AS unit_unit_type_id, u.quantity_unit AS unit_quantity_unit, "
      "u.status AS unit_status, u.price1 AS unit_price1, u.price2 AS unit_price2, "
      "u.price3 AS unit_price3, u.price_default AS unit_price_default "
      "FROM page CROSS JOIN items i ON i.id = page.id "
      "LEFT JOIN cat_unit_types cut ON i.unit_type_id = cut.id "
      "LEFT JOIN (SELECT item_id, price, MIN(id) AS price_row_id, group_concat(price, ';') AS prices "
      "FROM item_warehouse_prices WHERE warehouse_id = ? AND item_id IN (SELECT id FROM page) "
      "GROUP BY item_id) iwp ON iwp.item_id = i.id "
      "LEFT JOIN units u ON u.item_id = i.id "
      "ORDER BY i.created_at DESC, i.id DESC, u.id";

// Runs the page statement through the C API and reads every value of every
// row, as a caller of the statement would. Gives the number of rows.
int directPage(sqlite3 *c, std::vector<qint64> *ids = nullptr)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(c, kPageSql, -1, &s, nullptr) != SQLITE_OK)
        die("prepare page", c);
    sqlite3_bind_int(s, 1, 1); // warehouse
    sqlite3_bind_int(s, 2, 1); // active
    sqlite3_bind_text(s, 3, "%arroz%", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, "%arroz%", -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 5, 20);
    sqlite3_bind_int(s, 6, 0);
    sqlite3_bind_int(s, 7, 1); // warehouse of the prices
    int rows = 0;
    int rc;
    volatile size_t sink = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++rows;
        if (ids)
            ids->push_back(sqlite3_column_int64(s, 0)); // i.id comes first
        const int columns = sqlite3_column_count(s);
        for (int k = 0; k < columns; ++k) {
            switch (sqlite3_column_type(s, k)) {
            case SQLITE_INTEGER:
                sink = sink + size_t(sqlite3_column_int64(s, k));
                break;
            case SQLITE_FLOAT:
                sink = sink + size_t(sqlite3_column_double(s, k));
                break;
            case SQLITE_TEXT:
                sink = sink + size_t(sqlite3_column_bytes(s, k)) + (sqlite3_column_text(s, k) ? 1 : 0);
                break;
            default:
                break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        die("step page", c);
    sqlite3_finalize(s);
    return rows;
}

void benchPage(const std::shared_ptr<Logger> &logger, int products, int runs, std::vector<Row> &out,
               double &storeMedian)
{
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    DatabaseHelper::instance().database(); // creates the file with its schema
    addChildIndexesWhenAsked();
    sqlite3 *c = openC(DatabaseHelper::databasePath());
    seedCatalogue(c, products);

    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    const QVariantMap filters{{QStringLiteral("warehouse_id"), 1}};
    const QStringList columns{QStringLiteral("description"), QStringLiteral("barcode")};
    const QString search = QStringLiteral("Arroz");

    // Both sides must give the same products in the same order.
    {
        std::vector<qint64> direct;
        directPage(c, &direct);
        const QList<Item> page = items.getPaginatedItems(20, 1, filters, QStringLiteral("created_at DESC"), columns,
                                                         search);
        // One row per sale unit, at least one per product.
        std::vector<qint64> expected;
        for (const Item &item : page)
            for (qsizetype k = 0; k < std::max<qsizetype>(1, item.itemUnitTypes.size()); ++k)
                expected.push_back(item.id.value_or(0));
        const bool same = direct == expected;
        if (!same) {
            std::fprintf(stderr, "the store and the direct statement give different pages\n");
            std::exit(1);
        }
    }

    std::vector<double> storeUs, directUs;
    for (int i = 0; i < runs + 5; ++i) {
        auto t = Clock::now();
        const QList<Item> page = items.getPaginatedItems(20, 1, filters, QStringLiteral("created_at DESC"), columns,
                                                         search);
        const double s = elapsedUs(t);
        t = Clock::now();
        const int rows = directPage(c);
        const double d = elapsedUs(t);
        if (page.size() != 20 || rows != 20 || page.first().itemUnitTypes.size() != 1
            || page.first().itemWarehousePrices.size() != 1) {
            std::fprintf(stderr, "page check failed: %lld items, %d rows\n", qint64(page.size()), rows);
            std::exit(1);
        }
        if (i >= 5) {
            storeUs.push_back(s);
            directUs.push_back(d);
        }
    }
    sqlite3_close(c);

    const QString size = QLocale(QLocale::English).toString(products);
    out.push_back({QStringLiteral("Items page, %1 products (ItemLocalDataSource)").arg(size), median(storeUs),
                   percentile(storeUs, 0.9), runs});
    out.push_back({QStringLiteral("Items page, %1 products (same SQL, C API)").arg(size), median(directUs),
                   percentile(directUs, 0.9), runs});
    storeMedian = median(storeUs);

    DatabaseHelper::deleteDatabase();
}

// One downloaded page of 100 products written into a file that holds
// `catalogue` products: new products, then products already stored (their
// children are replaced).
void benchDownload(const std::shared_ptr<Logger> &logger, int catalogue, int runs, std::vector<Row> &out)
{
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    DatabaseHelper::instance().database();
    addChildIndexesWhenAsked();
    sqlite3 *c = openC(DatabaseHelper::databasePath());
    seedCatalogue(c, catalogue);
    sqlite3_close(c);

    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    auto pageOf = [](qint64 firstRemoteId) {
        QList<Item> page;
        for (qint64 r = firstRemoteId; r < firstRemoteId + 100; ++r) {
            Item item;
            item.remoteId = r;
            item.description = QStringLiteral("DESCARGADO %1").arg(r);
            item.saleUnitPrice = 3.0;
            item.image = QStringLiteral("https://tienda.example/storage/items/%1.jpg").arg(r);
            ItemUnitType unit;
            unit.id = 5000000 + r;
            unit.unitTypeId = QStringLiteral("NIU");
            unit.status = true;
            unit.price1 = 3.0;
            unit.warehouseId = 1;
            item.itemUnitTypes = {unit};
            for (qint64 w = 1; w <= 2; ++w) {
                ItemWarehouse stock;
                stock.warehouseId = w;
                stock.stock = 10;
                item.itemWarehouses << stock;
                ItemWarehousePrice price;
                price.warehouseId = w;
                price.price = 3.0 + double(w);
                item.itemWarehousePrices << price;
            }
            page << item;
        }
        return page;
    };

    std::vector<double> fresh, again;
    for (int i = 0; i < runs; ++i) {
        const QList<Item> page = pageOf(9000000 + 100 * i);
        auto t = Clock::now();
        items.syncRemoteItemsBatch(page);
        fresh.push_back(elapsedUs(t));
        t = Clock::now();
        items.syncRemoteItemsBatch(page); // now every product is stored
        again.push_back(elapsedUs(t));
    }
    const QString size = QLocale(QLocale::English).toString(catalogue);
    out.push_back({QStringLiteral("Download page, 100 new products, %1 stored").arg(size), median(fresh),
                   percentile(fresh, 0.9), runs});
    out.push_back({QStringLiteral("Download page, 100 stored products, %1 stored").arg(size), median(again),
                   percentile(again, 0.9), runs});
    DatabaseHelper::deleteDatabase();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int saleRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int pageRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

    QTemporaryDir root;
    AppPaths::setRoot(root.path());
    auto logger = std::make_shared<Logger>(root.filePath(QStringLiteral("bench.log")));
    logger->setConsoleEnabled(false);

    std::vector<Row> rows;
    benchSale(logger, saleRuns, rows);
    double small = 0, large = 0;
    benchPage(logger, 5000, pageRuns, rows, small);
    benchPage(logger, 50000, pageRuns, rows, large);
    // For reference: the same sale in a shop with a large catalogue.
    benchSale(logger, std::min(saleRuns, 50), rows, 50000);
    benchDownload(logger, 50000, std::min(pageRuns, 10), rows);
    AppPaths::resetRoot();

    std::printf("SQLite %s\n\n", sqlite3_libversion());
    std::printf("| %-62s | %10s | %10s | %5s |\n", "measure", "median ms", "p90 ms", "runs");
    std::printf("|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(7, '-').c_str());
    for (const Row &r : rows)
        printRow(r);

    const double saleRatio = rows[0].median / rows[1].median;
    const double smallRatio = rows[2].median / rows[3].median;
    const double largeRatio = rows[4].median / rows[5].median;
    const double growth = large / small;
    std::printf("\n| %-40s | %8s | %8s |\n", "ratio", "measured", "goal");
    std::printf("|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str());
    std::printf("| %-40s | %8.2f | %8s |\n", "sale / commit floor", saleRatio, "<= 3");
    std::printf("| %-40s | %8.2f | %8s |\n", "page / direct statement, 5,000", smallRatio, "<= 1.5");
    std::printf("| %-40s | %8.2f | %8s |\n", "page / direct statement, 50,000", largeRatio, "<= 1.5");
    std::printf("| %-40s | %8.2f | %8s |\n", "page 50,000 / page 5,000 (10x data)", growth, "<= 10");
    std::printf("| %-40s | %8.2f | %8s |\n", "sale / commit floor, 50,000 products", rows[6].median / rows[7].median,
                "-");
    return 0;
}
