/*
 * Runs the application inside a temporary root directory, with scripted connectivity, credentials
 * kept in memory and, on request, a back office double, then fills its database with a small fixed
 * shop. The constructor clears state shared by the whole process, sets the address, preferences
 * and connectivity, waits for DependencyInjection::init and only then seeds the rows. Tests take a
 * controller from the fixture and change conditions through helpers, many of which write straight
 * to the same database. The destructor undoes the shared state in an order that keeps what the
 * application uses in place until its objects are gone.
 */
#include "pos_fixture.h"

#include "app_root.h"
#include "await_task.h"
#include "backoffice_double.h"
#include "memory_credentials.h"
#include "scripted_connectivity.h"

#include "ui/app/pos_binding.h"
#include "ui/pos/pos_controller.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/rounding_hook.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/connectivity_service.h"
#include "remote/credential_store.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "shell/dependency_injection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// One fixed time stamp for the rows written here, so their contents do not depend on the machine's
// clock.
const QString kNow = QStringLiteral("2026-01-05T09:00:00");

// Offline is reported as a list holding "none", not as an empty list.
QStringList kindsFor(bool online)
{
    return online ? QStringList{QStringLiteral("wifi")} : QStringList{QStringLiteral("none")};
}

// Asked for anew on each use, so that no handle is kept past the database the destructor deletes.
QSqlDatabase db()
{
    return DatabaseHelper::instance().database();
}

// Drops the id of the new row; addItems() calls Sql::insert itself because it needs that id.
void insert(const QString &table, const QVariantMap &row)
{
    Sql::insert(db(), table, row);
}

// One line of the item table in seed(), filled by position, so the field order must match the
// braces there: the sale price comes before the purchase price. Several fields feed more than one
// column: the description is also the name, the stock also goes to the warehouse row, and the
// affectation serves both sale and purchase.
struct SampleItem {
    qint64 id;
    qint64 remoteId;
    QString description;
    QString internalId;
    QString barcode;
    double price;
    double purchase;
    // The category's remote id, as written to categories.remote_id, not its local row id.
    qint64 category;
    bool favorite;
    double stock;
    QString affectation;
};

} // namespace

PosFixture::PosFixture()
    : PosFixture(Options{})
{
}

PosFixture::PosFixture(Options options)
    : m_options(std::move(options)),
      m_dir(std::make_unique<QTemporaryDir>()),
      m_router(std::make_unique<Router>())
{
    // Done first, so that paths resolved from the application root from here on lie in the
    // temporary directory. The earlier root is kept for the destructor to restore.
    m_previousRoot = TestSupport::moveAppRoot(m_dir->path());
    // Whatever an earlier test left registered goes before anything new is put in the container
    // below.
    Container::reset();
    DateTime::resetClock();
    RoundingHook::clearSource();
    TestSupport::useMemoryCredentials();
    UiMessages::setCurrent(&m_messages);
    // The shared pointer to the router does not own it; m_router does, which is why the destructor
    // clears the one before resetting the other.
    Router::setCurrent(m_router.get());
    if (m_options.standInRoutes) {
        for (const QString &name : {QStringLiteral("/pos"), QStringLiteral("/payment"), QStringLiteral("/documents"),
                                    QStringLiteral("/barcode-scanner")}) {
            Router::Route route;
            route.name = name;
            route.view = QStringLiteral("qrc:/stand-in") + name + QStringLiteral(".qml");
            route.properties = [](const QVariantMap &) { return QVariantMap(); };
            m_router->addRoute(route);
        }
    }

    if (m_options.withBackoffice) {
        m_backoffice = std::make_unique<BackofficeDouble>();
        // The double is started before its base URL is read, and that URL then becomes the address
        // template for the application's requests.
        m_backoffice->start();
        BackofficeAddress::setTemplate(m_backoffice->baseUrl());
    } else {
        // Nothing listens on the discard port: every request fails at once.
        BackofficeAddress::setTemplate(QStringLiteral("http://127.0.0.1:9/"));
    }

    // Written before DependencyInjection::init runs, so that startup already finds them.
    // Establishment 1 and its name must agree with the establishment row that seed() inserts.
    auto prefs = Preferences::instance();
    prefs->setInt(QStringLiteral("selectedMode"), 0);
    prefs->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));
    prefs->setInt(QStringLiteral("establishmentId"), 1);
    prefs->setString(QStringLiteral("establishmentName"), QStringLiteral("Tienda Central"));
    // An empty option removes the key instead of storing empty text, so the preference is absent
    // rather than blank.
    if (m_options.remoteUserId.isEmpty())
        prefs->remove(QStringLiteral("remoteUserId"));
    else
        prefs->setString(QStringLiteral("remoteUserId"), m_options.remoteUserId);

    auto source = std::make_unique<ScriptedConnectivitySource>();
    source->kinds = kindsFor(m_options.online);
    // Taken before the move hands ownership to the service. The pointer is what setOnline()
    // reports through, and it is valid only as long as the service keeps the source.
    m_source = source.get();
    // Put in the container ahead of DependencyInjection::init, so the scripted service is already
    // there when the wiring starts.
    m_connectivity = Container::put(std::make_shared<ConnectivityService>(std::move(source),
                                                                          std::chrono::milliseconds(0)));
    m_connectivity->onInit();
    // Lets events posted by onInit() arrive before the wiring starts.
    QCoreApplication::processEvents();

    // Blocks until the coroutine has finished, so a test body starts with a wired application. The
    // sample rows come afterwards, which means the wiring itself runs before they exist.
    QCoro::waitFor(DependencyInjection::init());
    seed();
}

