// The body caps of the shop server's JSON routes hold twice their largest
// honest request, and not much more: a JSON body costs many times its size
// while it is parsed, so a cap left far above what a device ever sends is
// memory any client may take.

#include "server_fixture.h"

#include "core/json_codec.h"
#include "models/cart.h"
#include "models/cash.h"
#include "models/company.h"
#include "models/establishment.h"
#include "models/item.h"
#include "models/module.h"
#include "models/module_user.h"
#include "models/user.h"
#include "sale/sale_document.h"
#include "server/route_wrapper.h"
#include "server/server_routes.h"

#include <QTest>

namespace {

// A product as a shop keeps it: a description and codes of the usual
// length, three presentations, its branch's stock and price.
Item shopItem(int n)
{
    // The number is padded to a fixed width in the description and codes, so product 7 weighs as
    // much as product 450 there: 7 becomes "00007", "P000007" and "7751234000007". The size of a
    // sale then grows evenly with its lines.
    Item item;
    item.id = n;
    item.remoteId = 100000 + n;
    item.description = QStringLiteral("GALLETA SODA FIELD PAQUETE X 6 UNIDADES %1").arg(n, 5, 10, QLatin1Char('0'));
    // The description is an optional value, so it has to be set before it is dereferenced here.
    item.name = *item.description;
    item.internalId = QStringLiteral("P%1").arg(n, 6, 10, QLatin1Char('0'));
    item.barcode = QStringLiteral("7751234%1").arg(n, 6, 10, QLatin1Char('0'));
    item.unitTypeId = QStringLiteral("NIU");
    item.currencyTypeId = QStringLiteral("PEN");
    item.saleUnitPrice = 12.90;
    item.purchaseUnitPrice = 9.35;
    item.hasIgv = true;
    item.saleAffectationIgvTypeId = QStringLiteral("10");
    item.purchaseAffectationIgvTypeId = QStringLiteral("10");
    item.categoryId = 3;
    item.stock = 240;
    item.warehouseId = 1;
    item.imageMedium = QStringLiteral("http://192.168.1.20:8080/api/items/image/1718000000000-0123456789abcdef.jpg");
    for (const auto &[label, units, price] : {std::tuple{"Unidad", 1.0, 12.90}, std::tuple{"Caja x 12", 12.0, 148.0},
                                              std::tuple{"Paquete x 6", 6.0, 75.0}}) {
        ItemUnitType unit;
        // Gives each presentation its own id: product 3 gets 31, 42 and 36. The 42 runs into the
        // tens of product 4, but the ids end in 1, 2 and 6, so no two products share one.
        unit.id = n * 10 + qint64(units);
        unit.remoteId = unit.id;
        unit.description = QString::fromLatin1(label);
        unit.unitTypeId = QStringLiteral("NIU");
        unit.quantityUnit = units;
        unit.status = true;
        unit.price1 = price;
        unit.price2 = price * 0.95;
        unit.price3 = price * 0.9;
        unit.priceDefault = 1;
        unit.warehouseId = 1;
        item.itemUnitTypes.append(unit);
    }
    ItemWarehouse place;
    place.warehouseId = 1;
    place.stock = 240;
    item.itemWarehouses = {place};
    ItemWarehousePrice price;
    price.warehouseId = 1;
    price.price = 12.90;
    item.itemWarehousePrices = {price};
    return item;
}

// A sale of `lines` lines of the products above, each in its second
// presentation with a typed price, paid in cash.
Document saleOf(int lines)
{
    // Fills in the customer fields with long values, since blank ones would make the measured body
    // smaller than a real one.
    Cart cart;
    cart.customer = QStringLiteral("DISTRIBUIDORA COMERCIAL SANTA ROSA DE LIMA S.A.C.");
    cart.customerNumber = QStringLiteral("20512345678");
    cart.customerDocType = QStringLiteral("6");
    cart.customerAddress = QStringLiteral("AV. NICOLÁS DE PIÉROLA 1234 INT. 5, CERCADO DE LIMA, LIMA");
    for (int n = 1; n <= lines; ++n) {
        CartItem line;
        line.id = QStringLiteral("linea-%1").arg(n);
        line.item = shopItem(n);
        // Index 1 is the box of 12 at 148.0, so the order of the list in shopItem() matters here.
        // The typed 146.5 differs from that price, which makes the line carry both.
        line.selectedUnitType = line.item.itemUnitTypes.at(1);
        line.quantity = 3;
        line.unitType = QStringLiteral("caja");
        line.customPrice = 146.5;
        cart.items.append(line);
    }
    // Each line is 3 x 146.5 = 439.5, so 500 lines come to 219,750. The single payment takes the
    // same total, which keeps the sale fully paid. Change the quantity or price in the loop and
    // this product has to follow.
    const double total = 3 * 146.5 * lines;
    return SaleDocument::build(cart, 0.18, 1, 1, QStringLiteral("01"), QStringLiteral("F001"),
                               {QVariantMap{{QStringLiteral("payment_method_type_id"), QStringLiteral("01")},
                                            {QStringLiteral("amount"), total},
                                            {QStringLiteral("change"), 0.0}}});
}

// Most of the company's size comes from its 30 modules; the other fields are a few short texts.
Company shopCompany()
{
    Company company;
    company.remoteId = 1;
    company.number = QStringLiteral("20601234567");
    company.name = QStringLiteral("DISTRIBUCIONES Y COMERCIALIZADORA DEL NORTE E.I.R.L.");
    company.tradeName = QStringLiteral("Minimarket El Norte");
    for (int n = 1; n <= 30; ++n) {
        Module module;
        module.id = n;
        module.remoteId = n;
        module.value = QStringLiteral("modulo_%1").arg(n);
        module.description = QStringLiteral("Módulo de gestión número %1").arg(n);
        module.orderMenu = n;
        company.modulesAndLevels.modules.append(module);
    }
    return company;
}

// The branch goes into the print and PDF requests beside the sale and the company. It is small
// next to 500 lines, but it is part of what a device sends.
Establishment shopBranch()
{
    Establishment branch;
    branch.remoteId = 1;
    branch.description = QStringLiteral("Oficina Principal");
    branch.address = QStringLiteral("Av. Arequipa 1234, Miraflores, Lima");
    branch.email = QStringLiteral("ventas@minimarket-elnorte.pe");
    branch.telephone = QStringLiteral("01-4445566");
    branch.code = QStringLiteral("0000");
    return branch;
}

// A product with many presentations and prices in many warehouses, as the
// product form sends it.
Item largeProduct()
{
    Item item = shopItem(1);
    // The lists from shopItem() are emptied before they are filled again. Without that, the three
    // usual presentations would stay, and warehouse 1 would appear twice.
    item.itemUnitTypes.clear();
    for (int n = 1; n <= 40; ++n) {
        // Copies the box presentation for its prices and codes, then changes what must differ: id,
        // description and units, which run from 1 to 40.
        ItemUnitType unit = shopItem(1).itemUnitTypes.at(1);
        unit.id = n;
        unit.description = QStringLiteral("Presentación mayorista número %1").arg(n);
        unit.quantityUnit = n;
        item.itemUnitTypes.append(unit);
    }
    item.itemWarehouses.clear();
    item.itemWarehousePrices.clear();
    // Stock and price are added in pairs, so each of the 20 warehouses has one of both.
    for (int n = 1; n <= 20; ++n) {
        ItemWarehouse place;
        place.warehouseId = n;
        place.stock = 1000 + n;
        item.itemWarehouses.append(place);
        ItemWarehousePrice price;
        price.warehouseId = n;
        price.price = 12.5 + n;
        item.itemWarehousePrices.append(price);
    }
    return item;
}

} // namespace

