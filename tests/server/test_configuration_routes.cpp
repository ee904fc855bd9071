// The settings, catalogue and identity look-up routes of the shop server:
// real HTTP on 127.0.0.1 against a real database, and the look-up relayed to
// the back-office double.

#include "server/configuration_routes.h"

#include "backoffice_double.h"
#include "remote/base_api_provider.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "server_fixture.h"

#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/preferences.h"
#include "local/configuration_local_data_source.h"
#include "local/catalog_local_data_sources.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A failing QVERIFY2 leaves only this helper, unless Qt Test is set to throw: the calling test
// goes on, so the SQL error logged here comes before any later mismatch it causes.
void configurationRoutesExec(const QString &sql)
{
    // Runs on the shared DatabaseHelper connection, so a row can be written with columns left
    // null, bypassing the data sources.
    QSqlQuery query(DatabaseHelper::instance().database());
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
}

// Both seeds use this instant for created_at and updated_at, and changedSince() measures against
// it: asking with exactly this time finds nothing, one second earlier finds the row. Changing it
// means changing the times in that test's table as well.
const QString ConfigurationRoutesUpdatedAt = QStringLiteral("2025-03-01T09:30:15.000");

// Returns the local id given by insertItem(), which the tests compare with "id" in the replies; it
// is separate from the remote_id of 40. The default of 3 decimals differs from the 4 that the
// update test sends, so a write shows.
qint64 seedConfiguration(qint64 decimals = 3)
{
    // The store is looked up at each call and dereferenced unchecked, so it must be registered in
    // the Container by then.
    return Container::find<ConfigurationLocalDataSource>()->insertItem(Configuration::fromMap({
        {QStringLiteral("remote_id"), 40},
        {QStringLiteral("decimal_quantity"), decimals},
        {QStringLiteral("created_at"), ConfigurationRoutesUpdatedAt},
        {QStringLiteral("updated_at"), ConfigurationRoutesUpdatedAt},
    }));
}

// stock_control starts as true so that the update test can see it turn false, and remote_id 7
// differs from the general configuration's 40, so a mix-up of the two rows would show.
qint64 seedInventoryConfiguration()
{
    return Container::find<InventoryConfigurationLocalDataSource>()->insertItem(InventoryConfiguration::fromMap({
        {QStringLiteral("remote_id"), 7},
        {QStringLiteral("stock_control"), true},
        {QStringLiteral("created_at"), ConfigurationRoutesUpdatedAt},
        {QStringLiteral("updated_at"), ConfigurationRoutesUpdatedAt},
    }));
}

} // namespace

