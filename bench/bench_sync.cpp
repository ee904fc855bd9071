// Timings of the back-office synchronisation against the back-office test
// double on 127.0.0.1, on a real database file in a temporary folder:
//
//  1. the first full download of 10,000 products (two sale units and two
//     stock rows each) and 5,000 customers through ItemRepository and
//     PersonRepository, beside the same pages fetched through the same HTTP
//     client with nothing done to them: wall time and peak memory;
//  2. a synchronisation cycle with nothing to do (every table's pull finds
//     nothing changed since its mark), beside one empty page request per
//     record type that the cycle asks for;
//  3. the first download again with twice the products and customers, into
//     a database of its own, for the growth;
//  4. more rounds of the two downloads (3 rounds in all by default,
//     `--rounds N`), each on doubles seeded afresh: the download's ratio to
//     its raw fetch and its growth are taken within each round, and the
//     goals read the medians over the rounds.
//
// The raw fetch is the floor of the download; the double's own processor
// time per page (read in this process around each raw fetch) is reported
// apart, so a slow double cannot make the ratio look better. The program
// ends with one line per goal; `bench_sync 3` is a quick run (3 idle rounds).
//
// The program serves the double itself and runs each measured phase in a
// child process of its own (`bench_sync --phase <name> ...`), so that the
// peak memory of one phase (VmHWM) never includes another's, nor the
// double's records.

#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/company_repository.h"
#include "remote/configuration_repository.h"
#include "remote/connectivity_service.h"
#include "remote/credential_store.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"
#include "remote/item_api_provider.h"
#include "remote/item_repository.h"
#include "remote/person_api_provider.h"
#include "remote/person_repository.h"
#include "remote/quotation_repository.h"
#include "remote/serie_repository.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"

#include "backoffice_double.h"

#include "local/catalog_local_data_sources.h"
#include "local/database_helper.h"
#include "local/item_local_data_source.h"
#include "local/item_warehouse_local_data_source.h"
#include "local/person_local_data_source.h"
#include "local/sql.h"

#include "core/process_memory.h"
#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The token reaches the children through the environment, not the command line.
constexpr const char *TokenVariable = "POS_BENCH_TOKEN";

double elapsedMs(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "bench_sync: %s\n", what.toUtf8().constData());
    std::exit(1);
}

// ---- child side ------------------------------------------------------------------

// A value of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// One figure for the parent: "RESULT <key> <value>" on standard output.
void result(const QString &key, double value)
{
    std::printf("RESULT %s %.6f\n", key.toUtf8().constData(), value);
    std::fflush(stdout);
}

// Processor time of this process so far (user + system), in ms.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void resultMemory(const QString &prefix)
{
    result(prefix + QStringLiteral("_cpu_ms"), cpuMs());
    result(prefix + QStringLiteral("_hwm_kb"), double(statusKb("VmHWM")));
    result(prefix + QStringLiteral("_rss_kb"), double(statusKb("VmRSS")));
}

QCoro::Task<QString> caught(QCoro::Task<void> task)
{
    try {
        co_await task;
        co_return QString();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    } catch (...) {
        co_return QStringLiteral("unknown exception");
    }
}

// Awaits a task; QCoro::waitFor alone would swallow its exception and hang.
void run(QCoro::Task<void> task, const QString &what)
{
    const QString error = QCoro::waitFor(caught(std::move(task)));
    if (!error.isEmpty())
        die(what + QStringLiteral(" failed: ") + error);
}

qint64 countRows(const QString &table)
{
    return Sql::scalar(DatabaseHelper::instance().database(), QStringLiteral("SELECT COUNT(*) FROM ") + table)
        .toLongLong();
}

// The settings every child shares: the parent's temporary folder, the
// double's address, the token, desktop mode (a local database).
void setUpChild(const QString &root, const QString &apiUrl)
{
    AppPaths::setRoot(root);
    Logger::shared()->setConsoleEnabled(false);
    QString base = apiUrl;
    base.chop(QStringLiteral("api/").size());
    BackofficeAddress::setTemplate(base);
    auto store = std::make_shared<CredentialStore>(std::make_shared<InMemoryCredentialBackend>());
    CredentialStore::setShared(store);
    store->setToken(qEnvironmentVariable(TokenVariable));
    ApiClientBase::resetSessionHooks();
    Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
}

// With POS_BENCH_CHILD_INDEXES=1 the file also gets indexes on the products'
// back-office id and on the product id of their three child tables, which the
// schema does not have; the figures then show what such indexes would change.
void addIndexesWhenAsked()
{
    if (qEnvironmentVariableIntValue("POS_BENCH_CHILD_INDEXES") != 1)
        return;
    QSqlDatabase db = DatabaseHelper::instance().database();
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_items_remote_id ON items(remote_id)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_item_warehouse_item "
                                 "ON item_warehouse(item_id, warehouse_id)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_item_unit_types_item ON item_unit_types(item_id)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_item_warehouse_prices_item "
                                 "ON item_warehouse_prices(item_id, warehouse_id)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS bench_persons_remote_id ON persons(remote_id)"));
}

QCoro::Task<void> waitForImages(std::shared_ptr<ItemRepository> repo)
{
    while (repo->runningImageDownloads() > 0)
        co_await QCoro::sleepFor(2ms);
}

