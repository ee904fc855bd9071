// The items controller on a client device (mode 1) of a shop server over
// real HTTP on 127.0.0.1: a product created from the item form with a price
// row, an initial stock and a picture is stored on the shop server with its
// stock row in the branch's warehouse and its picture in the server's items
// folder; an edit keeps its stock; deletions report the server's answer.

#include "items_test_support.h"

#include "client_mode_fixture.h"
#include "ui_messages_double.h"

#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "remote/category_api_provider.h"
#include "remote/category_repository.h"
#include "remote/item_api_provider.h"
#include "remote/item_repository.h"
#include "server/item_routes.h"

#include "core/container.h"
#include "core/router.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ItemsTest;
using TestSupport::await;
using TestSupport::outcome;

namespace {

// Gives the first matching row, or an empty map when nothing matches. A missing row then reads as
// 0 or an empty string in the checks below, so they fail as ordinary comparisons.
QVariantMap row(const QString &sql, const QVariantList &args = {})
{
    return Sql::selectOne(DatabaseHelper::instance().database(), sql, args).value_or(QVariantMap());
}

const QString ItemsClientModeStamp = QStringLiteral("2026-12-01 09:00:00");

} // namespace

// The message double and the router are members because init() registers raw pointers to them;
// cleanup() clears those pointers before the test object goes. The fixture is rebuilt for each
// test function.
class TestItemsClientMode : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;
    UiMessagesDouble messages;
    Router router;
    QTemporaryDir pictureDir;

    QStringList shown() const { return messages.texts(); }

