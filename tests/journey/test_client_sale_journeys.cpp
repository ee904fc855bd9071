// A sale on a client device ("Cliente") as a cashier makes it in the real
// window, against the sample shop server (local-server-sandbox --seed) in a
// process of its own: every list and the sale itself travel over HTTP to
// that server, so each load takes long enough to outlast a screen that
// waited for it. The sale is checked where it is kept, in the server's
// database.

#include "journey_app.h"
#include "shop_server_process.h"
#include "till_sale.h"

#include "models/item.h"
#include "shell/dependency_injection.h"
#include "ui/pos/pos_controller.h"

#include <QScopeGuard>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

// Products of the sample shop server, by the code its barcode ends with.
struct ClientSaleProduct {
    const char *code;
    const char *name;
    double price;
};
constexpr ClientSaleProduct ClientSaleRice{"P0001", "ARROZ COSTEÑO 1 KG", 4.50};
constexpr ClientSaleProduct ClientSaleMilk{"P0004", "LECHE GLORIA 400 G", 4.20};

QString clientSaleBarcode(const ClientSaleProduct &p)
{
    return QStringLiteral("775") + QString::fromLatin1(p.code).rightJustified(10, QLatin1Char('0'));
}

} // namespace

class ClientSaleJourneys : public QObject
{
    Q_OBJECT

    // ---- steps of these journeys --------------------------------------------------

    // The sign-in screen in mode "Cliente" with the shop server's
    // administrator, its address typed in the server dialog; then its branch.
    static void signInToShopServer(JourneyApp &app, const ShopServerProcess &shop)
    {
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("signInView")); },
                                 QStringLiteral("the sign-in screen"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.click(QStringLiteral("modeMenuButton")));
        JOURNEY_STEP(app.click(QStringLiteral("modeItem1")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the mode menu to close")));
        JOURNEY_STEP(app.click(QStringLiteral("serverSearchButton")));
        JOURNEY_STEP(app.click(QStringLiteral("manualAddressField")));
        JOURNEY_STEP(app.type(shop.address()));
        JOURNEY_STEP(app.click(QStringLiteral("connectServerButton")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the server dialog to close")));
        const auto fill = [&](const QString &fieldName, const QString &text) {
            app.clickIn(app.find(fieldName), QStringLiteral("inputField"));
            app.key(Qt::Key_A, Qt::ControlModifier);
            app.type(text);
        };
        JOURNEY_STEP(fill(QStringLiteral("usernameField"), shop.userEmail()));
        JOURNEY_STEP(fill(QStringLiteral("passwordField"), shop.userPassword()));
        JOURNEY_STEP(app.click(QStringLiteral("signInButton")));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("establishmentsListView")) || app.shows(QStringLiteral("posView"));
        }, QStringLiteral("the branch list after the first download"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.chooseBranch(ShopServerProcess::branchName()));
    }

    // A scan; when the product offers a choice of price, the first is
    // taken. Ends with the product in the cart and the search field ready.
    static void scanIntoCart(JourneyApp &app, const ClientSaleProduct &product)
    {
        const QString name = QString::fromUtf8(product.name);
        JOURNEY_STEP(app.scan(clientSaleBarcode(product)));
        JOURNEY_STEP(app.waitFor([&] {
            return (app.shows(QStringLiteral("unitChooserTitle")) && app.shows(QStringLiteral("unitChoose_0")))
                   || app.cartLines().contains(name);
        }, QStringLiteral("%1 in the cart or its price chooser").arg(name)));
        if (app.shows(QStringLiteral("unitChooserTitle")))
            JOURNEY_STEP(app.click(QStringLiteral("unitChoose_0")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines().contains(name); },
                                 QStringLiteral("%1 in the cart").arg(name)));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(app.find(QStringLiteral("posSearchField"))); },
                                 QStringLiteral("the search field ready for the next scan")));
    }

    // The shop's cash sessions closed as another device closes one (the
    // desktop, or a till signed in as the same user): gives how many were
    // open.
    static int closeOpenSessionsElsewhere(ShopServerProcess &shop)
    {
        const ShopServerProcess::Answer list = shop.request("GET", QStringLiteral("/api/cash"));
        int closed = 0;
        for (const QVariant &entry : list.data().toList()) {
            QVariantMap session = entry.toMap();
            if (!session.value(QStringLiteral("state")).toBool())
                continue;
            session.insert(QStringLiteral("state"), false);
            session.insert(QStringLiteral("date_closed"), QStringLiteral("2026-12-17T18:00:00.000"));
            session.insert(QStringLiteral("time_closed"), QStringLiteral("18:00:00"));
            session.insert(QStringLiteral("sync_status"), QStringLiteral("PENDING_CLOSED"));
            const QString path = QStringLiteral("/api/cash/%1").arg(session.value(QStringLiteral("id")).toLongLong());
            if (shop.request("PUT", path, session).status == 200)
                ++closed;
        }
        return closed;
    }

    static QVariant shopValue(const ShopServerProcess &shop, const QString &sql)
    {
        const QList<QVariantMap> rows = JourneyApp::rowsOf(shop.databaseFile(), sql);
        return rows.isEmpty() ? QVariant() : rows.first().value(rows.first().firstKey());
    }

    // The name and stock of each row of the sale screen's products table.
    static QStringList tableRows(JourneyApp &app)
    {
        QStringList out;
        for (int i = 0;; ++i) {
            QQuickItem *row = app.find(QStringLiteral("tableRow_%1").arg(i));
            QQuickItem *name = row ? app.findIn(row, QStringLiteral("rowName")) : nullptr;
            QQuickItem *stock = row ? app.findIn(row, QStringLiteral("rowStock")) : nullptr;
            if (!name || !stock)
                return out;
            out << name->property("text").toString() + QStringLiteral(" ") + stock->property("text").toString();
        }
    }

    // A sale of one LECHE GLORIA stored at the shop server by another till
    // of the shop's cashier.
    static void sellMilkElsewhere(ShopServerProcess &shop)
    {
        const qint64 userId = shopValue(shop, QStringLiteral("SELECT user_id FROM cash WHERE state = 1 ORDER BY id DESC LIMIT 1"))
                                  .toLongLong();
        const qint64 milkId = shopValue(shop, QStringLiteral("SELECT id FROM items WHERE internal_id = 'P0004'")).toLongLong();
        QVERIFY(userId > 0 && milkId > 0);
        QCOMPARE(shop.request("POST", QStringLiteral("/api/documents"), TillSale::milkSale(userId, QStringLiteral("B001"), milkId))
                     .status,
                 200);
    }

