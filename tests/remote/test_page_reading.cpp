// Pages of products and customers read straight from their text
// (Json::readPage into the records' tables) against the same pages read
// through their maps: the provider of each (which reads pages directly) and
// the generic provider (which reads every record's map) ask the double for
// the same body, and must give the same outcome, message and records.

#include "remote/base_api_provider.h"
#include "remote/item_api_provider.h"
#include "remote/person_api_provider.h"

#include "backoffice_fixture.h"
#include "await_task.h"

#include "core/json_codec.h"
#include "models/item.h"
#include "models/person.h"

#include <QTest>

using TestSupport::await;

namespace {

// An empty optional becomes an invalid QVariant, so a member that was never set stays different
// from one holding 0, false or an empty text when two descriptions are compared.
template<typename T>
QVariant orNull(const std::optional<T> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// Chosen over the template for dates, since a non-template overload wins when both match equally
// well. The ISO text lets dates compare, and show in a failure, as plain strings.
QVariant orNull(const std::optional<DateTime> &v)
{
    return v ? QVariant(v->toIsoString()) : QVariant();
}

// Parsed once, on the first call. The optional is dereferenced without a check, so the literal
// must stay a text that DateTime::parseIso accepts.
const DateTime &fixedDate()
{
    static const DateTime date = *DateTime::parseIso(QStringLiteral("2020-01-02T03:04:05.000"));
    return date;
}

// Missing dates are written as the current time: they are compared as
// given, then fixed for the writers.
template<typename R>
QVariantList datesOf(R &record)
{
    // Taken before the assignments below, so the list still shows which dates were missing. The
    // record is changed through the reference, so its writers have to be called after this
    // function.
    QVariantList out{orNull(record.createdAt), orNull(record.updatedAt)};
    if (!record.createdAt)
        record.createdAt = fixedDate();
    if (!record.updatedAt)
        record.updatedAt = fixedDate();
    return out;
}

// Spelled out member by member, since describe() calls no writer on a lot: a member added to
// ItemLots has to be added here too for its value to be compared by itself.
QVariantMap lotOf(const ItemLots &l)
{
    return {{"id", orNull(l.id)},
            {"series", orNull(l.series)},
            {"date", orNull(l.date)},
            {"item_id", orNull(l.itemId)},
            {"warehouse_id", orNull(l.warehouseId)},
            {"type", orNull(l.itemLoteableType)},
            {"loteable", orNull(l.itemLoteableId)},
            {"has_sale", orNull(l.hasSale)},
            {"state", orNull(l.state)},
            {"lot_code", orNull(l.lotCode)},
            {"created", orNull(l.createdAt)},
            {"updated", orNull(l.updatedAt)},
            {"code", orNull(l.codeItem)},
            {"name", orNull(l.nameItem)},
            {"und", orNull(l.undItem)},
            {"status", orNull(l.status)},
            {"sync", orNull(l.syncStatus)}};
}

// Everything a product holds, through its writers and the members they
// leave out.
QVariantMap describe(Item item)
{
    QVariantMap out;
    // The item is a by-value copy, so filling its dates leaves the reply alone. This has to come
    // before the writers below: they would put the current time into a missing date, and two
    // descriptions made at different moments would differ.
    out.insert("dates", datesOf(item));
    out.insert("name", item.name);
    out.insert("second_name", orNull(item.secondName));
    QVariantList units;
    // A non-const reference, because datesOf() also fills the unit's missing dates, ahead of that
    // unit's two writers.
    for (ItemUnitType &u : item.itemUnitTypes) {
        const QVariantList dates = datesOf(u);
        units.append(QVariantList{dates, u.toMapForDb(), u.toMapForApiLocal(), u.itemId});
    }
    out.insert("units", units);
    QVariantList stocks;
    for (const ItemWarehouse &s : item.itemWarehouses)
        stocks.append(QVariantList{s.toMapForDb(), s.toMapForApi()});
    out.insert("stocks", stocks);
    QVariantList prices;
    for (const ItemWarehousePrice &p : item.itemWarehousePrices)
        prices.append(QVariantList{p.toMapForDb(), p.toMapForApi()});
    out.insert("prices", prices);
    QVariantList lots;
    for (const ItemLots &l : item.lots)
        lots.append(lotOf(l));
    out.insert("lots", lots);
    out.insert("row", item.toMapForDb());
    out.insert("local", item.toMapForApiLocal());
    out.insert("api", item.toMapForApi());
    return out;
}

// A person's dates are listed but not replaced, so the writers see the record exactly as it was
// read.
QVariantMap describe(Person person)
{
    QVariantMap out;
    out.insert("dates", QVariantList{orNull(person.createdAt), orNull(person.updatedAt)});
    out.insert("row", person.toMapForDb());
    out.insert("local", person.toMapForApiLocal());
    return out;
}

// The records go into a list, so their order counts as well as their content. The call for each
// record picks the Item or the Person overload; another record type needs an overload of its own.
template<typename R>
QVariantMap describe(const ApiResponse<PaginatedItems<R>> &reply)
{
    QVariantList records;
    for (const R &r : reply.data.data)
        records.append(describe(r));
    return {{"success", reply.success},
            {"message", reply.message},
            {"total", reply.data.totalCount},
            {"records", records}};
}

// productWith() edits this by exact text, so key order, spacing and the line breaks inside the
// literal matter: a piece that spans a line break has to contain it. There is one child in each of
// three lists and no lots; the row about lots adds them.
const QByteArray kProduct = R"({"id":7,"description":"Galleta","internal_id":"P7","barcode":"7750000000007",
"unit_type_id":"NIU","currency_type_id":"PEN","sale_unit_price":2.5,"purchase_unit_price":1.75,"has_igv":true,
"purchase_has_igv":true,"sale_affectation_igv_type_id":"10","purchase_affectation_igv_type_id":"10",
"category_id":3,"warehouse_id":1,"stock":10.0,"stock_min":1.0,"status":true,"active":true,
"image":"imagen-no-disponible.jpg","image_small":"item_demo.png",
"item_unit_types":[{"id":13,"item_id":7,"warehouse_id":1,"unit_type_id":"BX","description":"Caja x12",
"uuid":"u-7-1","quantity_unit":12.0,"price1":27.5,"price2":26.25,"price3":25.0,"price_default":1,"status":true,
"created_at":"2024-05-01T10:00:00.000","updated_at":"2024-05-01T10:00:00.000"}],
"item_warehouse_prices":[{"id":4,"item_id":7,"warehouse_id":2,"price":2.4}],
"item_warehouses":[{"id":13,"item_id":7,"warehouse_id":1,"stock":10.0,"created_at":"2024-05-01T10:00:00.000",
"updated_at":"2024-05-01T10:00:00.000"}],
"created_at":"2024-05-01T10:00:00.000","updated_at":"2024-05-02T10:00:00.000"})";

