// Timings of the local database's hot paths:
//
//  1. storing a sale of 20 lines with two payments, stock decrease, series
//     advance and the link to the cashier's open session
//     (DocumentLocalDataSource::insertItem), beside a bare one-row insert
//     transaction through SQLite's C API on the same file (the cost of a
//     commit), on a small file and on a 50,000-product file;
//  2. the products page and its count, timed together as a screen asks for
//     them, for words of every kind on 5,000 and 50,000 products, each
//     checked first against the plain scan the store ran before its
//     full-text index;
//  3. the sales list page and its count after a year of sales, and opening
//     one document with its lines and payments;
//  4. for reference, one downloaded page of products written into the
//     50,000-product file.
//
// `bench_local [sale runs] [page runs]`; the last lines give one goal each.
// POS_BENCH_PRODUCTS sets the large file's products (50,000) and
// POS_BENCH_DOCUMENTS the year's documents (36,500), for a short run.
//
// Everything runs in a temporary folder; nothing of the user's files is read
// or written.

#include "local/database_helper.h"
#include "local/document_local_data_source.h"
#include "local/item_local_data_source.h"
#include "local/schema_v1.h"
#include "local/sql.h"

#include "core/process_memory.h"
#include "core/app_paths.h"
#include "core/logger.h"
#include "models/document.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "bench_catalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <time.h>

using namespace BenchCatalogue;

