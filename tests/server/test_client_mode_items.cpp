// A client device (mode 1) works with the shop's products on the shop
// server: creates, reads (with one warehouse's price and stock), lists,
// searches and deletes them, and uploads a product picture that the server
// then serves back, over real HTTP on 127.0.0.1.

#include "await_task.h"
#include "client_mode_fixture.h"

#include "core/app_paths.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/item_repository.h"
#include "server/item_routes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::outcome;

namespace {

QByteArray pngBytes()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ItemWarehouse stockRow(qint64 warehouseId, double stock)
{
    ItemWarehouse row;
    row.warehouseId = warehouseId;
    row.stock = stock;
    row.createdAt = *DateTime::local(2026, 12, 1, 9);
    return row;
}

ItemWarehousePrice priceRow(qint64 warehouseId, double price)
{
    ItemWarehousePrice row;
    row.warehouseId = warehouseId;
    row.price = price;
    return row;
}

Item product(const QString &description, const QString &barcode)
{
    Item item;
    item.name = description;
    item.description = description;
    item.barcode = barcode;
    item.unitTypeId = QStringLiteral("NIU");
    item.currencyTypeId = QStringLiteral("PEN");
    item.saleUnitPrice = 4.5;
    item.saleAffectationIgvTypeId = QStringLiteral("10");
    item.itemWarehouses = {stockRow(1, 12), stockRow(2, 7)};
    item.itemWarehousePrices = {priceRow(1, 4.5), priceRow(2, 4.8)};
    return item;
}

QVariantMap row(const QString &sql, const QVariantList &args = {})
{
    return Sql::selectOne(DatabaseHelper::instance().database(), sql, args).value_or(QVariantMap());
}

qint64 idByDescription(const QString &description)
{
    return row(QStringLiteral("SELECT id FROM items WHERE description = ? ORDER BY id DESC LIMIT 1"), {description})
        .value(QStringLiteral("id"))
        .toLongLong();
}

} // namespace

