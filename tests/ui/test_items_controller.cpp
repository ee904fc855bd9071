// The items controller and its item form over a real database file and the
// back-office double on 127.0.0.1 (a standalone device, mode 0): the list
// with its warehouse, category and search filters and the barcode scan;
// creating and editing a product with its price rows, units, initial stock
// and picture (copied into the documents folder and uploaded); what an
// unrelated edit keeps; refused and failed saves; deleting.

#include "items_test_support.h"
#include "pos_fixture.h"

#include "backoffice_double.h"
#include "remote/credential_store.h"
#include "remote/item_repository.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/data_changes.h"
#include "core/date_time.h"
#include "core/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ItemsTest;
using TestSupport::await;
using TestSupport::outcome;

namespace {

QStringList itemsControllerNamesOf(const QList<Item> &items)
{
    QStringList out;
    for (const Item &item : items)
        out << item.description.value_or(QString());
    out.sort();
    return out;
}

QVariantMap itemsControllerRow(const QString &sql, const QVariantList &args = {})
{
    return Sql::selectOne(DatabaseHelper::instance().database(), sql, args).value_or(QVariantMap());
}

QList<QVariantMap> rows(const QString &sql, const QVariantList &args = {})
{
    return Sql::select(DatabaseHelper::instance().database(), sql, args);
}

} // namespace

class TestItemsController : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> f;

    void start(bool withBackoffice = false)
    {
        PosFixture::Options options;
        options.withBackoffice = withBackoffice;
        f = std::make_unique<PosFixture>(options);
        if (withBackoffice)
            CredentialStore::shared()->setToken(f->backoffice()->validToken());
        addAffectationCatalogue();
        PictureSource::setCurrent(std::make_shared<PictureSourceDouble>());
    }

    PictureSourceDouble &pictures() { return *std::static_pointer_cast<PictureSourceDouble>(PictureSource::current()); }