// Phase "full": the first download of products, then customers, through the
// repositories, into an empty database.
void phaseFull(const QString &apiUrl)
{
    auto items = std::make_shared<ItemRepository>(std::make_shared<ItemApiProvider>(apiUrl),
                                                  std::make_shared<ItemLocalDataSource>());
    auto customers = std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(apiUrl),
                                                        std::make_shared<PersonLocalDataSource>());
    // The file and its tables exist before the first download on a device
    // (they are made at start-up): made here outside the timings.
    const auto opening = Clock::now();
    DatabaseHelper::instance().database();
    result(QStringLiteral("open_ms"), elapsedMs(opening));
    addIndexesWhenAsked();
    resultMemory(QStringLiteral("start"));

    const auto start = Clock::now();
    run(items->syncRemoteItems(), QStringLiteral("ItemRepository::syncRemoteItems"));
    result(QStringLiteral("items_ms"), elapsedMs(start));
    resultMemory(QStringLiteral("items"));

    const auto customersStart = Clock::now();
    run(customers->syncRemoteItems(), QStringLiteral("PersonRepository::syncRemoteItems"));
    result(QStringLiteral("customers_ms"), elapsedMs(customersStart));
    resultMemory(QStringLiteral("customers"));

    // Product pictures are stored in the background while the pulls go on.
    run(waitForImages(items), QStringLiteral("image downloads"));
    result(QStringLiteral("settled_ms"), elapsedMs(start));
    resultMemory(QStringLiteral("end"));

    result(QStringLiteral("rows_items"), double(countRows(QStringLiteral("items"))));
    result(QStringLiteral("rows_units"), double(countRows(QStringLiteral("item_unit_types"))));
    result(QStringLiteral("rows_stock"), double(countRows(QStringLiteral("item_warehouse"))));
    result(QStringLiteral("rows_customers"), double(countRows(QStringLiteral("persons"))));
}

// A list of GET addresses, one a line: "<group> <url>".
QList<std::pair<QString, QUrl>> readUrls(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        die(QStringLiteral("cannot read ") + path);
    QList<std::pair<QString, QUrl>> out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            out.append({QString::fromUtf8(line.left(space)), QUrl(QString::fromUtf8(line.mid(space + 1)))});
    }
    return out;
}

// GETs every address in turn through the client; the reply's JSON is decoded
// by the client, and nothing else is done with it.
QCoro::Task<void> fetchAll(ApiClientBase &client, QList<std::pair<QString, QUrl>> urls,
                           QHash<QString, double> *msByGroup)
{
    for (const auto &entry : urls) {
        const auto start = Clock::now();
        const HttpReply reply = co_await client.get(entry.second);
        if (msByGroup)
            (*msByGroup)[entry.first] += elapsedMs(start);
        if (!reply.ok())
            throw std::runtime_error(
                ("GET " + entry.second.toString() + ": " + reply.failureDescription()).toStdString());
    }
}

// Phase "raw": the pages the full download asked for, fetched again with the
// same HTTP client and nothing done to them.
void phaseRaw(const QString &apiUrl, const QString &urlFile)
{
    const auto urls = readUrls(urlFile);
    ApiClientBase client(apiUrl);
    resultMemory(QStringLiteral("start"));
    QHash<QString, double> ms;
    const auto start = Clock::now();
    run(fetchAll(client, urls, &ms), QStringLiteral("raw fetch"));
    result(QStringLiteral("total_ms"), elapsedMs(start));
    for (auto it = ms.cbegin(); it != ms.cend(); ++it)
        result(it.key() + QStringLiteral("_ms"), it.value());
    resultMemory(QStringLiteral("end"));
}

// Always online.
class OnlineSource : public ConnectivitySource
{
public:
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList{QStringLiteral("ethernet")}; }
};

// Every repository of the periodic cycle, on the local database, and the
// synchronisation service over them.
struct Wiring {
    std::shared_ptr<ConnectivityService> connectivity;
    SyncService::Repositories repos;
    std::unique_ptr<SyncService> sync;

