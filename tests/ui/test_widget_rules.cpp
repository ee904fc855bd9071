// The keypad's key rules and the page selector's window.

#include "ui/widgets/numeric_keypad_state.h"
#include "ui/widgets/widget_rules.h"

#include <QSignalSpy>
#include <QTest>

// Checks three sets of rules: how keypad keys build up a number, which page buttons a selector
// shows, and how a date range reads as text. Qt Test pairs each slot with the slot of the same
// name plus "_data" and runs it once per row, so column names and types must match the QFETCH
// calls. The keypad slots build their own NumericKeypadState, so no typed text carries over
// between rows, while the other checks call functions directly and compare the result.
class TestWidgetRules : public QObject
{
    Q_OBJECT

private slots:
    void keypadKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("allowDecimal");
        QTest::addColumn<QString>("text");
        // The first 0 gives "0", the second changes nothing, and 5 takes the place of the zero
        // instead of following it.
        QTest::newRow("leading zeros replaced") << "005" << true << "5";
        QTest::newRow("point first") << "." << true << "0.";
        QTest::newRow("second point ignored") << "1.2.3" << true << "1.23";
        QTest::newRow("ten digits") << "12345678901" << true << "1234567890";
        QTest::newRow("no point after ten digits") << "1234567890." << true << "1234567890";
        QTest::newRow("three decimals") << "12.3456" << true << "12.345";
        QTest::newRow("zero point zero") << "0.05" << true << "0.05";
        // The ten-digit limit counts both sides of the point but not the point itself: nine digits
        // plus one decimal fill it, so the final 2 is dropped although three decimals would
        // otherwise fit.
        QTest::newRow("digits across the point") << "123456789.12" << true << "123456789.1";
        // Only the point is ignored; the 5 after it is still appended, giving 15.
        QTest::newRow("no point without decimals") << "1.5" << false << "15";
    }

    void keypadKeys()
    {
        QFETCH(QString, keys);
        QFETCH(bool, allowDecimal);
        QFETCH(QString, text);
        NumericKeypadState keypad;
        keypad.setAllowDecimal(allowDecimal);
        for (QChar key : keys)
            keypad.addDigit(QString(key));
        QCOMPARE(keypad.text(), text);
    }

    void keypadValidity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowZero");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("zero") << "0" << false << false;
        QTest::newRow("zero allowed") << "0" << true << true;
        QTest::newRow("zero point") << "0." << false << false;
        QTest::newRow("zero point allowed") << "0." << true << true;
        QTest::newRow("zeros after point") << "0.000" << false << false;
        QTest::newRow("number") << "7.5" << false << true;
        // Zero is allowed here, so the row proves that blank text is rejected rather than read as
        // zero.
        QTest::newRow("blank") << "  " << true << false;
    }

    void keypadValidity()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowZero);
        QFETCH(bool, valid);
        QCOMPARE(KeypadRules::isValidValue(text, allowZero), valid);
    }

    void keypadEditsReportEveryChange()
    {
        NumericKeypadState keypad;
        QSignalSpy edited(&keypad, &NumericKeypadState::edited);
        keypad.backspace(); // nothing to remove: no report
        QCOMPARE(edited.count(), 0);
        QCOMPARE(keypad.displayText(), QStringLiteral("0"));
        keypad.addDigit(QStringLiteral("7"));
        keypad.addDigit(QStringLiteral("."));
        keypad.addDigit(QStringLiteral("5"));
        keypad.backspace();
        keypad.clear();
        // Three keys, one backspace and one clear make five; the backspace on the empty keypad
        // added none.
        QCOMPARE(edited.count(), 5);
        QStringList texts;
        for (const auto &args : edited)
            texts << args.at(0).toString();
        QCOMPARE(texts, (QStringList{"7", "7.", "7.5", "7.", ""}));
        // A key that breaks a limit reports nothing.
        keypad.addDigit(QStringLiteral("0"));
        // The text is already "0", so this key changes nothing and the count rises only from 5 to
        // 6.
        keypad.addDigit(QStringLiteral("0"));
        QCOMPARE(edited.count(), 6);
    }

    void pageWindow_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QVariantList>("pages");
        QTest::newRow("0 pages") << 1 << 0 << QVariantList{};
        QTest::newRow("1 page") << 1 << 1 << QVariantList{};
        QTest::newRow("1,2") << 1 << 2 << QVariantList{1, 2};
        QTest::newRow("1,4") << 1 << 4 << QVariantList{1, 2, 3, 4};
        // A 0 in the list marks a gap between page numbers. Three pages around the current one are
        // kept, shifted to stay in range, plus the first and last: page 1 gives 1 to 3, page 5
        // gives 4 to 6, page 10 gives 8 to 10.
        QTest::newRow("1,10") << 1 << 10 << QVariantList{1, 2, 3, 0, 10};
        QTest::newRow("3,10") << 3 << 10 << QVariantList{1, 2, 3, 4, 0, 10};
        QTest::newRow("5,10") << 5 << 10 << QVariantList{1, 0, 4, 5, 6, 0, 10};
        QTest::newRow("8,10") << 8 << 10 << QVariantList{1, 0, 7, 8, 9, 10};
        QTest::newRow("10,10") << 10 << 10 << QVariantList{1, 0, 8, 9, 10};
    }

    void pageWindow()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QVariantList, pages);
        QCOMPARE(WidgetRules::pageWindow(current, total), pages);
    }

    void dateRangeText()
    {
        const QDate start(2024, 3, 5);
        const QDate end(2024, 3, 9);
        QCOMPARE(WidgetRules::dateRangeText(start, end), QStringLiteral("05/03/2024 - 09/03/2024"));
        // An empty QDate is null and stands for an open end, so only the given side is written.
        QCOMPARE(WidgetRules::dateRangeText(start, {}), QStringLiteral("Desde: 05/03/2024"));
        QCOMPARE(WidgetRules::dateRangeText({}, end), QStringLiteral("Hasta: 09/03/2024"));
        QCOMPARE(WidgetRules::dateRangeText({}, {}), QStringLiteral("Seleccionar rango de fechas"));
    }
};

QTEST_MAIN(TestWidgetRules)
#include "test_widget_rules.moc"