// The total is written as given and not counted from the records, so a row with several records
// passes its own number. page("", 0) gives an empty data list with a totalCount of 0.
QByteArray page(const QByteArray &records, qint64 total = 1)
{
    return R"({"data":[)" + records + R"(],"meta":{"totalCount":)" + QByteArray::number(total) + "}}";
}

// A copy of kProduct with `from` replaced by `to` (each must be there).
QByteArray productWith(std::initializer_list<std::pair<const char *, const char *>> changes)
{
    // Changes apply in order, each to the result of the one before, and replace() changes every
    // occurrence. The piece "status":true, for example stands in the product and again in its
    // unit, so a change of it reaches both.
    QByteArray out = kProduct;
    for (const auto &[from, to] : changes) {
        // Ends the whole run: a piece that no longer matches would otherwise leave a row testing
        // the unchanged product under a name that promises something else.
        if (!out.contains(from))
            qFatal("no %s in the product", from);
        out.replace(from, to);
    }
    return out;
}

} // namespace

// Each data row holds a body and whether Json::readPage has to accept it. compareProviders()
// checks that verdict on the bytes alone, then has both providers fetch the same bytes and
// compares what describe() makes of their replies. One more test does the same with pages the
// double builds from seeded items. Qt Test runs init() and cleanup() around every row, so each row
// starts with a new fixture.
class TestPageReading : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from the fixture and set again by each init(); not to be used once cleanup() has
    // run.
    BackofficeDouble *m_double = nullptr;

    void serve(const QString &path, const QByteArray &body, const QByteArray &paginationHeader = {})
    {
        // Body and header are captured by value: the handler runs later, during a request, when
        // the references passed to serve() may no longer be valid.
        m_double->setHandler(QStringLiteral("GET"), path, [body, paginationHeader](const BackofficeDouble::Request &) {
            auto reply = BackofficeDouble::Reply::bytes(body, QByteArrayLiteral("application/json"));
            if (!paginationHeader.isEmpty())
                reply.headers.append({QByteArrayLiteral("X-Pagination"), paginationHeader});
            return reply;
        });
    }

    // Whether the page is read without maps, and that both providers give
    // the same.
    template<typename Direct, typename R>
    void compareProviders(const QString &endpoint, const QByteArray &body, bool readDirectly)
    {
        // The reader stays alive for the whole function because readPage() writes through its
        // sink.
        DirectReader<R> reader = R::directReader();
        QVERIFY(reader.sink);
        QVariant meta;
        // A true verdict means the page was read without maps, a false one that it was declined.
        // Without this check, a page that silently went through the maps would still pass the
        // comparison below.
        QCOMPARE(Json::readPage(body, *reader.sink, meta), readDirectly);

        // Every body travels with a pagination header whose total, 5, differs from the totals in
        // the bodies, so a provider that took its total from the other place would show it.
        serve(QStringLiteral("synchronizations/") + endpoint, body, QByteArrayLiteral(R"({"totalCount":5})"));
        Direct direct(m_double->apiUrl());
        BaseApiProvider<R> throughMaps(m_double->apiUrl(), endpoint);
        GlobalQueryFilter filter;
        filter.page = 1;
        // Both requests use the same filter and reach the same handler, so a difference between
        // the replies comes from the reading and not from the data.
        const auto read = await(direct.getItemsPaginated(filter, {}));
        const auto expected = await(throughMaps.getItemsPaginated(filter, {}));
        QCOMPARE(describe(read), describe(expected));
    }