    explicit Wiring(const QString &api)
    {
        connectivity = std::make_shared<ConnectivityService>(std::make_unique<OnlineSource>(), 10ms);
        auto cashLocal = std::make_shared<CashLocalDataSource>();
        auto documentLocal = std::make_shared<DocumentLocalDataSource>();
        auto cashDocuments = std::make_shared<CashDocumentRepository>(
            std::make_shared<CashDocumentApiProvider>(api), std::make_shared<CashDocumentLocalDataSource>(),
            cashLocal, documentLocal);
        repos.categories = std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(api),
                                                                std::make_shared<CategoryLocalDataSource>());
        repos.customers = std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(api),
                                                             std::make_shared<PersonLocalDataSource>());
        repos.items = std::make_shared<ItemRepository>(std::make_shared<ItemApiProvider>(api),
                                                       std::make_shared<ItemLocalDataSource>());
        repos.itemStock = std::make_shared<ItemWarehouseRepository>(
            std::make_shared<ItemWarehouseApiProvider>(api), std::make_shared<ItemWarehouseLocalDataSource>());
        repos.companies = std::make_shared<CompanyRepository>(std::make_shared<CompanyApiProvider>(api),
                                                              std::make_shared<CompanyLocalDataSource>());
        repos.configuration = std::make_shared<ConfigurationRepository>(
            std::make_shared<ConfigurationApiProvider>(api), std::make_shared<ConfigurationLocalDataSource>(),
            std::make_shared<InventoryConfigurationLocalDataSource>());
        repos.establishments = std::make_shared<EstablishmentRepository>(
            std::make_shared<EstablishmentApiProvider>(api), std::make_shared<EstablishmentLocalDataSource>());
        repos.series = std::make_shared<SerieRepository>(std::make_shared<SerieApiProvider>(api),
                                                         std::make_shared<SerieLocalDataSource>());
        repos.catalogs = std::make_shared<CatalogsRepository>(
            std::make_shared<CatalogsApiProvider>(api), std::make_shared<CatIdentityDocumentTypesLocalDataSource>());
        repos.users = std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(api),
                                                       std::make_shared<UserLocalDataSource>());
        repos.documents = std::make_shared<DocumentRepository>(std::make_shared<DocumentApiProvider>(api),
                                                               documentLocal, cashDocuments);
        repos.cashes =
            std::make_shared<CashRepository>(std::make_shared<CashApiProvider>(api), cashLocal, connectivity);
        repos.quotations = std::make_shared<QuotationRepository>(std::make_shared<QuotationApiProvider>(api),
                                                                 std::make_shared<QuotationLocalDataSource>());
        sync = std::make_unique<SyncService>(repos, connectivity);
        connectivity->onInit();
        const auto deadline = Clock::now() + 5s;
        while (!connectivity->isConnected() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!connectivity->isConnected())
            die(QStringLiteral("the connectivity service never reported online"));
    }

    // One periodic cycle (push, then pull of every record type), pictures included.
    void cycle()
    {
        run(sync->startFullBackgroundSync(), QStringLiteral("SyncService::startFullBackgroundSync"));
        run(waitForImages(repos.items), QStringLiteral("image downloads"));
    }

    // The pulls of products, stock rows and customers, in turn.
};

// Phases "settle" and "probe": one cycle (the first fills the tables the
// full download left empty; the second is the cycle with nothing to do,
// whose requests the parent records).
void phaseCycle(const QString &apiUrl)
{
    Wiring wiring(apiUrl);
    const auto start = Clock::now();
    wiring.cycle();
    result(QStringLiteral("cycle_ms"), elapsedMs(start));
    result(QStringLiteral("rows_categories"), double(countRows(QStringLiteral("categories"))));
}

// Phase "idle": the cycle with nothing to do and the three repository pulls,
// each alternating with its floor (one empty page request per record type).
void phaseIdle(const QString &apiUrl, const QString &urlFile, int runs)
{
    Wiring wiring(apiUrl);
    QList<std::pair<QString, QUrl>> cycleFloor;
    QList<std::pair<QString, QUrl>> pullsFloor;
    for (const auto &entry : readUrls(urlFile)) {
        cycleFloor.append(entry);
        if (entry.first.startsWith(QStringLiteral("pulls-")))
            pullsFloor.append(entry);
    }
    ApiClientBase floorClient(apiUrl);
    const QList<std::pair<QString, std::function<QCoro::Task<void>()>>> pulls{
        {QStringLiteral("pulls-items"), [&wiring] { return wiring.repos.items->syncRemoteItems(); }},
        {QStringLiteral("pulls-stock"), [&wiring] { return wiring.repos.itemStock->syncRemoteItems(); }},
        {QStringLiteral("pulls-customers"), [&wiring] { return wiring.repos.customers->syncRemoteItems(); }},
    };
    resultMemory(QStringLiteral("start"));

    QHash<QString, std::vector<double>> ms;
    for (int i = -2; i < runs; ++i) { // two warm-up rounds
        QHash<QString, double> round;
        auto t = Clock::now();
        wiring.cycle();
        round[QStringLiteral("cycle")] = elapsedMs(t);
        t = Clock::now();
        run(fetchAll(floorClient, cycleFloor, nullptr), QStringLiteral("empty pages"));
        round[QStringLiteral("cycle_floor")] = elapsedMs(t);
        for (const auto &pull : pulls) {
            t = Clock::now();
            run(pull.second(), pull.first);
            round[pull.first] = elapsedMs(t);
            round[QStringLiteral("pulls")] += round[pull.first];
        }
        QHash<QString, double> floorByPull;
        run(fetchAll(floorClient, pullsFloor, &floorByPull), QStringLiteral("empty pages"));
        for (auto it = floorByPull.cbegin(); it != floorByPull.cend(); ++it) {
            round[it.key() + QStringLiteral("_floor")] = it.value();
            round[QStringLiteral("pulls_floor")] += it.value();
        }
        if (i < 0)
            continue;
        for (auto it = round.cbegin(); it != round.cend(); ++it)
            ms[it.key()].push_back(it.value());
    }
    for (auto it = ms.cbegin(); it != ms.cend(); ++it) {
        QString key = it.key();
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        result(key + QStringLiteral("_median_ms"), median(it.value()));
        result(key + QStringLiteral("_p90_ms"), percentile(it.value(), 0.9));
    }
    result(QStringLiteral("runs"), runs);
    resultMemory(QStringLiteral("end"));
}

// ---- parent side ---------------------------------------------------------------------

struct Phase {
    QMap<QString, double> values;
    double value(const QString &key) const { return values.value(key, -1); }
};

