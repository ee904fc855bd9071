/*
 * Checks how products, sale units, stocks, prices, lots and warehouses are read from maps and
 * written back as a database row, as back-office JSON and as the shop's local JSON. Most tests
 * send a fixture or a small map through fromMap(), look at the members, and compare what the toMap
 * writers give with golden maps. Others feed odd values, missing keys and malformed children to
 * pin down which inputs fall back to a default and which throw FormatException. The clock is
 * shared state: init() fixes it before each test and cleanup() restores it, so stamped dates can
 * be compared exactly.
 */
#include "models/item.h"
#include "models/item_unit_type.h"
#include "models/item_warehouse.h"
#include "models/value_readers.h"
#include "models/warehouse.h"

#include "map_compare.h"

#include <QTest>

namespace {

// A local time on purpose: a stamp converted to UTC and one taken as it is can then be told apart
// by their form.
const DateTime kItemNow = *DateTime::local(2025, 3, 10, 9, 30, 0);

// POS_MODELS_FIXTURES has to be a string literal set by the build, since it is joined to the slash
// at compile time. A file whose top level is not an object gives an empty map here, not an error.
QVariantMap itemFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

// Golden files keep several cases under top-level keys. A misspelt part gives an empty map, so the
// mistake shows up as a map mismatch in the calling test.
QVariantMap fixturePart(const char *name, const char *part)
{
    return itemFixture(name).value(QLatin1String(part)).toMap();
}

// The smallest stock entry the tests need. An invalid createdAt leaves the key out altogether,
// which lets readFailures_data() test a missing date as well as a badly formed one.
QVariantMap stockMap(const QVariant &createdAt)
{
    QVariantMap m{{QStringLiteral("warehouse_id"), 1}, {QStringLiteral("stock"), 3}};
    if (createdAt.isValid())
        m.insert(QStringLiteral("created_at"), createdAt);
    return m;
}

// Sets the two members by which the JSON writers choose units, plus a uuid to recognise the unit
// in the output. The status has three states: true, false and not given.
ItemUnitType unit(const QString &uuid, std::optional<bool> status, const QString &syncStatus)
{
    ItemUnitType u;
    u.uuid = uuid;
    u.status = status;
    u.syncStatus = syncStatus;
    return u;
}

// Reduces written units to their uuids in output order, so one comparison checks both which units
// were written and their sequence.
QStringList uuidsOf(const QVariant &units)
{
    QStringList out;
    for (const QVariant &u : units.toList())
        out << u.toMap().value(QStringLiteral("uuid")).toString();
    return out;
}

} // namespace

