// The window resized across the phone, tablet and desktop layouts on every
// main screen, as a shop's desktop window is resized or moved between
// screens: with a filter dialog open, a quotation being written, parked
// carts and a price chooser that has closed on the sale screen, and lists
// still loading. Nothing may crash and nothing may reach the error log (a
// layout that loops, a binding that fails).
//
// A window edge dragged by the mouse makes the window system report sizes
// one after another faster than the window draws: between two of them the
// application runs what was posted (the items a view let go are deleted)
// but does not draw, and an X server sends no repaint request for a window
// that shrinks. dragTo() reports the sizes so, as the window system of a
// desktop does.

#include "journey_app.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

// The part of Qt's platform interface through which a window system reports
// a window's new geometry (qpa/qwindowsysteminterface.h, whose header
// Debian does not ship; the function is exported by QtGui).
class QWindowSystemInterface
{
public:
    struct SynchronousDelivery {};
    template<typename Delivery>
    static void handleGeometryChange(QWindow *window, const QRect &newRect);
};

namespace {

const QSize Phone(420, 860);
const QSize Tablet(1280, 800);
const QSize Desktop(1920, 1080);

// A window edge dragged through `sizes` (each size reported by the window
// system, what was posted run, nothing drawn until the last one), then the
// window drawn at the last size.
void dragTo(JourneyApp &app, const QList<QSize> &sizes)
{
    QQuickWindow *window = app.window();
    for (const QSize &size : sizes) {
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            window, QRect(window->position(), size));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app.resizeTo(sizes.last());
}

// From the size the window has, drawn: through every layout and back, by
// way of sizes inside each class (a drag passes through many).
void dragAcrossTheLayouts(JourneyApp &app)
{
    dragTo(app, {Tablet, QSize(1000, 760), QSize(700, 860), Phone, QSize(600, 860), Desktop, QSize(1500, 1000),
                 QSize(1100, 780), Phone, QSize(380, 700), Tablet});
    // And from each class held long enough to be drawn.
    for (const QSize &from : {Phone, Tablet, Desktop}) {
        app.resizeTo(from);
        dragTo(app, {Phone, QSize(1000, 760), Desktop, QSize(700, 860), Phone, Tablet, QSize(1500, 1000), Tablet});
    }
}

void openFromMenu(JourneyApp &app, const QString &title)
{
    JOURNEY_STEP(app.clickText(title, app.find(QStringLiteral("sidebar"))));
}

// At phone size, the screen's filter dialog opened, dragged across the
// layouts with it open, then closed.
void dragWithTheFilterDialog(JourneyApp &app)
{
    JOURNEY_STEP(app.resizeTo(Phone));
    // A press that lands while the phone layout replaces the wider one (a
    // loaded machine draws late) reaches the button that is going away: the
    // cashier presses again.
    for (int press = 0; press < 3 && !app.dialogOpen(); ++press) {
        JOURNEY_STEP(app.click(QStringLiteral("filterButton")));
        QTest::qWaitFor([&] { return app.dialogOpen(); }, 5000);
    }
    JOURNEY_STEP(app.waitFor([&] { return app.dialogOpen(); }, QStringLiteral("the filter dialog")));
    JOURNEY_STEP(dragAcrossTheLayouts(app));
    JOURNEY_STEP(app.resizeTo(Phone));
    if (app.dialogOpen())
        JOURNEY_STEP(app.key(Qt::Key_Escape));
    JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the filter dialog to close")));
    JOURNEY_STEP(app.resizeTo(Tablet));
}

// The scene rectangles of the header's buttons of `view` (named in
// `buttons`), each checked to lie inside the window and to be as wide as
// its content asks (a label cut at its end is a button narrower than that).
QList<QRectF> headerButtons(JourneyApp &app, QQuickItem *view, const QStringList &buttons)
{
    QList<QRectF> rects;
    const QRectF window(QPointF(0, 0), app.window()->size());
    for (const QString &name : buttons) {
        QQuickItem *button = app.findIn(view, name);
        if (!button) {
            QTest::qFail(qPrintable(QStringLiteral("%1 not shown").arg(name)), __FILE__, __LINE__);
            return rects;
        }
        const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QString where = QStringLiteral("%9: %1 at %2,%3 %4x%5 (content %6 wide) in a %7x%8 window")
                                  .arg(name).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                                  .arg(button->implicitWidth()).arg(window.width()).arg(window.height()).arg(view->objectName());
        if (!window.contains(rect) || button->width() < button->implicitWidth() - 0.5) {
            QTest::qFail(qPrintable(where), __FILE__, __LINE__);
            return rects;
        }
        rects << rect;
    }
    return rects;
}

QString describe(const QList<QRectF> &rects)
{
    QStringList out;
    for (const QRectF &r : rects)
        out << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return out.join(QStringLiteral("; "));
}

// The sale screen's products table shows its first row whole, under the
// titles.
void checkFirstRowWhole(JourneyApp &app)
{
    QQuickItem *header = app.find(QStringLiteral("tableHeader"));
    QQuickItem *row = app.find(QStringLiteral("tableRow_0"));
    QVERIFY2(header && row, "the products table with its rows");
    const qreal titlesBottom = header->mapToScene(QPointF(0, header->height())).y();
    const qreal rowTop = row->mapToScene(QPointF(0, 0)).y();
    QVERIFY2(qAbs(rowTop - titlesBottom) < 0.5,
             qPrintable(QStringLiteral("the first row's top at %1, the titles' bottom at %2").arg(rowTop).arg(titlesBottom)));
}

} // namespace

