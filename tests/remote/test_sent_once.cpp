// A creation whose first attempt reached the back office but whose answer
// did not come back (the connection dropped after the back office stored it,
// or the device's deadline passed first) is not created there again: the
// next push looks for it by its key before posting. The back-office double
// inserts every POST it gets, so only the sender's look-up keeps one record.
// Each record type is pushed once by its repository (as when the program
// closes between the push and the pull), then the whole synchronisation
// runs.

#include "remote/sync_service.h"

#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/company_repository.h"
#include "remote/configuration_repository.h"
#include "remote/connectivity_service.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "remote/quotation_repository.h"
#include "scripted_connectivity.h"
#include "remote/serie_repository.h"
#include "remote/user_repository.h"

#include "await_task.h"
#include "backoffice_fixture.h"

#include "local/catalog_local_data_sources.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QUuid>
#include <QtTest>

using namespace std::chrono_literals;

using TestSupport::await;

namespace {

// What goes wrong with the first POST. In the first three the back office keeps the record while
// the device never learns its id; in Refused nothing is kept, so it is the one case where a second
// POST is right. The test casts these to int to pass them through the data table.
enum class Trouble { AnswerLost, ClosedUnanswered, TimedOut, Refused };

QString isoNow()
{
    return DateTime::now().toUtc().toIsoString();
}

} // namespace