namespace {

using Clock = std::chrono::steady_clock;

double elapsedUs(Clock::time_point from)
{
    // Microseconds, the unit of the figures in this program until they are printed, where they are
    // divided by 1000.
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

// Processor time of this thread: what the work itself costs, whatever else
// the machine is running.
double cpuUs()
{
    timespec ts{};
    // Counts the calling thread alone: time spent waiting for the disk, and work done on other
    // threads, is not in it. A single reading means nothing; the difference of two is the cost.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

double median(std::vector<double> v)
{
    // Sorts its own copy and needs at least one value. An even count takes the mean of the two in
    // the middle: 1, 2, 4, 9 gives 3.
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double percentile(std::vector<double> v, double p)
{
    // With 500 runs, p = 0.9 takes index 450, the 451st smallest; with 10 runs it takes index 9,
    // the largest. The min keeps p = 1.0 inside the vector. Needs at least one value.
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One line of the main table, in microseconds. A cpu below zero means that it was not measured,
// and printRow shows a dash for it.
struct Row {
    QString label;
    double median = 0;
    double p90 = 0;
    int runs = 0;
    double cpu = -1; // median processor time, where measured
};

void printRow(const Row &r)
{
    // Zero is a valid measurement, so only a negative value counts as missing.
    if (r.cpu >= 0)
        std::printf("| %-62s | %10.3f | %10.3f | %10.3f | %5d |\n", r.label.toUtf8().constData(), r.median / 1000.0,
                    r.p90 / 1000.0, r.cpu / 1000.0, r.runs);
    else
        std::printf("| %-62s | %10.3f | %10.3f | %10s | %5d |\n", r.label.toUtf8().constData(), r.median / 1000.0,
                    r.p90 / 1000.0, "-", r.runs);
}

// ---- 1. a sale -----------------------------------------------------------------

Document saleOf(const QList<qint64> &itemIds)
{
    const DateTime now = DateTime::now();
    Document d;
    // User 7 is the one whose cash session the benchmarks open before they store a sale; the check
    // in benchSale expects each sale to be linked to it.
    d.userId = 7;
    d.establishmentId = 1;
    d.stateTypeId = QStringLiteral("01");
    d.documentTypeId = QStringLiteral("03");
    // Establishment 1, type 03 and B001 are the key of the row the benchmarks put into series. The
    // sale carries no number of its own here; benchSale checks that storing it moves that row's
    // counter on.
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
        // Each line is 2 units at 5.00, so 10.00. The figures are written in by hand and have to
        // agree with each other.
        DocumentItem l;
        l.itemId = itemId;
        l.quantity = 2;
        l.affectationIgvTypeId = QStringLiteral("10");
        l.unitPrice = 5.0;
        l.total = 10.0;
        l.syncStatus = QStringLiteral("PENDING_CREATE");
        // The line carries a copy of the product's data beside its id, as a value inside a
        // QVariant.
        Item2 snapshot;
        snapshot.id = itemId;
        snapshot.itemId = itemId;
        snapshot.description = QStringLiteral("Producto %1").arg(itemId);
        l.item = QVariant::fromValue(snapshot);
        d.documentItems << l;
        total += l.total;
    }
    // The two payments add up to the total: 20 lines make 200, paid as 180 and 20; the 3 lines of
    // benchDocuments make 30, paid as 10 and 20.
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
    // The root has to point at the new folder before the database is asked for, as the store
    // creates its file under it.
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    QSqlDatabase db = DatabaseHelper::instance().database();
    // The counter starts at 1, which the check after the runs builds on.
    Sql::exec(db, QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, "
                                 "updated_at, correlative, around) VALUES (1, '03', 'B001', ?, ?, 1, 1)"),
              {iso(0, 0), iso(0, 0)});
    // The cashier's open session: every sale is linked to it.
    Sql::exec(db, QStringLiteral("INSERT INTO cash (user_id, date_opening, time_opening, state, created_at, "
                                 "updated_at) VALUES (7, ?, '08:00:00', 1, ?, ?)"),
              {iso(0, 0), iso(0, 0), iso(0, 0)});
    // A second connection to the store's file, used for the seeding and for the bare insert that
    // the sale is compared with.
    sqlite3 *c = openC(DatabaseHelper::databasePath());
    if (catalogue > 0)
        seedCatalogue(c, catalogue);

    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    QList<qint64> ids;
    // Takes products spread evenly over the catalogue, not 20 neighbours: with 50,000 the step is
    // 2,500 and the ids are 1, 2501, up to 47501. The conditions on catalogue let just one of
    // these two loops run.
    for (int i = 0; catalogue > 0 && i < 20; ++i)
        ids << qint64(catalogue / 20) * i + 1;
    for (int i = 0; catalogue == 0 && i < 20; ++i) {
        Item item;
        item.description = QStringLiteral("Producto %1").arg(i);
        item.saleUnitPrice = 5.0;
        ItemWarehouse w;
        w.warehouseId = 1;
        // Far more than the runs can sell: 520 sales of 2 units take 1,040.
        w.stock = 1e9;
        item.itemWarehouses = {w};
        ids << items.insertItem(item);
    }
    // The same document is handed over in each round; the store makes a new sale of it each time,
    // which the count at the end confirms.
    const Document sale = saleOf(ids);
    DocumentLocalDataSource documents(DatabaseHelper::instance(), logger);

    // The floor needs a table of its own in the same file, so that its commit goes through the
    // same disk and journal as the sale's.
    execC(c, "CREATE TABLE IF NOT EXISTS bench_floor (id INTEGER PRIMARY KEY, note TEXT NOT NULL)");
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(c, "INSERT INTO bench_floor (note) VALUES (?)", -1, &insert, nullptr) != SQLITE_OK)
        die("prepare", c);
    // One row between BEGIN and COMMIT is close to the least that a durable write can cost here.
    // The statement is prepared once, outside the timing.
    auto floorOnce = [&] {
        execC(c, "BEGIN");
        sqlite3_bind_text(insert, 1, "venta", -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            die("insert", c);
        sqlite3_reset(insert);
        execC(c, "COMMIT");
    };

    std::vector<double> saleUs, floorUs, saleCpu, floorCpu;
    // Sale and floor take turns, so both meet the same load on the machine and a file of the same
    // size. Their quotient then says more than two figures taken one after the other.
    for (int i = 0; i < runs + 20; ++i) {
        auto t = Clock::now();
        double c0 = cpuUs();
        documents.insertItem(sale);
        const double s = elapsedUs(t);
        const double sc = cpuUs() - c0;
        t = Clock::now();
        c0 = cpuUs();
        floorOnce();
        const double f = elapsedUs(t);
        const double fc = cpuUs() - c0;
        if (i >= 20) { // warm-up left out
            saleUs.push_back(s);
            floorUs.push_back(f);
            saleCpu.push_back(sc);
            floorCpu.push_back(fc);
        }
    }
    // SQLite refuses to close a connection that still has an open statement, so this comes first.
    sqlite3_finalize(insert);
    sqlite3_close(c);
    // Keeps a copy for inspection before the file is deleted below; the variable holds the start
    // of the path, and a sale run on 50,000 products adds "-sale-50000.db". QFile::copy does not
    // overwrite an existing file.
    if (qEnvironmentVariableIsSet("POS_BENCH_SAVE_FILE"))
        QFile::copy(DatabaseHelper::databasePath(),
                    qEnvironmentVariable("POS_BENCH_SAVE_FILE") + QStringLiteral("-sale-%1.db").arg(catalogue));

    const qint64 stored = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
    const qint64 next = Sql::scalar(db, QStringLiteral("SELECT correlative FROM series")).toLongLong();
    const qint64 linked = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM cash_documents")).toLongLong();
    // The warm-up sales count too. With 500 runs there must be 520 documents, a counter that went
    // from 1 to 521 and 520 links to the cash session. A sale that skipped part of its work would
    // otherwise pass for a fast one.
    if (stored != runs + 20 || next != runs + 21 || linked != stored) {
        std::fprintf(stderr, "sale check failed: %lld documents, next number %lld\n", stored, next);
        std::exit(1);
    }

    const QString where = catalogue > 0
        ? QStringLiteral(", %1 products").arg(QLocale(QLocale::English).toString(catalogue))
        : QStringLiteral(", 20 products");
    // The sale goes in first and its floor second. main divides rows[0] by rows[1] and rows[2] by
    // rows[3], so this order, and the order of the calls, must stay.
    out.push_back({QStringLiteral("Sale, 20 lines + 2 payments + stock + series") + where, median(saleUs),
                   percentile(saleUs, 0.9), runs, median(saleCpu)});
    out.push_back({QStringLiteral("Floor: one-row insert transaction (C API)") + where, median(floorUs),
                   percentile(floorUs, 0.9), runs, median(floorCpu)});

    db = QSqlDatabase(); // no handle may outlive the connection
    DatabaseHelper::deleteDatabase();
}

// ---- 2. the products page with its count ---------------------------------------

// The products page and its count as the store ran them before its
// full-text index, through SQLite's own LIKE (ASCII letters fold), over a
// warehouse, newest first: the ids of one page and the count. The store's
// results must be the same for every word whose letters are ASCII.
std::pair<std::vector<qint64>, qint64> plainPage(sqlite3 *c, const QStringList &columns, const QString &word,
                                                 int pageSize)
{
    // Column names go into the SQL as text, so they have to be fixed names from this program; the
    // word itself is bound as a value.
    QStringList terms;
    for (const QString &column : columns)
        terms << QStringLiteral("i.") + column + QStringLiteral(" LIKE ?");
    // In SQLite a CROSS JOIN also fixes the order of the loops: the warehouse's rows are walked
    // first and each one's product is looked up.
    const QString where = QStringLiteral(" FROM item_warehouse iw CROSS JOIN items i ON i.id = iw.item_id "
                                         "WHERE iw.warehouse_id = 1 AND i.status = 1 AND (")
        + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // "arroz" becomes "%arroz%". A % or _ inside the word would act as a wildcard; the words used
    // here have neither.
    const QByteArray pattern = (QLatin1Char('%') + word.toLower() + QLatin1Char('%')).toUtf8();
    // Binds the pattern once for each column, as there is one placeholder per column and SQLite
    // counts them from 1. The caller finalizes the statement.
    auto prepare = [&](const QString &sql) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(c, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            die("prepare plain page", c);
        for (int k = 1; k <= int(columns.size()); ++k)
            sqlite3_bind_text(s, k, pattern.constData(), -1, SQLITE_TRANSIENT);
        return s;
    };
    std::vector<qint64> ids;
    // Grouping leaves one row per product, even if it had several in the warehouse. The id settles
    // ties between equal dates, so the page has one fixed order and can be compared id by id.
    sqlite3_stmt *page = prepare(QStringLiteral("SELECT i.id, MIN(iw.id)") + where
                                 + QStringLiteral(" GROUP BY i.id ORDER BY i.created_at DESC, i.id DESC LIMIT %1")
                                       .arg(pageSize));
    while (sqlite3_step(page) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(page, 0));
    sqlite3_finalize(page);
    // DISTINCT matches the grouping of the page, so a product counts once. An aggregate without
    // GROUP BY gives exactly one row, so a single step is enough.
    sqlite3_stmt *count = prepare(QStringLiteral("SELECT COUNT(DISTINCT i.id)") + where);
    sqlite3_step(count);
    const qint64 total = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return {ids, total};
}

// A search to time. The kind groups words for the goals, where the slowest of a kind decides, so
// its text has to match what main asks for.
struct Word {
    QString text;
    QString kind; // "rare", "common", "short"
};

// One product whose name no other product shares, stored as a shop
// stores it: in capitals, with an accented capital.
const QString kRareProduct = QStringLiteral("ARROZ COSTEÑO GRANO LARGO");

// The result for one word, one page size and one file. The times are microseconds for the page and
// its count together; total is the number of products found.
struct PageFigures {
    QString kind;
    QString word;
    int pageSize = 0;
    int products = 0;
    double p50 = 0;
    double p90 = 0;
    qint64 total = 0;
    double cpu = 0; // median processor time
};

// The page and its count, as a screen asks for them one after the other,
// timed together: pages of 50 (the sale screen: description, internal code
// and barcode) and of 10 (the items list, the same columns), warehouse 1.
void benchPage(const std::shared_ptr<Logger> &logger, int products, int runs, const QList<Word> &words,
               std::vector<PageFigures> &out)
{
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    DatabaseHelper::instance().database(); // creates the file with its schema and indexes
    sqlite3 *c = openC(DatabaseHelper::databasePath());
    // Seeded straight into the file, not through the store, so the search index has to keep up
    // with plain inserts too. The comparison with the scan below would show if it did not.
    seedCatalogue(c, products);
    {
        // Dated before the seeded products, which start in May 2024, so it comes last in a list
        // that is newest first. Its barcode has one digit more than those of barcodeOf, so the two
        // do not meet.
        const QByteArray rare = kRareProduct.toUtf8();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO items (description, barcode, unit_type_id, sale_unit_price, "
                           "purchase_unit_price, status, created_at, updated_at, sync_status) "
                           "VALUES (?, '7759999999999', 'NIU', 9, 5, 1, '2024-03-01T00:00:00.000', "
                           "'2024-03-01T00:00:00.000', 'SYNCED')",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, rare.constData(), -1, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE)
            die("rare product", c);
        sqlite3_finalize(s);
        // last_insert_rowid() belongs to the connection, so this has to run on the same handle and
        // before another insert there. Without the stock row the product would be missing from
        // warehouse 1, which the searches are limited to.
        execC(c, "INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at) "
                 "VALUES (last_insert_rowid(), 1, 4, '2024-03-01T00:00:00.000')");
    }

    if (qEnvironmentVariableIsSet("POS_BENCH_SAVE_FILE"))
        QFile::copy(DatabaseHelper::databasePath(),
                    qEnvironmentVariable("POS_BENCH_SAVE_FILE") + QStringLiteral("-%1.db").arg(products));

    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    // Each seeded product has stock in two warehouses; the filter keeps the rows of the first,
    // like the plain scan.
    const QVariantMap filters{{QStringLiteral("warehouse_id"), 1}};
    const QStringList columns{QStringLiteral("description"), QStringLiteral("internal_id"),
                              QStringLiteral("barcode")};

    for (const Word &word : words) {
        for (const int pageSize : {50, 10}) {
            // The same products and count as the plain scan, for ASCII words.
            const QList<Item> first = items.getPaginatedItems(pageSize, 1, filters, QStringLiteral("created_at DESC"),
                                                              columns, word.text);
            // The page and the total from this untimed call are checked in full and then serve as
            // the reference for the timed runs.
            const qint64 total = items.getTotalCount(filters, columns, word.text);
            // SQLite's LIKE folds ASCII letters alone: a search for "costeño" would miss the
            // stored "COSTEÑO". A word with such a letter is therefore checked against the known
            // product instead of the scan.
            bool ascii = true;
            for (const QChar ch : word.text)
                ascii = ascii && ch.unicode() < 0x80;
            if (word.text.isEmpty()) {
                // No search: nothing to compare with.
            } else if (ascii) {
                const auto [ids, plainTotal] = plainPage(c, columns, word.text, pageSize);
                std::vector<qint64> got;
                for (const Item &item : first)
                    got.push_back(item.id.value_or(0));
                // The ids are compared in order, so a page with the right products in another
                // order fails too.
                if (got != ids || total != plainTotal) {
                    std::fprintf(stderr, "the page for \"%s\" differs from the plain scan (%lld vs %lld)\n",
                                 qPrintable(word.text), total, plainTotal);
                    std::exit(1);
                }
            } else if (total != 1) {
                std::fprintf(stderr, "\"%s\" should find the one product stored as %s, found %lld\n",
                             qPrintable(word.text), qPrintable(kRareProduct), total);
                std::exit(1);
            }

            std::vector<double> us, cpu;
            // Three rounds to warm up, which are not recorded.
            for (int i = 0; i < runs + 3; ++i) {
                // A store of its own each time: nothing it remembers of the
                // run before (the count of the same search) is reused.
                ItemLocalDataSource fresh(DatabaseHelper::instance(), logger);
                // The clocks start after the store object has been built, and both stop before the
                // check, so neither is part of the figure.
                const double c0 = cpuUs();
                const auto t = Clock::now();
                const QList<Item> page = fresh.getPaginatedItems(pageSize, 1, filters,
                                                                 QStringLiteral("created_at DESC"), columns, word.text);
                const qint64 count = fresh.getTotalCount(filters, columns, word.text);
                const double elapsed = elapsedUs(t);
                const double spent = cpuUs() - c0;
                // A cheap test on each run: the sizes suffice, since the content was compared
                // above.
                if (count != total || page.size() != first.size()) {
                    std::fprintf(stderr, "page check failed\n");
                    std::exit(1);
                }
                if (i >= 3) {
                    us.push_back(elapsed);
                    cpu.push_back(spent);
                }
            }
            out.push_back({word.kind, word.text, pageSize, products, median(us), percentile(us, 0.9), total,
                           median(cpu)});
        }
    }
    sqlite3_close(c);
    DatabaseHelper::deleteDatabase();
}

// ---- 3. the sales list and one document ------------------------------------------

struct DocumentFigures {
    // The three lists time a page of 10 with its count; open times the reading of a single
    // document.
    Row listAll;
    Row listMonth;
    Row listSearch;
    Row open;
};

// A year of sales (`documents` of them, 100 a day, each with 3 lines and 2
// payments): the first is stored by the store, the others are copies of its
// rows with their own number and dates.
void benchDocuments(const std::shared_ptr<Logger> &logger, int documents, int runs, DocumentFigures &out)
{
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    QSqlDatabase db = DatabaseHelper::instance().database();
    Sql::exec(db, QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, "
                                 "updated_at, correlative, around) VALUES (1, '03', 'B001', ?, ?, 1, 1)"),
              {iso(0, 0), iso(0, 0)});
    // The first sale is stored by the store, in its cashier's open session.
    Sql::exec(db, QStringLiteral("INSERT INTO cash (user_id, date_opening, time_opening, state, created_at, "
                                 "updated_at) VALUES (7, ?, '08:00:00', 1, ?, ?)"),
              {iso(0, 0), iso(0, 0), iso(0, 0)});
    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    QList<qint64> ids;
    // Three products make the three lines per document that the later checks expect.
    for (int i = 0; i < 3; ++i) {
        Item item;
        item.description = QStringLiteral("Producto %1").arg(i);
        item.saleUnitPrice = 5.0;
        ItemWarehouse w;
        w.warehouseId = 1;
        w.stock = 1e9;
        item.itemWarehouses = {w};
        ids << items.insertItem(item);
    }
    DocumentLocalDataSource store(DatabaseHelper::instance(), logger);
    Document sale = saleOf(ids);
    sale.customer = QStringLiteral("Clientes varios");
    // Stored into an empty table, so it gets id 1; the copying statements below look for their
    // model under that id.
    store.insertItem(sale);

    // Taken from the schema, so that a new column is copied without a change here. The id is left
    // out and assigned by SQLite.
    QStringList docColumns = SchemaV1::columnsOf(QStringLiteral("documents"));
    docColumns.removeAll(QStringLiteral("id"));
    // Runs in step with docColumns: each column adds exactly one expression, or values would land
    // in the wrong column.
    QStringList copied;
    for (const QString &column : docColumns) {
        if (column == QLatin1String("number"))
            copied << QStringLiteral("n.k + 1");
        else if (column == QLatin1String("customer"))
            copied << QStringLiteral("'Cliente ' || (n.k % 500)");
        else if (column == QLatin1String("external_id"))
            copied << QStringLiteral("'ext-' || n.k");
        else if (column == QLatin1String("created_at") || column == QLatin1String("date_of_issue"))
            copied << QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01', '+' || (n.k / 100) || ' days', "
                                     "'+' || ((n.k % 100) * 300) || ' seconds')");
        else
            copied << QStringLiteral("d.") + column;
    }
    // Builds the statement that gives each copied document the children of document 1: every
    // document with an id above 1 is paired with every child row of the first. The separator ",
    // c." puts the table's alias before each column, so a and b become "c.a, c.b".
    auto childCopy = [](const QString &table) {
        QStringList columns = SchemaV1::columnsOf(table);
        columns.removeAll(QStringLiteral("id"));
        columns.removeAll(QStringLiteral("document_id"));
        return QStringLiteral("INSERT INTO %1 (document_id, %2) SELECT doc.id, c.%3 FROM documents doc, %1 c "
                              "WHERE c.document_id = 1 AND doc.id > 1")
            .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", c.")));
    };
    // The documents go in first, because the statements for lines and payments read the new ids
    // from that table.
    inTransaction(db, [&] {
        // The recursive part counts k from 1 to documents - 1; with the model document that makes
        // the full number. Both column lists are filled in by one arg call, which does not search
        // the inserted text again, so the percent signs of strftime are left alone.
        Sql::exec(db, QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                     "INSERT INTO documents (%2) SELECT %3 FROM n, documents d WHERE d.id = 1")
                          .arg(documents - 1)
                          .arg(docColumns.join(QStringLiteral(", ")), copied.join(QStringLiteral(", "))));
        Sql::exec(db, childCopy(QStringLiteral("document_items")));
        Sql::exec(db, childCopy(QStringLiteral("document_payments")));
    });
    // Gives the planner statistics of the full tables before the first timing.
    Sql::exec(db, QStringLiteral("ANALYZE"));
    const qint64 stored = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
    if (stored != documents) {
        std::fprintf(stderr, "documents seeding failed: %lld\n", stored);
        std::exit(1);
    }

    // Times page 1 with its count for one set of filters and returns a finished table row. The
    // number found goes into the label, so a filter that finds nothing, or everything, can be seen
    // there.
    auto timeList = [&](const QString &label, const QVariantMap &filters, const QStringList &columns,
                        const QString &search) {
        std::vector<double> us, cpu;
        qint64 total = -1;
        for (int i = 0; i < runs + 3; ++i) {
            const double c0 = cpuUs();
            const auto t = Clock::now();
            const QList<Document> page = store.getPaginatedItems(10, 1, filters, QString(), columns, search);
            total = store.getTotalCount(filters, columns, search);
            const double elapsed = elapsedUs(t);
            const double spent = cpuUs() - c0;
            // Each run must bring a full page whose first document has its 3 lines and 2 payments:
            // the figure includes loading them.
            if (page.size() != 10 || page.first().documentItems.size() != 3
                || page.first().documentPayments.size() != 2) {
                std::fprintf(stderr, "documents page check failed for %s\n", qPrintable(label));
                std::exit(1);
            }
            if (i >= 3) {
                us.push_back(elapsed);
                cpu.push_back(spent);
            }
        }
        return Row{label + QStringLiteral(" (%1 found)").arg(QLocale(QLocale::English).toString(total)), median(us),
                   percentile(us, 0.9), runs, median(cpu)};
    };
    const QString size = QLocale(QLocale::English).toString(documents);
    out.listAll = timeList(QStringLiteral("Sales list page of 10 + count, %1 documents").arg(size), {}, {}, {});
    // The last 30 days of sales.
    const QDate lastDay = QDate(2025, 1, 1).addDays((documents - 1) / 100);
    // 29 days back makes 30 with both ends included: 36,500 documents end on 2025-12-31, so the
    // range starts on 2025-12-02.
    const QDate firstDay = lastDay.addDays(-29);
    out.listMonth = timeList(
        QStringLiteral("Same, issued in the last 30 days"),
        {{QStringLiteral("date_of_issue"),
          QVariantMap{{QStringLiteral("start"), firstDay.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000")},
                      {QStringLiteral("end"), lastDay.toString(Qt::ISODate) + QStringLiteral("T23:59:59.999")}}}},
        {}, {});
    out.listSearch = timeList(QStringLiteral("Same, customer name search \"cliente 12\""), {},
                              {QStringLiteral("customer_name")}, QStringLiteral("cliente 12"));

    std::vector<double> us, cpu;
    // A fixed seed, so each run of the program opens the same documents in the same order.
    QRandomGenerator random(7);
    // Opening one document is short, so it gets ten times the runs: 100 page runs give 1,010
    // rounds, of which the first 10 are dropped.
    for (int i = 0; i < runs * 10 + 10; ++i) {
        // bounded(n) gives 0 to n - 1, and the ids start at 1. This counts on ids without gaps; a
        // gap would end the run at the check below.
        const qint64 id = 1 + qint64(random.bounded(documents));
        const double c0 = cpuUs();
        const auto t = Clock::now();
        const auto document = store.getDocumentWithRelationsById(id);
        const double elapsed = elapsedUs(t);
        const double spent = cpuUs() - c0;
        if (!document || document->documentItems.size() != 3 || document->documentPayments.size() != 2) {
            std::fprintf(stderr, "document %lld could not be read whole\n", id);
            std::exit(1);
        }
        if (i >= 10) {
            us.push_back(elapsed);
            cpu.push_back(spent);
        }
    }
    out.open = Row{QStringLiteral("Open one document with its lines and payments"), median(us), percentile(us, 0.9),
                   runs * 10, median(cpu)};
    // The handle has to be let go before the connection it refers to is removed.
    db = QSqlDatabase();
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
    sqlite3 *c = openC(DatabaseHelper::databasePath());
    seedCatalogue(c, catalogue);
    // This connection was needed for the seeding alone; the downloads go through the store.
    sqlite3_close(c);

    ItemLocalDataSource items(DatabaseHelper::instance(), logger);
    // Builds 100 products with consecutive remote ids, each with one sale unit and with stock and
    // a price in two warehouses.
    auto pageOf = [](qint64 firstRemoteId) {
        QList<Item> page;
        for (qint64 r = firstRemoteId; r < firstRemoteId + 100; ++r) {
            Item item;
            item.remoteId = r;
            item.description = QStringLiteral("DESCARGADO %1").arg(r);
            item.saleUnitPrice = 3.0;
            item.image = QStringLiteral("https://tienda.example/storage/items/%1.jpg").arg(r);
            ItemUnitType unit;
            // Derived from the remote id, so a unit has the same id when its product comes a
            // second time and shares it with no other product.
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
        // Each round has its own hundred: 9,000,000 to 9,000,099, then 9,000,100 onwards. The
        // seeded remote ids start at 100,001 and stay far below, so the first write of a page
        // finds none of its products stored.
        const QList<Item> page = pageOf(9000000 + 100 * i);
        auto t = Clock::now();
        items.syncRemoteItemsBatch(page);
        fresh.push_back(elapsedUs(t));
        t = Clock::now();
        // The very same page again: the two figures differ by what was in the file, not by the
        // data written.
        items.syncRemoteItemsBatch(page); // now every product is stored
        again.push_back(elapsedUs(t));
    }
    const QString size = QLocale(QLocale::English).toString(catalogue);
    // No processor time is given here, so cpu keeps its -1 and the table shows a dash. There is no
    // warm-up round either.
    out.push_back({QStringLiteral("Download page, 100 new products, %1 stored").arg(size), median(fresh),
                   percentile(fresh, 0.9), runs});
    out.push_back({QStringLiteral("Download page, 100 stored products, %1 stored").arg(size), median(again),
                   percentile(again, 0.9), runs});
    DatabaseHelper::deleteDatabase();
}

void goalLine(const QString &name, const QString &measured, const QString &bound, bool met, bool &allMet)
{
    // One missed goal turns allMet false for good; later goals that are met do not bring it back.
    allMet = allMet && met;
    std::printf("goal %s: %s (goal %s) %s\n", name.toUtf8().constData(), measured.toUtf8().constData(),
                bound.toUtf8().constData(), met ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const int saleRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    // Without a second argument the pages get a fifth of the sale runs, but at least 10: 500 gives
    // 100, and 20 gives 10. An argument of its own may go down to 1.
    const int pageRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : std::max(10, saleRuns / 5);
    // A value that is no number reads as 0 and becomes the minimum of 100.
    const int documents = qEnvironmentVariableIsSet("POS_BENCH_DOCUMENTS")
        ? std::max(100, qEnvironmentVariableIntValue("POS_BENCH_DOCUMENTS"))
        : 36500;
    // The large file's products (POS_BENCH_PRODUCTS, 50,000 by default; a
    // tenth of them for the small file of the pages' growth).
    const int products = qEnvironmentVariableIsSet("POS_BENCH_PRODUCTS")
        ? std::max(1000, qEnvironmentVariableIntValue("POS_BENCH_PRODUCTS"))
        : 50000;
    // Ten times fewer products: the goal for growth below is stated for this step. At the minimum
    // of 1,000 the small file still has 100, enough for a full page of 50 without a search.
    const int fewer = products / 10;
    const QString large = QLocale(QLocale::English).toString(products);

    QTemporaryDir root;
    AppPaths::setRoot(root.path());
    // The log lies in a folder that lasts as long as main; each benchmark points the root at a
    // folder of its own and removes it when done.
    auto logger = std::make_shared<Logger>(root.filePath(QStringLiteral("bench.log")));
    logger->setConsoleEnabled(false);

    // POS_BENCH_ONLY=pages times the products pages alone, POS_BENCH_ONLY=sale
    // the sales alone (for a profile).
    const bool onlyPages = qEnvironmentVariable("POS_BENCH_ONLY") == QLatin1String("pages");
    std::vector<Row> rows;
    if (onlyPages) {
        std::vector<PageFigures> pages;
        benchPage(logger, products, pageRuns, {{QStringLiteral("arroz"), QStringLiteral("common")},
                                            {QStringLiteral("kg"), QStringLiteral("short")}},
                  pages);
        for (const PageFigures &p : pages)
            std::printf("%s %d: %.3f ms (CPU %.3f ms)\n", qPrintable(p.word), p.pageSize, p.p50 / 1000.0,
                        p.cpu / 1000.0);
        return 0;
    }
    // POS_BENCH_ONLY=sale times the sales alone (for a profile).
    if (qEnvironmentVariable("POS_BENCH_ONLY") == QLatin1String("sale")) {
        benchSale(logger, saleRuns, rows);
        benchSale(logger, saleRuns, rows, products);
        for (const Row &r : rows)
            printRow(r);
        // Relies on the order in which benchSale adds its rows: sale, floor, then the same for the
        // large file.
        std::printf("sale / commit floor: %.2f (20 products), %.2f (%s products)\n", rows[0].median / rows[1].median,
                    rows[2].median / rows[3].median, qPrintable(large));
        return 0;
    }
    // These two calls have to come first and in this order, as the ratios below are taken from
    // rows[0] to rows[3].
    benchSale(logger, saleRuns, rows);
    benchSale(logger, saleRuns, rows, products);

    // On 50,000 products "arroz" finds the 5,000 seeded ones and the rare one, 5,001 in all, and
    // "extra 12" finds 111: 120, 1200 to 1290 and 12000 to 12990 in tens. The empty word shows the
    // list without a search; it appears in the table but has no goal.
    const QList<Word> words{{QStringLiteral("Costeño"), QStringLiteral("rare")},
                            {QStringLiteral("arroz"), QStringLiteral("common")},
                            {QStringLiteral("extra 12"), QStringLiteral("common")},
                            {QStringLiteral("a"), QStringLiteral("short")},
                            {QStringLiteral("kg"), QStringLiteral("short")},
                            {QString(), QStringLiteral("no search")}};
    std::vector<PageFigures> pages;
    benchPage(logger, fewer, pageRuns, words, pages);
    benchPage(logger, products, pageRuns, words, pages);

    DocumentFigures docs;
    benchDocuments(logger, documents, pageRuns, docs);

    // Held to 10 rounds, as each adds 100 products to the file and the figure is for reference.
    // Its rows come after the four of the sales.
    benchDownload(logger, products, std::min(pageRuns, 10), rows);
    AppPaths::resetRoot();

    std::printf("SQLite %s\n\n", sqlite3_libversion());
    std::printf("| %-62s | %10s | %10s | %10s | %5s |\n", "measure", "median ms", "p90 ms", "CPU ms", "runs");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(12, '-').c_str(), std::string(7, '-').c_str());
    for (const Row &r : rows)
        printRow(r);
    for (const Row &r : {docs.listAll, docs.listMonth, docs.listSearch, docs.open})
        printRow(r);

    std::printf("\n| %-10s | %-10s | %4s | %8s | %8s | %8s | %8s | %6s |\n", "word", "kind", "page", "products",
                "p50 ms", "p90 ms", "CPU ms", "found");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(12, '-').c_str(), std::string(12, '-').c_str(),
                std::string(6, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(8, '-').c_str());
    for (const PageFigures &p : pages) {
        // The empty word would leave a blank cell, so it gets a name; the others are shown in
        // quotes.
        const QString word = p.word.isEmpty() ? QStringLiteral("(none)") : QLatin1Char('"') + p.word + QLatin1Char('"');
        // printf pads by bytes, and "ñ" takes two in UTF-8, which would shift the column. The
        // blanks are therefore counted from the characters: "Costeño" with its quotes has 9, so
        // one blank follows. The max keeps a longer word from giving a negative width.
        std::printf("| %s%*s | %-10s | %4d | %8d | %8.3f | %8.3f | %8.3f | %6lld |\n", word.toUtf8().constData(),
                    int(std::max<qsizetype>(0, 10 - word.size())), "", p.kind.toUtf8().constData(), p.pageSize,
                    p.products, p.p50 / 1000.0, p.p90 / 1000.0, p.cpu / 1000.0, p.total);
    }

    // The worst median over both page sizes and every word of a kind, on
    // the 50,000-product file; the growth compares the common words'.
    auto worst = [&](const QString &kind, int products, bool processor = false) {
        // Starts at 0, so a kind or a file size that is not in the list gives 0. The result is in
        // milliseconds.
        double w = 0;
        for (const PageFigures &p : pages) {
            if (p.kind == kind && p.products == products)
                w = std::max(w, processor ? p.cpu : p.p50);
        }
        return w / 1000.0;
    };
    std::printf("\n");
    bool allMet = true;
    // Wall-clock medians decide; the processor time of the same runs is
    // given beside them (the two part when other programs load the machine).
    auto ms = [](double wall, double cpu) {
        return QString::number(wall, 'f', 3) + QStringLiteral(" ms (CPU ") + QString::number(cpu, 'f', 3)
            + QStringLiteral(" ms)");
    };
    // Dividing by the floor takes most of the disk's own speed out of the figure: a sale of 6 ms
    // over a commit of 3 ms is 2.0 and meets the goal, on a fast disk as on a slow one.
    const double smallRatio = rows[0].median / rows[1].median;
    const double largeRatio = rows[2].median / rows[3].median;
    goalLine(QStringLiteral("sale / commit floor, 20 products"), QString::number(smallRatio, 'f', 2),
             QStringLiteral("<= 2.5"), smallRatio <= 2.5, allMet);
    goalLine(QStringLiteral("sale / commit floor, %1 products").arg(large), QString::number(largeRatio, 'f', 2),
             QStringLiteral("<= 2.5"), largeRatio <= 2.5, allMet);
    // The same texts as in the word list above; worst compares them as strings.
    const QString rare = QStringLiteral("rare"), common = QStringLiteral("common"), shortWord = QStringLiteral("short");
    goalLine(QStringLiteral("items page + count p50, rare word, %1").arg(large),
             ms(worst(rare, products), worst(rare, products, true)), QStringLiteral("< 5 ms"), worst(rare, products) < 5.0,
             allMet);
    goalLine(QStringLiteral("items page + count p50, word in one product of ten, %1").arg(large),
             ms(worst(common, products), worst(common, products, true)), QStringLiteral("< 16 ms"),
             worst(common, products) < 16.0, allMet);
    goalLine(QStringLiteral("items page + count p50, 1 or 2 letters, %1").arg(large),
             ms(worst(shortWord, products), worst(shortWord, products, true)), QStringLiteral("< 50 ms"),
             worst(shortWord, products) < 50.0, allMet);
    // Ten times the products: a search whose cost rises in step with the file gives 10, so the
    // goal is missed by anything that grows faster. 8 ms after 1 ms gives 8 and is met.
    const double growth = worst(common, products) / worst(common, fewer);
    goalLine(QStringLiteral("items page growth %1 -> %2 (common words)")
                 .arg(QLocale(QLocale::English).toString(fewer), large), QString::number(growth, 'f', 2),
             QStringLiteral("<= 10"), growth <= 10.0, allMet);
    // The slower of the whole list and the last 30 days decides. The search by customer name is in
    // the table but not in this goal.
    const double listWorst = std::max(docs.listAll.median, docs.listMonth.median) / 1000.0;
    const double listWorstCpu = std::max(docs.listAll.cpu, docs.listMonth.cpu) / 1000.0;
    goalLine(QStringLiteral("sales list page + count p50, %1 documents").arg(QLocale(QLocale::English).toString(documents)),
             ms(listWorst, listWorstCpu), QStringLiteral("< 20 ms"), listWorst < 20.0, allMet);
    goalLine(QStringLiteral("open one document p50"), ms(docs.open.median / 1000.0, docs.open.cpu / 1000.0),
             QStringLiteral("< 1 ms"), docs.open.median / 1000.0 < 1.0, allMet);
    return 0;
}
