// The management screens end to end, through the real window offscreen, on
// a device with its own database (mode 0): the sample shop's administrator
// signs in against the back-office double, creates a category on the
// categories screen and a product with a picture in it on the items screen
// and its form; then, as the cashier, opens a cash session at the sale
// screen's gate and sells that product (the sale's own steps); then the
// cash sessions screen ("/cashes") shows the session, it is closed with the
// balances its sale gives, and its report ticket reaches the shop's
// loopback printer.

#include "sale_end_to_end_steps.h"

#include "ui/categories/categories_controller.h"
#include "ui/items/item_form_controller.h"
#include "ui/items/items_controller.h"
#include "ui/items/picture_source.h"

#include "core/app_paths.h"
#include "core/logger.h"
#include "remote/sync_service.h"

#include <QFileInfo>
#include <QImage>

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

using namespace SaleSteps;

class ManagementEndToEndTest : public QObject
{
    Q_OBJECT

    Application m_app;

    // The window's item named `name` on the current page, or null.
    QQuickItem *onPage(const char *name) const
    {
        QQuickItem *page = m_app.window ? m_app.window->currentPage() : nullptr;
        return page ? page->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }

    // The values of `key` in a list the screens show.
    static QStringList namesOf(const QVariantList &rows, const char *key = "name")
    {
        QStringList names;
        for (const QVariant &row : rows)
            names << row.toMap().value(QString::fromLatin1(key)).toString();
        return names;
    }