class ResizeJourneys : public QObject
{
    Q_OBJECT

private slots:
    // Each list screen reached at 1280x800 from the phone size is laid out
    // as it is from the desktop size: the header's buttons inside the
    // window, whole, where they stand when the window comes from the other
    // side (the filter panel open where the screen has one). And the sale
    // screen's products table keeps its first row whole after resizes.
    void aScreenLaidOutAtASizeLooksTheSameWhateverSizesCameBefore()
    {
        JourneyApp::Options options;
        options.windowSize = Tablet;
        JourneyApp app(options);
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());

        // The sale screen's products table, its highlight moved down by the
        // keys (as a cashier looks for a product in the search field).
        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("tableRow_0")); }, QStringLiteral("the products table")));
        for (int i = 0; i < 9; ++i)
            JOURNEY_STEP(app.key(Qt::Key_Down));
        for (const QSize &from : {Phone, Desktop}) {
            JOURNEY_STEP(app.resizeTo(from));
            JOURNEY_STEP(dragTo(app, {Tablet}));
            JOURNEY_STEP(checkFirstRowWhole(app));
        }

        struct ListScreen {
            QStringList menu; // the side menu's entries to press, in turn
            QString view;
            QStringList buttons; // the header's, left to right
            bool filterPanel;
        };
        const QList<ListScreen> screens = {
            {{QStringLiteral("Caja")}, QStringLiteral("cashesView"),
             {QStringLiteral("refreshButton"), QStringLiteral("filterButton"), QStringLiteral("headerOpenCashButton")}, true},
            {{QStringLiteral("Documentos")}, QStringLiteral("documentsView"),
             {QStringLiteral("refreshButton"), QStringLiteral("filterButton")}, true},
            {{QStringLiteral("Cotizaciones")}, QStringLiteral("quotationsView"),
             {QStringLiteral("refreshButton"), QStringLiteral("addButton"), QStringLiteral("filterButton")}, true},
            {{QStringLiteral("Clientes")}, QStringLiteral("customersView"),
             {QStringLiteral("listRefresh"), QStringLiteral("listAdd")}, false},
            {{QStringLiteral("Regresar"), QStringLiteral("Productos")}, QStringLiteral("itemsView"),
             {QStringLiteral("refreshButton"), QStringLiteral("addButton")}, false},
            {{QStringLiteral("Categorías")}, QStringLiteral("categoriesView"),
             {QStringLiteral("listRefresh"), QStringLiteral("listAdd")}, false},
        };
        for (const ListScreen &screen : screens) {
            for (const QString &entry : screen.menu)
                JOURNEY_STEP(openFromMenu(app, entry));
            QQuickItem *view = nullptr;
            JOURNEY_STEP(app.waitFor([&] { return (view = app.find(screen.view)) != nullptr; }, screen.view));
            if (screen.filterPanel && !app.findText(QStringLiteral("[-Ver menos]"), view)) {
                JOURNEY_STEP(app.clickIn(view, QStringLiteral("filterButton")));
                JOURNEY_STEP(app.waitFor([&] { return app.findText(QStringLiteral("[-Ver menos]"), view) != nullptr; },
                                         QStringLiteral("the filter panel of %1").arg(screen.view)));
            }
            QList<QRectF> fromPhone;
            JOURNEY_STEP(app.resizeTo(Phone));
            JOURNEY_STEP(dragTo(app, {Tablet}));
            JOURNEY_STEP(fromPhone = headerButtons(app, view, screen.buttons));
            JOURNEY_STEP(app.resizeTo(Desktop));
            JOURNEY_STEP(dragTo(app, {Tablet}));
            QList<QRectF> fromDesktop;
            JOURNEY_STEP(fromDesktop = headerButtons(app, view, screen.buttons));
            QVERIFY2(fromPhone == fromDesktop, qPrintable(QStringLiteral("%1: the buttons from the phone size at %2, from the desktop size at %3")
                                                              .arg(screen.view, describe(fromPhone), describe(fromDesktop))));
        }
    }

    void theWindowIsResizedAcrossTheLayoutsOnEveryMainScreen()
    {
        JourneyApp::Options options;
        options.windowSize = Tablet;
        JourneyApp app(options);
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());

        // The sale screen: four parked carts, a line chosen in the price
        // chooser, the strip's edge buttons, the categories tab.
        for (int i = 0; i < 3; ++i) {
            JOURNEY_STEP(app.click(QStringLiteral("cartAddButton")));
            JOURNEY_STEP(app.click(QStringLiteral("renameCartCancel")));
            JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the rename dialog to close")));
        }
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cartChip3")); }, QStringLiteral("the fourth cart")));
        // A product sold by the unit and in a pack: its price chooser lets
        // its rows go as it closes, and stays, sized by the window.
        const QString milk = QStringLiteral("Leche evaporada 400 g");
        JOURNEY_STEP(app.scan(BackofficeDouble::sampleBarcode(11)));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("unitChooserTitle")) && app.shows(QStringLiteral("unitChoose_1")); },
                                 QStringLiteral("the price chooser with its rows")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines().contains(milk); }, QStringLiteral("the milk in the cart")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        for (const QString &edge : {QStringLiteral("cartChipsMoreBeforeButton"), QStringLiteral("cartChipsMoreAfterButton")})
            if (app.shows(edge))
                JOURNEY_STEP(app.click(edge));
        JOURNEY_STEP(app.clickText(QStringLiteral("Categorías"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(dragAcrossTheLayouts(app));

        // "Caja", "Documentos" and "Cotizaciones": each dragged as it loads,
        // then with its filter dialog open; the other main screens as they
        // load ("Productos" chosen at desktop size).
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashesView")); }, QStringLiteral("the cash screen")));
        JOURNEY_STEP(dragWithTheFilterDialog(app));
        JOURNEY_STEP(app.resizeTo(Desktop));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Productos")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("itemsView")); }, QStringLiteral("the products")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Categorías")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Regresar")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Ajustes")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Documentos")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("documentsView")); }, QStringLiteral("the documents")));
        JOURNEY_STEP(dragWithTheFilterDialog(app));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Clientes")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Cotizaciones")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("quotationsView")); }, QStringLiteral("the quotations")));
        JOURNEY_STEP(dragWithTheFilterDialog(app));

        // A quotation being written: a line from the catalogue, shown as a
        // card on phones and as a table row elsewhere.
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("quotationsView")), QStringLiteral("addButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("quotationFormView")) && !app.shows(QStringLiteral("loadingOverlay")); },
                                 QStringLiteral("the quotation form")));
        JOURNEY_STEP(app.click(QStringLiteral("addProducts")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("categoryGrid")); }, QStringLiteral("the catalogue")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Bebidas"), app.find(QStringLiteral("categoryGrid"))));
        const QString water = QStringLiteral("Agua mineral 625 ml");
        QQuickItem *addWater = nullptr;
        JOURNEY_STEP(app.waitFor([&] {
            addWater = nullptr;
            for (QQuickItem *p = app.findText(water, app.find(QStringLiteral("productList"))); p && !addWater; p = p->parentItem())
                addWater = app.findIn(p, QStringLiteral("addItem"));
            return addWater != nullptr;
        }, QStringLiteral("the water in the catalogue")));
        JOURNEY_STEP(app.click(addWater));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Agregar Producto")); }, QStringLiteral("the add dialog")));
        JOURNEY_STEP(app.click(QStringLiteral("addButton"))); // the dialog's
        JOURNEY_STEP(app.waitFor([&] { return !app.showsText(QStringLiteral("Agregar Producto")); }, QStringLiteral("the add dialog to close")));
        JOURNEY_STEP(app.click(QStringLiteral("catalogueClose")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the catalogue to close")));
        JOURNEY_STEP(dragAcrossTheLayouts(app));
        // The line is still there, in the form of the layout the window ends in.
        JOURNEY_STEP(app.waitFor([&] { return app.findText(water, app.find(QStringLiteral("linesTable"))) != nullptr; },
                                 QStringLiteral("the line of the water")));
    }
};

QTEST_MAIN(ResizeJourneys)
#include "test_resize_journeys.moc"
