// The sale screen's catalogue with 50,000 products in a real master.db, timed
// through the sale screen's controller (PosController) as the screen drives
// it:
//
//  1. Scan: a scanned code handed to the sale screen until the filtered page
//     (the one product with that barcode) is delivered to `filteredItems`.
//  2. Enter: Enter on the scanned product until its line is in the cart's
//     line model.
//  3. Search: a search word, from the end of the 500 ms debounce (injected as
//     0) to the first page of 50 delivered.
//
// Beside each, the floor: the item repository's "pos" page for the same
// query, read straight from the store (ItemRepository::refreshForPos and its
// stream), which is the work the controller cannot avoid. Goals at the 95th
// percentile (Release build): the scan and Enter under 50 ms, the search
// word under 40 ms.
//
//   bench_pos_catalogue [runs] [products]
//
// Everything lives in a temporary folder; no network is used (the back
// office's address points at a closed loopback port and nothing is pulled).

#include "bench_catalogue.h"

#include "ui/pos/pos_controller.h"
#include "ui/pos/pos_models.h"

#include "core/process_memory.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/database_helper.h"
#include "remote/credential_store.h"
#include "remote/item_repository.h"
#include "shell/dependency_injection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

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
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Row {
    QString label;
    std::vector<double> ms;
    bool hasGoal = false;
    double boundMs = 50.0; // the goal: p95 under this
};

void printRows(const std::vector<Row> &rows)
{
    std::printf("| %-64s | %8s | %8s | %8s | %5s |\n", "measure", "p50 ms", "p95 ms", "max ms", "runs");
    std::printf("|%s|---------:|---------:|---------:|------:|\n", QByteArray(66, '-').constData());
    for (const Row &r : rows) {
        if (r.ms.empty())
            continue;
        std::printf("| %-64s | %8.3f | %8.3f | %8.3f | %5d |\n", r.label.toUtf8().constData(), percentile(r.ms, 0.5),
                    percentile(r.ms, 0.95), percentile(r.ms, 1.0), int(r.ms.size()));
    }
    // One line per goal: "goal <name>: <measured> (goal <bound>) met|missed".
    std::printf("\n");
    for (const Row &r : rows) {
        if (!r.hasGoal || r.ms.empty())
            continue;
        const double p95 = percentile(r.ms, 0.95);
        std::printf("goal %s: %.1f ms p95 (goal < %.0f ms) %s\n", r.label.toUtf8().constData(), p95, r.boundMs,
                    p95 < r.boundMs ? "met" : "missed");
    }
}

// The products a run asks for: spread over the whole file, so that no run is
// served by the page cache of the one before more than any other.
int productOf(int run, int products)
{
    return 1 + int((qint64(run) * 7919) % products);
}

// ---- the floor: the repository's "pos" page -----------------------------------

void benchRepository(int runs, int products, std::vector<Row> &rows)
{
    auto repository = Container::find<ItemRepository>();
    auto stream = repository->itemsStreamForPos();
    int delivered = -1;
    const int listener = stream->listen([&delivered](const PageEvent<Item> &event) {
        delivered = event.page ? int(event.page->data.size()) : -1;
    });

    Row scan{QStringLiteral("Floor: store page for a barcode (repository, 50 per page)"), {}};
    Row search{QStringLiteral("Floor: store page for a word (repository, 50 per page)"), {}};
    repository->clearFiltersForPos();
    repository->setFilterForPos(QStringLiteral("warehouse_id"), 1);
    for (int i = 0; i < runs + 5; ++i) {
        const QString code = barcodeOf(productOf(i, products));
        delivered = -1;
        auto t = Clock::now();
        QCoro::waitFor(repository->refreshForPos(1, 50, code));
        const double s = elapsedMs(t);
        if (delivered < 1) {
            std::fprintf(stderr, "no page for barcode %s\n", qPrintable(code));
            std::exit(1);
        }
        delivered = -1;
        t = Clock::now();
        QCoro::waitFor(repository->refreshForPos(1, 50, QStringLiteral("arroz")));
        const double w = elapsedMs(t);
        if (delivered != 50) {
            std::fprintf(stderr, "the word page held %d products\n", delivered);
            std::exit(1);
        }
        if (i >= 5) {
            scan.ms.push_back(s);
            search.ms.push_back(w);
        }
    }
    stream->cancel(listener);
    repository->clearPosContext();
    rows.push_back(scan);
    rows.push_back(search);
}

// Turns the event loop until `done` holds; false after `limitMs`.
bool waitUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// ---- the sale screen's controller ------------------------------------------------