    // Answers the confirmation on screen (there must be exactly one).
    void confirmOnScreen()
    {
        QTRY_COMPARE(m_app.dialogs->openConfirms().size(), 1);
        m_app.dialogs->answerConfirm(m_app.dialogs->openConfirms().first(), true);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init()
    {
        m_app.setUp();
        PictureSource::setCurrent(std::make_shared<PictureSourceDouble>());
    }
    void cleanup()
    {
        PictureSource::setCurrent(nullptr);
        m_app.tearDown();
    }

    void aSoldSessionIsClosedAndReported()
    {
        m_app.signInOnline();
        if (QTest::currentTestFailed())
            return;
        QSqlDatabase db = DatabaseHelper::instance().database();
        auto pos = Container::find<PosController>();
        auto cashes = Container::find<CashesController>();

        QTRY_VERIFY(cashes->isAdmin());

        // The categories screen: "Lácteos y Quesos" through its one-field
        // dialog; the save reaches the back office, which gives its id.
        m_app.router->offAllNamed(CategoriesController::Route);
        QTRY_VERIFY(m_app.showsRoute(CategoriesController::Route));
        QTRY_COMPARE(m_app.window->currentPage()->objectName(), QStringLiteral("categoriesView"));
        auto categories = Container::find<CategoriesController>();
        categories->setTimings({0, 0, 0});
        QTRY_VERIFY(!categories->isLoading());
        categories->openDialog();
        QVERIFY(categories->dialogOpen());
        categories->categoryName()->setText(QStringLiteral("Lácteos y Quesos"));
        categories->saveCategory();
        QTRY_VERIFY(!categories->dialogOpen());
        QTRY_COMPARE(rowOf(db, QStringLiteral("SELECT sync_status FROM categories WHERE name = ?"),
                           {QStringLiteral("LÁCTEOS Y QUESOS")})
                         .value(QStringLiteral("sync_status"))
                         .toString(),
                     QStringLiteral("PENDING_CREATE"));
        // The next synchronisation gives it its back-office id.
        QCOMPARE(TestSupport::outcome(Container::find<SyncService>()->startFullBackgroundSync()), QStringLiteral("ok"));
        QVERIFY(rowOf(db, QStringLiteral("SELECT remote_id FROM categories WHERE name = ?"), {QStringLiteral("LÁCTEOS Y QUESOS")})
                    .value(QStringLiteral("remote_id"))
                    .toLongLong()
                > 0);
        const QVariantMap category = rowOf(db, QStringLiteral("SELECT * FROM categories WHERE name = ?"),
                                           {QStringLiteral("LÁCTEOS Y QUESOS")});
        QTRY_VERIFY(namesOf(categories->categoriesModel()).contains(QStringLiteral("LÁCTEOS Y QUESOS")));

        // The items screen and its form: a new product of that category
        // with a price, an initial stock and a picture from the gallery.
        m_app.router->offAllNamed(ItemsController::Route);
        QTRY_VERIFY(m_app.showsRoute(ItemsController::Route));
        QTRY_COMPARE(m_app.window->currentPage()->objectName(), QStringLiteral("itemsView"));
        auto items = Container::find<ItemsController>();
        items->setTimings({0, 0, 0});
        items->form()->setTimings({0});
        QTRY_VERIFY(items->catalogsLoaded());
        QTemporaryDir pictureDir;
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(qRgb(240, 230, 200));
        QVERIFY(picture.save(pictureDir.filePath(QStringLiteral("queso.png")), "PNG"));
        auto pictures = std::static_pointer_cast<PictureSourceDouble>(PictureSource::current());
        pictures->answers << PictureSource::Result{pictureDir.filePath(QStringLiteral("queso.png")), {}, false};

        items->toItemForm();
        QTRY_VERIFY(m_app.showsRoute(ItemsController::FormRoute));
        QTRY_COMPARE(m_app.window->currentPage()->objectName(), QStringLiteral("itemFormView"));
        // The screen prepares the form once it is shown.
        QTRY_VERIFY(m_app.window->currentPage()->property("initialized").toBool());
        ItemFormController *form = items->form();
        QTRY_VERIFY(!form->isLoading());
        QCOMPARE(form->title(), QStringLiteral("Nuevo Producto"));
        form->description()->setText(QStringLiteral("Queso fresco de Cajamarca"));
        form->salePrice()->setText(QStringLiteral("45.50"));
        form->stock()->setText(QStringLiteral("10"));
        form->choices()->chooseCategory(category);
        QCOMPARE(form->choices()->formCategoryName(), QStringLiteral("LÁCTEOS Y QUESOS"));
        form->picture()->openImageSheet();
        form->picture()->pickImage(0);
        QTRY_COMPARE(form->picture()->selectedImage(), pictureDir.filePath(QStringLiteral("queso.png")));
        QSignalSpy itemSaved(form, &ItemFormController::saved);
        form->saveItem();
        QTRY_COMPARE_WITH_TIMEOUT(itemSaved.count(), 1, 15000);
        QTRY_VERIFY(m_app.showsRoute(ItemsController::Route));

        // Stored with its picture (a local copy, and the name the back
        // office gave the upload) and its stock row in the branch's
        // warehouse.
        const QVariantMap item
            = rowOf(db, QStringLiteral("SELECT * FROM items WHERE description = ?"), {QStringLiteral("Queso fresco de Cajamarca")});
        const qint64 itemId = item.value(QStringLiteral("id")).toLongLong();
        QStringList stored;
        for (const QVariantMap &row : Sql::select(db, QStringLiteral("SELECT description FROM items ORDER BY id DESC LIMIT 3")))
            stored << row.value(QStringLiteral("description")).toString();
        QVERIFY2(itemId > 0, qPrintable(stored.join(QStringLiteral(" | "))));
        QCOMPARE(item.value(QStringLiteral("category_id")).toLongLong(), category.value(QStringLiteral("remote_id")).toLongLong());
        QCOMPARE(item.value(QStringLiteral("sale_unit_price")).toDouble(), 45.5);
        const QString medium = item.value(QStringLiteral("image_medium")).toString();
        QVERIFY(QFileInfo(medium).isFile());
        QVERIFY(medium.startsWith(AppPaths::documentsDir()));
        const QString uploaded = item.value(QStringLiteral("image")).toString();
        QVERIFY(!uploaded.isEmpty());
        QVERIFY(!m_app.backoffice->uploadedFile(uploaded).isEmpty());
        const QList<QVariantMap> stockRows
            = Sql::select(db, QStringLiteral("SELECT * FROM item_warehouse WHERE item_id = ?"), {itemId});
        QCOMPARE(stockRows.size(), 1);
        QCOMPARE(stockRows.first().value(QStringLiteral("warehouse_id")).toLongLong(), 1);
        QCOMPARE(stockRows.first().value(QStringLiteral("stock")).toDouble(), 10.0);

        // The cashier's sale screen: the product under its new category.
        m_app.router->offAllNamed(QStringLiteral("/pos"));
        QTRY_VERIFY(m_app.showsRoute(QStringLiteral("/pos")));
        openCashSession(*pos, *cashes);
        if (QTest::currentTestFailed())
            return;
        const qint64 cashId = rowOf(db, QStringLiteral("SELECT id FROM cash WHERE state = 1"))
                                  .value(QStringLiteral("id"))
                                  .toLongLong();
        QVERIFY(cashId > 0);

        pos->catalogue()->setCurrentTabIndex(pos->settings()->categoriesTabIndex());
        pos->catalogue()->selectCategory(QStringLiteral("LÁCTEOS Y QUESOS"));
        QTRY_VERIFY(rowWithDescription(*pos->catalogue()->filteredItems(), QStringLiteral("Queso fresco de Cajamarca")) >= 0);
        QCOMPARE(pos->catalogue()->filteredItems()->rowCount(), 1);
        const QVariantMap shown = pos->catalogue()->filteredItems()->get(0);
        QCOMPARE(shown.value(QStringLiteral("itemId")).toLongLong(), itemId);
        pos->itemPicker()->tapItemCard(itemId, false);
        QTRY_VERIFY(pos->lines()->cartItems()->rowCount() == 1 || pos->unitChooser()->isOpen());
        if (pos->unitChooser()->isOpen())
            pos->unitChooser()->chooseUnit(0);
        QTRY_COMPARE(pos->lines()->cartItems()->rowCount(), 1);
        QCOMPARE(pos->lines()->cartItems()->get(0).value(QStringLiteral("title")).toString(), QStringLiteral("Queso fresco de Cajamarca"));
        QTRY_COMPARE(pos->total(), 45.5);
        const double total = pos->total();
        pos->goToPayment();
        payWithCashAndYape(m_app, total);
        if (QTest::currentTestFailed())
            return;

        // The sold line, the stock it lowered and the sale in the session.
        const QList<QVariantMap> documents = Sql::select(db, QStringLiteral("SELECT * FROM documents"));
        QCOMPARE(documents.size(), 1);
        const qint64 documentId = documents.first().value(QStringLiteral("id")).toLongLong();
        QCOMPARE(documents.first().value(QStringLiteral("total")).toDouble(), 45.5);
        const QList<QVariantMap> lines
            = Sql::select(db, QStringLiteral("SELECT * FROM document_items WHERE document_id = ?"), {documentId});
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().value(QStringLiteral("item_id")).toLongLong(), itemId);
        QCOMPARE(lines.first().value(QStringLiteral("quantity")).toDouble(), 1.0);
        QCOMPARE(rowOf(db, QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ? AND warehouse_id = 1"), {itemId})
                     .value(QStringLiteral("stock"))
                     .toDouble(),
                 9.0);
        QCOMPARE(Sql::select(db, QStringLiteral("SELECT * FROM cash_documents WHERE cash_id = ? AND document_id = ?"),
                             {cashId, documentId})
                     .size(),
                 1);
        const qsizetype receiptJobs = m_app.printer->connections();

        // The cash sessions screen, in the frame, shares the sale screen's
        // controller and shows the open session.
        m_app.router->offAllNamed(QStringLiteral("/cashes"));
        QTRY_VERIFY(m_app.showsRoute(QStringLiteral("/cashes")));
        QCOMPARE(Container::find<CashesController>(), cashes);
        QTRY_COMPARE(m_app.window->currentPage()->objectName(), QStringLiteral("cashesView"));
        QVERIFY(onPage("navbar") != nullptr);
        cashes->refresh();
        QTRY_VERIFY(!cashes->isBusy() && !cashes->isLoading());
        const QString title = onPage("cashesTitle")->property("text").toString();
        QCOMPARE(title, cashes->isAdmin() ? QStringLiteral("Listado de cajas") : QStringLiteral("Mi Caja"));
        QTRY_VERIFY(cashes->hasMyOpenCash());
        QCOMPARE(cashes->myOpenCash()->referenceNumber.value_or(QString()), QStringLiteral("Turno mañana"));

        // Closing: the question, then the balances the sale gives.
        cashes->closing()->requestCloseCash(cashId);
        confirmOnScreen();
        QTRY_COMPARE(rowOf(db, QStringLiteral("SELECT state FROM cash WHERE id = ?"), {cashId})
                         .value(QStringLiteral("state"))
                         .toInt(),
                     0);
        QTRY_VERIFY(!cashes->isBusy());
        const QVariantMap closed = rowOf(db, QStringLiteral("SELECT * FROM cash WHERE id = ?"), {cashId});
        QVERIFY(qAbs(closed.value(QStringLiteral("income")).toDouble() - total) < 0.001);
        QVERIFY(qAbs(closed.value(QStringLiteral("final_balance")).toDouble() - (100.0 + total)) < 0.001);
        QCOMPARE(closed.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CLOSED"));
        // Once the closing has reached the back office, the sale screen
        // asks for a new session.
        QCOMPARE(TestSupport::outcome(Container::find<SyncService>()->startFullBackgroundSync()), QStringLiteral("ok"));
        QCOMPARE(TestSupport::outcome(pos->cashGate()->forceCashCheckTask()), QStringLiteral("ok"));
        QVERIFY(!pos->cashGate()->hasOpenCash());

        // The report ticket, chosen in the report options, on the printer.
        cashes->reports()->showReportOptions(cashId);
        QTRY_VERIFY(cashes->reports()->reportOptionsOpen());
        cashes->reports()->chooseReportOption(QStringLiteral("ticket"));
        QVERIFY(!cashes->reports()->reportOptionsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!cashes->reports()->isGeneratingReport(), 20000);
        QTRY_VERIFY(m_app.printer->connections() > receiptJobs
                    && m_app.printer->closedCount() == m_app.printer->connections());
        QByteArray report;
        for (qsizetype i = receiptJobs; i < m_app.printer->jobs.size(); ++i)
            report += m_app.printer->jobs.at(i);
        QVERIFY2(report.contains("REPORTE DE CAJA"), report.left(200).toHex().constData());
        QVERIFY(report.contains("Turno ma"));
        QVERIFY(report.contains(QByteArray::number(100.0 + total, 'f', 2)));
        QVERIFY(!report.contains("null"));
    }
};

QTEST_MAIN(ManagementEndToEndTest)
#include "test_management_end_to_end.moc"