private slots:
    void initTestCase()
    {
        // No shop server of this device's own (client mode runs none).
        DependencyInjection::setLocalServerSettings({0, QHostAddress(QHostAddress::LocalHost)});
    }

    // Two products scanned, F3, the payment screen offers the shop's
    // document types with the sale note chosen and one cash line for the
    // total, Enter on "Pagar": the sale is kept at the shop server with its lines
    // and payment, and the window goes on to the next sale.
    void aClientDeviceSellsThroughTheShopServer()
    {
        ShopServerProcess shop;
        QVERIFY(shop.start());
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(signInToShopServer(app, shop));
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString(), ShopServerProcess::userName()));

        JOURNEY_STEP(scanIntoCart(app, ClientSaleRice));
        JOURNEY_STEP(scanIntoCart(app, ClientSaleMilk));
        QCOMPARE(app.cartLines().size(), 2);

        JOURNEY_STEP(app.key(Qt::Key_F3));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("paymentView")) && !app.shows(QStringLiteral("paymentLoading"))
                   ;
        }, QStringLiteral("the payment screen with its cash line")));
        QQuickItem *payButton = app.find(QStringLiteral("payButton"));
        QVERIFY(payButton);
        JOURNEY_STEP(app.waitFor([&] { return payButton->isEnabled() && app.hasFocus(payButton); },
                                 QStringLiteral("\"Pagar\" taking the keyboard")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Venta exitosa!")); },
                                 QStringLiteral("the sale stored"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.key(Qt::Key_Return)); // "Nueva venta"
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("posView")) && !app.shows(QStringLiteral("paymentView")) && !app.dialogOpen()
                   && app.cartLines().isEmpty();
        }, QStringLiteral("the sale screen with an empty cart")));

        // The sale, as the shop server keeps it.
        const QList<QVariantMap> documents = JourneyApp::rowsOf(
            shop.databaseFile(), QStringLiteral("SELECT id, series, number, document_type_id, total, payment_condition_id "
                                 "FROM documents"));
        QCOMPARE(documents.size(), 1);
        const QVariantMap sale = documents.first();
        QCOMPARE(sale.value(QStringLiteral("document_type_id")).toString(), QStringLiteral("80"));
        QCOMPARE(sale.value(QStringLiteral("series")).toString(), QStringLiteral("NV01"));
        QCOMPARE(sale.value(QStringLiteral("payment_condition_id")).toString(), QStringLiteral("01"));
        QCOMPARE(sale.value(QStringLiteral("total")).toDouble(), ClientSaleRice.price + ClientSaleMilk.price);
        const QString id = sale.value(QStringLiteral("id")).toString();
        // No customer chosen: the walk-in customer, the one of back-office id 1.
        const QList<QVariantMap> customers = JourneyApp::rowsOf(
            shop.databaseFile(), QStringLiteral("SELECT p.name, p.remote_id FROM documents d JOIN persons p "
                                 "ON p.id = d.customer_id WHERE d.id = %1").arg(id));
        QCOMPARE(customers.size(), 1);
        QCOMPARE(customers.first().value(QStringLiteral("name")).toString(), QStringLiteral("Clientes - Varios"));
        QCOMPARE(customers.first().value(QStringLiteral("remote_id")).toLongLong(), 1);
        const QList<QVariantMap> lines = JourneyApp::rowsOf(
            shop.databaseFile(), QStringLiteral("SELECT i.description FROM document_items di JOIN items i ON i.id = di.item_id "
                                 "WHERE di.document_id = %1 ORDER BY i.description").arg(id));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).value(QStringLiteral("description")).toString(), QString::fromUtf8(ClientSaleRice.name));
        QCOMPARE(lines.at(1).value(QStringLiteral("description")).toString(), QString::fromUtf8(ClientSaleMilk.name));
        const QList<QVariantMap> payments = JourneyApp::rowsOf(
            shop.databaseFile(), QStringLiteral("SELECT payment_method_type_id, payment FROM document_payments WHERE document_id = %1")
                      .arg(id));
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().value(QStringLiteral("payment_method_type_id")).toString(), QStringLiteral("01"));
        QCOMPARE(payments.first().value(QStringLiteral("payment")).toDouble(),
                 ClientSaleRice.price + ClientSaleMilk.price);
    }

    // A till hears nothing of the other devices of the shop. On its
    // products tab, with a rice in the cart, "le" searched and the second
    // row highlighted, another device makes a product and sells a milk: the
    // table shows both within a few seconds, with no action of the
    // cashier's, and the cart, the search, the highlighted product and the
    // keyboard stay. Back from Documents after another sale, the table and
    // the owner's cash list show what the shop holds from their first
    // painted reading.
    void aTillShowsWhatTheShopHolds()
    {
        PosController::Timings timings;
        timings.clientFollow = std::chrono::milliseconds(1000);
        PosController::setDefaultTimings(timings);
        const auto restoreTimings = qScopeGuard([] { PosController::setDefaultTimings(PosController::Timings{}); });
        ShopServerProcess shop;
        QVERIFY(shop.start());
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(signInToShopServer(app, shop));
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString(), ShopServerProcess::userName()));
        JOURNEY_STEP(scanIntoCart(app, ClientSaleRice));

        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("posTabBar"))));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field")));
        JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
        JOURNEY_STEP(app.type(QStringLiteral("le")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 2"); },
                                 QStringLiteral("the search for \"le\"")));
        JOURNEY_STEP(app.key(Qt::Key_Down));
        QQuickItem *table = app.find(QStringLiteral("productsPage"));
        QVERIFY(table);
        JOURNEY_STEP(app.waitFor([&] { return table->property("selectedIndex").toInt() == 1; },
                                 QStringLiteral("the second row highlighted")));
        const QStringList before = tableRows(app);
        QCOMPARE(before.size(), 2);
        QVERIFY(before.contains(QStringLiteral("LECHE GLORIA 400 G 200.0")));
        const QString highlighted = before.at(1).section(QLatin1Char(' '), 0, -2);

        // Another device: a product made, a milk sold.
        Item made;
        made.name = QStringLiteral("LECHE DEL VALLE 1 L");
        made.description = made.name;
        made.internalId = QStringLiteral("P0100");
        made.unitTypeId = QStringLiteral("NIU");
        made.currencyTypeId = QStringLiteral("PEN");
        made.saleUnitPrice = 5.60;
        made.saleAffectationIgvTypeId = QStringLiteral("10");
        made.categoryId = 1;
        made.stock = 30;
        made.warehouseId = 1;
        ItemWarehouse place;
        place.warehouseId = 1;
        place.stock = 30;
        made.itemWarehouses = {place};
        QVariantMap body = made.toMapForApiLocal();
        body.remove(QStringLiteral("id"));
        QCOMPARE(shop.request("POST", QStringLiteral("/api/items"), body).status, 200);
        JOURNEY_STEP(sellMilkElsewhere(shop));

        JOURNEY_STEP(app.waitFor([&] {
            const QStringList rows = tableRows(app);
            return rows.contains(QStringLiteral("LECHE GLORIA 400 G 199.0"))
                   && rows.contains(QStringLiteral("LECHE DEL VALLE 1 L 30.0"));
        }, QStringLiteral("the new product and the milk's new stock on the till")));
        QCOMPARE(app.textOf(QStringLiteral("tableTotal")), QStringLiteral("Total 3"));
        QCOMPARE(app.cartLines(), QStringList{QString::fromUtf8(ClientSaleRice.name)});
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QStringLiteral("le"));
        const int row = table->property("selectedIndex").toInt();
        QVERIFY(row >= 0 && row < 3);
        QCOMPARE(tableRows(app).at(row).section(QLatin1Char(' '), 0, -2), highlighted);
        QVERIFY(app.hasFocus(search));
        QVERIFY(!app.dialogOpen());

        // The owner's cash list read now, then Documents, where another
        // milk is sold meanwhile; back on each screen ("Regresar" leads to
        // the sale screen), the first figures shown are the shop's.
        const auto toDocumentsAndSell = [&] {
            JOURNEY_STEP(app.clickText(QStringLiteral("Documentos"), app.find(QStringLiteral("sidebar"))));
            JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("documentsView")); }, QStringLiteral("the documents")));
            JOURNEY_STEP(sellMilkElsewhere(shop));
            JOURNEY_STEP(app.clickText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))));
        };
        const auto balance = [](int milks) { return QStringLiteral("S/ %1").arg(100 + milks * TillSale::MilkPrice, 0, 'f', 2); };
        JOURNEY_STEP(app.clickText(QStringLiteral("Caja"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return !app.textOf(QStringLiteral("finalBalanceCell")).isEmpty(); },
                                 QStringLiteral("the cash list")));
        QCOMPARE(app.textOf(QStringLiteral("finalBalanceCell")), balance(1));
        JOURNEY_STEP(toDocumentsAndSell());
        JOURNEY_STEP(app.clickText(QStringLiteral("Caja"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return !app.textOf(QStringLiteral("finalBalanceCell")).isEmpty(); },
                                 QStringLiteral("the cash list again")));
        QCOMPARE(app.textOf(QStringLiteral("finalBalanceCell")), balance(2));

        JOURNEY_STEP(toDocumentsAndSell());
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("posView")) && !app.shows(QStringLiteral("posReadingAfresh"))
                   && !tableRows(app).isEmpty();
        }, QStringLiteral("the sale screen's table")));
        QVERIFY2(tableRows(app).contains(QStringLiteral("LECHE GLORIA 400 G 197.0")), qPrintable(tableRows(app).join(", ")));
        QCOMPARE(app.cartLines(), QStringList{QString::fromUtf8(ClientSaleRice.name)});
        PosController::setDefaultTimings({});
    }

    // The shop server stops answering while "Pagar" waits (its process
    // stopped: the connection is taken, nothing answers): the waiting dialog
    // shows from the press, then a connection error (not "Stock
    // insuficiente", though the stock check could not read the stock);
    // nothing is stored at the server and the cart stays. Once the server
    // answers again, Enter on "Pagar" sells that cart.
    void aShopServerOutOfReachIsAConnectionErrorNotNoStock()
    {
        ShopServerProcess shop;
        QVERIFY(shop.start());
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(signInToShopServer(app, shop));
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString(), ShopServerProcess::userName()));
        JOURNEY_STEP(scanIntoCart(app, ClientSaleRice));

        JOURNEY_STEP(app.key(Qt::Key_F3));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("paymentView")) && !app.shows(QStringLiteral("paymentLoading"));
        }, QStringLiteral("the payment screen")));
        QQuickItem *payButton = app.find(QStringLiteral("payButton"));
        QVERIFY(payButton);
        JOURNEY_STEP(app.waitFor([&] { return payButton->isEnabled() && app.hasFocus(payButton); },
                                 QStringLiteral("\"Pagar\" taking the keyboard")));
        JOURNEY_STEP(app.letMessagesPass());

        QVERIFY(shop.pause());
        JOURNEY_STEP(app.key(Qt::Key_Return));
        // Nothing can answer while the server is stopped: the wait is on
        // screen before any answer.
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Procesando venta...")); },
                                 QStringLiteral("the waiting dialog from the press")));
        const QString failure =
            QStringLiteral("Ocurrió un error al procesar el pago: No se pudo conectar con el servidor local. Intente de nuevo.");
        // The request's deadline passes first (30 s).
        JOURNEY_STEP(app.waitFor([&] { return app.messageShown() == failure; },
                                 QStringLiteral("the connection error"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.waitFor([&] {
            return !app.showsText(QStringLiteral("Procesando venta...")) && app.hasFocus(payButton);
        }, QStringLiteral("the payment screen taking Enter again")));
        QVERIFY(app.shows(QStringLiteral("paymentView")));
        QVERIFY(shop.resume());
        QCOMPARE(JourneyApp::rowsOf(shop.databaseFile(), QStringLiteral("SELECT id FROM documents")).size(), 0);

        // The cart stayed: paying again sells it.
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Venta exitosa!")); },
                                 QStringLiteral("the sale stored"), JourneyApp::StartTimeout));
        const QList<QVariantMap> documents =
            JourneyApp::rowsOf(shop.databaseFile(), QStringLiteral("SELECT total FROM documents"));
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().value(QStringLiteral("total")).toDouble(), ClientSaleRice.price);
    }

    // The till's cash session is closed on another device while the till
    // sits on its sale screen with a cart. "Pagar" is refused with the
    // reason, and the sale screen comes back with "Aperturar Caja" over the
    // cart, which stays; the shop server stored, numbered and took from
    // stock nothing. A session opened there, the same cart is paid and
    // counted in it. The sale sent again under its key once that session
    // closed too is still answered as stored.
    void aTillWhoseSessionClosedElsewhereOpensOneBeforeSelling()
    {
        ShopServerProcess shop;
        QVERIFY(shop.start());
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(signInToShopServer(app, shop));
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString(), ShopServerProcess::userName()));
        JOURNEY_STEP(scanIntoCart(app, ClientSaleRice));
        const QString riceStock = QStringLiteral(
            "SELECT iw.stock FROM item_warehouse iw JOIN items i ON i.id = iw.item_id WHERE i.internal_id = '%1'")
                                      .arg(QString::fromLatin1(ClientSaleRice.code));
        const QVariant stockBefore = shopValue(shop, riceStock);
        const QString correlatives = QStringLiteral("SELECT group_concat(correlative) FROM series");
        const QVariant numbersBefore = shopValue(shop, correlatives);

        QCOMPARE(closeOpenSessionsElsewhere(shop), 1);

        JOURNEY_STEP(app.key(Qt::Key_F3));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("paymentView")) && !app.shows(QStringLiteral("paymentLoading"));
        }, QStringLiteral("the payment screen")));
        QQuickItem *payButton = app.find(QStringLiteral("payButton"));
        QVERIFY(payButton);
        JOURNEY_STEP(app.waitFor([&] { return payButton->isEnabled() && app.hasFocus(payButton); },
                                 QStringLiteral("\"Pagar\" taking the keyboard")));
        JOURNEY_STEP(app.letMessagesPass());
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] {
            return app.messageShown()
                   == QStringLiteral("Ocurrió un error al procesar el pago: No hay una caja aperturada para este "
                                     "usuario. Aperture una caja para continuar.");
        }, QStringLiteral("the refusal"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("cashFormModal")) && app.showsText(QStringLiteral("Aperturar Caja"))
                   && !app.shows(QStringLiteral("paymentView"));
        }, QStringLiteral("the sale screen's cash gate"), JourneyApp::StartTimeout));
        QCOMPARE(app.cartLines(), QStringList{QString::fromUtf8(ClientSaleRice.name)});
        QCOMPARE(shopValue(shop, QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(shopValue(shop, riceStock), stockBefore);
        QCOMPARE(shopValue(shop, correlatives), numbersBefore);

        JOURNEY_STEP(app.openCashSession(QStringLiteral("50"), QString(), ShopServerProcess::userName()));
        QCOMPARE(app.cartLines(), QStringList{QString::fromUtf8(ClientSaleRice.name)});
        JOURNEY_STEP(app.key(Qt::Key_F3));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("paymentView")) && !app.shows(QStringLiteral("paymentLoading"));
        }, QStringLiteral("the payment screen again")));
        payButton = app.find(QStringLiteral("payButton"));
        QVERIFY(payButton);
        JOURNEY_STEP(app.waitFor([&] { return payButton->isEnabled() && app.hasFocus(payButton); },
                                 QStringLiteral("\"Pagar\" taking the keyboard again")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Venta exitosa!")); },
                                 QStringLiteral("the sale stored"), JourneyApp::StartTimeout));

        // Stored once, counted in the session just opened.
        const QList<QVariantMap> sold = JourneyApp::rowsOf(
            shop.databaseFile(), QStringLiteral("SELECT d.id, d.total, cd.cash_id, c.state FROM documents d "
                                                "JOIN cash_documents cd ON cd.document_id = d.id "
                                                "JOIN cash c ON c.id = cd.cash_id"));
        QCOMPARE(sold.size(), 1);
        QCOMPARE(sold.first().value(QStringLiteral("total")).toDouble(), ClientSaleRice.price);
        QCOMPARE(sold.first().value(QStringLiteral("state")).toInt(), 1);
        QCOMPARE(shopValue(shop, QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);

        // The till's retry of that sale, after its session closed as well.
        const qint64 id = sold.first().value(QStringLiteral("id")).toLongLong();
        QVariantMap stored = shop.request("GET", QStringLiteral("/api/documents/%1").arg(id)).data().toMap();
        QVERIFY(!stored.value(QStringLiteral("external_id")).toString().isEmpty());
        stored.remove(QStringLiteral("id"));
        QCOMPARE(closeOpenSessionsElsewhere(shop), 1);
        const ShopServerProcess::Answer retry = shop.request("POST", QStringLiteral("/api/documents"), stored);
        QCOMPARE(retry.status, 200);
        QCOMPARE(retry.data().toMap().value(QStringLiteral("id")).toLongLong(), id);
        QCOMPARE(shopValue(shop, QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);
    }
};

QTEST_MAIN(ClientSaleJourneys)
#include "test_client_sale_journeys.moc"