void benchController(int runs, int products, std::vector<Row> &rows)
{
    using namespace std::chrono_literals;
    PosController::Timings timings;
    timings.searchDebounce = 0ms;
    timings.favoriteSearchDebounce = 0ms;
    timings.cashCheckTimeout = 200ms;
    timings.loadMoreCategoriesDelay = 0ms;
    PosController::setDefaultTimings(timings);
    auto pos = std::make_shared<PosController>();
    Container::put<PosController>(pos);
    QCoro::waitFor(pos->onInit());
    pos->catalogue()->setCurrentTabIndex(pos->settings()->productsTabIndex());
    waitUntil([&] { return !pos->catalogue()->isLoadingItems(); });

    Row scan{QStringLiteral("Scanned code handed to the sale screen -> filtered page"), {}, true};
    Row enter{QStringLiteral("Enter on the scanned product -> line in the cart model"), {}, true};
    Row search{QStringLiteral("Search word after the debounce -> first page of 50"), {}, true, 40.0};
    PosItemListModel *shown = pos->catalogue()->filteredItems();
    CartLinesModel *lines = pos->lines()->cartItems();

    for (int i = 0; i < runs + 5; ++i) {
        const QString code = barcodeOf(productOf(i, products));
        auto t = Clock::now();
        QCoro::waitFor(pos->catalogue()->applyScannedCode(code));
        const bool found = waitUntil([&] {
            return shown->rowCount() == 1 && shown->get(0).value(QStringLiteral("barcode")).toString() == code;
        });
        const double s = elapsedMs(t);
        if (!found) {
            std::fprintf(stderr, "the sale screen did not show the product of barcode %s\n", qPrintable(code));
            return;
        }

        // Lines stay few, as in a sale.
        if (lines->rowCount() >= 20) {
            while (lines->rowCount() > 0)
                pos->lines()->removeFromCart(lines->get(0).value(QStringLiteral("id")).toString());
        }
        const int before = lines->rowCount();
        t = Clock::now();
        pos->itemPicker()->quickAddToCartFromTable(shown->get(0).value(QStringLiteral("itemId")).toLongLong());
        // The product's own price and its unit are both offered: the first.
        const bool added = waitUntil([&] {
            if (pos->unitChooser()->isOpen())
                pos->unitChooser()->chooseUnit(0);
            return lines->rowCount() == before + 1;
        });
        const double e = elapsedMs(t);
        if (!added) {
            std::fprintf(stderr, "Enter on barcode %s added no line\n", qPrintable(code));
            return;
        }
        if (i >= 5) {
            scan.ms.push_back(s);
            enter.ms.push_back(e);
        }
    }

    // Each run changes the word, so every run is a new search; each word
    // matches far more than one page.
    const QStringList words{QStringLiteral("arroz"), QStringLiteral("producto"), QStringLiteral("extra"),
                            QStringLiteral("kg")};
    // Emptying the field leaves the barcode mode once its debounce has run.
    pos->catalogue()->setSearchQuery(QString());
    waitUntil([&] { return !pos->catalogue()->isBarcodeSearch() && !pos->catalogue()->isLoadingItems(); });
    for (int i = 0; i < runs + 5; ++i) {
        const QString word = words.at(i % words.size());
        // A page counts once it is delivered, as new rows (a reset), in place
        // when the same products come back in the same order, or, when they
        // come back unchanged and nothing on screen moves, as the page shown.
        int pages = 0;
        const auto reset = QObject::connect(shown, &QAbstractItemModel::modelReset, [&pages] { ++pages; });
        const auto inPlace = QObject::connect(shown, &QAbstractItemModel::dataChanged, [&pages] { ++pages; });
        const auto page = QObject::connect(pos->catalogue(), &PosCatalogue::itemsPageShown, [&pages] { ++pages; });
        const auto t = Clock::now();
        pos->catalogue()->setSearchQuery(word);
        const bool delivered = waitUntil([&] {
            return pages > 0 && shown->rowCount() == PosCatalogue::ItemsPageSize
                && shown->get(0).value(QStringLiteral("description")).toString().contains(word, Qt::CaseInsensitive);
        });
        const double w = elapsedMs(t);
        QObject::disconnect(reset);
        QObject::disconnect(inPlace);
        QObject::disconnect(page);
        if (!delivered) {
            std::fprintf(stderr, "no first page of 50 for \"%s\" (pages %d, rows %d, first \"%s\", barcode mode %d, tab %d)\n",
                         qPrintable(word), pages, int(shown->rowCount()),
                         qPrintable(shown->rowCount() ? shown->get(0).value(QStringLiteral("description")).toString() : QString()),
                         int(pos->catalogue()->isBarcodeSearch()), pos->catalogue()->currentTabIndex());
            return;
        }
        if (i >= 5)
            search.ms.push_back(w);
    }
    rows.push_back(scan);
    rows.push_back(enter);
    rows.push_back(search);
    pos->onClose();
    Container::remove<PosController>();
}

} // namespace

int main(int argc, char *argv[])
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int products = argc > 2 ? std::max(1000, atoi(argv[2])) : 50000;

    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    Logger::shared()->setConsoleEnabled(false);
    CredentialStore::setShared(std::make_shared<CredentialStore>(std::make_shared<InMemoryCredentialBackend>()));
    auto settings = InstallationSettings::instance();
    settings->setBackofficeUrlTemplate(QStringLiteral("http://127.0.0.1:9/"));
    settings->setBackofficeHost(QStringLiteral("127.0.0.1"));
    auto preferences = Preferences::instance();
    preferences->setInt(QStringLiteral("selectedMode"), 0);
    preferences->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
    preferences->setInt(QStringLiteral("establishmentId"), 1);

    // The file as the store creates it, then the catalogue.
    {
        QElapsedTimer seeding;
        seeding.start();
        DatabaseHelper::instance().database();
        sqlite3 *c = openC(DatabaseHelper::databasePath());
        seedCatalogue(c, products);
        sqlite3_close(c);
        std::printf("%s products written in %.1f s\n\n", qPrintable(QLocale(QLocale::English).toString(products)),
                    seeding.elapsed() / 1000.0);
    }
    QCoro::waitFor(DependencyInjection::init());

    std::vector<Row> rows;
    benchRepository(runs, products, rows);
    benchController(runs, products, rows);
    printRows(rows);

    Container::reset();
    DatabaseHelper::instance().closeDatabase();
    AppPaths::resetRoot();
    return 0;
}