private slots:
    // A new fixture for every row, so no handler or seeded item is carried over from the row
    // before.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
    }

    void cleanup() { m_fixture.reset(); }

    void productPagesReadAsTheirMaps_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readDirectly");

        QTest::newRow("a product with its children") << page(kProduct) << true;
        // Metadata comes before the data here, next to a top-level key with nested content that
        // has to be skipped.
        QTest::newRow("several products, another order of keys")
            << R"({"meta":{"totalCount":40,"pageSize":2},"links":{"next":[1,{"a":null}]},"data":[)" + kProduct + ","
                   + productWith({{R"("id":7)", R"("id":8)"}}) + "]}"
            << true;
        QTest::newRow("an empty page") << page("", 0) << true;
        // The stock row keeps its created_at on purpose: the row about a stock row without its
        // date shows that leaving it out sends the page to the maps.
        QTest::newRow("nulls everywhere")
            << page(R"({"id":null,"description":null,"unit_type_id":null,"sale_unit_price":null,"has_igv":null,
"stock":null,"status":null,"image":null,"created_at":null,"updated_at":null,"lots":null,"item_unit_types":null,
"item_warehouse_prices":null,"item_warehouses":[{"id":1,"item_id":null,"warehouse_id":null,"stock":null,
"created_at":"2024-05-01T10:00:00.000","updated_at":null}]})")
            << true;
        // Values of another kind that the direct reader has to convert just as the maps do: "2.50"
        // as a price, 123 as a description, 1 as a flag. "x3" is no number at all, and 12.0 as a
        // text checks how a decimal is written out.
        QTest::newRow("numbers as texts, texts as numbers")
            << page(productWith({{R"("id":7)", R"("id":"7")"},
                                 {R"("sale_unit_price":2.5)", R"("sale_unit_price":"2.50")"},
                                 {R"("description":"Galleta")", R"("description":123)"},
                                 {R"("unit_type_id":"NIU")", R"("unit_type_id":5)"},
                                 {R"("has_igv":true)", R"("has_igv":1)"},
                                 {R"("status":true,"active")", R"("status":"1","active")"},
                                 {R"("category_id":3)", R"("category_id":"x3")"},
                                 {R"("stock_min":1.0)", R"("stock_min":2)"},
                                 {R"("image_small":"item_demo.png")", R"("image_small":12.0)"},
                                 {R"("quantity_unit":12.0)", R"("quantity_unit":"12")"},
                                 {R"("price_default":1)", R"("price_default":"2")"}}))
            << true;
        // The second record is an empty object, which still has to count as a record with nothing
        // set.
        QTest::newRow("missing and unknown keys")
            << page(R"({"id":9,"attributes":[{"a":[1,2,{"b":true}]}],"extra":{"x":{"y":[]}},"unknown":"z"},{})", 2)
            << true;
        // The unit takes its values from camel-case keys, and has a null createdAt as well as its
        // usual created_at. The lot has an updatedAt that is no date, which must come out the same
        // on both sides.
        QTest::newRow("children under their other keys, lots")
            << page(productWith({{R"("item_id":7,"warehouse_id":1,"unit_type_id":"BX")",
                                  R"("itemId":7,"warehouseId":3,"unitTypeId":"BX","remote_item_id":null)"},
                                 {R"("uuid":"u-7-1","quantity_unit":12.0)", R"("uuid":null,"quantityUnit":12.0)"},
                                 {R"("price_default":1)", R"("priceDefault":2,"createdAt":null)"},
                                 {R"("item_warehouse_prices":[)",
                                  R"("lots":[{"id":1,"series":"S1","has_sale":false,"createdAt":"2024-01-01T00:00:00.000",
"updatedAt":"no es fecha","status":"activo"}],"item_warehouse_prices":[)"}}))
            << true;
        // (Written without raw literals: a quote escaped inside one
        // confuses the meta-object compiler.)
        QTest::newRow("text beyond ASCII and escapes")
            << page(productWith({{R"("description":"Galleta")",
                                  "\"description\":\"Ñandú 😀 \\\"café\\\" \\u00e9 \\u20AC \\\\ \\/ \\t\""},
                                 {R"("internal_id":"P7")", R"("internal_id":"añil\u0000")"}}))
            << true;
        // The two escapes form a surrogate pair for one character. The same kind of character
        // written directly in UTF-8, as in the row above, is read without maps.
        QTest::newRow("an escaped character beyond the first plane")
            << page(productWith({{R"("description":"Galleta")", R"("description":"\ud83d\ude00")"}})) << false;
        // The byte C3 opens a two-byte sequence, but 28 is a plain parenthesis and cannot continue
        // it.
        QTest::newRow("text that is not UTF-8")
            << page(productWith({{R"("description":"Galleta")", "\"description\":\"Gal\xC3\x28\""}})) << false;
        QTest::newRow("a key given twice keeps its last value")
            << page(productWith({{R"("description":"Galleta")", R"("description":"A","description":"B")"}})) << true;
        // The keys of one record in another order than those of the one
        // before, one of them missing, one unknown between them.
        QTest::newRow("records whose keys come in other orders")
            << page(kProduct + "," + productWith({{R"("id":7,"description":"Galleta",)", ""},
                                                  {R"("status":true,)", R"("status":true,"id":8,"nuevo":[1],)"}})
                        + R"(,{"barcode":"7750000000008","id":9})",
                    3)
            << true;
        // Texts of more than eight letters with the mark that ends them, or
        // a byte beyond ASCII, among their later letters.
        QTest::newRow("long texts with escapes and text beyond ASCII late")
            << page(productWith({{R"("description":"Galleta")",
                                  "\"description\":\"Galletas de soda surtidas \\\"x\\\" Ñandú\""},
                                 {R"("barcode":"7750000000007")", R"("barcode":"77500000000071234\\")"}}))
            << true;
        // A real tab byte after sixteen letters. JSON allows control characters in a text only as
        // escapes.
        QTest::newRow("a control character late in a long text")
            << page(productWith({{R"("description":"Galleta")", "\"description\":\"Galletas de soda\tsurtidas\""}}))
            << false;
        // 18446744073709551615 is above the largest signed 64-bit number, 9223372036854775807,
        // while the category is exactly the smallest one and still fits.
        QTest::newRow("a whole number beyond 64 bits")
            << page(productWith({{R"("id":7)", R"("id":18446744073709551615)"},
                                 {R"("category_id":3)", R"("category_id":-9223372036854775808)"}}))
            << true;

        // Read through the maps.
        QTest::newRow("children given twice")
            << page(productWith({{R"("item_warehouse_prices":[)", R"("item_warehouse_prices":null,"item_warehouse_prices":[)"}}))
            << false;
        QTest::newRow("an object under a value key")
            << page(productWith({{R"("description":"Galleta")", R"("description":{"es":"Galleta"})"}})) << false;
        QTest::newRow("children that are not a list")
            << page(productWith({{R"("item_warehouse_prices":[{"id":4,"item_id":7,"warehouse_id":2,"price":2.4}])",
                                  R"("item_warehouse_prices":"ninguno")"}}))
            << false;
        QTest::newRow("a child that is not an object")
            << page(productWith({{R"("item_warehouse_prices":[)", R"("item_warehouse_prices":[1,)"}})) << false;
        // A null uuid is read directly, as the row with lots shows; a number there is not.
        QTest::newRow("a unit's uuid of another kind")
            << page(productWith({{R"("uuid":"u-7-1")", R"("uuid":5)"}})) << false;
        QTest::newRow("a stock row without its date")
            << page(productWith({{R"("stock":10.0,"created_at":"2024-05-01T10:00:00.000",)", R"("stock":10.0,)"}}))
            << false;
        // The largest double is about 1.8e308, so 1e400 has no finite value.
        QTest::newRow("a price beyond a double")
            << page(productWith({{R"("sale_unit_price":2.5)", R"("sale_unit_price":1e400)"}})) << false;
        QTest::newRow("a record that is not an object") << page(kProduct + ",3") << false;
        // The closing brace of the page is cut off.
        QTest::newRow("text that is not JSON") << page(kProduct).chopped(1) << false;
        QTest::newRow("trailing text") << page(kProduct) + "x" << false;
        QTest::newRow("data that is not a list") << QByteArray(R"({"data":{},"meta":{"totalCount":1}})") << false;
        QTest::newRow("data given twice") << QByteArray(R"({"data":[],"data":[{"id":1}],"meta":{"totalCount":1}})")
                                          << false;
        // The total is only in the X-Pagination header, which readPage() is never given.
        QTest::newRow("metadata only in the header") << QByteArray(R"({"data":[{"id":1}]})") << false;
        QTest::newRow("metadata that is not an object") << QByteArray(R"({"data":[],"meta":[1]})") << false;
        QTest::newRow("a list") << QByteArray("[]") << false;
        QTest::newRow("an empty body") << QByteArray() << false;
        // The brackets balance, so the text is well-formed and only its depth, 130 lists inside
        // two objects, stands against it.
        QTest::newRow("nested too deep")
            << QByteArray(R"({"data":[],"meta":{"totalCount":0,"x":)" + QByteArray(130, '[') + QByteArray(130, ']')
                          + "}}")
            << false;
    }
    void productPagesReadAsTheirMaps()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readDirectly);
        compareProviders<ItemApiProvider, Item>(QStringLiteral("items"), body, readDirectly);
    }

    // The double's own pages, as the download reads them.
    void theDoublesProductPagesAreReadDirectly()
    {
        m_double->seedItems(5);
        ItemApiProvider direct(m_double->apiUrl());
        BaseApiProvider<Item> throughMaps(m_double->apiUrl(), QStringLiteral("items"));
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = 3;
        const auto read = await(direct.getItemsPaginated(filter, {}));
        // Checked before the comparison, because two failed replies could also be equal.
        QVERIFY(read.success);
        QCOMPARE(read.data.data.size(), 3);
        QCOMPARE(read.data.data.first().itemUnitTypes.size(), 2);
        QCOMPARE(describe(read), describe(await(throughMaps.getItemsPaginated(filter, {}))));

        // Fetches the same page once more as raw bytes, to show that the double's own format is
        // accepted by readPage() itself and not just by the provider.
        const HttpReply raw = await(direct.get(direct.resourceUrl(QString(), direct.pageQuery(filter))));
        DirectReader<Item> reader = Item::directReader();
        QVariant meta;
        QVERIFY(Json::readPage(raw.body, *reader.sink, meta));
        QCOMPARE(reader.take().size(), 3);
        // The metadata is handed over whole, as the same variant the map of the body holds, and
        // not reduced to its total.
        QCOMPARE(meta, raw.object().value(QStringLiteral("meta")));
    }

    void customerPagesReadAsTheirMaps_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readDirectly");
        const QByteArray customer = R"({"id":5,"number":"10456789012","name":"QUISPE HUAMÁN MARÍA","enabled":true,
"identity_document_type_id":"6","identity_document_type":"RUC","trade_name":null,"address":"Av. Perú 123",
"email":"m@x.pe","telephone":"999","perception_agent":"1","person_type_id":"2","percentage_perception":"2.0",
"type":"customers","status":1,"created_at":"2024-05-01T10:00:00.000","updated_at":"no es fecha"})";
        // The second customer has a text id, a numeric document number and an empty text as a
        // flag, and is still read directly.
        QTest::newRow("customers") << page(customer + R"(,{"id":"6","number":10456,"name":null,"enabled":""})", 2)
                                   << true;
        // Unlike number, address is not accepted as a JSON number. The customer is copied first
        // because replace() works in place. Had the piece not matched, the page would be read
        // directly and the expected false would fail.
        QTest::newRow("a text key of another kind")
            << page(QByteArray(customer).replace(R"("address":"Av. Perú 123")", R"("address":12)")) << false;
    }
    void customerPagesReadAsTheirMaps()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readDirectly);
        compareProviders<PersonApiProvider, Person>(PersonApiProvider::Endpoint, body, readDirectly);
    }
};

QTEST_GUILESS_MAIN(TestPageReading)
#include "test_page_reading.moc"