PosFixture::~PosFixture()
{
    // The container lets go of its objects first, while the router, the messages and the database
    // they may use still exist.
    Container::reset();
    // Objects handed to deleteLater() would otherwise wait for an event loop; this destroys them
    // now, before the database is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RoundingHook::clearSource();
    Router::setCurrent(nullptr);
    m_router.reset();
    UiMessages::setCurrent(nullptr);
    DateTime::resetClock();
    // Deleted while the temporary root is still in force and the directory still exists.
    DatabaseHelper::deleteDatabase();
    CredentialStore::setShared(nullptr);
    BackofficeAddress::reset();
    m_backoffice.reset();
    // The root moves back before the directory is removed, so the application root does not point
    // at a deleted path in between.
    TestSupport::restoreAppRoot(m_previousRoot);
    m_dir.reset();
}

QString PosFixture::rootPath() const
{
    return m_dir->path();
}

// Reports through the scripted source instead of touching the service, so a change of state takes
// the route a platform report would take.
void PosFixture::setOnline(bool online)
{
    m_source->report(kindsFor(online));
}

// Registers a controller and, with init set, waits until its onInit() has finished. Pass false to
// arrange data or preferences first and call onInit() from the test.
std::shared_ptr<PosController> PosFixture::makeController(bool init)
{
    PosController::Timings timings;
    timings.searchDebounce = std::chrono::milliseconds(0);
    timings.favoriteSearchDebounce = std::chrono::milliseconds(0);
    timings.cashCheckTimeout = std::chrono::milliseconds(2000);
    timings.loadMoreCategoriesDelay = std::chrono::milliseconds(0);
    // Must precede registerPosController(), so that the new controller is built with these
    // defaults. The debounces and the category delay are zero to spare tests the waiting; only the
    // cash check keeps a real limit, of two seconds. The defaults are static and are not put back
    // by the destructor.
    PosController::setDefaultTimings(timings);
    auto controller = registerPosController();
    if (init)
        TestSupport::outcome(controller->onInit());
    return controller;
}