class TestBodyCaps : public QObject
{
    Q_OBJECT

private slots:
    // Builds the largest bodies with the models' own conversions to maps, so a field added to a
    // model makes the body heavier here and the caps are measured again. Each row pairs a body
    // with the method and target whose cap must hold it.
    void capsHoldTwiceTheLargestHonestRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("bounded"); // the cap is at most three times the body

        QVariantMap sale = saleOf(500).toMapForApiLocal();
        // A sale that is being created has no id yet, so the key is left out of the body.
        sale.remove(QStringLiteral("id"));
        const QByteArray saleJson = Json::encode(sale);
        // A print request carries the sale and also the company, the branch and the paper format,
        // so it is larger than the sale alone and is measured by itself.
        const QByteArray printJson = Json::encode(QVariantMap{{QStringLiteral("document"), sale},
                                                              {QStringLiteral("company"), shopCompany().toShopMap()},
                                                              {QStringLiteral("establishment"), shopBranch().toMapForDb()},
                                                              {QStringLiteral("format"), QStringLiteral("a4")}});
        // The sizes are printed so that whoever changes a cap can see what it has to hold. The
        // casts match the %lld of the format on every platform.
        qInfo("a sale of 500 lines: %lld bytes; its print or PDF request: %lld bytes", qlonglong(saleJson.size()),
              qlonglong(printJson.size()));
        QTest::newRow("a sale of 500 lines") << QByteArray("POST") << QByteArray("/api/documents") << saleJson << true;
        // The id in the target only has to fit the route's pattern; no request is sent, so
        // document 7 need not exist. With false in the last column the row checks that the cap is
        // large enough and sets no upper limit.
        QTest::newRow("its update") << QByteArray("PUT") << QByteArray("/api/documents/7") << saleJson << false;
        QTest::newRow("its PDF") << QByteArray("POST") << QByteArray("/api/documents/generate-pdf") << printJson
                                 << true;
        QTest::newRow("its printing") << QByteArray("POST") << QByteArray("/api/documents/print") << printJson
                                      << true;
        // The quotation row reuses the JSON of the sale as its body.
        QTest::newRow("a quotation of 500 lines")
            << QByteArray("POST") << QByteArray("/api/quotations") << saleJson << false;

