// Quotations and products as a shop owner makes them in the real window:
// the sample shop's cashier signs in and, with the keyboard and the mouse,
// writes quotations (a customer typed into "Cliente", products added from
// the catalogue at their price) and shares their PDFs, and creates a
// product with a picture chosen from a file, edits it and synchronises it.
// What the window shows, master.db, the files handed to the desktop and the
// requests the back-office double received are checked. A product priced
// at half a cent is listed with the amount rounded as the owner reads it.

#include "journey_app.h"

#include "core/date_time.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

// Sample customers and products (BackofficeDouble::seedSampleTenant and
// seedSampleCatalogue).
const QString Quispe = QStringLiteral("María Quispe Huamán");
const QString Distribuidora = QStringLiteral("Distribuidora Los Andes S.A.C.");
const QString QuotationProductJourneysMilk = QStringLiteral("Leche evaporada 400 g");
const QString QuotationProductJourneysWater = QStringLiteral("Agua mineral 625 ml");

// The nearest item around `item` (itself included) that holds a visible
// item named `objectName`: the row of a list that holds a text and a button.
QQuickItem *rowHolding(JourneyApp &app, QQuickItem *item, const QString &objectName)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (QQuickItem *found = app.findIn(p, objectName))
            return found;
    return nullptr;
}

// From the sale screen: the items screen, "+", and the new product's form
// ready, its unit at "Unidad".
void openNewProductForm(JourneyApp &app)
{
    JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("sidebar"))));
    JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("itemsView")); }, QStringLiteral("the items screen")));
    JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Yogur de fresa 1 L")); }, QStringLiteral("the products listed")));
    JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("itemsView")), QStringLiteral("addButton")));
    JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("formTitle")) == QStringLiteral("Nuevo Producto"); },
                             QStringLiteral("the new product's form")));
    JOURNEY_STEP(app.waitFor([&] {
        return app.findIn(app.find(QStringLiteral("unitField")), QStringLiteral("dropdownValue"))
                   ->property("text").toString() == QStringLiteral("Unidad");
    }, QStringLiteral("the unit starting at \"Unidad\" (NIU)")));
}

// The application's clock runs from noon of this day, whatever time the
// journey starts at (a journey near midnight would otherwise write its
// quotation on one day and pick the next).
class ClockFromNoon
{
public:
    ClockFromNoon()
    {
        const QDate today = QDate::currentDate();
        const qint64 noon = DateTime::local(today.year(), today.month(), today.day(), 12)->millisecondsSinceEpoch();
        auto running = std::make_shared<QElapsedTimer>();
        running->start();
        DateTime::setClock([noon, running] { return DateTime::fromMillisecondsSinceEpoch(noon + running->elapsed()); });
    }
    ~ClockFromNoon() { DateTime::resetClock(); }
    ClockFromNoon(const ClockFromNoon &) = delete;
    ClockFromNoon &operator=(const ClockFromNoon &) = delete;
};

} // namespace

class QuotationProductJourneys : public QObject
{
    Q_OBJECT

    // ---- quotation steps -----------------------------------------------------------

    static void openQuotations(JourneyApp &app)
    {
        JOURNEY_STEP(app.clickText(QStringLiteral("Documentos"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.clickText(QStringLiteral("Cotizaciones"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("quotationsView")); },
                                 QStringLiteral("the quotations screen")));
    }

    // On the quotations screen: "+", the customer typed into "Cliente" and
    // chosen from the results, one product of `category` added from the
    // catalogue at the price the dialog offers, "Guardar".
    static void writeQuotation(JourneyApp &app, const QString &typed, const QString &customer, const QString &category,
                               const QString &product, const QString &price)
    {
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("quotationsView")), QStringLiteral("addButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("quotationFormView")) && !app.shows(QStringLiteral("loadingOverlay")); },
                                 QStringLiteral("the quotation form")));