class TestItem : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and again for each data row, so no row sees a
    // clock changed by an earlier one.
    void init() { DateTime::setClock([] { return kItemNow; }); }
    // Needed above all after unitMissingDatesShareOneInstant(), whose clock refers to a local
    // variable that no longer exists once the test returns.
    void cleanup() { DateTime::resetClock(); }

    // ---- Item: sources and writers -----------------------------------------------

    void backOfficeObjectToEveryForm()
    {
        const Item i = Item::fromMap(itemFixture("item_source_backoffice.json"));
        // The back office's "id" stays in id; moving it is the caller's business.
        QCOMPARE(i.id, std::optional<qint64>(501));
        QCOMPARE(i.remoteId, std::nullopt);
        QCOMPARE(i.name, QStringLiteral("Gaseosa 500 ml"));
        QCOMPARE(i.secondName, std::optional<QString>(QStringLiteral("N/A")));
        QCOMPARE(i.unitTypeDescription, std::optional<QString>(QStringLiteral("Unidades")));
        QCOMPARE(i.saleUnitPrice, 3.5);
        QCOMPARE(i.stockMin, std::optional<double>(5.0));
        // Missing or null pictures read as empty texts.
        QCOMPARE(i.imageSmall, std::optional<QString>(QString()));
        QCOMPARE(i.imageMedium, std::optional<QString>(QString()));
        // Keys the reader does not take leave their members empty.
        QCOMPARE(i.hasIsc, std::nullopt);
        QCOMPARE(i.dateOfDue, std::nullopt);
        QCOMPARE(i.percentageOfProfit, std::nullopt);
        QVERIFY(i.createdAt && i.createdAt->isUtc());

        // Reading keeps all three units, including the removed and the inactive one. Leaving
        // children out is the work of the writers, as the comparisons at the end show.
        QCOMPARE(i.itemUnitTypes.size(), 3);
        QCOMPARE(i.itemUnitTypes[1].warehouseId, 2); // camel-case keys of a unit
        QCOMPARE(i.itemUnitTypes[1].priceDefault, 2);
        QCOMPARE(i.itemWarehousePrices.size(), 2);
        QCOMPARE(i.itemWarehouses.size(), 1);

        QCOMPARE(i.lots.size(), 1);
        const ItemLots &lot = i.lots.first();
        QCOMPARE(lot.hasSale, std::optional<bool>(false));
        QCOMPARE(lot.status, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(lot.date, std::optional<QString>(QStringLiteral("2024-05-01")));
        // A lot's date without a zone is read as local time.
        QCOMPARE(lot.createdAt, DateTime::local(2024, 5, 1, 10));
        QCOMPARE(lot.updatedAt, std::nullopt); // only "updatedAt" is read
        QCOMPARE(lot.syncStatus, std::nullopt);

        // The back-office form leaves out the removed unit and the unit whose
        // status is false, and the price pending deletion; no stock, no lots.
        POS_COMPARE_MAPS(i.toMapForApi(), fixturePart("item_golden_api.json", "backoffice"));
        // The local form keeps the unit whose status is false.
        POS_COMPARE_MAPS(i.toMapForApiLocal(), fixturePart("item_golden_local.json", "backoffice"));
        POS_COMPARE_MAPS(i.toMapForDb(), fixturePart("item_golden_db.json", "backoffice"));
    }

    // Uses one fixture as both input and expected output: the row is read, stripped of its joined
    // columns, and must then equal what toMapForDb() writes. A new column in the writer therefore
    // has to be added to the fixture too.
    void rowReadsAndWritesBack()
    {
        QVariantMap row = itemFixture("item_source_row.json");
        const Item i = Item::fromMap(row);
        QCOMPARE(i.id, std::optional<qint64>(7));
        QCOMPARE(i.remoteId, std::optional<qint64>(501));
        QCOMPARE(i.purchaseHasIgv, std::optional<bool>(false));
        QCOMPARE(i.hasIgv, std::optional<bool>(true));
        QCOMPARE(i.lotsEnabled, std::optional<bool>(true));
        QVERIFY(i.status);
        QVERIFY(!i.isFavorite);
        // An empty joined unit name falls back to the code, upper-cased and trimmed.
        QCOMPARE(i.unitTypeDescription, std::optional<QString>(QStringLiteral("Kilos")));
        // Only the lookup of the name trims and upper-cases the code. The code itself is kept as
        // stored, leading blank included, so that writing the row back changes nothing.
        QCOMPARE(i.unitTypeId, std::optional<QString>(QStringLiteral(" kgm")));
        QCOMPARE(i.createdAt, DateTime::local(2024, 5, 1, 10));
        QVERIFY(i.itemUnitTypes.isEmpty() && i.itemWarehouses.isEmpty() && i.lots.isEmpty());

        // The row written back is the stored row without the joined columns.
        for (const char *joined : {"category_name", "unit_type_description", "base_price", "warehouse_stock"})
            row.remove(QLatin1String(joined));
        POS_COMPARE_MAPS(i.toMapForDb(), row);
    }

    // Here the expected map is the input itself, so a key that is lost, added or changed between
    // reader and local writer fails the test. The fixture must carry the complete local form, with
    // dates spelled as the writer spells them.
    void localServerObjectRoundTrip()
    {
        const QVariantMap body = itemFixture("item_source_local.json");
        const Item i = Item::fromMap(body);
        // Unlike a back-office object, the local form carries both ids: 7 is the shop's own and
        // 501 the back office's. Mixing them up would tie the product to the wrong record.
        QCOMPARE(i.id, std::optional<qint64>(7));
        QCOMPARE(i.remoteId, std::optional<qint64>(501));
        QCOMPARE(i.syncStatus, QStringLiteral("PENDING_UPDATE"));
        // The shop's own code travels between the shop server and its devices.
        QCOMPARE(i.internalId, std::optional<QString>(QStringLiteral("ARZ-7")));
        // Members the local form does not carry stay empty.
        QCOMPARE(i.brandId, std::nullopt);
        QCOMPARE(i.lotCode, std::nullopt);
        QCOMPARE(i.productionAreaId, std::nullopt);
        QCOMPARE(i.saleQuantity, std::nullopt);
        QVERIFY(i.lots.isEmpty());
        QCOMPARE(i.itemUnitTypes.size(), 2);
        QCOMPARE(i.itemUnitTypes[1].remoteItemId, std::optional<qint64>(501));
        QCOMPARE(i.itemUnitTypes[1].syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(i.itemWarehouses.first().remoteItemId, 501);

        POS_COMPARE_MAPS(i.toMapForApiLocal(), body);
    }

    void constructedRecordDefaults()
    {
        // A record built without most members: the JSON forms fill their
        // defaults, the row keeps nulls except flags and dates.
        Item i;
        // Setting members directly runs none of the reader's rules, so name has to be filled by
        // hand even though it repeats the description.
        i.description = QStringLiteral("Servicio técnico");
        i.name = *i.description;
        i.unitTypeId = QStringLiteral("ZZ");
        // A constructed product starts active, whereas one read from a map without "status" is
        // inactive; readsNameAndDates() checks that opposite case.
        QVERIFY(i.status);
        POS_COMPARE_MAPS(i.toMapForApi(), fixturePart("item_golden_api.json", "sparse"));
        POS_COMPARE_MAPS(i.toMapForApiLocal(), fixturePart("item_golden_local.json", "sparse"));
        // Missing dates are stamped now in the row so the table takes it.
        POS_COMPARE_MAPS(i.toMapForDb(), fixturePart("item_golden_db.json", "sparse"));
    }

    void rowDatesStampedAfterDownloadWithoutDates()
    {
        // A downloaded product without dates still gives a complete row; its
        // JSON forms are unchanged.
        const Item i = Item::fromMap({{QStringLiteral("id"), 9}, {QStringLiteral("created_at"), 1714557600}});
        // The number 1714557600 is not accepted as a date, yet the product still reads and the
        // member just stays empty. Stock entries are stricter: readFailures() expects a number
        // there to throw.
        QCOMPARE(i.createdAt, std::nullopt);
        QCOMPARE(i.updatedAt, std::nullopt);
        // The stamps go into the written row only. The record is const and its own dates remain
        // empty, so a later write would take the clock's time again.
        const QVariantMap row = i.toMapForDb();
        // Stamped now in UTC, as every stamp this system writes.
        QCOMPARE(row.value(QStringLiteral("created_at")).toString(), kItemNow.toUtc().toIsoString());
        QCOMPARE(row.value(QStringLiteral("updated_at")).toString(), kItemNow.toUtc().toIsoString());
    }

    // ---- Item: reader values ---------------------------------------------------------

    void readsFlags_data()
    {
        // Only a boolean true or an integer 1 switches a flag on. Other integers, texts and
        // doubles read as false without an error, even "1", "true" and 1.0.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("int 1") << QVariant(1) << true;
        QTest::newRow("int 2") << QVariant(2) << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false;
        QTest::newRow("double 1.0") << QVariant(1.0) << false;
    }

    void readsFlags()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QVariantMap m;
        // For the "missing" row no key is inserted at all, so that row tests real absence and not
        // a null value.
        if (value.isValid())
            for (const char *key : {"status", "is_favorite", "has_igv", "active"})
                m.insert(QLatin1String(key), value);
        const Item i = Item::fromMap(m);
        QCOMPARE(i.status, expected);
        QCOMPARE(i.isFavorite, expected);
        // These two members are optional, yet a missing key gives them false and not an empty
        // value.
        QCOMPARE(i.hasIgv, std::optional<bool>(expected));
        QCOMPARE(i.active, std::optional<bool>(expected));
        // The row stores the flag as 0 or 1, whatever type the source used.
        QCOMPARE(i.toMapForDb().value(QStringLiteral("status")).toInt(), expected ? 1 : 0);
    }

    // The same input goes to a required and to an optional number, which differ in their fallback:
    // an unreadable price becomes 0.0, an unreadable stock stays empty. "12.50" reads as 12.5, but
    // "12,50" is rejected as a whole and not cut to 12, and a boolean does not count as 1.
    void readsNumbers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("price");
        QTest::addColumn<std::optional<double>>("stock");
        QTest::newRow("missing") << QVariant() << 0.0 << std::optional<double>();
        QTest::newRow("text with point") << QVariant(QStringLiteral("12.50")) << 12.5 << std::optional<double>(12.5);
        QTest::newRow("text with comma") << QVariant(QStringLiteral("12,50")) << 0.0 << std::optional<double>();
        QTest::newRow("empty text") << QVariant(QString()) << 0.0 << std::optional<double>();
        QTest::newRow("integer") << QVariant(7) << 7.0 << std::optional<double>(7.0);
        QTest::newRow("boolean") << QVariant(true) << 0.0 << std::optional<double>();
    }

    void readsNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(double, price);
        QFETCH(std::optional<double>, stock);
        // In the "missing" row both keys are present with an invalid value, so this covers null
        // values, whereas readsFlags() covers absent keys.
        const Item i = Item::fromMap({{QStringLiteral("sale_unit_price"), value}, {QStringLiteral("stock"), value}});
        QCOMPARE(i.saleUnitPrice, price);
        QCOMPARE(i.stock, stock);
        // Both JSON forms send a missing stock as 0.0; the row keeps it.
        QCOMPARE(i.toMapForApi().value(QStringLiteral("stock")), QVariant(stock.value_or(0.0)));
        QCOMPARE(i.toMapForApiLocal().value(QStringLiteral("stock")), QVariant(stock.value_or(0.0)));
        QCOMPARE(i.toMapForDb().value(QStringLiteral("stock")), nullable(stock));
    }

    // The rows follow the order of the search: a description that is not empty wins, then the name
    // found for the trimmed, upper-cased code, then the code as it was sent. So " kgm" gives
    // "Kilos", while the unknown " xyz " keeps its blanks. With neither given, the member stays
    // empty.
    void readsUnitName_data()
    {
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<std::optional<QString>>("expected");
        // Wraps the text in an optional because a QTest row accepts only values of exactly the
        // column's type.
        const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("as sent") << QVariant(QStringLiteral("Kilogramo")) << QVariant(QStringLiteral("KGM"))
                                 << text("Kilogramo");
        QTest::newRow("empty, code with blank") << QVariant(QString()) << QVariant(QStringLiteral(" kgm"))
                                                << text("Kilos");
        QTest::newRow("missing, known code") << QVariant() << QVariant(QStringLiteral("ZZ")) << text("Servicio");
        QTest::newRow("unknown code kept as sent") << QVariant() << QVariant(QStringLiteral(" xyz "))
                                                   << text(" xyz ");
        QTest::newRow("neither") << QVariant() << QVariant() << std::optional<QString>();
    }

    void readsUnitName()
    {
        QFETCH(QVariant, description);
        QFETCH(QVariant, code);
        QFETCH(std::optional<QString>, expected);
        const Item i = Item::fromMap(
            {{QStringLiteral("unit_type_description"), description}, {QStringLiteral("unit_type_id"), code}});
        QCOMPARE(i.unitTypeDescription, expected);
    }

    void readsNameAndDates()
    {
        // An empty map is valid input for a product: it throws nothing and the members take their
        // defaults.
        const Item none = Item::fromMap({});
        QCOMPARE(none.name, QStringLiteral("N/A"));
        QCOMPARE(none.description, std::nullopt);
        QCOMPARE(none.syncStatus, QStringLiteral("SYNCED"));
        QVERIFY(!none.status); // a read without "status" is inactive
        QVERIFY(none.toMapForDb().value(QStringLiteral("description")).isNull());

        const Item empty = Item::fromMap({{QStringLiteral("description"), QString(QLatin1String(""))},
                                          {QStringLiteral("sync_status"), QString(QLatin1String(""))},
                                          {QStringLiteral("created_at"), QStringLiteral("2024-05-01")},
                                          {QStringLiteral("updated_at"), QStringLiteral("01/05/2024")}});
        QCOMPARE(empty.name, QString());
        QCOMPARE(empty.description, std::optional<QString>(QString()));
        QCOMPARE(empty.syncStatus, QString());
        // A date without a time reads as local midnight.
        QCOMPARE(empty.createdAt, DateTime::local(2024, 5, 1));
        // Day/month/year text is not ISO, so the product's date stays empty. The same text throws
        // for a stock entry or a warehouse.
        QCOMPARE(empty.updatedAt, std::nullopt);
    }

    // ---- Item: failures of the children ------------------------------------------------

    void readFailures_data()
    {
        // Each row spoils one thing in the children and leaves the rest readable, so the exception
        // can be traced to that one defect.
        QTest::addColumn<QVariantMap>("map");
        const QString units = QStringLiteral("item_unit_types");
        // Valid by itself. Used as a map in place of the list, it shows that the container type is
        // checked; placed before the integer 5, it shows that one bad element fails the read
        // although an earlier one was good.
        const QVariantMap goodUnit{{QStringLiteral("uuid"), QStringLiteral("u")}};
        QTest::newRow("units as a map") << QVariantMap{{units, goodUnit}};
        QTest::newRow("units as text") << QVariantMap{{units, QStringLiteral("[]")}};
        QTest::newRow("unit element an integer") << QVariantMap{{units, QVariantList{goodUnit, 5}}};
        // List elements must be maps. An ItemUnitType already built is not taken over, even though
        // it is the type the list ends up holding.
        QTest::newRow("unit element a record")
            << QVariantMap{{units, QVariantList{QVariant::fromValue(ItemUnitType{})}}};
        QTest::newRow("unit uuid a number")
            << QVariantMap{{units, QVariantList{QVariantMap{{QStringLiteral("uuid"), 123}}}}};
        // A stock entry must have created_at, unlike a product, which reads without it, and a
        // warehouse, which takes the current time.
        QTest::newRow("stock without created_at")
            << QVariantMap{{QStringLiteral("item_warehouses"), QVariantList{stockMap(QVariant())}}};
        QTest::newRow("stock created_at d/m/y")
            << QVariantMap{{QStringLiteral("item_warehouses"), QVariantList{stockMap(QStringLiteral("01/05/2024"))}}};
        QTest::newRow("stock created_at a number")
            << QVariantMap{{QStringLiteral("item_warehouses"), QVariantList{stockMap(1714557600000LL)}}};
        // Starts from a valid created_at so that only "ayer" in updated_at can cause the failure.
        // An optional date may be left out, but it may not be malformed.
        QVariantMap badUpdate = stockMap(QStringLiteral("2024-05-01T10:00:00"));
        badUpdate.insert(QStringLiteral("updated_at"), QStringLiteral("ayer"));
        QTest::newRow("stock updated_at not ISO")
            << QVariantMap{{QStringLiteral("item_warehouses"), QVariantList{badUpdate}}};
        QTest::newRow("price sync_status a number")
            << QVariantMap{{QStringLiteral("item_warehouse_prices"),
                            QVariantList{QVariantMap{{QStringLiteral("sync_status"), 1}}}}};
        // A lot's has_sale has to be a real boolean. The integer 1, which the product's own flags
        // accept as true, throws here.
        QTest::newRow("lot has_sale 1")
            << QVariantMap{{QStringLiteral("lots"), QVariantList{QVariantMap{{QStringLiteral("has_sale"), 1}}}}};
        QTest::newRow("lot series a number")
            << QVariantMap{{QStringLiteral("lots"), QVariantList{QVariantMap{{QStringLiteral("series"), 5}}}}};
        // Even an empty map is refused, because the type of the container decides and not its
        // content.
        QTest::newRow("lots a map") << QVariantMap{{QStringLiteral("lots"), QVariantMap{}}};
    }

    // The added description keeps the product itself readable. One bad child must make the whole
    // product fail, so that it is not stored with part of its children silently gone.
    void readFailures()
    {
        QFETCH(QVariantMap, map);
        map.insert(QStringLiteral("description"), QStringLiteral("Gaseosa"));
        QVERIFY_THROWS_EXCEPTION(FormatException, Item::fromMap(map));
    }

    // A null list counts as an empty one. An empty map inside lots still yields a lot, since a lot
    // has no required key, whereas a stock entry without created_at would throw.
    void emptyAndNullChildrenRead()
    {
        const Item i = Item::fromMap({{QStringLiteral("item_unit_types"), QVariantList{}},
                                      {QStringLiteral("item_warehouses"), QVariant()},
                                      {QStringLiteral("lots"), QVariantList{QVariantMap{}}}});
        QVERIFY(i.itemUnitTypes.isEmpty());
        QVERIFY(i.itemWarehouses.isEmpty());
        QCOMPARE(i.lots.size(), 1);
    }

    // ---- Item: children chosen by the JSON writers -----------------------------------

    void writersChooseChildren()
    {
        Item i;
        // The four units cover the combinations that matter: a is active, b is inactive, c is
        // pending deletion and d has no status but a pending update.
        i.itemUnitTypes = {unit(QStringLiteral("a"), true, QStringLiteral("SYNCED")),
                           unit(QStringLiteral("b"), false, QStringLiteral("SYNCED")),
                           unit(QStringLiteral("c"), std::nullopt, QStringLiteral("PENDING_DELETE")),
                           unit(QStringLiteral("d"), std::nullopt, QStringLiteral("PENDING_UPDATE"))};
        ItemWarehousePrice keptPrice, droppedPrice;
        keptPrice.warehouseId = 1;
        droppedPrice.warehouseId = 2;
        droppedPrice.syncStatus = QStringLiteral("PENDING_DELETE");
        // The dropped price comes first, so a writer that merely kept the first entry would be
        // caught: warehouse 1 must survive, not 2.
        i.itemWarehousePrices = {droppedPrice, keptPrice};
        ItemWarehouse keptStock, droppedStock;
        keptStock.warehouseId = 3;
        droppedStock.syncStatus = QStringLiteral("PENDING_DELETE");
        i.itemWarehouses = {keptStock, droppedStock};

        const QVariantMap api = i.toMapForApi();
        // For the back office b falls out because its status is false and c because it is pending
        // deletion. An empty status is not the same as false, so d is sent.
        QCOMPARE(uuidsOf(api.value(QStringLiteral("item_unit_types"))), QStringList({"a", "d"}));
        const QVariantList apiPrices = api.value(QStringLiteral("item_warehouse_prices")).toList();
        QCOMPARE(apiPrices.size(), 1);
        QCOMPARE(apiPrices.first().toMap().value(QStringLiteral("warehouse_id")).toLongLong(), 1);
        QVERIFY(!api.contains(QStringLiteral("item_warehouses")));

        const QVariantMap local = i.toMapForApiLocal();
        // The local form drops only c. An inactive unit still has to reach the shop's devices, so
        // b stays, and the original order is kept.
        QCOMPARE(uuidsOf(local.value(QStringLiteral("item_unit_types"))), QStringList({"a", "b", "d"}));
        QCOMPARE(local.value(QStringLiteral("item_warehouse_prices")).toList().size(), 1);
        const QVariantList stocks = local.value(QStringLiteral("item_warehouses")).toList();
        QCOMPARE(stocks.size(), 1);
        QCOMPARE(stocks.first().toMap().value(QStringLiteral("warehouse_id")).toLongLong(), 3);
        // The records themselves keep every child.
        QCOMPARE(i.itemUnitTypes.size(), 4);
    }

    // The argument has an optional for each member that can be replaced, and one that is left out
    // or empty means "keep the old value".
    void copyWithReplacesOnlyGivenMembers()
    {
        const Item original = Item::fromMap(itemFixture("item_source_local.json"));

        const Item marked = original.copyWith({.syncStatus = QStringLiteral("PENDING_DELETE")});
        QCOMPARE(marked.syncStatus, QStringLiteral("PENDING_DELETE"));
        // The expected map is the original's output with one key changed, so a side effect on
        // another written key would show up, such as a fresh updated_at.
        QVariantMap expected = original.toMapForApiLocal();
        expected.insert(QStringLiteral("sync_status"), QStringLiteral("PENDING_DELETE"));
        POS_COMPARE_MAPS(marked.toMapForApiLocal(), expected); // updated_at included

        // Passing an empty optional equals not passing it, so copyWith() cannot be used to clear a
        // member; that needs a direct assignment.
        const Item same = original.copyWith({.stock = std::nullopt});
        QCOMPARE(same.stock, original.stock);

        // An empty list is a given value and does replace the old units, unlike an empty optional.
        // The initializers have to follow the order in which the argument type declares its
        // members, which is why id stands before the units and the name.
        const Item changed = original.copyWith({.id = 40,
                                                .itemUnitTypes = QList<ItemUnitType>{},
                                                .name = QStringLiteral("Arroz"),
                                                .stock = 3.0,
                                                .warehouseId = 2});
        QCOMPARE(changed.id, std::optional<qint64>(40));
        QCOMPARE(changed.remoteId, original.remoteId);
        QCOMPARE(changed.name, QStringLiteral("Arroz"));
        QCOMPARE(changed.description, original.description);
        QVERIFY(changed.itemUnitTypes.isEmpty());
        QCOMPARE(changed.itemWarehouses.size(), 1);
        QCOMPARE(changed.stock, std::optional<double>(3.0));
        QCOMPARE(changed.warehouseId, std::optional<qint64>(2));
        // The copy lost its units, but the original must still have both.
        QCOMPARE(original.itemUnitTypes.size(), 2);
    }

    // ---- Sale units ----------------------------------------------------------------------

    void unitWriters()
    {
        // One file holds the source map and the expected output of all three writers, for a
        // complete and for a sparse unit.
        const QVariantMap cases = itemFixture("item_unit_type_cases.json");
        const ItemUnitType full = ItemUnitType::fromMap(cases.value(QStringLiteral("full_source")).toMap());
        QCOMPARE(full.status, std::optional<bool>(true));
        QVERIFY(full.updatedAt && full.updatedAt->isUtc());
        POS_COMPARE_MAPS(full.toMapForDb(), cases.value(QStringLiteral("full_db")));
        POS_COMPARE_MAPS(full.toMapForApi(), cases.value(QStringLiteral("full_api")));
        POS_COMPARE_MAPS(full.toMapForApiLocal(), cases.value(QStringLiteral("full_local")));

        // Built directly and not read, so members left unset go through the writers' own defaults
        // and not through the reader's.
        ItemUnitType sparse;
        sparse.itemId = 7;
        sparse.warehouseId = 1;
        sparse.syncStatus = QStringLiteral("PENDING_CREATE");
        POS_COMPARE_MAPS(sparse.toMapForDb(), cases.value(QStringLiteral("sparse_db")));
        POS_COMPARE_MAPS(sparse.toMapForApi(), cases.value(QStringLiteral("sparse_api")));
        POS_COMPARE_MAPS(sparse.toMapForApiLocal(), cases.value(QStringLiteral("sparse_local")));

        // Without a description the unit code names the unit in every form.
        sparse.unitTypeId = QStringLiteral("BX");
        QCOMPARE(sparse.toMapForDb().value(QStringLiteral("description")), QVariant(QStringLiteral("BX")));
        QCOMPARE(sparse.toMapForApi().value(QStringLiteral("description")), QVariant(QStringLiteral("BX")));
        QCOMPARE(sparse.toMapForApiLocal().value(QStringLiteral("description")), QVariant(QStringLiteral("BX")));
    }

    // The clock here moves on by one second per call. A writer that asked for the time separately
    // for each date would write two values a second apart; equal values show that it takes one
    // reading for both.
    void unitMissingDatesShareOneInstant()
    {
        qint64 tick = 0;
        // The clock refers to tick, so it must not be used after this function ends. cleanup()
        // replaces it right after the test.
        DateTime::setClock([&tick] { return kItemNow.addSeconds(tick++); });
        const ItemUnitType u;
        for (const QVariantMap &m : {u.toMapForDb(), u.toMapForApi(), u.toMapForApiLocal()})
            QCOMPARE(m.value(QStringLiteral("created_at")), m.value(QStringLiteral("updated_at")));
    }

    // The first key that holds a non-null value settles the item id, even when that value cannot
    // be read. A null item_id passes the search on to remote_item_id and gives 55, but "abc" in
    // item_id gives 0 and the 9 in itemId is never looked at. A missing price_default becomes 1,
    // not 0.
    void unitReadsKeyFallbacks_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<qint64>("itemId");
        QTest::addColumn<qint64>("priceDefault");
        QTest::newRow("item_id null, remote_item_id")
            << QVariantMap{{QStringLiteral("item_id"), QVariant()}, {QStringLiteral("remote_item_id"), 55}} << 55LL
            << 1LL;
        QTest::newRow("itemId text only") << QVariantMap{{QStringLiteral("itemId"), QStringLiteral("7")}} << 7LL
                                          << 1LL;
        QTest::newRow("none") << QVariantMap{} << 0LL << 1LL;
        QTest::newRow("item_id not a number stops the search")
            << QVariantMap{{QStringLiteral("item_id"), QStringLiteral("abc")}, {QStringLiteral("itemId"), 9}} << 0LL
            << 1LL;
        QTest::newRow("price_default text") << QVariantMap{{QStringLiteral("price_default"), QStringLiteral("2")}}
                                            << 0LL << 2LL;
        // Text "2" is accepted but the double 2.0 is not, so the default of 1 applies.
        QTest::newRow("price_default double") << QVariantMap{{QStringLiteral("price_default"), 2.0}} << 0LL << 1LL;
        QTest::newRow("priceDefault camel") << QVariantMap{{QStringLiteral("priceDefault"), 3}} << 0LL << 3LL;
    }

    void unitReadsKeyFallbacks()
    {
        QFETCH(QVariantMap, map);
        QFETCH(qint64, itemId);
        QFETCH(qint64, priceDefault);
        const ItemUnitType u = ItemUnitType::fromMap(map);
        QCOMPARE(u.itemId, itemId);
        QCOMPARE(u.priceDefault, priceDefault);
    }

    void unitCamelCaseReadsLikeSnakeCase()
    {
        // The snake-case map is the reference. Both maps hold the same values, so the written
        // forms can be compared in one step and not member by member.
        const QVariantMap snake{{QStringLiteral("item_id"), 7},
                                {QStringLiteral("warehouse_id"), 2},
                                {QStringLiteral("unit_type_id"), QStringLiteral("DZN")},
                                {QStringLiteral("quantity_unit"), 12},
                                {QStringLiteral("price_default"), 2},
                                {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00")},
                                {QStringLiteral("updated_at"), QStringLiteral("2024-05-02T10:00:00Z")},
                                {QStringLiteral("sync_status"), QStringLiteral("PENDING_UPDATE")}};
        // Carries one key more than the reference: remoteId, which the reader must ignore. The
        // check on remoteId below fails if it is ever picked up.
        const QVariantMap camel{{QStringLiteral("itemId"), 7},
                                {QStringLiteral("warehouseId"), 2},
                                {QStringLiteral("unitTypeId"), QStringLiteral("DZN")},
                                {QStringLiteral("quantityUnit"), 12},
                                {QStringLiteral("priceDefault"), 2},
                                {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00")},
                                {QStringLiteral("updatedAt"), QStringLiteral("2024-05-02T10:00:00Z")},
                                {QStringLiteral("syncStatus"), QStringLiteral("PENDING_UPDATE")},
                                {QStringLiteral("remoteId"), 99}};
        const ItemUnitType a = ItemUnitType::fromMap(snake);
        const ItemUnitType b = ItemUnitType::fromMap(camel);
        QCOMPARE(b.remoteId, std::nullopt); // "remoteId" has no camel-case form
        QCOMPARE(b.quantityUnit, std::optional<double>(12.0));
        QCOMPARE(b.updatedAt, a.updatedAt);
        POS_COMPARE_MAPS(b.toMapForApiLocal(), a.toMapForApiLocal());
        // A unit read without "status" is removed: the row gets 0.
        QCOMPARE(b.status, std::optional<bool>(false));
        // The difference between false and empty matters: writersChooseChildren() shows that a
        // unit with an empty status is still sent to the back office, while one with false is left
        // out.
        QCOMPARE(b.toMapForDb().value(QStringLiteral("status")), QVariant(0));
        QCOMPARE(b.uuid, std::optional<QString>(QString()));
    }

    void unitCopyWith()
    {
        const ItemUnitType u = ItemUnitType::fromMap(fixturePart("item_unit_type_cases.json", "full_source"));
        const ItemUnitType p = u.copyWith({.price1 = 5.0});
        QCOMPARE(p.price1, std::optional<double>(5.0));
        // A copy with nothing given must write the same row. That covers the members the row
        // stores without naming them one by one.
        POS_COMPARE_MAPS(u.copyWith({}).toMapForDb(), u.toMapForDb());

        // This is how a unit is marked as removed: inactive, pending deletion, with a new date.
        // The caller supplies updatedAt itself, and the id, prices and default price must come
        // through unchanged.
        const ItemUnitType removed =
            u.copyWith({.status = false, .syncStatus = QStringLiteral("PENDING_DELETE"), .updatedAt = kItemNow});
        QCOMPARE(removed.status, std::optional<bool>(false));
        QCOMPARE(removed.syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(removed.updatedAt, std::optional<DateTime>(kItemNow));
        QCOMPARE(removed.id, u.id);
        QCOMPARE(removed.priceDefault, u.priceDefault);
        QCOMPARE(removed.price2, u.price2);
    }

    // ---- Stock, prices, lots, warehouses ------------------------------------------------

    void stockAndPriceWriters()
    {
        const QVariantMap cases = itemFixture("item_warehouse_cases.json");
        const ItemWarehouse stock = ItemWarehouse::fromMap(cases.value(QStringLiteral("stock_source")).toMap());
        // A UTC source date must stay in UTC form; converting it on reading could change the text
        // the writers produce.
        QVERIFY(stock.createdAt.isUtc());
        POS_COMPARE_MAPS(stock.toMapForDb(), cases.value(QStringLiteral("stock_db")));
        POS_COMPARE_MAPS(stock.toMapForApi(), cases.value(QStringLiteral("stock_api")));

        // The price entry sends the local item id and no back-office item id.
        const ItemWarehousePrice price =
            ItemWarehousePrice::fromMap(cases.value(QStringLiteral("price_source")).toMap());
        // Zero here is a value that was set, not an empty member, so code that asks whether the
        // price has a back-office item id must not rely on has_value() alone.
        QCOMPARE(price.remoteItemId, std::optional<qint64>(0));
        POS_COMPARE_MAPS(price.toMapForDb(), cases.value(QStringLiteral("price_db")));
        POS_COMPARE_MAPS(price.toMapForApi(), cases.value(QStringLiteral("price_api")));

        const Warehouse w = Warehouse::fromMap(cases.value(QStringLiteral("warehouse_source")).toMap());
        QVERIFY(!w.createdAt.isUtc());
        POS_COMPARE_MAPS(w.toMapForApi(), cases.value(QStringLiteral("warehouse_api")));
        // The writer puts the back-office id under "id"; read back it lands in id.
        const Warehouse back = Warehouse::fromMap(w.toMapForApi());
        // Writing and reading back is therefore not a round trip: the back-office id 2 moves from
        // remoteId to id. A caller that stores such a record has to move it back first.
        QCOMPARE(back.id, std::optional<qint64>(2));
        QCOMPARE(back.remoteId, std::nullopt);
    }

    // Stock and price share these rules. Whatever cannot be read as a number becomes 0.0 without
    // an error, including "7,5" and a boolean, so a wrong decimal sign shows up as zero and not as
    // an exception.
    void stockAndPriceValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("missing") << QVariant() << 0.0;
        QTest::newRow("text with comma") << QVariant(QStringLiteral("7,5")) << 0.0;
        QTest::newRow("text") << QVariant(QStringLiteral("7.5")) << 7.5;
        QTest::newRow("boolean") << QVariant(true) << 0.0;
        QTest::newRow("integer") << QVariant(7) << 7.0;
    }

    void stockAndPriceValues()
    {
        QFETCH(QVariant, value);
        QFETCH(double, expected);
        // One map serves both readers because it carries stock as well as price. The valid
        // created_at is needed, as the stock reader would otherwise throw before the number
        // mattered.
        QVariantMap m = stockMap(QStringLiteral("2024-05-01T10:00:00"));
        // Replaces the 3 set by stockMap(); without that, the "missing" row would still read a
        // stock.
        m.insert(QStringLiteral("stock"), value);
        m.insert(QStringLiteral("price"), value);
        QCOMPARE(ItemWarehouse::fromMap(m).stock, expected);
        QCOMPARE(ItemWarehousePrice::fromMap(m).price, expected);
    }

    // Steps through the same map with the status absent, then present as text, then as a number.
    // Absent means SYNCED, text is taken as it stands, and a number throws in both readers.
    void stockAndPriceSyncStatus()
    {
        QVariantMap m = stockMap(QStringLiteral("2024-05-01T10:00:00"));
        QCOMPARE(ItemWarehouse::fromMap(m).syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(ItemWarehouse::fromMap(m).remoteItemId, 0);
        m.insert(QStringLiteral("sync_status"), QString(QLatin1String("")));
        QCOMPARE(ItemWarehouse::fromMap(m).syncStatus, QString());
        QCOMPARE(ItemWarehousePrice::fromMap(m).syncStatus, QString());
        m.insert(QStringLiteral("sync_status"), 1);
        QVERIFY_THROWS_EXCEPTION(FormatException, ItemWarehouse::fromMap(m));
        QVERIFY_THROWS_EXCEPTION(FormatException, ItemWarehousePrice::fromMap(m));
    }

    void warehouseDatesAndFailures()
    {
        const Warehouse undated = Warehouse::fromMap({{QStringLiteral("description"), QStringLiteral("Tienda")}});
        // The reader itself fills in the current time here, unlike a product, whose missing date
        // stays empty until its row is written.
        QCOMPARE(undated.createdAt, kItemNow);
        QCOMPARE(undated.updatedAt, std::nullopt);
        QCOMPARE(undated.establishmentId, 0);
        // Only the creation date is filled in. A missing update date is written as null and not
        // stamped.
        QVERIFY(undated.toMapForApi().value(QStringLiteral("updated_at")).isNull());

        // Each map is wrong in a single key, so each check stands for one rule: a text must not be
        // a number or a boolean, and a date must be ISO text.
        QVERIFY_THROWS_EXCEPTION(FormatException, Warehouse::fromMap({{QStringLiteral("description"), 5}}));
        QVERIFY_THROWS_EXCEPTION(FormatException, Warehouse::fromMap({{QStringLiteral("sync_status"), true}}));
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 Warehouse::fromMap({{QStringLiteral("created_at"), QStringLiteral("01/05/2024")}}));
        // Zero is not treated as "no date": a value that is present but not a text throws, while
        // an absent key is accepted.
        QVERIFY_THROWS_EXCEPTION(FormatException, Warehouse::fromMap({{QStringLiteral("updated_at"), 0}}));
    }
};

// Runs with a core application object but no GUI, so no display is needed. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestItem)
#include "test_item.moc"