// Runs `bench_sync --phase ...` and keeps serving the double meanwhile.
Phase runChild(const QStringList &arguments, const QString &token)
{
    QProcess child;
    // POS_BENCH_PROFILE_PHASE=<phase> runs that phase's child under the
    // program and options POS_BENCH_PROFILER names (space-separated, e.g.
    // "valgrind --tool=callgrind"), so a profile covers that child alone.
    const QStringList profiler = qEnvironmentVariable("POS_BENCH_PROFILER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!profiler.isEmpty() && arguments.value(1) == qEnvironmentVariable("POS_BENCH_PROFILE_PHASE")) {
        child.setProgram(profiler.first());
        child.setArguments(profiler.mid(1) + QStringList{QCoreApplication::applicationFilePath()} + arguments);
    } else {
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(arguments);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(TokenVariable), token);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    child.start();
    if (child.state() != QProcess::NotRunning || child.error() != QProcess::FailedToStart)
        loop.exec();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        die(QStringLiteral("phase ") + arguments.value(1) + QStringLiteral(" failed"));
    Phase phase;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "RESULT")
            phase.values.insert(QString::fromUtf8(parts[1]), parts[2].toDouble());
    }
    return phase;
}

// The address the double saw, rebuilt for the client (every key and value
// percent-encoded, "+" included, in the order sent).
QUrl urlOf(const BackofficeDouble &backoffice, const BackofficeDouble::Request &request)
{
    QUrl url(backoffice.baseUrl());
    url.setPath(request.path);
    QStringList pairs;
    for (const auto &item : request.query)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    if (!pairs.isEmpty())
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

void writeUrls(const QString &path, const QList<std::pair<QString, QUrl>> &urls)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        die(QStringLiteral("cannot write ") + path);
    for (const auto &entry : urls)
        file.write(entry.first.toUtf8() + ' ' + entry.second.toString(QUrl::FullyEncoded).toUtf8() + '\n');
}

void seedCustomers(BackofficeDouble &backoffice, int total)
{
    const QString now = DateTime::now().toUtc().toIsoString();
    const int existing = int(backoffice.records(QStringLiteral("persons/customers")).size());
    QList<QVariantMap> customers;
    for (int n = existing; n < total; ++n)
        customers.append({{QStringLiteral("type"), QStringLiteral("customers")},
                          {QStringLiteral("identity_document_type_id"), QStringLiteral("1")},
                          {QStringLiteral("number"), QStringLiteral("%1").arg(10000000 + n)},
                          {QStringLiteral("name"),
                           QStringLiteral("Cliente demo %1").arg(n + 1, 5, 10, QLatin1Char('0'))},
                          {QStringLiteral("country_id"), QStringLiteral("PE")},
                          {QStringLiteral("address"), QStringLiteral("Av. Demo %1, Lima").arg(n + 1)},
                          {QStringLiteral("telephone"), QStringLiteral("9%1").arg(10000000 + n)},
                          {QStringLiteral("email"), QStringLiteral("cliente%1@example.com").arg(n + 1)},
                          {QStringLiteral("enabled"), true},
                          {QStringLiteral("status"), 1},
                          {QStringLiteral("created_at"), now},
                          {QStringLiteral("updated_at"), now}});
    backoffice.seed(QStringLiteral("persons/customers"), customers);
}

