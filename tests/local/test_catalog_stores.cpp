/*
 * Checks the local stores for catalogues, configuration and inventory configuration against the
 * database behind DatabaseHelper::instance(). A typical test builds records from maps, passes them
 * to insertAll, then looks at the result from two sides: the raw row through Sql, and the JSON the
 * store makes from the records it reads back. The two views differ on purpose, since some columns
 * are stored but left out of the JSON. Other tests cover failed reads, which must both throw and
 * leave a line in the log. The fixture is rebuilt for each test, so tables start empty and the
 * first row gets id 1.
 */
#include "local/catalog_local_data_sources.h"
#include "local/configuration_local_data_source.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QTest>

#include "store_fixture.h"

namespace {

// The table name is joined into the SQL text because a placeholder can stand only for a value, not
// for an identifier. Pass table names written in the test itself; the id is bound, so text codes
// and numbers both work.
QVariantMap rowOf(const QString &table, const QVariant &id)
{
    const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                    QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
    // A missing row becomes an empty map, whose values convert to 0 or an empty string. Comparing
    // a column with 0 therefore proves nothing alone: check a non-empty column of the same row
    // first.
    return row.value_or(QVariantMap{});
}

// Counts the whole table with no condition, so rows waiting for deletion are included. This is how
// a test shows that a write changed a row in place instead of adding one.
qint64 countOf(const QString &table)
{
    return Sql::scalar(DatabaseHelper::instance().database(), QStringLiteral("SELECT COUNT(*) FROM ") + table)
        .toLongLong();
}

} // namespace

class TestCatalogStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    // Taken from the fixture in init(), so what the stores log can be read back through
    // m_fixture->logText().
    std::shared_ptr<Logger> m_logger;

    // Asks the helper on each call instead of keeping a handle, so a test works with the helper's
    // current connection and not one from an earlier fixture.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }

