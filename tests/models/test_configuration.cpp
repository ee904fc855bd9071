/*
 * Checks how Configuration and InventoryConfiguration records are read from loosely typed maps and
 * written back, as a database row or in the local server's form. A test loads a JSON fixture or
 * builds a small map, passes it to fromMap, then looks at single fields or compares a writer's
 * whole output with POS_COMPARE_MAPS. The table tests put one altered value under one key of a
 * good row, so an unexpected result points at that key. Tests share no state: each loads or builds
 * its own input, so they may run alone or in any order.
 */
#include "models/app_exception.h"
#include "models/configuration.h"
#include "models/inventory_configuration.h"
#include "map_compare.h"

#include <QTest>

namespace {

QVariantMap configurationFixture(const char *name)
{
    // POS_MODELS_FIXTURES has to be a string literal, because it is joined to "/" at compile time.
    // A fixture whose root is not a JSON object becomes an empty map here.
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

QVariant configurationJsonNull()
{
    // This variant is valid but null, unlike QVariant(). That lets configurationWith store the key
    // with a null instead of dropping the key.
    return QVariant::fromValue(nullptr);
}

// Works on its own copy of the map, so the caller's fixture stays as it was. An invalid value
// means "key absent": ("sync_status", QVariant()) removes the key, while configurationJsonNull()
// leaves it present and null.
QVariantMap configurationWith(QVariantMap base, const QString &key, const QVariant &value)
{
    if (value.isValid())
        base.insert(key, value);
    else
        base.remove(key);
    return base;
}

DateTime configurationLocal(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    // The result is dereferenced without a check, so callers must pass fields that form a real
    // date and time.
    return *DateTime::local(y, mo, d, h, mi, s, us);
}

DateTime configurationUtc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::utcFields(y, mo, d, h, mi, s, us);
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class TestConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // ---- general configuration ------------------------------------------------------

    void writersFromRow()
    {
        const QVariantMap row = configurationFixture("configuration_row.json");
        const QVariantMap configurationLocal = configurationFixture("configuration_api_local.json");
        // Pins the size of the fixtures themselves, so a key lost from or added to either file
        // shows up as a wrong count before the long map comparisons.
        QCOMPARE(row.size(), 45);
        QCOMPARE(configurationLocal.size(), 45);

        const Configuration c = Configuration::fromMap(row);
        POS_COMPARE_MAPS(c.toMapForDb(), row);
        POS_COMPARE_MAPS(c.toMapForApiLocal(), configurationLocal);
        // What the local server sends reads back to the same row.
        POS_COMPARE_MAPS(Configuration::fromMap(configurationLocal).toMapForDb(), row);
    }

    void readsBackOfficeObject()
    {
        const Configuration c = Configuration::fromMap(configurationFixture("configuration_backoffice.json"));
        QCOMPARE(c.id, std::optional<qint64>(14));
        // The back office's own id stays in id, and remoteId remains unset: fromMap does not move
        // one into the other.
        QCOMPARE(c.remoteId, std::nullopt);
        QVERIFY(c.sendAuto);
        QVERIFY(c.stock);
        QVERIFY(!c.cron);
        QCOMPARE(c.limitUsers, 5);
        QCOMPARE(c.plan, std::optional<QString>("Pro"));
        QCOMPARE(c.phoneWhatsapp, std::nullopt);
        QCOMPARE(c.decimalQuantity, 4);
        QCOMPARE(c.dateTimeStart, std::optional<DateTime>(configurationLocal(2024, 1, 15, 8)));
        QCOMPARE(c.amountPlasticBagTaxes, 0.5);
        // An optional flag has three states. Here include_igv is true and product_only_location is
        // unset, which must not be confused with false.
        QCOMPARE(c.includeIgv, std::optional<bool>(true));
        QCOMPARE(c.productOnlyLocation, std::nullopt);
        QCOMPARE(c.createdAt, std::optional<DateTime>(configurationUtc(2023, 11, 2, 14, 5, 9)));
        QCOMPARE(c.percentageIgv, 0.18);
        QCOMPARE(c.syncIntervalMinutes, 30);
        QVERIFY(c.enableSynchronization);
        QCOMPARE(c.syncStatus, QStringLiteral("SYNCED"));

        const QVariantMap row = c.toMapForDb();
        QCOMPARE(row.value("include_igv"), QVariant(1));
        // The key is checked first because value() on an absent key also returns a null variant,
        // so isNull() alone would pass for a column that was never written.
        QVERIFY(row.contains("product_only_location"));
        QVERIFY(row.value("product_only_location").isNull());
        QCOMPARE(row.value("updated_at"), QVariant("2024-06-30T18:45:00.000Z"));
    }

    void emptyMapDefaults()
    {
        const Configuration c = Configuration::fromMap({});
        // These are 44 keys, the 45 of a stored row without "id". Unset optional fields still
        // appear, as nulls. Several defaults are not zero, such as limit_users 10,
        // decimal_quantity 2 and sync_interval_minutes 60, so a reader falling back to plain zero
        // would fail here.
        const QVariantMap expectedRow{
            {"remote_id", QVariant()},
            {"send_auto", 0},
            {"formats", "default"},
            {"cron", 0},
            {"stock", 0},
            {"sunat_alternate_server", 0},
            {"limit_documents", qint64(0)},
            {"limit_users", qint64(10)},
            {"locked_emission", 0},
            {"plan", QVariant()},
            {"enable_whatsapp", 0},
            {"phone_whatsapp", QVariant()},
            {"visual", QVariant()},
            {"decimal_quantity", qint64(2)},
            {"locked_users", 0},
            {"date_time_start", QVariant()},
            {"quantity_documents", qint64(0)},
            {"locked_tenant", 0},
            {"compact_sidebar", 0},
            {"amount_plastic_bag_taxes", 0.0},
            {"config_system_env", qint64(1)},
            {"colums_grid_item", qint64(4)},
            {"options_pos", 0},
            {"edit_name_product", 0},
            {"restrict_receipt_date", 0},
            {"affectation_igv_type_id", "10"},
            {"include_igv", QVariant()},
            {"product_only_location", QVariant()},
            {"terms_condition", QVariant()},
            {"cotizaction_finance", 0},
            {"legend_footer", 0},
            {"header_image", QVariant()},
            {"created_at", QVariant()},
            {"updated_at", QVariant()},
            {"manual_lotes_output", 0},
            {"list_all_products", 0},
            {"inputs_order", 0},
            {"detail_in_document_header", 0},
            {"percentage_igv", 0.0},
            {"enable_barcode", 0},
            {"enable_full_printing", 0},
            {"sync_interval_minutes", qint64(60)},
            {"enable_synchronization", 0},
            {"sync_status", "SYNCED"},
        };
        // No "id" key in the row of a configuration never stored ...
        POS_COMPARE_MAPS(c.toMapForDb(), expectedRow);
        // ... while the local-server form carries it as null.
        const QVariantMap json = c.toMapForApiLocal();
        QVERIFY(json.contains("id"));
        QVERIFY(json.value("id").isNull());
        QCOMPARE(json.value("send_auto"), QVariant(false));
        QVERIFY(json.value("include_igv").isNull());
    }

    void lenientFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected"); // the value in the row form

        QTest::newRow("decimal_quantity text") << "decimal_quantity" << QVariant("3") << QVariant(qint64(3));
        // Whole numbers are read from integers or from text, but not from a double: 3.0 is dropped
        // and the default 2 comes out, although the text "3" gives 3.
        QTest::newRow("decimal_quantity double") << "decimal_quantity" << QVariant(3.0) << QVariant(qint64(2));
        QTest::newRow("limit_users junk") << "limit_users" << QVariant("diez") << QVariant(qint64(10));
        QTest::newRow("send_auto 1") << "send_auto" << QVariant(1) << QVariant(1);
        QTest::newRow("send_auto true") << "send_auto" << QVariant(true) << QVariant(1);
        // The flag takes 1 or true and does not parse text, so "1" counts as false.
        QTest::newRow("send_auto text 1") << "send_auto" << QVariant("1") << QVariant(0);
        QTest::newRow("include_igv 0") << "include_igv" << QVariant(0) << QVariant(0);
        // Text is no accepted flag, but it is a value: the result is 0, not null. The next row
        // shows that a real null stays null.
        QTest::newRow("include_igv text true") << "include_igv" << QVariant("true") << QVariant(0);
        QTest::newRow("include_igv null") << "include_igv" << configurationJsonNull() << QVariant();
        QTest::newRow("product_only_location true") << "product_only_location" << QVariant(true) << QVariant(1);
        QTest::newRow("percentage_igv text") << "percentage_igv" << QVariant("0.18") << QVariant(0.18);
        // The number is stored as given, with no scaling to a fraction. Text that does not parse
        // as a whole, like "18%" below, gives 0.0 and not 18.
        QTest::newRow("percentage_igv integer") << "percentage_igv" << QVariant(18) << QVariant(18.0);
        QTest::newRow("percentage_igv junk") << "percentage_igv" << QVariant("18%") << QVariant(0.0);
        // Empty text is a value and is kept. The default replaces a null, as in the next row, or
        // an absent key, as in the two rows after it.
        QTest::newRow("formats empty kept") << "formats" << QVariant("") << QVariant(QString(""));
        QTest::newRow("formats null") << "formats" << configurationJsonNull() << QVariant("default");
        QTest::newRow("affectation missing") << "affectation_igv_type_id" << QVariant() << QVariant("10");
        QTest::newRow("sync missing") << "sync_status" << QVariant() << QVariant("SYNCED");
        QTest::newRow("plan empty kept") << "plan" << QVariant("") << QVariant(QString(""));
    }

