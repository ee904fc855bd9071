// The synchronisation service against the back-office double on 127.0.0.1
// and a real database file: the first download, the push-then-pull cycle,
// incremental pulls, the guards against overlapping runs, client mode, the
// timer and the reload requests the screens listen to.

#include "remote/sync_service.h"

#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/company_repository.h"
#include "remote/configuration_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "remote/quotation_repository.h"
#include "remote/serie_repository.h"
#include "remote/user_repository.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"
#include "raw_rows.h"
#include "session_gate.h"

#include "local/catalog_local_data_sources.h"
#include "local/document_local_data_source.h"
#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Model = SyncService::Model;

using TestSupport::await;
using TestSupport::caught;
using TestSupport::logText;

namespace {

// A stamp that many seconds from now, in UTC. Tests give back-office changes isoIn(60), a minute
// ahead, so that they are newer than the mark the first download has just left.
QString isoIn(qint64 seconds)
{
    return DateTime::now().toUtc().addSeconds(seconds).toIsoString();
}

} // namespace

// Each test builds its own device against the double, lets the service run, and then reads three
// things: the requests the double received and their sequence, the rows on both sides, and the
// signals the service sent. Where the timing of overlapping runs matters, a SessionGate holds a
// run at its session check.
class TestSyncService : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Owned by m_fixture; valid until cleanup() resets it.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    // Points into the source that m_connectivity owns, so it is good for as long as m_connectivity
    // lives. Tests report a lost or regained network through it.
    ScriptedConnectivitySource *m_source = nullptr;
    std::shared_ptr<ConnectivityService> m_connectivity;
    SyncService::Repositories m_repos;
    // Several tests free this in the middle of a run, so it can be null by the time cleanup() gets
    // to it.
    std::unique_ptr<SyncService> m_sync;

    // Asking for the database creates its file. The client mode test relies on there being none,
    // so it must stay away from this and from the helpers built on it.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // The default condition 1=1 lets the WHERE be written in each case. Table and condition are
    // put in as text, so values belong in args.
    qint64 count(const QString &table, const QString &where = QStringLiteral("1=1"), const QVariantList &args = {})
    {
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where,
                           args)
            .toLongLong();
    }
    // The condition may end in an ORDER BY, as the callers that want the first user or customer
    // do. With no match the map is empty and its fields read as 0 or empty text.
    QVariantMap rowWhere(const QString &table, const QString &where, const QVariantList &args = {})
    {
        return Sql::selectOne(db(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where, args)
            .value_or(QVariantMap());
    }
    // Counts from the last clearRequests(). The pattern may hold ** to take in the paths below it;
    // a plain path stands for itself.
    int requestCount(const QString &method, const QString &pattern)
    {
        return int(m_double->requests(method, pattern).size());
    }
    // The pages a pull asked for: a list's GETs without the search value by
    // which a push looks for a creation the back office may already hold.
    QList<BackofficeDouble::Request> pullPages(const QString &pattern)
    {
        QList<BackofficeDouble::Request> pages = m_double->requests(QStringLiteral("GET"), pattern);
        // An absent query value reads as empty, so ordinary pages stay and look-ups go. Without
        // this filter, the GET a push sends before a creation would be counted as a pull.
        pages.removeIf([](const BackofficeDouble::Request &r) { return !r.queryValue(QStringLiteral("value")).isEmpty(); });
        return pages;
    }

    // The whole set of repositories, on the local database (modes 0 and 2)
    // or, in client mode, on the double standing in for the shop server.
    void build(bool clientMode = false)
    {
        QString api = m_double->apiUrl();
        if (clientMode) {
            // In client mode the address is that of a shop server, which here is the double's port
            // on this machine.
            const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
            auto prefs = Preferences::instance();
            // The mode and server go into the preferences before the providers are made, so
            // whatever reads them during construction finds client mode already set.
            prefs->setInt(QStringLiteral("selectedMode"), 1);
            prefs->setString(QStringLiteral("last_known_server"), server);
            prefs->setString(QStringLiteral("subdomain"), server);
            api = server + QStringLiteral("/api/");
        }
        // In client mode the repositories get a null local source, which is how they are told to
        // do without a database. The source passed in is built all the same and dropped; giving
        // back nullptr through the same expression keeps its pointer type.
        const auto local = [clientMode](auto made) { return clientMode ? nullptr : made; };
        // Turns a provider to the shop server in client mode and hands it on unchanged otherwise,
        // so one wiring serves both modes.
        const auto point = [&](auto provider) {
            if (clientMode)
                provider->updateBaseUrl(api, 1);
            return provider;
        };
        // These two are shared by several repositories, so they are made once and named; in client
        // mode both are null.
        auto cashLocal = local(std::make_shared<CashLocalDataSource>());
        auto documentLocal = local(std::make_shared<DocumentLocalDataSource>());
        auto cashDocuments = std::make_shared<CashDocumentRepository>(
            point(std::make_shared<CashDocumentApiProvider>(m_double->apiUrl())),
            local(std::make_shared<CashDocumentLocalDataSource>()), cashLocal, documentLocal);

        // Clears the set before filling it, so that no repository of an earlier build stays in it.
        m_repos = {};
        m_repos.categories = std::make_shared<CategoryRepository>(
            point(std::make_shared<CategoryApiProvider>(m_double->apiUrl())),
            local(std::make_shared<CategoryLocalDataSource>()));
        m_repos.customers = std::make_shared<PersonRepository>(
            point(std::make_shared<PersonApiProvider>(m_double->apiUrl())),
            local(std::make_shared<PersonLocalDataSource>()));
        m_repos.items = std::make_shared<ItemRepository>(point(std::make_shared<ItemApiProvider>(m_double->apiUrl())),
                                                         local(std::make_shared<ItemLocalDataSource>()));
        m_repos.itemStock = std::make_shared<ItemWarehouseRepository>(
            point(std::make_shared<ItemWarehouseApiProvider>(m_double->apiUrl())),
            local(std::make_shared<ItemWarehouseLocalDataSource>()));
        m_repos.companies = std::make_shared<CompanyRepository>(
            point(std::make_shared<CompanyApiProvider>(m_double->apiUrl())),
            local(std::make_shared<CompanyLocalDataSource>()));
        m_repos.configuration = std::make_shared<ConfigurationRepository>(
            std::make_shared<ConfigurationApiProvider>(m_double->apiUrl()),
            local(std::make_shared<ConfigurationLocalDataSource>()),
            local(std::make_shared<InventoryConfigurationLocalDataSource>()));
        m_repos.establishments = std::make_shared<EstablishmentRepository>(
            std::make_shared<EstablishmentApiProvider>(m_double->apiUrl()),
            local(std::make_shared<EstablishmentLocalDataSource>()));
        m_repos.series = std::make_shared<SerieRepository>(point(std::make_shared<SerieApiProvider>(m_double->apiUrl())),
                                                           local(std::make_shared<SerieLocalDataSource>()));
        m_repos.catalogs = std::make_shared<CatalogsRepository>(
            std::make_shared<CatalogsApiProvider>(m_double->apiUrl()),
            local(std::make_shared<CatIdentityDocumentTypesLocalDataSource>()));
        m_repos.users = std::make_shared<UserRepository>(point(std::make_shared<UserApiProvider>(m_double->apiUrl())),
                                                         local(std::make_shared<UserLocalDataSource>()));
        m_repos.documents = std::make_shared<DocumentRepository>(
            point(std::make_shared<DocumentApiProvider>(m_double->apiUrl())), documentLocal, cashDocuments);
        // Takes the connection as well as its provider and source, which is why init() makes
        // m_connectivity before a test calls build().
        m_repos.cashes = std::make_shared<CashRepository>(point(std::make_shared<CashApiProvider>(m_double->apiUrl())),
                                                          cashLocal, m_connectivity);
        m_repos.quotations = std::make_shared<QuotationRepository>(
            point(std::make_shared<QuotationApiProvider>(m_double->apiUrl())),
            local(std::make_shared<QuotationLocalDataSource>()));
        // Built from the finished set. The service does nothing by itself yet: a test starts a
        // run, or starts the timer.
        m_sync = std::make_unique<SyncService>(m_repos, m_connectivity);
    }

    // Starts the connection service and waits until it reports the network. A failing check inside
    // a helper leaves the helper and not the test that called it, so the test goes on to its next
    // line.
    void goOnline()
    {
        m_connectivity->onInit();
        QTRY_VERIFY(m_connectivity->isConnected());
    }

    // A device after its first download.
    void downloaded()
    {
        // Leaves the tables filled, the marks for incremental pulls set and the request list
        // empty, so that a test counts its own traffic alone. Calls build() itself, so a test uses
        // one or the other.
        build();
        goOnline();
        QVERIFY(await(m_sync->performInitialSync()));
        m_double->clearRequests();
    }

    // Here n is the place in the double's product list, not an id. The two sides are joined by
    // remote_id, so this works once the products have been downloaded and gives 0 before that.
    qint64 localItemId(int n)
    {
        const QVariant remote = m_double->records(QStringLiteral("items")).at(n).value("id");
        return rowWhere(QStringLiteral("items"), QStringLiteral("remote_id = ?"), {remote}).value("id").toLongLong();
    }

    // A line of the back office's product `n` at 2.00 a unit (of `unit`
    // units when given).
    DocumentItem saleLine(int n, double quantity, const QString &unit = QString())
    {
        // The line names the product by both ids, the local one for this device's tables and the
        // back office's for what is sent.
        const QVariantMap product = m_double->records(QStringLiteral("items")).at(n);
        DocumentItem l;
        l.itemId = localItemId(n);
        l.remoteItemId = product.value("id").toLongLong();
        l.quantity = quantity;
        l.affectationIgvTypeId = QStringLiteral("10");
        l.unitPrice = 2.0;
        // Quantity counts presentations, not single units: half a box at 2.00 comes to 1.00,
        // however many units the box holds.
        l.total = quantity * 2.0;
        l.warehouseId = 1;
        l.syncStatus = QStringLiteral("PENDING_CREATE");
        QVariantMap snapshot{{"id", l.itemId}, {"description", product.value("description")}};
        // The unit's factor travels inside the product snapshot. With no unit given there is no
        // presentation, and the quantity is taken as single units.
        if (!unit.isEmpty())
            snapshot.insert("presentation", QVariantMap{{"quantity_unit", unit}});
        // The snapshot is kept as JSON text in the line, so the factor that applied at the moment
        // of the sale goes with it.
        l.item = QString::fromUtf8(Json::encode(snapshot));
        return l;
    }

    // A sale made on this device to the stored customer `customer` (its
    // persons row), in an open cash session, waiting for its push; its local id.
    qint64 storePendingSale(const QVariantMap &customer, const QList<DocumentItem> &lines)
    {
        Document sale;
        // The lowest user id, so that the sale and the cash session below belong to the same user.
        sale.userId = rowWhere(QStringLiteral("users"), QStringLiteral("1=1 ORDER BY id")).value("id").toLongLong();
        sale.establishmentId = 1;
        sale.customerId = customer.value("id").toLongLong();
        // For a customer not yet sent the column is null and this becomes 0. The tests on the
        // order of customer and sale depend on that: the real id has to be filled in by the push.
        sale.customerRemoteId = customer.value("remote_id").toLongLong();
        sale.customer = customer.value("name").toString();
        sale.paymentMethodTypeId = 1;
        sale.stateTypeId = QStringLiteral("01");
        sale.documentTypeId = QStringLiteral("03");
        sale.series = QStringLiteral("B001");
        sale.currencyTypeId = QStringLiteral("PEN");
        sale.timeOfIssue = QStringLiteral("10:00:00");
        sale.dateOfIssue = DateTime::now();
        sale.dateOfDue = sale.dateOfIssue;
        sale.createdAt = sale.dateOfIssue;
        sale.updatedAt = sale.dateOfIssue;
        for (const DocumentItem &line : lines)
            sale.total += line.total;
        sale.syncStatus = QStringLiteral("PENDING_CREATE");
        sale.documentItems = lines;
        // Opens a session when this user has none, so two sales in one test share a session rather
        // than opening a second one.
        if (count(QStringLiteral("cash"), QStringLiteral("user_id = ? AND state = 1"), {sale.userId}) == 0)
            TestSupport::openCashRaw(sale.userId);
        // Goes through the data source and not a plain insert, because storing a sale this way
        // also takes its goods off the local stock, which a test below measures.
        return DocumentLocalDataSource().insertItem(sale);
    }

private slots:
    // Prepares the double and the connection but leaves build() to the test, which chooses between
    // the local database and client mode.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        m_double->seedSampleTenant();
        m_double->seedItems(3);
        // The local database mode; build(true) overrides it with 1.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        auto source = std::make_unique<ScriptedConnectivitySource>();
        // Taken before the move below, after which the local pointer is empty and the connection
        // service owns the source.
        m_source = source.get();
        m_connectivity = std::make_shared<ConnectivityService>(std::move(source), 10ms);
    }

    // The service goes first and the double last, each after whatever uses it. A service already
    // freed by its test does no harm here.
    void cleanup()
    {
        m_sync.reset();
        m_repos = {};
        m_connectivity.reset();
        m_fixture.reset();
    }

    // ---- first download -----------------------------------------------------

    void firstDownloadFillsTheTables()
    {
        // Starts from an empty device, so it calls build() and goOnline() itself; downloaded()
        // would already have done what is under test.
        build();
        goOnline();
        // A mark left behind by an earlier database must not survive it.
        InstallationSettings::instance()->setSyncMark(QStringLiteral("quotations"), *DateTime::parseIso(isoIn(3600)));
        // The spies are set before the run, as signals sent earlier would be lost to them.
        QSignalSpy progress(m_sync.get(), &SyncService::progressChanged);
        QSignalSpy layout(m_sync.get(), &SyncService::companyAndUserRefreshRequested);

        // The result tells the caller whether a download took place; the second call further down
        // gives false.
        QVERIFY(await(m_sync->performInitialSync()));

        QCOMPARE(count(QStringLiteral("companies")), 1);
        QVERIFY(count(QStringLiteral("users")) >= 1);
        // Compared with the double's own list rather than a fixed number, so the test holds if the
        // sample tenant grows.
        QCOMPARE(count(QStringLiteral("categories")), qint64(m_double->records(QStringLiteral("categories")).size()));
        QCOMPARE(count(QStringLiteral("items")), 3);
        QCOMPARE(count(QStringLiteral("persons")),
                 qint64(m_double->records(QStringLiteral("persons/customers")).size()));
        QCOMPARE(count(QStringLiteral("series")), 4);
        QCOMPARE(count(QStringLiteral("establishments")), 2);
        QCOMPARE(count(QStringLiteral("configurations")), 1);
        QVERIFY(count(QStringLiteral("person_types")) > 0);
        QCOMPARE(count(QStringLiteral("categories"), QStringLiteral("sync_status <> 'SYNCED'")), 0);
        // The mark set above lay an hour ahead. Had it survived, later pulls would ask for changes
        // from a time not yet reached and miss those made before it.
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("quotations")));
        // A type that was pulled does get its mark, from which the next pull goes on.
        QVERIFY(InstallationSettings::instance()->syncMark(QStringLiteral("categories")));

        QVERIFY(!progress.isEmpty());
        // The last report is a full 1: the first download ends there, unlike the periodic cycle,
        // which goes back to 0.
        QCOMPARE(progress.last().at(0).toDouble(), 1.0);
        QCOMPARE(layout.count(), 1);
        QVERIFY(!m_sync->isSyncing());
        QVERIFY(!m_sync->isInitialSync());

        // A second start finds the categories stored: nothing is downloaded.
        m_double->clearRequests();
        // The answer is no, since nothing was downloaded, and the double is not asked for
        // anything.
        QVERIFY(!await(m_sync->performInitialSync()));
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("**")), 0);
        // The company and user are announced on this start too: a program that opens on stored
        // data needs them just as much.
        QCOMPARE(layout.count(), 2);
    }

    void firstDownloadGoesOnPastAFailingTypeAndReportsIt()
    {
        build();
        goOnline();
        // The branches cannot be stored: the other tables still fill, and
        // the caller learns of the failure.
        Sql::exec(db(), QStringLiteral("ALTER TABLE establishments RENAME TO establishments_gone"));

        // The failure comes out of the task once the run is over. It is awaited through a helper
        // that turns it into a value, so the test can read its text and go on to look at the
        // tables.
        const auto result = QCoro::waitFor(caught(m_sync->performInitialSync()));
        QVERIFY(!result.first);
        QVERIFY(!result.second.isEmpty());
        QCOMPARE(count(QStringLiteral("items")), 3);
        QVERIFY(count(QStringLiteral("person_types")) > 0);
        // The log names the type that failed, so the cause can be told from a run that carried on
        // past it.
        QVERIFY(logText().contains(QStringLiteral("Error en performInitialSync: [establecimientos]")));
        // Both flags have to drop after a failure too; if they stayed up, the next request would
        // find the service busy.
        QVERIFY(!m_sync->isSyncing());
        QVERIFY(!m_sync->isInitialSync());
    }

    // ---- the periodic cycle ---------------------------------------------------

    void cyclePushesThenPulls()
    {
        // Covers both directions in one cycle. Three categories take separate parts: A is renamed
        // here, B is deleted here, and C is changed at the back office. None is changed on both
        // sides, so no check depends on which side wins.
        downloaded();
        const QString now = isoIn(0);
        const qint64 catA = m_double->records(QStringLiteral("categories")).at(0).value("id").toLongLong();
        const qint64 catB = m_double->records(QStringLiteral("categories")).at(1).value("id").toLongLong();
        const qint64 catC = m_double->records(QStringLiteral("categories")).at(2).value("id").toLongLong();
        // Local changes: a creation, an update, a deletion, and a customer
        // the back office refuses.
        Sql::insert(db(), QStringLiteral("categories"),
                    {{"name", "Nueva local"}, {"created_at", now}, {"updated_at", now}, {"status", 1},
                     {"sync_status", "PENDING_CREATE"}});
        Sql::update(db(), QStringLiteral("categories"), {{"name", "Renombrada"}, {"sync_status", "PENDING_UPDATE"}},
                    QStringLiteral("remote_id = ?"), {catA});
        // A deletion keeps its row: the status goes to 0 and the change waits as PENDING_DELETE,
        // so there is still something to send.
        Sql::update(db(), QStringLiteral("categories"), {{"status", 0}, {"sync_status", "PENDING_DELETE"}},
                    QStringLiteral("remote_id = ?"), {catB});
        Sql::insert(db(), QStringLiteral("persons"),
                    {{"identity_document_type_id", "1"}, {"number", "45678912"}, {"name", "Cliente rechazado"},
                     {"created_at", now}, {"updated_at", now}, {"type", "customers"},
                     {"sync_status", "PENDING_CREATE"}});
        // A refusal in another type, to show that it stays with its own record and does not spoil
        // the categories' push.
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers"), 422,
                           QStringLiteral("Número de documento inválido"));
        // Meanwhile the back office changed another category.
        QVariantMap changed = *m_double->record(QStringLiteral("categories"), catC);
        changed.insert("name", "Cambiada en el backoffice");
        // Without a stamp newer than the mark, the incremental pull would not bring this change
        // down.
        changed.insert("updated_at", isoIn(60));
        // The record keeps its id, so this replaces the category at the double and does not add
        // one.
        m_double->seed(QStringLiteral("categories"), {changed});

        // The cycle reports itself whole (1) while it still runs, then rests at 0.
        QList<QPair<bool, double>> marks;
        // Notes whether the service was running at each report, as the value by itself could not
        // tell the final 1 from one sent after the end.
        const auto watch = connect(m_sync.get(), &SyncService::progressChanged, this,
                                   [&](double p) { marks.append({m_sync->isSyncing(), p}); });
        await(m_sync->startFullBackgroundSync());
        // The lambda writes to a local list by reference, so it is cut off as soon as the cycle is
        // over.
        disconnect(watch);
        QVERIFY(marks.size() >= 2);
        // Next to last comes 1 with the run still on, and last comes 0 with the run over. A screen
        // sees the bar fill before it goes away.
        QCOMPARE(marks.at(marks.size() - 2), qMakePair(true, 1.0));
        QCOMPARE(marks.last(), qMakePair(false, 0.0));

        // Pushed before pulled.
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"));
        const auto gets = pullPages(QStringLiteral("synchronizations/categories"));
        // The creation, the update and the deletion go to the same path by POST, one request for
        // each.
        QCOMPARE(posts.size(), 3);
        QVERIFY(!gets.isEmpty());
        // The last POST comes before the first page of the pull. The other way round, the pull
        // would bring the old name of A over the change made here.
        QVERIFY(posts.last().sequence < gets.first().sequence);

        const QVariantMap created = rowWhere(QStringLiteral("categories"), QStringLiteral("name = ?"), {"Nueva local"});
        QCOMPARE(created.value("sync_status").toString(), QStringLiteral("SYNCED"));
        QVERIFY(created.value("remote_id").toLongLong() > 0);
        // One row and not two: the pull that follows meets the new category again and has to know
        // it by the id the push brought.
        QCOMPARE(count(QStringLiteral("categories"), QStringLiteral("name = ?"), {"Nueva local"}), 1);
        QCOMPARE(m_double->record(QStringLiteral("categories"), created.value("remote_id").toLongLong())
                     ->value("name")
                     .toString(),
                 QStringLiteral("Nueva local"));
        QCOMPARE(m_double->record(QStringLiteral("categories"), catA)->value("name").toString(),
                 QStringLiteral("Renombrada"));
        QCOMPARE(rowWhere(QStringLiteral("categories"), QStringLiteral("remote_id = ?"), {catA}).value("sync_status"),
                 QVariant(QStringLiteral("SYNCED")));
        const QVariantMap deleted = rowWhere(QStringLiteral("categories"), QStringLiteral("remote_id = ?"), {catB});
        // SYNCED with status 0 means that the deletion was sent and that the pull did not bring
        // the category back to life.
        QCOMPARE(deleted.value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(deleted.value("status").toInt(), 0);
        QVERIFY(!m_double->record(QStringLiteral("categories"), catB)->value("status").toBool());
        QCOMPARE(rowWhere(QStringLiteral("categories"), QStringLiteral("remote_id = ?"), {catC}).value("name"),
                 QVariant(QStringLiteral("Cambiada en el backoffice")));

        // The refused customer waits for the next push.
        QCOMPARE(rowWhere(QStringLiteral("persons"), QStringLiteral("name = ?"), {"Cliente rechazado"})
                     .value("sync_status")
                     .toString(),
                 QStringLiteral("PENDING_CREATE"));
        QVERIFY(!m_sync->isSyncing());
        QCOMPARE(m_sync->progress(), 0.0);
    }

    // A sale takes its goods off the back office's shelf as it took them
    // off the device's (quantity times the unit's factor, in the sale's
    // establishment), so the pull after the push brings the products back
    // with the stock the sale left, never the stock before it.
    void aSaleStaysOffTheShelfAfterTheCycle()
    {
        // Checks the same stock on both sides: the local table before and after the cycle, and the
        // double's shelf after it.
        downloaded();
        // A copy taken before the sale; its ids and order are used further down to name the two
        // products.
        const auto items = m_double->records(QStringLiteral("items"));
        const auto localStock = [&](int n) {
            return Sql::scalar(db(), QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ? AND warehouse_id = 1"),
                               {localItemId(n)})
                .toDouble();
        };
        // Gives -1 when there is no such row, so that a missing row cannot pass for an empty
        // shelf.
        const auto shelf = [&](int n, qint64 warehouse) {
            for (const QVariantMap &row : m_double->records(QStringLiteral("itemWarehouse")))
                if (row.value("item_id") == items.at(n).value("id") && row.value("warehouse_id").toLongLong() == warehouse)
                    return row.value("stock").toDouble();
            return -1.0;
        };
        // The stock the download left, 10 and 11, from which the figures below are worked out.
        QCOMPARE(localStock(0), 10.0);
        QCOMPARE(localStock(1), 11.0);
        // Two units of the first product, half a box of twelve of the second.
        storePendingSale(rowWhere(QStringLiteral("persons"), QStringLiteral("1=1 ORDER BY id")),
                         {saleLine(0, 2, QString()), saleLine(1, 0.5, QStringLiteral("12"))});
        // 10 less two single units.
        QCOMPARE(localStock(0), 8.0);
        // 11 less half a box of twelve: 0.5 times 12 is 6, which leaves 5.
        QCOMPARE(localStock(1), 5.0);

        await(m_sync->startFullBackgroundSync());

        // The sale has to go up once; a second POST could take the goods off the shelf twice.
        QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")), 1);
        QCOMPARE(shelf(0, 1), 8.0);
        QCOMPARE(shelf(1, 1), 5.0);
        QCOMPARE(shelf(0, 2), 20.0); // another establishment's warehouse
        const QVariantMap product = *m_double->record(QStringLiteral("items"), items.at(1).value("id").toLongLong());
        // The back office keeps the stock in the product as well, and the pull reads products, so
        // this copy has to follow the shelf.
        QCOMPARE(product.value("stock").toDouble(), 5.0);
        // The products were pulled again after the push, and kept the sale.
        const auto posted = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents"));
        const auto pulled = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/items"));
        QVERIFY(!pulled.isEmpty());
        // Compares with the last page pulled, which has to lie after the sale's POST. Otherwise
        // the stock checks below would say nothing about what a pull brings back.
        QVERIFY(posted.first().sequence < pulled.last().sequence);
        // The same figures as before the cycle: the pull neither restored the goods nor took them
        // off again.
        QCOMPARE(localStock(0), 8.0);
        QCOMPARE(localStock(1), 5.0);
    }

    void cyclePushesQuotations()
    {
        // Uses a plain row with no lines, as the question here is whether the cycle includes this
        // type when it pushes.
        downloaded();
        const QString now = isoIn(0);
        Sql::insert(db(), QStringLiteral("quotations"),
                    {{"establishment_id", 1}, {"user_id", 1}, {"prefix", "COT"}, {"number", "1"},
                     {"date_of_issue", now}, {"time_of_issue", "10:00:00"}, {"customer_id", 1},
                     {"currency_type_id", "PEN"}, {"exchange_rate_sale", 1.0}, {"state_type_id", "01"}, {"total", 10.0}, {"created_at", now},
                     {"updated_at", now}, {"sync_status", "PENDING_CREATE"}});

        await(m_sync->startFullBackgroundSync());

        QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("synchronizations/quotations")), 1);
    }

    // The two cases part on whether the back office already has the record. A refused update
    // leaves a local change that a pull would overwrite with the old values; a refused creation
    // has no counterpart there, so a pull cannot harm it.
    void aRefusedChangeOfAKnownRecordHoldsItsTypesPull_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("update refused: no pull") << true;
        QTest::newRow("creation refused: pulled") << false;
    }
    void aRefusedChangeOfAKnownRecordHoldsItsTypesPull()
    {
        // In both cases the back office also changes its first customer, and the name found here
        // afterwards tells whether the pull ran.
        QFETCH(bool, known);
        downloaded();
        const QString now = isoIn(0);
        QVariantMap remote = m_double->records(QStringLiteral("persons/customers")).first();
        const qint64 remoteId = remote.value("id").toLongLong();
        if (known) {
            // The same customer that is changed at the double below, so a pull would put the two
            // changes against each other.
            Sql::update(db(), QStringLiteral("persons"), {{"name", "Cambiado aquí"}, {"sync_status", "PENDING_UPDATE"}},
                        QStringLiteral("remote_id = ?"), {remoteId});
        } else {
            Sql::insert(db(), QStringLiteral("persons"),
                        {{"identity_document_type_id", "1"}, {"number", "45678912"}, {"name", "Cliente nuevo"},
                         {"created_at", now}, {"updated_at", now}, {"type", "customers"},
                         {"sync_status", "PENDING_CREATE"}});
        }
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers"), 422,
                           QStringLiteral("Datos inválidos"));
        remote.insert("name", "Cambiado en el backoffice");
        // Newer than the mark, so a pull that does run is sure to be offered this change.
        remote.insert("updated_at", isoIn(60));
        m_double->seed(QStringLiteral("persons/customers"), {remote});

        await(m_sync->startFullBackgroundSync());

        // One attempt in either case: the refusal is not repeated within the cycle.
        QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers")), 1);
        const int pulls = requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers"));
        const QVariantMap row = rowWhere(QStringLiteral("persons"), QStringLiteral("remote_id = ?"), {remoteId});
        if (known) {
            // With the pull held back, the local name and its waiting status are both kept for the
            // next push.
            QCOMPARE(pulls, 0);
            QCOMPARE(row.value("name").toString(), QStringLiteral("Cambiado aquí"));
            QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        } else {
            // The pull goes ahead and brings the changed customer, while the refused new one stays
            // as it was beside it.
            QVERIFY(pulls >= 1);
            QCOMPARE(row.value("name").toString(), QStringLiteral("Cambiado en el backoffice"));
            QCOMPARE(rowWhere(QStringLiteral("persons"), QStringLiteral("name = ?"), {"Cliente nuevo"})
                         .value("sync_status")
                         .toString(),
                     QStringLiteral("PENDING_CREATE"));
        }
        // The other types of the cycle still went both ways.
        QVERIFY(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")) >= 1);
    }

    // Categories go early in the cycle, so a cycle that stopped at its first failure would never
    // get to the customer checked below.
    void aFailingTypeDoesNotStopTheCycle()
    {
        downloaded();
        const QString now = isoIn(0);
        Sql::insert(db(), QStringLiteral("persons"),
                    {{"identity_document_type_id", "1"}, {"number", "40000001"}, {"name", "Cliente nuevo"},
                     {"created_at", now}, {"updated_at", now}, {"type", "customers"},
                     {"sync_status", "PENDING_CREATE"}});
        // The categories table is unusable: its push fails, its pull is left
        // out, and every later type still goes through.
        Sql::exec(db(), QStringLiteral("ALTER TABLE categories RENAME TO categories_gone"));
        QSignalSpy documents(m_sync.get(), &SyncService::documentsRefreshRequested);

        await(m_sync->startFullBackgroundSync());

        // The log gives the type and the step that failed, here the sending of the categories.
        QVERIFY(logText().contains(QStringLiteral("Error en startFullBackgroundSync: [categorías: envío]")));
        // The pull of a type is left out when its push failed, so the broken table is not asked
        // for a second time.
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")), 0);
        // The customer is sent after the categories, and its row shows that its push was carried
        // through to the end.
        QCOMPARE(rowWhere(QStringLiteral("persons"), QStringLiteral("name = ?"), {"Cliente nuevo"})
                     .value("sync_status")
                     .toString(),
                 QStringLiteral("SYNCED"));
        QVERIFY(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations")) >= 1);
        // The screens are still told to reload, so they show what the other types brought.
        QCOMPARE(documents.count(), 1);
        QVERIFY(!m_sync->isSyncing());
        // The cycle comes to rest at 0 after a failure as it does after a clean run.
        QCOMPARE(m_sync->progress(), 0.0);
    }

    void incrementalPullAsksOnlyForChanges()
    {
        downloaded();
        // Read before the run, since the run moves the mark on.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("categories"));
        QVERIFY(mark);
        const auto stored = m_double->records(QStringLiteral("categories"));
        QVariantMap newer = stored.at(0);
        // Both records are changed at the double, but just one gets a newer stamp. What comes down
        // therefore shows whether the pull asked from the mark or read the whole list.
        newer.insert("name", "Con cambio");
        newer.insert("updated_at", isoIn(60));
        QVariantMap older = stored.at(1);
        older.insert("name", "Sin fecha nueva"); // same updated_at: not a change since the mark
        m_double->seed(QStringLiteral("categories"), {newer, older});

        await(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category)));

        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QVERIFY(!gets.isEmpty());
        const auto asked = DateTime::parseIso(gets.first().queryValue(QStringLiteral("last_sync_time")));
        QVERIFY(asked);
        // Two instants are equal when neither is before the other. They are compared as times and
        // not as text, so a different way of writing the same instant does not matter.
        QVERIFY(!(*asked < *mark) && !(*mark < *asked));
        QCOMPARE(rowWhere(QStringLiteral("categories"), QStringLiteral("remote_id = ?"), {newer.value("id")})
                     .value("name"),
                 QVariant(QStringLiteral("Con cambio")));
        // The new name stays at the double: without a newer stamp the record is not offered to a
        // pull that asks from the mark.
        QCOMPARE(rowWhere(QStringLiteral("categories"), QStringLiteral("remote_id = ?"), {older.value("id")})
                     .value("name"),
                 stored.at(1).value("name"));
        // Only the categories were touched.
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/items")), 0);
    }

    // ---- guards -------------------------------------------------------------------

    // A run is held at its session check until the gate opens; meanwhile
    // other requests come. Each caller is done when its own run has ended.
    void aRequestDuringARunRunsOnceAfterIt_data()
    {
        QTest::addColumn<bool>("duringDownload");
        QTest::newRow("during a run") << false;
        QTest::newRow("during the first download") << true;
    }
    // A request that comes during a run is not dropped and does not run beside it. It waits, gets
    // a run of its own, and its caller goes on when that one is over.
    void aRequestDuringARunRunsOnceAfterIt()
    {
        QFETCH(bool, duringDownload);
        if (duringDownload) {
            build();
            goOnline();
        } else {
            downloaded();
        }
        // Installed after downloaded(), whose own session check would otherwise wait at the closed
        // gate.
        SessionGate gate;
        // The token the held check receives when the gate opens; being valid, it lets the run go
        // on.
        gate.install(m_double->validToken());

        // The two kinds of run give different task types, and a row starts one of them, so each
        // has its own optional.
        std::optional<QCoro::Task<bool>> download;
        std::optional<QCoro::Task<void>> first;
        if (duringDownload)
            download.emplace(m_sync->performInitialSync());
        else
            first.emplace(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category)));
        // The call runs on its own as far as the gate before it returns, so the service is busy
        // already with no turn of the event loop.
        QVERIFY(m_sync->isSyncing());
        // Comes back at once with no, even while the gate is closed. If it waited for the run,
        // this line would never finish.
        QVERIFY(!await(m_sync->performInitialSync())); // a download is never queued
        if (!duringDownload) {
            // Added after the first run has begun; that run is for categories, so sending this
            // customer is left to the waiting request.
            Sql::insert(db(), QStringLiteral("persons"),
                        {{"identity_document_type_id", "1"}, {"number", "40000002"}, {"name", "Cliente de caja"},
                         {"created_at", isoIn(0)}, {"updated_at", isoIn(0)}, {"type", "customers"},
                         {"sync_status", "PENDING_CREATE"}});
        }
        // During a download the same type is asked for again, so that the two pulls can be
        // counted. Otherwise it is another type, so that the order of the two runs can be read
        // from the double.
        const Model asked = duringDownload ? Model::Category : Model::Person;
        auto second = m_sync->startFullBackgroundSync(SyncService::Options::forModel(asked));
        // Still waiting: a request behind a run must not report itself done at once.
        QVERIFY(!second.isReady());

        gate.release();
        if (download)
            QVERIFY(await(std::move(*download)));
        // Awaited before the first run's task on purpose: being done here has to mean that its own
        // run is over.
        await(std::move(second));

        if (duringDownload) {
            // The download's pull and then the request's own.
            QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")), 2);
        } else {
            // Done only once its own run has sent the customer, after the
            // run it waited behind.
            QCOMPARE(rowWhere(QStringLiteral("persons"), QStringLiteral("name = ?"), {"Cliente de caja"})
                         .value("sync_status")
                         .toString(),
                     QStringLiteral("SYNCED"));
            const auto sent = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers"));
            const auto held = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(held.size(), 1);
            // The held run's pull comes before the waiting run's push, so the two did not overlap.
            QVERIFY(held.first().sequence < sent.first().sequence);
            await(std::move(*first));
        }
        // The callers may be let go a little before the service has settled, so the end is waited
        // for rather than tested once.
        QTRY_VERIFY(!m_sync->isSyncing());
        QCOMPARE(m_sync->progress(), 0.0);
    }

    void requestsForOneTypeWhileOneWaitsRunOnceWithTheLatestSearch_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("served");
        QTest::newRow("the latest search") << QStringLiteral("Beb") << QStringLiteral("Gas") << QStringLiteral("Gas");
        // A save's request carries no search: the screen's search stays.
        QTest::newRow("a save after a search") << QStringLiteral("Beb") << QString() << QStringLiteral("Beb");
    }

    // Two requests for one type join while they wait. With "Beb" and then "Gas" the joined run
    // carries "Gas"; with "Beb" and then no search it still carries "Beb", as an empty search does
    // not replace one already there.
    void requestsForOneTypeWhileOneWaitsRunOnceWithTheLatestSearch()
    {
        QFETCH(QString, older);
        QFETCH(QString, latest);
        QFETCH(QString, served);
        downloaded();
        SessionGate gate;
        gate.install(m_double->validToken());
        QSignalSpy categories(m_sync.get(), &SyncService::categoriesRefreshRequested);

        // Keeps the service busy with another type, so that both category requests have to wait
        // and none of the category traffic counted below is its own.
        auto held = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Person));
        auto first = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category, older));
        auto second = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category, latest));
        gate.release();
        // Both tasks are awaited: joining two requests must not leave one of the callers waiting
        // for ever.
        await(std::move(first));
        await(std::move(second));
        await(std::move(held));

        // One run served both.
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")), 1);
        QCOMPARE(categories.count(), 1);
        // The search comes back as the argument of the reload signal, which is how a screen gets
        // its own filter again.
        QCOMPARE(categories.first().at(0).toString(), served);
    }

    // Four requests: one for categories holds the service, two single types wait, and a whole
    // cycle joins them. The cycle covers what the two asked for, so after the held run one more
    // run is enough.
    void aWaitingCycleTakesInTheWaitingSingleTypeRequests()
    {
        downloaded();
        SessionGate gate;
        gate.install(m_double->validToken());
        QSignalSpy customers(m_sync.get(), &SyncService::customersRefreshRequested);

        auto held = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category));
        // Written after the held run has started, so its sending can be put down to the cycle.
        Sql::insert(db(), QStringLiteral("persons"),
                    {{"identity_document_type_id", "1"}, {"number", "40000003"}, {"name", "Cliente en espera"},
                     {"created_at", isoIn(0)}, {"updated_at", isoIn(0)}, {"type", "customers"},
                     {"sync_status", "PENDING_CREATE"}});
        auto person = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Person));
        auto quotation = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Quotation));
        auto cycle = m_sync->startFullBackgroundSync();
        gate.release();
        // Awaited first and alone. If products have been asked for by then, which a customers' run
        // has no reason to do, this request was carried by the cycle.
        await(std::move(person));

        // The customer went with the cycle: the single-type request ran no
        // run of its own, and was done when the cycle was.
        QVERIFY(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/items")) >= 1);
        QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers")), 1);
        // Counts pages without the look-up the push makes before it creates the customer; that
        // look-up is a GET on the same path.
        QCOMPARE(pullPages(QStringLiteral("synchronizations/persons/customers")).size(), 1);
        QCOMPARE(rowWhere(QStringLiteral("persons"), QStringLiteral("name = ?"), {"Cliente en espera"})
                     .value("sync_status")
                     .toString(),
                 QStringLiteral("SYNCED"));
        // One reload of the customers list, not one for the cycle and a second for the request it
        // took in.
        QCOMPARE(customers.count(), 1);
        await(std::move(quotation));
        // The quotations' request was taken in as well, so they were read just once.
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/quotations")), 1);
        await(std::move(cycle));
        await(std::move(held));
    }

    // A screen's search is no part of the cycle: whichever comes first, the
    // search runs on its own after the cycle and its screen gets it.
    void aWaitingCycleLeavesAScreensSearchToARunAfterIt_data()
    {
        QTest::addColumn<bool>("cycleFirst");
        QTest::newRow("cycle, then the search") << true;
        QTest::newRow("search, then the cycle") << false;
    }

    void aWaitingCycleLeavesAScreensSearchToARunAfterIt()
    {
        // Both orders of arrival have to end the same way: the cycle, and then a run for the
        // search.
        QFETCH(bool, cycleFirst);
        downloaded();
        SessionGate gate;
        gate.install(m_double->validToken());
        QSignalSpy categories(m_sync.get(), &SyncService::categoriesRefreshRequested);

        // Holds the service with customers, so that the categories' reads counted below come from
        // the two waiting requests.
        auto held = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Person));
        // Starts empty because the row decides whether the cycle is asked for before the search or
        // after it.
        std::optional<QCoro::Task<void>> cycle;
        if (cycleFirst)
            cycle = m_sync->startFullBackgroundSync();
        auto search = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category, QStringLiteral("Beb")));
        if (!cycleFirst)
            cycle = m_sync->startFullBackgroundSync();
        gate.release();
        await(std::move(*cycle));
        await(std::move(search));
        await(std::move(held));

        // The cycle's reading and the search's own.
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")), 2);
        QVERIFY(!categories.isEmpty());
        // The last reload counts, since the screen is left with what it was told last. Had the
        // cycle come after the search, the list would end up unfiltered.
        QCOMPARE(categories.last().at(0).toString(), QStringLiteral("Beb"));
    }

    // Single-type requests waiting together go in the order the cycle
    // sends their types: a customer before the sales that may name it.
    void waitingRequestsRunInTheCyclesOrderOfTypes()
    {
        // Requests are made in the wrong order on purpose, sales before customers, and the
        // double's sequence shows the order in which they were run.
        downloaded();
        SessionGate gate;
        gate.install(m_double->validToken());

        auto held = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category));
        // Asked for first, yet it has to run after the customer's request made below.
        auto sales = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Document));
        Sql::insert(db(), QStringLiteral("persons"),
                    {{"identity_document_type_id", "1"}, {"number", "40000004"}, {"name", "Cliente primero"},
                     {"created_at", isoIn(0)}, {"updated_at", isoIn(0)}, {"type", "customers"},
                     {"sync_status", "PENDING_CREATE"}});
        auto customer = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Person));
        gate.release();
        await(std::move(sales));
        await(std::move(customer));
        await(std::move(held));

        const auto sent = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers"));
        // The pattern takes in the paths below documents too, as any request of the sales' run
        // will do for comparing the order.
        const auto documents = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents**"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(!documents.isEmpty());
        // The customer's creation comes before the sales' first read, so the whole customers' push
        // went ahead and not just some part of it.
        QVERIFY(sent.first().sequence < documents.first().sequence);
    }

    // A round has formed with a sales request waiting in it; then a customer
    // is made and a sale to it (the cart's form, then "Cobrar"). The
    // customer's request waits for the next round while the sale's joins
    // the one waiting: the sales' run still sends the customer first, and
    // the sale goes with the customer's back-office id. A customer the back
    // office refuses keeps its sale here with it until a push takes both.
    void aSaleNeverGoesBeforeTheCustomerItNames_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("customer accepted") << false;
        QTest::newRow("customer refused, both on the next push") << true;
    }
    void aSaleNeverGoesBeforeTheCustomerItNames()
    {
        // Both cases play the same scene; the refused one then adds a second push, after which the
        // two share their final checks.
        QFETCH(bool, refused);
        downloaded();
        SessionGate gate;
        gate.install(m_double->validToken());
        const QString customers = QStringLiteral("synchronizations/persons/customers");
        const QString documents = QStringLiteral("synchronizations/documents");
        if (refused)
            m_double->failPath(QStringLiteral("POST"), customers, 422, QStringLiteral("Número de documento inválido"));

        qint64 saleId = 0;
        // Filled inside the slot below, which can start the runs but cannot wait for them; the
        // test awaits them at the end.
        std::optional<QCoro::Task<void>> customerAsked;
        std::optional<QCoro::Task<void>> saleAsked;
        bool made = false;
        // The categories' run comes first in the round the sales wait in.
        connect(m_sync.get(), &SyncService::categoriesRefreshRequested, this, [&] {
            // The slot makes its customer and sale once. A later reload of the categories must not
            // create a second pair, which would upset the counts of one POST each.
            if (std::exchange(made, true))
                return;
            const QString now = isoIn(0);
            const qint64 customerId = Sql::insert(
                db(), QStringLiteral("persons"),
                {{"identity_document_type_id", "1"}, {"number", "40000005"}, {"name", "Cliente de la factura"},
                 {"created_at", now}, {"updated_at", now}, {"type", "customers"}, {"status", 1},
                 {"sync_status", "PENDING_CREATE"}});
            // Customers are not among the types waiting in the current round, so this request is
            // left for the next one.
            customerAsked = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Person));
            // The customer has no back-office id at this point, so the sale is stored with 0 in
            // its place and the push has to supply the real one.
            saleId = storePendingSale(rowWhere(QStringLiteral("persons"), QStringLiteral("id = ?"), {customerId}),
                                      {saleLine(0, 1)});
            // Joins the sales' request already waiting in this round, which puts the sale ahead of
            // the customer's own request.
            saleAsked = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Document));
        });
        // The held run lets the next two requests gather into one round: the categories, whose
        // reload triggers the slot, and then the sales.
        auto held = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Person));
        auto category = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category));
        auto sales = m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Document));
        gate.release();
        await(std::move(held));
        await(std::move(category));
        await(std::move(sales));
        // Has to be checked before the two optionals are read, as they are empty if the slot was
        // not reached.
        QVERIFY(made);
        await(std::move(*saleAsked));
        await(std::move(*customerAsked));

        // Read afresh at each use, because the rows change between the first checks and those
        // after the second push.
        const auto customer = [&] {
            return rowWhere(QStringLiteral("persons"), QStringLiteral("name = ?"), {"Cliente de la factura"});
        };
        const auto sale = [&] { return rowWhere(QStringLiteral("documents"), QStringLiteral("id = ?"), {saleId}); };
        if (refused) {
            // Nothing of the sale went up; both wait, and the next push
            // takes both. The sales' download still ran.
            QVERIFY(requestCount(QStringLiteral("POST"), customers) >= 1);
            // The sale is held back and not sent with an empty or wrong customer, which the back
            // office might accept and keep.
            QCOMPARE(requestCount(QStringLiteral("POST"), documents), 0);
            QVERIFY(requestCount(QStringLiteral("GET"), documents + QStringLiteral("**")) >= 1);
            QCOMPARE(customer().value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
            QCOMPARE(sale().value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
            QVERIFY(sale().value("remote_id").isNull());
            // Lifts the refusal; clearing the requests as well lets the checks for one POST each
            // hold in both cases.
            m_double->resetSwitches();
            m_double->clearRequests();
            // A run for sales alone: it has to take the waiting customer along without a request
            // for customers.
            await(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Document)));
        }

        const auto sent = m_double->requests(QStringLiteral("POST"), customers);
        const auto posted = m_double->requests(QStringLiteral("POST"), documents);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(posted.size(), 1);
        QVERIFY(sent.first().sequence < posted.first().sequence);
        const qint64 customerRemoteId = customer().value("remote_id").toLongLong();
        QVERIFY(customerRemoteId > 0);
        QCOMPARE(m_double->record(QStringLiteral("persons/customers"), customerRemoteId)->value("name").toString(),
                 QStringLiteral("Cliente de la factura"));
        // The body of the POST itself carries the new id, so the sale was built after the
        // customer's answer had come.
        QCOMPARE(posted.first().jsonObject().value("customer_id").toLongLong(), customerRemoteId);
        QCOMPARE(sale().value("sync_status").toString(), QStringLiteral("SYNCED"));
        // The local sale is brought up to date too, from the 0 it was stored with.
        QCOMPARE(sale().value("customer_remote_id").toLongLong(), customerRemoteId);
        QCOMPARE(m_double->record(QStringLiteral("documents"), sale().value("remote_id").toLongLong())
                     ->value("customer_id")
                     .toLongLong(),
                 customerRemoteId);
    }

    // A quotation naming a customer made here goes up after the customer,
    // with the customer's back-office id, in the quotations' own run: made
    // by the form (no back-office id for the customer), stored by an earlier
    // version (the walk-in customer's 1 in its place), or a known quotation
    // changed to name it. A customer the back office refuses keeps the
    // quotation here with it until a push takes both; meanwhile the
    // quotations made at the back office still come down, in the
    // quotations' run and in the periodic cycle, and the waiting one keeps
    // its change.
    void aQuotationNeverGoesBeforeTheCustomerItNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("cycle");
        QTest::newRow("new, customer accepted") << QStringLiteral("new") << false << false;
        QTest::newRow("new, customer refused, both on the next push") << QStringLiteral("new") << true << false;
        QTest::newRow("stored naming customer 1") << QStringLiteral("named 1") << false << false;
        QTest::newRow("known, changed to name it, customer refused") << QStringLiteral("known") << true << false;
        QTest::newRow("known, customer refused, periodic cycle") << QStringLiteral("known") << true << true;
    }
    void aQuotationNeverGoesBeforeTheCustomerItNames()
    {
        // The kinds differ in what the quotation says of its customer's back-office id and in
        // whether the back office knows the quotation; the checks at the end are the same for
        // them.
        QFETCH(QString, kind);
        QFETCH(bool, refused);
        QFETCH(bool, cycle);
        downloaded();
        // One way to synchronise for the whole test, used again after the refusal is lifted, so a
        // row keeps to the same kind of run throughout.
        const auto synchronise = [&] {
            await(cycle ? m_sync->startFullBackgroundSync()
                        : m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Quotation)));
        };
        const QString customers = QStringLiteral("synchronizations/persons/customers");
        const QString quotations = QStringLiteral("synchronizations/quotations");
        if (refused)
            m_double->failPath(QStringLiteral("POST"), customers, 422, QStringLiteral("Número de documento inválido"));
        const QString now = isoIn(0);
        const qint64 customerId = Sql::insert(
            db(), QStringLiteral("persons"),
            {{"identity_document_type_id", "1"}, {"number", "40000006"}, {"name", "Cliente de la cotización"},
             {"created_at", now}, {"updated_at", now}, {"type", "customers"}, {"status", 1},
             {"sync_status", "PENDING_CREATE"}});
        Quotation q;
        q.userId = 1;
        q.establishmentId = 1;
        q.stateTypeId = QStringLiteral("01");
        q.prefix = QStringLiteral("COT");
        q.timeOfIssue = QStringLiteral("10:00:00");
        // The local id, which is correct in each kind. The back-office id is the one left empty or
        // set to 1.
        q.customerId = customerId;
        // An id that exists at the back office but belongs to someone else, so it would be
        // accepted there and put the quotation in the wrong name.
        if (kind == QLatin1String("named 1"))
            q.customerRemoteId = 1;
        q.customer = QStringLiteral("Cliente de la cotización");
        q.currencyTypeId = QStringLiteral("PEN");
        q.paymentMethodTypeId = QStringLiteral("01");
        q.total = 10.0;
        q.syncStatus = QStringLiteral("PENDING_CREATE");
        // Here both sides have changed quotation 900: its total is 99 there and 10 here. If the
        // pull were to win over the waiting change, the total would show it.
        if (kind == QLatin1String("known")) {
            // Changed at the back office too since the last download.
            m_double->seed(QStringLiteral("quotations"), {{{"id", 900},
                                                           {"establishment_id", 1},
                                                           {"customer_id", 1},
                                                           {"prefix", "COT"},
                                                           {"total", 99.0},
                                                           {"updated_at", isoIn(60)}}});
            q.remoteId = 900;
            q.syncStatus = QStringLiteral("PENDING_UPDATE");
        }
        // Stored through the data source, so the row has the shape the program gives it, and its
        // id is what the checks look it up by.
        const qint64 quotationId = QuotationLocalDataSource().insertItem(q);
        // Made at the back office since the last download.
        Quotation there = q;
        // Names customer 1, whom the back office knows, so that nothing holds this quotation back.
        there.customerId = 1;
        there.customerRemoteId = 1;
        there.customer = QStringLiteral("Cliente del backoffice");
        // Built with the same conversion the push uses, so the double holds it in the form it
        // would have received. The id, the number and the stamp are then set by hand to make it a
        // record of the back office.
        QVariantMap madeThere = there.toMapForApi();
        madeThere.insert("id", 950);
        madeThere.insert("number", "950");
        madeThere.insert("updated_at", isoIn(60));
        m_double->seed(QStringLiteral("quotations"), {madeThere});
        const auto customer = [&] { return rowWhere(QStringLiteral("persons"), QStringLiteral("id = ?"), {customerId}); };
        const auto quotation = [&] {
            return rowWhere(QStringLiteral("quotations"), QStringLiteral("id = ?"), {quotationId});
        };

        synchronise();
        // Comes down in each kind, refused or not: a quotation waiting for its customer must not
        // stop the others from arriving.
        QCOMPARE(rowWhere(QStringLiteral("quotations"), QStringLiteral("remote_id = 950")).value("customer").toString(),
                 QStringLiteral("Cliente del backoffice"));
        if (refused) {
            // Nothing of the quotation went up; both wait, and the next push takes both.
            QVERIFY(requestCount(QStringLiteral("POST"), customers) >= 1);
            QCOMPARE(requestCount(QStringLiteral("POST"), quotations), 0);
            QCOMPARE(customer().value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
            // The status it was stored with, whether a creation or an update, so the next push
            // treats it as the same change.
            QCOMPARE(quotation().value("sync_status").toString(), q.syncStatus);
            QCOMPARE(quotation().value("customer_id").toLongLong(), customerId);
            // Still 10 and not the 99 of the back office, though the pull ran with the waiting
            // change in place.
            QCOMPARE(quotation().value("total").toDouble(), 10.0);
            // A known quotation has its id already, so the proof that nothing went up is its old
            // customer at the back office; a new one shows it by having no id.
            if (kind == QLatin1String("known"))
                QCOMPARE(m_double->record(QStringLiteral("quotations"), 900)->value("customer_id").toLongLong(), 1);
            else
                QVERIFY(quotation().value("remote_id").isNull());
            m_double->resetSwitches();
            m_double->clearRequests();
            // The refusal is gone, so this push has to take both, the customer and then the
            // quotation.
            synchronise();
        }

        const auto sent = m_double->requests(QStringLiteral("POST"), customers);
        const auto posted = m_double->requests(QStringLiteral("POST"), quotations);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(posted.size(), 1);
        QVERIFY(sent.first().sequence < posted.first().sequence);
        const qint64 customerRemoteId = customer().value("remote_id").toLongLong();
        QVERIFY(customerRemoteId > 0);
        // Rules out the 1 that one of the kinds was stored with; a match with that number would
        // prove nothing in the check below.
        QVERIFY(customerRemoteId != 1);
        QCOMPARE(posted.first().jsonObject().value("customer_id").toLongLong(), customerRemoteId);
        QCOMPARE(quotation().value("sync_status").toString(), QStringLiteral("SYNCED"));
        // The local link stays on the local id; the back-office id goes in its own column, as the
        // next line checks.
        QCOMPARE(quotation().value("customer_id").toLongLong(), customerId);
        QCOMPARE(quotation().value("customer_remote_id").toLongLong(), customerRemoteId);
        QCOMPARE(m_double->record(QStringLiteral("quotations"), quotation().value("remote_id").toLongLong())
                     ->value("customer_id")
                     .toLongLong(),
                 customerRemoteId);
    }

    // A screen that synchronises when it reloads: the reload that a run
    // asks for is served by that run, never by a run more (and so on).
    void aReloadThatAsksForTheSameSyncIsServedByTheRunThatAskedIt()
    {
        // Were the request made by the slot to start another run, that run would ask for a reload
        // in turn, and the two would go on without end.
        downloaded();
        int asked = 0;
        connect(m_sync.get(), &SyncService::categoriesRefreshRequested, this, [&] {
            ++asked;
            // Started and let go, since a slot cannot wait for it. It is made while the run that
            // sent the signal is still under way.
            detached(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category)),
                     QStringLiteral("recarga"));
        });

        await(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category)));

        // Lets everything finish before the count, so that a further run would have had the time
        // to show.
        QTRY_VERIFY(!m_sync->isSyncing());
        QCOMPARE(asked, 1);
        QCOMPARE(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")), 1);
    }

    void offlineOrWithoutTokenNothingIsSynchronised()
    {
        downloaded();
        // Offline.
        m_source->report({QStringLiteral("none")});
        // The change of network arrives on a later turn of the loop; a run started before it would
        // still count as online.
        QTRY_VERIFY(!m_connectivity->isConnected());
        QSignalSpy syncing(m_sync.get(), &SyncService::isSyncingChanged);
        await(m_sync->startFullBackgroundSync());
        // Offline, the run does not even begin: the flag never goes up, so no screen shows a
        // synchronisation that does nothing.
        QCOMPARE(syncing.count(), 0);
        QCOMPARE(m_double->requests().size(), 0);

        // Online again, with a token that cannot be renewed.
        m_source->report({QStringLiteral("wifi")});
        QTRY_VERIFY(m_connectivity->isConnected());
        int signIns = 0;
        // Stands in for a session whose token has expired and whose renewal brings no new one,
        // which leaves the sign-in screen as the way on.
        ApiClientBase::SessionHooks hooks;
        hooks.isTokenValid = [] { return false; };
        // An empty result means that no token was obtained; it is an answer and not an error.
        hooks.relogin = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        hooks.navigateToSignIn = [&signIns] { ++signIns; };
        ApiClientBase::setSessionHooks(hooks);
        QSignalSpy categories(m_sync.get(), &SyncService::categoriesRefreshRequested);

        await(m_sync->startFullBackgroundSync());

        // Once for the whole cycle, not once for each type it would have gone through.
        QCOMPARE(signIns, 1);
        // The session is checked before the first request, so nothing is sent with a token known
        // to be out of date.
        QCOMPARE(m_double->requests().size(), 0);
        // No data changed, so the screens are not told to reload.
        QCOMPARE(categories.count(), 0);
        QVERIFY(!m_sync->isSyncing());
        QVERIFY(logText().contains(QStringLiteral("[SyncService] Falló refresco de token en background sync. Redirigiendo.")));
    }

    // ---- client mode ------------------------------------------------------------

    void clientModeSkipsTheLocalSteps()
    {
        // In client mode the shop server holds the data and the repositories have no local source,
        // so there is nothing to push from or pull into.
        build(true);
        goOnline();
        QSignalSpy documents(m_sync.get(), &SyncService::documentsRefreshRequested);

        await(m_sync->startFullBackgroundSync());
        // A single-type run as well as the cycle, as the two do not take the same way through the
        // service.
        await(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::User)));
        // No first download either, and the answer is the same no as on a device that already has
        // its data.
        QVERIFY(!await(m_sync->performInitialSync()));

        // No database was created, nothing failed, and the screens still reload.
        QVERIFY(!DatabaseHelper::databaseExists());
        QVERIFY(!logText().contains(QStringLiteral("Error en startFullBackgroundSync")));
        QCOMPARE(m_double->requests().size(), 0);
        // One, from the cycle; the run for users asks no list to reload.
        QCOMPARE(documents.count(), 1);
        QVERIFY(!m_sync->isSyncing());
        QVERIFY(!m_sync->isInitialSync());
    }

    // ---- reload requests ----------------------------------------------------------

    // A sales or quotations run that sent a customer ahead of its own type
    // has the customers list reload too; one that sent none (nothing
    // waiting, or refused) does not.
    void reloadRequests_data()
    {
        QTest::addColumn<int>("modelNo"); // -1: the full cycle
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("customer"); // a customer made here: "", "pending" or "refused"
        // The names are the keys of the spies in the test below, so a new signal needs an entry in
        // both places.
        const QStringList all{"categories", "customers", "items", "posItems", "documents",
                              "cashes",     "openCash",  "quotations"};
        QTest::newRow("full cycle") << -1 << all << QString();
        QTest::newRow("Category") << int(Model::Category) << QStringList{"categories"} << QString();
        QTest::newRow("Person") << int(Model::Person) << QStringList{"customers"} << QString();
        QTest::newRow("Item") << int(Model::Item) << QStringList{"items", "posItems"} << QString();
        QTest::newRow("Document") << int(Model::Document) << QStringList{"documents"} << QString();
        QTest::newRow("Document, a customer sent first")
            << int(Model::Document) << QStringList{"documents", "customers"} << QStringLiteral("pending");
        QTest::newRow("Document, its customer refused")
            << int(Model::Document) << QStringList{"documents"} << QStringLiteral("refused");
        QTest::newRow("Cash") << int(Model::Cash) << QStringList{"cashes", "openCash"} << QString();
        QTest::newRow("Quotation") << int(Model::Quotation) << QStringList{"quotations"} << QString();
        QTest::newRow("Quotation, a customer sent first")
            << int(Model::Quotation) << QStringList{"quotations", "customers"} << QStringLiteral("pending");
        QTest::newRow("User") << int(Model::User) << QStringList{} << QString();
        QTest::newRow("Configuration") << int(Model::Configuration) << QStringList{} << QString();
    }

    void reloadRequests()
    {
        QFETCH(int, modelNo);
        QFETCH(QStringList, expected);
        QFETCH(QString, customer);
        // A number below 0 stands for the whole cycle, which the service knows by the absence of a
        // model.
        const std::optional<Model> model = modelNo < 0 ? std::nullopt : std::optional<Model>(Model(modelNo));
        downloaded();
        if (!customer.isEmpty()) {
            // Written after the download, so it is still waiting when the run under test begins.
            Sql::insert(db(), QStringLiteral("persons"),
                        {{"identity_document_type_id", "1"}, {"number", "40000007"}, {"name", "Cliente anunciado"},
                         {"created_at", isoIn(0)}, {"updated_at", isoIn(0)}, {"type", "customers"}, {"status", 1},
                         {"sync_status", "PENDING_CREATE"}});
        }
        if (customer == QLatin1String("refused"))
            m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/persons/customers"), 422,
                               QStringLiteral("Número de documento inválido"));
        SyncService *s = m_sync.get();
        // A spy cannot be copied, so the map holds shared pointers to them. Each listens from here
        // on, after the signals of the first download have passed.
        QMap<QString, std::shared_ptr<QSignalSpy>> spies{
            {"categories", std::make_shared<QSignalSpy>(s, &SyncService::categoriesRefreshRequested)},
            {"customers", std::make_shared<QSignalSpy>(s, &SyncService::customersRefreshRequested)},
            {"items", std::make_shared<QSignalSpy>(s, &SyncService::itemsRefreshRequested)},
            {"posItems", std::make_shared<QSignalSpy>(s, &SyncService::posItemsRefreshRequested)},
            {"documents", std::make_shared<QSignalSpy>(s, &SyncService::documentsRefreshRequested)},
            {"cashes", std::make_shared<QSignalSpy>(s, &SyncService::cashesRefreshRequested)},
            {"openCash", std::make_shared<QSignalSpy>(s, &SyncService::openCashCheckRequested)},
            {"quotations", std::make_shared<QSignalSpy>(s, &SyncService::quotationsRefreshRequested)},
        };
        QSignalSpy syncing(s, &SyncService::isSyncingChanged);

        // The same search goes with each row, the cycle included, so it can be checked wherever
        // the categories reload.
        await(m_sync->startFullBackgroundSync({.model = model, .searchQuery = QStringLiteral("Beb")}));

        // Goes through all the spies and not just the expected ones, so a reload too many fails
        // the test as a missing one does.
        for (auto it = spies.cbegin(); it != spies.cend(); ++it)
            QCOMPARE(it.value()->count(), expected.contains(it.key()) ? 1 : 0);
        if (expected.contains("categories"))
            QCOMPARE(spies["categories"]->first().at(0).toString(), QStringLiteral("Beb"));
        // One pair for the whole run, even when it sends a customer before its own type; a second
        // pair would make the screens flicker.
        QCOMPARE(syncing.count(), 2); // on, then off
        if (model == Model::Configuration)
            QCOMPARE(m_double->requests().size(), 0);
        // Ties the signals to what happened: where a customers reload was expected the customer is
        // stored as sent, and where it was refused it is not.
        if (!customer.isEmpty())
            QCOMPARE(count(QStringLiteral("persons"), QStringLiteral("name = ? AND sync_status = 'SYNCED'"),
                           {"Cliente anunciado"}),
                     customer == QLatin1String("pending") ? 1 : 0);
    }

    // ---- the service going while a run waits ------------------------------------

    // The service is freed, as a test's cleanup frees it, while a run waits:
    // for the session's renewal (refused), or for a request the back office
    // has received (the step then fails). The run ends at that wait without
    // touching the service again, what it has to say still goes to the log,
    // and its caller goes on.
    void aServiceFreedWhileARunWaitsIsNotTouchedAgain_data()
    {
        QTest::addColumn<QString>("run"); // "model", "cycle" or "initial"
        QTest::addColumn<bool>("atRenewal");
        QTest::addColumn<QString>("logged");
        // The common end of two log texts. It begins with the bracket that closes the label, so
        // the rows add the label and the step in front of it.
        const QString refused = QStringLiteral("] 1 registro(s) de categories no se enviaron al servidor");
        QTest::newRow("a run's renewal")
            << QStringLiteral("model") << true
            << QStringLiteral("[SyncService] Falló refresco de token en background sync. Redirigiendo.");
        QTest::newRow("the first download's renewal")
            << QStringLiteral("initial") << true
            << QStringLiteral("[SyncService] No se pudo refrescar el token. Abortando sync inicial.");
        QTest::newRow("a single-type run's request")
            << QStringLiteral("model") << false << QStringLiteral("[SyncService] [Category: envío") + refused;
        QTest::newRow("the periodic cycle's request")
            << QStringLiteral("cycle") << false << QStringLiteral("[SyncService] [categorías: envío") + refused;
        QTest::newRow("the first download's request") << QStringLiteral("initial") << false << QString();
    }
    void aServiceFreedWhileARunWaitsIsNotTouchedAgain()
    {
        // The run and the place of the wait vary on their own. Each kind of run holds the service
        // in its own way, so each is stopped both at the renewal and at a request.
        QFETCH(QString, run);
        QFETCH(bool, atRenewal);
        QFETCH(QString, logged);
        const bool initial = run == QLatin1String("initial");
        if (initial) {
            build();
            goOnline();
        } else {
            downloaded();
        }
        SessionGate gate;
        if (atRenewal) {
            // An empty token makes the renewal fail, so the run has a refusal to report when it
            // wakes up with the service already gone.
            gate.install(QString()); // no token comes of it
        } else {
            // A run's step fails once the request is answered: a category's
            // change is refused.
            if (!initial) {
                // One changed category is enough to make the push send a request. The first
                // download needs none of this, as it asks for the categories anyway.
                Sql::update(db(), QStringLiteral("categories"), {{"name", "Cambiada aquí"}, {"sync_status", "PENDING_UPDATE"}},
                            QStringLiteral("id = (SELECT MIN(id) FROM categories)"), {});
                m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"), 422,
                                   QStringLiteral("Datos inválidos"));
            }
            // Freed as the request arrives: the answer reaches the client on
            // a later turn of the loop.
            connect(m_double, &BackofficeDouble::requestReceived, this, [this](const QString &, const QString &path) {
                // Other requests pass untouched; the service is freed at the first one for the
                // categories, while the run waits for its answer. A later match finds the pointer
                // null already, and resetting it again does nothing.
                if (path.endsWith(QLatin1String("/synchronizations/categories")))
                    m_sync.reset();
            });
        }

        // The tasks belong to the test and not to the service, so they can still be awaited after
        // the service has gone.
        std::optional<QCoro::Task<bool>> download;
        std::optional<QCoro::Task<void>> sync;
        if (initial)
            download.emplace(m_sync->performInitialSync());
        else if (run == QLatin1String("cycle"))
            sync.emplace(m_sync->startFullBackgroundSync());
        else
            sync.emplace(m_sync->startFullBackgroundSync(SyncService::Options::forModel(Model::Category)));
        if (atRenewal) {
            // The run has to be waiting at the gate with the service alive; the service is then
            // freed, and the gate opens after that.
            QVERIFY(m_sync);
            m_sync.reset();
            gate.release();
        }

        if (download)
            QVERIFY(!await(std::move(*download)));
        else
            await(std::move(*sync));
        // Confirms that the service did go during the wait; otherwise the row would have tested an
        // ordinary run.
        QVERIFY(!m_sync);
        QVERIFY(logText().contains(logged));
        // The run ended there: nothing was asked after that request.
        if (!atRenewal)
            QVERIFY(m_double->requests().last().path.endsWith(QLatin1String("/synchronizations/categories")));
    }

    // ---- timer and marks -------------------------------------------------------

    void intervalFromThePreference_data()
    {
        // A stored 5 gives 300 seconds. With nothing stored, or with 0, the interval falls back to
        // 15 minutes, or 900 seconds; a period of 0 would have the timer fire without pause.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("minutes");
        QTest::newRow("stored 5") << QVariant(5) << 5;
        QTest::newRow("absent") << QVariant() << 15;
        QTest::newRow("zero is ignored") << QVariant(0) << 15;
    }

    void intervalFromThePreference()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, minutes);
        // The absent case leaves the preference unset, which is not the same as storing 0.
        if (stored.isValid())
            Preferences::instance()->setInt(SyncService::IntervalPreference, stored.toInt());
        build(true); // no database needed
        m_sync->onInit();
        QVERIFY(m_sync->isTimerActive());
        QCOMPARE(m_sync->syncIntervalSeconds(), qint64(minutes) * 60);
        // The interval in use is written back, so the preference reads 15 afterwards even where it
        // was absent or 0.
        QCOMPARE(Preferences::instance()->getInt(SyncService::IntervalPreference), std::optional<qint64>(minutes));
        // Closing stops the timer, so no tick can start a run on a service being taken down.
        m_sync->onClose();
        QVERIFY(!m_sync->isTimerActive());
    }

    void tickSynchronisesOnlyWhileOnline()
    {
        downloaded();
        // Offline before the timer starts, so that not even the first tick finds a connection.
        m_source->report({QStringLiteral("none")});
        QTRY_VERIFY(!m_connectivity->isConnected());
        m_sync->startPeriodicSync(50ms);
        // Four times the period of 50 ms, which gives several ticks the chance to send something
        // they should not.
        QTest::qWait(200);
        QCOMPARE(m_double->requests().size(), 0);

        m_source->report({QStringLiteral("wifi")});
        // The timer has kept going while offline, so once the network is back a tick synchronises
        // without being started again.
        QTRY_VERIFY(requestCount(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")) >= 1);
        // Stops new ticks and then waits for the run in progress, so that cleanup() does not take
        // the service away under it.
        m_sync->stopPeriodicSync();
        QTRY_VERIFY(!m_sync->isSyncing());
    }

    void deletingTheDatabaseClearsTheMarks()
    {
        build();
        InstallationSettings::instance()->setSyncMark(QStringLiteral("categories"), DateTime::now());
        // Opening the database is enough to create it; a deletion with no file there would prove
        // less.
        db(); // the file exists
        DatabaseHelper::deleteDatabase();
        // The mark speaks of rows that went with the file. If it stayed, a new empty database
        // would ask for later changes alone and go without the older records.
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("categories")));
    }
};

// No window is needed: the service, the double and the timers run on the event loop of a core
// application.
QTEST_GUILESS_MAIN(TestSyncService)
#include "test_sync_service.moc"
