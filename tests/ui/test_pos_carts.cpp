// The parked carts of the sale screen over a real sample shop: limits,
// names, delete rules, the sold cart, and persistence across a restart.

#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "pos_fixture.h"

#include "core/json_codec.h"
#include "core/preferences.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Drives the sale screen's controller through its parked carts and checks what the view would show
// and what is stored. The fixture supplies a sample shop and builds the controller, which reads
// the carts kept in the preferences as it starts. Tests then change carts and lines through the
// controller's parts, and the current cart decides which lines, customer and total are visible.
// Changes are written with a delay, so a test that reads the store has to flush them first.
// Messages and questions to the user are recorded by the fixture, which also supplies the answers.
QStringList posCartsNames(const PosController &pos)
{
    QStringList out;
    for (const QVariant &cart : pos.parkedCarts()->cartsList())
        out << cart.toMap().value(QStringLiteral("displayName")).toString();
    return out;
}

// The carts as stored, once the controller has written its last change.
QVariantList storedCarts(PosController &pos)
{
    // Writes are deferred, so without this flush the read below could return the list as it was
    // before the latest change.
    pos.saveNowIfPending();
    return Json::decode(Preferences::instance()->getStringOr(PosCarts::CartsKey, QString()).toUtf8()).toList();
}

// Adds `count` units of an item of the sample shop in its base unit.
void add(PosFixture &fixture, PosController &pos, qint64 itemId, double count = 1)
{
    // The line lands in whichever cart is current, so callers switch or create carts first. The
    // units come from an awaited task, and the first one is taken as the base unit, which means
    // the item must have at least one.
    const Item item = fixture.item(itemId);
    const auto units = TestSupport::await(pos.itemPicker()->prepareItemUnits(item));
    pos.lines()->addToCart(item, units.first(), count);
}

} // namespace

class TestPosCarts : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;