// Removes the whole "session" group, so anything else registered in it goes too. A test that still
// holds the shared_ptr from makeController() keeps the controller alive beyond this call.
void PosFixture::dropController()
{
    Container::removeGroup(QStringLiteral("session"), true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads through the registered ItemRepository and blocks for the result. An unknown id yields a
// default Item, not a failure, so a mistyped id shows up only in the values.
Item PosFixture::item(qint64 localId) const
{
    auto found = TestSupport::await(Container::find<ItemRepository>()->getItemWithUnitTypesById(localId, 1));
    return found.value_or(Item{});
}

// Unlike item(), this goes past the repositories and maps the raw row. An unknown id gives a
// default Person.
Person PosFixture::person(qint64 localId) const
{
    const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM persons WHERE id = ?"), {localId});
    return row ? Person::fromMap(*row) : Person{};
}

void PosFixture::setPreference(const QString &key, const QVariant &value)
{
    auto prefs = Preferences::instance();
    // The variant's type picks the setter, so the literal matters: 5 is stored as an integer, 5.0
    // as a double and "5" as text. Types not listed, unsigned integers among them, are stored as
    // text, and an invalid variant becomes an empty string.
    switch (value.typeId()) {
    case QMetaType::Bool:
        prefs->setBool(key, value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        prefs->setInt(key, value.toLongLong());
        break;
    case QMetaType::Double:
        prefs->setDouble(key, value.toDouble());
        break;
    default:
        prefs->setString(key, value.toString());
        break;
    }
}

// The rate is a fraction, as in the seeded row: 0.18 stands for 18 %. Only the table changes; a
// controller that has already read the rate is not told here.
void PosFixture::setIgvRate(double rate)
{
    exec(QStringLiteral("UPDATE configurations SET percentage_igv = ?"), {rate});
}

// Turns on or off what seed() leaves off, again in the table alone.
void PosFixture::setStockControl(bool on)
{
    exec(QStringLiteral("UPDATE inventory_configurations SET stock_control = ?"), {on ? 1 : 0});
}

// Marks all cash rows closed but keeps them. With the openCash option off there is no seeded row
// to change.
void PosFixture::closeCash()
{
    exec(QStringLiteral("UPDATE cash SET state = 0"));
}

// Adds customers whose names sort in order of creation up to 999: with the prefix "Cliente", the
// first is "Cliente 001" with number 70000001. Numbering restarts at 1 on each call, so a second
// call repeats the numbers under its own prefix. The rows carry no remote id.
void PosFixture::addCustomers(const QString &prefix, int count)
{
    QSqlDatabase database = db();
    database.transaction();
    for (int i = 1; i <= count; ++i) {
        insert(QStringLiteral("persons"),
               {{"identity_document_type_id", "1"},
                {"number", QStringLiteral("7%1").arg(i, 7, 10, QLatin1Char('0'))},
                {"name", prefix + QStringLiteral(" %1").arg(i, 3, 10, QLatin1Char('0'))},
                {"created_at", kNow},
                {"type", "customers"}});
    }
    database.commit();
}

// Adds items in one transaction and returns the local id of the first, or 0 when count is not
// positive. The category is given by remote id, as in the seeded items.
qint64 PosFixture::addItems(const QString &prefix, int count, bool favorite, qint64 categoryRemoteId)
{
    QSqlDatabase database = db();
    database.transaction();
    qint64 first = 0;
    for (int i = 1; i <= count; ++i) {
        const QString name = prefix + QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0'));
        // Prices cycle through ten values: item 1 costs 2.0, item 9 costs 10.0, item 10 costs 1.0
        // and item 11 costs 2.0 again. The returned id links the warehouse row below, which
        // repeats the stock of 10.
        const qint64 id = Sql::insert(db(), QStringLiteral("items"),
                                      {{"name", name},
                                       {"description", name},
                                       {"internal_id", QStringLiteral("X-%1").arg(i)},
                                       {"unit_type_id", "NIU"},
                                       {"sale_unit_price", 1.0 + i % 10},
                                       {"purchase_unit_price", 0.5},
                                       {"category_id", categoryRemoteId},
                                       {"is_favorite", favorite ? 1 : 0},
                                       {"stock", 10},
                                       {"status", 1},
                                       {"created_at", kNow},
                                       {"updated_at", kNow}});
        insert(QStringLiteral("item_warehouse"),
               {{"item_id", id}, {"warehouse_id", 1}, {"stock", 10}, {"created_at", kNow}});
        if (first == 0)
            first = id;
    }
    database.commit();
    return first;
}

// Remote ids run from 1001 upwards, and those are the values to pass to addItems() as its
// category. They start over on each call.
void PosFixture::addCategories(const QString &prefix, int count)
{
    QSqlDatabase database = db();
    database.transaction();
    for (int i = 1; i <= count; ++i) {
        insert(QStringLiteral("categories"), {{"remote_id", 1000 + i},
                                              {"name", prefix + QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0'))},
                                              {"created_at", kNow},
                                              {"updated_at", kNow}});
    }
    database.commit();
}

// Runs a statement directly on the database, past the repositories, so nothing in the application
// is notified of the change.
void PosFixture::exec(const QString &sql, const QVariantList &args)
{
    Sql::exec(db(), sql, args);
}

QVariant PosFixture::scalar(const QString &sql, const QVariantList &args)
{
    return Sql::scalar(db(), sql, args);
}

// Referenced rows go in before the rows that name them: establishment before warehouse, document
// types before series, categories before items, and items before their stock and units. New rows
// should keep to that order.
void PosFixture::seed()
{
    // One transaction: a commit per row would make every test wait on the disk.
    QSqlDatabase database = db();
    database.transaction();
    insert(QStringLiteral("establishments"), {{"id", 1},
                                              {"remote_id", 1},
                                              {"description", "Tienda Central"},
                                              {"address", "Av. Larco 123, Miraflores"},
                                              {"code", "0000"},
                                              {"created_at", kNow},
                                              {"updated_at", kNow}});
    insert(QStringLiteral("warehouses"),
           {{"id", 1}, {"remote_id", 1}, {"establishment_id", 1}, {"description", "Almacén Principal"}, {"created_at", kNow}});

    const QList<QPair<QString, QString>> units{{"NIU", "Unidad"}, {"BX", "Caja"}, {"PK", "Paquete"},
                                               {"DZN", "Docena"}, {"KGM", "Kilogramo"}};
    for (const auto &[code, description] : units)
        insert(QStringLiteral("cat_unit_types"), {{"id", code}, {"description", description}, {"created_at", kNow}});
    const QList<QPair<QString, QString>> identities{{"0", "Doc. trib. no dom. sin RUC"}, {"1", "DNI"}, {"6", "RUC"}};
    for (const auto &[code, description] : identities)
        insert(QStringLiteral("cat_identity_document_types"), {{"id", code}, {"description", description}});
    const QList<QPair<QString, QString>> documentTypes{
        {"01", "FACTURA ELECTRÓNICA"}, {"03", "BOLETA DE VENTA ELECTRÓNICA"}, {"80", "NOTA DE VENTA"}};
    for (const auto &[code, description] : documentTypes)
        insert(QStringLiteral("cat_document_types"), {{"id", code}, {"description", description}, {"created_at", kNow}});
    // The two flags are has_card and is_credit, in that order: only the two card methods set the
    // first, and only "09" sets the second.
    const QList<std::tuple<QString, QString, bool, bool>> methods{
        {"01", "Efectivo", false, false},         {"02", "Tarjeta de crédito", true, false},
        {"03", "Tarjeta de débito", true, false}, {"04", "Transferencia", false, false},
        {"09", "Crédito", false, true},           {"14", "Yape", false, false},
        {"15", "Plin", false, false}};
    for (const auto &[code, description, card, credit] : methods)
        insert(QStringLiteral("payment_method_types"),
               {{"id", code}, {"description", description}, {"has_card", card ? 1 : 0}, {"is_credit", credit ? 1 : 0},
                {"created_at", kNow}, {"updated_at", kNow}});

    // One series for each document type inserted above, all starting at correlative 1: "01" gets
    // F001, "03" gets B001 and "80" gets NV01.
    for (const QString &code : {QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("80")}) {
        const QString number = code == QLatin1String("01") ? QStringLiteral("F001")
                               : code == QLatin1String("03") ? QStringLiteral("B001")
                                                             : QStringLiteral("NV01");
        insert(QStringLiteral("series"), {{"establishment_id", 1},
                                          {"document_type_id", code},
                                          {"number", number},
                                          {"correlative", 1},
                                          {"created_at", kNow},
                                          {"updated_at", kNow}});
    }

    insert(QStringLiteral("configurations"), {{"remote_id", 1}, {"percentage_igv", 0.18}, {"created_at", kNow},
                                              {"updated_at", kNow}});
    insert(QStringLiteral("inventory_configurations"),
           {{"remote_id", 1}, {"stock_control", 0}, {"created_at", kNow}, {"updated_at", kNow}});

    // The local and the remote id are the same number, so a lookup by either finds this cashier.
    insert(QStringLiteral("users"), {{"id", Sample::cashier},
                                     {"remote_id", Sample::cashier},
                                     {"name", "Cajero Uno"},
                                     {"email", "cajero@tienda.pe"},
                                     {"establishment_id", 1},
                                     {"type", "seller"},
                                     {"created_at", kNow},
                                     {"updated_at", kNow}});
    // The permission itself is inserted in every case; only the grant to the cashier depends on
    // the option. A test without it therefore meets a known permission that the user lacks.
    insert(QStringLiteral("cat_permissions"), {{"id", "sales.purchase_unit_price"},
                                               {"name", "Ver precio de compra"},
                                               {"permission_type", "sales"}});
    if (m_options.purchasePricePermission)
        insert(QStringLiteral("user_permissions"), {{"user_id", Sample::cashier},
                                                    {"permission_id", "sales.purchase_unit_price"},
                                                    {"created_at", kNow}});
    // The cash opens at 08:00 on the day of kNow, an hour before the other rows' time stamp, with
    // 100.0 in it.
    if (m_options.openCash)
        insert(QStringLiteral("cash"), {{"user_id", Sample::cashier},
                                        {"date_opening", "2026-01-05"},
                                        {"time_opening", "08:00:00"},
                                        {"beginning_balance", 100.0},
                                        {"state", 1},
                                        {"reference_number", "Caja 1"},
                                        {"created_at", kNow},
                                        {"updated_at", kNow}});

    // No local id is set here, so the Sample constants are remote ids, and the items below refer
    // to categories through them.
    const QList<std::tuple<qint64, QString>> categories{
        {Sample::drinksCategory, "Bebidas"}, {Sample::groceryCategory, "Abarrotes"}, {Sample::cleaningCategory, "Limpieza"}};
    for (const auto &[remoteId, name] : categories)
        insert(QStringLiteral("categories"),
               {{"remote_id", remoteId}, {"name", name}, {"created_at", kNow}, {"updated_at", kNow}});

    // The rows differ on purpose-built points that tests can lean on: cola, water and detergent
    // are favourites, milk has a sale price but a purchase price of zero and its own affectation,
    // noPrice has neither price, and cookies carries an Ñ in both its description and its internal
    // id.
    const QList<SampleItem> items{
        {Sample::cola, 101, "Gaseosa Cola 500ml", "GAS-500", Sample::colaBarcode, 2.50, 1.50, Sample::drinksCategory, true, 100, "10"},
        {Sample::water, 102, "Agua Mineral 625ml", "AGU-625", "7750001000028", 1.80, 1.00, Sample::drinksCategory, true, 50, "10"},
        {Sample::rice, 103, "Arroz Extra 1kg", "ARR-1K", Sample::riceBarcode, 4.20, 3.50, Sample::groceryCategory, false, 40, "10"},
        {Sample::milk, 104, "Leche Evaporada 400g", "LEC-400", "7750001000042", 3.60, 0.0, Sample::groceryCategory, false, 30, "20"},
        {Sample::detergent, 105, "Detergente 1kg", "DET-1K", "7750001000059", 9.90, 6.00, Sample::cleaningCategory, true, 20, "10"},
        {Sample::noPrice, 106, "Producto sin precio", "SIN-PRE", "7750001000066", 0.0, 0.0, Sample::cleaningCategory, false, 5, "10"},
        {Sample::cookies, 107, "Ñandú Galletas", "GAL-ÑAN", "7750001000073", 1.20, 0.60, Sample::groceryCategory, false, 60, "10"},
    };
    for (const SampleItem &s : items) {
        insert(QStringLiteral("items"), {{"id", s.id},
                                         {"remote_id", s.remoteId},
                                         {"name", s.description},
                                         {"description", s.description},
                                         {"internal_id", s.internalId},
                                         {"barcode", s.barcode},
                                         {"unit_type_id", "NIU"},
                                         {"currency_type_id", "PEN"},
                                         {"sale_unit_price", s.price},
                                         {"purchase_unit_price", s.purchase},
                                         {"sale_affectation_igv_type_id", s.affectation},
                                         {"purchase_affectation_igv_type_id", s.affectation},
                                         {"category_id", s.category},
                                         {"is_favorite", s.favorite ? 1 : 0},
                                         {"stock", s.stock},
                                         {"status", 1},
                                         {"created_at", kNow},
                                         {"updated_at", kNow}});
        // The item's whole stock sits in warehouse 1, so the quantity here equals the one in the
        // item's own row.
        insert(QStringLiteral("item_warehouse"), {{"remote_id", s.remoteId},
                                                  {"item_id", s.id},
                                                  {"remote_item_id", s.remoteId},
                                                  {"warehouse_id", 1},
                                                  {"stock", s.stock},
                                                  {"created_at", kNow}});
    }
    // Each entry holds code, description, factor, price and status. The prices are not plain
    // multiples of the single one: twelve bags at 4.20 would be 50.40 while the box costs 48.00,
    // and six would be 25.20 against 24.50. The dozen alone has status 0.
    const QList<std::tuple<QString, QString, double, double, int>> riceUnits{
        {"BX", "Caja x12", 12.0, 48.0, 1}, {"PK", "Paquete x6", 6.0, 24.5, 1}, {"DZN", "Docena", 12.0, 45.0, 0}};
    // Incremented before use, so the three units get 501, 502 and 503. The remote item id 103 in
    // the loop is the one given to rice in the table above, and the two must change together.
    qint64 unitRemoteId = 500;
    for (const auto &[code, description, factor, price, status] : riceUnits)
        insert(QStringLiteral("item_unit_types"), {{"remote_id", ++unitRemoteId},
                                                   {"remote_item_id", 103},
                                                   {"description", description},
                                                   {"item_id", Sample::rice},
                                                   {"warehouse_id", 1},
                                                   {"unit_type_id", code},
                                                   {"quantity_unit", factor},
                                                   {"status", status},
                                                   {"price1", price},
                                                   {"price_default", 1},
                                                   {"created_at", kNow}});

    // The second value is the remote id; the unsynced person has none, and the loop derives the
    // sync status from that.
    const QList<std::tuple<qint64, std::optional<qint64>, QString, QString, QString>> persons{
        {Sample::ana, 7, "1", "45678912", "Ana Torres"},
        {Sample::walkIn, 1, "0", "99999999", "CLIENTES - VARIOS"},
        {Sample::company, 8, "6", "20512345678", "Comercial Andina S.A.C."},
        {Sample::unsynced, std::nullopt, "1", "41234567", "Luis Ñique"},
    };
    for (const auto &[id, remoteId, docType, number, name] : persons) {
        QVariantMap row{{"id", id},
                        {"identity_document_type_id", docType},
                        {"number", number},
                        {"name", name},
                        {"address", "Lima"},
                        {"created_at", kNow},
                        {"type", "customers"},
                        {"sync_status", remoteId ? "SYNCED" : "PENDING_CREATE"}};
        // Without a remote id the column is left out of the insert altogether, and the row is
        // marked PENDING_CREATE instead of SYNCED.
        if (remoteId)
            row.insert(QStringLiteral("remote_id"), *remoteId);
        insert(QStringLiteral("persons"), row);
    }
    database.commit();
}