private slots:
    void cleanup()
    {
        QTest::qWait(1); // delayed messages reach this test's screen double
        PictureSource::setCurrent(nullptr);
        VideoSource::setFactory({});
        f.reset();
    }

    // Start-up: the warehouse preference absent counts as on, the branch is
    // warehouse 1; page 1 lists every active product stocked there; the
    // catalogues and categories are known to the form.
    void startUpListsTheBranchStock()
    {
        start();
        f->exec(QStringLiteral("UPDATE items SET status = 0 WHERE id = ?"), {PosFixture::Sample::noPrice});
        auto items = makeItemsController();
        QVERIFY(items->searchItemsWarehouse());
        QCOMPARE(items->warehouseId(), 1);
        auto repo = Container::find<ItemRepository>();
        QCOMPARE(repo->filtersForContext(ItemsController::ItemsContext).value("warehouse_id").toInt(), 1);
        QTRY_COMPARE(items->items().size(), PosFixture::Sample::itemCount - 1);
        QCOMPARE(items->totalCount(), PosFixture::Sample::itemCount - 1);
        QCOMPARE(items->totalPages(), 1);
        QVERIFY(!itemsControllerNamesOf(items->items()).contains(QStringLiteral("Producto sin precio")));
        QCOMPARE(items->unitTypeNames(),
                 (QStringList{"Unidad", "Caja", "Paquete", "Docena", "Kilogramo"}));
        QCOMPARE(items->affectationTypeNames().first(), QStringLiteral("Gravado - Operación Onerosa"));
        QTRY_VERIFY(items->categories().size() > 1);
        QCOMPARE(items->categories().first().name, QStringLiteral("Todos"));
        QCOMPARE(items->categories().first().id, std::optional<qint64>(0));
    }

    // Products changed elsewhere (a sale here or on a till, a form): the
    // list reads the page it shows again with its search, in place: the
    // same page, no loading state, the stock as stored. A page whose rows
    // all went gives way to the last page there is.
    void aChangeElsewhereReloadsTheShownPageInPlace()
    {
        start();
        auto repository = Container::find<ItemRepository>();
        for (int n = 1; n <= 12; ++n) {
            Item item;
            item.description = item.name = QStringLiteral("Galleta %1").arg(n, 2, 10, QLatin1Char('0'));
            item.unitTypeId = QStringLiteral("NIU");
            item.currencyTypeId = QStringLiteral("PEN");
            item.saleUnitPrice = 1.0;
            item.saleAffectationIgvTypeId = QStringLiteral("10");
            item.stock = 10;
            item.active = true;
            item.warehouseId = 1;
            outcome(repository->createItem(item));
        }
        auto items = makeItemsController();
        // The search reloads at once; its later reload is kept out of the way.
        items->setTimings({0, 3600 * 1000, 0});
        items->searchTextEdited(QStringLiteral("Galleta"));
        QTRY_COMPARE(items->totalPages(), 2);
        items->changePage(2);
        const int onSecondPage = items->totalCount() - 10;
        QTRY_COMPARE(items->items().size(), onSecondPage);
        const qint64 shown = *items->items().first().id;
        f->exec(QStringLiteral("UPDATE item_warehouse SET stock = 7 WHERE item_id = ?"), {shown});

        QSignalSpy loading(items.get(), &ManagementListController::isLoadingChanged);
        outcome(DataChanges::instance().changed(DataChanges::Kind::items));
        QCOMPARE(items->currentPage(), 2);
        QCOMPARE(items->searchQuery(), QStringLiteral("Galleta"));
        QCOMPARE(items->items().size(), onSecondPage);
        QCOMPARE(*items->items().first().id, shown);
        QCOMPARE(items->items().first().stock, std::optional<double>(7.0));
        QCOMPARE(loading.count(), 0);

        for (const Item &gone : items->items())
            f->exec(QStringLiteral("UPDATE items SET status = 0 WHERE id = ?"), {*gone.id});
        outcome(DataChanges::instance().changed(DataChanges::Kind::items));
        QTRY_COMPARE(items->currentPage(), 1);
        QCOMPARE(items->totalPages(), 1);
        QCOMPARE(items->items().size(), 10);
        QCOMPARE(items->searchQuery(), QStringLiteral("Galleta"));
    }

    // The warehouse switch off: the "items" filters never hold a warehouse.
    void warehouseSwitchOff()
    {
        start();
        f->setPreference(QStringLiteral("searchItemsWarehouse"), false);
        auto items = makeItemsController();
        QVERIFY(!items->searchItemsWarehouse());
        outcome(items->refreshData());
        QVERIFY(!Container::find<ItemRepository>()->filtersForContext(ItemsController::ItemsContext).contains(
            QStringLiteral("warehouse_id")));
    }

    // The category filter: a category narrows the list; the "all" entry and
    // a category without back-office id list everything; choosing keeps the
    // search box's text but lists page 1 without it.
    void categoryFilter()
    {
        start();
        auto items = makeItemsController();
        QTRY_COMPARE(items->items().size(), PosFixture::Sample::itemCount);

        items->searchTextEdited(QStringLiteral("Arroz"));
        QTRY_COMPARE(itemsControllerNamesOf(items->items()), QStringList{QStringLiteral("Arroz Extra 1kg")});
        QTest::qWait(1); // the search debounce (0 ms here) runs before the user's next choice

        items->chooseCategory(QVariantMap{{"id", 50}, {"remote_id", PosFixture::Sample::drinksCategory}, {"name", "Bebidas"}});
        QTRY_COMPARE(itemsControllerNamesOf(items->items()),
                     (QStringList{QStringLiteral("Agua Mineral 625ml"), QStringLiteral("Gaseosa Cola 500ml")}));
        QCOMPARE(items->selectedCategoryName(), QStringLiteral("Bebidas"));
        QCOMPARE(items->selectedCategoryIdValue().toLongLong(), PosFixture::Sample::drinksCategory);
        QCOMPARE(items->searchQuery(), QStringLiteral("Arroz"));

        items->chooseCategory(QVariantMap{{"id", 51}, {"remote_id", QVariant()}, {"name", "NUEVA"}});
        QTRY_COMPARE(items->items().size(), PosFixture::Sample::itemCount);
        QVERIFY(!items->selectedCategoryIdValue().isValid());

        items->chooseCategory(QVariantMap{{"id", 50}, {"remote_id", PosFixture::Sample::cleaningCategory}, {"name", "Limpieza"}});
        QTRY_COMPARE(itemsControllerNamesOf(items->items()),
                     (QStringList{QStringLiteral("Detergente 1kg"), QStringLiteral("Producto sin precio")}));
        items->chooseCategory(QVariantMap{{"id", 0}, {"name", "Todas"}});
        QTRY_COMPARE(items->items().size(), PosFixture::Sample::itemCount);
        QCOMPARE(items->selectedCategoryName(), QStringLiteral("Todas"));
        QVERIFY(!Container::find<ItemRepository>()->filtersForContext(ItemsController::ItemsContext).contains(
            QStringLiteral("category_id")));
    }

    // The scan button: a read code becomes the search text and finds the
    // product by its barcode; leaving the scanner changes nothing.
    void barcodeScanSearches()
    {
        start();
        useQuietCamera(f->router());
        f->router().offAllNamed(QStringLiteral("/pos"));
        auto items = makeItemsController();
        QSignalSpy replaced(items.get(), &ItemsController::searchTextReplaced);

        items->scanSearch();
        QCOMPARE(f->router().currentRoute(), ScannerController::BarcodeRoute);
        ScannerController::openController()->back();
        QTRY_VERIFY(f->router().currentRoute() != ScannerController::BarcodeRoute);
        QCOMPARE(items->searchQuery(), QString());
        QCOMPARE(replaced.size(), 0);

        items->scanSearch();
        readCode(PosFixture::Sample::riceBarcode);
        QTRY_COMPARE(items->searchQuery(), PosFixture::Sample::riceBarcode);
        QCOMPARE(replaced.size(), 1);
        QTRY_COMPARE(itemsControllerNamesOf(items->items()), QStringList{QStringLiteral("Arroz Extra 1kg")});
    }

    // The view maps: names, codes, prices, stock texts and pictures as the
    // list shows them.
    void viewMaps()
    {
        Item item;
        item.id = 9;
        item.saleUnitPrice = 12.5;
        item.stock = 2.5;
        QVariantMap map = ItemsController::toMap(item);
        QCOMPARE(map.value("displayName").toString(), QStringLiteral("Producto"));
        QCOMPARE(map.value("codeText").toString(), QStringLiteral("-"));
        QCOMPARE(map.value("priceText").toString(), QStringLiteral("S/ 12.50"));
        item.saleUnitPrice = 2.675; // a half cent, just below it in binary
        QCOMPARE(ItemsController::toMap(item).value("priceText").toString(), QStringLiteral("S/ 2.68"));
        QCOMPARE(map.value("stockText").toString(), QStringLiteral("2.5"));
        QVERIFY(map.value("stockPositive").toBool());
        item.stock = std::nullopt;
        item.imageMedium = QStringLiteral("/no/such/picture.png");
        map = ItemsController::toMap(item);
        QVERIFY(!map.value("hasStock").toBool());
        QCOMPARE(map.value("stockText").toString(), QStringLiteral("0.0"));
        QVERIFY(!map.value("stockPositive").toBool());
        QCOMPARE(map.value("imageSource").toString(), QString());
        item.imageMedium = QStringLiteral("https://example.invalid/a.png");
        QCOMPARE(ItemsController::toMap(item).value("imageSource").toString(), item.imageMedium.value());
    }

    // A new product with two price rows (one unit changed to a dozen), an
    // initial stock and a picture: stored with its units, its stock row in
    // the branch's warehouse (so the list and the sale screen show it at
    // once), its picture copied into "items" and uploaded to the back office.
    void createWithPricesStockAndPicture()
    {
        start(true);
        auto items = makeItemsController();
        auto *form = items->form();
        QTemporaryDir pictureDir;
        pictures().answers << PictureSource::Result{writePicture(pictureDir.filePath("foto.png")), {}, false};

        items->toItemForm();
        outcome(form->initializeFormSafely(std::nullopt));
        QVERIFY(!form->isEditing());
        QVERIFY(form->showStockTab());
        QCOMPARE(form->title(), QStringLiteral("Nuevo Producto"));
        form->description()->setText(QStringLiteral("Queso Fresco 1kg"));
        form->salePrice()->setText(QStringLiteral("18.5"));
        form->purchasePrice()->setText(QStringLiteral("12"));
        form->barcode()->setText(QStringLiteral("7750009990001"));
        form->internalCode()->setText(QStringLiteral("QF-1"));
        form->choices()->setSelectedUnit(QStringLiteral("Kilogramo"));
        form->choices()->setSelectedSaleAffectation(QStringLiteral("Exonerado - Operación Onerosa"));
        form->choices()->setSelectedProductionArea(QStringLiteral("Cocina"));
        form->stock()->setText(QStringLiteral("12.7"));
        form->stockMin()->setText(QStringLiteral("2"));
        form->setFavorite(true);
        form->choices()->chooseCategory(QVariantMap{{"id", 3}, {"remote_id", PosFixture::Sample::groceryCategory}, {"name", "Abarrotes"}});

        form->prices()->addPriceItem();
        form->prices()->addPriceItem();
        QCOMPARE(form->prices()->priceRowsModel().size(), 2);
        form->prices()->setRowUnit(1, QStringLiteral("Docena"));
        QCOMPARE(form->prices()->quantityField(1).value_or(QString()), QStringLiteral("12"));
        form->prices()->setRowDescription(0, QStringLiteral("Unidad suelta"));
        form->prices()->setRowQuantity(0, QStringLiteral("1"), false);
        form->prices()->setRowPrice(0, QStringLiteral("18.5"), false);
        form->prices()->setRowPrice(1, QStringLiteral("200"), false);

        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Gallery));
        QCOMPARE(form->picture()->selectedImage(), pictureDir.filePath("foto.png"));

        // Saved at 21:30:00.250 in Lima: stamped in UTC, as the back
        // office's products are.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 21, 30, 0, 250'000); });
        const bool saved = await(form->saveItemAsync());
        DateTime::resetClock();
        QVERIFY(saved);
        QTRY_VERIFY(f->messages().texts().contains(QStringLiteral("Producto creado con éxito")));
        const QString stamp = QStringLiteral("2026-01-06T02:30:00.250Z");

        const QVariantMap stored = itemsControllerRow(QStringLiteral("SELECT * FROM items WHERE description = ?"), {"Queso Fresco 1kg"});
        const qint64 id = stored.value("id").toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(stored.value("sale_unit_price").toDouble(), 18.5);
        QCOMPARE(stored.value("purchase_unit_price").toDouble(), 12.0);
        QCOMPARE(stored.value("unit_type_id").toString(), QStringLiteral("KGM"));
        QCOMPARE(stored.value("sale_affectation_igv_type_id").toString(), QStringLiteral("20"));
        QCOMPARE(stored.value("category_id").toLongLong(), PosFixture::Sample::groceryCategory);
        QCOMPARE(stored.value("production_area_id").toInt(), 1);
        QCOMPARE(stored.value("internal_id").toString(), QStringLiteral("QF-1"));
        QCOMPARE(stored.value("stock").toDouble(), 12.7);
        QCOMPARE(stored.value("stock_min").toDouble(), 2.0);
        QCOMPARE(stored.value("is_favorite").toInt(), 1);
        QCOMPARE(stored.value("created_at").toString(), stamp);
        QCOMPARE(stored.value("updated_at").toString(), stamp);

        const auto units = rows(QStringLiteral("SELECT * FROM item_unit_types WHERE item_id = ? ORDER BY id"), {id});
        QCOMPARE(units.size(), 2);
        QCOMPARE(units[0].value("description").toString(), QStringLiteral("Unidad suelta"));
        QCOMPARE(units[0].value("price1").toDouble(), 18.5);
        QCOMPARE(units[1].value("unit_type_id").toString(), QStringLiteral("DZN"));
        QCOMPARE(units[1].value("quantity_unit").toDouble(), 12.0);
        QCOMPARE(units[1].value("price1").toDouble(), 200.0);
        QCOMPARE(units[1].value("updated_at").toString(), stamp);

        const auto stock = rows(QStringLiteral("SELECT * FROM item_warehouse WHERE item_id = ?"), {id});
        QCOMPARE(stock.size(), 1);
        QCOMPARE(stock[0].value("warehouse_id").toInt(), 1);
        QCOMPARE(stock[0].value("stock").toDouble(), 12.7);
        QCOMPARE(stock[0].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(stock[0].value("created_at").toString(), stamp);

        // The picture: a copy named by the time, under "items"; the upload's name.
        const QString medium = stored.value("image_medium").toString();
        QCOMPARE(QFileInfo(medium).absolutePath(), QDir(AppPaths::documentsDir() + "/items").absolutePath());
        QVERIFY(QFileInfo(medium).fileName().endsWith(".png"));
        QVERIFY(QFileInfo(medium).isFile());
        const QString image = stored.value("image").toString();
        QVERIFY(!image.isEmpty());
        QCOMPARE(f->backoffice()->requests("POST", "**items/upload").size(), 1);
        QVERIFY(!f->backoffice()->uploadedFile(image).isEmpty());

        // Listed at once, here and on the sale screen.
        QTRY_VERIFY(itemsControllerNamesOf(items->items()).contains(QStringLiteral("Queso Fresco 1kg")));
        const auto onSale = await(Container::find<ItemRepository>()->getPage(1, 50, ItemRepository::PosContext, QStringLiteral("Queso")));
        QCOMPARE(onSale.totalCount, 1);
        QVERIFY(!form->isEditing());
        QCOMPARE(form->description()->text(), QString());
    }

    // A new product's unit starts at "NIU", shown by the catalogue's name
    // for it. Edited before its first synchronisation, the product stays
    // one to create (no back-office id 0): the push sends it once, as a new
    // product, and the download that follows is not held back.
    void productEditedBeforeItsFirstSyncIsCreatedOnce()
    {
        start(true);
        auto items = makeItemsController();
        auto *form = items->form();
        items->toItemForm();
        outcome(form->initializeFormSafely(std::nullopt));
        QCOMPARE(form->choices()->selectedUnit(), QStringLiteral("Unidad"));
        QVERIFY(items->unitTypeNames().contains(form->choices()->selectedUnit()));
        form->description()->setText(QStringLiteral("Queso Andino 500g"));
        form->salePrice()->setText(QStringLiteral("15"));
        QVERIFY(await(form->saveItemAsync()));
        const qint64 id = itemsControllerRow(QStringLiteral("SELECT id FROM items WHERE description = ?"), {"Queso Andino 500g"})
                              .value("id").toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(itemsControllerRow(QStringLiteral("SELECT unit_type_id FROM items WHERE id = ?"), {id}).value("unit_type_id").toString(),
                 QStringLiteral("NIU"));

        outcome(form->initializeFormSafely(f->item(id)));
        QVERIFY(form->isEditing());
        form->salePrice()->setText(QStringLiteral("16.5"));
        QVERIFY(await(form->saveItemAsync()));
        const QVariantMap edited = itemsControllerRow(QStringLiteral("SELECT remote_id, sync_status, sale_unit_price FROM items WHERE id = ?"), {id});
        QVERIFY2(edited.value("remote_id").isNull(), qPrintable(edited.value("remote_id").toString()));
        QCOMPARE(edited.value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(edited.value("sale_unit_price").toDouble(), 16.5);

        const int before = f->backoffice()->records(QStringLiteral("items")).size();
        QCOMPARE(outcome(Container::find<ItemRepository>()->syncLocalChanges()), QStringLiteral("ok"));
        const QList<QVariantMap> sent = f->backoffice()->records(QStringLiteral("items"));
        QCOMPARE(sent.size(), before + 1);
        int named = 0;
        for (const QVariantMap &product : sent)
            named += product.value("description").toString() == QStringLiteral("Queso Andino 500g");
        QCOMPARE(named, 1);
        const QVariantMap synced = itemsControllerRow(QStringLiteral("SELECT remote_id, sync_status FROM items WHERE id = ?"), {id});
        QVERIFY(synced.value("remote_id").toLongLong() > 0);
        QCOMPARE(synced.value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    // The product stored is the one the form held when save was pressed,
    // even when the form is reset while its picture is being uploaded (the
    // screen prepares the form once it is shown, which clears it).
    void saveKeepsTheFormAsPressed()
    {
        start(true);
        auto items = makeItemsController();
        auto *form = items->form();
        QTemporaryDir pictureDir;
        pictures().answers << PictureSource::Result{writePicture(pictureDir.filePath("queso.png")), {}, false};
        items->toItemForm();
        outcome(form->initializeFormSafely(std::nullopt));
        form->description()->setText(QStringLiteral("Queso Andino"));
        form->salePrice()->setText(QStringLiteral("30"));
        form->stock()->setText(QStringLiteral("4"));
        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Gallery));

        auto saving = form->saveItemAsync();
        form->clearForm();
        QVERIFY(await(std::move(saving)));

        const QVariantMap stored = itemsControllerRow(QStringLiteral("SELECT * FROM items WHERE description = ?"), {"Queso Andino"});
        QVERIFY(stored.value("id").toLongLong() > 0);
        QCOMPARE(stored.value("sale_unit_price").toDouble(), 30.0);
        QVERIFY(!stored.value("image").toString().isEmpty());
        QCOMPARE(itemsControllerRow(QStringLiteral("SELECT COUNT(*) AS n FROM items WHERE description = ''"), {}).value("n").toInt(), 0);
    }

    // Editing: the form shows the stored stock in its shortest form and an
    // unrelated edit keeps the stock, the minimum and the picture exactly.
    void editKeepsStockAndPicture()
    {
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        const QString picture = writePicture(AppPaths::documentsDir() + "/stored.png");
        f->exec(QStringLiteral("UPDATE items SET stock = 12.7, stock_min = 3.25, image = 'stored.png', "
                               "image_medium = ?, production_area_id = 7 WHERE id = ?"),
                {picture, PosFixture::Sample::rice});
        f->exec(QStringLiteral("UPDATE item_warehouse SET stock = 12.7 WHERE item_id = ?"), {PosFixture::Sample::rice});

        outcome(form->initializeFormSafely(f->item(PosFixture::Sample::rice)));
        QVERIFY(form->isEditing());
        QVERIFY(!form->showStockTab());
        QCOMPARE(form->title(), QStringLiteral("Editar Producto"));
        QCOMPARE(form->description()->text(), QStringLiteral("Arroz Extra 1kg"));
        QCOMPARE(form->salePrice()->text(), QStringLiteral("4.2"));
        QCOMPARE(form->stock()->text(), QStringLiteral("12.7"));
        QCOMPARE(form->stockMin()->text(), QStringLiteral("3.25"));
        QCOMPARE(form->picture()->selectedImage(), picture);
        QCOMPARE(form->choices()->selectedProductionArea(), QStringLiteral("Ninguno"));
        const int activeRows = form->prices()->priceRowsModel().size();
        QVERIFY(activeRows >= 2);

        form->description()->setText(QStringLiteral("Arroz Extra 1kg (bolsa)"));
        QVERIFY(await(form->saveItemAsync()));
        QTRY_VERIFY(f->messages().texts().contains(QStringLiteral("Producto actualizado con éxito")));
        const QVariantMap stored = itemsControllerRow(QStringLiteral("SELECT * FROM items WHERE id = ?"), {PosFixture::Sample::rice});
        QCOMPARE(stored.value("description").toString(), QStringLiteral("Arroz Extra 1kg (bolsa)"));
        QCOMPARE(stored.value("stock").toDouble(), 12.7);
        QCOMPARE(stored.value("stock_min").toDouble(), 3.25);
        QCOMPARE(stored.value("image").toString(), QStringLiteral("stored.png"));
        QCOMPARE(stored.value("image_medium").toString(), picture);
        QVERIFY(stored.value("production_area_id").isNull());
        QCOMPARE(stored.value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));

        // "Quitar imagen" and save: no picture.
        outcome(form->initializeFormSafely(f->item(PosFixture::Sample::rice)));
        form->picture()->removeImage();
        QVERIFY(await(form->saveItemAsync()));
        const QVariantMap cleared = itemsControllerRow(QStringLiteral("SELECT image, image_medium FROM items WHERE id = ?"),
                                        {PosFixture::Sample::rice});
        QVERIFY(cleared.value("image").isNull());
        QVERIFY(cleared.value("image_medium").isNull());
    }

    // A picture known only by its web address is kept by an edit that does
    // not touch it, even when the address could not be loaded on screen.
    void editKeepsWebPicture()
    {
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        f->exec(QStringLiteral("UPDATE items SET image = 'https://img.invalid/cola.png', image_medium = NULL WHERE id = ?"),
                {PosFixture::Sample::cola});
        outcome(form->initializeFormSafely(f->item(PosFixture::Sample::cola)));
        QCOMPARE(form->picture()->imageUrl(), QStringLiteral("https://img.invalid/cola.png"));
        form->picture()->imageLoadFailed();
        QCOMPARE(form->picture()->imageSource(), QString());
        QVERIFY(await(form->saveItemAsync()));
        QCOMPARE(itemsControllerRow(QStringLiteral("SELECT image FROM items WHERE id = ?"), {PosFixture::Sample::cola}).value("image").toString(),
                 QStringLiteral("https://img.invalid/cola.png"));
    }

    // Validation: name and price required; a price below zero or past
    // 10^9, or a text that is no number, is refused as the shop server
    // refuses it; an active row without its fields stops the save.
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("priceError");
        QTest::addColumn<double>("storedPrice");
        const QString notAPrice = QStringLiteral("El campo sale_unit_price debe ser un número mayor o igual a 0");
        const QString pastMax = QStringLiteral("Número fuera de rango en el campo sale_unit_price (máximo 1000000000)");
        QTest::newRow("empty") << "  " << "" << "El nombre del producto es requerido."
                               << "El precio de venta es requerido." << 0.0;
        QTest::newRow("not a number") << "Pan" << "doce" << "" << notAPrice << 0.0;
        QTest::newRow("negative") << "Pan" << "-1" << "" << notAPrice << 0.0;
        QTest::newRow("just below zero") << "Pan" << "-0.01" << "" << notAPrice << 0.0;
        QTest::newRow("past the largest") << "Pan" << "1000000000.01" << "" << pastMax << 0.0;
        QTest::newRow("far past the largest") << "Pan" << "1e16" << "" << pastMax << 0.0;
        QTest::newRow("largest") << "Pan" << "1000000000" << "" << "" << 1e9;
        QTest::newRow("free") << "Pan" << "0" << "" << "" << 0.0;
        QTest::newRow("valid") << " Pan " << "0.5" << "" << "" << 0.5;
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, nameError);
        QFETCH(QString, priceError);
        QFETCH(double, storedPrice);
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        outcome(form->initializeFormSafely(std::nullopt));
        form->description()->setText(name);
        form->salePrice()->setText(price);
        const qint64 before = f->scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toLongLong();
        const bool saved = await(form->saveItemAsync());
        QCOMPARE(form->description()->error(), nameError);
        QCOMPARE(form->salePrice()->error(), priceError);
        QCOMPARE(saved, nameError.isEmpty() && priceError.isEmpty());
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toLongLong(), before + (saved ? 1 : 0));
        if (saved) {
            const auto row = itemsControllerRow(QStringLiteral("SELECT description, sale_unit_price FROM items ORDER BY id DESC LIMIT 1"));
            QCOMPARE(row.value("description").toString(), name);
            QCOMPARE(row.value("sale_unit_price").toDouble(), storedPrice);
        }
    }

    // Price rows: removing a new row from the middle keeps the last row's
    // own values; removing a stored row marks it and sends it with the
    // product; a unit outside the catalogue is code "0" with quantity 1.
    void priceRows()
    {
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        outcome(form->initializeFormSafely(std::nullopt));
        for (int i = 0; i < 3; ++i)
            form->prices()->addPriceItem();
        for (int i = 0; i < 3; ++i) {
            form->prices()->setRowQuantity(i, QString::number(i + 1), false);
            form->prices()->setRowPrice(i, QString::number((i + 1) * 10), false);
        }
        form->prices()->removePriceItem(1);
        QCOMPARE(form->prices()->priceList().size(), 2);
        QCOMPARE(form->prices()->quantityField(1).value_or(QString()), QStringLiteral("3"));
        QCOMPARE(form->prices()->priceField(1).value_or(QString()), QStringLiteral("30"));
        QVERIFY(!form->prices()->quantityField(2));
        form->prices()->setRowUnit(1, QStringLiteral("Gruesa"));
        QCOMPARE(form->prices()->priceList().at(1).unitTypeId.value_or(QString()), QStringLiteral("0"));
        QCOMPARE(form->prices()->priceList().at(1).quantityUnit.value_or(0), 1.0);

        // Stored rows of the rice: one removed is kept, marked, and deleted on save.
        outcome(form->initializeFormSafely(f->item(PosFixture::Sample::rice)));
        const int before = int(form->prices()->priceList().size());
        const int shownBefore = int(form->prices()->priceRowsModel().size());
        const qint64 removedId = form->prices()->priceList().first().id.value_or(0);
        form->prices()->removePriceItem(0);
        QCOMPARE(form->prices()->priceList().size(), before);
        QCOMPARE(form->prices()->priceList().first().syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(form->prices()->priceRowsModel().size(), shownBefore - 1);
        QVERIFY(await(form->saveItemAsync()));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM item_unit_types WHERE id = ?"), {removedId}).toInt(), 0);
    }

    // A failed save shows its error and keeps the form: an edited product
    // gone from the database, and a store failure.
    void failedSavesShowErrors()
    {
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        Item gone = f->item(PosFixture::Sample::milk);
        outcome(form->initializeFormSafely(gone));
        f->exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {PosFixture::Sample::milk});
        QVERIFY(!await(form->saveItemAsync()));
        QVERIFY(form->isEditing());
        QVERIFY(!form->isLoading());
        QTRY_VERIFY(!f->messages().texts().isEmpty());
        QVERIFY(!f->messages().texts().last().contains(QStringLiteral("éxito")));

        outcome(form->initializeFormSafely(std::nullopt));
        form->description()->setText(QStringLiteral("Yogur"));
        form->salePrice()->setText(QStringLiteral("3"));
        form->prices()->addPriceItem();
        f->exec(QStringLiteral("DROP TABLE item_unit_types"));
        QVERIFY(!await(form->saveItemAsync()));
        QTRY_VERIFY(f->messages().texts().size() > 1
                    && f->messages().texts().last().startsWith(QStringLiteral("Error al guardar producto: ")));
        QCOMPARE(form->description()->text(), QStringLiteral("Yogur"));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE description = 'Yogur'")).toInt(), 0);
    }

    // Deleting asks first; "Cancelar" keeps the product, "Eliminar"
    // soft-deletes it and the list shows page 1 without search text.
    void deleteAsksAndDeletes()
    {
        start();
        auto items = makeItemsController();
        QTRY_COMPARE(items->items().size(), PosFixture::Sample::itemCount);
        f->messages().confirmAnswers << false;
        outcome(items->deleteItemAsync(PosFixture::Sample::water));
        QCOMPARE(f->messages().confirms.last().title, QStringLiteral("Eliminar ítem"));
        QCOMPARE(f->messages().confirms.last().message, QStringLiteral("¿Estás seguro de eliminar el ítem ?"));
        QCOMPARE(f->scalar(QStringLiteral("SELECT status FROM items WHERE id = ?"), {PosFixture::Sample::water}).toInt(), 1);

        items->searchTextEdited(QStringLiteral("Agua"));
        QTRY_COMPARE(items->items().size(), 1);
        QTest::qWait(1); // the search debounce (0 ms here)
        f->messages().confirmAnswers << true;
        outcome(items->deleteItemAsync(PosFixture::Sample::water));
        QCOMPARE(f->scalar(QStringLiteral("SELECT status FROM items WHERE id = ?"), {PosFixture::Sample::water}).toInt(), 0);
        QTRY_VERIFY(f->messages().texts().contains(QStringLiteral("Ítem eliminado con éxito")));
        QTRY_COMPARE(items->items().size(), PosFixture::Sample::itemCount - 1);
        QVERIFY(!items->isLoading());
    }

    // The picture sources: a refused permission warns, a permanent refusal
    // offers the settings, a device without camera says so.
    void pictureSourceAnswers()
    {
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        pictures().permission = PictureSource::Permission::Denied;
        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Camera));
        QTRY_VERIFY(f->messages().texts().contains(QStringLiteral("Se necesita permiso de cámara para tomar fotos")));

        pictures().permission = PictureSource::Permission::PermanentlyDenied;
        f->messages().confirmAnswers << true;
        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Gallery));
        QCOMPARE(f->messages().confirms.last().title, QStringLiteral("Permiso requerido"));
        QCOMPARE(pictures().settingsOpened, 1);

        pictures().permission = PictureSource::Permission::Granted;
        pictures().answers << PictureSource::Result{std::nullopt, PictureSource::noCameraText(), true};
        pictures().answers << PictureSource::Result{std::nullopt, QStringLiteral("disco lleno"), false};
        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Camera));
        QTRY_VERIFY(f->messages().texts().contains(PictureSource::noCameraText()));
        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Gallery));
        QTRY_VERIFY(f->messages().texts().contains(QStringLiteral("No se pudo obtener la imagen. Intenta de nuevo.")));
        QCOMPARE(form->picture()->selectedImage(), QString());
    }

    // The product layer's camera on a machine without one fails with the
    // Spanish text and no picture.
    void platformCameraWithoutCamera()
    {
        const auto result = await(PictureSource::platform()->pick(PictureSource::Kind::Camera));
        QVERIFY(!result.path);
        QVERIFY(result.unavailable);
        QCOMPARE(result.errorText, PictureSource::noCameraText());
    }

    // A picture larger than 1920 on a side is given scaled down.
    void largePictureIsShrunk()
    {
        QTemporaryDir dir;
        AppPaths::setRoot(dir.path());
        const QString small = writePicture(dir.filePath("small.png"), 40, 30);
        QCOMPARE(PictureSource::fitToMaxSide(small), small);
        const QString large = writePicture(dir.filePath("large.png"), 3000, 1000);
        const QString fitted = PictureSource::fitToMaxSide(large);
        QVERIFY(fitted != large);
        QCOMPARE(QImage(fitted).size(), QSize(1920, 640));
        AppPaths::resetRoot();
    }

    // The inline category: stored upper-cased and chosen for the product.
    void inlineCategory()
    {
        start();
        auto items = makeItemsController();
        auto *form = items->form();
        outcome(form->initializeFormSafely(std::nullopt));
        form->categoryDialog()->openCategoryDialog();
        form->categoryDialog()->setCategoryName(QStringLiteral("lácteos"));
        QVERIFY(await(form->categoryDialog()->createCategoryAsync()));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'LÁCTEOS'")).toInt(), 1);
        QCOMPARE(form->choices()->formCategoryName(), QStringLiteral("LÁCTEOS"));
        QVERIFY(!form->choices()->formCategoryIdValue().isValid());
        QVERIFY(!form->categoryDialog()->categoryDialogOpen());
        QTRY_VERIFY(f->messages().texts().contains(QStringLiteral("Categoría creada con éxito")));
    }
};

QTEST_MAIN(TestItemsController)
#include "test_items_controller.moc"