        const QByteArray product = Json::encode(largeProduct().toMapForApiLocal());
        User user;
        user.remoteId = 7;
        user.name = QStringLiteral("María Fernanda Quispe Huamán");
        user.email = QStringLiteral("maria.quispe@minimarket-elnorte.pe");
        user.type = QStringLiteral("seller");
        // One grant for each of the 30 modules that shopCompany() lists, the user with access to
        // all of them.
        for (int n = 1; n <= 30; ++n) {
            ModuleUser grant;
            grant.moduleId = n;
            user.moduleUsers.append(grant);
        }
        const QByteArray company = Json::encode(shopCompany().toShopMap());
        const QByteArray userJson = Json::encode(user.toMapForApi());
        qInfo("a product of 40 presentations in 20 warehouses: %lld bytes; the company: %lld bytes; a user: %lld bytes",
              qlonglong(product.size()), qlonglong(company.size()), qlonglong(userJson.size()));
        QTest::newRow("a large product") << QByteArray("POST") << QByteArray("/api/items") << product << true;
        QTest::newRow("its update") << QByteArray("PUT") << QByteArray("/api/items/3") << product << false;
        QTest::newRow("the company") << QByteArray("PUT") << QByteArray("/api/companies") << company << false;
        QTest::newRow("a user") << QByteArray("POST") << QByteArray("/api/users") << userJson << false;

        // A busy day's cash session, closed with every sale it took.
        Cash cash;
        cash.id = 12;
        cash.remoteId = 340;
        cash.userId = 7;
        cash.user = user.name;
        cash.referenceNumber = QStringLiteral("CAJA-2026-000340");
        cash.beginningBalance = 200;
        cash.income = 48250.5;
        cash.finalBalance = 48450.5;
        // The ids run from 500,001 and 800,001 and keep six digits through all 5000 entries, so
        // each entry weighs nearly the same and the body grows in step with the number of sales.
        for (int n = 1; n <= 5000; ++n) {
            CashDocument entry;
            entry.id = n;
            entry.remoteId = 500000 + n;
            entry.documentId = 800000 + n;
            cash.cashDocuments.append(entry);
        }
        // The closing balance above agrees with its parts: 200 + 48,250.5 = 48,450.5.
        const QByteArray cashJson = Json::encode(cash.toMapForApiLocal());
        qInfo("a cash session of 5,000 sales: %lld bytes", qlonglong(cashJson.size()));
        QTest::newRow("a cash session of 5,000 sales") << QByteArray("PUT") << QByteArray("/api/cash/12") << cashJson
                                                       << true;
    }
    // Looks up the cap the server would apply to this method and target and compares it with the
    // size of the body. Nothing is sent, so a row tests the rule itself and not how a refusal is
    // answered.
    void capsHoldTwiceTheLargestHonestRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, bounded);
        // Declared before the routes, so the fixture's setup is in place while they are registered
        // and is torn down after them.
        ServerFixture fixture;
        RouteWrapper routes;
        // Registers the full set of routes with the server's own function, so the caps read here
        // are the ones it really uses.
        registerServerRoutes(routes);
        const qint64 cap = routes.bodyRuleFor(method, target).maxBody;
        // A body of 1,000,000 bytes needs a cap of at least 2,000,000 and, in a bounded row, at
        // most 3,000,000. On failure the message shows the cap that was found.
        QVERIFY2(cap >= 2 * body.size(), QByteArray::number(cap).constData());
        if (bounded)
            QVERIFY2(cap <= 3 * body.size(), QByteArray::number(cap).constData());
    }
};

// No window is needed: the test only builds JSON and reads rules, so a core application is enough.
QTEST_GUILESS_MAIN(TestBodyCaps)
#include "test_body_caps.moc"
