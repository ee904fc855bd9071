// Unit and price choice on the sale screen over a real sample shop: the
// selectable units, the chooser request ("Seleccionar Precio" / "Cambiar
// Unidad"), the table's quick add, the card flow and a line's unit change.

#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "pos_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

// Follows an item from a tap or quick add to a cart line. The item picker works out the selectable
// units; one unit goes straight into the cart, while several open the unit chooser, whose answer
// adds a line, is announced to the card, or replaces an existing line. Each test starts with a
// fresh fixture, a started controller and a full product list, all made in init(). Adding and
// opening the chooser finish later through the event loop, so the tests wait for a result before
// they check that something else did not happen.
class TestPosUnits : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<PosController> m_pos;

    // Reads the line afresh on each call, which matters where a unit change puts a new line in the
    // same place.
    QVariantMap row(int i) const { return m_pos->lines()->cartItems()->get(i); }

private slots:
    // Runs before every test function and data row. The tab is chosen through its index in the
    // settings because the order of tabs can be changed, and the wait makes sure that all sample
    // items are loaded before a test picks one.
    void init()
    {
        m_fixture = std::make_unique<PosFixture>();
        m_pos = m_fixture->makeController();
        m_pos->catalogue()->setCurrentTabIndex(m_pos->settings()->productsTabIndex());
        QTRY_COMPARE(m_pos->catalogue()->filteredItems()->rowCount(), Sample::itemCount);
    }
    void cleanup()
    {
        // The controller goes first: it works on the database and services that the fixture holds.
        m_pos.reset();
        m_fixture.reset();
    }

    // The cola has no further units, so its own code and price become a single choice with factor
    // 1. An absent item gives an empty list.
    void selectableUnits()
    {
        const auto cola = TestSupport::await(m_pos->itemPicker()->prepareItemUnits(m_fixture->item(Sample::cola)));
        QCOMPARE(cola.size(), 1);
        QCOMPARE(cola[0].description, std::optional<QString>(QStringLiteral("Unidad")));
        QCOMPARE(cola[0].unitTypeId, std::optional<QString>(QStringLiteral("NIU")));
        QCOMPARE(cola[0].price1, std::optional<double>(2.5));
        QCOMPARE(cola[0].quantityUnit, std::optional<double>(1.0));

        const auto rice = TestSupport::await(m_pos->itemPicker()->prepareItemUnits(m_fixture->item(Sample::rice)));
        QStringList codes;
        for (const ItemUnitType &u : rice)
            codes << u.unitTypeId.value_or(QString());
        // The order counts as well as the content: the item's own unit comes first, and other
        // tests choose the box as index 1 and the pack as index 2.
        QCOMPARE(codes, (QStringList{"NIU", "BX", "PK"})); // the inactive dozen is absent
        QVERIFY(TestSupport::await(m_pos->itemPicker()->prepareItemUnits(std::nullopt)).isEmpty());
    }

    // A unit the item lists that sells exactly as one listed before it (the
    // item's own unit, stored among its units too) is one choice, not two;
    // units differing in code, factor or price stay. Units are written
    // "code factor price" (factor "-" for none); the cola is NIU at 2.50.
    void repeatedUnitsAreOneChoice_data()
    {
        // ownUnits is what the item lists and offered what the cashier should see, which always
        // starts with the item's own NIU at 2.50.
        QTest::addColumn<QStringList>("ownUnits");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("own unit repeated") << QStringList{"NIU 1 2.5"} << QStringList{"NIU 1 2.5"};
        // A missing factor counts as 1, so this unit equals the item's own and is dropped.
        QTest::newRow("own unit repeated, no factor") << QStringList{"NIU - 2.5"} << QStringList{"NIU 1 2.5"};
        QTest::newRow("same unit, other price") << QStringList{"NIU 1 2.3"} << QStringList{"NIU 1 2.5", "NIU 1 2.3"};
        QTest::newRow("same unit, other factor") << QStringList{"NIU 6 2.5"} << QStringList{"NIU 1 2.5", "NIU 6 2.5"};
        QTest::newRow("other unit, same factor and price")
            << QStringList{"BX 1 2.5"} << QStringList{"NIU 1 2.5", "BX 1 2.5"};
        QTest::newRow("own unit and a box, the box twice")
            << QStringList{"NIU 1 2.5", "BX 12 28", "BX 12 28"} << QStringList{"NIU 1 2.5", "BX 12 28"};
    }

    void repeatedUnitsAreOneChoice()
    {
        QFETCH(QStringList, ownUnits);
        QFETCH(QStringList, offered);
        // The units are replaced in a copy, so the stored item stays as it was.
        Item cola = m_fixture->item(Sample::cola);
        cola.itemUnitTypes.clear();
        for (const QString &spec : ownUnits) {
            // "BX 12 28" becomes code BX, factor 12, price 28. With "-" the factor stays unset,
            // which is not the same input as a factor of 1.
            const QStringList parts = spec.split(QLatin1Char(' '));
            ItemUnitType unit;
            unit.unitTypeId = parts[0];
            unit.description = parts[0] == QStringLiteral("NIU") ? QStringLiteral("Unidad") : QStringLiteral("Caja");
            if (parts[1] != QStringLiteral("-"))
                unit.quantityUnit = parts[1].toDouble();
            unit.price1 = parts[2].toDouble();
            // Units must be active to be offered; an inactive one would be left out before any
            // comparison of duplicates.
            unit.status = true;
            cola.itemUnitTypes.append(unit);
        }
        // The result is written in the same form as the expected rows, so a failure shows the
        // units in readable text. The comparison covers their order too.
        QStringList got;
        for (const ItemUnitType &u : TestSupport::await(m_pos->itemPicker()->prepareItemUnits(cola)))
            got << QStringLiteral("%1 %2 %3").arg(u.unitTypeId.value_or(QString()))
                       .arg(u.quantityUnit.value_or(1.0))
                       .arg(u.price1.value_or(0.0));
        QCOMPARE(got, offered);
    }

    // Keys typed while the chooser is open belong to the search: a code
    // ended with Enter waits for the chooser to close (the chosen unit goes
    // in first) and is then looked up as a scan is; an unknown one says so;
    // text not ended with Enter goes back to the search field.
    void codesTypedWhileTheChooserIsOpenAreLookedUpAfterIt()
    {
        PosUnitChooser *chooser = m_pos->unitChooser();
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::rice);
        QTRY_VERIFY(chooser->isOpen());
        // The first code belongs to an item and the second to none. They are typed one character
        // at a time, as a scanner sends them; enterTyped() returns true because there was text to
        // take as a code.
        for (const QString &code : {Sample::colaBarcode, QStringLiteral("7750009999999")}) {
            for (const QChar ch : code)
                chooser->typeText(QString(ch));
            QVERIFY(chooser->enterTyped());
        }
        // "g", "x", erase, "a" leaves "ga", which has no Enter and so stays unfinished behind the
        // two codes.
        chooser->typeText(QStringLiteral("g"));
        chooser->typeText(QStringLiteral("x"));
        chooser->eraseTyped();
        chooser->typeText(QStringLiteral("a"));
        QCOMPARE(chooser->waitingText(),
                 QStringLiteral("En espera: %1, 7750009999999, ga").arg(Sample::colaBarcode));
        // No code is looked up while the chooser is open, so the cart is still empty.
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 0);
        chooser->chooseUnit(1);

        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 2);
        QCOMPARE(row(0).value("unitLabel").toString(), QStringLiteral("Caja x12"));
        QCOMPARE(row(1).value("title").toString(), QStringLiteral("Gaseosa Cola 500ml"));
        QTRY_COMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("Producto no encontrado")});
        QCOMPARE(m_pos->catalogue()->searchQuery(), QStringLiteral("ga"));
        QVERIFY(!chooser->isOpen());
        QVERIFY(chooser->waitingText().isEmpty());
        // With nothing typed, Enter chooses.
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::rice);
        QTRY_VERIFY(chooser->isOpen());
        QVERIFY(!chooser->enterTyped());
    }

    void oneUnitIsAddedAtOnceFromTheTable()
    {
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::cola);
        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        // Checked after the line has arrived: before that, a closed chooser would prove nothing.
        QVERIFY(!m_pos->unitChooser()->isOpen());
        QCOMPARE(row(0).value("quantity").toDouble(), 1.0);
        QCOMPARE(row(0).value("unitPrice").toDouble(), 2.5);
    }

    // The price belongs to the whole unit, not to one piece: the box of 12 costs 48.00 and its
    // cart line has unit price 48.0 for quantity 1.
    void severalUnitsOpenTheChooser()
    {
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::rice);
        QTRY_VERIFY(m_pos->unitChooser()->isOpen());
        QCOMPARE(m_pos->unitChooser()->title(), QStringLiteral("Seleccionar Precio"));
        QCOMPARE(m_pos->unitChooser()->itemDescription(), QStringLiteral("Arroz Extra 1kg"));
        QCOMPARE(m_pos->unitChooser()->currentIndex(), 0); // the base unit is "Actual"
        const QVariantList units = m_pos->unitChooser()->units();
        QCOMPARE(units.size(), 3);
        const QVariantMap box = units[1].toMap();
        QCOMPARE(box.value("description").toString(), QStringLiteral("Caja x12"));
        QCOMPARE(box.value("factorText").toString(), QStringLiteral("12.00"));
        QCOMPARE(box.value("purchasePrice").toDouble(), 42.0);
        QCOMPARE(box.value("price").toDouble(), 48.0);
        // The mark on the unit has to agree with currentIndex(): the base unit has it and the box
        // does not.
        QVERIFY(units[0].toMap().value("isCurrent").toBool());
        QVERIFY(!box.value("isCurrent").toBool());
        QVERIFY(m_pos->settings()->showPurchasePrice());

        m_pos->unitChooser()->chooseUnit(1);
        QVERIFY(!m_pos->unitChooser()->isOpen());
        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        QCOMPARE(row(0).value("unitLabel").toString(), QStringLiteral("Caja x12"));
        QCOMPARE(row(0).value("unitPrice").toDouble(), 48.0);

        // Cancelled: nothing is added.
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::rice);
        QTRY_VERIFY(m_pos->unitChooser()->isOpen());
        m_pos->unitChooser()->cancelUnitChoice();
        QVERIFY(!m_pos->unitChooser()->isOpen());
        // One turn of the event loop lets a wrongly queued addition happen before the count is
        // checked; it stays 1, the box added earlier.
        QTest::qWait(0);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
    }

    // Both ways in, the table's quick add and the card, refuse the item with a message of their
    // own, so the count goes to 1 and then 2 while the cart stays empty.
    void anItemWithoutPriceIsRefused()
    {
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::noPrice);
        QTRY_COMPARE(m_fixture->messages().snackbars.size(), 1);
        QCOMPARE(m_fixture->messages().snackbars[0].message, QStringLiteral("El producto seleccionado su precio es 0."));
        m_pos->itemPicker()->tapItemCard(Sample::noPrice, false);
        QTRY_COMPARE(m_fixture->messages().snackbars.size(), 2);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 0);
    }

    void theCardInQuantityModeGetsTheChosenUnit()
    {
        // In quantity mode the choice adds nothing: the signal hands the item id and the unit to
        // the card, which calls addToCartFromCard() once the quantity is known. The spy is set up
        // before the tap so that it cannot miss the signal.
        QSignalSpy chosen(m_pos.get(), &PosController::cardUnitChosen);
        m_pos->itemPicker()->tapItemCard(Sample::rice, true);
        QTRY_VERIFY(m_pos->unitChooser()->isOpen());
        m_pos->unitChooser()->chooseUnit(2);
        QTRY_COMPARE(chosen.count(), 1);
        QCOMPARE(chosen[0].at(0).toLongLong(), Sample::rice);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 0);
        m_pos->itemPicker()->addToCartFromCard(Sample::rice, chosen[0].at(1).toMap(), 3);
        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        QCOMPARE(row(0).value("unitLabel").toString(), QStringLiteral("Paquete x6"));
        QCOMPARE(row(0).value("quantity").toDouble(), 3.0);
        // Three packs at 24.50 each make 73.5.
        QCOMPARE(m_pos->total(), 73.5);

        // Without quantity mode one unit goes in at once.
        m_pos->itemPicker()->tapItemCard(Sample::cola, false);
        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 2);
    }

    void changingALineUnitReplacesTheLine()
    {
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::rice);
        QTRY_VERIFY(m_pos->unitChooser()->isOpen());
        m_pos->unitChooser()->chooseUnit(1);
        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        // The id is kept because a unit change makes a new line with a new id, and that is how the
        // test sees that the change is done.
        const QString boxes = row(0).value("id").toString();
        m_pos->lines()->handleQuantityChangeFromWidget(boxes, QStringLiteral("3"));
        m_pos->lines()->handlePriceChangeFromWidget(boxes, QStringLiteral("50"));
        QCOMPARE(m_pos->total(), 150.0);

        m_pos->itemPicker()->changeCartItemUnit(boxes);
        QTRY_VERIFY(m_pos->unitChooser()->isOpen());
        QCOMPARE(m_pos->unitChooser()->title(), QStringLiteral("Cambiar Unidad"));
        QCOMPARE(m_pos->unitChooser()->currentIndex(), 1); // the line's box
        m_pos->unitChooser()->chooseUnit(0);
        QTRY_VERIFY(row(0).value("id").toString() != boxes);
        QCOMPARE(m_pos->lines()->cartItems()->rowCount(), 1);
        // The quantity is carried over as a number, not converted: 3 boxes become 3 single units,
        // not 36. The typed price of 50 belonged to the box and gives way to the new unit's 4.20.
        QCOMPARE(row(0).value("quantity").toDouble(), 3.0);
        QCOMPARE(row(0).value("unitPrice").toDouble(), 4.2);
        QVERIFY(!row(0).value("hasCustomPrice").toBool());
        // 3 x 4.2 is 12.6, but 4.2 has no exact binary form, so the total is compared with a small
        // tolerance.
        QVERIFY(qAbs(m_pos->total() - 12.6) < 1e-9);

        // An item with its base unit only.
        m_pos->itemPicker()->quickAddToCartFromTable(Sample::cola);
        QTRY_COMPARE(m_pos->lines()->cartItems()->rowCount(), 2);
        // The cola's only unit is the one it already has, so the answer is an information message
        // instead of a chooser with a single entry.
        m_pos->itemPicker()->changeCartItemUnit(row(1).value("id").toString());
        QTRY_COMPARE(m_fixture->messages().snackbars.size(), 1);
        QCOMPARE(m_fixture->messages().snackbars[0].message,
                 QStringLiteral("No hay otras unidades disponibles para este producto."));
        QCOMPARE(m_fixture->messages().snackbars[0].type, SnackbarType::info);
        QVERIFY(!m_pos->unitChooser()->isOpen());
    }
};

QTEST_MAIN(TestPosUnits)
#include "test_pos_units.moc"
