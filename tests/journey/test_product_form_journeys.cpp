// The product form as a shop owner fills it in the real window: a product
// made here is listed first, above the products the back office sent; and
// the price rows typed at one size of the window read the same at another
// size and are stored as typed when the form is saved there, whichever way
// the window went (a shop's desktop window made narrow, a tablet turned).

#include "journey_app.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QSize>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

const QSize FormPhone(420, 860);
const QSize FormTablet(1280, 800);
const QSize FormDesktop(1920, 1080);

// From the sale screen: the items screen, "+", the new product's form ready.
void startNewProduct(JourneyApp &app)
{
    JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("sidebar"))));
    JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("itemsView")); }, QStringLiteral("the items screen")));
    JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("itemsView")), QStringLiteral("addButton")));
    JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("formTitle")) == QStringLiteral("Nuevo Producto"); },
                             QStringLiteral("the new product's form")));
}

// The name and the base price on "General".
void typeNameAndPrice(JourneyApp &app, const QString &name, const QString &price)
{
    JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("nameField")), QStringLiteral("inputField")));
    JOURNEY_STEP(app.type(name));
    JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("salePriceField")), QStringLiteral("inputField")));
    JOURNEY_STEP(app.type(price));
}

// The text input of a price row's cell: the tablet line's cells are named
// "rowDescription" (the input itself), "rowQuantity", "rowPrice"; the phone
// card's "rowDescriptionPhone", "rowQuantityPhone", "rowPricePhone".
QQuickItem *rowInput(JourneyApp &app, int row, const QString &cell)
{
    const QList<QQuickItem *> rows = app.findAll(QStringLiteral("priceRow"));
    if (row >= rows.size())
        return nullptr;
    QQuickItem *found = app.findIn(rows.at(row), cell);
    if (found && cell != QLatin1String("rowDescription"))
        found = app.findIn(found, QStringLiteral("inputField"));
    return found;
}

QString rowText(JourneyApp &app, int row, const QString &cell)
{
    QQuickItem *input = rowInput(app, row, cell);
    return input ? input->property("text").toString() : QStringLiteral("<no %1 in row %2>").arg(cell).arg(row);
}

// Replaces the text of a row's cell as typed.
void typeInRow(JourneyApp &app, int row, const QString &cell, const QString &text)
{
    QQuickItem *input = rowInput(app, row, cell);
    QVERIFY2(input, qPrintable(cell));
    JOURNEY_STEP(app.click(input));
    JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
    JOURNEY_STEP(app.type(text));
}

// Two rows, as a shop sells a biscuit: one at 2.50, a box of 24 at 55.00.
// The cells of the layout of the window's size ("" tablet and desktop,
// "Phone" for the phone's cards).
void typeTwoRows(JourneyApp &app, const QString &layout)
{
    JOURNEY_STEP(app.clickText(QStringLiteral("Precios")));
    JOURNEY_STEP(app.click(QStringLiteral("addPrice")));
    JOURNEY_STEP(app.waitFor([&] { return app.findAll(QStringLiteral("priceRow")).size() == 1; }, QStringLiteral("one row")));
    JOURNEY_STEP(app.click(QStringLiteral("addPrice")));
    JOURNEY_STEP(app.waitFor([&] { return app.findAll(QStringLiteral("priceRow")).size() == 2; }, QStringLiteral("two rows")));
    JOURNEY_STEP(typeInRow(app, 0, QStringLiteral("rowQuantity") + layout, QStringLiteral("1")));
    JOURNEY_STEP(typeInRow(app, 0, QStringLiteral("rowPrice") + layout, QStringLiteral("2.50")));
    JOURNEY_STEP(typeInRow(app, 1, QStringLiteral("rowDescription") + layout, QStringLiteral("Caja x 24")));
    JOURNEY_STEP(typeInRow(app, 1, QStringLiteral("rowQuantity") + layout, QStringLiteral("24")));
    JOURNEY_STEP(typeInRow(app, 1, QStringLiteral("rowPrice") + layout, QStringLiteral("55.00")));
}

// What the rows of `layout` show: "description quantity x price" per row.
QStringList rowsShown(JourneyApp &app, const QString &layout)
{
    QStringList out;
    for (int row = 0; row < app.findAll(QStringLiteral("priceRow")).size(); ++row)
        out << rowText(app, row, QStringLiteral("rowDescription") + layout) + QLatin1Char(' ')
                   + rowText(app, row, QStringLiteral("rowQuantity") + layout) + QStringLiteral(" x ")
                   + rowText(app, row, QStringLiteral("rowPrice") + layout);
    return out;
}

