// The lines of the sale screen's cart over a real sample shop: merging,
// the rounding switch, the cost check, the two number boxes, focus moves,
// and the total with its IGV split.

#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "pos_fixture.h"

#include "core/preferences.h"
#include "core/rounding_hook.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

// Drives the cart lines the way the screen does, by adding items and passing typed text to the two
// boxes, and reads back the row model, the totals and the signals. A row holds both the number in
// force and the text in its box, and many tests check that the two differ or agree as they should.
// init() builds the controller over a new fixture each time. Settings changed later take effect
// through the matching refresh call on settings().
class TestPosLines : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;
    // Built in init(), so a test that needs another starting preference must change it and
    // refresh, or drop the controller and make a new one.
    std::shared_ptr<PosController> m_pos;

    // Asks the picker anew on each call and returns the list by value, so a test can change a
    // unit's price without touching the next call's result.
    QList<ItemUnitType> units(qint64 itemId)
    {
        return TestSupport::await(m_pos->itemPicker()->prepareItemUnits(m_fixture->item(itemId)));
    }
    // The unit is a position in the picker's list, and at() requires it to exist: 0 is the first
    // unit, and 1 is the rice's box of 12.
    void add(qint64 itemId, double quantity = 1, int unit = 0)
    {
        m_pos->lines()->addToCart(m_fixture->item(itemId), units(itemId).at(unit), quantity);
    }
    // Looks the id up by position at the moment of the call, so after a line is added or removed
    // the same row number may mean another line.
    QString lineId(int row) const { return m_pos->lines()->cartItems()->get(row).value("id").toString(); }
    QVariantMap row(int row) const { return m_pos->lines()->cartItems()->get(row); }
    // An item of the sample shop priced as given, with its sale affectation.
    void addPriced(double price, double quantity, const QString &affectation = QStringLiteral("10"))
    {
        Item item = m_fixture->item(Sample::detergent);
        item.saleAffectationIgvTypeId = affectation;
        // The ids run 900, 901 and so on with the row count, so lines made from the same detergent
        // stay apart instead of merging. This holds as long as no line is removed between two
        // calls.
        item.id = 900 + m_pos->lines()->cartItems()->rowCount();
        ItemUnitType unit = units(Sample::detergent).first();
        unit.price1 = price;
        m_pos->lines()->addToCart(item, unit, quantity);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<PosFixture>();
        // Written before the controller is made, so every test begins with the keypad off whatever
        // the preference's default is.
        m_fixture->setPreference(QStringLiteral("showVirtualKeyboard"), false);
        m_pos = m_fixture->makeController();
    }
    void cleanup()
    {
        // The controller goes first, since it was built over the fixture's shop.
        m_pos.reset();
        m_fixture.reset();
    }

    // A unit merges into a line only if its price1 matches too. The total goes from 2 x 2.5 = 5 to
    // 8 with the line at 3.0.
    void addingTheSameUnitMergesAndAnotherPriceDoesNot()
    {
        add(Sample::cola);
        add(Sample::cola);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        QCOMPARE(row(0).value("quantity").toDouble(), 2.0);
        QCOMPARE(row(0).value("quantityText").toString(), QStringLiteral("2"));
        QCOMPARE(row(0).value("unitLabel").toString(), QStringLiteral("Unidad"));
        QCOMPARE(m_pos->total(), 5.0);

        // Same unit code, another price1: a second line.
        ItemUnitType dearer = units(Sample::cola).first();
        dearer.price1 = 3.0;
        m_pos->lines()->addToCart(m_fixture->item(Sample::cola), dearer, 1);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 2);
        QCOMPARE(m_pos->total(), 8.0);
        // The new line is selected and scrolled to.
        QCOMPARE(m_pos->lines()->selectedCartItemId(), lineId(1));
        QCOMPARE(m_pos->lines()->scrollToItemId(), lineId(1));
        // Both lines are the same item in the same unit, so this prefix cannot tell them apart;
        // find a line by its whole id.
        QVERIFY(lineId(1).startsWith(QStringLiteral("1_NIU_")));
    }

    void aCustomPriceKeepsMergingAndHoldsForTheWholeQuantity()
    {
        add(Sample::detergent);
        m_pos->lines()->handlePriceChangeFromWidget(lineId(0), QStringLiteral("9"));
        QCOMPARE(row(0).value("unitPrice").toDouble(), 9.0);
        // The unit added here still carries its normal price1 and yet joins the line now priced at
        // 9, so an edited price takes no part in the matching. The second piece also takes the
        // edited price: 2 x 9 = 18.
        add(Sample::detergent);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        QCOMPARE(row(0).value("quantity").toDouble(), 2.0);
        QCOMPARE(m_pos->total(), 18.0);
        // Merging writes the box again from the line's price, so the typed "9" becomes "9.00".
        QCOMPARE(row(0).value("priceText").toString(), QStringLiteral("9.00"));
    }

    void theRoundingSwitchFollowsThePreference()
    {
        addPriced(0.75, 3);
        QCOMPARE(m_pos->total(), 2.25);
        QVERIFY(!RoundingHook::roundItemTotals());

        Preferences::instance()->setBool(QStringLiteral("roundItemTotals"), true);
        // The spy is set up after the preference is written and before the refresh, so what it
        // counts comes with the refresh, which must announce new totals for the screen to redraw
        // them.
        QSignalSpy totals(m_pos.get(), &PosController::totalsChanged);
        m_pos->settings()->refreshRoundItemTotals();
        QVERIFY(totals.count() >= 1);
        QVERIFY(RoundingHook::roundItemTotals());
        // 3 x 0.75 = 2.25 becomes 2.3. The line already in the cart follows the switch without
        // being added again.
        QCOMPARE(m_pos->total(), 2.3);
        QCOMPARE(row(0).value("total").toDouble(), 2.3);

        // Set at start from the preference, and off once the controller is gone.
        m_pos.reset();
        // Both the test and the fixture have to let go before the hook is read. The hook is
        // static, so a switch left on would carry over into whatever runs next in the process.
        m_fixture->dropController();
        QVERIFY(!RoundingHook::roundItemTotals());
        m_pos = m_fixture->makeController();
        QVERIFY(m_pos->settings()->roundItemTotals());
        QVERIFY(RoundingHook::roundItemTotals());
        QCOMPARE(m_pos->total(), 2.3); // the restored cart
    }

    // 118 with tax gives 100 + 18 and the exonerated 50 stays whole, so the subtotal is 150 and
    // the IGV 18. Subtotal plus IGV must always give back the total.
    void totalsSplitTheIgv()
    {
        addPriced(118.0, 1, QStringLiteral("10"));
        addPriced(50.0, 1, QStringLiteral("20"));
        QCOMPARE(m_pos->total(), 168.0);
        QVERIFY(qAbs(m_pos->subtotal() - 150.0) < 1e-9);
        QVERIFY(qAbs(m_pos->igv() - 18.0) < 1e-9);
        QVERIFY(qAbs(m_pos->subtotal() + m_pos->igv() - m_pos->total()) < 1e-9);
    }

    void thePriceCheckRefusesCost_data()
    {
        QTest::addColumn<qint64>("item");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("belowCostAllowed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expectedPrice");
        QTest::addColumn<QString>("message");
        // Rice: purchase 3.50; the box holds 12, so its cost is 42.00.
        QTest::newRow("at cost") << Sample::rice << 1 << false << "42" << 48.0
                                 << "El precio de venta no puede ser menor o igual al costo (S/ 42.00)";
        QTest::newRow("below cost") << Sample::rice << 1 << false << "10.5" << 48.0
                                    << "El precio de venta no puede ser menor o igual al costo (S/ 42.00)";
        // The limit is strict: 42.00 is refused and one cent more passes.
        QTest::newRow("just above cost") << Sample::rice << 1 << false << "42.01" << 42.01 << "";
        QTest::newRow("below cost allowed") << Sample::rice << 1 << true << "1" << 1.0 << "";
        // Without a purchase price there is no cost to compare with, so even a low price goes
        // through.
        QTest::newRow("no purchase price") << Sample::milk << 0 << false << "0.5" << 0.5 << "";
    }

    // A refused price must leave the line as it was and say why; an accepted one must change the
    // line without a message.
    void thePriceCheckRefusesCost()
    {
        QFETCH(qint64, item);
        QFETCH(int, unit);
        QFETCH(bool, belowCostAllowed);
        QFETCH(QString, typed);
        QFETCH(double, expectedPrice);
        QFETCH(QString, message);
        Preferences::instance()->setBool(QStringLiteral("allowSellBelowCost"), belowCostAllowed);
        // The settings hold their own copy of the preference, so it has to be refreshed before the
        // price is typed.
        m_pos->settings()->refreshAllowSellBelowCost();
        // Two pieces, so the row also shows that the cost is compared per unit: 42.01 passes
        // although the line's cost is 84.
        add(item, 2, unit);
        QSignalSpy restored(m_pos.get(), &PosController::lineTextRestored);
        m_pos->lines()->handlePriceChangeFromWidget(lineId(0), typed);
        QCOMPARE(row(0).value("unitPrice").toDouble(), expectedPrice);
        if (message.isEmpty()) {
            QVERIFY(m_fixture->messages().snackbars.isEmpty());
            QCOMPARE(row(0).value("priceText").toString(), typed); // the box keeps what was typed
        } else {
            // The message may arrive only after the event loop has run, hence the wait; the price
            // itself is checked above without one.
            QTRY_COMPARE(m_fixture->messages().snackbars.size(), 1);
            QCOMPARE(m_fixture->messages().snackbars[0].message, message);
            QCOMPARE(m_fixture->messages().snackbars[0].type, SnackbarType::error);
            // Both boxes show the line's values again.
            QCOMPARE(row(0).value("priceText").toString(), QStringLiteral("48.00"));
            QCOMPARE(row(0).value("quantityText").toString(), QStringLiteral("2"));
            // One signal serves both boxes. The screen needs it to replace the refused text, which
            // the cashier's box would otherwise still show.
            QCOMPARE(restored.count(), 1);
        }
    }

    // Three outcomes: a complete number is stored and its text kept; a beginning such as "12."
    // keeps its text while the old quantity of 3 stays in force; anything unreadable puts back
    // "3". An emptied box counts as a beginning, not as zero.
    void theQuantityBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("a number") << "5" << 5.0 << "5";
        QTest::newRow("decimals") << "2.5" << 2.5 << "2.5";
        QTest::newRow("still typing") << "12." << 3.0 << "12.";
        QTest::newRow("not a number") << "1a" << 3.0 << "3";
        QTest::newRow("a comma is not accepted") << "2,5" << 3.0 << "3";
        QTest::newRow("emptied") << "" << 3.0 << "";
        QTest::newRow("zero is accepted") << "0" << 0.0 << "0";
        QTest::newRow("a leading point") << ".5" << 0.5 << ".5";
    }

    void theQuantityBox()
    {
        QFETCH(QString, typed);
        QFETCH(double, quantity);
        QFETCH(QString, boxText);
        add(Sample::cola, 3);
        m_pos->lines()->handleQuantityChangeFromWidget(lineId(0), typed);
        QCOMPARE(row(0).value("quantity").toDouble(), quantity);
        QCOMPARE(row(0).value("quantityText").toString(), boxText);
        // The total follows the quantity in force, not the text: "2.5" gives 6.25, while "12."
        // still gives 3 x 2.5 = 7.5.
        QCOMPARE(m_pos->total(), 2.5 * quantity);
    }

    // Differs from the quantity box in one case: emptying it brings the old price back at once,
    // with two decimals, instead of leaving the box blank.
    void thePriceBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("emptied: the price comes back") << "" << 2.5 << "2.50";
        QTest::newRow("still typing") << "3." << 2.5 << "3.";
        QTest::newRow("not a number") << "3x" << 2.5 << "2.50";
        QTest::newRow("a comma is not accepted") << "3,2" << 2.5 << "2.50";
        QTest::newRow("two decimals") << "3.25" << 3.25 << "3.25";
    }

    void thePriceBox()
    {
        QFETCH(QString, typed);
        QFETCH(double, price);
        QFETCH(QString, boxText);
        add(Sample::cola);
        m_pos->lines()->handlePriceChangeFromWidget(lineId(0), typed);
        QCOMPARE(row(0).value("unitPrice").toDouble(), price);
        QCOMPARE(row(0).value("priceText").toString(), boxText);
    }

    void plusMinusAndRemove()
    {
        add(Sample::cola);
        m_pos->lines()->incrementQuantityFromWidget(lineId(0));
        QCOMPARE(row(0).value("quantityText").toString(), QStringLiteral("2"));
        m_pos->lines()->decrementQuantityFromWidget(lineId(0));
        QCOMPARE(row(0).value("quantity").toDouble(), 1.0);
        // At 1 the line goes at once, with no question.
        m_pos->lines()->decrementQuantityFromWidget(lineId(0));
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 0);
        QVERIFY(m_fixture->messages().confirms.isEmpty());
        QCOMPARE(m_pos->total(), 0.0);
        // The stored cart must lose the line as well as the row model, or the line would come back
        // when the cart is next loaded.
        QCOMPARE(m_pos->currentCart().items.size(), 0);
    }

    void emptyingTheCartAsksFirst()
    {
        add(Sample::cola);
        add(Sample::water);
        // The answers are used up in order: the first call is refused and keeps both lines, the
        // second is accepted and empties the cart.
        m_fixture->messages().confirmAnswers = {false, true};
        TestSupport::outcome(m_pos->lines()->resetCurrentCartItemsTask());
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 2);
        QCOMPARE(m_fixture->messages().confirms[0].title, QStringLiteral("Quitar productos"));
        QCOMPARE(m_fixture->messages().confirms[0].message, QStringLiteral("¿Está seguro de quitar?"));
        TestSupport::outcome(m_pos->lines()->resetCurrentCartItemsTask());
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 0);
        QCOMPARE(m_pos->total(), 0.0);
    }

    // The flag true moves to the line before and false to the line after. takeFirst() removes each
    // signal once checked, so the final count of 0 covers only the three moves that lead nowhere:
    // past the top, past the bottom, and from an unknown id.
    void focusFollowsTheKeys()
    {
        QSignalSpy focus(m_pos.get(), &PosController::lineFocusRequested);
        add(Sample::cola);
        add(Sample::water);
        add(Sample::detergent);
        QCOMPARE(focus.count(), 0); // adding leaves the boxes alone (next test)

        m_pos->lines()->moveCartFocus(lineId(1), true);
        QCOMPARE(focus.takeFirst().at(0).toString(), lineId(0));
        m_pos->lines()->moveCartFocus(lineId(1), false);
        const QList<QVariant> down = focus.takeFirst();
        QCOMPARE(down.at(0).toString(), lineId(2));
        QCOMPARE(down.at(1).toString(), QStringLiteral("quantity"));
        m_pos->lines()->moveCartFocus(lineId(0), true); // no line before
        m_pos->lines()->moveCartFocus(lineId(2), false); // no line after
        m_pos->lines()->moveCartFocus(QStringLiteral("nope"), false);
        QCOMPARE(focus.count(), 0);
        // The row carries its own record of focus requests besides the signal; row 0 was asked for
        // by the first move.
        QVERIFY(row(0).value("focusRequest").toInt() >= 1);
    }

    // A line added, new or merged, sends the focus to the search field
    // whatever the keypad switch says: the next scan must not be typed into
    // the line's quantity box.
    void anAddedLineSendsTheFocusToTheSearch_data()
    {
        QTest::addColumn<bool>("keypad");
        QTest::newRow("keypad off") << false;
        QTest::newRow("keypad on") << true;
    }

    void anAddedLineSendsTheFocusToTheSearch()
    {
        QFETCH(bool, keypad);
        Preferences::instance()->setBool(QStringLiteral("showVirtualKeyboard"), keypad);
        m_pos->settings()->refreshVirtualKeyboardVisibility();
        QSignalSpy lineFocus(m_pos.get(), &PosController::lineFocusRequested);
        QSignalSpy searchFocus(m_pos.get(), &PosController::searchFieldFocusRequested);
        add(Sample::cola);
        add(Sample::water);
        m_pos->lines()->addToCart(m_fixture->item(Sample::cola), units(Sample::cola).first(), 1); // merged
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 2);
        // One request for each of the three calls, the merged one included. The merge also selects
        // the line it joined, so the selection returns to row 0.
        QCOMPARE(searchFocus.count(), 3);
        QCOMPARE(lineFocus.count(), 0);
        QCOMPARE(m_pos->lines()->selectedCartItemId(), lineId(0));
    }
};

// Runs each test between init() and cleanup(), once per row where a matching _data slot exists.
QTEST_MAIN(TestPosLines)
#include "test_pos_lines.moc"