class TestClientModeItems : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientModeFixture> f;
    std::shared_ptr<ItemApiProvider> provider;
    std::unique_ptr<ItemRepository> repo;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
        provider = f->clientProvider<ItemApiProvider>();
        repo = std::make_unique<ItemRepository>(provider, nullptr);
    }

    void cleanup()
    {
        repo.reset();
        provider.reset();
        f.reset();
    }

    // A product created by the client is stored with its stock rows; read
    // back with a warehouse (a query parameter) it carries that warehouse's
    // price and stock only.
    void createAndReadWithWarehouseStock()
    {
        QCOMPARE(outcome(repo->createItem(product(QStringLiteral("ARROZ COSTEÑO 1KG"), QStringLiteral("7750001")))),
                 QStringLiteral("ok"));
        const qint64 id = idByDescription(QStringLiteral("ARROZ COSTEÑO 1KG"));
        QVERIFY(id > 0);
        const QVariantMap stored = row(QStringLiteral("SELECT * FROM items WHERE id = ?"), {id});
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(stored.value(QStringLiteral("barcode")).toString(), QStringLiteral("7750001"));
        QCOMPARE(row(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ? AND warehouse_id = 2"), {id})
                     .value(QStringLiteral("stock")).toDouble(),
                 7.0);

        const auto inSecond = await(repo->getItemWithUnitTypesById(id, 2));
        QVERIFY(inSecond);
        QCOMPARE(inSecond->id, std::optional<qint64>(id));
        QCOMPARE(inSecond->description, std::optional<QString>(QStringLiteral("ARROZ COSTEÑO 1KG")));
        QCOMPARE(inSecond->stock, std::optional<double>(7.0));
        QCOMPARE(inSecond->saleUnitPrice, 4.8);
        QCOMPARE(inSecond->itemWarehouses.size(), 1);
        QCOMPARE(inSecond->itemWarehouses.first().warehouseId, qint64(2));
        QCOMPARE(inSecond->itemWarehousePrices.size(), 1);

        const auto inFirst = await(repo->getItemWithUnitTypesById(id, 1));
        QVERIFY(inFirst);
        QCOMPARE(inFirst->stock, std::optional<double>(12.0));
        QCOMPARE(inFirst->saleUnitPrice, 4.5);

        // Without a warehouse: every stock row.
        const auto everywhere = await(repo->getItemWithUnitTypesById(id));
        QVERIFY(everywhere);
        QCOMPARE(everywhere->itemWarehouses.size(), 2);

        QVERIFY(!await(repo->getItemWithUnitTypesById(4242, 1)));

        // An update of the read product rewrites it in place; an update of a
        // product the server does not know is refused with its message.
        Item changed = *inFirst;
        changed.description = QStringLiteral("ARROZ COSTEÑO 1KG (OFERTA)");
        changed.name = *changed.description;
        changed.itemWarehouses = {stockRow(1, 12)};
        QCOMPARE(outcome(repo->updateItem(changed)), QStringLiteral("ok"));
        const QVariantMap rewritten = row(QStringLiteral("SELECT * FROM items WHERE id = ?"), {id});
        QCOMPARE(rewritten.value(QStringLiteral("description")).toString(), QStringLiteral("ARROZ COSTEÑO 1KG (OFERTA)"));
        QCOMPARE(rewritten.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) AS n FROM items")).value(QStringLiteral("n")).toLongLong(), 1);

        Item ghost = changed;
        ghost.id = 4242;
        QCOMPARE(outcome(repo->updateItem(ghost)), QStringLiteral("No se encontró el producto con id 4242"));
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) AS n FROM items")).value(QStringLiteral("n")).toLongLong(), 1);
    }

    // The items screen's list: paged, searched by description or barcode;
    // a deleted product leaves it and is soft-deleted on the server.
    void listSearchAndDelete()
    {
        for (const auto &[description, barcode] :
             {std::pair{"ARROZ COSTEÑO 1KG", "7750001"}, std::pair{"ARROZ PAISANA 5KG", "7750002"},
              std::pair{"AZÚCAR RUBIA 1KG", "7750003"}, std::pair{"ACEITE PRIMOR 1L", "7750004"}})
            QCOMPARE(outcome(repo->createItem(product(QString::fromUtf8(description), QString::fromLatin1(barcode)))),
                     QStringLiteral("ok"));

        auto stream = repo->itemsStreamForItems();
        QCOMPARE(outcome(repo->refreshForItems(1, 10, QStringLiteral("ARROZ"))), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(stream->latest()->page->totalCount, 2);
        QCOMPARE(stream->latest()->page->data.size(), 2);
        for (const Item &item : stream->latest()->page->data)
            QVERIFY(item.description->startsWith(QStringLiteral("ARROZ")));

        // By barcode, and page 2 of pages of 3 with no search text.
        auto page = await(repo->getPage(1, 10, ItemRepository::ItemsContext, QStringLiteral("7750003")));
        QCOMPARE(page.totalCount, 1);
        QCOMPARE(page.data.first().description, std::optional<QString>(QStringLiteral("AZÚCAR RUBIA 1KG")));
        page = await(repo->getPage(2, 3, ItemRepository::ItemsContext, QString()));
        QCOMPARE(page.totalCount, 4);
        QCOMPARE(page.data.size(), 1);

        const qint64 oil = idByDescription(QStringLiteral("ACEITE PRIMOR 1L"));
        QCOMPARE(outcome(repo->deleteItem(oil)), QStringLiteral("ok"));
        const QVariantMap stored = row(QStringLiteral("SELECT status, sync_status FROM items WHERE id = ?"), {oil});
        QCOMPARE(stored.value(QStringLiteral("status")).toInt(), 0);
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_DELETE"));
        page = await(repo->getPage(1, 10, ItemRepository::ItemsContext, QStringLiteral("ACEITE")));
        QCOMPARE(page.totalCount, 0);
        QVERIFY(!await(repo->getItemWithUnitTypesById(oil, 1)));
    }

    // The sale screen's filters reach the server as it reads them: the
    // favourite flag as "true", the category as its id.
    void posFiltersFavouritesAndCategory()
    {
        const auto make = [](const QString &description, bool favourite, qint64 category) {
            Item item = product(description, QString());
            item.isFavorite = favourite;
            item.categoryId = category;
            return item;
        };
        for (const Item &item : {make(QStringLiteral("GASEOSA 500ML"), true, 3), make(QStringLiteral("AGUA 625ML"), false, 3),
                                 make(QStringLiteral("GALLETA SODA"), true, 4)})
            QCOMPARE(outcome(repo->createItem(item)), QStringLiteral("ok"));
        const auto descriptions = [](const PaginatedItems<Item> &page) {
            QStringList out;
            for (const Item &item : page.data)
                out << item.description.value_or(QString());
            out.sort();
            return out;
        };

        auto stream = repo->itemsStreamForPos();
        repo->setFilterForPos(QStringLiteral("is_favorite"), true);
        QCOMPARE(outcome(repo->refreshForPos(1, 20)), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(descriptions(*stream->latest()->page),
                 (QStringList{QStringLiteral("GALLETA SODA"), QStringLiteral("GASEOSA 500ML")}));

        repo->setFilterForPos(QStringLiteral("category_id"), 3);
        QCOMPARE(outcome(repo->refreshForPos(1, 20)), QStringLiteral("ok"));
        QCOMPARE(descriptions(*stream->latest()->page), QStringList{QStringLiteral("GASEOSA 500ML")});

        repo->clearFiltersForPos();
        repo->setFilterForPos(QStringLiteral("category_id"), 3);
        QCOMPARE(outcome(repo->refreshForPos(1, 20)), QStringLiteral("ok"));
        QCOMPARE(descriptions(*stream->latest()->page),
                 (QStringList{QStringLiteral("AGUA 625ML"), QStringLiteral("GASEOSA 500ML")}));
    }

    // The product form sends a new product with its typed stock in the
    // product itself and its branch's warehouse, without stock rows: the
    // server stocks it in that warehouse (0 when no stock was typed), so it
    // is on the sale screen's list as soon as the reply arrives.
    void aProductAsTheFormSendsItIsStockedInItsBranch()
    {
        const auto formProduct = [](const QString &description, std::optional<double> stock) {
            Item item;
            item.name = description;
            item.description = description;
            item.unitTypeId = QStringLiteral("NIU");
            item.currencyTypeId = QStringLiteral("PEN");
            item.saleUnitPrice = 3.5;
            item.saleAffectationIgvTypeId = QStringLiteral("10");
            item.stock = stock.value_or(0.0);
            item.stockMin = 0.0;
            item.active = true;
            item.status = true;
            item.warehouseId = 2;
            return item;
        };
        QCOMPARE(outcome(repo->createItem(formProduct(QStringLiteral("YOGURT FRESA 1L"), 5.0))), QStringLiteral("ok"));
        QCOMPARE(outcome(repo->createItem(formProduct(QStringLiteral("YOGURT DURAZNO 1L"), std::nullopt))),
                 QStringLiteral("ok"));
        for (const auto &[description, stock] : {std::pair{QStringLiteral("YOGURT FRESA 1L"), 5.0},
                                                 std::pair{QStringLiteral("YOGURT DURAZNO 1L"), 0.0}}) {
            const qint64 id = idByDescription(description);
            QVERIFY2(id > 0, qPrintable(description));
            const QVariantMap stocked = row(QStringLiteral("SELECT warehouse_id, stock FROM item_warehouse WHERE item_id = ?"), {id});
            QCOMPARE(stocked.value(QStringLiteral("warehouse_id")).toLongLong(), qint64(2));
            QCOMPARE(stocked.value(QStringLiteral("stock")).toDouble(), stock);
        }

        auto stream = repo->itemsStreamForPos();
        QCOMPARE(outcome(repo->refreshForPos(1, 20)), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QStringList listed;
        for (const Item &item : stream->latest()->page->data)
            listed << item.description.value_or(QString());
        QVERIFY2(listed.contains(QStringLiteral("YOGURT FRESA 1L")) && listed.contains(QStringLiteral("YOGURT DURAZNO 1L")),
                 qPrintable(listed.join(u',')));
    }

    // The picture travels as a form Qt writes (its own Content-Type with a
    // quoted boundary); the server keeps it under the unique name and
    // serves the same bytes at the address it gives with the product.
    void pictureUploadIsServedBack()
    {
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        const QString path = pictures.filePath(QStringLiteral("foto arroz.png"));
        const QByteArray bytes = pngBytes();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        const auto uploaded = await(repo->uploadImage(path));
        QVERIFY(uploaded);
        // The server's own name for the file, whatever name the client sent.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{13}-[0-9a-f]{16}\\.png$")).match(uploaded->filename).hasMatch(),
                 qPrintable(uploaded->filename));
        QFile stored(QDir(ItemRoutes::itemsFolder()).filePath(uploaded->filename));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), bytes);

        // The product names its picture; the server answers with its own
        // image address, which serves the uploaded bytes.
        Item item = product(QStringLiteral("ARROZ CON FOTO"), QStringLiteral("7750009"));
        item.image = uploaded->filename;
        item.imageMedium = uploaded->filename;
        QCOMPARE(outcome(repo->createItem(item)), QStringLiteral("ok"));
        const qint64 id = idByDescription(QStringLiteral("ARROZ CON FOTO"));
        const auto read = await(repo->getItemWithUnitTypesById(id, 1));
        QVERIFY(read && read->imageMedium);
        const QString address = *read->imageMedium;
        const QString prefix = f->serverAddress() + QStringLiteral("/api/items/image/");
        QVERIFY2(address.startsWith(prefix), qPrintable(address));
        const HttpResult served = f->get(address.mid(f->serverAddress().size()), QString());
        QCOMPARE(served.status, 200);
        QVERIFY(served.header("Content-Type").startsWith("image/png"));
        QCOMPARE(served.body, bytes);

        // A file that is not a picture is refused: no result, nothing stored.
        const QString text = pictures.filePath(QStringLiteral("nota.png"));
        {
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no soy una imagen");
        }
        const int before = QDir(ItemRoutes::itemsFolder()).entryList(QDir::Files).size();
        QVERIFY(!await(repo->uploadImage(text)));
        QCOMPARE(QDir(ItemRoutes::itemsFolder()).entryList(QDir::Files).size(), before);
    }
};

QTEST_GUILESS_MAIN(TestClientModeItems)
#include "test_client_mode_items.moc"