// "Guardar", and the rows stored with the product named `name`, in the same form.
void saveAndReadRows(JourneyApp &app, const QString &name, QStringList *stored)
{
    JOURNEY_STEP(app.click(QStringLiteral("formSave")));
    JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("formTitle")); }, QStringLiteral("the form to close")));
    const QVariant id = app.value(QStringLiteral("SELECT id FROM items WHERE description = ?"), {name});
    QVERIFY2(id.isValid(), qPrintable(name));
    for (const QVariantMap &row :
         app.rows(QStringLiteral("SELECT description, quantity_unit, price1 FROM item_unit_types "
                                 "WHERE item_id = ? AND status = 1 ORDER BY id"),
                  {id})) {
        *stored << row.value(QStringLiteral("description")).toString() + QLatin1Char(' ')
                       + QString::number(row.value(QStringLiteral("quantity_unit")).toDouble()) + QStringLiteral(" x ")
                       + QString::number(row.value(QStringLiteral("price1")).toDouble(), 'f', 2);
    }
}

} // namespace

class ProductFormJourneys : public QObject
{
    Q_OBJECT

private slots:
    // The shop's products came from the back office, stamped in UTC; the
    // product made here, in Lima (the journeys' zone, five hours behind),
    // is the newest and heads page 1 of the list, which is ordered by age.
    void aProductCreatedHereIsFirstInItsList()
    {
        const QString name = QStringLiteral("Chocolate Sublime 30 g");
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(startNewProduct(app));
        JOURNEY_STEP(typeNameAndPrice(app, name, QStringLiteral("2.50")));
        JOURNEY_STEP(app.click(QStringLiteral("formSave")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("formTitle")); }, QStringLiteral("the form to close")));

        JOURNEY_STEP(app.waitFor([&] { return app.textsIn(QStringLiteral("itemRow"), QStringLiteral("rowName")).value(0) == name; },
                                 QStringLiteral("the new product first on page 1")));
        QVERIFY(app.value(QStringLiteral("SELECT COUNT(*) FROM items")).toInt() > 10); // more than one page
        const QString stamp = app.value(QStringLiteral("SELECT created_at FROM items WHERE description = ?"), {name}).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")).match(stamp).hasMatch(),
                 qPrintable(stamp));
    }

    // Two price rows typed at 1280x800, the window made phone-sized: the
    // phone's cards show the same rows, and "Guardar" there stores them.
    // Then the other way: rows typed on the phone's cards read the same on
    // the desktop's lines and are stored as typed from there.
    void priceRowsTypedAtOneSizeAreShownAndSavedAtAnother()
    {
        const QStringList typed{QStringLiteral("Unidades 1 x 2.50"), QStringLiteral("Caja x 24 24 x 55.00")};
        JourneyApp::Options options;
        options.windowSize = FormTablet;
        JourneyApp app(options);
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());

        JOURNEY_STEP(startNewProduct(app));
        JOURNEY_STEP(typeNameAndPrice(app, QStringLiteral("Galleta de vainilla x 6"), QStringLiteral("2.50")));
        JOURNEY_STEP(typeTwoRows(app, QString()));
        QCOMPARE(rowsShown(app, QString()), typed);
        JOURNEY_STEP(app.resizeTo(FormPhone));
        QCOMPARE(rowsShown(app, QStringLiteral("Phone")), typed);
        QStringList stored;
        JOURNEY_STEP(saveAndReadRows(app, QStringLiteral("Galleta de vainilla x 6"), &stored));
        QCOMPARE(stored, QStringList({QStringLiteral("Unidades 1 x 2.50"), QStringLiteral("Caja x 24 24 x 55.00")}));

        JOURNEY_STEP(app.resizeTo(FormTablet));
        JOURNEY_STEP(startNewProduct(app));
        JOURNEY_STEP(typeNameAndPrice(app, QStringLiteral("Galleta de limón x 6"), QStringLiteral("2.50")));
        JOURNEY_STEP(app.resizeTo(FormPhone));
        JOURNEY_STEP(typeTwoRows(app, QStringLiteral("Phone")));
        QCOMPARE(rowsShown(app, QStringLiteral("Phone")), typed);
        JOURNEY_STEP(app.resizeTo(FormDesktop));
        QCOMPARE(rowsShown(app, QString()), typed);
        stored.clear();
        JOURNEY_STEP(saveAndReadRows(app, QStringLiteral("Galleta de limón x 6"), &stored));
        QCOMPARE(stored, QStringList({QStringLiteral("Unidades 1 x 2.50"), QStringLiteral("Caja x 24 24 x 55.00")}));
    }
};

QTEST_MAIN(ProductFormJourneys)
#include "test_product_form_journeys.moc"