private slots:
    // Each test has its own fixture. The controller a test holds is a local variable, so it is
    // released before cleanup destroys the fixture it came from.
    void init() { m_fixture = std::make_unique<PosFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void startUpMakesOneUnnamedWalkInCart()
    {
        auto pos = m_fixture->makeController();
        QCOMPARE(pos->parkedCarts()->cartCount(), 1);
        // "Cesta 1" is only a display name here: the cart itself has no name, as the next check
        // shows. A cart that was renamed, by contrast, holds its name as a value.
        QCOMPARE(posCartsNames(*pos), QStringList{QStringLiteral("Cesta 1")});
        QVERIFY(!pos->currentCart().name.has_value());
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("CLIENTES - VARIOS"));
        QCOMPARE(pos->parkedCarts()->selectedCustomerNumber(), QStringLiteral("99999999"));
        // The walk-in customer is the back-office id 1, its local id looked up.
        QCOMPARE(pos->parkedCarts()->defaultCustomerId(), std::optional<qint64>(PosFixture::Sample::walkIn));
        QCOMPARE(pos->parkedCarts()->selectedCustomerId(), PosFixture::Sample::walkIn);
        QCOMPARE(pos->parkedCarts()->selectedCustomerRemoteId(), qint64(1));
        QCOMPARE(pos->parkedCarts()->selectedCustomerDocType(), QStringLiteral("0"));
        // The cart made at start-up is stored too, even though nobody has changed it.
        QCOMPARE(storedCarts(*pos).size(), 1);
        QVERIFY(pos->cashGate()->hasOpenCash());
        QVERIFY(!pos->cashGate()->isCheckingCash());
    }

    void atMostFiveCarts()
    {
        auto pos = m_fixture->makeController();
        // The start-up cart has index 0, so the loop adds the carts with indexes 1 to 4 and each
        // call returns the index of its new cart.
        for (int i = 1; i < PosCarts::MaxCarts; ++i)
            QCOMPARE(pos->parkedCarts()->createNewCart(), i);
        QVERIFY(!pos->parkedCarts()->canCreateCart());
        const QStringList before = posCartsNames(*pos);
        // At the limit the call returns -1 and leaves both the list and the current index alone.
        // The index is 4 because each new cart becomes the current one.
        QCOMPARE(pos->parkedCarts()->createNewCart(), -1);
        QCOMPARE(posCartsNames(*pos), before);
        QCOMPARE(pos->parkedCarts()->currentCartIndex(), 4);
        QCOMPARE(before, (QStringList{"Cesta 1", "Cesta 2", "Cesta 3", "Cesta 4", "Cesta 5"}));
    }

    // A new cart is numbered by how many carts there are, not by the names in use. After the
    // middle of three is deleted two remain, so the next is number 2 + 1 and a second "Cesta 3"
    // appears. Code must therefore identify a cart by its index, not by its name.
    void namesAreNotMadeUnique()
    {
        auto pos = m_fixture->makeController();
        // Turns the display name of the start-up cart into a real one, so all the carts here are
        // named.
        pos->parkedCarts()->renameCart(0, QStringLiteral("Cesta 1"));
        pos->parkedCarts()->createNewCart();
        pos->parkedCarts()->createNewCart();
        pos->parkedCarts()->deleteCart(1); // empty: no question
        QCOMPARE(posCartsNames(*pos), (QStringList{"Cesta 1", "Cesta 3"}));
        QCOMPARE(pos->parkedCarts()->createNewCart(), 2);
        QCOMPARE(posCartsNames(*pos), (QStringList{"Cesta 1", "Cesta 3", "Cesta 3"}));
        QVERIFY(m_fixture->messages().confirms.isEmpty());
        pos->parkedCarts()->renameCart(7, QStringLiteral("Nada")); // out of range: ignored
        pos->parkedCarts()->renameCart(1, QStringLiteral("Mesa 4"));
        // Renaming reaches the stored cart as well. The rename of index 7 before it changed
        // nothing, because there are only three carts.
        QCOMPARE(storedCarts(*pos).at(1).toMap().value("name").toString(), QStringLiteral("Mesa 4"));
    }

    void deletingMovesTheCurrentCartAsThePartSays_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<QString>("expectedName");
        // Deleting an earlier cart moves the current one down a place: index 2 becomes 1 and the
        // user still sees "Cesta 3".
        QTest::newRow("before the current") << 2 << 1 << 1 << "Cesta 3";
        // The index stays at 2 and the next cart slides into it, so "Cesta 4" is shown.
        QTest::newRow("the current, not last") << 2 << 2 << 2 << "Cesta 4";
        // No cart follows the deleted one, so the index steps back from 3 to 2.
        QTest::newRow("the current, last") << 3 << 3 << 2 << "Cesta 3";
        // A cart further on does not affect the current one, so neither index nor name changes.
        QTest::newRow("after the current") << 1 << 3 << 1 << "Cesta 2";
    }

    void deletingMovesTheCurrentCartAsThePartSays()
    {
        QFETCH(int, current);
        QFETCH(int, deleted);
        QFETCH(int, expectedIndex);
        QFETCH(QString, expectedName);
        auto pos = m_fixture->makeController();
        pos->parkedCarts()->renameCart(0, QStringLiteral("Cesta 1"));
        // Three more carts beside the first give indexes 0 to 3, which the data rows count on.
        for (int i = 0; i < 3; ++i)
            pos->parkedCarts()->createNewCart();
        pos->parkedCarts()->switchCart(current);
        // The carts are empty, so no question is asked and the result can be checked right away
        // without waiting for a task.
        pos->parkedCarts()->deleteCart(deleted);
        QCOMPARE(pos->parkedCarts()->currentCartIndex(), expectedIndex);
        QCOMPARE(posCartsNames(*pos).at(expectedIndex), expectedName);
        pos->saveNowIfPending();
        // The default of -1 matches none of the expected indexes, so a key that was never written
        // would fail here.
        QCOMPARE(Preferences::instance()->getIntOr(PosCarts::CurrentCartKey, -1), qint64(expectedIndex));
    }

    void aCartWithLinesIsDeletedOnlyAfterConfirmation()
    {
        auto pos = m_fixture->makeController();
        pos->parkedCarts()->createNewCart();
        add(*m_fixture, *pos, PosFixture::Sample::cola);
        // Leaves the filled cart, so the question is asked because of the lines in the cart being
        // deleted, not those of the current cart, which is empty.
        pos->parkedCarts()->switchCart(0);

        // The answers are set before the task starts, since it asks its question while the test is
        // waiting for it.
        m_fixture->messages().confirmAnswers = {false};
        TestSupport::outcome(pos->parkedCarts()->deleteCartTask(1));
        QCOMPARE(pos->parkedCarts()->cartCount(), 2);
        QCOMPARE(m_fixture->messages().confirms.size(), 1);
        QCOMPARE(m_fixture->messages().confirms[0].title, QStringLiteral("Eliminar Carrito"));
        // The question counts from one: index 1 is called cart 2.
        QCOMPARE(m_fixture->messages().confirms[0].message,
                 QStringLiteral("El carrito 2 tiene productos. ¿Desea eliminarlo?"));

        m_fixture->messages().confirmAnswers = {true};
        TestSupport::outcome(pos->parkedCarts()->deleteCartTask(1));
        QCOMPARE(pos->parkedCarts()->cartCount(), 1);
    }

    void theLastCartStays()
    {
        auto pos = m_fixture->makeController();
        // The last cart is refused with a warning and no choice. The rest of the screen can thus
        // rely on there being a current cart.
        TestSupport::outcome(pos->parkedCarts()->deleteCartTask(0));
        QCOMPARE(pos->parkedCarts()->cartCount(), 1);
        QCOMPARE(m_fixture->messages().snackbars.size(), 1);
        QCOMPARE(m_fixture->messages().snackbars[0].message, QStringLiteral("Debe haber al menos un carrito activo."));
        QCOMPARE(m_fixture->messages().snackbars[0].type, SnackbarType::warning);
    }

    // A line added or removed touches only that row of the view's model, so
    // the screen builds one line, not every line again; another cart's lines
    // replace the whole list.
    void linesChangeRowByRowWithinACart()
    {
        auto pos = m_fixture->makeController();
        add(*m_fixture, *pos, PosFixture::Sample::cola);
        add(*m_fixture, *pos, PosFixture::Sample::rice);
        CartLinesModel *model = pos->lines()->cartItems();
        // The spies are made after the first two lines were added, so their counts cover only what
        // follows.
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        add(*m_fixture, *pos, PosFixture::Sample::cookies);
        QCOMPARE(inserted.count(), 1);
        // The signal carries the parent, the first row and the last row. The third line goes to
        // the end, so both rows are 2.
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QVERIFY(changed.count() >= 1); // the selection moved to the new line
        QCOMPARE(model->rowCount(), 3);

        const QString first = model->get(0).value("id").toString();
        pos->lines()->removeFromCart(first);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(model->rowCount(), 2);
        // Up to here no reset may have happened, since one would make the view rebuild all its
        // lines. Changing to another cart below causes exactly one.
        QCOMPARE(reset.count(), 0);

        pos->parkedCarts()->createNewCart();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model->rowCount(), 0);
    }

    void switchingShowsTheOtherCart()
    {
        auto pos = m_fixture->makeController();
        add(*m_fixture, *pos, PosFixture::Sample::cola, 2);
        pos->parkedCarts()->createNewCart();
        pos->parkedCarts()->selectCustomer(m_fixture->person(PosFixture::Sample::ana));
        add(*m_fixture, *pos, PosFixture::Sample::detergent);
        // Only the detergent of the new cart counts; the two colas stay in the first cart and are
        // not part of this total.
        QCOMPARE(pos->total(), 9.9);
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("Ana Torres"));

        QSignalSpy totals(pos.get(), &PosController::totalsChanged);
        pos->parkedCarts()->switchCart(0);
        // The view learns of the other cart's total through this signal, although no line was
        // changed. The total goes from 9.9 to 5.0, the price of two colas.
        QVERIFY(totals.count() >= 1);
        QCOMPARE(pos->total(), 5.0);
        QCOMPARE(pos->lines()->cartItems()->rowCount(), 1);
        QCOMPARE(pos->lines()->cartItems()->get(0).value("title").toString(), QStringLiteral("Gaseosa Cola 500ml"));
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("CLIENTES - VARIOS"));
        pos->saveNowIfPending();
        QCOMPARE(Preferences::instance()->getIntOr(PosCarts::CurrentCartKey, -1), qint64(0));
        // An index outside the list leaves the current cart where it was instead of moving to the
        // nearest one.
        pos->parkedCarts()->switchCart(9); // ignored
        QCOMPARE(pos->parkedCarts()->currentCartIndex(), 0);
    }

    void theSoldCartAndEmptyCartsGo()
    {
        auto pos = m_fixture->makeController();
        // [A (empty), B (sold), C (2 lines)]
        pos->parkedCarts()->createNewCart();
        add(*m_fixture, *pos, PosFixture::Sample::cola);
        pos->parkedCarts()->createNewCart();
        add(*m_fixture, *pos, PosFixture::Sample::water);
        add(*m_fixture, *pos, PosFixture::Sample::detergent);
        // The sold cart is the current one, so B has to be selected before the clean-up.
        pos->parkedCarts()->switchCart(1);
        // Sets a search so the checks below can tell that finishing a sale clears it for the next
        // customer.
        pos->catalogue()->setSearchQuery(QStringLiteral("7750"));
        pos->removeSoldCartAndCleanupEmpty();
        QCOMPARE(pos->parkedCarts()->cartCount(), 1);
        // B goes because it was sold and A because it is empty. C keeps its name and its two lines
        // but moves from index 2 to 0.
        QCOMPARE(posCartsNames(*pos), QStringList{QStringLiteral("Cesta 3")});
        QCOMPARE(pos->parkedCarts()->currentCartIndex(), 0);
        QCOMPARE(pos->lines()->cartItems()->rowCount(), 2);
        QCOMPARE(pos->catalogue()->searchQuery(), QString());
        QVERIFY(!pos->catalogue()->isBarcodeSearch());
        QVERIFY(!pos->catalogue()->isCategorySelected());

        // The only cart sold: one new cart named "Cesta 1".
        pos->removeSoldCartAndCleanupEmpty();
        QCOMPARE(posCartsNames(*pos), QStringList{QStringLiteral("Cesta 1")});
        // Unlike the cart made at start-up, this replacement has "Cesta 1" as its real name. The
        // sold cart was removed even though it had lines, since only the other carts are judged by
        // being empty.
        QCOMPARE(pos->currentCart().name, std::optional<QString>(QStringLiteral("Cesta 1")));
        QCOMPARE(pos->lines()->cartItems()->rowCount(), 0);
        QCOMPARE(pos->total(), 0.0);
    }

    void cartsSurviveARestart()
    {
        {
            auto pos = m_fixture->makeController();
            add(*m_fixture, *pos, PosFixture::Sample::cola, 3);
            pos->parkedCarts()->createNewCart();
            pos->parkedCarts()->selectCustomer(m_fixture->person(PosFixture::Sample::unsynced));
            add(*m_fixture, *pos, PosFixture::Sample::rice);
            const QString line = pos->lines()->cartItems()->get(0).value("id").toString();
            pos->lines()->handlePriceChangeFromWidget(line, QStringLiteral("4.5"));
            pos->parkedCarts()->createNewCart();
            // Index 1 is neither the first cart nor the last, so finding it again after the
            // restart shows that the index was read from the store.
            pos->parkedCarts()->switchCart(1);
            // The first controller must be gone before the second is made. The test asks for no
            // save itself, so the last changes have to be in the store by then.
            m_fixture->dropController();
        }
        auto pos = m_fixture->makeController();
        QCOMPARE(posCartsNames(*pos), (QStringList{"Cesta 1", "Cesta 2", "Cesta 3"}));
        QCOMPARE(pos->parkedCarts()->currentCartIndex(), 1);
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("Luis Ñique"));
        QCOMPARE(pos->parkedCarts()->selectedCustomerId(), PosFixture::Sample::unsynced);
        // A customer without a back-office id has none yet (0), never the
        // walk-in customer's 1: its sales take its id when it is pushed.
        QCOMPARE(pos->parkedCarts()->selectedCustomerRemoteId(), qint64(0));
        QCOMPARE(pos->lines()->cartItems()->rowCount(), 1);
        // The price typed by hand has to survive as a number, and its text is formatted with two
        // decimals. With one unit, the total is the same 4.5.
        QCOMPARE(pos->lines()->cartItems()->get(0).value("unitPrice").toDouble(), 4.5);
        QCOMPARE(pos->lines()->cartItems()->get(0).value("priceText").toString(), QStringLiteral("4.50"));
        QCOMPARE(pos->total(), 4.5);
        pos->parkedCarts()->switchCart(0);
        QCOMPARE(pos->lines()->cartItems()->get(0).value("quantity").toDouble(), 3.0);
    }

    // An index beyond the stored carts falls back to the first one, not to the last: 7 with three
    // carts gives 0. The carts themselves are kept.
    void restoringClampsAnUnknownIndex()
    {
        QVariantList carts;
        for (int i = 0; i < 3; ++i) {
            Cart cart;
            cart.customer = QStringLiteral("Cliente %1").arg(i);
            carts.append(cart.toJson());
        }
        // Both keys are written before the controller is made, because it restores its carts while
        // being built.
        Preferences::instance()->setString(PosCarts::CartsKey, Json::encodeToString(carts));
        Preferences::instance()->setInt(PosCarts::CurrentCartKey, 7);
        auto pos = m_fixture->makeController();
        QCOMPARE(pos->parkedCarts()->cartCount(), 3);
        QCOMPARE(pos->parkedCarts()->currentCartIndex(), 0);
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("Cliente 0"));
    }

    void anEmptyOrCorruptStoreStartsWithOneFreshCart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("keyRemoved");
        QTest::newRow("empty list") << "[]" << false;
        QTest::newRow("not JSON") << "[{\"items\": [" << true;
        QTest::newRow("not a list") << "{\"a\": 1}" << true;
        // This text is a valid JSON list, but the items of its cart are a number, so the failure
        // comes only when the cart itself is read.
        QTest::newRow("a cart that does not read") << "[{\"items\": 5}]" << true;
    }

    void anEmptyOrCorruptStoreStartsWithOneFreshCart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, keyRemoved);
        Preferences::instance()->setString(PosCarts::CartsKey, stored);
        // The stored index is stale as well: 2 would point past the single cart that start-up
        // creates.
        Preferences::instance()->setInt(PosCarts::CurrentCartKey, 2);
        auto pos = m_fixture->makeController();
        QCOMPARE(pos->parkedCarts()->cartCount(), 1);
        // The replacement is the same unnamed walk-in cart that a first start gives.
        QVERIFY(!pos->currentCart().name.has_value());
        QCOMPARE(pos->parkedCarts()->selectedCustomerName(), QStringLiteral("CLIENTES - VARIOS"));
        Q_UNUSED(keyRemoved);
        // The next change writes a valid list again.
        add(*m_fixture, *pos, PosFixture::Sample::cola);
        const QVariantList saved = storedCarts(*pos);
        QCOMPARE(saved.size(), 1);
        // One cart with one line shows that the unreadable text was replaced as a whole and left
        // nothing behind.
        QCOMPARE(saved[0].toMap().value("items").toList().size(), 1);
    }

    // The selected customer's name is shown apart from the cart, but setting it must change the
    // current cart too, both in memory and in the store. Otherwise the name would be lost on the
    // next switch or restart.
    void aNameWrittenIntoTheMirrorGoesToTheCart()
    {
        auto pos = m_fixture->makeController();
        pos->parkedCarts()->setSelectedCustomerName(QStringLiteral("Mostrador"));
        QCOMPARE(pos->currentCart().customer, QStringLiteral("Mostrador"));
        QCOMPARE(storedCarts(*pos).at(0).toMap().value("customer").toString(), QStringLiteral("Mostrador"));
    }
};

QTEST_MAIN(TestPosCarts)
#include "test_pos_carts.moc"