private slots:
    // Qt Test runs this before each test function and, for a data-driven test, before each data
    // row. Rows of one test therefore never see what an earlier row inserted.
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
    }
    // Runs even when a check failed and returned early from the test, so the fixture is released
    // either way.
    void cleanup()
    {
        m_fixture.reset();
    }

    // ---- catalogues -------------------------------------------------------------

    void emptyCataloguesReadAsEmptyLists()
    {
        // An empty table is a normal state for these stores: the answer is an empty list, not an
        // exception.
        auto &h = DatabaseHelper::instance();
        QVERIFY(CatAffectationIgvTypesLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(CatCurrencyTypesLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(CatDocumentTypesLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(CatIdentityDocumentTypesLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(CatPaymentMethodTypesLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(CatPermissionLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(CatUnitTypeLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(PaymentMethodTypesLocalDatasource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(PersonTypesLocalDataSource(h, m_logger).getAllItems().isEmpty());
        QVERIFY(StateTypeLocalDataSource(h, m_logger).getAllItems().isEmpty());
    }

    // The download stores each list twice over its life: a code already
    // stored keeps its first row, new codes are added.
    void storingAListTwiceKeepsTheFirstRowPerCode()
    {
        CatCurrencyTypesLocalDataSource store(DatabaseHelper::instance(), m_logger);
        // Symbol and active are fixed, so the two batches can differ only in code and description.
        const auto currency = [](const QString &code, const QString &description) {
            return CatCurrencyTypes::fromApi(
                {{"id", code}, {"description", description}, {"symbol", "S/"}, {"active", true}});
        };
        store.insertAll({currency("PEN", "Soles"), currency("USD", "Dólares")}, false);
        // PEN arrives a second time under another description and EUR is new, so four entries in
        // two calls must leave three rows.
        store.insertAll({currency("PEN", "Otro nombre"), currency("EUR", "Euros")}, false);

        // The sort fixes the positions used below: EUR at 0, PEN at 1, USD at 2, whatever the
        // order of insertion.
        const auto rows = Sql::select(db(), QStringLiteral("SELECT id, description, symbol, active FROM cat_currency_types "
                                                           "ORDER BY id"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value("id").toString(), QStringLiteral("EUR"));
        QCOMPARE(rows[1].value("id").toString(), QStringLiteral("PEN"));
        // "Soles" and not "Otro nombre" shows that the repeated code was skipped, not replaced.
        QCOMPARE(rows[1].value("description").toString(), QStringLiteral("Soles"));
        QCOMPARE(rows[1].value("symbol").toString(), QStringLiteral("S/"));
        QCOMPARE(rows[1].value("active").toInt(), 1);
    }

    // Each catalogue read back from its table gives the back office's JSON
    // of the entry: the code under "id" (leading zeros intact), booleans as
    // booleans, dates under camel-case keys; symbols and the exportation and
    // free flags stay on the device.
    void storedEntriesGiveTheCatalogueJson()
    {
        auto &h = DatabaseHelper::instance();
        // The two dates differ, so a store that swapped created and updated would fail the
        // comparisons below.
        const QString created = QStringLiteral("2024-05-01T10:00:00.000");
        const QString updated = QStringLiteral("2024-05-02T09:30:00.000");

        CatAffectationIgvTypesLocalDataSource igv(h, m_logger);
        igv.insertAll({CatAffectationIgvTypes::fromApi({{"id", "10"},
                                                        {"description", "Gravado - Operación Onerosa"},
                                                        {"active", true},
                                                        {"exportation", false},
                                                        {"free", true}})},
                      false);
        // The free flag is read from the raw row because the JSON below leaves it out; without
        // this check, losing it on insert would go unseen.
        QCOMPARE(rowOf("cat_affectation_igv_types", "10").value("free").toInt(), 1);
        // value(0) gives a default record when the list is empty, so a failed insert shows up as a
        // wrong map and not as an index error. Comparing whole maps also rejects additional keys:
        // five went in, three come out.
        QCOMPARE(igv.toMapForApi(igv.getAllItems().value(0)),
                 (QVariantMap{{"id", "10"}, {"description", "Gravado - Operación Onerosa"}, {"active", true}}));

        CatCurrencyTypesLocalDataSource currencies(h, m_logger);
        // Active is false here, so the flag is checked in both directions across the catalogues
        // and not only as true.
        currencies.insertAll({CatCurrencyTypes::fromApi(
                                 {{"id", "PEN"}, {"description", "Soles"}, {"symbol", "S/"}, {"active", false}})},
                             false);
        QCOMPARE(currencies.toMapForApi(currencies.getAllItems().value(0)),
                 (QVariantMap{{"id", "PEN"}, {"description", "Soles"}, {"active", false}}));

        CatDocumentTypesLocalDataSource documents(h, m_logger);
        documents.insertAll({CatDocumentTypes::fromApi({{"id", "01"},
                                                         {"description", "FACTURA ELECTRÓNICA"},
                                                         {"short", "FT"},
                                                         {"active", true},
                                                         {"createdAt", created},
                                                         {"updatedAt", updated}})},
                            false);
        // The dates must come back as the same text that went in, milliseconds included, under
        // their camel-case keys.
        QCOMPARE(documents.toMapForApi(documents.getAllItems().value(0)),
                 (QVariantMap{{"id", "01"},
                              {"description", "FACTURA ELECTRÓNICA"},
                              {"short", "FT"},
                              {"active", true},
                              {"createdAt", created},
                              {"updatedAt", updated}}));

        CatIdentityDocumentTypesLocalDataSource identities(h, m_logger);
        // The codes are text of different lengths. A column or reader that treated them as numbers
        // would turn "01" into 1.
        identities.insertAll({CatIdentityDocumentTypes::fromApi({{"id", "01"}, {"description", "DNI"}, {"active", true}}),
                              CatIdentityDocumentTypes::fromApi({{"id", "6"}, {"description", "RUC"}, {"active", true}})},
                             false);
        const auto identityList = identities.getAllItems();
        QCOMPARE(identityList.size(), 2);
        QCOMPARE(identities.toMapForApi(identityList[0]),
                 (QVariantMap{{"id", "01"}, {"description", "DNI"}, {"active", true}}));
        QCOMPARE(identities.toMapForApi(identityList[1]).value("id"), QVariant(QStringLiteral("6")));

        CatPaymentMethodTypesLocalDataSource payCodes(h, m_logger);
        // The input has no active key. The JSON below still has one, with false, so an entry
        // without the flag reads as inactive.
        payCodes.insertAll({CatPaymentMethodTypes::fromApi({{"id", "005"}, {"description", "Tarjeta de débito"}})},
                           false);
        QCOMPARE(payCodes.toMapForApi(payCodes.getAllItems().value(0)),
                 (QVariantMap{{"id", "005"}, {"description", "Tarjeta de débito"}, {"active", false}}));

        CatUnitTypeLocalDataSource units(h, m_logger);
        CatUnitType unit = CatUnitType::fromApi({{"id", "NIU"},
                                                 {"description", "Unidad"},
                                                 {"active", true},
                                                 {"createdAt", created},
                                                 {"updatedAt", updated}});
        // The symbol is set on the record itself, since it is not among the values given to
        // fromApi here. The raw row must hold it while the JSON must not.
        unit.symbol = QStringLiteral("und");
        units.insertAll({unit}, false);
        QCOMPARE(rowOf("cat_unit_types", "NIU").value("symbol").toString(), QStringLiteral("und"));
        QCOMPARE(units.toMapForApi(units.getAllItems().value(0)),
                 (QVariantMap{{"id", "NIU"},
                              {"description", "Unidad"},
                              {"active", true},
                              {"createdAt", created},
                              {"updatedAt", updated}}));

        PersonTypesLocalDataSource personTypes(h, m_logger);
        // Person types are keyed by a number, unlike the text codes above, so the id must come
        // through as an integer.
        personTypes.insertAll({PersonTypes::fromApi(
                                  {{"id", 3}, {"description", "Mayorista"}, {"createdAt", created}, {"updatedAt", updated}})},
                              false);
        const auto personTypeList = personTypes.getAllItems();
        QCOMPARE(personTypeList.value(0).id, 3);
        const QVariantMap personTypeJson = personTypes.toMapForApi(personTypeList.value(0));
        QCOMPARE(personTypeJson, (QVariantMap{{"id", qint64(3)},
                                              {"description", "Mayorista"},
                                              {"createdAt", created},
                                              {"updatedAt", updated}}));
        // QVariant compares numbers by value across integer types, so an int 3 would also pass the
        // map comparison. Checking the type pins the id to 64 bits.
        QCOMPARE(personTypeJson.value("id").typeId(), QMetaType::LongLong);
    }

    void codeKeyedCataloguesWithoutARemoteId()
    {
        auto &h = DatabaseHelper::instance();
        const QString created = QStringLiteral("2024-05-01T10:00:00.000");

        PaymentMethodTypesLocalDatasource methods(h, m_logger);
        // These records use snake-case keys such as created_at on the way in and on the way out,
        // unlike the camel-case dates of the document and unit types. The null number_days has to
        // survive as a key with a null value.
        methods.insertAll({PaymentMethodType::fromMap({{"id", "01"},
                                                        {"description", "Efectivo"},
                                                        {"has_card", false},
                                                        {"charge", 0},
                                                        {"number_days", QVariant()},
                                                        {"is_credit", false},
                                                        {"created_at", created},
                                                        {"updated_at", created}})},
                          false);
        const QVariantMap stored = rowOf("payment_method_types", "01");
        // Finding the description proves that the row exists; only then does the 0 for is_credit
        // below mean a stored false.
        QCOMPARE(stored.value("description").toString(), QStringLiteral("Efectivo"));
        QCOMPARE(stored.value("is_credit").toInt(), 0);
        QCOMPARE(methods.toMapForApi(methods.getAllItems().value(0)),
                 (QVariantMap{{"id", "01"},
                              {"description", "Efectivo"},
                              {"has_card", false},
                              {"charge", qint64(0)},
                              {"number_days", QVariant()},
                              {"is_credit", false},
                              {"created_at", created},
                              {"updated_at", created}}));
        // A record without a code must leave "id" out of the JSON altogether, not send it as null
        // or empty. The sync state is not sent either.
        PaymentMethodType noCode;
        noCode.description = QStringLiteral("Sin código");
        QVERIFY(!methods.toMapForApi(noCode).contains("id"));
        QVERIFY(!methods.toMapForApi(noCode).contains("sync_status"));

        StateTypeLocalDataSource states(h, m_logger);
        states.insertAll({StateType::fromMap({{"id", "05"}, {"description", "Aceptado"}}),
                          StateType::fromMap({{"id", "11"}, {"description", "Anulado"}})},
                         false);
        const auto stateList = states.getAllItems();
        QCOMPARE(stateList.size(), 2);
        QCOMPARE(states.toMapForApi(stateList[0]), (QVariantMap{{"id", "05"}, {"description", "Aceptado"}}));
        // The same rule for states, checked by comparing the whole map: the description is the
        // only key left when there is no code.
        StateType anonymous;
        anonymous.description = QStringLiteral("Sin código");
        QCOMPARE(states.toMapForApi(anonymous), (QVariantMap{{"description", "Sin código"}}));

        CatPermissionLocalDataSource permissions(h, m_logger);
        const CatPermission permission = CatPermission::fromMap({{"id", "sales.discount"},
                                                                 {"remote_id", 7},
                                                                 {"name", "Descuentos"},
                                                                 {"description", QVariant()},
                                                                 {"permission_type", "sales"},
                                                                 {"active", true}});
        permissions.insertAll({permission}, false);
        const auto permissionList = permissions.getAllItems();
        QCOMPARE(permissionList.size(), 1);
        // The expected side is the original record's own database map, so this covers the round
        // trip through the table and also fixes that a permission's JSON has the same content as
        // its stored form.
        QCOMPARE(permissions.toMapForApi(permissionList[0]), permission.toMapForDb());
        QCOMPARE(rowOf("cat_permissions", "sales.discount").value("active").toInt(), 1);
    }

    void catalogueReadFailureIsLoggedAndPassedOn()
    {
        // a row that the reader refuses (a code that is null)
        Sql::exec(db(), QStringLiteral("INSERT INTO cat_identity_document_types (id, remote_id, active, description) "
                                       "VALUES (NULL, 1, 1, 'DNI')"));
        // The bad row went in by plain SQL, so the failure below comes from reading and not from
        // writing.
        CatIdentityDocumentTypesLocalDataSource store(DatabaseHelper::instance(), m_logger);
        // A failed read must not look like an empty catalogue. The macro accepts AppException and
        // types derived from it, and the log is checked after the throw because the store writes
        // to it on the way out.
        QVERIFY_THROWS_EXCEPTION(AppException, store.getAllItems());
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo todos los registros de cat_identity_document_types")));
    }

    // ---- configuration and inventory configuration -------------------------------

    void activeConfigurationSkipsRowsPendingDeletion_data()
    {
        // One sync state per stored row, in order of insertion. Remote ids count from 1, which
        // leaves 0 free to mean that no row is active.
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("expected"); // remote id of the active row, 0 for none

        QTest::newRow("none stored") << QStringList{} << 0;
        // Row 1 is waiting for deletion and is passed over, so row 2 with remote id 2 is the
        // active one.
        QTest::newRow("first pending delete") << QStringList{"PENDING_DELETE", "SYNCED"} << 2;
        QTest::newRow("all pending delete") << QStringList{"PENDING_DELETE", "PENDING_DELETE"} << 0;
        // Both rows qualify here and the earlier one wins, giving 1. Only PENDING_DELETE takes a
        // row out; unsent changes do not.
        QTest::newRow("pending update is active") << QStringList{"PENDING_UPDATE", "SYNCED"} << 1;
        QTest::newRow("pending create is active") << QStringList{"PENDING_CREATE"} << 1;
    }
    void activeConfigurationSkipsRowsPendingDeletion()
    {
        QFETCH(QStringList, states);
        QFETCH(int, expected);
        ConfigurationLocalDataSource configurations(DatabaseHelper::instance(), m_logger);
        InventoryConfigurationLocalDataSource inventories(DatabaseHelper::instance(), m_logger);
        // Both tables get the same states and the same remote ids, so one expected value serves
        // for both stores.
        for (int i = 0; i < states.size(); ++i) {
            Configuration c;
            c.remoteId = i + 1;
            c.syncStatus = states[i];
            configurations.insertItem(c);
            InventoryConfiguration ic;
            ic.remoteId = i + 1;
            ic.syncStatus = states[i];
            inventories.insertItem(ic);
        }
        const auto active = configurations.getActiveConfiguration();
        const auto activeInventory = inventories.getActiveInventoryConfiguration();
        // With nothing to return, both stores give an empty result and do not throw, and this
        // holds for an empty table as well as for one where each row is waiting for deletion.
        if (expected == 0) {
            QVERIFY(!active);
            QVERIFY(!activeInventory);
        } else {
            QVERIFY(active && activeInventory);
            QCOMPARE(active->remoteId.value_or(0), expected);
            QCOMPARE(activeInventory->remoteId.value_or(0), expected);
        }
    }

    void configurationWritesKeepRowIdentity()
    {
        ConfigurationLocalDataSource store(DatabaseHelper::instance(), m_logger);
        Configuration first;
        first.id = 40; // a stale id never chooses the row
        first.remoteId = 1;
        first.limitUsers = 3;
        Configuration second;
        second.remoteId = 2;
        // The table gives out the ids: the record carries 40, yet the row gets 1, and the next one
        // gets 2.
        QCOMPARE(store.insertItem(first), 1);
        QCOMPARE(store.insertItem(second), 2);

        // rewriting row 1 with a record that carries id 2 must not move it
        // onto row 2 (which the replace rule would delete)
        Configuration edited = first;
        edited.id = 2;
        edited.limitUsers = 8;
        edited.syncStatus = QStringLiteral("PENDING_UPDATE");
        // The row is chosen by the second argument, and the result is the number of rows changed.
        // The id 2 inside the record is ignored.
        QCOMPARE(store.updateItem(edited, 1), 1);
        // Still two rows, and the checks below find the edit in row 1 and remote id 2 untouched in
        // row 2.
        QCOMPARE(countOf("configurations"), 2);
        QCOMPARE(rowOf("configurations", 1).value("limit_users").toInt(), 8);
        QCOMPARE(rowOf("configurations", 1).value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(rowOf("configurations", 2).value("remote_id").toInt(), 2);
        // An unknown id is reported as 0 changed rows, not as an exception, so callers have to
        // look at the result.
        QCOMPARE(store.updateItem(edited, 99), 0);

        InventoryConfigurationLocalDataSource inventory(DatabaseHelper::instance(), m_logger);
        InventoryConfiguration ic;
        // The same stale-id case for the inventory store: 9 is ignored on insert, and the update
        // below goes by the returned id although the record still carries 9.
        ic.id = 9;
        ic.stockControl = true;
        const qint64 id = inventory.insertItem(ic);
        QCOMPARE(id, 1);
        ic.manualLotesOutput = true;
        QCOMPARE(inventory.updateItem(ic, id), 1);
        const QVariantMap row = rowOf("inventory_configurations", id);
        // The update writes the whole record, so stock_control stays 1 because the record still
        // has it set, next to the newly set flag.
        QCOMPARE(row.value("stock_control").toInt(), 1);
        QCOMPARE(row.value("manual_lotes_output").toInt(), 1);
        QCOMPARE(countOf("inventory_configurations"), 1);
    }

    void configurationFailuresAreLogged()
    {
        // The start date is text that cannot be read as a date. The SYNCED state keeps the row
        // eligible as the active one, so the reader does reach it.
        Sql::exec(db(), QStringLiteral("INSERT INTO configurations (date_time_start, sync_status) VALUES ('no es fecha', 'SYNCED')"));
        ConfigurationLocalDataSource store(DatabaseHelper::instance(), m_logger);
        QVERIFY_THROWS_EXCEPTION(AppException, store.getActiveConfiguration());
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo configuración activa")));
    }
};

// Builds a main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCatalogStores)
#include "test_catalog_stores.moc"
