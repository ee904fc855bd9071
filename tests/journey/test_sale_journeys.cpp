// Sales as a cashier makes them in the real window: the sample shop's
// cashier signs in, opens the cash session and sells with the keyboard, a
// barcode scanner and the mouse, against the back-office double and a
// receipt printer on 127.0.0.1; what the window shows, master.db and the
// printer's bytes are checked.

#include "journey_app.h"

#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <functional>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

// Products of the sample shelf (BackofficeDouble::seedSampleCatalogue):
// the n of their barcode, their name, price and stock in the main branch,
// and whether they are also sold in a pack (then adding one asks which
// price; the others are sold by the unit alone and go in at once).
struct SaleJourneysShelf {
    int n;
    const char *name;
    double price;
    double stock;
    bool pack;
};
constexpr SaleJourneysShelf SaleJourneysWater{6, "Agua mineral 625 ml", 1.50, 120, true};
constexpr SaleJourneysShelf SaleJourneysMilk{11, "Leche evaporada 400 g", 4.10, 72, true};
constexpr SaleJourneysShelf Yogurt{12, "Yogur de fresa 1 L", 7.50, 20, false};
constexpr SaleJourneysShelf Juice{8, "Jugo de naranja 1 L", 5.90, 30, false};
constexpr SaleJourneysShelf Rice{1, "Arroz extra 5 kg", 24.90, 40, true};
// Sold by weight, by the kilogram alone; not on the sample shelf: put on
// the back office by weighedProductOnTheBackOffice before the first download.
constexpr SaleJourneysShelf Cheese{13, "Queso fresco granel", 18.50, 10, false};

QString saleJourneysNameOf(const SaleJourneysShelf &p)
{
    return QString::fromUtf8(p.name);
}

QString saleJourneysCodeOf(const SaleJourneysShelf &p)
{
    return BackofficeDouble::sampleBarcode(p.n);
}

} // namespace

class SaleJourneys : public QObject
{
    Q_OBJECT

    // ---- steps of these journeys --------------------------------------------------

    // The quantity box of the cart line of `name`.
    static QQuickItem *quantityBoxOf(JourneyApp &app, const QString &name)
    {
        for (QQuickItem *line : app.findAll(QStringLiteral("cartLineFrame"))) {
            QQuickItem *frameOwner = line->parentItem();
            QQuickItem *description = app.findIn(frameOwner, QStringLiteral("cartLineDescription"));
            if (description && description->property("text").toString() == name)
                return app.findIn(frameOwner, QStringLiteral("cartLineQuantity"));
        }
        return nullptr;
    }

    static QString quantityOf(JourneyApp &app, const QString &name)
    {
        QQuickItem *box = quantityBoxOf(app, name);
        return box ? box->property("displayText").toString() : QStringLiteral("(no line)");
    }

    static bool chooserShown(JourneyApp &app) { return app.shows(QStringLiteral("unitChooserTitle")); }
    // The chooser with its rows made, ready for the keys.
    static bool chooserReady(JourneyApp &app)
    {
        return chooserShown(app) && !app.findAll(QStringLiteral("unitChoose_0")).isEmpty();
    }