    void lenientFields()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const Configuration c = Configuration::fromMap(configurationWith(configurationFixture("configuration_row.json"), key, value));
        const QVariantMap row = c.toMapForDb();
        // An absent column would read as an invalid variant and could pass for the expected null
        // of the "include_igv null" row, so presence is checked separately.
        QVERIFY(row.contains(key));
        POS_COMPARE_MAPS(row.value(key), expected);
    }

    void strictFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // Text fields do not convert other types: a number, a map or a bool throws, even a 0 or
        // false. Number and flag fields, by contrast, fall back to a default in lenientFields.
        QTest::newRow("formats number") << "formats" << QVariant(1);
        QTest::newRow("plan number") << "plan" << QVariant(2);
        QTest::newRow("phone number") << "phone_whatsapp" << QVariant(qint64(987654321));
        QTest::newRow("visual map") << "visual" << QVariant(QVariantMap{{"bg", "white"}});
        QTest::newRow("affectation number") << "affectation_igv_type_id" << QVariant(10);
        QTest::newRow("terms bool") << "terms_condition" << QVariant(false);
        QTest::newRow("header number") << "header_image" << QVariant(0);
        QTest::newRow("sync number") << "sync_status" << QVariant(1);
        // A date that is present must be readable date text. Empty text, words and an epoch count
        // throw instead of reading as unset.
        QTest::newRow("created_at empty") << "created_at" << QVariant("");
        QTest::newRow("updated_at words") << "updated_at" << QVariant("ayer");
        QTest::newRow("date_time_start epoch") << "date_time_start" << QVariant(qint64(1705323600000));
    }

    void strictFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // The rest of the row is the fixture that writersFromRow reads without error, so the
        // exception can be put down to the replaced key.
        const QVariantMap map = configurationWith(configurationFixture("configuration_row.json"), key, value);
        QVERIFY_THROWS_EXCEPTION(FormatException, Configuration::fromMap(map));
    }

    void copyWithMarksPendingUpdate()
    {
        const QVariantMap row = configurationFixture("configuration_row.json");
        // The state is set to SYNCED first, so the change to PENDING_UPDATE is visible whatever
        // the fixture holds.
        const Configuration synced = Configuration::fromMap(configurationWith(row, "sync_status", "SYNCED"));

        const Configuration same = synced.copyWith();
        QCOMPARE(same.syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(same.id, std::optional<qint64>(1));
        // Comparing whole rows shows that a plain copy changes the sync state and no other column.
        POS_COMPARE_MAPS(same.toMapForDb(), configurationWith(row, "sync_status", "PENDING_UPDATE"));

        // The first argument replaces the local id. The remote id must survive, since it is what
        // ties the copy to the back-office record.
        const Configuration moved = synced.copyWith(5);
        QCOMPARE(moved.id, std::optional<qint64>(5));
        QCOMPARE(moved.remoteId, synced.remoteId);
        QCOMPARE(moved.syncStatus, QStringLiteral("PENDING_UPDATE"));
    }

    // The rate the sale screen charges and the settings show: the stored
    // fraction, or 0.18 when the stored value is no fraction of one.
    void igvRateInForce_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("rate");
        QTest::newRow("18 %") << QVariant(0.18) << 0.18;
        QTest::newRow("10 %") << QVariant(0.10) << 0.10;
        // The accepted range leaves out both ends: 0.0 and 1.0 fall back to 0.18, as do 18.0 and
        // -0.18. A stored 18.0 is not divided by 100; the fallback merely happens to be the same
        // rate.
        QTest::newRow("a percentage, not a fraction") << QVariant(18.0) << 0.18;
        QTest::newRow("zero") << QVariant(0.0) << 0.18;
        QTest::newRow("missing") << QVariant() << 0.18;
        QTest::newRow("negative") << QVariant(-0.18) << 0.18;
        QTest::newRow("whole") << QVariant(1.0) << 0.18;
    }

    void igvRateInForce()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, rate);
        QVariantMap map = configurationFixture("configuration_row.json");
        // Inserted directly and not through configurationWith, so the "missing" row keeps the key
        // with an invalid value.
        map.insert(QStringLiteral("percentage_igv"), stored);
        const Configuration c = Configuration::fromMap(map);
        QCOMPARE(c.igvRate(), rate);
        // The range check must agree with the rate returned. For 0.10 the stored value is the
        // rate, so both sides are true; for 18.0 the rate is 0.18, so both are false.
        QCOMPARE(c.igvRateInRange(), c.percentageIgv == rate);
    }

    // ---- inventory configuration ----------------------------------------------------

    void inventoryWriters()
    {
        // One fixture file holds three objects, "row", "api_local" and "backoffice", which
        // describe the configuration in its different forms.
        const QVariantMap sources = configurationFixture("configuration_inventory.json");
        const QVariantMap row = sources.value("row").toMap();
        const QVariantMap configurationLocal = sources.value("api_local").toMap();

        const InventoryConfiguration c = InventoryConfiguration::fromMap(row);
        POS_COMPARE_MAPS(c.toMapForDb(), row);
        POS_COMPARE_MAPS(c.toMapForApiLocal(), configurationLocal);
        POS_COMPARE_MAPS(InventoryConfiguration::fromMap(configurationLocal).toMapForDb(), row);

        const InventoryConfiguration office = InventoryConfiguration::fromMap(sources.value("backoffice").toMap());
        QCOMPARE(office.id, std::optional<qint64>(3));
        QCOMPARE(office.remoteId, std::nullopt);
        QVERIFY(office.stockControl);
        // Compares the moment in time, so the two sources may write it differently. Both must hold
        // a date, as both optionals are dereferenced.
        QVERIFY(office.updatedAt->isAtSameMomentAs(*c.updatedAt));
        QCOMPARE(office.syncStatus, QStringLiteral("SYNCED"));

        const InventoryConfiguration fresh;
        const QVariantMap freshRow{{"remote_id", QVariant()},  {"stock_control", 0},       {"created_at", QVariant()},
                                   {"updated_at", QVariant()}, {"manual_lotes_output", 0}, {"sync_status", "SYNCED"}};
        POS_COMPARE_MAPS(fresh.toMapForDb(), freshRow);
        // As with Configuration, a record never stored has no "id" in its row, but the
        // local-server form still names the key.
        QVERIFY(fresh.toMapForApiLocal().contains("id"));
    }

    void inventoryDatesNeverFail_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // Unlike Configuration, which throws on such input, this reader turns an unusable date
        // into null.
        QTest::newRow("empty text") << QVariant("") << QVariant();
        QTest::newRow("words") << QVariant("ayer") << QVariant();
        QTest::newRow("epoch") << QVariant(qint64(1714550400)) << QVariant();
        QTest::newRow("bool") << QVariant(true) << QVariant();
        // A date without a time or zone becomes local midnight and is written without "Z". The UTC
        // text in the next row keeps its "Z" and gains milliseconds.
        QTest::newRow("date only") << QVariant("2024-05-01") << QVariant("2024-05-01T00:00:00.000");
        QTest::newRow("utc") << QVariant("2024-05-01T10:00:00Z") << QVariant("2024-05-01T10:00:00.000Z");
    }

    void inventoryDatesNeverFail()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const InventoryConfiguration c = InventoryConfiguration::fromMap({{"created_at", value}, {"updated_at", value}});
        const QVariantMap row = c.toMapForDb();
        POS_COMPARE_MAPS(row.value("created_at"), expected);
        POS_COMPARE_MAPS(row.value("updated_at"), expected);
    }

    void inventoryReaders()
    {
        // Text is parsed for the id but not for flags: "2" gives id 2, while "1" leaves
        // stockControl false. An empty sync_status is kept and not replaced by SYNCED.
        const InventoryConfiguration c = InventoryConfiguration::fromMap(
            {{"id", "2"}, {"stock_control", "1"}, {"manual_lotes_output", true}, {"sync_status", ""}});
        QCOMPARE(c.id, std::optional<qint64>(2));
        QVERIFY(!c.stockControl);
        QVERIFY(c.manualLotesOutput);
        QCOMPARE(c.syncStatus, QString(""));

        QVERIFY_THROWS_EXCEPTION(FormatException, InventoryConfiguration::fromMap({{"sync_status", 1}}));
    }

    void inventoryCopyWithAndText()
    {
        const InventoryConfiguration fresh;
        // Pins the exact text, in which unset ids print as null and flags as words.
        QCOMPARE(fresh.toString(),
                 QStringLiteral("InventoryConfiguration(id: null, remoteId: null, stockControl: false, "
                                "manualLotesOutput: false, syncStatus: SYNCED)"));

        const InventoryConfiguration stored =
            InventoryConfiguration::fromMap(configurationFixture("configuration_inventory.json").value("row").toMap());
        const InventoryConfiguration same = stored.copyWith();
        QCOMPARE(same.id, std::optional<qint64>(1));
        QCOMPARE(same.syncStatus, QStringLiteral("PENDING_UPDATE"));
        const InventoryConfiguration moved = stored.copyWith(8);
        QCOMPARE(moved.toString(),
                 QStringLiteral("InventoryConfiguration(id: 8, remoteId: 3, stockControl: true, "
                                "manualLotesOutput: false, syncStatus: PENDING_UPDATE)"));
        // copyWith marks the record as changed but leaves its update time alone.
        QCOMPARE(moved.updatedAt, stored.updatedAt);
    }
};

// No application object is created, so these tests cannot rely on an event loop. The .moc include
// below is needed because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestConfiguration)
#include "test_configuration.moc"
