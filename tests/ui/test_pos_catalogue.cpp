// The item side of the sale screen over a real sample shop: tabs, item
// pages of 50, the search (with a zero debounce), barcode scans, categories
// and their pages, favourites, and the section refreshes; on a till, the
// page shown followed, its products from a shop server on 127.0.0.1 that
// answers when the test tells it to.

#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "pos_fixture.h"

#include "ui/pos/pos_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/connectivity_service.h"
#include "remote/item_api_provider.h"
#include "remote/item_repository.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;
using TestSupport::await;

namespace {

QStringList descriptions(const PosItemListModel *model)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->get(i).value("description").toString();
    out.sort();
    return out;
}

QList<Item> itemsOf(const QList<int> &ids)
{
    QList<Item> out;
    for (int id : ids) {
        Item item;
        item.id = id;
        item.description = QStringLiteral("Producto %1").arg(id);
        out << item;
    }
    return out;
}

QList<int> idsOf(const PosItemListModel &model)
{
    QList<int> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.get(row).value("itemId").toInt();
    return out;
}

QVariant stockShown(const PosItemListModel *model, qint64 itemId)
{
    const int row = model->indexOfItem(itemId);
    return row < 0 ? QVariant() : model->get(row).value("stock");
}

// Every signal by which a list tells its view to draw something.
struct Redraws {
    explicit Redraws(QAbstractItemModel *model)
        : changed(model, &QAbstractItemModel::dataChanged), reset(model, &QAbstractItemModel::modelReset),
          inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved)
    {
    }
    int count() const { return int(changed.count() + reset.count() + inserted.count() + removed.count() + moved.count()); }
    QSignalSpy changed, reset, inserted, removed, moved;
};

QStringList categoryNames(const PosController &pos)
{
    QStringList out;
    for (const QVariant &c : pos.categoryList()->categoriesList())
        out << c.toMap().value("name").toString();
    return out;
}

// A shop server on 127.0.0.1 that answers the product pages of a client
// device with the products it holds when each request comes: at once, or,
// while it holds, only when and in the order the test answers them.
class HeldShopServer
{
public:
    HeldShopServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    HeldShopServer(const HeldShopServer &) = delete;
    HeldShopServer &operator=(const HeldShopServer &) = delete;

    bool isListening() const { return m_server.isListening(); }
    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort()); }

    // The products the shop holds from now on.
    void setItems(const QList<Item> &items)
    {
        QVariantList rows;
        for (const Item &item : items)
            rows << item.toMapForApiLocal();
        const QVariantMap page{{"success", true},
                               {"data", rows},
                               {"meta", QVariantMap{{"totalCount", rows.size()}}}};
        m_page = QJsonDocument::fromVariant(page).toJson(QJsonDocument::Compact);
    }
    // Requests that come from now on wait for answer().
    void hold() { m_holding = true; }
    // The requests waiting, in the order they came.
    QList<int> held() const
    {
        QList<int> out;
        for (int i = 0; i < m_requests.size(); ++i) {
            if (!m_requests.at(i).answered)
                out << i;
        }
        return out;
    }
    // Answers a waiting request with the products held when it came.
    void answer(int request)
    {
        Request &r = m_requests[request];
        r.answered = true;
        if (!r.socket)
            return;
        r.socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n")
                        + "Content-Length: " + QByteArray::number(r.page.size()) + "\r\n\r\n" + r.page);
        r.socket->disconnectFromHost();
    }
    // Answers the waiting requests, and every later one at once.
    void answerAsAsked()
    {
        m_holding = false;
        for (const int request : held())
            answer(request);
    }

private:
    struct Request {
        QPointer<QTcpSocket> socket;
        QByteArray page;
        bool answered = false;
    };

    // One request per connection: a GET ends with its blank line.
    void read(QTcpSocket *socket)
    {
        QByteArray &head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        m_heads.remove(socket);
        m_requests.append(Request{socket, m_page});
        if (!m_holding)
            answer(int(m_requests.size()) - 1);
    }

    QTcpServer m_server;
    QByteArray m_page;
    bool m_holding = false;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QList<Request> m_requests;
};

} // namespace

class TestPosCatalogue : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<PosController> m_pos;

    void openProducts()
    {
        m_pos->catalogue()->setCurrentTabIndex(m_pos->settings()->productsTabIndex());
        QTRY_VERIFY(!m_pos->catalogue()->isLoadingItems());
    }