    // A scan, and Enter in the price chooser when the product is also sold
    // in a pack (its unit price is the first row); a product sold by the
    // unit alone goes into the cart at once, with no chooser.
    static void scanAndAdd(JourneyApp &app, const SaleJourneysShelf &product)
    {
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(product)));
        if (product.pack) {
            JOURNEY_STEP(app.waitFor([&] { return chooserReady(app); }, QStringLiteral("the price chooser")));
            QCOMPARE(app.textOf(QStringLiteral("unitChooserItem")), saleJourneysNameOf(product));
            QCOMPARE(app.findAll(QStringLiteral("unitChoose_1")).size(), 1); // the unit and the pack
            QCOMPARE(app.findAll(QStringLiteral("unitChoose_2")).size(), 0);
            JOURNEY_STEP(app.key(Qt::Key_Return));
        }
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines().contains(saleJourneysNameOf(product)); },
                                 QStringLiteral("%1 in the cart").arg(saleJourneysNameOf(product))));
        QVERIFY(!chooserShown(app));
    }

    // Signed in, the cash open, the sale screen on its products tab.
    static void startOnProductsTab(JourneyApp &app)
    {
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(openProductsTab(app));
    }

    static void openProductsTab(JourneyApp &app)
    {
        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 12"); },
                                 QStringLiteral("the twelve products in the table")));
    }

    // A quantity typed into a line's box: through the keypad when the box
    // opens it, else into the box, then Tab to the price and Tab back to
    // the search field.
    static void typeQuantity(JourneyApp &app, const QString &name, const QString &quantity)
    {
        QQuickItem *box = quantityBoxOf(app, name);
        JOURNEY_STEP(app.click(box));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("numericKeyboard")) || app.hasFocus(box); },
                                 QStringLiteral("the keypad or the box taking the typing")));
        if (app.shows(QStringLiteral("numericKeyboard"))) {
            JOURNEY_STEP(app.type(quantity));
            JOURNEY_STEP(app.key(Qt::Key_Return));
        } else {
            JOURNEY_STEP(app.type(quantity));
            JOURNEY_STEP(app.key(Qt::Key_Tab));
            JOURNEY_STEP(app.key(Qt::Key_Tab));
        }
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && quantityOf(app, name) == quantity; },
                                 QStringLiteral("the quantity %1").arg(quantity)));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(app.find(QStringLiteral("posSearchField"))); },
                                 QStringLiteral("the search field ready for the next scan")));
    }

    // F3: the payment screen, with its one cash line for the total.
    static void openPayment(JourneyApp &app)
    {
        JOURNEY_STEP(app.key(Qt::Key_F3));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("paymentView")) && !app.shows(QStringLiteral("paymentLoading"))
                                              && app.shows(QStringLiteral("paymentChip_0")); },
                                 QStringLiteral("the payment screen")));
    }

    // On the payment screen: the cash line's amount through the keypad
    // (none: the total), "Cobrar", and "Nueva venta" with Enter; ends back
    // on the sale screen. `whileSold` looks at the screen behind "Venta
    // exitosa!".
    static void payInCash(JourneyApp &app, const QString &received, const std::function<void()> &whileSold = {})
    {
        if (!received.isEmpty()) {
            JOURNEY_STEP(app.click(QStringLiteral("paymentChip_0")));
            JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("numericKeyboard")); },
                                     QStringLiteral("the keypad")));
            JOURNEY_STEP(app.type(received));
            JOURNEY_STEP(app.key(Qt::Key_Return));
            JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the keypad to close")));
        }
        JOURNEY_STEP(app.click(QStringLiteral("payButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Venta exitosa!")); },
                                 QStringLiteral("the sale stored")));
        if (whileSold)
            JOURNEY_STEP(whileSold());
        JOURNEY_STEP(app.key(Qt::Key_Return)); // "Nueva venta"
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("posView")) && !app.shows(QStringLiteral("paymentView"))
                                              && !app.dialogOpen(); },
                                 QStringLiteral("the sale screen again")));
    }

    // The back office's copy of the yogurt made into `product`, sold by the
    // kilogram ("KGM") at its price, with its own ids and barcode.
    static void weighedProductOnTheBackOffice(JourneyApp &app, const SaleJourneysShelf &product)
    {
        BackofficeDouble &backoffice = app.backoffice();
        QVariantMap item;
        for (const QVariantMap &record : backoffice.records(QStringLiteral("items")))
            if (record.value(QStringLiteral("description")).toString() == saleJourneysNameOf(Yogurt))
                item = record;
        QVERIFY(!item.isEmpty());
        const qint64 id = product.n; // the shelf's ids follow its barcodes' numbers
        const qint64 ownIds = 9000 + product.n;
        QVariantMap unit = item.value(QStringLiteral("item_unit_types")).toList().value(0).toMap();
        unit.insert(QStringLiteral("id"), ownIds);
        unit.insert(QStringLiteral("item_id"), id);
        unit.insert(QStringLiteral("uuid"), QStringLiteral("s-%1").arg(ownIds));
        unit.insert(QStringLiteral("unit_type_id"), QStringLiteral("KGM"));
        unit.insert(QStringLiteral("description"), QStringLiteral("Kilogramo"));
        unit.insert(QStringLiteral("price1"), product.price);
        QVariantList stock;
        for (int w = 1; w <= 2; ++w) {
            QVariantMap row = item.value(QStringLiteral("item_warehouses")).toList().value(w - 1).toMap();
            row.insert(QStringLiteral("id"), ownIds * 10 + w);
            row.insert(QStringLiteral("item_id"), id);
            row.insert(QStringLiteral("stock"), product.stock);
            stock.append(row);
        }
        item.insert(QStringLiteral("id"), id);
        item.insert(QStringLiteral("description"), saleJourneysNameOf(product));
        item.insert(QStringLiteral("internal_id"), QStringLiteral("T%1").arg(product.n));
        item.insert(QStringLiteral("barcode"), saleJourneysCodeOf(product));
        item.insert(QStringLiteral("unit_type_id"), QStringLiteral("KGM"));
        item.insert(QStringLiteral("sale_unit_price"), product.price);
        item.insert(QStringLiteral("purchase_unit_price"), 12.0);
        item.insert(QStringLiteral("stock"), product.stock);
        item.insert(QStringLiteral("is_favorite"), false);
        item.insert(QStringLiteral("item_unit_types"), QVariantList{unit});
        item.insert(QStringLiteral("item_warehouses"), stock);
        backoffice.seed(QStringLiteral("items"), {item});
        QList<QVariantMap> rows;
        for (const QVariant &row : stock)
            rows.append(row.toMap());
        backoffice.seed(QStringLiteral("itemWarehouse"), rows);
    }

    static double stockOf(JourneyApp &app, const SaleJourneysShelf &product)
    {
        return app.value(QStringLiteral("SELECT iw.stock FROM item_warehouse iw JOIN items i ON i.id = iw.item_id "
                                        "WHERE i.remote_id = ? AND iw.warehouse_id = 1"),
                         {product.n}).toDouble();
    }

    // The stock the products list shows on its row of `product` ("" when
    // the row is not on screen).
    static QString listedStockOf(JourneyApp &app, const SaleJourneysShelf &product)
    {
        for (QQuickItem *row : app.findAll(QStringLiteral("itemRow"))) {
            QQuickItem *name = app.findIn(row, QStringLiteral("rowName"));
            QQuickItem *stock = app.findIn(row, QStringLiteral("rowStock"));
            if (name && stock && name->property("text").toString() == saleJourneysNameOf(product))
                return stock->property("text").toString();
        }
        return QString();
    }

    // From the side menu: "Productos" (its list) or back to the sale screen.
    static void openProductsList(JourneyApp &app)
    {
        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("itemsView")); }, QStringLiteral("the products list")));
    }
    static void backToSaleScreen(JourneyApp &app)
    {
        JOURNEY_STEP(app.clickText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.clickText(QStringLiteral("POS"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("posView")) && !app.dialogOpen(); },
                                 QStringLiteral("the sale screen")));
    }

