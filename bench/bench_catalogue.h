/*
 * Fills an SQLite file with products for timing runs. Each value is computed from the product's
 * number, so two runs of the same size hold the same data. The caller lets the store create the
 * file and its tables first, opens a second connection with openC, hands it to seedCatalogue and
 * closes it afterwards. Seeding prepares four inserts, runs them product by product inside one
 * transaction and gathers planner statistics at the end. A failed call ends the process through
 * die or execC, so there is no error code to pass on.
 */
#pragma once

// The catalogue the benchmarks measure against, written straight through
// SQLite's C API into a database file the store has created: `products`
// products, each with a sale unit, a stock row and a price in warehouses 1
// and 2, 20 categories; one product in ten is called "ARROZ EXTRA <n> KG",
// every seventh is a favourite; product n has the barcode
// "775" + n in nine digits and the internal code "P" + n in six digits.

#include "core/date_time.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace BenchCatalogue {

// db may be null, and the text after the colon is then empty. Otherwise SQLite describes the most
// recent failed call on that connection, so die has to run before another call on it.
[[noreturn]] inline void die(const char *what, sqlite3 *db)
{
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

inline void execC(sqlite3 *db, const char *sql)
{
    // SQLite allocates this text when a statement fails; it has to go back through sqlite3_free.
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "");
        sqlite3_free(error);
        std::exit(1);
    }
}

inline sqlite3 *openC(const QString &path)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database. The
    // caller owns the returned handle.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("open", db);
    // The store has its own connection to the same file: a lock held there is waited for up to 2
    // seconds before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    return db;
}

inline QString iso(int dayOffset, int seconds)
{
    // Counts from 2024-05-01 08:00 UTC: iso(2, 234) lies two days, 3 minutes and 54 seconds after
    // it. The sum is made in 64 bits because 25 days of milliseconds already overflow a 32-bit
    // int.
    return DateTime::fromMillisecondsSinceEpoch(1714550400000LL + qint64(dayOffset) * 86400000LL
                                                + qint64(seconds) * 1000LL)
        .toIsoString();
}

inline QString barcodeOf(int n)
{
    // barcodeOf(42) gives "775000000042".
    return QStringLiteral("775%1").arg(n, 9, 10, QLatin1Char('0'));
}

// `products` products, each with a sale unit, a stock row and a price in
// warehouses 1 and 2; one in ten is called ARROZ.
inline void seedCatalogue(sqlite3 *c, int products)
{
    // One transaction around all the inserts: without it each row would pay for a commit of its
    // own.
    execC(c, "BEGIN");
    execC(c, "INSERT INTO cat_unit_types (id, description, created_at) VALUES "
             "('NIU', 'Unidades', '2024-01-01T00:00:00.000')");
    for (int k = 1; k <= 20; ++k) {
        const QByteArray sql = QStringLiteral("INSERT INTO categories (remote_id, name, created_at, updated_at) "
                                              "VALUES (%1, 'Categoría %1', '2024-01-01T00:00:00.000', "
                                              "'2024-01-01T00:00:00.000')")
                                   .arg(k)
                                   .toUtf8();
        execC(c, sql.constData());
    }
    sqlite3_stmt *item = nullptr, *stock = nullptr, *price = nullptr, *unit = nullptr;
    sqlite3_prepare_v2(c,
                       "INSERT INTO items (id, remote_id, description, internal_id, barcode, unit_type_id, "
                       "sale_unit_price, purchase_unit_price, category_id, status, is_favorite, created_at, "
                       "updated_at, sync_status) VALUES (?, ?, ?, ?, ?, 'NIU', ?, ?, ?, 1, ?, ?, ?, 'SYNCED')",
                       -1, &item, nullptr);
    sqlite3_prepare_v2(c,
                       "INSERT INTO item_warehouse (item_id, remote_item_id, warehouse_id, stock, created_at) "
                       "VALUES (?, ?, ?, ?, '2024-01-01T00:00:00.000')",
                       -1, &stock, nullptr);
    sqlite3_prepare_v2(c,
                       "INSERT INTO item_warehouse_prices (item_id, remote_item_id, warehouse_id, price) "
                       "VALUES (?, ?, ?, ?)",
                       -1, &price, nullptr);
    sqlite3_prepare_v2(c,
                       "INSERT INTO item_unit_types (item_id, remote_item_id, description, warehouse_id, "
                       "unit_type_id, uuid, quantity_unit, status, price1, price_default, created_at) "
                       "VALUES (?, ?, 'Unidad', 1, 'NIU', ?, 1, 1, ?, 1, '2024-01-01T00:00:00.000')",
                       -1, &unit, nullptr);
    // A failed prepare leaves its pointer null, so this test covers the four statements.
    if (!item || !stock || !price || !unit)
        die("prepare seed", c);
    auto run = [&](sqlite3_stmt *s) {
        // An insert returns no rows, so SQLITE_DONE is its success. The reset makes the statement
        // ready for the next product; the old bindings stay until they are overwritten.
        if (sqlite3_step(s) != SQLITE_DONE)
            die("seed", c);
        sqlite3_reset(s);
    };
    for (int n = 1; n <= products; ++n) {
        const QByteArray description
            = (n % 10 == 0 ? QStringLiteral("ARROZ EXTRA %1 KG") : QStringLiteral("PRODUCTO %1")).arg(n).toUtf8();
        const QByteArray code = QStringLiteral("P%1").arg(n, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray barcode = barcodeOf(n).toUtf8();
        // 500 products a day, one second apart: product 1234 gets day 2, second 234. The instants
        // rise with n, so "newest first" is also highest number first.
        const QByteArray created = iso(n / 500, n % 500).toUtf8();
        const double salePrice = 1.0 + (n % 97) / 10.0;
        sqlite3_bind_int64(item, 1, n);
        sqlite3_bind_int64(item, 2, 100000 + n);
        // SQLITE_TRANSIENT makes SQLite copy the text.
        sqlite3_bind_text(item, 3, description.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 4, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 5, barcode.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(item, 6, salePrice);
        sqlite3_bind_double(item, 7, salePrice / 2);
        sqlite3_bind_int64(item, 8, 1 + n % 20);
        sqlite3_bind_int(item, 9, n % 7 == 0);
        sqlite3_bind_text(item, 10, created.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 11, created.constData(), -1, SQLITE_TRANSIENT);
        run(item);
        for (int w = 1; w <= 2; ++w) {
            sqlite3_bind_int64(stock, 1, n);
            sqlite3_bind_int64(stock, 2, 100000 + n);
            sqlite3_bind_int(stock, 3, w);
            // Product 14 has 11 in warehouse 1 and 21 in warehouse 2.
            sqlite3_bind_double(stock, 4, 10.0 * w + n % 13);
            run(stock);
            sqlite3_bind_int64(price, 1, n);
            sqlite3_bind_int64(price, 2, 100000 + n);
            sqlite3_bind_int(price, 3, w);
            sqlite3_bind_double(price, 4, salePrice + w);
            run(price);
        }
        const QByteArray uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_int64(unit, 1, n);
        sqlite3_bind_int64(unit, 2, 100000 + n);
        sqlite3_bind_text(unit, 3, uuid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(unit, 4, salePrice);
        run(unit);
    }
    for (sqlite3_stmt *s : {item, stock, price, unit})
        sqlite3_finalize(s);
    execC(c, "COMMIT");
    // Runs once the rows are in, so that the query planner's statistics describe the filled
    // tables.
    execC(c, "ANALYZE");
}

} // namespace BenchCatalogue
