// The product add dialog's state: the texts it starts with, the two numbers
// "Agregar" hands over, "Cancelar", the locked price and the keypads.

#include "ui_messages_double.h"

#include "ui/productadd/product_add_state.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

// Apart from the title test, tests here get a ready ProductAddState from makeState, drive it
// through the calls a dialog would make, and then read back its texts, its signals and the pair
// handed to the add callback. Keypad requests go to the message double that init installs as the
// current UiMessages, so a test scripts the answers beforehand and inspects the requests
// afterwards.
class TestProductAddDialog : public QObject
{
    Q_OBJECT

private:
    // Installed by address in init, so it has to stay a member: the pointer must remain valid
    // until cleanup takes it out again.
    UiMessagesDouble m_messages;

    // What the add callback received. Tests keep it in an optional so that "never called" stays
    // distinct from a call that handed over 0, which is a valid quantity here.
    struct Added {
        double quantity = 0;
        double price = 0;
    };

    // The starting values go in before reset(), which begins a showing from them. The callback
    // keeps the raw `added` pointer, so the optional must outlive the state; callers declare it
    // first, since locals are destroyed in reverse order.
    static std::unique_ptr<ProductAddState> makeState(double quantity, double price, bool canEditPrice,
                                                      bool keypad, std::optional<Added> *added)
    {
        auto state = std::make_unique<ProductAddState>();
        state->setInitialQuantity(quantity);
        state->setInitialPrice(price);
        state->setCanEditPrice(canEditPrice);
        state->setUseNumericKeyboard(keypad);
        // A second call would overwrite the first unnoticed, so "exactly once" is checked by
        // counting the added signal, not here.
        state->setOnAdd([added](double q, double p) { *added = Added{q, p}; });
        state->reset();
        return state;
    }

private slots:
    void init()
    {
        // Assigning a fresh double drops the requests and scripted answers left by the previous
        // test, while the object's address stays the same.
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    void cleanup() { UiMessages::setCurrent(nullptr); }

    // The quantity keeps one decimal in these rows and the price is fixed at two, so 12.5 shows as
    // "12.50" and 3.14159 is cut to "3.14".
    void startingTexts_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<QString>("priceText");
        QTest::newRow("one and 12.5") << 1.0 << 12.5 << "1.0" << "12.50";
        QTest::newRow("price 3") << 1.0 << 3.0 << "1.0" << "3.00";
        QTest::newRow("fractions") << 2.5 << 3.14159 << "2.5" << "3.14";
    }