// Each test starts from a device that has finished its first download: init() builds it,
// pendingRecord() writes a row the back office lacks, a switch on the double spoils the POST, and
// pushOnce() sends it. What follows is judged from two sides, the double's records and requests
// and the local row.
class TestSentOnce : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Belongs to m_fixture, so it dangles once the fixture is reset; init() sets it again for the
    // next test.
    BackofficeDouble *m_double = nullptr;
    // Handed to both the cash repository and the service, so it has to exist before build() runs.
    std::shared_ptr<ConnectivityService> m_connectivity;
    // The service is built on this set too, so the lone push of pushOnce() and the later
    // synchronisation go through the same repositories.
    SyncService::Repositories m_repos;
    std::unique_ptr<SyncService> m_sync;
    // The repository set has no member filled with this one: the document repository is given it.
    // It is kept here so that pushOnce() can push a cash link by itself.
    std::shared_ptr<CashDocumentRepository> m_cashDocuments;
    // The providers made by build(), held under their base class so that setDeadline() can reach
    // them whatever record they serve.
    QList<std::shared_ptr<ApiClientBase>> m_providers;

    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // The table and the condition go into the SQL as text, so pass literals there and put values
    // in args. No matching row gives an empty map, whose fields read as empty text or 0, so a
    // missing row fails the comparison that follows.
    QVariantMap rowWhere(const QString &table, const QString &where, const QVariantList &args = {})
    {
        return Sql::selectOne(db(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where, args)
            .value_or(QVariantMap());
    }

    // Makes a provider and notes it in m_providers in one step. A provider made without this
    // helper would keep its own deadline when a timed-out row shortens the others.
    template<typename Provider>
    std::shared_ptr<Provider> provider()
    {
        auto made = std::make_shared<Provider>(m_double->apiUrl());
        m_providers.append(made);
        return made;
    }

    // Wires up the device as the program would have it, on the double's address. Needs m_double
    // and m_connectivity, which init() sets beforehand.
    void build()
    {
        // One cash source and one document source are shared by the cash links and by the
        // repositories of those two types further down.
        auto cashLocal = std::make_shared<CashLocalDataSource>();
        auto documentLocal = std::make_shared<DocumentLocalDataSource>();
        // Made ahead of the rest because the document repository takes it as an argument.
        m_cashDocuments = std::make_shared<CashDocumentRepository>(
            provider<CashDocumentApiProvider>(), std::make_shared<CashDocumentLocalDataSource>(), cashLocal,
            documentLocal);
        // Drops whatever an earlier build left, so no repository of another test stays in the set.
        m_repos = {};
        m_repos.categories = std::make_shared<CategoryRepository>(provider<CategoryApiProvider>(),
                                                                  std::make_shared<CategoryLocalDataSource>());
        m_repos.customers =
            std::make_shared<PersonRepository>(provider<PersonApiProvider>(), std::make_shared<PersonLocalDataSource>());
        m_repos.items =
            std::make_shared<ItemRepository>(provider<ItemApiProvider>(), std::make_shared<ItemLocalDataSource>());
        m_repos.itemStock = std::make_shared<ItemWarehouseRepository>(
            provider<ItemWarehouseApiProvider>(), std::make_shared<ItemWarehouseLocalDataSource>());
        m_repos.companies = std::make_shared<CompanyRepository>(provider<CompanyApiProvider>(),
                                                                std::make_shared<CompanyLocalDataSource>());
        m_repos.configuration = std::make_shared<ConfigurationRepository>(
            provider<ConfigurationApiProvider>(), std::make_shared<ConfigurationLocalDataSource>(),
            std::make_shared<InventoryConfigurationLocalDataSource>());
        m_repos.establishments = std::make_shared<EstablishmentRepository>(
            provider<EstablishmentApiProvider>(), std::make_shared<EstablishmentLocalDataSource>());
        m_repos.series =
            std::make_shared<SerieRepository>(provider<SerieApiProvider>(), std::make_shared<SerieLocalDataSource>());
        m_repos.catalogs = std::make_shared<CatalogsRepository>(
            provider<CatalogsApiProvider>(), std::make_shared<CatIdentityDocumentTypesLocalDataSource>());
        m_repos.users =
            std::make_shared<UserRepository>(provider<UserApiProvider>(), std::make_shared<UserLocalDataSource>());
        m_repos.documents =
            std::make_shared<DocumentRepository>(provider<DocumentApiProvider>(), documentLocal, m_cashDocuments);
        m_repos.cashes = std::make_shared<CashRepository>(provider<CashApiProvider>(), cashLocal, m_connectivity);
        m_repos.quotations = std::make_shared<QuotationRepository>(provider<QuotationApiProvider>(),
                                                                   std::make_shared<QuotationLocalDataSource>());
        // Comes last: the service is given the set once its members are filled.
        m_sync = std::make_unique<SyncService>(m_repos, m_connectivity);
    }

    // Reaches the providers that exist at the time of the call, so it has to follow build(). The
    // timed-out case shortens the deadline with it, and the second half of the test puts the
    // default back.
    void setDeadline(std::chrono::milliseconds deadline)
    {
        for (const auto &p : std::as_const(m_providers))
            p->setRequestTimeout(deadline);
    }

    // ---- one local record of each type, waiting for its creation ----------

    struct Pending {
        QString table;    // local table
        QString resource; // the double's resource
        QString post;     // the path its creation is posted to
        qint64 localId = 0;
        QString keyColumn; // a column of the back-office record that tells it apart
        // Compared as text on both sides, so a warehouse kept here as the number 9 matches
        // whichever number type the double holds.
        QVariant keyValue;
    };

    // A back-office record of `resource`, the way a pull would have left it
    // here too; gives its id.
    qint64 seedHeld(const QString &resource, QVariantMap record)
    {
        m_double->seed(resource, {record});
        // Takes the last record as the one just seeded. That holds for a record new to the double;
        // one that replaced an earlier record could sit anywhere in the list.
        return m_double->records(resource).constLast().value(QStringLiteral("id")).toLongLong();
    }

    // A sale known on both sides: the double's record and the local row share series B001 and
    // number 77, and remote_id ties them. It is SYNCED, so the cash link made on top of it is what
    // waits to be sent. Returns the local id.
    qint64 syncedDocument()
    {
        const qint64 remote = seedHeld(QStringLiteral("documents"),
                                       {{"establishment_id", 1}, {"document_type_id", "03"}, {"series", "B001"},
                                        {"number", 77}, {"document_items", QVariantList{}}});
        const QString now = isoNow();
        return Sql::insert(db(), QStringLiteral("documents"),
                           {{"remote_id", remote}, {"user_id", 1}, {"establishment_id", 1}, {"state_type_id", "01"},
                            {"document_type_id", "03"}, {"series", "B001"}, {"number", 77}, {"customer_id", 1},
                            {"customer", "Cliente varios"}, {"currency_type_id", "PEN"},
                            {"payment_method_type_id", 1}, {"total", 5.0}, {"date_of_issue", now},
                            {"created_at", now}, {"updated_at", now}, {"sync_status", "SYNCED"}});
    }

    // The cash session of the same pair, open on both sides (state true there, 1 here). The double
    // is seeded first because the local row needs the id it gives. Returns the local id.
    qint64 syncedCash()
    {
        const qint64 remote = seedHeld(QStringLiteral("cash"), {{"user_id", 1}, {"date_opening", "2026-01-02"},
                                                                {"time_opening", "08:00:00"}, {"state", true}});
        const QString now = isoNow();
        return Sql::insert(db(), QStringLiteral("cash"),
                           {{"remote_id", remote}, {"user_id", 1}, {"date_opening", "2026-01-02"},
                            {"time_opening", "08:00:00"}, {"state", 1}, {"created_at", now}, {"updated_at", now},
                            {"sync_status", "SYNCED"}});
    }

    // Writes a row as the program would leave it before its first push: PENDING_CREATE and no
    // remote_id. The result says where to find it here, where its creation is posted, and which
    // column recognises it at the double. A type that matches no branch gets the cash link at the
    // end.
    Pending pendingRecord(const QString &type)
    {
        const QString now = isoNow();
        // New at each call. Documents and quotations carry it whole as their external_id;
        // products, customers and categories, which have no such column here, take part of it into
        // a text or number of their own.
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (type == QLatin1String("document")) {
            const qint64 id = Sql::insert(
                db(), QStringLiteral("documents"),
                {{"user_id", 1}, {"establishment_id", 1}, {"state_type_id", "01"}, {"document_type_id", "80"},
                 {"series", "NV01"}, {"number", 501}, {"customer_id", 1}, {"customer", "Cliente varios"},
                 {"currency_type_id", "PEN"}, {"payment_method_type_id", 1}, {"total", 5.0},
                 {"date_of_issue", now}, {"external_id", key}, {"created_at", now}, {"updated_at", now},
                 {"sync_status", "PENDING_CREATE"}});
            // The line needs the sale's local id, so it goes in second, with a waiting status of
            // its own.
            Sql::insert(db(), QStringLiteral("document_items"),
                        {{"document_id", id}, {"item_id", 1}, {"quantity", 1.0}, {"unit_price", 5.0},
                         {"total", 5.0}, {"affectation_igv_type_id", "10"}, {"sync_status", "PENDING_CREATE"}});
            // The members go by position: table, resource, post path, local id, key column, key
            // value. The first two are both texts and often equal, so a swap would compile and go
            // unnoticed for most types.
            return {"documents", "documents", "synchronizations/documents", id, "external_id", key};
        }
        if (type == QLatin1String("quotation")) {
            const qint64 id = Sql::insert(
                db(), QStringLiteral("quotations"),
                {{"establishment_id", 1}, {"user_id", 1}, {"prefix", "COT"}, {"number", "1"}, {"date_of_issue", now},
                 {"time_of_issue", "10:00:00"}, {"customer_id", 1}, {"currency_type_id", "PEN"},
                 {"exchange_rate_sale", 1.0}, {"state_type_id", "01"}, {"total", 10.0}, {"external_id", key},
                 {"created_at", now}, {"updated_at", now}, {"sync_status", "PENDING_CREATE"}});
            return {"quotations", "quotations", "synchronizations/quotations", id, "external_id", key};
        }
        if (type == QLatin1String("product")) {
            // The first eight characters of the key keep this product apart from the seeded ones,
            // since its description is what the test recognises it by.
            const QString description = QStringLiteral("Galletas de prueba ") + key.left(8);
            const qint64 id = Sql::insert(db(), QStringLiteral("items"),
                                          {{"description", description}, {"sale_unit_price", 2.5},
                                           {"purchase_unit_price", 1.5}, {"unit_type_id", "NIU"},
                                           {"created_at", now}, {"updated_at", now}, {"sync_status", "PENDING_CREATE"}});
            return {"items", "items", "synchronizations/items", id, "description", description};
        }
        if (type == QLatin1String("cash session")) {
            // A session has no text to make unique, so its opening time, 07:45:10, tells it apart
            // from other sessions at the double.
            const qint64 id = Sql::insert(db(), QStringLiteral("cash"),
                                          {{"user_id", 1}, {"date_opening", "2026-03-04"}, {"time_opening", "07:45:10"},
                                           {"state", 1}, {"beginning_balance", 50.0}, {"created_at", now},
                                           {"updated_at", now}, {"sync_status", "PENDING_CREATE"}});
            return {"cash", "cash", "synchronizations/cash", id, "time_opening", "07:45:10"};
        }
        if (type == QLatin1String("customer")) {
            // Gives eight digits from 40000000 to 49999999: the remainder stays below 10000000.
            // With data1 = 123456789 the remainder is 3456789 and the number 43456789.
            const QString number = QString::number(40000000 + QUuid::fromString(key).data1 % 10000000);
            const qint64 id = Sql::insert(db(), QStringLiteral("persons"),
                                          {{"identity_document_type_id", "1"}, {"number", number},
                                           {"name", QStringLiteral("Cliente de prueba ") + key.left(8)},
                                           {"type", "customers"}, {"status", 1}, {"created_at", now},
                                           {"updated_at", now}, {"sync_status", "PENDING_CREATE"}});
            // Table and resource differ here: the device keeps customers in persons, while the
            // double lists them under persons/customers.
            return {"persons", "persons/customers", "synchronizations/persons/customers", id, "number", number};
        }
        if (type == QLatin1String("category")) {
            const QString name = QStringLiteral("Categoría de prueba ") + key.left(8);
            const qint64 id = Sql::insert(db(), QStringLiteral("categories"),
                                          {{"name", name}, {"status", 1}, {"created_at", now}, {"updated_at", now},
                                           {"sync_status", "PENDING_CREATE"}});
            return {"categories", "categories", "synchronizations/categories", id, "name", name};
        }
        if (type == QLatin1String("stock row")) {
            // a product the back office holds, stocked here in a warehouse it has no row for
            const QVariantMap product = rowWhere(QStringLiteral("items"),
                                                 QStringLiteral("remote_id IS NOT NULL ORDER BY id LIMIT 1"));
            // item_id is the product's local id, read from a row the first download brought;
            // without that download there would be no product to stock.
            const qint64 id = Sql::insert(db(), QStringLiteral("item_warehouse"),
                                          {{"item_id", product.value("id")}, {"warehouse_id", 9}, {"stock", 7.0},
                                           {"created_at", now}, {"updated_at", now},
                                           {"sync_status", "PENDING_CREATE"}});
            // Warehouse 9 serves as the key because no other stock row at the double has it.
            // Counting by product instead would also find that product's rows in its seeded
            // warehouses.
            return {"item_warehouse", "itemWarehouse", "synchronizations/itemWarehouse", id, "warehouse_id", 9};
        }
        // a cash link between a session and a sale the back office both hold
        const qint64 cash = syncedCash();
        const qint64 document = syncedDocument();
        // The link is stored with local ids for both the session and the sale, whatever ids the
        // back office has for them.
        const qint64 id = Sql::insert(db(), QStringLiteral("cash_documents"),
                                      {{"cash_id", cash}, {"document_id", document}, {"sync_status", "PENDING_CREATE"}});
        // The double's link names the sale by its back-office id, so the key has to be read from
        // the sale's remote_id; the local id could belong to another sale there.
        const qint64 remoteDocument = rowWhere(QStringLiteral("documents"), QStringLiteral("id = ?"), {document})
                                          .value(QStringLiteral("remote_id"))
                                          .toLongLong();
        return {"cash_documents", "cash_documents", "cash/cash_document", id, "document_id", remoteDocument};
    }

    // The first push of the record's own repository.
    void pushOnce(const QString &type)
    {
        // The push may well fail, as the test has set it up to. Its outcome is caught and dropped
        // so that the test can go on and look at what reached the double and what the local row
        // says. No pull runs here, unlike in the full synchronisation.
        if (type == QLatin1String("document"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.documents->syncLocalChanges()));
        else if (type == QLatin1String("quotation"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.quotations->syncLocalChanges()));
        else if (type == QLatin1String("product"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.items->syncLocalChanges()));
        else if (type == QLatin1String("cash session"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.cashes->syncLocalChanges()));
        else if (type == QLatin1String("customer"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.customers->syncLocalChanges()));
        else if (type == QLatin1String("category"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.categories->syncLocalChanges()));
        else if (type == QLatin1String("stock row"))
            QCoro::waitFor(TestSupport::caughtVoid(m_repos.itemStock->syncLocalChanges()));
        else
            QCoro::waitFor(TestSupport::caughtVoid(m_cashDocuments->syncLocalChanges()));
    }

    // The record's creations the back office was sent (POSTs without an id).
    int creationPosts(const Pending &record)
    {
        // Counts since the last clearRequests(), so the test clears the list between its two
        // halves to count them apart.
        int n = 0;
        for (const auto &request : m_double->requests(QStringLiteral("POST"), record.post)) {
            // A creation may leave the id out or send it as null, and both count. A POST that
            // carries an id changes a record already held there and is left out.
            const QVariant id = request.jsonObject().value(QStringLiteral("id"));
            if (!id.isValid() || id.isNull())
                ++n;
        }
        return n;
    }

    // Gives the number of copies rather than a yes or no: the double stores a second record for a
    // repeated POST, and 2 is the result this suite is there to catch.
    int heldCount(const Pending &record)
    {
        int n = 0;
        for (const QVariantMap &held : m_double->records(record.resource))
            if (held.value(record.keyColumn).toString() == record.keyValue.toString())
                ++n;
        return n;
    }

private slots:
    // Brings up the double first, then the connection, the repositories and the first download.
    // The order matters: the download needs the seeded tenant, a service and a connection already
    // reported as up.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_double->seedSampleTenant();
        // The stock row case needs at least one product that came from the back office.
        m_double->seedItems(2);
        // Mode 0 keeps its data in the local database, where these tests write their rows and read
        // the outcome.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_connectivity =
            std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>(), 10ms);
        build();
        m_connectivity->onInit();
        // The connection is reported on a later turn of the event loop, so this waits for it
        // rather than testing once.
        QTRY_VERIFY(m_connectivity->isConnected());
        // Fills the users, customers, products and other tables that the waiting rows point to.
        QVERIFY(await(m_sync->performInitialSync()));
        // Forgets the download's own traffic, so the counts of a test start from zero.
        m_double->clearRequests();
    }

    // Goes from the users to what they use: the service, the repositories, the providers, the
    // connection, and the fixture with its double at the end. Nothing is left that could call a
    // double already gone.
    void cleanup()
    {
        m_sync.reset();
        m_repos = {};
        m_cashDocuments.reset();
        // This list also owns the providers; left filled, it would keep them alive past the
        // fixture.
        m_providers.clear();
        m_connectivity.reset();
        m_fixture.reset();
    }

    // Eight types by four troubles give 32 rows, each named after its pair, such as "customer,
    // timed out".
    void aCreationIsStoredOnceAtTheBackOffice_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("trouble");
        for (const char *type :
             {"document", "quotation", "product", "cash session", "cash link", "customer", "category", "stock row"}) {
            QTest::addRow("%s, answer lost", type) << QString::fromLatin1(type) << int(Trouble::AnswerLost);
            QTest::addRow("%s, closed unanswered", type) << QString::fromLatin1(type) << int(Trouble::ClosedUnanswered);
            QTest::addRow("%s, timed out", type) << QString::fromLatin1(type) << int(Trouble::TimedOut);
            QTest::addRow("%s, refused", type) << QString::fromLatin1(type) << int(Trouble::Refused);
        }
    }

    // Runs in two halves with the same counts read after each: a lone push that meets the trouble,
    // then a whole synchronisation with the trouble gone. What the second half does has to follow
    // from what the first left at the double.
    void aCreationIsStoredOnceAtTheBackOffice()
    {
        QFETCH(QString, type);
        QFETCH(int, trouble);
        // Comes before the switches because they need the path this type is posted to.
        const Pending record = pendingRecord(type);

        switch (Trouble(trouble)) {
        case Trouble::AnswerLost:
            m_double->dropAfterStoring(QStringLiteral("POST"), record.post, 1);
            break;
        case Trouble::ClosedUnanswered:
            // No byte of the answer came: the request is not sent again on
            // the same push, whatever the network layer would do.
            m_double->closeAfterStoring(QStringLiteral("POST"), record.post, 1);
            break;
        case Trouble::TimedOut:
            // Stored at once, answered long after the device gave up.
            setDeadline(3000ms);
            // The 60 s delay is far beyond the 3 s deadline, so the device gives up with the
            // record already stored. The delay is set for POSTs to this path, so a look-up by GET
            // is still answered in time.
            m_double->setDelay(QStringLiteral("POST"), record.post, 60000);
            break;
        case Trouble::Refused:
            // The double answers 503 without keeping the record, which is why the count after the
            // push is 0 here and 1 in the other three cases.
            m_double->failPath(QStringLiteral("POST"), record.post, 503, QStringLiteral("Servicio no disponible"), 1);
            break;
        }
        pushOnce(type);
        // Exactly one: the push neither skips the creation nor repeats it by itself after the
        // trouble.
        QCOMPARE(creationPosts(record), 1);
        QCOMPARE(heldCount(record), Trouble(trouble) == Trouble::Refused ? 0 : 1);

        // Without this the second half would meet the trouble again; the delay of the timed-out
        // case in particular is still set.
        m_double->resetSwitches();
        m_double->clearRequests();
        // Undoes the 3 s of the timed-out case, and changes nothing in the others.
        setDeadline(ApiClientBase::defaultRequestTimeout);
        await(m_sync->startFullBackgroundSync());

        QCOMPARE(heldCount(record), 1);
        // Created again only after a refusal: once held there, it goes with
        // its id or not at all (the double keeps one stock row per product
        // and warehouse, so only this tells for a stock row).
        QCOMPARE(creationPosts(record), Trouble(trouble) == Trouble::Refused ? 1 : 0);
        const QVariantMap stored = rowWhere(record.table, QStringLiteral("id = ?"), {record.localId});
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
        // Finds the record at the double by its key, independently of what the device believes.
        // The 0 stands for none, which the count of 1 above has already ruled out.
        const qint64 heldId = [&] {
            for (const QVariantMap &held : m_double->records(record.resource))
                if (held.value(record.keyColumn).toString() == record.keyValue.toString())
                    return held.value(QStringLiteral("id")).toLongLong();
            return qint64(0);
        }();
        // The row has to take the id of the record left by the lost answer, not merely some id.
        QCOMPARE(stored.value("remote_id").toLongLong(), heldId);
        // Nor twice here: the pull found the record this device made.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + record.table
                                       + QStringLiteral(" WHERE remote_id = ?"),
                             {heldId})
                     .toLongLong(),
                 qint64(1));
    }

    // For these three the look-up is a GET on the very path the creation is posted to, so failing
    // that path is enough to leave the question open.
    void aCreationWhoseLookUpFailsStaysPending_data()
    {
        QTest::addColumn<QString>("type");
        for (const char *type : {"customer", "category", "stock row"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }

    // Whether the back office holds it cannot be told: it is neither posted
    // again nor taken as sent.
    void aCreationWhoseLookUpFailsStaysPending()
    {
        QFETCH(QString, type);
        const Pending record = pendingRecord(type);
        m_double->dropAfterStoring(QStringLiteral("POST"), record.post, 1);
        pushOnce(type);
        // Set after the first push, so that push's own look-up is answered and its creation goes
        // out; the second push then finds the look-up failing.
        m_double->failPath(QStringLiteral("GET"), record.post, 503, QStringLiteral("Servicio no disponible"), -1);
        m_double->clearRequests();
        pushOnce(type);

        // Shows that the second push did ask. Without this, the zero POSTs below could also come
        // from a push that did nothing.
        QVERIFY(!m_double->requests(QStringLiteral("GET"), record.post).isEmpty());
        QCOMPARE(m_double->requests(QStringLiteral("POST"), record.post).size(), 0);
        QCOMPARE(heldCount(record), 1);
        const QVariantMap stored = rowWhere(record.table, QStringLiteral("id = ?"), {record.localId});
        // The row keeps its status and stays without an id, so a later push can ask again.
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QVERIFY(stored.value("remote_id").isNull());
    }

    // An annulment of a sale whose creation timed out, on a shop that has
    // never finished a documents pull (no mark): it reaches the record the
    // back office holds.
    void anAnnulmentAfterALostCreationReachesTheBackOffice()
    {
        // Clears the mark that the first download in init() may have left, to match the shop
        // described above.
        InstallationSettings::instance()->clearSyncMark(QStringLiteral("documents"));
        const Pending record = pendingRecord(QStringLiteral("document"));
        m_double->dropAfterStoring(QStringLiteral("POST"), record.post, 1);
        pushOnce(QStringLiteral("document"));
        QCOMPARE(heldCount(record), 1);

        // Annulled here before anything else ran; the stamp is now.
        Sql::exec(db(),
                  QStringLiteral("UPDATE documents SET state_type_id = '11', sync_status = 'PENDING_DELETE', "
                                 "updated_at = ? WHERE id = ?"),
                  {DateTime::now().toUtc().addSeconds(5).toIsoString(), record.localId});
        // The row now waits as PENDING_DELETE and still has no remote_id, so the push has to find
        // the sale by its external_id before it can annul it. The stamp five seconds ahead makes
        // the annulment newer than the copy the double stored a moment ago.
        await(m_sync->startFullBackgroundSync());

        // The annulment has to change the stored sale: a second record would mean it went up as a
        // new one.
        QCOMPARE(heldCount(record), 1);
        QVariantMap held;
        for (const QVariantMap &r : m_double->records(record.resource))
            if (r.value(record.keyColumn).toString() == record.keyValue.toString())
                held = r;
        QCOMPARE(held.value("state_type_id").toString(), QStringLiteral("11"));
        const QVariantMap stored = rowWhere(record.table, QStringLiteral("id = ?"), {record.localId});
        QCOMPARE(stored.value("remote_id").toLongLong(), held.value("id").toLongLong());
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    // Without a mark the incremental pull asks for the first fill's window,
    // never for the newest local stamp.
    void anIncrementalPullWithoutAMarkAsksForTheWindow()
    {
        InstallationSettings::instance()->clearSyncMark(QStringLiteral("documents"));
        // Puts a row stamped now in the table, the newest local stamp that the pull must not take
        // for a mark.
        pendingRecord(QStringLiteral("document"));
        m_double->clearRequests();
        QCoro::waitFor(TestSupport::caughtVoid(m_repos.documents->syncRemoteItems(false)));
        const auto gets = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/documents"));
        QVERIFY(!gets.isEmpty());
        // Both checks are needed: the first shows that no starting instant was made up, the second
        // that the pull is still bounded by a date.
        QVERIFY(!gets.first().hasQuery(QStringLiteral("last_sync_time")));
        QVERIFY(gets.first().hasQuery(QStringLiteral("date_start")));
    }
};

// Runs on a core application without a window: the tests need an event loop for the network and
// the timers, but no display.
QTEST_GUILESS_MAIN(TestSentOnce)
#include "test_sent_once.moc"