QString mb(double kb)
{
    return QString::number(kb / 1024.0, 'f', 1);
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

void line(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

struct Download {
    Phase full;
    Phase raw; // items_ms, customers_ms, end_hwm_kb
    int itemPages = 0;
    int customerPages = 0;
    int pictureRequests = 0;
    double doubleItemsCpuMs = 0;     // the double's processor time over the raw product pages
    double doubleCustomersCpuMs = 0; // over the raw customer pages
    double fullMs() const { return full.value(QStringLiteral("items_ms")) + full.value(QStringLiteral("customers_ms")); }
    double rawMs() const { return raw.value(QStringLiteral("items_ms")) + raw.value(QStringLiteral("customers_ms")); }
};

// The first full download into an empty database under `root`, then the same
// pages raw, one group of pages per child.
Download download(BackofficeDouble &backoffice, QStringList common, const QString &token, const QString &folder,
                  const QString &tag, const QString &root)
{
    Download out;
    backoffice.clearRequests();
    std::fprintf(stderr, "bench_sync: full download (%s)...\n", tag.toUtf8().constData());
    common[1] = root;
    out.full = runChild(QStringList{QStringLiteral("--phase"), QStringLiteral("full")} + common, token);
    QHash<QString, QList<std::pair<QString, QUrl>>> pages;
    for (const auto &request : backoffice.requests(QStringLiteral("GET"), QStringLiteral("synchronizations/**"))) {
        const QString route = request.route();
        const QString group = route.endsWith(QStringLiteral("/items")) ? QStringLiteral("items")
                              : route.endsWith(QStringLiteral("/persons/customers")) ? QStringLiteral("customers")
                                                                                       : QStringLiteral("other");
        pages[group].append({group, urlOf(backoffice, request)});
    }
    out.itemPages = int(pages.value(QStringLiteral("items")).size());
    out.customerPages = int(pages.value(QStringLiteral("customers")).size());
    out.pictureRequests = int(backoffice.requests(QStringLiteral("GET"), QStringLiteral("/storage/**")).size());

    std::fprintf(stderr, "bench_sync: raw pages (%s)...\n", tag.toUtf8().constData());
    for (const QString &group : {QStringLiteral("items"), QStringLiteral("customers")}) {
        const QString file = folder + QStringLiteral("/raw-") + tag + QLatin1Char('-') + group + QStringLiteral(".txt");
        writeUrls(file, pages.value(group));
        const double cpuBefore = cpuMs();
        const Phase raw = runChild(QStringList{QStringLiteral("--phase"), QStringLiteral("raw"),
                                               QStringLiteral("--urls"), file} + common,
                                   token);
        const double doubleCpu = cpuMs() - cpuBefore;
        out.raw.values.insert(group + QStringLiteral("_ms"), raw.value(group + QStringLiteral("_ms")));
        out.raw.values.insert(QStringLiteral("end_hwm_kb"),
                              std::max(out.raw.value(QStringLiteral("end_hwm_kb")), raw.value(QStringLiteral("end_hwm_kb"))));
        (group == QStringLiteral("items") ? out.doubleItemsCpuMs : out.doubleCustomersCpuMs) = doubleCpu;
    }
    return out;
}

int parentMain(int itemCount, int customerCount, int runs, int rounds)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        die(QStringLiteral("no temporary folder"));
    const QString root = dir.path() + QStringLiteral("/app");
    const QString idleUrls = dir.path() + QStringLiteral("/empty-pages.txt");

    const auto seed = [](BackofficeDouble &backoffice, int items, int customers) {
        if (!backoffice.start())
            die(QStringLiteral("the back-office double did not start"));
        backoffice.seedSampleTenant();
        backoffice.seedItems(items);
        // With POS_BENCH_NO_PICTURES=1 no product carries a picture address,
        // so the pull starts no background picture work.
        if (qEnvironmentVariableIntValue("POS_BENCH_NO_PICTURES") == 1) {
            QList<QVariantMap> products = backoffice.records(QStringLiteral("items"));
            for (QVariantMap &product : products)
                product.insert(QStringLiteral("image"), QStringLiteral("imagen-no-disponible.jpg"));
            backoffice.seed(QStringLiteral("items"), products);
        }
        seedCustomers(backoffice, customers);
    };
    BackofficeDouble backoffice;
    seed(backoffice, itemCount, customerCount);
    const QString token = backoffice.validToken();
    const QString api = backoffice.apiUrl();
    const int customersServed = int(backoffice.records(QStringLiteral("persons/customers")).size());
    const QStringList common{QStringLiteral("--root"), root, QStringLiteral("--api"), api};

    std::fprintf(stderr, "bench_sync: %d products, %d customers on %s\n", itemCount, customersServed,
                 api.toUtf8().constData());

    // 1. The first full download, then the same pages raw (each group of
    // pages in a child of its own, so the double's processor time per page
    // is read around it).
    const Download first = download(backoffice, common, token, dir.path(), QStringLiteral("1x"), root);
    const Phase &full = first.full;
    const Phase &raw = first.raw;
    const int itemPages = first.itemPages;
    const int customerPages = first.customerPages;
    const int pictureRequests = first.pictureRequests;

    // 2. The cycle with nothing to do.
    std::fprintf(stderr, "bench_sync: first cycle...\n");
    const Phase settle = runChild(QStringList{QStringLiteral("--phase"), QStringLiteral("settle")} + common, token);
    backoffice.clearRequests();
    std::fprintf(stderr, "bench_sync: probe cycle...\n");
    runChild(QStringList{QStringLiteral("--phase"), QStringLiteral("probe")} + common, token);
    const auto probed = backoffice.requests();
    // The floor: the first request of each route the idle cycle asked for.
    QList<std::pair<QString, QUrl>> floor;
    QStringList seenRoutes;
    QStringList nonGet;
    for (const auto &request : probed) {
        if (request.method != QStringLiteral("GET")) {
            nonGet.append(request.method + QLatin1Char(' ') + request.route());
            continue;
        }
        const QString route = request.route();
        if (seenRoutes.contains(route))
            continue;
        seenRoutes.append(route);
        QString group = QStringLiteral("cycle");
        if (route.endsWith(QStringLiteral("/items")))
            group = QStringLiteral("pulls-items");
        else if (route.endsWith(QStringLiteral("/itemWarehouse")))
            group = QStringLiteral("pulls-stock");
        else if (route.endsWith(QStringLiteral("/persons/customers")))
            group = QStringLiteral("pulls-customers");
        floor.append({group, urlOf(backoffice, request)});
    }
    writeUrls(idleUrls, floor);
    backoffice.clearRequests();
    std::fprintf(stderr, "bench_sync: idle cycles...\n");
    const Phase idle = runChild(QStringList{QStringLiteral("--phase"), QStringLiteral("idle"), QStringLiteral("--urls"),
                                            idleUrls, QStringLiteral("--runs"), QString::number(runs)} + common,
                                token);
    const int idleRequests = int(backoffice.requests().size());
    const int roundsRun = runs + 2;

    // 3. Twice the catalogue and the customers: the same first download into
    // a database of its own, for the growth from 1x to 2x. The records are
    // served by a double of their own, seeded afresh as the first was: the
    // first double, after the phases it had served and a second seeding,
    // took up to half as long again for a page of the same size.
    BackofficeDouble larger;
    seed(larger, 2 * itemCount, 2 * customerCount);
    const QStringList largerCommon{QStringLiteral("--root"), root, QStringLiteral("--api"), larger.apiUrl()};
    const Download twice = download(larger, largerCommon, larger.validToken(), dir.path(), QStringLiteral("2x"),
                                    dir.path() + QStringLiteral("/app-2x"));

    // 4. More rounds of the two downloads, each pair one after the other on
    // doubles seeded afresh (as the first round's were): the download's
    // ratio to its raw fetch and its growth are taken within each round and
    // the goals read their medians, so that the machine's load changing
    // between two downloads taken minutes apart cannot read as growth.
    std::vector<double> roundRatios{first.rawMs() > 0 ? first.fullMs() / first.rawMs() : 1e9};
    std::vector<double> roundGrowths{first.fullMs() > 0 ? twice.fullMs() / first.fullMs() : 1e9};
    for (int round = 2; round <= rounds; ++round) {
        const QString tag = QString::number(round);
        // One download, with its raw fetch, from a double seeded afresh.
        const auto freshDownload = [&](int items, int customers, const QString &size) {
            BackofficeDouble fresh;
            seed(fresh, items, customers);
            const QStringList freshCommon{QStringLiteral("--root"), root, QStringLiteral("--api"), fresh.apiUrl()};
            return download(fresh, freshCommon, fresh.validToken(), dir.path(), size + QStringLiteral("-round-") + tag,
                            dir.path() + QStringLiteral("/app-") + size + QStringLiteral("-round-") + tag);
        };
        const Download once = freshDownload(itemCount, customerCount, QStringLiteral("1x"));
        const Download doubled = freshDownload(2 * itemCount, 2 * customerCount, QStringLiteral("2x"));
        roundRatios.push_back(once.rawMs() > 0 ? once.fullMs() / once.rawMs() : 1e9);
        roundGrowths.push_back(once.fullMs() > 0 ? doubled.fullMs() / once.fullMs() : 1e9);
    }
    const auto medianOf = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto listOf = [](const std::vector<double> &values) {
        QStringList out;
        for (double v : values)
            out << QString::number(v, 'f', 2);
        return out.join(QStringLiteral(", "));
    };

    // ---- the table ----
    const double fullMs = first.fullMs();
    const double rawMs = first.rawMs();
    const double peakKb = full.value(QStringLiteral("end_hwm_kb"));

    line(QString());
    QStringList options;
    for (const char *name : {"POS_BENCH_NO_PICTURES", "POS_BENCH_CHILD_INDEXES"})
        if (qEnvironmentVariableIntValue(name) == 1)
            options << QString::fromLatin1(name) + QStringLiteral("=1");
    if (!options.isEmpty())
        line(QStringLiteral("Options: ") + options.join(QStringLiteral(", ")));
    line(QStringLiteral("First full download: %1 products (%2 pages), %3 customers (%4 pages)")
             .arg(itemCount)
             .arg(itemPages)
             .arg(customersServed)
             .arg(customerPages));
    line(QStringLiteral("| measure | ms | peak MB (VmHWM) |"));
    line(QStringLiteral("|---|---:|---:|"));
    const auto row = [](const QString &label, double ms, const QString &peak) {
        line(QStringLiteral("| %1 | %2 | %3 |").arg(label, QString::number(ms, 'f', 1), peak));
    };
    row(QStringLiteral("Products, ItemRepository::syncRemoteItems"), full.value(QStringLiteral("items_ms")),
        mb(full.value(QStringLiteral("items_hwm_kb"))));
    row(QStringLiteral("Customers, PersonRepository::syncRemoteItems"), full.value(QStringLiteral("customers_ms")),
        mb(full.value(QStringLiteral("customers_hwm_kb"))));
    row(QStringLiteral("Both pulls"), fullMs, mb(peakKb));
    row(QStringLiteral("Until background pictures done (%1 picture GETs)").arg(pictureRequests),
        full.value(QStringLiteral("settled_ms")), mb(peakKb));
    row(QStringLiteral("Raw product pages (same client, no processing)"), raw.value(QStringLiteral("items_ms")),
        QStringLiteral("-"));
    row(QStringLiteral("Raw customer pages (same client, no processing)"), raw.value(QStringLiteral("customers_ms")),
        QStringLiteral("-"));
    row(QStringLiteral("Raw, both"), rawMs, mb(raw.value(QStringLiteral("end_hwm_kb"))));
    line(QStringLiteral("Process at start (database open, before any request): %1 MB VmHWM; making the database "
                        "file took %2 ms (not counted)")
             .arg(mb(full.value(QStringLiteral("start_hwm_kb"))))
             .arg(QString::number(full.value(QStringLiteral("open_ms")), 'f', 1)));
    line(QStringLiteral("Rows stored: %1 products, %2 sale units, %3 stock rows, %4 customers")
             .arg(full.value(QStringLiteral("rows_items")))
             .arg(full.value(QStringLiteral("rows_units")))
             .arg(full.value(QStringLiteral("rows_stock")))
             .arg(full.value(QStringLiteral("rows_customers"))));
    line(QStringLiteral("Processor time of the download process: %1 ms for the products, %2 ms for the customers "
                        "(the rest of the wall time is waiting: the disk's commits and the server)")
             .arg(QString::number(full.value(QStringLiteral("items_cpu_ms")) - full.value(QStringLiteral("start_cpu_ms")),
                                  'f', 0))
             .arg(QString::number(
                 full.value(QStringLiteral("customers_cpu_ms")) - full.value(QStringLiteral("items_cpu_ms")), 'f', 0)));

    line(QString());
    line(QStringLiteral("Cycle with nothing to do (%1 runs after 2 warm-up rounds; first cycle after the download "
                        "took %2 ms)")
             .arg(runs)
             .arg(QString::number(settle.value(QStringLiteral("cycle_ms")), 'f', 1)));
    line(QStringLiteral("| measure | median ms | p90 ms | requests |"));
    line(QStringLiteral("|---|---:|---:|---:|"));
    const qsizetype cycleRequests = probed.size();
    const qsizetype pullRequests =
        std::count_if(floor.cbegin(), floor.cend(),
                      [](const auto &e) { return e.first.startsWith(QStringLiteral("pulls-")); });
    const auto idleRow = [&idle](const QString &label, const QString &key, qsizetype requests) {
        line(QStringLiteral("| %1 | %2 | %3 | %4 |")
                 .arg(label, QString::number(idle.value(key + QStringLiteral("_median_ms")), 'f', 2),
                      QString::number(idle.value(key + QStringLiteral("_p90_ms")), 'f', 2))
                 .arg(requests));
    };
    idleRow(QStringLiteral("SyncService::startFullBackgroundSync, nothing changed"), QStringLiteral("cycle"),
            cycleRequests);
    idleRow(QStringLiteral("Floor: one empty page per record type of the cycle"), QStringLiteral("cycle_floor"),
            floor.size());
    idleRow(QStringLiteral("Pulls of products, stock, customers in turn"), QStringLiteral("pulls"), pullRequests);
    idleRow(QStringLiteral("Floor: one empty page each for those three"), QStringLiteral("pulls_floor"),
            pullRequests);
    for (const auto &[key, label] : {std::pair{"items", "products"}, std::pair{"stock", "stock rows"},
                                     std::pair{"customers", "customers"}}) {
        const QString pullKey = QStringLiteral("pulls_") + QString::fromLatin1(key);
        idleRow(QStringLiteral("- pull of ") + QString::fromLatin1(label), pullKey, 1);
        idleRow(QStringLiteral("- its empty page"), pullKey + QStringLiteral("_floor"), 1);
    }
    line(QStringLiteral("Requests over the idle phase: %1 in %2 rounds (%3 a round expected)")
             .arg(idleRequests)
             .arg(roundsRun)
             .arg(cycleRequests + floor.size() + pullRequests * 2));
    line(QStringLiteral("Routes of the idle cycle: ") + seenRoutes.join(QStringLiteral(", ")));
    if (!nonGet.isEmpty())
        line(QStringLiteral("Writes in the idle cycle: ") + nonGet.join(QStringLiteral(", ")));

    line(QString());
    line(QStringLiteral("| ratio | measured | goal |"));
    line(QStringLiteral("|---|---:|---:|"));
    line(QStringLiteral("| full download / raw fetch | %1 | <= 1.8 |").arg(ratio(fullMs, rawMs)));
    line(QStringLiteral("| products / raw product pages | %1 | - |")
             .arg(ratio(full.value(QStringLiteral("items_ms")), raw.value(QStringLiteral("items_ms")))));
    line(QStringLiteral("| customers / raw customer pages | %1 | - |")
             .arg(ratio(full.value(QStringLiteral("customers_ms")), raw.value(QStringLiteral("customers_ms")))));
    line(QStringLiteral("| peak memory of the full download, MB | %1 | < 200 |").arg(mb(peakKb)));
    line(QStringLiteral("| idle cycle / empty pages | %1 | < 2 |")
             .arg(ratio(idle.value(QStringLiteral("cycle_median_ms")),
                        idle.value(QStringLiteral("cycle_floor_median_ms")))));
    line(QStringLiteral("| idle pulls / empty pages | %1 | < 2 |")
             .arg(ratio(idle.value(QStringLiteral("pulls_median_ms")),
                        idle.value(QStringLiteral("pulls_floor_median_ms")))));

    // The double's own processor time, apart: a slow double makes the raw
    // fetch (the floor) slow too, and the ratio look better than it is.
    line(QString());
    line(QStringLiteral("| back-office double, processor ms per page served | products | customers |"));
    line(QStringLiteral("|---|---:|---:|"));
    const auto perPage = [](double ms, int pages) { return pages > 0 ? QString::number(ms / pages, 'f', 2) : QStringLiteral("-"); };
    line(QStringLiteral("| %1 products, %2 customers | %3 | %4 |")
             .arg(itemCount)
             .arg(customersServed)
             .arg(perPage(first.doubleItemsCpuMs, first.itemPages), perPage(first.doubleCustomersCpuMs, first.customerPages)));
    line(QStringLiteral("| %1 products, %2 customers | %3 | %4 |")
             .arg(2 * itemCount)
             .arg(2 * customerCount)
             .arg(perPage(twice.doubleItemsCpuMs, twice.itemPages), perPage(twice.doubleCustomersCpuMs, twice.customerPages)));
    line(QStringLiteral("Raw fetch per page (client and double together), ms: products %1, customers %2")
             .arg(perPage(raw.value(QStringLiteral("items_ms")), first.itemPages),
                  perPage(raw.value(QStringLiteral("customers_ms")), first.customerPages)));

    line(QString());
    line(QStringLiteral("| download at 2x (%1 products, %2 customers) | ms |").arg(2 * itemCount).arg(2 * customerCount));
    line(QStringLiteral("|---|---:|"));
    line(QStringLiteral("| products | %1 |").arg(twice.full.value(QStringLiteral("items_ms")), 0, 'f', 1));
    line(QStringLiteral("| customers | %1 |").arg(twice.full.value(QStringLiteral("customers_ms")), 0, 'f', 1));
    line(QStringLiteral("| processor time, products | %1 |")
             .arg(twice.full.value(QStringLiteral("items_cpu_ms")) - twice.full.value(QStringLiteral("start_cpu_ms")), 0,
                  'f', 0));
    line(QStringLiteral("| processor time, customers | %1 |")
             .arg(twice.full.value(QStringLiteral("customers_cpu_ms")) - twice.full.value(QStringLiteral("items_cpu_ms")),
                  0, 'f', 0));
    line(QStringLiteral("| raw fetch of the same pages | %1 |").arg(twice.rawMs(), 0, 'f', 1));
    line(QStringLiteral("| peak memory, MB | %1 |").arg(mb(twice.full.value(QStringLiteral("end_hwm_kb")))));
    line(QString());

    // One line per goal.
    const auto goal = [](const char *name, const QString &measured, const QString &bound, bool met) {
        line(QStringLiteral("goal %1: %2 (goal %3) %4")
                 .arg(QString::fromLatin1(name), measured, bound, met ? QStringLiteral("met") : QStringLiteral("missed")));
    };
    // Judged on the printed figures.
    // A figure taken in rounds: its median (judged as printed), each
    // round's, and the first round's two times.
    const auto roundsText = [&listOf](const QString &what, double median, const std::vector<double> &rounds,
                                      double over, double under) {
        return QStringLiteral("%1x %2, median of %3 rounds (%4; the first %5 ms / %6 ms)")
            .arg(median, 0, 'f', 2)
            .arg(what)
            .arg(rounds.size())
            .arg(listOf(rounds))
            .arg(over, 0, 'f', 0)
            .arg(under, 0, 'f', 0);
    };
    const double downloadRatio = std::round(medianOf(roundRatios) * 100.0) / 100.0;
    goal("download", roundsText(QStringLiteral("the raw fetch"), downloadRatio, roundRatios, fullMs, rawMs),
         QStringLiteral("<= 1.8x"), downloadRatio <= 1.8);
    const double growth = std::round(medianOf(roundGrowths) * 100.0) / 100.0;
    goal("download-growth",
         roundsText(QStringLiteral("the time for 2x the records"), growth, roundGrowths, twice.fullMs(), fullMs),
         QStringLiteral("<= 2.2x, linear with a tenth for noise"), growth <= 2.2);
    const double peakMb = std::max(peakKb, twice.full.value(QStringLiteral("end_hwm_kb"))) / 1024.0;
    goal("download-peak-memory", QStringLiteral("%1 MB").arg(peakMb, 0, 'f', 1), QStringLiteral("< 200 MB"), peakMb < 200);
    const double idleRatio = idle.value(QStringLiteral("cycle_floor_median_ms")) > 0
        ? idle.value(QStringLiteral("cycle_median_ms")) / idle.value(QStringLiteral("cycle_floor_median_ms"))
        : 1e9;
    goal("idle-cycle", QStringLiteral("%1x its floor (%2 ms / %3 ms)").arg(idleRatio, 0, 'f', 2)
                           .arg(idle.value(QStringLiteral("cycle_median_ms")), 0, 'f', 1)
                           .arg(idle.value(QStringLiteral("cycle_floor_median_ms")), 0, 'f', 1),
         QStringLiteral("< 2x"), idleRatio < 2);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name, const QString &fallback = QString()) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };

    const QString phase = option(QStringLiteral("--phase"));
    if (phase.isEmpty()) {
        if (args.contains(QStringLiteral("--help"))) {
            line(QStringLiteral("bench_sync [runs] [--items N] [--customers N] [--runs N] [--rounds N]   (a quick run: "
                                "bench_sync 3)"));
            return 0;
        }
        // A bare number first is the run count of the idle cycle.
        QString runs = option(QStringLiteral("--runs"), QStringLiteral("20"));
        if (args.size() > 1 && args.at(1).toInt() > 0)
            runs = args.at(1);
        return parentMain(option(QStringLiteral("--items"), QStringLiteral("10000")).toInt(),
                          option(QStringLiteral("--customers"), QStringLiteral("5000")).toInt(),
                          std::max(1, runs.toInt()),
                          std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("3")).toInt()));
    }

    const QString root = option(QStringLiteral("--root"));
    const QString api = option(QStringLiteral("--api"));
    if (root.isEmpty() || api.isEmpty())
        die(QStringLiteral("--root and --api are required with --phase"));
    setUpChild(root, api);
    if (phase == QStringLiteral("full"))
        phaseFull(api);
    else if (phase == QStringLiteral("raw"))
        phaseRaw(api, option(QStringLiteral("--urls")));
    else if (phase == QStringLiteral("settle") || phase == QStringLiteral("probe"))
        phaseCycle(api);
    else if (phase == QStringLiteral("idle"))
        phaseIdle(api, option(QStringLiteral("--urls")), std::max(1, option(QStringLiteral("--runs")).toInt()));
    else
        die(QStringLiteral("unknown phase ") + phase);
    return 0;
}