private slots:
    void init() { m_fixture = std::make_unique<PosFixture>(); }
    void cleanup()
    {
        m_pos.reset();
        m_fixture.reset();
    }

    void theProductsTabShowsTheFirstPage()
    {
        m_pos = m_fixture->makeController();
        QCOMPARE(m_pos->catalogue()->currentTabIndex(), 0);
        QCOMPARE(m_pos->settings()->categoriesTabIndex(), 0);
        QCOMPARE(categoryNames(*m_pos), (QStringList{"Todas", "Abarrotes", "Bebidas", "Limpieza"}));
        openProducts();
        QCOMPARE(m_pos->catalogue()->filteredItems()->rowCount(), Sample::itemCount);
        QCOMPARE(m_pos->catalogue()->totalItems(), Sample::itemCount);
        QCOMPARE(m_pos->catalogue()->totalPages(), 1);
        QCOMPARE(m_pos->catalogue()->currentPage(), 1);
        const QVariantMap cola = m_pos->catalogue()->filteredItems()->get(m_pos->catalogue()->filteredItems()->indexOfItem(Sample::cola));
        QCOMPARE(cola.value("barcode").toString(), Sample::colaBarcode);
        QCOMPARE(cola.value("internalId").toString(), QStringLiteral("GAS-500"));
        QCOMPARE(cola.value("price").toDouble(), 2.5);
        QCOMPARE(cola.value("stock").toDouble(), 100.0);
        QVERIFY(cola.value("isFavorite").toBool());
    }

    void typingOnTheFirstTabFollowsTheTabOrder_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("categories first") << 1;
        QTest::newRow("products first") << 2;
    }

    void typingOnTheFirstTabFollowsTheTabOrder()
    {
        QFETCH(int, position);
        Preferences::instance()->setInt(QStringLiteral("productosTabPosition"), position);
        m_pos = m_fixture->makeController();
        QCOMPARE(m_pos->settings()->productsTabIndex(), position == 2 ? 0 : 1);
        QTRY_VERIFY(!m_pos->catalogue()->isLoadingItems());
        m_pos->catalogue()->setSearchQuery(QStringLiteral("beb"));
        if (position == 1) {
            // The category grid is searched.
            QTRY_COMPARE(categoryNames(*m_pos), (QStringList{"Todas", "Bebidas"}));
        } else {
            // The products are reloaded: no item is called "beb...".
            QTRY_COMPARE(m_pos->catalogue()->filteredItems()->rowCount(), 0);
            QCOMPARE(categoryNames(*m_pos).size(), 4);
            m_pos->catalogue()->setSearchQuery(QStringLiteral("agua"));
            QTRY_COMPARE(descriptions(m_pos->catalogue()->filteredItems()), QStringList{"Agua Mineral 625ml"});
        }
    }

    void aChosenCategoryFiltersItsItems()
    {
        m_pos = m_fixture->makeController();
        m_pos->catalogue()->setSearchQuery(QStringLiteral("x"));
        QSignalSpy focus(m_pos.get(), &PosController::searchFieldFocusRequested);
        m_pos->catalogue()->selectCategory(QStringLiteral("Bebidas"));
        QVERIFY(m_pos->catalogue()->isCategorySelected());
        QCOMPARE(m_pos->catalogue()->searchQuery(), QString());
        QTRY_COMPARE(descriptions(m_pos->catalogue()->filteredItems()), (QStringList{"Agua Mineral 625ml", "Gaseosa Cola 500ml"}));
        QCOMPARE(focus.count(), 1);
        // Typing now searches the category's items.
        m_pos->catalogue()->setSearchQuery(QStringLiteral("gaseosa"));
        QTRY_COMPARE(descriptions(m_pos->catalogue()->filteredItems()), QStringList{"Gaseosa Cola 500ml"});
        // "Todas" keeps every item.
        m_pos->catalogue()->selectCategory(QStringLiteral("Todas"));
        QTRY_COMPARE(m_pos->catalogue()->filteredItems()->rowCount(), Sample::itemCount);
        m_pos->catalogue()->resetCategorySelection();
        QVERIFY(!m_pos->catalogue()->isCategorySelected());
    }

    void aScannedCodeMatchesBarcodesOnly()
    {
        m_fixture->exec(QStringLiteral("UPDATE items SET description = 'Promo ' || ? WHERE id = ?"),
                        {Sample::colaBarcode, Sample::water});
        m_fixture->exec(QStringLiteral("UPDATE items SET name = description"));
        m_pos = m_fixture->makeController();
        openProducts();
        TestSupport::outcome(m_pos->catalogue()->applyScannedCode(Sample::colaBarcode));
        QVERIFY(m_pos->catalogue()->isBarcodeSearch());
        QCOMPARE(m_pos->catalogue()->searchQuery(), Sample::colaBarcode);
        // The item whose description holds the code is dropped.
        QCOMPARE(descriptions(m_pos->catalogue()->filteredItems()), QStringList{"Gaseosa Cola 500ml"});
        QVERIFY(m_pos->catalogue()->items()->rowCount() >= 1);

        m_pos->catalogue()->setSearchQuery(QString());
        QTRY_VERIFY(!m_pos->catalogue()->isBarcodeSearch());
        QTRY_COMPARE(m_pos->catalogue()->filteredItems()->rowCount(), Sample::itemCount);
    }

    // Enter in the search field. A scanner types its code and Enter faster
    // than the 500 ms debounce: the product of that code is added at once,
    // whatever row the table highlights, and the field empties for the next
    // scan. Typed words keep the debounce; Enter on them adds the
    // highlighted row only once the rows shown are theirs.
    void enterInTheSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("waitForTheSearch");
        QTest::addColumn<QString>("added");   // description of the line, "" for none
        QTest::addColumn<QString>("message"); // "" for none
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("scanned barcode") << Sample::colaBarcode << false << "Gaseosa Cola 500ml" << "" << "";
        QTest::newRow("internal code, other case") << "gal-ñan" << false << "Ñandú Galletas" << "" << "";
        QTest::newRow("code of no product") << "7750009999999" << false << "" << "Producto no encontrado"
                                            << "7750009999999";
        QTest::newRow("word, searched") << "agua" << true << "Agua Mineral 625ml" << "" << "agua";
        QTest::newRow("word, still waiting") << "agua" << false << "" << "" << "agua";
    }

    void enterInTheSearch()
    {
        QFETCH(QString, typed);
        QFETCH(bool, waitForTheSearch);
        QFETCH(QString, added);
        QFETCH(QString, message);
        QFETCH(QString, fieldAfter);
        m_pos = m_fixture->makeController();
        PosController::Timings timings = m_pos->timings();
        timings.searchDebounce = std::chrono::milliseconds(500);
        m_pos->setTimings(timings);
        openProducts();
        // The detergent's row is highlighted.
        const int highlighted = m_pos->catalogue()->filteredItems()->indexOfItem(Sample::detergent);
        QVERIFY(highlighted >= 0);

        QSignalSpy notFound(m_pos.get(), &PosController::searchCodeNotFound);
        QSignalSpy searchFocus(m_pos.get(), &PosController::searchFieldFocusRequested);
        for (int i = 1; i <= typed.size(); ++i)
            m_pos->catalogue()->setSearchQuery(typed.left(i));
        if (waitForTheSearch) {
            QTRY_COMPARE_WITH_TIMEOUT(m_pos->catalogue()->shownItemQuery(), typed, 5000);
            QCOMPARE(descriptions(m_pos->catalogue()->filteredItems()), QStringList{added});
        }
        const int row = waitForTheSearch ? 0 : highlighted;
        QCOMPARE(TestSupport::outcome(m_pos->catalogue()->searchEnteredTask(typed, row)), QStringLiteral("ok"));

        QStringList lines;
        for (int i = 0; i < m_pos->lines()->cartItems()->rowCount(); ++i)
            lines << m_pos->lines()->cartItems()->get(i).value("title").toString();
        QCOMPARE(lines, added.isEmpty() ? QStringList() : QStringList{added});
        QCOMPARE(m_fixture->messages().texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(notFound.count(), message.isEmpty() ? 0 : 1);
        QCOMPARE(searchFocus.count(), added.isEmpty() ? 0 : 1);
        QCOMPARE(m_pos->catalogue()->searchQuery(), fieldAfter);
        if (!waitForTheSearch && added.isEmpty() && message.isEmpty()) {
            // The words are searched now rather than after the debounce.
            QCOMPARE(m_pos->catalogue()->shownItemQuery(), typed);
            QCOMPARE(descriptions(m_pos->catalogue()->filteredItems()), QStringList{"Agua Mineral 625ml"});
        }
    }

    // After a sale every section is refreshed at once: the favourites come
    // back through their own list, so the products tab keeps its products.
    void refreshingAllSectionsKeepsEachTabsList_data()
    {
        QTest::addColumn<bool>("onFavourites");
        QTest::newRow("products tab") << false;
        QTest::newRow("favourites tab") << true;
    }

    void refreshingAllSectionsKeepsEachTabsList()
    {
        QFETCH(bool, onFavourites);
        m_pos = m_fixture->makeController();
        openProducts();
        if (onFavourites) {
            m_pos->catalogue()->setCurrentTabIndex(2);
            QTRY_VERIFY(!m_pos->favorites()->isLoadingFavorites());
        }
        QCOMPARE(TestSupport::outcome(m_pos->refreshAllSections()), QStringLiteral("ok"));
        QTRY_VERIFY(!m_pos->catalogue()->isLoadingItems() && !m_pos->favorites()->isLoadingFavorites());
        QCOMPARE(m_pos->catalogue()->filteredItems()->rowCount(), Sample::itemCount);
        QCOMPARE(descriptions(m_pos->favorites()->favoriteItems()),
                 (QStringList{"Agua Mineral 625ml", "Detergente 1kg", "Gaseosa Cola 500ml"}));
        QCOMPARE(m_pos->catalogue()->totalItems(), onFavourites ? 3 : Sample::itemCount);
    }

    void pagesOfFifty()
    {
        m_fixture->addItems(QStringLiteral("Extra"), 120);
        m_pos = m_fixture->makeController();
        openProducts();
        QCOMPARE(m_pos->catalogue()->totalItems(), 127);
        QCOMPARE(m_pos->catalogue()->totalPages(), 3);
        QCOMPARE(m_pos->catalogue()->filteredItems()->rowCount(), 50);

        QSignalSpy scrolled(m_pos.get(), &PosController::itemsScrollToTopRequested);
        for (int ignored : {0, 4, 1})
            m_pos->catalogue()->changePage(ignored);
        QCOMPARE(scrolled.count(), 0);
        QCOMPARE(m_pos->catalogue()->currentPage(), 1);

        m_pos->catalogue()->changePage(3);
        QTRY_COMPARE(m_pos->catalogue()->filteredItems()->rowCount(), 27);
        QCOMPARE(m_pos->catalogue()->currentPage(), 3);
        QCOMPARE(scrolled.count(), 1);

        // No match: no page at all, and no page change is possible.
        m_pos->catalogue()->setSearchQuery(QStringLiteral("zzz"));
        QTRY_COMPARE(m_pos->catalogue()->totalPages(), 0);
        m_pos->catalogue()->changePage(1);
        QCOMPARE(scrolled.count(), 1);
    }

    void favouritesKeepTheirFilterAcrossPages()
    {
        m_fixture->addItems(QStringLiteral("Favorito"), 120, true);
        m_pos = m_fixture->makeController();
        m_pos->catalogue()->setCurrentTabIndex(2);
        QTRY_VERIFY(!m_pos->favorites()->isLoadingFavorites());
        QCOMPARE(m_pos->favorites()->favoriteItems()->rowCount(), 50);
        QCOMPARE(m_pos->catalogue()->totalItems(), 123);
        m_pos->catalogue()->changePage(2);
        QTRY_COMPARE(m_pos->catalogue()->currentPage(), 2);
        QTRY_VERIFY(!m_pos->favorites()->isLoadingFavorites());
        QCOMPARE(m_pos->favorites()->favoriteItems()->rowCount(), 50);
        for (int i = 0; i < m_pos->favorites()->favoriteItems()->rowCount(); ++i)
            QVERIFY(m_pos->favorites()->favoriteItems()->get(i).value("isFavorite").toBool());

        TestSupport::outcome(m_pos->favorites()->searchFavoritesTask(QStringLiteral("agua")));
        QCOMPARE(descriptions(m_pos->favorites()->favoriteItems()), QStringList{"Agua Mineral 625ml"});
        TestSupport::outcome(m_pos->favorites()->refreshFavorites());
        QCOMPARE(m_pos->favorites()->favoriteSearchQuery(), QString());
        QCOMPARE(m_pos->favorites()->favoriteItems()->rowCount(), 50);
    }

    void categoryPagesWhileScrolling()
    {
        m_fixture->addCategories(QStringLiteral("Rubro"), 2300);
        m_pos = m_fixture->makeController();
        TestSupport::outcome(m_pos->categoryList()->refreshSection());
        QCOMPARE(m_pos->categoryList()->categoryTotalPages(), 3);
        QCOMPARE(m_pos->categoryList()->categoriesList().size(), 1001);
        QVERIFY(!m_pos->categoryList()->isLoadingCategories());

        m_pos->categoryList()->categoriesScrolled(5000, 150); // near the end
        QTRY_COMPARE(m_pos->categoryList()->categoryPage(), 2);
        QTRY_VERIFY(!m_pos->categoryList()->isLoadingMoreCategories());
        QCOMPARE(m_pos->categoryList()->lastCategoryPage(), 2);
        const QVariantList page2 = m_pos->categoryList()->categoriesList();
        QCOMPARE(page2.size(), 1001);
        QCOMPARE(page2.first().toMap().value("name").toString(), QStringLiteral("Todas"));
        QVERIFY(!categoryNames(*m_pos).contains(QStringLiteral("Abarrotes"))); // page 1's

        // Back at the top: page 1 is not loaded again (the first page is still 1).
        m_pos->categoryList()->categoriesScrolled(0, 5000);
        QCOMPARE(m_pos->categoryList()->firstCategoryPage(), 1);
        QVERIFY(!m_pos->categoryList()->isLoadingPreviousCategories());
        QCOMPARE(m_pos->categoryList()->categoryPage(), 2);
    }

    // Categories or items changed elsewhere: the category page shown (page 2
    // of a search) is read again and put in place, with no loading state;
    // the page and the search stay, a renamed category shows its new name.
    void aChangeElsewhereReloadsTheShownCategoryPageInPlace_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("categories") << int(DataChanges::Kind::categories);
        QTest::newRow("items") << int(DataChanges::Kind::items);
    }

    void aChangeElsewhereReloadsTheShownCategoryPageInPlace()
    {
        QFETCH(int, kind);
        m_fixture->addCategories(QStringLiteral("Rubro"), 2300);
        m_pos = m_fixture->makeController();
        PosCategoryList *list = m_pos->categoryList();
        m_pos->catalogue()->setSearchQuery(QStringLiteral("rubro"));
        QTRY_VERIFY(!categoryNames(*m_pos).contains(QStringLiteral("Abarrotes")));
        QTRY_VERIFY(!list->isLoadingCategories());
        list->categoriesScrolled(5000, 150);
        QTRY_COMPARE(list->categoryPage(), 2);
        QTRY_VERIFY(!list->isLoadingMoreCategories());
        const QString renamed = categoryNames(*m_pos).at(500);
        m_fixture->exec(QStringLiteral("UPDATE categories SET name = ? WHERE name = ?"), {renamed + " bis", renamed});

        bool loadingSeen = false;
        connect(list, &PosCategoryList::loadingChanged, this, [&] { loadingSeen = loadingSeen || list->isLoadingCategories(); });
        QSignalSpy inPlace(list, &PosCategoryList::rowsReloadedInPlace);
        QCOMPARE(TestSupport::outcome(DataChanges::instance().changed(DataChanges::Kind(kind))), QStringLiteral("ok"));
        QTRY_COMPARE(inPlace.count(), 1);
        QVERIFY(!loadingSeen);
        QCOMPARE(list->categoryPage(), 2);
        QCOMPARE(list->categoryTotalPages(), 3);
        const QStringList names = categoryNames(*m_pos);
        QCOMPARE(names.size(), 1001);
        QCOMPARE(names.first(), QStringLiteral("Todas"));
        QVERIFY(names.contains(renamed + " bis"));
        QVERIFY(!names.contains(renamed));
        QVERIFY(!names.contains(QStringLiteral("Abarrotes")));
    }

    // The same page read again with products added, removed or moved: the
    // rows change one by one (never a reset), each row ends with its item.
    void theSamePageReadAgainChangesRowsInPlace_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("one added on top") << QList<int>{1, 2, 3} << QList<int>{9, 1, 2, 3};
        QTest::newRow("one removed") << QList<int>{1, 2, 3, 4} << QList<int>{1, 3, 4};
        QTest::newRow("moved up and down") << QList<int>{1, 2, 3, 4, 5} << QList<int>{4, 1, 2, 5, 3};
        QTest::newRow("added, removed and moved") << QList<int>{1, 2, 3, 4} << QList<int>{7, 4, 2, 8};
        QTest::newRow("all new") << QList<int>{1, 2} << QList<int>{5, 6, 7};
        QTest::newRow("emptied") << QList<int>{1, 2} << QList<int>{};
        QTest::newRow("from empty") << QList<int>{} << QList<int>{3, 1};
    }

    void theSamePageReadAgainChangesRowsInPlace()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        PosItemListModel model;
        model.setItems(itemsOf(before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &PosListModel::countChanged);
        QList<Item> page = itemsOf(after);
        for (Item &item : page)
            item.description = *item.description + QStringLiteral(" (leído otra vez)");
        model.setItems(page, PosItemListModel::Replace::SamePage);
        QCOMPARE(idsOf(model), after);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.get(row).value("description").toString(), *page.at(row).description);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(counts.count(), before.size() == after.size() ? 0 : 1);
    }

    // A till hears nothing of what the other devices store: while its sale
    // screen is the page shown, the page it shows (the products of a
    // search, the favourites of theirs, the category grid) is read again,
    // in place: the search, the highlighted product and the page stay, no
    // loading state shows, and rows that read the same are not touched.
    // Shown again, it is read at once, the old page covered meanwhile.
    // Another page shown, a device that is no till, or one without a link
    // reads nothing; the timer reads by itself.
    void aTillFollowsThePageItShows()
    {
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 1);
        m_fixture->setOnline(true);
        QTRY_VERIFY(m_fixture->connectivity()->isConnected());
        Router &router = m_fixture->router();
        router.offAllNamed(QStringLiteral("/pos"));
        m_pos = m_fixture->makeController();
        PosCatalogue *catalogue = m_pos->catalogue();
        QVERIFY(catalogue->isFollowing());
        // Each reading below is asked for: the timer waits an hour.
        PosController::Timings timings = m_pos->timings();
        timings.clientFollow = std::chrono::hours(1);
        m_pos->setTimings(timings);
        openProducts();
        catalogue->setSearchQuery(QStringLiteral("a"));
        QTRY_COMPARE(catalogue->shownItemQuery(), QStringLiteral("a"));
        QTRY_VERIFY(!catalogue->isLoadingItems());
        PosItemListModel *rows = catalogue->filteredItems();
        const int milkRow = rows->indexOfItem(Sample::milk);
        QVERIFY(milkRow >= 0);
        const auto setStock = [&](qint64 item, double stock) {
            m_fixture->exec(QStringLiteral("UPDATE items SET stock = ? WHERE id = ?"), {stock, item});
            m_fixture->exec(QStringLiteral("UPDATE item_warehouse SET stock = ? WHERE item_id = ?"), {stock, item});
        };

        // Another device sells a cola and makes a product.
        setStock(Sample::cola, 99);
        const qint64 made = m_fixture->addItems(QStringLiteral("Aceite nuevo"), 1);
        bool loadingSeen = false;
        connect(catalogue, &PosCatalogue::loadingChanged, this, [&] { loadingSeen = loadingSeen || catalogue->isLoadingItems(); });
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        await(catalogue->followOtherDevices());
        QCOMPARE(stockShown(rows, Sample::cola).toDouble(), 99.0);
        QVERIFY(rows->indexOfItem(made) >= 0);
        QCOMPARE(catalogue->rowAfterPage(milkRow), rows->indexOfItem(Sample::milk));
        QCOMPARE(catalogue->searchQuery(), QStringLiteral("a"));
        QCOMPARE(resets.count(), 0);
        QVERIFY(!loadingSeen);

        // Read again unchanged: nothing to draw.
        {
            Redraws redraws(rows);
            QSignalSpy pages(catalogue, &PosCatalogue::itemsPageChanged);
            QSignalSpy shown(catalogue, &PosCatalogue::itemsPageShown);
            await(catalogue->followOtherDevices());
            QCOMPARE(redraws.count(), 0);
            QCOMPARE(pages.count() + shown.count(), 0);
        }

        // The favourites with their search, on their page.
        catalogue->setCurrentTabIndex(PosCatalogue::FavoritesTab);
        m_pos->favorites()->setFavoriteSearchQuery(QStringLiteral("gaseosa"));
        PosItemListModel *favourites = m_pos->favorites()->favoriteItems();
        QTRY_COMPARE(favourites->rowCount(), 1);
        QTRY_VERIFY(!m_pos->favorites()->isLoadingFavorites());
        setStock(Sample::cola, 98);
        {
            QSignalSpy favouriteResets(favourites, &QAbstractItemModel::modelReset);
            await(catalogue->followOtherDevices());
            QCOMPARE(stockShown(favourites, Sample::cola).toDouble(), 98.0);
            QCOMPARE(favourites->rowCount(), 1);
            QCOMPARE(m_pos->favorites()->favoriteSearchQuery(), QStringLiteral("gaseosa"));
            QCOMPARE(favouriteResets.count(), 0);
            Redraws redraws(favourites);
            await(catalogue->followOtherDevices());
            QCOMPARE(redraws.count(), 0);
        }

        // The category grid.
        m_pos->favorites()->setFavoriteSearchQuery(QString());
        catalogue->setCurrentTabIndex(m_pos->settings()->categoriesTabIndex());
        catalogue->setSearchQuery(QString());
        QTRY_COMPARE(categoryNames(*m_pos).size(), 4);
        QTRY_VERIFY(!m_pos->categoryList()->isLoadingCategories());
        QTRY_VERIFY(!m_pos->favorites()->isSearchPending() && !m_pos->favorites()->isLoadingFavorites());
        m_fixture->addCategories(QStringLiteral("Congelados"), 1);
        {
            QSignalSpy grid(m_pos->categoryList(), &PosCategoryList::categoriesChanged);
            await(catalogue->followOtherDevices());
            QCOMPARE(categoryNames(*m_pos).size(), 5);
            QCOMPARE(grid.count(), 1);
            await(catalogue->followOtherDevices());
            QCOMPARE(grid.count(), 1);
        }

        // Away (Documents): nothing read. Back: read at once, the page read
        // before covered until then.
        catalogue->setCurrentTabIndex(m_pos->settings()->productsTabIndex());
        QTRY_VERIFY(!catalogue->isLoadingItems());
        router.offAllNamed(QStringLiteral("/documents"));
        QVERIFY(!catalogue->isFollowing());
        setStock(Sample::cola, 97);
        await(catalogue->followOtherDevices());
        QCOMPARE(stockShown(rows, Sample::cola).toDouble(), 98.0);
        QSignalSpy afresh(catalogue, &PosCatalogue::readingAfreshChanged);
        connect(catalogue, &PosCatalogue::readingAfreshChanged, this, [&] {
            // Up before the reading, down once it is shown.
            QCOMPARE(stockShown(rows, Sample::cola).toDouble(), catalogue->isReadingAfresh() ? 98.0 : 97.0);
        });
        router.offAllNamed(QStringLiteral("/pos"));
        QVERIFY(catalogue->isFollowing());
        QTRY_COMPARE(afresh.count(), 2);
        QVERIFY(!catalogue->isReadingAfresh());
        QCOMPARE(stockShown(rows, Sample::cola).toDouble(), 97.0);
        disconnect(catalogue, &PosCatalogue::readingAfreshChanged, this, nullptr);

        // A desktop or an online device has its announcements; a till
        // without a link can read nothing: the page stays as it is.
        const auto comeBack = [&] {
            router.offAllNamed(QStringLiteral("/documents"));
            router.offAllNamed(QStringLiteral("/pos"));
        };
        setStock(Sample::cola, 96);
        afresh.clear();
        for (const int mode : {2, 0}) {
            Preferences::instance()->setInt(QStringLiteral("selectedMode"), mode);
            comeBack();
            QVERIFY(!catalogue->isFollowing());
            await(catalogue->followOtherDevices());
            QCOMPARE(stockShown(rows, Sample::cola).toDouble(), 97.0);
        }
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 1);
        m_fixture->setOnline(false);
        QTRY_VERIFY(!m_fixture->connectivity()->isConnected());
        comeBack();
        QVERIFY(catalogue->isFollowing());
        await(catalogue->followOtherDevices());
        QCOMPARE(stockShown(rows, Sample::cola).toDouble(), 97.0);
        QCOMPARE(afresh.count(), 0);

        // Online again, the timer brings it by itself.
        m_fixture->setOnline(true);
        QTRY_VERIFY(m_fixture->connectivity()->isConnected());
        timings.clientFollow = std::chrono::milliseconds(1);
        m_pos->setTimings(timings);
        router.offAllNamed(QStringLiteral("/documents"));
        setStock(Sample::cola, 95);
        router.offAllNamed(QStringLiteral("/pos"));
        QTRY_COMPARE(stockShown(rows, Sample::cola).toDouble(), 95.0);
        setStock(Sample::cola, 94);
        QTRY_COMPARE(stockShown(rows, Sample::cola).toDouble(), 94.0);
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
    }

    // A reading of the page shown asked while the timer's still waits for a
    // slow answer runs after it, never beside it, so that no older answer
    // is shown over a newer one. The shop server holds the timer's answer
    // (the cola at 99) while the shop sells again (98); then the screen is
    // shown again, a sale of this till announces its change, or the timer
    // comes again; the shop server answers the newest request first. Shown
    // again, the page stays covered until its fresh reading is shown;
    // announced, the change's reading is the last one shown; the timer's
    // second reading is skipped (the next one brings the sale).
    void aTillNeverShowsAnOlderReading_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<double>("shownLast");
        QTest::newRow("the screen shown again") << "shown again" << 98.0;
        QTest::newRow("a sale announced here") << "announced" << 98.0;
        QTest::newRow("the timer again") << "timer" << 99.0;
    }

    void aTillNeverShowsAnOlderReading()
    {
        QFETCH(QString, asked);
        QFETCH(double, shownLast);
        const auto restore = qScopeGuard([] {
            Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
            DataChanges::instance().setReloadInterval(DataChanges::DefaultReloadInterval);
        });
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 1);
        m_fixture->setOnline(true);
        QTRY_VERIFY(m_fixture->connectivity()->isConnected());
        // The products come from a shop server.
        QList<Item> products;
        for (qint64 id = 1; id <= Sample::itemCount; ++id)
            products << m_fixture->item(id);
        const auto withColaAt = [&](double stock) {
            QList<Item> out = products;
            for (Item &item : out) {
                if (item.id == Sample::cola)
                    item.stock = stock;
            }
            return out;
        };
        HeldShopServer shop;
        QVERIFY(shop.isListening());
        shop.setItems(withColaAt(100));
        auto provider = std::make_shared<ItemApiProvider>(shop.apiUrl());
        provider->updateBaseUrl(shop.apiUrl(), 1);
        Container::remove<ItemRepository>(QString(), true);
        Container::putPermanent<ItemRepository>(std::make_shared<ItemRepository>(provider, nullptr));

        Router &router = m_fixture->router();
        router.offAllNamed(QStringLiteral("/pos"));
        m_pos = m_fixture->makeController();
        PosCatalogue *catalogue = m_pos->catalogue();
        // Each timer's reading below is asked for.
        PosController::Timings timings = m_pos->timings();
        timings.clientFollow = std::chrono::hours(1);
        m_pos->setTimings(timings);
        openProducts();
        PosItemListModel *rows = catalogue->filteredItems();
        QTRY_COMPARE(stockShown(rows, Sample::cola).toDouble(), 100.0);
        QTRY_COMPARE(OwnedLoad::pendingCount(), 0);

        // The cola's stock each time the screen shows another, and whether
        // the page was covered then; the stock shown when the cover came down.
        QList<QPair<double, bool>> shown{{100.0, false}};
        const auto note = [&] {
            const double stock = stockShown(rows, Sample::cola).toDouble();
            if (stock != shown.last().first)
                shown.append({stock, catalogue->isReadingAfresh()});
        };
        connect(rows, &QAbstractItemModel::dataChanged, this, note);
        connect(rows, &QAbstractItemModel::modelReset, this, note);
        QList<double> uncovered;
        connect(catalogue, &PosCatalogue::readingAfreshChanged, this, [&] {
            if (!catalogue->isReadingAfresh())
                uncovered << stockShown(rows, Sample::cola).toDouble();
        });
        const auto disconnectAll = qScopeGuard([&] {
            disconnect(rows, nullptr, this, nullptr);
            disconnect(catalogue, nullptr, this, nullptr);
        });
        // The pages the shop server's answers bring.
        int delivered = 0;
        const auto stream = PosSupport::itemRepository()->getItemsStream(ItemRepository::PosContext);
        const int listening = stream->listen([&](const PageEvent<Item> &) { ++delivered; });
        const auto stopListening = qScopeGuard([&] { stream->cancel(listening); });

        // The timer's reading, slow to be answered.
        shop.hold();
        shop.setItems(withColaAt(99));
        QCoro::Task<void> timed = catalogue->followOtherDevices();
        QTRY_COMPARE(int(shop.held().size()), 1);
        // Another device sells a cola meanwhile.
        shop.setItems(withColaAt(98));
        std::optional<QCoro::Task<void>> later;
        if (asked == QStringLiteral("shown again")) {
            router.offAllNamed(QStringLiteral("/documents"));
            router.offAllNamed(QStringLiteral("/pos"));
            QVERIFY(catalogue->isReadingAfresh());
        } else if (asked == QStringLiteral("announced")) {
            DataChanges::instance().setReloadInterval(std::chrono::milliseconds(0));
            later.emplace(DataChanges::instance().changed(DataChanges::Kind::items));
        } else {
            later.emplace(catalogue->followOtherDevices());
        }
        // Every reading the till waits for has reached the shop server; it
        // answers the newest first, each answer shown before the next.
        QTRY_COMPARE(int(shop.held().size()), OwnedLoad::pendingCount());
        const QList<int> held = shop.held();
        for (auto request = held.crbegin(); request != held.crend(); ++request) {
            const int before = delivered;
            shop.answer(*request);
            QTRY_VERIFY(delivered > before);
        }
        // Readings asked from now on are answered as they come.
        shop.answerAsAsked();
        await(std::move(timed));
        if (later)
            await(std::move(*later));
        QTRY_VERIFY(!catalogue->isReadingAfresh());
        QTRY_COMPARE(OwnedLoad::pendingCount(), 0);

        const auto describe = [&] {
            QStringList out;
            for (const auto &[stock, covered] : shown)
                out << QString::number(stock) + (covered ? QStringLiteral(" (cubierto)") : QString());
            return out.join(QStringLiteral(", ")).toUtf8();
        };
        // Never older after newer; the newest read is what stays.
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(shown.at(i).first < shown.at(i - 1).first, describe().constData());
        QCOMPARE(shown.last().first, shownLast);
        QCOMPARE(stockShown(rows, Sample::cola).toDouble(), shownLast);
        if (asked == QStringLiteral("shown again")) {
            // Everything read after the screen was shown again was shown
            // under the cover, which came down on the fresh reading.
            for (int i = 1; i < shown.size(); ++i)
                QVERIFY2(shown.at(i).second, describe().constData());
            QCOMPARE(uncovered, QList<double>{98.0});
        }
        QCOMPARE(catalogue->currentTabIndex(), m_pos->settings()->productsTabIndex());
    }

    void refreshingAllSectionsEndsWithEveryFlagDown()
    {
        m_pos = m_fixture->makeController();
        QCOMPARE(TestSupport::outcome(m_pos->refreshAllSections()), QStringLiteral("ok"));
        QVERIFY(!m_pos->catalogue()->isLoadingItems());
        QVERIFY(!m_pos->categoryList()->isLoadingCategories());
        QVERIFY(!m_pos->favorites()->isLoadingFavorites());
        QCOMPARE(categoryNames(*m_pos).size(), 4);
        QCOMPARE(m_pos->favorites()->favoriteItems()->rowCount(), 3);
    }
};

QTEST_MAIN(TestPosCatalogue)
#include "test_pos_catalogue.moc"