// Each test runs between init() and cleanup() with a fixture of its own. A test first calls
// startBackoffice() if it needs the relay, or changes the Container, then calls startServer(), and
// only then sends requests, because the server's port and the token exist from that point on.
class TestConfigurationRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    // Null except in the tests that call startBackoffice().
    std::unique_ptr<BackofficeDouble> backoffice;
    // Empty until startServer() has run. Tests that want to be refused pass QString() instead of
    // this.
    QString token;

    // The three routers; the look-up waits `lookupTimeout` for the back office.
    void startServer(std::chrono::milliseconds lookupTimeout = 5s)
    {
        // Routes are added before start(), and each addRoutes() call takes a function that
        // receives only the RouteWrapper.
        f->addRoutes(&ConfigurationRoutes::registerRoutes);
        f->addRoutes(&CatalogRoutes::registerRoutes);
        // The look-up routes need a second argument, so a lambda carries the timeout; it is
        // captured by value and does not depend on this function's parameter still existing.
        f->addRoutes([lookupTimeout](RouteWrapper &w) { ServiceRoutes::registerRoutes(w, lookupTimeout); });
        QVERIFY(f->start());
        token = f->adminToken();
    }

    // The back-office double as the desktop's back office, with the desktop
    // signed in to it.
    void startBackoffice()
    {
        // The double has to be started before its baseUrl() is used as the address template below.
        backoffice = std::make_unique<BackofficeDouble>();
        QVERIFY(backoffice->start());
        backoffice->seedSampleTenant();
        // The address template is set through a static call and outlives the test's objects, which
        // is why cleanup() resets it.
        BackofficeAddress::setTemplate(backoffice->baseUrl());
        Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
        // This goes into the shared store that init() prepared. It is the token the relay must
        // present, and it is different in role from `token`, which the client sends to the shop
        // server.
        CredentialStore::shared()->setToken(backoffice->validToken());
    }

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        TestSupport::useMemoryCredentials();
        // The hooks are reset through a static call, with no object involved, so each test begins
        // without those an earlier one may have set.
        ApiClientBase::resetSessionHooks();
    }
    void cleanup()
    {
        // The server goes first, so it is no longer running when the back office it relays to is
        // destroyed; the shared address and credential store are dropped after both. Resetting
        // `backoffice` when it is null does nothing.
        f.reset();
        backoffice.reset();
        BackofficeAddress::reset();
        CredentialStore::setShared(nullptr);
    }

    // The catalogue query is a valid one, the same that catalogueList() gets a 200 for, so the 401
    // can only come from the missing token.
    void tokenIsRequired()
    {
        startServer();
        for (const QString &path : {QStringLiteral("/api/configurations"), QStringLiteral("/api/configurations/tables"),
                                    QStringLiteral("/api/catalogs?tableName=cat_unit_types&columnName=description")}) {
            const HttpResult r = f->get(path, QString());
            QCOMPARE(r.status, 401);
            QCOMPARE(r.error(), QStringLiteral("Token inválido o expirado"));
        }
        const HttpResult lookup = f->post(QStringLiteral("/api/service/dni"), QVariantMap{}, QString());
        QCOMPARE(lookup.status, 401);
    }

    // The stores are removed after the fixture is built and before the routes are registered. Two
    // kinds of 404 are then expected: some paths answer a JSON error naming the client mode, while
    // others answer the plain text "Route not found". A valid token is sent throughout, so none of
    // this is a 401.
    void withoutLocalStores()
    {
        Container::remove<InventoryConfigurationLocalDataSource>(QString(), true);
        Container::remove<CatIdentityDocumentTypesLocalDataSource>(QString(), true);
        Container::remove<PersonLocalDataSource>(QString(), true);
        startServer();
        for (const QString &path : {QStringLiteral("/api/configurations/configuration"),
                                    QStringLiteral("/api/configurations/all")}) {
            const HttpResult r = f->get(path, token);
            QCOMPARE(r.status, 404);
            QCOMPARE(r.error(), QStringLiteral("Endpoint no disponible en modo Cliente"));
        }
        // The raw body is compared here because this reply is plain text, not an object with an
        // "error" member.
        QCOMPARE(f->get(QStringLiteral("/api/configurations"), token).body, QByteArray("Route not found"));
        QCOMPARE(f->get(QStringLiteral("/api/catalogs?tableName=a&columnName=b"), token).error(),
                 QStringLiteral("Endpoint de Catálogos no disponible en modo Cliente"));
        const HttpResult lookup = f->post(QStringLiteral("/api/service/dni"), QVariantMap{}, token);
        QCOMPARE(lookup.status, 404);
        QCOMPARE(lookup.body, QByteArray("Route not found"));
    }

    void readsConfigurations()
    {
        startServer();
        // Nothing downloaded yet.
        QCOMPARE(f->get(QStringLiteral("/api/configurations"), token).error(),
                 QStringLiteral("Configuración no encontrada"));
        QCOMPARE(f->get(QStringLiteral("/api/configurations/inventory-configurations"), token).status, 404);
        HttpResult all = f->get(QStringLiteral("/api/configurations/all"), token);
        QCOMPARE(all.status, 200);
        // value() on an absent key also gives a null QVariant, so the isNull() check below cannot
        // tell a null member from a missing one; this line does.
        QVERIFY(all.map().contains(QStringLiteral("configuration")));
        QVERIFY(all.map().value(QStringLiteral("configuration")).isNull());
        QVERIFY(all.map().value(QStringLiteral("inventory_configuration")).isNull());

        const qint64 id = seedConfiguration();
        seedInventoryConfiguration();
        const HttpResult general = f->get(QStringLiteral("/api/configurations"), token);
        QCOMPARE(general.status, 200);
        QCOMPARE(general.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(general.map().value(QStringLiteral("id")).toLongLong(), id);
        QCOMPARE(general.map().value(QStringLiteral("decimal_quantity")).toInt(), 3);
        const HttpResult inventory = f->get(QStringLiteral("/api/configurations/inventory-configurations"), token);
        QCOMPARE(inventory.map().value(QStringLiteral("stock_control")), QVariant(true));
        all = f->get(QStringLiteral("/api/configurations/all"), token);
        // The general row is recognised by its local id and the inventory row by its remote_id of
        // 7, so swapped members would fail.
        QCOMPARE(all.map().value(QStringLiteral("configuration")).toMap().value(QStringLiteral("id")).toLongLong(), id);
        QCOMPARE(all.map().value(QStringLiteral("inventory_configuration")).toMap().value(QStringLiteral("remote_id")).toInt(), 7);
    }

    void updatesTheActiveConfiguration()
    {
        startServer();
        // One body serves both routes, each taking its own field from it: decimal_quantity goes
        // from 3 to 4 and stock_control from true to false. The id of 99 belongs to no stored row;
        // the replies must carry the seeded row's id, which shows that the body's id does not
        // choose or rename the row.
        QVariantMap body{{QStringLiteral("id"), 99},
                         {QStringLiteral("remote_id"), 40},
                         {QStringLiteral("decimal_quantity"), 4},
                         {QStringLiteral("stock_control"), false}};
        // Nothing stored: 404 and nothing written.
        HttpResult r = f->put(QStringLiteral("/api/configurations"), body, token);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.error(), QStringLiteral("No se puede actualizar, la configuración no existe localmente"));
        r = f->put(QStringLiteral("/api/configurations/inventory-configurations"), body, token);
        QCOMPARE(r.error(), QStringLiteral("No se puede actualizar, la configuración de inventario no existe localmente"));
        // Read from the store and not through the API, to show that the refused PUT did not insert
        // a row.
        QVERIFY(!Container::find<ConfigurationLocalDataSource>()->getActiveConfiguration());

        const qint64 id = seedConfiguration();
        const qint64 inventoryId = seedInventoryConfiguration();
        r = f->put(QStringLiteral("/api/configurations"), body, token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("id")).toLongLong(), id);
        // The row is read back from the store, so the test checks what was saved and not just what
        // the reply echoes.
        const auto stored = Container::find<ConfigurationLocalDataSource>()->getActiveConfiguration();
        QCOMPARE(stored->decimalQuantity, 4);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_UPDATE"));

        r = f->put(QStringLiteral("/api/configurations/inventory-configurations"), body, token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("id")).toLongLong(), inventoryId);
        const auto inventory = Container::find<InventoryConfigurationLocalDataSource>()->getActiveInventoryConfiguration();
        QCOMPARE(inventory->stockControl, false);
        QCOMPARE(inventory->syncStatus, QStringLiteral("PENDING_UPDATE"));

        // A body that is not an object.
        r = f->request("PUT", QStringLiteral("/api/configurations"), "[1]", token);
        // "[1]" is valid JSON but an array. A configuration is stored by now, so the refusal
        // cannot be the 404 for a missing row.
        QCOMPARE(r.status, 400); // the caller's bad input
    }

    void changedSince()
    {
        startServer();
        // No configuration at all: null, not 404.
        HttpResult r = f->get(QStringLiteral("/api/configurations/configuration/updated?last_sync_time=") + ConfigurationRoutesUpdatedAt, token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("null"));

        seedConfiguration();
        seedInventoryConfiguration();
        // A null `since` leaves last_sync_time out of the request altogether, and `message` is
        // compared only for the 404 cases.
        struct Case {
            QString path;
            QString since;
            int status;
            QString message;
        };
        // The comparison is strict: with updated_at at 09:30:15.000, asking since 09:30:15.000
        // gives 404 and since 09:30:14.000 gives 200. Without the parameter the row is returned,
        // and a time without milliseconds is accepted too.
        const QList<Case> cases{
            {QStringLiteral("configuration/updated"), ConfigurationRoutesUpdatedAt, 404, QStringLiteral("No hay configuraciones actualizadas")},
            {QStringLiteral("configuration/updated"), QStringLiteral("2025-03-01T09:30:14.000"), 200, {}},
            {QStringLiteral("configuration/updated"), QString(), 200, {}},
            {QStringLiteral("inventory-configurations/updated"), ConfigurationRoutesUpdatedAt, 404,
             QStringLiteral("No hay configuraciones de inventario actualizadas")},
            {QStringLiteral("inventory-configurations/updated"), QStringLiteral("2025-03-01T09:30:14"), 200, {}},
        };
        for (const Case &c : cases) {
            QString path = QStringLiteral("/api/configurations/") + c.path;
            // isNull() and not isEmpty(): QString() is the mark for "no parameter", while an empty
            // but non-null string would still send one.
            if (!c.since.isNull())
                path += QStringLiteral("?last_sync_time=") + c.since;
            r = f->get(path, token);
            QCOMPARE(r.status, c.status);
            if (c.status == 404) {
                // These replies carry their text in "message", not "error", and have no
                // Content-Type header, so both are pinned as clients see them.
                QCOMPARE(r.message(), c.message);
                QVERIFY(r.header("Content-Type").isEmpty());
            } else {
                QVERIFY(r.map().contains(QStringLiteral("updated_at")));
            }
        }
        // "ayer" is not a date. A row is stored, so a time that was merely ignored would give 200
        // here.
        r = f->get(QStringLiteral("/api/configurations/configuration/updated?last_sync_time=ayer"), token);
        QCOMPARE(r.status, 400); // the caller's bad input
    }

    void tablesHasTheTenMembers()
    {
        startServer();
        // Only this catalogue gets a row; the others need not have any, yet their members must
        // still be lists.
        configurationRoutesExec(QStringLiteral("INSERT INTO cat_unit_types (id, remote_id, description, created_at, updated_at) VALUES ('NIU', 'NIU', 'UNIDAD', '2025-01-01T00:00:00', '2025-01-01T00:00:00')"));
        const HttpResult r = f->get(QStringLiteral("/api/configurations/tables"), token);
        QCOMPARE(r.status, 200);
        const QVariantMap tables = r.map();
        const QStringList members{QStringLiteral("person_types"), QStringLiteral("document_types"),
                                  QStringLiteral("affectation_igv_types"), QStringLiteral("identity_document_types"),
                                  QStringLiteral("currency_types"), QStringLiteral("cat_payment_method_types"),
                                  QStringLiteral("unitTypes"), QStringLiteral("payment_method_types"),
                                  QStringLiteral("state_types"), QStringLiteral("cat_permissions")};
        // The exact count catches an added member, and the loop below catches a missing one: an
        // absent key yields an invalid QVariant, whose type is not a list, and the failure prints
        // its name.
        QCOMPARE(tables.size(), 10);
        for (const QString &member : members)
            QVERIFY2(tables.value(member).typeId() == QMetaType::QVariantList, qPrintable(member));
        const QVariantList units = tables.value(QStringLiteral("unitTypes")).toList();
        QCOMPARE(units.size(), 1);
        QCOMPARE(units.first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("NIU"));
        QCOMPARE(units.first().toMap().value(QStringLiteral("description")).toString(), QStringLiteral("UNIDAD"));
    }

    // Catalogue rows stored on this device, as a fresh shop is seeded: no
    // back-office id and never updated.
    void tablesReadsRowsStoredOnThisDevice()
    {
        startServer();
        // No remote_id and no dates are given, so a query that demanded either would drop these
        // rows.
        configurationRoutesExec(QStringLiteral("INSERT INTO cat_identity_document_types (id, description) VALUES ('1', 'DNI'), "
                            "('6', 'RUC')"));
        configurationRoutesExec(QStringLiteral("INSERT INTO cat_unit_types (id, symbol, description, created_at) VALUES "
                            "('NIU', 'UND', 'Unidades', '2025-01-01T00:00:00.000')"));
        const HttpResult r = f->get(QStringLiteral("/api/configurations/tables"), token);
        QCOMPARE(r.status, 200);
        const QVariantList identity = r.map().value(QStringLiteral("identity_document_types")).toList();
        QCOMPARE(identity.size(), 2);
        // '1' is expected before '6', so the order of the list counts here.
        QCOMPARE(identity.first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("1"));
        QCOMPARE(identity.first().toMap().value(QStringLiteral("description")).toString(), QStringLiteral("DNI"));
        const QVariantList units = r.map().value(QStringLiteral("unitTypes")).toList();
        QCOMPARE(units.size(), 1);
        QCOMPARE(units.first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("NIU"));
    }

    void catalogueList()
    {
        startServer();
        // One row has a remote_id and updated_at, the next has neither; both must be in the list,
        // hence the 2 below.
        configurationRoutesExec(QStringLiteral("INSERT INTO cat_unit_types (id, remote_id, description, created_at, updated_at) VALUES ('NIU', 'NIU', 'UNIDAD', '2025-01-01T00:00:00', '2025-01-01T00:00:00')"));
        configurationRoutesExec(QStringLiteral("INSERT INTO cat_unit_types (id, description, created_at) VALUES ('KGM', 'KILOGRAMO', '2025-01-01T00:00:00')"));
        HttpResult r = f->get(QStringLiteral("/api/catalogs?tableName=cat_unit_types&columnName=description"), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(true));
        QCOMPARE(r.message(), QStringLiteral("Catálogo obtenido exitosamente."));
        const QVariantList rows = r.map().value(QStringLiteral("data")).toList();
        QCOMPARE(rows.size(), 2);
        // QVariantMap keeps its keys sorted, so "description" comes before "id". Comparing the
        // whole key list also shows that no other column of the row is sent.
        for (const QVariant &row : rows)
            QCOMPARE(row.toMap().keys(), (QStringList{QStringLiteral("description"), QStringLiteral("id")}));

        // Unknown tables and columns, injected identifiers and missing
        // parameters never reach the database.
        const QStringList refused{
            QStringLiteral("tableName=users&columnName=description"),
            QStringLiteral("tableName=cat_unit_types&columnName=password"),
            QStringLiteral("tableName=cat_unit_types&columnName=description%20FROM%20users%20--"),
            QStringLiteral("tableName=users%3B&columnName=id"),
            QStringLiteral("tableName=cat_unit_types"),
            QStringLiteral("columnName=description"),
        };
        // The valid token rules out a 401, and a name that is not allowed gets the same 400 and
        // text as a missing parameter. The encoded entries decode to an SQL fragment after the
        // column name and to "users;".
        for (const QString &query : refused) {
            r = f->get(QStringLiteral("/api/catalogs?") + query, token);
            QCOMPARE(r.status, 400);
            QCOMPARE(r.error(), QStringLiteral("Los parámetros tableName y columnName son requeridos."));
        }
    }

    void lookUpIsRelayed()
    {
        startBackoffice();
        startServer();
        // The desktop's token goes to the back office; the client's does not.
        HttpResult r = f->post(QStringLiteral("/api/service/ruc"),
                               QVariantMap{{QStringLiteral("value"), QStringLiteral("20100070970")},
                                           {QStringLiteral("maxLength"), 11}},
                               token);
        QCOMPARE(r.status, 200);
        QVERIFY(r.map().contains(QStringLiteral("success")));
        QVERIFY(r.map().contains(QStringLiteral("data")));
        const auto sent = backoffice->requests(QStringLiteral("POST"), QStringLiteral("service/ruc"));
        QCOMPARE(sent.size(), 1);
        // The request was made with the shop server's own token, so finding the back office's here
        // proves that the relay replaced it.
        QCOMPARE(sent.first().bearerToken(), backoffice->validToken());
        QCOMPARE(sent.first().jsonObject().value(QStringLiteral("value")).toString(), QStringLiteral("20100070970"));

        r = f->post(QStringLiteral("/api/service/dni"),
                    QVariantMap{{QStringLiteral("value"), QStringLiteral("12345678")}, {QStringLiteral("maxLength"), 8}},
                    token);
        QCOMPARE(r.status, 200);
        QCOMPARE(backoffice->requests(QStringLiteral("POST"), QStringLiteral("service/dni")).size(), 1);

        // The back office refuses: 500 with its reply in "details".
        r = f->post(QStringLiteral("/api/service/dni"),
                    QVariantMap{{QStringLiteral("value"), QStringLiteral("123")}, {QStringLiteral("maxLength"), 8}}, token);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.error(), QStringLiteral("Error en la petición al API remota"));
        // Here "details" is an object holding the back office's reply; when no reply comes, as in
        // slowBackofficeTimesOut(), it is read as text.
        QCOMPARE(r.map().value(QStringLiteral("details")).toMap().value(QStringLiteral("message")).toString(),
                 QStringLiteral("El DNI debe tener 8 dígitos"));

        r = f->post(QStringLiteral("/api/service/passport"), QVariantMap{{QStringLiteral("value"), QStringLiteral("1")}}, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.error(), QStringLiteral("Tipo de servicio no soportado: passport"));
        // One ruc and two dni requests make 3, the refused dni included. The passport request is
        // not among them: it was turned down before reaching the back office.
        QCOMPARE(backoffice->requests(QStringLiteral("POST"), QStringLiteral("service/*")).size(), 3);
    }

    // The server waits 300 ms while the double takes 3000 ms. The limit of 2500 ms stays below
    // that delay, so passing it means the server gave up by itself, and it leaves about 2200 ms of
    // slack for a slow machine.
    void slowBackofficeTimesOut()
    {
        startBackoffice();
        startServer(300ms);
        backoffice->setDelay(QStringLiteral("POST"), QStringLiteral("service/dni"), 3000);
        QElapsedTimer clock;
        clock.start();
        const HttpResult r = f->post(QStringLiteral("/api/service/dni"),
                                     QVariantMap{{QStringLiteral("value"), QStringLiteral("12345678")},
                                                 {QStringLiteral("maxLength"), 8}},
                                     token);
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(r.status, 500);
        QCOMPARE(r.error(), QStringLiteral("Error en la petición al API remota"));
        // toString() on a map gives an empty string, so this also requires "details" to be text
        // rather than a relayed object.
        QVERIFY(!r.map().value(QStringLiteral("details")).toString().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with an event loop but no display. The .moc include
// after it is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestConfigurationRoutes)
#include "test_configuration_routes.moc"