private slots:
    void init()
    {
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
        // Assigning a new double drops messages and queued answers left by an earlier run, which
        // shown() would otherwise still report.
        messages = UiMessagesDouble();
        UiMessages::setCurrent(&messages);
        Router::setCurrent(&router);

        // The shop's catalogues, one category and one stocked product.
        auto db = DatabaseHelper::instance().database();
        // The catalogue holds just these two units, and the controller is expected to list their
        // descriptions in this order. DZN is the code behind "Docena" in the price row.
        Sql::insert(db, QStringLiteral("cat_unit_types"), {{"id", "NIU"}, {"description", "Unidad"}, {"created_at", ItemsClientModeStamp}});
        Sql::insert(db, QStringLiteral("cat_unit_types"), {{"id", "DZN"}, {"description", "Docena"}, {"created_at", ItemsClientModeStamp}});
        addAffectationCatalogue();
        // The product is expected to store this remote_id, 21, as its category_id, not the row's
        // local id.
        Sql::insert(db, QStringLiteral("categories"),
                    {{"remote_id", 21}, {"name", "PANADERÍA"}, {"status", 1}, {"sync_status", "SYNCED"},
                     {"created_at", ItemsClientModeStamp}, {"updated_at", ItemsClientModeStamp}});

        // The client device's repositories: no local store, the shop server.
        Container::putPermanent<ItemRepository>(
            std::make_shared<ItemRepository>(f->clientProvider<ItemApiProvider>(), nullptr));
        Container::putPermanent<CategoryRepository>(
            std::make_shared<CategoryRepository>(f->clientProvider<CategoryApiProvider>(), nullptr));
        Container::putPermanent<CatalogsRepository>(
            std::make_shared<CatalogsRepository>(f->clientProvider<CatalogsApiProvider>(), nullptr));
        PictureSource::setCurrent(std::make_shared<PictureSourceDouble>());
    }

    void cleanup()
    {
        // The order matters: the session's objects go first, and deletions posted with deleteLater
        // are run at once, while the message double, the router and the fixture are still there.
        // The fixture goes last.
        Container::removeGroup(QStringLiteral("session"), true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PictureSource::setCurrent(nullptr);
        UiMessages::setCurrent(nullptr);
        Router::setCurrent(nullptr);
        f.reset();
    }

    void createEditAndDeleteOnTheShopServer()
    {
        auto items = makeItemsController();
        auto *form = items->form();
        QCOMPARE(items->unitTypeNames(), (QStringList{"Unidad", "Docena"}));

        // The cast is unchecked, so it relies on init() having installed a PictureSourceDouble as
        // the current source.
        auto source = std::static_pointer_cast<PictureSourceDouble>(PictureSource::current());
        source->answers << PictureSource::Result{writePicture(pictureDir.filePath("pan.png")), {}, false};

        // No item means a new product. The fields are filled after this call, since preparing the
        // form clears it.
        outcome(form->initializeFormSafely(std::nullopt));
        form->description()->setText(QStringLiteral("Pan de Yema"));
        form->salePrice()->setText(QStringLiteral("0.5"));
        form->stock()->setText(QStringLiteral("40"));
        form->stockMin()->setText(QStringLiteral("5"));
        // The local id 1 and the remote id 21 differ on purpose here: the check on category_id
        // passes with 21 and would fail if the local id were stored.
        form->choices()->chooseCategory(QVariantMap{{"id", 1}, {"remote_id", 21}, {"name", "PANADERÍA"}});
        form->prices()->addPriceItem();
        // Choosing the unit also sets the row's quantity. The test never types one, yet the stored
        // row must have quantity_unit 12.
        form->prices()->setRowUnit(0, QStringLiteral("Docena"));
        form->prices()->setRowPrice(0, QStringLiteral("5.5"), true);
        outcome(form->picture()->requestAndPickImage(PictureSource::Kind::Gallery));
        QVERIFY(await(form->saveItemAsync()));
        // Retried because the message may be shown only after the save has finished, once the
        // event loop runs again.
        QTRY_VERIFY(shown().contains(QStringLiteral("Producto creado con éxito")));

        const QVariantMap stored = row(QStringLiteral("SELECT * FROM items WHERE description = 'Pan de Yema'"));
        const qint64 id = stored.value("id").toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(stored.value("category_id").toLongLong(), qint64(21));
        QCOMPARE(stored.value("sale_unit_price").toDouble(), 0.5);
        // The stock row in the client's branch warehouse, so the product is listed.
        QCOMPARE(row(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ? AND warehouse_id = 1"), {id})
                     .value("stock").toDouble(),
                 40.0);
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) AS n FROM item_unit_types WHERE item_id = ? AND unit_type_id = 'DZN' "
                                    "AND quantity_unit = 12 AND price1 = 5.5"),
                     {id}).value("n").toInt(),
                 1);
        // The picture reached the server's items folder under the name the product keeps.
        const QString image = stored.value("image").toString();
        QVERIFY(!image.isEmpty());
        QVERIFY(QFileInfo(QDir(ItemRoutes::itemsFolder()).filePath(image)).isFile());
        // The list reloads asynchronously, so wait for a row before first() is called, which needs
        // a non-empty list.
        QTRY_VERIFY(!items->items().isEmpty());
        QCOMPARE(items->items().first().description.value_or(QString()), QStringLiteral("Pan de Yema"));

        // An unrelated edit keeps the stock and the picture.
        Sql::update(DatabaseHelper::instance().database(), QStringLiteral("items"), {{"stock", 40.5}},
                    QStringLiteral("id = ?"), {id});
        Sql::update(DatabaseHelper::instance().database(), QStringLiteral("item_warehouse"), {{"stock", 40.5}},
                    QStringLiteral("item_id = ?"), {id});
        // Only the id is filled in, so the form has to fetch the rest. Its stock text must be
        // 40.5, the value just written to both tables, and not the 40 typed at creation.
        Item edited;
        edited.id = id;
        outcome(form->initializeFormSafely(edited));
        QVERIFY(form->isEditing());
        QCOMPARE(form->stock()->text(), QStringLiteral("40.5"));
        form->salePrice()->setText(QStringLiteral("0.6"));
        QVERIFY(await(form->saveItemAsync()));
        const QVariantMap after = row(QStringLiteral("SELECT * FROM items WHERE id = ?"), {id});
        QCOMPARE(after.value("sale_unit_price").toDouble(), 0.6);
        QCOMPARE(after.value("stock").toDouble(), 40.5);
        QCOMPARE(after.value("image").toString(), image);
        // Still one stock row: the edit must not add a second one for the same product.
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) AS n FROM item_warehouse WHERE item_id = ?"), {id}).value("n").toInt(), 1);

        // Deleting: the server's answer decides; a failure is an error, never a success.
        messages.confirmAnswers << true;
        outcome(items->deleteItemAsync(id));
        QTRY_VERIFY(shown().contains(QStringLiteral("Ítem eliminado con éxito")));
        // The delete is soft: the row stays, with status 0.
        QCOMPARE(row(QStringLiteral("SELECT status FROM items WHERE id = ?"), {id}).value("status").toInt(), 0);

        // With the table renamed, the server's statements on items fail, which makes the next
        // delete end in an error.
        Sql::exec(DatabaseHelper::instance().database(), QStringLiteral("ALTER TABLE items RENAME TO items_gone"));
        messages.confirmAnswers << true;
        outcome(items->deleteItemAsync(id));
        // The emptiness test guards last(). Until the error arrives, the last message is an
        // earlier one, so the condition is retried; only the prefix is compared because the rest
        // is the error's own text.
        QTRY_VERIFY(!shown().isEmpty() && shown().last().startsWith(QStringLiteral("Error al eliminar ítem: ")));
        // The loading state must also end after a failed delete.
        QVERIFY(!items->isLoading());
    }
};

QTEST_MAIN(TestItemsClientMode)
#include "test_items_client_mode.moc"