private slots:
    // The products list follows the sales: loaded by the sale screen before
    // any sale, it shows the stock as stored on its first visit after one;
    // and after another sale made while it kept a search, it still has that
    // search and shows the new figure, without "Actualizar".
    void theProductsListShowsTheStockAfterEachSale()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(scanAndAdd(app, Yogurt));
        JOURNEY_STEP(typeQuantity(app, saleJourneysNameOf(Yogurt), QStringLiteral("3")));
        JOURNEY_STEP(openPayment(app));
        JOURNEY_STEP(payInCash(app, QString()));
        QCOMPARE(stockOf(app, Yogurt), Yogurt.stock - 3);

        // The newest products lead the list: the yogurt is on its first page.
        JOURNEY_STEP(openProductsList(app));
        JOURNEY_STEP(app.waitFor([&] { return !listedStockOf(app, Yogurt).isEmpty(); }, QStringLiteral("the yogurt's row")));
        QCOMPARE(listedStockOf(app, Yogurt), QStringLiteral("17.0"));
        JOURNEY_STEP(app.click(QStringLiteral("itemsSearch")));
        JOURNEY_STEP(app.type(QStringLiteral("yogur")));
        JOURNEY_STEP(app.waitFor([&] { return app.findAll(QStringLiteral("itemRow")).size() == 1; },
                                 QStringLiteral("the search for \"yogur\"")));
        QCOMPARE(listedStockOf(app, Yogurt), QStringLiteral("17.0"));

        JOURNEY_STEP(backToSaleScreen(app));
        JOURNEY_STEP(scanAndAdd(app, Yogurt));
        JOURNEY_STEP(openPayment(app));
        JOURNEY_STEP(payInCash(app, QString()));
        QCOMPARE(stockOf(app, Yogurt), Yogurt.stock - 4);

        JOURNEY_STEP(openProductsList(app));
        QCOMPARE(app.textOf(QStringLiteral("itemsSearch")), QStringLiteral("yogur"));
        JOURNEY_STEP(app.waitFor([&] { return app.findAll(QStringLiteral("itemRow")).size() == 1; },
                                 QStringLiteral("the list still searched")));
        // A kind's reloads run at most about once a second: the figure
        // follows within that.
        JOURNEY_STEP(app.waitFor([&] { return listedStockOf(app, Yogurt) == QStringLiteral("16.0"); },
                                 QStringLiteral("the yogurt's new stock")));
        QVERIFY(!app.shows(QStringLiteral("itemsSkeleton")));
    }

    // 0.05 kg of cheese at S/ 18.50 the kilogram is S/ 0.925, charged S/ 0.93:
    // the cart, the payment screen, the stored sale (its line's value 0.79
    // and IGV 0.14, the cash paid and its change 0.07) and the receipt all
    // carry the cents charged.
    void aWeighedLineIsStoredAndPrintedAsCharged()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(weighedProductOnTheBackOffice(app, Cheese));
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(scanAndAdd(app, Cheese));
        JOURNEY_STEP(typeQuantity(app, saleJourneysNameOf(Cheese), QStringLiteral("0.05")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("cartSummaryTotal")) == QStringLiteral("S/ 0.93"); },
                                 QStringLiteral("the cart's total S/ 0.93")));

        JOURNEY_STEP(openPayment(app));
        QCOMPARE(app.textOf(QStringLiteral("totalToPay")), QStringLiteral("S/ 0.93"));
        JOURNEY_STEP(payInCash(app, QStringLiteral("1"), [&] {
            QCOMPARE(app.textOf(QStringLiteral("changeText")), QStringLiteral("Vuelto: S/ 0.07"));
        }));

        // Stored exactly as charged, with no third decimal and no binary noise.
        const QList<QVariantMap> documents =
            app.rows(QStringLiteral("SELECT id, total, total_taxed, total_igv, total_value FROM documents"));
        QCOMPARE(documents.size(), 1);
        const QVariantMap &document = documents.first();
        QVERIFY(document.value(QStringLiteral("total")).toDouble() == 0.93);
        QVERIFY(document.value(QStringLiteral("total_taxed")).toDouble() == 0.79);
        QVERIFY(document.value(QStringLiteral("total_value")).toDouble() == 0.79);
        QVERIFY(document.value(QStringLiteral("total_igv")).toDouble() == 0.14);
        const QVariantList id{document.value(QStringLiteral("id"))};
        const QVariantMap line = app.rows(QStringLiteral("SELECT quantity, unit_price, total, total_value, total_igv "
                                                         "FROM document_items WHERE document_id = ?"),
                                          id)
                                     .value(0);
        QCOMPARE(line.value(QStringLiteral("quantity")).toDouble(), 0.05);
        QCOMPARE(line.value(QStringLiteral("unit_price")).toDouble(), 18.5);
        QVERIFY(line.value(QStringLiteral("total")).toDouble() == 0.93);
        QVERIFY(line.value(QStringLiteral("total_value")).toDouble() == 0.79);
        QVERIFY(line.value(QStringLiteral("total_igv")).toDouble() == 0.14);
        const QVariantMap paid =
            app.rows(QStringLiteral("SELECT payment, change FROM document_payments WHERE document_id = ?"), id).value(0);
        QVERIFY(paid.value(QStringLiteral("payment")).toDouble() == 1.0);
        QVERIFY2(paid.value(QStringLiteral("change")).toDouble() == 0.07,
                 qPrintable(QString::number(paid.value(QStringLiteral("change")).toDouble(), 'g', 17)));
        QCOMPARE(stockOf(app, Cheese), Cheese.stock - 0.05);

        // The receipt: the line of 0.05 at 18.50 for 0.93, the total and the change.
        for (const QByteArray &word : {QByteArrayLiteral("queso"), QByteArrayLiteral("0.05"), QByteArrayLiteral("18.50"),
                                       QByteArrayLiteral("s/ 0.93"), QByteArrayLiteral("s/ 1.00"),
                                       QByteArrayLiteral("s/ 0.07")})
            JOURNEY_STEP(app.waitFor([&] { return app.printer().received().toLower().contains(word); },
                                     QStringLiteral("\"%1\" on the receipt").arg(QString::fromLatin1(word))));
        QVERIFY(!app.printer().received().contains("0.92"));
    }

    // Three products scanned while the table highlights another row: each
    // scan adds exactly its own product, at once (the search's debounce
    // does not hold it), and the next scan goes to the search field whether
    // the number boxes open the keypad or take typing. Then cash with
    // change: the stored sale, its payment and change, the stock, the
    // receipt on the printer.
    void scannedProductsAreSoldWhateverRowIsHighlighted_data()
    {
        QTest::addColumn<bool>("keypad");
        QTest::newRow("keypad switch off") << false;
        QTest::newRow("keypad switch on") << true;
    }

    void scannedProductsAreSoldWhateverRowIsHighlighted()
    {
        QFETCH(bool, keypad);
        JourneyApp::Options options;
        options.preferences.insert(QStringLiteral("showVirtualKeyboard"), keypad);
        JourneyApp app(options);
        JOURNEY_STEP(startOnProductsTab(app));

        // The cashier moves the highlight down the table from the search.
        JOURNEY_STEP(app.key(Qt::Key_Down));
        JOURNEY_STEP(app.key(Qt::Key_Down));
        JOURNEY_STEP(app.key(Qt::Key_Down));
        QQuickItem *row = app.find(QStringLiteral("tableRow_3"));
        QVERIFY(row);
        const QString highlighted = app.findIn(row, QStringLiteral("rowName"))->property("text").toString();
        const QList<SaleJourneysShelf> scanned{SaleJourneysMilk, SaleJourneysWater, Yogurt};
        for (const SaleJourneysShelf &p : scanned)
            QVERIFY2(saleJourneysNameOf(p) != highlighted, "the highlighted row is one of the scanned products");

        for (const SaleJourneysShelf &p : scanned)
            JOURNEY_STEP(scanAndAdd(app, p));
        // Newest first.
        QCOMPARE(app.cartLines(), (QStringList{saleJourneysNameOf(Yogurt), saleJourneysNameOf(SaleJourneysWater), saleJourneysNameOf(SaleJourneysMilk)}));
        for (const SaleJourneysShelf &p : scanned)
            QCOMPARE(quantityOf(app, saleJourneysNameOf(p)), QStringLiteral("1"));
        QVERIFY(app.hasFocus(app.find(QStringLiteral("posSearchField"))));
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QString());
        QCOMPARE(app.textOf(QStringLiteral("cartSummaryTotal")).right(5), QStringLiteral("13.10"));

        const double total = SaleJourneysMilk.price + SaleJourneysWater.price + Yogurt.price;
        JOURNEY_STEP(openPayment(app));
        QCOMPARE(app.textOf(QStringLiteral("totalToPay")).right(5), QStringLiteral("13.10"));
        JOURNEY_STEP(payInCash(app, QStringLiteral("50")));

        const QList<QVariantMap> documents = app.rows(QStringLiteral("SELECT id, total FROM documents"));
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().value(QStringLiteral("total")).toDouble(), total);
        const qint64 id = documents.first().value(QStringLiteral("id")).toLongLong();
        const QList<QVariantMap> payments = app.rows(
            QStringLiteral("SELECT payment_method_type_id, payment, change FROM document_payments WHERE document_id = ?"), {id});
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().value(QStringLiteral("payment_method_type_id")).toString(), QStringLiteral("01"));
        QCOMPARE(payments.first().value(QStringLiteral("payment")).toDouble(), 50.0);
        QVERIFY(qAbs(payments.first().value(QStringLiteral("change")).toDouble() - (50.0 - total)) < 0.001);
        QStringList sold;
        for (const QVariantMap &line : app.rows(QStringLiteral("SELECT i.description, d.quantity FROM document_items d "
                                                               "JOIN items i ON i.id = d.item_id WHERE d.document_id = ?"),
                                                {id})) {
            QCOMPARE(line.value(QStringLiteral("quantity")).toDouble(), 1.0);
            sold << line.value(QStringLiteral("description")).toString();
        }
        sold.sort();
        QCOMPARE(sold, (QStringList{saleJourneysNameOf(SaleJourneysWater), saleJourneysNameOf(SaleJourneysMilk), saleJourneysNameOf(Yogurt)}));
        for (const SaleJourneysShelf &p : scanned)
            QCOMPARE(stockOf(app, p), p.stock - 1);

        // The receipt: the three products, the total and the change.
        for (const QByteArray &word : {QByteArrayLiteral("leche"), QByteArrayLiteral("agua"), QByteArrayLiteral("yogur"),
                                       QByteArrayLiteral("13.10"), QByteArrayLiteral("36.90")})
            JOURNEY_STEP(app.waitFor([&] { return app.printer().received().toLower().contains(word); },
                                     QStringLiteral("\"%1\" on the receipt").arg(QString::fromLatin1(word))));
        // The sold cart is gone and the next sale starts at the search.
        QTRY_COMPARE_WITH_TIMEOUT(app.cartLines(), QStringList(), JourneyApp::StepTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(app.hasFocus(app.find(QStringLiteral("posSearchField"))), JourneyApp::StepTimeout);
    }

    // A scanned code that no product has: a message, nothing added, and the
    // code stays selected so the next scan replaces it.
    void aCodeOfNoProductIsSaidSo()
    {
        JourneyApp app;
        JOURNEY_STEP(startOnProductsTab(app));
        JOURNEY_STEP(app.letMessagesPass());
        JOURNEY_STEP(app.scan(QStringLiteral("7750000999990")));
        JOURNEY_STEP(app.waitFor([&] { return app.messageShown() == QStringLiteral("Producto no encontrado"); },
                                 QStringLiteral("\"Producto no encontrado\"")));
        QCOMPARE(app.cartLines(), QStringList());
        QVERIFY(!app.dialogOpen());
        JOURNEY_STEP(scanAndAdd(app, Juice));
        QCOMPARE(app.cartLines(), QStringList{saleJourneysNameOf(Juice)});
    }

    // A cashier scans the next products without waiting for the price
    // chooser of the first: either back to back, before it has opened, or
    // into the open chooser. No scan is lost: each waits for the chooser
    // before it and is then added, its own chooser opened, or said
    // unknown; Enter in each chooser takes the unit price. Scanned into the
    // chooser, the codes show waiting, in the first chooser and in each
    // chooser that one of them opens, until their turn comes.
    void productsScannedWithoutWaitingForTheChooserAreAllSold_data()
    {
        QTest::addColumn<bool>("intoTheChooser");
        QTest::newRow("back to back") << false;
        QTest::newRow("into the open chooser") << true;
    }

    void productsScannedWithoutWaitingForTheChooserAreAllSold()
    {
        QFETCH(bool, intoTheChooser);
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(app.letMessagesPass());
        const QString unknown = QStringLiteral("7750000999990"); // no product's
        // After the water: three products sold in packs too (each opens a
        // chooser), the unknown code and one sold by the unit alone.
        const QList<SaleJourneysShelf> next = intoTheChooser ? QList<SaleJourneysShelf>{SaleJourneysMilk, Rice, Juice}
                                                             : QList<SaleJourneysShelf>{Juice, SaleJourneysMilk};
        QStringList codes;
        for (const SaleJourneysShelf &p : next)
            codes << saleJourneysCodeOf(p);
        if (intoTheChooser)
            codes.insert(1, unknown);
        // The codes each chooser shows waiting, by its product.
        QMap<QString, QString> waiting;
        if (intoTheChooser) {
            const auto waitingAfter = [&](int scans) {
                return QStringLiteral("En espera: ") + codes.mid(scans).join(QStringLiteral(", "));
            };
            waiting.insert(saleJourneysNameOf(SaleJourneysWater), waitingAfter(0));
            waiting.insert(saleJourneysNameOf(SaleJourneysMilk), waitingAfter(1));
            waiting.insert(saleJourneysNameOf(Rice), waitingAfter(3));
        }

        JOURNEY_STEP(app.scan(saleJourneysCodeOf(SaleJourneysWater)));
        if (intoTheChooser)
            JOURNEY_STEP(app.waitFor([&] { return chooserReady(app); }, QStringLiteral("the price chooser")));
        for (const QString &code : codes)
            JOURNEY_STEP(app.scan(code));
        if (intoTheChooser) {
            QVERIFY(chooserShown(app));
            QCOMPARE(app.textOf(QStringLiteral("unitChooserItem")), saleJourneysNameOf(SaleJourneysWater));
            QCOMPARE(app.cartLines(), QStringList());
        }

        // The cashier answers each chooser as it comes until every product
        // is in the cart.
        QStringList answered;
        QStringList sold{saleJourneysNameOf(SaleJourneysWater)};
        for (const SaleJourneysShelf &p : next)
            sold.prepend(saleJourneysNameOf(p)); // newest first
        while (app.cartLines() != sold) {
            JOURNEY_STEP(app.waitFor([&] { return chooserReady(app) || app.cartLines() == sold; },
                                     QStringLiteral("the next chooser or every product; cart: %1")
                                         .arg(app.cartLines().join(QStringLiteral(", ")))));
            if (!chooserReady(app))
                break;
            const QString item = app.textOf(QStringLiteral("unitChooserItem"));
            QVERIFY2(!answered.contains(item), qPrintable(item));
            answered << item;
            if (intoTheChooser)
                QCOMPARE(app.textOf(QStringLiteral("unitChooserWaiting")), waiting.value(item));
            if (item == saleJourneysNameOf(Rice))
                JOURNEY_STEP(app.waitFor([&] { return app.messageShown() == QStringLiteral("Producto no encontrado"); },
                                         QStringLiteral("\"Producto no encontrado\" for the unknown code")));
            JOURNEY_STEP(app.key(Qt::Key_Return));
            JOURNEY_STEP(app.waitFor([&] { return app.cartLines().contains(item); }, QStringLiteral("%1 in the cart").arg(item)));
        }
        QStringList chooserItems{saleJourneysNameOf(SaleJourneysWater)};
        for (const SaleJourneysShelf &p : next)
            if (p.pack)
                chooserItems << saleJourneysNameOf(p);
        QCOMPARE(answered, chooserItems);
        double total = SaleJourneysWater.price;
        QCOMPARE(quantityOf(app, saleJourneysNameOf(SaleJourneysWater)), QStringLiteral("1"));
        for (const SaleJourneysShelf &p : next) {
            QCOMPARE(quantityOf(app, saleJourneysNameOf(p)), QStringLiteral("1"));
            total += p.price;
        }
        QCOMPARE(app.textOf(QStringLiteral("cartSummaryTotal")).section(QLatin1Char(' '), -1), QString::number(total, 'f', 2));
        QVERIFY(!app.dialogOpen());
        QTRY_VERIFY_WITH_TIMEOUT(app.hasFocus(app.find(QStringLiteral("posSearchField"))), JourneyApp::StepTimeout);
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QString());
    }

    // A product found by a typed word and added with Enter (its price
    // chosen): the word is selected, so the next scan replaces it and adds
    // the scanned product.
    void aScanAfterAProductFoundByAWordAddsTheScannedProduct()
    {
        JourneyApp app;
        JOURNEY_STEP(startOnProductsTab(app));
        JOURNEY_STEP(app.type(QStringLiteral("arroz")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 1"); },
                                 QStringLiteral("the search for \"arroz\"")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return chooserReady(app); }, QStringLiteral("the price chooser")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines() == QStringList{saleJourneysNameOf(Rice)}; },
                                 QStringLiteral("the rice in the cart")));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field")));
        QCOMPARE(search->property("text").toString(), QStringLiteral("arroz"));
        QCOMPARE(search->property("selectedText").toString(), QStringLiteral("arroz"));

        JOURNEY_STEP(scanAndAdd(app, Juice));
        QCOMPARE(app.cartLines(), (QStringList{saleJourneysNameOf(Juice), saleJourneysNameOf(Rice)}));
        QCOMPARE(quantityOf(app, saleJourneysNameOf(Juice)), QStringLiteral("1"));
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QString());
    }

    // A word entered on the categories (it filters the grid, adds nothing),
    // then a scan: the scan replaces the word and adds its product.
    void aScanAfterAWordEnteredOnTheCategoriesAddsTheScannedProduct()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        JOURNEY_STEP(app.type(QStringLiteral("bebidas")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return search->property("selectedText").toString() == QStringLiteral("bebidas"); },
                                 QStringLiteral("the word entered, selected")));
        QCOMPARE(app.cartLines(), QStringList());

        JOURNEY_STEP(scanAndAdd(app, Juice));
        QCOMPARE(app.cartLines(), QStringList{saleJourneysNameOf(Juice)});
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QString());
    }

    // Every dialog of a sale takes the keyboard while it is open: Enter
    // answers yes (or accepts what was typed), Escape answers no, and no
    // key reaches the screen behind it. The keypad switch is on, and the
    // item cards ask for a quantity.
    void enterAndEscapeInEveryDialogOfTheSale()
    {
        JourneyApp::Options options;
        options.preferences.insert(QStringLiteral("showVirtualKeyboard"), true);
        options.preferences.insert(QStringLiteral("showItemQuantityInput"), true);
        JourneyApp app(options);
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));

        // The price chooser: Escape adds nothing, Enter the unit chosen.
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(SaleJourneysMilk)));
        JOURNEY_STEP(app.waitFor([&] { return chooserReady(app); }, QStringLiteral("the price chooser")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the chooser to close")));
        QCOMPARE(app.cartLines(), QStringList());
        QVERIFY(app.hasFocus(search));
        JOURNEY_STEP(scanAndAdd(app, Juice));

        // An item card in quantity mode, the keypad over it: the digits and
        // Enter go to the keypad, not to the card behind.
        JOURNEY_STEP(app.click(QStringLiteral("categoryCard_Bebidas")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(saleJourneysNameOf(SaleJourneysWater)); }, QStringLiteral("the drinks' cards")));
        QQuickItem *card = JourneyApp::ancestorNamed(app.findText(saleJourneysNameOf(SaleJourneysWater)), QStringLiteral("itemCard_"));
        QVERIFY(card);
        JOURNEY_STEP(app.click(app.findText(saleJourneysNameOf(SaleJourneysWater), card)));
        JOURNEY_STEP(app.waitFor([&] { return chooserReady(app); }, QStringLiteral("the price chooser")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return app.findIn(card, QStringLiteral("quantityRow")) != nullptr && !app.dialogOpen(); },
                                 QStringLiteral("the card's quantity row")));
        JOURNEY_STEP(app.clickIn(card, QStringLiteral("qtyText")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("numericKeyboard")); }, QStringLiteral("the keypad")));
        JOURNEY_STEP(app.type(QStringLiteral("3")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the keypad to close")));
        QCOMPARE(app.findIn(card, QStringLiteral("qtyText"))->property("text").toString(), QStringLiteral("3"));
        QCOMPARE(app.cartLines(), QStringList{saleJourneysNameOf(Juice)});
        // Escape in the keypad leaves the quantity as it was.
        JOURNEY_STEP(app.clickIn(card, QStringLiteral("qtyText")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("numericKeyboard")); }, QStringLiteral("the keypad")));
        JOURNEY_STEP(app.type(QStringLiteral("9")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the keypad to close")));
        QCOMPARE(app.findIn(card, QStringLiteral("qtyText"))->property("text").toString(), QStringLiteral("3"));
        // The card has the focus back: Enter adds its three units.
        QVERIFY(app.hasFocus(card));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return quantityOf(app, saleJourneysNameOf(SaleJourneysWater)) == QStringLiteral("3"); },
                                 QStringLiteral("three waters in the cart")));
        QCOMPARE(app.cartLines(), (QStringList{saleJourneysNameOf(SaleJourneysWater), saleJourneysNameOf(Juice)}));

        // A line's quantity box opens the keypad: Enter with nothing typed
        // is refused, Enter after "2" accepts, Escape changes nothing.
        JOURNEY_STEP(app.click(quantityBoxOf(app, saleJourneysNameOf(Juice))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("numericKeyboard")); }, QStringLiteral("the keypad")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        QVERIFY(app.shows(QStringLiteral("numericKeyboard")));
        JOURNEY_STEP(app.type(QStringLiteral("2")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && quantityOf(app, saleJourneysNameOf(Juice)) == QStringLiteral("2"); },
                                 QStringLiteral("the juice's quantity 2")));
        JOURNEY_STEP(app.click(quantityBoxOf(app, saleJourneysNameOf(Juice))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("numericKeyboard")); }, QStringLiteral("the keypad")));
        JOURNEY_STEP(app.type(QStringLiteral("7")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the keypad to close")));
        QCOMPARE(quantityOf(app, saleJourneysNameOf(Juice)), QStringLiteral("2"));
        // Then the next scan goes to the search field.
        QTRY_VERIFY_WITH_TIMEOUT(app.hasFocus(search), JourneyApp::StepTimeout);

        // The shortcuts guide: Enter and Escape close it.
        for (int closing : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            JOURNEY_STEP(app.click(QStringLiteral("shortcutsChip")));
            JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Guía de Atajos de Teclado")); },
                                     QStringLiteral("the shortcuts guide")));
            JOURNEY_STEP(app.key(closing));
            JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the guide to close")));
        }
        QVERIFY(app.hasFocus(search));

        // "Quitar productos": Escape keeps the lines.
        JOURNEY_STEP(app.click(QStringLiteral("cartCancelButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("¿Está seguro de quitar?")); },
                                 QStringLiteral("\"Quitar productos\"")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the question to close")));
        QCOMPARE(app.cartLines().size(), 2);

        // A second cart, renamed: Escape keeps the name, Enter saves it.
        JOURNEY_STEP(app.click(QStringLiteral("cartAddButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("renameCartField")); }, QStringLiteral("the rename dialog")));
        JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
        JOURNEY_STEP(app.type(QStringLiteral("Señora Rosa")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the rename dialog to close")));
        QVERIFY(app.textsIn(QStringLiteral("cartChip1"), QStringLiteral("cartChipName")) == QStringList{QStringLiteral("Cesta 2")});
        JOURNEY_STEP(app.doubleClick(app.find(QStringLiteral("cartChip1"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("renameCartField")); }, QStringLiteral("the rename dialog")));
        JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
        JOURNEY_STEP(app.type(QStringLiteral("Señora Rosa")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the rename dialog to close")));
        QCOMPARE(app.textsIn(QStringLiteral("cartChip1"), QStringLiteral("cartChipName")), QStringList{QStringLiteral("Señora Rosa")});

        // "Eliminar Carrito" for the first cart (it has lines): Escape keeps
        // it, Enter deletes it.
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("cartChip0")), QStringLiteral("cartChipClose")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Eliminar Carrito")); },
                                 QStringLiteral("\"Eliminar Carrito\"")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the question to close")));
        QVERIFY(app.shows(QStringLiteral("cartChip1")));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("cartChip0")), QStringLiteral("cartChipClose")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Eliminar Carrito")); },
                                 QStringLiteral("\"Eliminar Carrito\"")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && !app.shows(QStringLiteral("cartChip1")); },
                                 QStringLiteral("the first cart deleted")));
        QCOMPARE(app.textsIn(QStringLiteral("cartChip0"), QStringLiteral("cartChipName")), QStringList{QStringLiteral("Señora Rosa")});
        QCOMPARE(app.cartLines(), QStringList());

        // One product in the remaining cart; "Quitar productos" with Enter.
        JOURNEY_STEP(app.click(search));
        JOURNEY_STEP(scanAndAdd(app, SaleJourneysMilk));
        JOURNEY_STEP(app.click(QStringLiteral("cartCancelButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("¿Está seguro de quitar?")); },
                                 QStringLiteral("\"Quitar productos\"")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines().isEmpty(); },
                                 QStringLiteral("the cart emptied")));

        // The payment screen's dialogs: "Agregar Pago" closes with Escape;
        // the amount keypad takes Enter; "Venta exitosa!" takes Enter.
        JOURNEY_STEP(app.click(search));
        JOURNEY_STEP(scanAndAdd(app, SaleJourneysMilk));
        JOURNEY_STEP(openPayment(app));
        JOURNEY_STEP(app.click(QStringLiteral("addPaymentButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Agregar Pago")); }, QStringLiteral("\"Agregar Pago\"")));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("\"Agregar Pago\" to close")));
        QCOMPARE(app.findAll(QStringLiteral("paymentChip_1")).size(), 0);
        JOURNEY_STEP(payInCash(app, QStringLiteral("10")));
        QCOMPARE(app.value(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);
        QCOMPARE(app.value(QStringLiteral("SELECT payment FROM document_payments")).toDouble(), 10.0);
    }

    // The cart's customer list (F2 or the customer box) closes with a
    // customer chosen by a click, or by keys ("quispe", Down, Enter), or
    // with Escape: the next scan goes to the search field and adds its
    // product.
    void aScanAfterTheCustomerListClosesAddsTheProduct_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::newRow("customer chosen by a click") << QStringLiteral("click");
        QTest::newRow("customer chosen by keys") << QStringLiteral("keys");
        QTest::newRow("list closed with Escape") << QStringLiteral("escape");
    }

    void aScanAfterTheCustomerListClosesAddsTheProduct()
    {
        QFETCH(QString, closing);
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        const QString walkIn = app.textOf(QStringLiteral("cartCustomerName"));
        QQuickItem *customerSearch = nullptr;
        if (closing == QLatin1String("click")) {
            JOURNEY_STEP(app.click(QStringLiteral("cartCustomerSelector")));
        } else {
            JOURNEY_STEP(app.key(Qt::Key_F2));
            JOURNEY_STEP(app.waitFor([&] {
                customerSearch = app.find(QStringLiteral("customerSearchField"));
                return customerSearch && app.hasFocus(customerSearch);
            }, QStringLiteral("the customer search taking the typing")));
        }
        // The customers of the sample shop, Quispe among them.
        QString quispe;
        const auto quispeEntry = [&]() -> QQuickItem * {
            for (QQuickItem *name : app.findAll(QStringLiteral("customerName"))) {
                if (name->property("text").toString().contains(QStringLiteral("quispe"), Qt::CaseInsensitive)) {
                    quispe = name->property("text").toString();
                    return JourneyApp::ancestorNamed(name, QStringLiteral("customerEntry"));
                }
            }
            return nullptr;
        };
        JOURNEY_STEP(app.waitFor([&] { return quispeEntry() != nullptr; }, QStringLiteral("Quispe in the customer list")));

        QString expected = quispe;
        if (closing == QLatin1String("click")) {
            JOURNEY_STEP(app.click(quispeEntry()));
        } else if (closing == QLatin1String("keys")) {
            JOURNEY_STEP(app.type(QStringLiteral("quispe")));
            JOURNEY_STEP(app.waitFor([&] { return app.findAll(QStringLiteral("customerName")).size() == 1 && quispeEntry(); },
                                     QStringLiteral("Quispe alone in the list")));
            JOURNEY_STEP(app.key(Qt::Key_Down));
            JOURNEY_STEP(app.key(Qt::Key_Return));
        } else {
            JOURNEY_STEP(app.key(Qt::Key_Escape));
            expected = walkIn;
        }
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("customerListView"))
                                              && app.textOf(QStringLiteral("cartCustomerName")) == expected; },
                                 QStringLiteral("the cart's lines again, its customer %1").arg(expected)));

        JOURNEY_STEP(scanAndAdd(app, Juice));
        QCOMPARE(app.cartLines(), QStringList{saleJourneysNameOf(Juice)});
        QCOMPARE(app.textOf(QStringLiteral("cartCustomerName")), expected);
        QVERIFY(app.hasFocus(app.find(QStringLiteral("posSearchField"))));
    }

    // On a phone the cart is a sheet over the products table: taps on the
    // sheet (an edge button and a chip of its carts strip, the free room of
    // its top band, its lines) act in the sheet and never reach the table
    // behind it, whose tapped row would be added or would open the price
    // chooser. The band still drags the sheet taller.
    void tapsOnThePhonesCartSheetStayInTheSheet()
    {
        JourneyApp::Options options;
        options.windowSize = QSize(420, 860);
        JourneyApp app(options);
        JOURNEY_STEP(startOnProductsTab(app));
        // The first cart holds a yogurt.
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(Yogurt)));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("cartBadgeText")) == QStringLiteral("1"); },
                                 QStringLiteral("the yogurt in the cart")));
        QQuickItem *table = app.find(QStringLiteral("productsPage"));
        QVERIFY(table);
        QCOMPARE(table->property("selectedIndex").toInt(), 0);
        // Nothing reached the table: its highlighted row is still the first
        // (a tap on a row moves it there at once), no chooser is open, the
        // sheet is still open.
        const auto nothingBehind = [&](const char *tapped) {
            QVERIFY2(table->property("selectedIndex").toInt() == 0, qPrintable(QStringLiteral("%1 tapped the table's row %2")
                                                                                  .arg(QLatin1String(tapped))
                                                                                  .arg(table->property("selectedIndex").toInt())));
            QVERIFY2(!chooserShown(app), tapped);
            QVERIFY2(app.shows(QStringLiteral("phoneCartPanel")), tapped);
        };

        // Two more carts from the strip's add button (their names kept).
        JOURNEY_STEP(app.click(QStringLiteral("phoneCartButton")));
        for (int i = 0; i < 2; ++i) {
            JOURNEY_STEP(app.click(QStringLiteral("cartAddButton")));
            JOURNEY_STEP(nothingBehind("the add button"));
            JOURNEY_STEP(app.click(QStringLiteral("renameCartCancel")));
            JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("renameCartField")); }, QStringLiteral("the rename dialog to close")));
        }
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cartChip2")) && app.shows(QStringLiteral("cartChipsMoreBeforeButton")); },
                                 QStringLiteral("the third cart, the first one hidden before it")));
        QVERIFY(app.cartLines().isEmpty());
        // The edge button brings the first cart into view.
        JOURNEY_STEP(app.click(QStringLiteral("cartChipsMoreBeforeButton")));
        JOURNEY_STEP(nothingBehind("the edge button"));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cartChipsMoreAfterButton")) && !app.shows(QStringLiteral("cartChipsMoreBeforeButton")); },
                                 QStringLiteral("the first cart brought into view")));
        // Its chip switches to it.
        JOURNEY_STEP(app.click(QStringLiteral("cartChip0")));
        JOURNEY_STEP(nothingBehind("the chip"));
        JOURNEY_STEP(app.waitFor([&] { return app.cartLines() == QStringList{saleJourneysNameOf(Yogurt)}; },
                                 QStringLiteral("the first cart's yogurt in the sheet")));
        // The band's free room beside the grip bar, and the free room below
        // the one line.
        QQuickItem *grip = app.find(QStringLiteral("cartGripBar"));
        JOURNEY_STEP(app.click(grip, QPointF(-100, grip->height() / 2)));
        JOURNEY_STEP(nothingBehind("the band beside the grip bar"));
        QQuickItem *lines = app.find(QStringLiteral("cartLinesView"));
        JOURNEY_STEP(app.click(lines, QPointF(lines->width() / 2, lines->height() + 40)));
        JOURNEY_STEP(nothingBehind("the room below the line"));

        // Dragging the band up from a chip makes the sheet taller and
        // leaves the current cart as it was.
        QQuickItem *panel = app.find(QStringLiteral("phoneCartPanel"));
        const qreal height = panel->height();
        const QPoint from = app.find(QStringLiteral("cartChip1"))->mapToScene(QPointF(20, 20)).toPoint();
        QTest::mousePress(app.window(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(app.window(), from - QPoint(0, 10 * step));
        QTest::mouseRelease(app.window(), Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 100));
        JOURNEY_STEP(app.waitFor([&] { return panel->height() > height + 50; }, QStringLiteral("the sheet dragged taller")));
        JOURNEY_STEP(nothingBehind("the drag"));
        QCOMPARE(app.cartLines(), QStringList{saleJourneysNameOf(Yogurt)});
    }

    // The phone's cart sheet takes the keyboard while open: Escape closes
    // it and the next scan goes to the search field. The sheet belongs to
    // the phone's layout: the window grown to a tablet's size while it is
    // open shows the tablet's screen, its cart panel holding the same cart,
    // with no sheet over it.
    void thePhonesCartSheetClosesOnEscapeAndWithThePhoneLayout()
    {
        JourneyApp::Options options;
        options.windowSize = QSize(420, 860);
        JourneyApp app(options);
        JOURNEY_STEP(startOnProductsTab(app));
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(Yogurt)));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("cartBadgeText")) == QStringLiteral("1"); },
                                 QStringLiteral("the yogurt in the cart")));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        QVERIFY(app.hasFocus(search));

        JOURNEY_STEP(app.click(QStringLiteral("phoneCartButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("phoneCartPanel")); }, QStringLiteral("the cart sheet")));
        QVERIFY(!app.hasFocus(search));
        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("phoneCartPanel")) && !app.dialogOpen(); },
                                 QStringLiteral("Escape to close the cart sheet")));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field ready for the next scan")));
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(Juice)));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("cartBadgeText")) == QStringLiteral("2"); },
                                 QStringLiteral("the juice in the cart")));

        const QStringList cart{saleJourneysNameOf(Juice), saleJourneysNameOf(Yogurt)}; // the newest first
        JOURNEY_STEP(app.click(QStringLiteral("phoneCartButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("phoneCartPanel")) && app.cartLines() == cart; },
                                 QStringLiteral("the cart sheet with both lines")));
        JOURNEY_STEP(app.resizeTo(QSize(1280, 800)));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cartPanelLoader")) && app.cartLines() == cart; },
                                 QStringLiteral("the tablet's cart panel with both lines")));
        QVERIFY(!app.shows(QStringLiteral("phoneCartPanel")));
        QVERIFY(!app.dialogOpen());
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field ready for the next scan")));
    }

    // A code scanned on a phone while the cart sheet is open adds its
    // product to the cart the sheet shows, once, whatever row the table
    // behind highlights; the sheet stays open, and Escape still closes it.
    void aScanWithThePhonesCartSheetOpenAddsItsProduct()
    {
        JourneyApp::Options options;
        options.windowSize = QSize(420, 860);
        JourneyApp app(options);
        JOURNEY_STEP(startOnProductsTab(app));
        QQuickItem *table = app.find(QStringLiteral("productsPage"));
        QCOMPARE(table->property("selectedIndex").toInt(), 0);
        QVERIFY(app.findIn(app.find(QStringLiteral("tableRow_0")), QStringLiteral("rowName"))->property("text").toString()
                != saleJourneysNameOf(Juice));

        JOURNEY_STEP(app.click(QStringLiteral("phoneCartButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("phoneCartPanel")); }, QStringLiteral("the cart sheet")));
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(Juice)));
        JOURNEY_STEP(app.waitFor([&] { return app.cartLines() == QStringList{saleJourneysNameOf(Juice)}; },
                                 QStringLiteral("the juice in the sheet's cart")));
        QCOMPARE(quantityOf(app, saleJourneysNameOf(Juice)), QStringLiteral("1"));
        QVERIFY(app.shows(QStringLiteral("phoneCartPanel")));
        QVERIFY(!chooserShown(app));

        JOURNEY_STEP(app.key(Qt::Key_Escape));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("phoneCartPanel")) && !app.dialogOpen(); },
                                 QStringLiteral("Escape to close the cart sheet")));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field ready for the next scan")));
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QString());
        QCOMPARE(app.textOf(QStringLiteral("cartBadgeText")), QStringLiteral("1"));
    }

    // On a phone the message at the top of the window lies over the top
    // bar's company name, which shows the names whole when tapped: a tap on
    // the message acts on nothing behind it (no names shown, the tab stays,
    // the next scan goes to the search field).
    void aTapOnAMessageStaysInTheMessage()
    {
        JourneyApp::Options options;
        options.windowSize = QSize(420, 860);
        JourneyApp app(options);
        JOURNEY_STEP(startOnProductsTab(app));
        QQuickItem *tabs = app.find(QStringLiteral("posTabBar"));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        QQuickItem *company = app.find(QStringLiteral("companyName"));
        QVERIFY(company);
        const int productsTab = tabs->property("currentIndex").toInt();
        JOURNEY_STEP(app.letMessagesPass());
        JOURNEY_STEP(app.scan(QStringLiteral("7750000999990")));
        JOURNEY_STEP(app.waitFor([&] { return app.messageShown() == QStringLiteral("Producto no encontrado"); },
                                 QStringLiteral("\"Producto no encontrado\"")));
        QQuickItem *card = nullptr;
        JOURNEY_STEP(card = app.messageInPlace());
        const auto sceneRect = [](QQuickItem *item) { return QRectF(item->mapToScene(QPointF(0, 0)), item->size()); };
        const QRectF over = sceneRect(card).intersected(sceneRect(company));
        QVERIFY2(!over.isEmpty(), "the message lies over the company name");

        JOURNEY_STEP(app.click(card, card->mapFromScene(over.center())));
        QVERIFY2(!app.dialogOpen(), "the tap showed the company's names");
        QCOMPARE(tabs->property("currentIndex").toInt(), productsTab);
        QVERIFY(app.hasFocus(search));
        JOURNEY_STEP(app.scan(saleJourneysCodeOf(Juice)));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("cartBadgeText")) == QStringLiteral("1"); },
                                 QStringLiteral("the juice in the cart")));
    }

    // With stock control on, a parked cart is paid after another sale took
    // most of the stock: the payment reads the stock as stored now and
    // refuses the sale; nothing is stored and the stock never goes below 0.
    void aParkedCartIsPaidAfterTheStockFell()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());

        // First cart: 15 yogurts (20 in stock), parked.
        JOURNEY_STEP(scanAndAdd(app, Yogurt));
        JOURNEY_STEP(typeQuantity(app, saleJourneysNameOf(Yogurt), QStringLiteral("15")));
        JOURNEY_STEP(app.key(Qt::Key_F4));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cartChip1")) && app.cartLines().isEmpty(); },
                                 QStringLiteral("a new cart")));
        // Second cart: 16 yogurts, sold. Behind "Venta exitosa!" the
        // payment screen still shows them, not the parked cart the sale
        // screen has moved on to.
        JOURNEY_STEP(scanAndAdd(app, Yogurt));
        JOURNEY_STEP(typeQuantity(app, saleJourneysNameOf(Yogurt), QStringLiteral("16")));
        JOURNEY_STEP(openPayment(app));
        JOURNEY_STEP(payInCash(app, QString(), [&] {
            QCOMPARE(app.textsIn(QStringLiteral("summaryLine_0"), QStringLiteral("cell_0")), QStringList{QStringLiteral("16.0")});
            QCOMPARE(app.textsIn(QStringLiteral("summaryLine_1"), QStringLiteral("cell_0")), QStringList{});
            QCOMPARE(app.textsIn(QStringLiteral("totalRow"), QStringLiteral("amount")), QStringList{QStringLiteral("S/ 120.00")});
        }));
        QCOMPARE(stockOf(app, Yogurt), 4.0);

        // Back to the parked cart, and pay it.
        JOURNEY_STEP(app.waitFor([&] { return quantityOf(app, saleJourneysNameOf(Yogurt)) == QStringLiteral("15"); },
                                 QStringLiteral("the parked cart")));
        JOURNEY_STEP(app.letMessagesPass());
        JOURNEY_STEP(openPayment(app));
        JOURNEY_STEP(app.click(QStringLiteral("payButton")));
        JOURNEY_STEP(app.waitFor([&] {
            return app.messageShown() == QStringLiteral("Stock insuficiente para Yogur de fresa 1 L. Disponible: 4.0");
        }, QStringLiteral("the stock refusal")));
        QVERIFY(app.shows(QStringLiteral("paymentView")));
        QCOMPARE(app.value(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 1);
        QCOMPARE(stockOf(app, Yogurt), 4.0);
    }

    // Opening the products tab puts the typing in its search field; after a
    // sale the tab still lists every product, not the favourites.
    void afterASaleTheProductsTabStillListsProducts()
    {
        JourneyApp app;
        JOURNEY_STEP(startOnProductsTab(app));
        JOURNEY_STEP(app.type(QStringLiteral("yogur")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 1"); },
                                 QStringLiteral("the search for \"yogur\"")));
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QStringLiteral("yogur"));
        // Enter adds the one row found (sold by the unit alone: at once).
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return app.cartLines() == QStringList{saleJourneysNameOf(Yogurt)}; }, QStringLiteral("the yogurt")));
        QVERIFY(!app.dialogOpen());
        JOURNEY_STEP(openPayment(app));
        JOURNEY_STEP(payInCash(app, QString()));

        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 12"); },
                                 QStringLiteral("the twelve products after the sale")));
        QStringList names;
        for (QQuickItem *name : app.findAll(QStringLiteral("rowName")))
            names << name->property("text").toString();
        QVERIFY2(names.contains(saleJourneysNameOf(SaleJourneysMilk)), qPrintable(names.join(QStringLiteral(", "))));
        // And typing still searches.
        QTRY_VERIFY_WITH_TIMEOUT(app.hasFocus(app.find(QStringLiteral("posSearchField"))), JourneyApp::StepTimeout);
        JOURNEY_STEP(app.type(QStringLiteral("leche")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 1"); },
                                 QStringLiteral("the search for \"leche\"")));
    }
};

QTEST_MAIN(SaleJourneys)
#include "test_sale_journeys.moc"
