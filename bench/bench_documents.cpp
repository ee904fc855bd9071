// The documents list with 36,500 sales documents (a year of 100 a day, each
// with one line and one payment) in a real master.db, timed through the
// documents screen's controller (DocumentsController) as the screen drives
// it, up to the rows the view reads (DocumentsController::rows):
//
//  1. First page: a reload of page 1 (the refresh button, "Buscar").
//  2. Chosen page: a page picked in the page selector (changePage), spread
//     over the whole list.
//  3. First page with filters: electronic mode, one customer and a month.
//
// Beside them, the floor: the repository's "documents" page read straight
// from the store (DocumentRepository::refreshForDocuments and its stream).
// The load-more pause of the phone list (300 ms) is not part of any figure.
// Goal: the first page and a chosen page under 100 ms at the 95th
// percentile (Release build).
//
//   bench_documents [runs] [documents]
//
// Everything lives in a temporary folder; no network is used.

#include "bench_catalogue.h"

#include "ui/documents/documents_controller.h"

#include "core/process_memory.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "remote/credential_store.h"
#include "remote/document_repository.h"
#include "shell/dependency_injection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace BenchCatalogue;

namespace {

using Clock = std::chrono::steady_clock;

double elapsedMs(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double percentile(std::vector<double> v, double p)
{
    // v is a copy, so the caller's runs keep their order. It must hold at least one value. With
    // 200 runs, p = 0.95 takes index 190, the 191st smallest; p = 1.0 would give index 200 and is
    // held to 199, the maximum.
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One line of the result table with its raw times in milliseconds. An empty goalName means that
// the figure is printed without a verdict.
struct Row {
    QString label;
    QString goalName;
    std::vector<double> ms;
};

bool waitUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    QElapsedTimer limit;
    limit.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. The time limit is looked at between slices of event handling of about 5 ms; a single
    // long handler can therefore overrun it.
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// 100 documents a day for `count / 100` days before 2026-01-01: types 03,
// 01 and 80 in turn, customers 1..50, one line and one payment each.
void seedDocuments(sqlite3 *c, int count)
{
    execC(c, "BEGIN");
    // OR IGNORE leaves rows alone that the store may have put into these lookup tables when it
    // created the file.
    execC(c, "INSERT OR IGNORE INTO state_types (id, description) VALUES ('01','Registrado'),('05','Aceptado'),"
             "('11','Anulado')");
    execC(c, "INSERT OR IGNORE INTO cat_document_types (id, description, created_at) VALUES "
             "('01','FACTURA ELECTRÓNICA','2025-01-01'),('03','BOLETA DE VENTA ELECTRÓNICA','2025-01-01'),"
             "('80','NOTA DE VENTA','2025-01-01')");
    sqlite3_stmt *document = nullptr;
    sqlite3_stmt *line = nullptr;
    sqlite3_stmt *payment = nullptr;
    if (sqlite3_prepare_v2(c,
                           "INSERT INTO documents (id, user_id, establishment_id, state_type_id, document_type_id, "
                           "series, number, date_of_issue, time_of_issue, customer_id, customer, currency_type_id, "
                           "payment_method_type_id, total_taxed, total_igv, total, sync_status, "
                           "created_at, updated_at) VALUES (?, 1, 1, ?, ?, ?, ?, ?, '10:00:00', ?, ?, 'PEN', 1, "
                           "?, ?, ?, 'SYNCED', ?, ?)",
                           -1, &document, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(c,
                              "INSERT INTO document_items (document_id, item_id, item, quantity, unit_value, "
                              "affectation_igv_type_id, unit_price, total) VALUES (?, 1, "
                              "'{\"description\":\"Gaseosa Cola 500ml\"}', 2, 5, '10', ?, ?)",
                              -1, &line, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(c,
                              "INSERT INTO document_payments (document_id, date_of_payment, payment_method_type_id, "
                              "payment) VALUES (?, ?, '01', ?)",
                              -1, &payment, nullptr)
            != SQLITE_OK)
        die("prepare", c);
    // The two arrays go together by index, n % 3: document 1 is an "01" of F001, document 2 an
    // "80" of NV01 and document 3 an "03" of B001. They are static, so their text can be bound
    // with SQLITE_STATIC, without a copy.
    static const char *types[] = {"03", "01", "80"};
    static const char *series[] = {"B001", "F001", "NV01"};
    for (int n = 1; n <= count; ++n) {
        const int kind = n % 3;
        const int day = (n - 1) / 100;
        // With 36,500 documents, number 1 falls 365 days before 2026-01-01, at 2025-01-01 00:00
        // UTC, and number 36,500 at 2025-12-31 08:15: the hundred of a day are five minutes apart.
        // Dates rise with n, which benchController relies on when it works out the number that
        // heads a page.
        const QByteArray when =
            DateTime::fromMillisecondsSinceEpoch(1767225600000LL - qint64(count / 100 - day) * 86400000LL
                                                 + qint64((n - 1) % 100) * 300000LL)
                .toIsoString()
                .toUtf8();
        // The same 1 + n % 50 is bound below as customer_id, so name and id agree. With 100
        // documents a day each customer has two of them on each full day.
        const QByteArray customer = QStringLiteral("Cliente %1").arg(1 + n % 50).toUtf8();
        const double total = 5.0 + (n % 97);
        sqlite3_bind_int(document, 1, n);
        // Each tenth document is "01", the other nine "05".
        sqlite3_bind_text(document, 2, n % 10 ? "05" : "01", -1, SQLITE_STATIC);
        sqlite3_bind_text(document, 3, types[kind], -1, SQLITE_STATIC);
        sqlite3_bind_text(document, 4, series[kind], -1, SQLITE_STATIC);
        // The number runs on across the three series, so it is unique in the whole list and can
        // identify a row.
        sqlite3_bind_int(document, 5, n);
        sqlite3_bind_text(document, 6, when.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(document, 7, 1 + n % 50);
        sqlite3_bind_text(document, 8, customer.constData(), -1, SQLITE_TRANSIENT);
        // The total includes 18 % tax: 59 splits into 50 taxed and 9 of tax.
        sqlite3_bind_double(document, 9, total / 1.18);
        sqlite3_bind_double(document, 10, total - total / 1.18);
        sqlite3_bind_double(document, 11, total);
        sqlite3_bind_text(document, 12, when.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(document, 13, when.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(document) != SQLITE_DONE)
            die("document", c);
        // A statement that has been stepped must be reset before new values can be bound to it in
        // the next round.
        sqlite3_reset(document);
        sqlite3_bind_int(line, 1, n);
        // The quantity is fixed at 2 in the SQL, so half the total is the unit price.
        sqlite3_bind_double(line, 2, total / 2);
        sqlite3_bind_double(line, 3, total);
        if (sqlite3_step(line) != SQLITE_DONE)
            die("line", c);
        sqlite3_reset(line);
        sqlite3_bind_int(payment, 1, n);
        sqlite3_bind_text(payment, 2, when.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(payment, 3, total);
        if (sqlite3_step(payment) != SQLITE_DONE)
            die("payment", c);
        sqlite3_reset(payment);
    }
    sqlite3_finalize(document);
    sqlite3_finalize(line);
    sqlite3_finalize(payment);
    execC(c, "COMMIT");
}

void printRows(const std::vector<Row> &rows)
{
    std::printf("| %-62s | %8s | %8s | %8s | %5s |\n", "measure", "p50 ms", "p95 ms", "max ms", "runs");
    // 64 dashes: the 62 characters of the label column and the blank on either side.
    std::printf("|%s|---------:|---------:|---------:|------:|\n", QByteArray(64, '-').constData());
    for (const Row &r : rows) {
        // percentile needs at least one value, so a row without runs is left out here and among
        // the goals.
        if (r.ms.empty())
            continue;
        std::printf("| %-62s | %8.3f | %8.3f | %8.3f | %5d |\n", r.label.toUtf8().constData(), percentile(r.ms, 0.5),
                    percentile(r.ms, 0.95), percentile(r.ms, 1.0), int(r.ms.size()));
    }
    std::printf("\n");
    for (const Row &r : rows) {
        if (r.goalName.isEmpty() || r.ms.empty())
            continue;
        const double p95 = percentile(r.ms, 0.95);
        // The verdict uses the unrounded figure: 99.96 ms prints as 100.0 and is still met.
        std::printf("goal %s: %.1f ms p95 (goal 100 ms) %s\n", r.goalName.toUtf8().constData(), p95,
                    p95 < 100.0 ? "met" : "missed");
    }
}

// ---- the floor: the repository's "documents" page ------------------------------

void benchRepository(int runs, std::vector<Row> &rows)
{
    auto repository = Container::find<DocumentRepository>();
    auto stream = repository->documentsStreamForDocument();
    // -1 stands for "nothing delivered", and also for an event that carries no page.
    int delivered = -1;
    // The listener writes to a local of this function, so it has to be cancelled before the
    // function returns.
    const int listener = stream->listen([&delivered](const PageEvent<Document> &event) {
        delivered = event.page ? int(event.page->data.size()) : -1;
    });
    repository->clearDocumentContext();
    repository->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("date_of_issue"),
                                    DocumentRepository::DocumentsContext);
    repository->setFilterForContext(QStringLiteral("orderDir"), QStringLiteral("DESC"),
                                    DocumentRepository::DocumentsContext);
    Row first{QStringLiteral("Floor: store page 1 (repository, 10 per page)"), QString(), {}};
    // Five rounds more than asked for: the first five warm the caches and are not recorded.
    for (int i = 0; i < runs + 5; ++i) {
        delivered = -1;
        const auto t = Clock::now();
        // waitFor runs an event loop until the coroutine has finished, so the time covers the
        // whole refresh. The page must have reached the listener by then, or the check below ends
        // the run.
        QCoro::waitFor(repository->refreshForDocuments(1, DocumentsController::pageSize));
        const double ms = elapsedMs(t);
        // Checked after the clock was read, so that the test costs the figure nothing.
        if (delivered != DocumentsController::pageSize) {
            std::fprintf(stderr, "the store's page 1 held %d documents\n", delivered);
            std::exit(1);
        }
        if (i >= 5)
            first.ms.push_back(ms);
    }
    stream->cancel(listener);
    rows.push_back(first);
}

// ---- the documents screen's controller ----------------------------------------

void benchController(int runs, int count, std::vector<Row> &rows)
{
    using namespace std::chrono_literals;
    // Set before the controller is constructed, so that it starts with these zero timings and its
    // figures are not made up of pauses.
    DocumentsController::setDefaultTimings({0ms, 0ms, 0ms});
    DocumentsController controller;
    controller.onInit();
    // The page count and the total are read only after the first load has ended.
    if (!waitUntil([&] { return !controller.isLoading(); })) {
        std::fprintf(stderr, "the first page never arrived\n");
        std::exit(1);
    }
    const int pages = controller.totalPages();
    // Each seeded document has to be in the list: the numbers expected at the head of a page are
    // counted down from this total.
    if (controller.totalCount() != count) {
        std::fprintf(stderr, "the list counts %d documents of %d\n", controller.totalCount(), count);
        std::exit(1);
    }

    Row first{QStringLiteral("Page 1 reloaded -> rows for the view (refresh, \"Buscar\")"), QStringLiteral("first page"), {}};
    Row chosen{QStringLiteral("Page chosen in the page selector -> rows for the view"), QStringLiteral("chosen page"), {}};
    Row filtered{QStringLiteral("Electronic mode, one customer, one month -> rows (no goal)"), QString(), {}};
    QVariantList shown;
    for (int i = 0; i < runs + 5; ++i) {
        // Page 1 again, from a page elsewhere so that the reload shows new rows.
        int deliveries = 0;
        // Only signals sent while the controller stands on page 1 count. The round before left it
        // on a chosen page, so a late signal for that page does not pass for the reload.
        auto connection = QObject::connect(&controller, &DocumentsController::documentsChanged,
                                           [&] { deliveries += controller.currentPage() == 1 ? 1 : 0; });
        auto t = Clock::now();
        controller.filters()->applyFilters();
        bool ok = waitUntil([&] { return deliveries > 0 && controller.rowCount() == DocumentsController::pageSize; });
        // Building the rows for the view belongs to the measured time, so it comes before the
        // clock is read.
        shown = controller.rows();
        const double f = elapsedMs(t);
        // The lambda refers to deliveries, which lives for one round, so the connection must not
        // outlast it.
        QObject::disconnect(connection);

        // A page of the selector, spread over the list.
        const int page = 2 + int((qint64(i) * 7919) % (pages - 1));
        // The list is newest first and numbers rise with the date. With 36,500 documents there are
        // 3,650 pages of 10: round 1 takes page 2 + 7919 % 3649 = 623, which starts at 36,500 -
        // 6,220 = 30,280.
        const qint64 expectedFirst = count - qint64(page - 1) * DocumentsController::pageSize;
        t = Clock::now();
        controller.changePage(page);
        // The page number alone would not show that the rows have changed too; the number of the
        // first document does.
        ok = ok && waitUntil([&] {
            return controller.currentPage() == page && !controller.documents().isEmpty()
                && controller.documents().first().number == expectedFirst;
        });
        shown = controller.rows();
        const double c = elapsedMs(t);
        if (!ok || shown.size() != DocumentsController::pageSize) {
            std::fprintf(stderr, "run %d: page %d did not arrive as expected\n", i, page);
            std::exit(1);
        }
        if (i >= 5) {
            first.ms.push_back(f);
            chosen.ms.push_back(c);
        }
    }

    controller.setMode(QStringLiteral("electronic"));
    // The reload that the change of mode starts has to land before the timed rounds, or its
    // signals could be counted in the first of them. A total below the full count shows that it
    // has.
    waitUntil([&] { return controller.totalCount() < count; });
    // The months that hold documents: all of 2025 for a year of them, the
    // last of them for fewer.
    const QDate firstDay = QDate(2026, 1, 1).addDays(-(count / 100));
    // Months from the first document's month to December 2025, both included. 36,500 documents
    // start on 2025-01-01: 0 * 12 + 13 - 1 = 12. 1,000 documents start on 2025-12-22: 13 - 12 = 1.
    const int months = std::max(1, (2025 - firstDay.year()) * 12 + 13 - firstDay.month());
    for (int i = 0; i < runs + 5; ++i) {
        Person customer;
        // Goes through the seeded customers, 1 to 50, so the filter has documents to find.
        customer.id = 1 + i % 50;
        customer.name = QStringLiteral("Cliente");
        controller.filters()->setSelectedCustomer(customer);
        // With 12 months, round 0 asks for January 2025, round 11 for December and round 12 for
        // January again.
        const QDate month = QDate(2025, 12, 1).addMonths(-(months - 1) + i % months);
        controller.filters()->setStartDate(QDateTime(month, QTime(0, 0)));
        // The day before the first of the next month is the last day of this one, whatever its
        // length.
        controller.filters()->setEndDate(QDateTime(month.addMonths(1).addDays(-1), QTime(0, 0)));
        int deliveries = 0;
        auto connection = QObject::connect(&controller, &DocumentsController::documentsChanged, [&] { ++deliveries; });
        const auto t = Clock::now();
        controller.filters()->applyFilters();
        // One signal is not enough: the wait ends after at least two, with a first row that
        // belongs to the customer asked for.
        const bool ok = waitUntil([&] {
            return deliveries > 1 && !controller.documents().isEmpty()
                && controller.documents().first().customerId == customer.id.value_or(0);
        });
        shown = controller.rows();
        const double ms = elapsedMs(t);
        QObject::disconnect(connection);
        if (!ok) {
            std::fprintf(stderr, "run %d: the filtered page did not arrive\n", i);
            std::exit(1);
        }
        if (i >= 5)
            filtered.ms.push_back(ms);
    }
    // The controller is closed while it is still whole, before it leaves scope.
    controller.onClose();
    rows.push_back(first);
    rows.push_back(chosen);
    rows.push_back(filtered);
}

} // namespace

int main(int argc, char *argv[])
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    // Qt reads the platform when QApplication is constructed, so the variable has to be set before
    // that. One set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // atoi gives 0 for text that is no number, which becomes 1 run here and 1,000 documents below.
    // That minimum also leaves benchController more than one page to choose from.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int count = argc > 2 ? std::max(1000, atoi(argv[2])) : 36500;

    QTemporaryDir dir;
    // Comes before the logger, the settings and the database are touched, so that their files land
    // in the temporary folder.
    AppPaths::setRoot(dir.path());
    Logger::shared()->setConsoleEnabled(false);
    // Credentials stay in memory for the life of the process.
    CredentialStore::setShared(std::make_shared<CredentialStore>(std::make_shared<InMemoryCredentialBackend>()));
    auto settings = InstallationSettings::instance();
    settings->setBackofficeUrlTemplate(QStringLiteral("http://127.0.0.1:9/"));
    settings->setBackofficeHost(QStringLiteral("127.0.0.1"));
    auto preferences = Preferences::instance();
    preferences->setInt(QStringLiteral("selectedMode"), 0);
    preferences->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
    // The same establishment as in the seeded documents.
    preferences->setInt(QStringLiteral("establishmentId"), 1);

    {
        QElapsedTimer seeding;
        seeding.start();
        // Creates the file with its tables; openC below can open an existing file but not make
        // one.
        DatabaseHelper::instance().database();
        sqlite3 *c = openC(DatabaseHelper::databasePath());
        seedDocuments(c, count);
        // Closing works because seedDocuments has finalized its statements; the seeding connection
        // is gone before the application's objects are built.
        sqlite3_close(c);
        std::printf("%s documents written in %.1f s\n\n", qPrintable(QLocale(QLocale::English).toString(count)),
                    seeding.elapsed() / 1000.0);
    }
    QCoro::waitFor(DependencyInjection::init());

    std::vector<Row> rows;
    benchRepository(runs, rows);
    benchController(runs, count, rows);
    printRows(rows);

    // The container lets go of its objects first, then the database they work on is closed, and
    // the root is given back last.
    Container::reset();
    DatabaseHelper::instance().closeDatabase();
    AppPaths::resetRoot();
    return 0;
}