        // The customer, typed letter by letter as a person types it.
        JOURNEY_STEP(app.click(QStringLiteral("customerInput")));
        JOURNEY_STEP(app.type(typed));
        JOURNEY_STEP(app.waitFor([&] { return app.findText(customer, app.find(QStringLiteral("customerResults"))) != nullptr; },
                                 QStringLiteral("%1 among the customers found").arg(customer)));
        JOURNEY_STEP(app.clickText(customer, app.find(QStringLiteral("customerResults"))));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("customerResults")); },
                                 QStringLiteral("the customer chosen")));

        // The product, from its category of the catalogue.
        JOURNEY_STEP(app.click(QStringLiteral("addProducts")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("categoryGrid")); }, QStringLiteral("the catalogue")));
        JOURNEY_STEP(app.clickText(category, app.find(QStringLiteral("categoryGrid"))));
        JOURNEY_STEP(app.waitFor([&] { return app.findText(product, app.find(QStringLiteral("productList"))) != nullptr; },
                                 QStringLiteral("%1 in the catalogue").arg(product)));
        JOURNEY_STEP(app.click(rowHolding(app, app.findText(product, app.find(QStringLiteral("productList"))),
                                          QStringLiteral("addItem"))));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Agregar Producto")); }, QStringLiteral("the add dialog")));
        QQuickItem *priceInput = app.findIn(app.find(QStringLiteral("priceField")), QStringLiteral("numberInput"));
        QVERIFY(priceInput);
        // The dialog offers the product's own price.
        JOURNEY_STEP(app.waitFor([&] { return priceInput->property("text").toString() == price; },
                                 QStringLiteral("the price %1 offered (shown: %2)").arg(price, priceInput->property("text").toString())));
        JOURNEY_STEP(app.click(QStringLiteral("addButton"))); // the dialog's, over the screen
        JOURNEY_STEP(app.waitFor([&] { return !app.showsText(QStringLiteral("Agregar Producto")); }, QStringLiteral("the add dialog to close")));
        JOURNEY_STEP(app.click(QStringLiteral("catalogueClose")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the catalogue to close")));
        JOURNEY_STEP(app.waitFor([&] { return app.findText(product, app.find(QStringLiteral("linesTable"))) != nullptr; },
                                 QStringLiteral("the line of %1").arg(product)));
        QCOMPARE(app.textOf(QStringLiteral("total")), QStringLiteral("S/ ") + price);

        JOURNEY_STEP(app.click(QStringLiteral("saveButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("quotationsView")) && !app.shows(QStringLiteral("quotationFormView")); },
                                 QStringLiteral("the quotations list after the save")));
        JOURNEY_STEP(app.waitFor([&] { return app.findText(customer, app.find(QStringLiteral("quotationTable"))) != nullptr; },
                                 QStringLiteral("the quotation of %1 listed").arg(customer)));
    }

    // "Compartir PDF" on the row of `customer`; gives the file shared.
    static void sharePdfOf(JourneyApp &app, const QString &customer, QString *file)
    {
        const int before = int(app.sharedFiles().size());
        // The list reloads after the synchronisation a save starts: the row
        // is found once that is over, as a person finds it on screen.
        JOURNEY_STEP(app.settle());
        QQuickItem *menu = nullptr;
        JOURNEY_STEP(app.waitFor([&] {
            QQuickItem *name = app.findText(customer, app.find(QStringLiteral("quotationTable")));
            menu = name ? rowHolding(app, name, QStringLiteral("rowMenuButton")) : nullptr;
            return menu != nullptr;
        }, QStringLiteral("the row of %1").arg(customer)));
        JOURNEY_STEP(app.click(menu));
        JOURNEY_STEP(app.click(QStringLiteral("menuShare")));
        JOURNEY_STEP(app.waitFor([&] { return app.sharedFiles().size() == before + 1; },
                                 QStringLiteral("the PDF of %1 shared").arg(customer), JourneyApp::StartTimeout));
        *file = app.sharedFiles().last().first;
    }

    // The issue-date field of the inline filters: `day` (of the month the
    // calendar opens on) tapped alone, "Aceptar", then "Buscar".
    static void searchByOneDay(JourneyApp &app, const QDate &day)
    {
        const QString dayName = QStringLiteral("day_%1").arg(day.day());
        JOURNEY_STEP(app.click(QStringLiteral("dateFilter")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(dayName) && app.shows(QStringLiteral("pickerAccept")); },
                                 QStringLiteral("the calendar")));
        // The calendar laid out as the person sees it drawn (the popup
        // centres itself once its rows are measured) before a day is tapped.
        app.window()->grabWindow();
        JOURNEY_STEP(app.click(dayName));
        JOURNEY_STEP(app.click(QStringLiteral("pickerAccept")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the calendar to close")));
        const QString shown = day.toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(app.textOf(QStringLiteral("dateRangeText")), shown + QStringLiteral(" - ") + shown);
        JOURNEY_STEP(app.click(QStringLiteral("searchFilters")));
    }

private slots:
    // A quotation written today is found by a range of today alone, picked
    // in the filters' "Fecha de Emisión - Rango de fechas": the range's last
    // day counts whole. A range of another day finds nothing.
    void quotationWrittenTodayIsFoundByTodaysRange()
    {
        const ClockFromNoon clock;
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(openQuotations(app));
        JOURNEY_STEP(writeQuotation(app, QStringLiteral("Quispe"), Quispe, QStringLiteral("Lácteos"), QuotationProductJourneysMilk,
                                    QStringLiteral("4.10")));
        // The list reloads after the synchronisation the save starts.
        JOURNEY_STEP(app.settle());

        const QDate today = DateTime::now().toQDateTime().date();
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("quotationsView")), QStringLiteral("filterButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Fecha de Emisión - Rango de fechas")); },
                                 QStringLiteral("the issue-date field's label")));

        JOURNEY_STEP(searchByOneDay(app, QDate(today.year(), today.month(), today.day() == 1 ? 2 : 1)));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("No se encontraron cotizaciones.")); },
                                 QStringLiteral("nothing found on another day")));

        JOURNEY_STEP(searchByOneDay(app, today));
        JOURNEY_STEP(app.waitFor([&] { return app.findText(Quispe, app.find(QStringLiteral("quotationTable"))) != nullptr; },
                                 QStringLiteral("today's quotation found by today's range")));
    }

    void productPricedAtHalfACentIsListedRoundedUp()
    {
        const QString name = QStringLiteral("Caramelo de limón x 100");
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());

        JOURNEY_STEP(openNewProductForm(app));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("nameField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(name));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("salePriceField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(QStringLiteral("2.675")));
        JOURNEY_STEP(app.click(QStringLiteral("formSave")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("formTitle")); }, QStringLiteral("the form to close")));

        JOURNEY_STEP(app.click(QStringLiteral("itemsSearch")));
        JOURNEY_STEP(app.type(QStringLiteral("Caramelo")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(name); }, QStringLiteral("the product listed")));
        QCOMPARE(app.value(QStringLiteral("SELECT sale_unit_price FROM items WHERE description = ?"), {name}).toDouble(), 2.675);
        QCOMPARE(app.textOf(QStringLiteral("rowSalePrice")), QStringLiteral("S/ 2.68"));
        QCOMPARE(app.find(QStringLiteral("rowSalePrice"))->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
    }

    // Two quotations of the sample shop, which has no quotation series:
    // the customer typed into "Cliente" (a whole name, letter by letter),
    // the product added at its price, the totals. Then "Compartir PDF" on
    // each: every share sends a file built for that quotation, holding its
    // own customer, also after the other quotation's file was built.
    void quotationsWithTypedCustomersAreSharedAsTheirOwnPdf()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.recordDesktopFiles());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(openQuotations(app));

        JOURNEY_STEP(writeQuotation(app, QStringLiteral("Quispe"), Quispe, QStringLiteral("Lácteos"), QuotationProductJourneysMilk,
                                    QStringLiteral("4.10")));
        JOURNEY_STEP(writeQuotation(app, QStringLiteral("Distri"), Distribuidora, QStringLiteral("Bebidas"), QuotationProductJourneysWater,
                                    QStringLiteral("1.50")));

        const QList<QVariantMap> stored = app.rows(QStringLiteral("SELECT id, customer, total, prefix, number FROM quotations ORDER BY id"));
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].value(QStringLiteral("total")).toDouble(), 4.10);
        QCOMPARE(stored[1].value(QStringLiteral("total")).toDouble(), 1.50);
        const QList<QVariantMap> lines = app.rows(QStringLiteral("SELECT quotation_id, unit_price FROM quotation_items ORDER BY quotation_id"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value(QStringLiteral("unit_price")).toDouble(), 4.10);
        QCOMPARE(lines[1].value(QStringLiteral("unit_price")).toDouble(), 1.50);
        for (const QVariantMap &q : stored)
            QVERIFY2(q.value(QStringLiteral("prefix")).toString().isEmpty(), "the sample shop has no quotation series");

        // The second quotation's PDF first, then the first one's.
        QString second, first;
        JOURNEY_STEP(sharePdfOf(app, Distribuidora, &second));
        JOURNEY_STEP(sharePdfOf(app, Quispe, &first));
        QVERIFY2(first != second, qPrintable(first));
        const QString firstText = JourneyApp::pdfText(first);
        QVERIFY2(firstText.contains(QStringLiteral("Quispe")), qPrintable(firstText.left(400)));
        QVERIFY(!firstText.contains(QStringLiteral("Distribuidora")));
        const QString secondText = JourneyApp::pdfText(second);
        QVERIFY2(secondText.contains(QStringLiteral("Distribuidora")), qPrintable(secondText.left(400)));
        QVERIFY(!secondText.contains(QStringLiteral("Quispe")));
    }

    // A product as a shop owner creates it while the back office takes no
    // products (it answers 503 to every product write): the name, the
    // price, the unit the form starts with ("Unidad", the catalogue's NIU)
    // and a picture chosen from a file. Edited before any synchronisation
    // went through, then synchronised from the navigation bar once the back
    // office takes products again: it reaches the back office once, as a
    // new product with its picture, and the product download of that
    // synchronisation runs (a product added at the back office arrives).
    void productEditedBeforeItsFirstSyncReachesTheBackOfficeOnce()
    {
        const QString name = QStringLiteral("Queso andino 500 g");
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        const QString picture = pictures.filePath(QStringLiteral("queso.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(240, 200, 60));
        QVERIFY(image.save(picture));

        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        app.backoffice().failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/items"), 503,
                                  QStringLiteral("Servicio no disponible"));

        // The items screen, "+": a new product.
        JOURNEY_STEP(openNewProductForm(app));

        // The picture, from a file.
        JOURNEY_STEP(app.answerNextFileDialog(picture));
        JOURNEY_STEP(app.click(QStringLiteral("picturePicker")));
        JOURNEY_STEP(app.click(QStringLiteral("galleryChoice")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("formPicture")); }, QStringLiteral("the chosen picture in the form")));

        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("nameField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(name));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("salePriceField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(QStringLiteral("15")));
        JOURNEY_STEP(app.click(QStringLiteral("formSave")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("formTitle")); }, QStringLiteral("the form to close")));
        // Found by its name, as the owner looks for it.
        JOURNEY_STEP(app.click(QStringLiteral("itemsSearch")));
        JOURNEY_STEP(app.type(QStringLiteral("Queso")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(name); }, QStringLiteral("the new product listed")));
        const qint64 id = app.value(QStringLiteral("SELECT id FROM items WHERE description = ?"), {name}).toLongLong();
        QVERIFY(id > 0);
        const QString uploaded = app.value(QStringLiteral("SELECT image FROM items WHERE id = ?"), {id}).toString();
        QVERIFY2(!uploaded.isEmpty(), "the picture reached the product");
        QVERIFY(!app.backoffice().uploadedFile(uploaded).isEmpty());

        // Edited before its first synchronisation went through.
        JOURNEY_STEP(app.clickText(name));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("formTitle")) == QStringLiteral("Editar Producto"); },
                                 QStringLiteral("the product's form")));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("salePriceField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
        JOURNEY_STEP(app.type(QStringLiteral("16.50")));
        JOURNEY_STEP(app.click(QStringLiteral("formSave")));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("itemsView"))
                   && app.value(QStringLiteral("SELECT sale_unit_price FROM items WHERE id = ?"), {id}).toDouble() == 16.5;
        }, QStringLiteral("the edit stored")));
        QVERIFY(app.value(QStringLiteral("SELECT remote_id FROM items WHERE id = ?"), {id}).isNull());

        // The back office takes products again, and has a new one of its own.
        app.backoffice().resetSwitches();
        app.backoffice().seed(QStringLiteral("items"),
                              {{{QStringLiteral("description"), QStringLiteral("Mantequilla 200 g")},
                                {QStringLiteral("name"), QStringLiteral("Mantequilla 200 g")},
                                {QStringLiteral("unit_type_id"), QStringLiteral("NIU")},
                                {QStringLiteral("currency_type_id"), QStringLiteral("PEN")},
                                {QStringLiteral("sale_unit_price"), 8.9},
                                {QStringLiteral("status"), 1},
                                {QStringLiteral("active"), 1}}});
        JOURNEY_STEP(app.click(QStringLiteral("syncButton")));
        JOURNEY_STEP(app.click(QStringLiteral("confirmAccept"))); // "¿Desea sincronizar todos los datos?"
        JOURNEY_STEP(app.waitFor([&] {
            return app.value(QStringLiteral("SELECT sync_status FROM items WHERE id = ?"), {id}).toString() == QStringLiteral("SYNCED");
        }, QStringLiteral("the product synchronised"), JourneyApp::StartTimeout));

        int sent = 0;
        QVariantMap atBackOffice;
        for (const QVariantMap &product : app.backoffice().records(QStringLiteral("items")))
            if (product.value(QStringLiteral("description")).toString() == name) {
                ++sent;
                atBackOffice = product;
            }
        QCOMPARE(sent, 1);
        QCOMPARE(atBackOffice.value(QStringLiteral("sale_unit_price")).toDouble(), 16.5);
        QCOMPARE(atBackOffice.value(QStringLiteral("image")).toString(), uploaded);
        QCOMPARE(app.value(QStringLiteral("SELECT remote_id FROM items WHERE id = ?"), {id}).toLongLong(),
                 atBackOffice.value(QStringLiteral("id")).toLongLong());
        JOURNEY_STEP(app.waitFor([&] {
            return app.value(QStringLiteral("SELECT COUNT(*) FROM items WHERE description = 'Mantequilla 200 g'")).toInt() == 1;
        }, QStringLiteral("the back office's new product downloaded"), JourneyApp::StartTimeout));
    }

    // A product priced at half a cent (2.675, typed into the form) is
    // listed on the products screen as the owner reads the amount, the half
    // rounded up: S/ 2.68, right-aligned in its column like every amount.
};

QTEST_MAIN(QuotationProductJourneys)
#include "test_quotation_product_journeys.moc"