    void startingTexts()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        std::optional<Added> added;
        auto state = makeState(quantity, price, true, false, &added);
        QTEST(state->quantityText(), "quantityText");
        QTEST(state->priceText(), "priceText");
    }

    // Unreadable text counts like empty text: "abc" gives quantity 1 and "1,2,3" gives the
    // starting price 12.5. A readable number is not clamped, so "-3" is handed over as -3.
    void addReadsBothNumbers_data()
    {
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<QString>("priceText");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::newRow("decimal comma") << "2,5" << "7,25" << 2.5 << 7.25;
        QTest::newRow("empty quantity is 1") << "" << "4.00" << 1.0 << 4.0;
        QTest::newRow("empty price is the starting one") << "3" << "" << 3.0 << 12.5;
        QTest::newRow("not numbers") << "abc" << "1,2,3" << 1.0 << 12.5;
        QTest::newRow("zero and negative pass as typed") << "0" << "-3" << 0.0 << -3.0;
        QTest::newRow("untouched") << "1.0" << "12.50" << 1.0 << 12.5;
    }

    void addReadsBothNumbers()
    {
        QFETCH(QString, quantityText);
        QFETCH(QString, priceText);
        std::optional<Added> added;
        auto state = makeState(1, 12.5, true, false, &added);
        // Both spies are attached before add(), because a spy records only what is emitted after
        // it is made.
        QSignalSpy closed(state.get(), &ProductAddState::closeRequested);
        QSignalSpy signalled(state.get(), &ProductAddState::added);
        state->setQuantityText(quantityText);
        state->setPriceText(priceText);
        state->add();
        // Ends the test here if the callback never ran, before the optional is dereferenced below.
        QVERIFY(added);
        QTEST(added->quantity, "quantity");
        QTEST(added->price, "price");
        QCOMPARE(signalled.size(), 1);
        QCOMPARE(closed.size(), 1);
    }

    // With the price locked, writing its text and asking for its keypad both have no effect, even
    // though keypads are switched on; the quantity keeps its keypad.
    void lockedPriceIsTheShownOne()
    {
        std::optional<Added> added;
        auto state = makeState(1, 3.14159, false, true, &added);
        QVERIFY(state->quantityKeypadShown());
        QVERIFY(!state->priceKeypadShown());
        state->setPriceText(QStringLiteral("1.00"));
        QCOMPARE(state->priceText(), QStringLiteral("3.14"));
        state->openPriceKeypad();
        QVERIFY(m_messages.keypads.isEmpty());
        state->add();
        QVERIFY(added);
        // The price handed over is the rounded text's 3.14, not the 3.14159 it started from; the
        // two are far enough apart for QCOMPARE's tolerance to tell them apart.
        QCOMPARE(added->price, 3.14);
    }

    // Cancelling closes the dialog once, as adding does, but neither the callback nor the added
    // signal fires, even after a quantity was typed.
    void cancelHandsNothingOver()
    {
        std::optional<Added> added;
        auto state = makeState(1, 5, true, false, &added);
        QSignalSpy closed(state.get(), &ProductAddState::closeRequested);
        QSignalSpy signalled(state.get(), &ProductAddState::added);
        state->setQuantityText(QStringLiteral("4"));
        state->cancel();
        QVERIFY(!added);
        QCOMPARE(signalled.size(), 0);
        QCOMPARE(closed.size(), 1);
    }

    void keypadsReplaceTheirFieldOnAccept()
    {
        std::optional<Added> added;
        auto state = makeState(1, 5, true, true, &added);
        // Answers in the order the keypads are opened below: quantity accepted with "3", quantity
        // cancelled (nullopt), price accepted with "6.5".
        m_messages.keypadAnswers = {{{QStringLiteral("3")}, QStringLiteral("3")},
                                    {{QStringLiteral("9")}, std::nullopt},
                                    {{QStringLiteral("6.5")}, QStringLiteral("6.5")}};
        state->openQuantityKeypad();
        // QTRY_COMPARE keeps the event loop running while it waits, so the answer may arrive after
        // openQuantityKeypad() has returned.
        QTRY_COMPARE(state->quantityText(), QStringLiteral("3"));
        state->openQuantityKeypad(); // cancelled: unchanged
        // A cancelled keypad leaves the text as it was, so there is no change to wait for; the
        // second recorded request is awaited instead.
        QTRY_COMPARE(m_messages.keypads.size(), 2);
        QCOMPARE(state->quantityText(), QStringLiteral("3"));
        state->openPriceKeypad();
        // The accepted text is taken as it is, not reformatted to "6.50".
        QTRY_COMPARE(state->priceText(), QStringLiteral("6.5"));
        QCOMPARE(m_messages.keypads[0].title, QStringLiteral("Cantidad"));
        QCOMPARE(m_messages.keypads[2].title, QStringLiteral("Precio"));
        QVERIFY(m_messages.keypads[0].allowDecimal);
        state->add();
        QCOMPARE(added->quantity, 3.0);
        QCOMPARE(added->price, 6.5);
    }

    // A starting value that arrives after the texts were written replaces
    // an untouched text (locked price or not) and never a typed one; the
    // next showing starts from the starting values again.
    void startingValuesArrivingLate()
    {
        // Runs with the price editable and locked: in both cases the late 4.1 and 2 replace the
        // texts made from 0 and 1, and add() hands over the new values.
        for (const bool canEditPrice : {true, false}) {
            std::optional<Added> added;
            auto state = makeState(1, 0, canEditPrice, false, &added);
            state->setInitialPrice(4.1);
            state->setInitialQuantity(2);
            QCOMPARE(state->priceText(), QStringLiteral("4.10"));
            QCOMPARE(state->quantityText(), QStringLiteral("2.0"));
            state->add();
            QCOMPARE(added->price, 4.1);
            QCOMPARE(added->quantity, 2.0);
        }
        std::optional<Added> added;
        auto state = makeState(1, 0, true, false, &added);
        state->setPriceText(QStringLiteral("9"));
        state->setQuantityText(QStringLiteral("3"));
        state->setInitialPrice(4.1);
        state->setInitialQuantity(2);
        QCOMPARE(state->priceText(), QStringLiteral("9"));
        QCOMPARE(state->quantityText(), QStringLiteral("3"));
        // reset() also forgets that the texts were typed, so the 7.5 arriving after it is shown
        // where 4.1 was held back.
        state->reset();
        state->setInitialPrice(7.5);
        QCOMPARE(state->priceText(), QStringLiteral("7.50"));
    }

    void titleIsTheDescriptionElseTheName()
    {
        ProductAddState state;
        state.setName(QStringLiteral("GASEOSA"));
        QCOMPARE(state.itemTitle(), QStringLiteral("GASEOSA"));
        state.setDescription(QStringLiteral("Gaseosa 500 ml"));
        QCOMPARE(state.itemTitle(), QStringLiteral("Gaseosa 500 ml"));
    }
};

// Generates main(). The .moc include after it is needed because a Q_OBJECT class declared in a
// .cpp file has its meta-object code compiled in the same file.
QTEST_MAIN(TestProductAddDialog)
#include "test_product_add_dialog.moc"
