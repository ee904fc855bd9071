// The payment screen's controller over the sample shop (real master.db, the
// sale screen's controller with a real cart): payment lines, amounts, document
// types, series and the date window; paying with its refusals, the stored
// rows and the receipt on a loopback printer; the post-sale dialog and
// sharing the ticket PDF.
#include "ui/documents/documents_controller.h"
#include "ui/app/payment_binding.h"
#include "ui/payment/payment_controller.h"
#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "backoffice_double.h"
#include "loopback_printer.h"
#include "pos_fixture.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/logger.h"
#include "core/money.h"
#include "core/json_codec.h"
#include "local/cash_local_data_source.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/document_api_provider.h"
#include "remote/document_repository.h"
#include "printing/printer_service.h"
#include "remote/credential_store.h"
#include "remote/sync_service.h"
#include "shell/file_sharer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

namespace {

// An item with stored unit types is sold in the first of them, so their order decides the price
// used. An item with none gets a unit made up here from its own sale price, with a quantity of
// 1.0, so that one piece sold counts as one base unit.
ItemUnitType baseUnit(const Item &item)
{
    if (!item.itemUnitTypes.isEmpty())
        return item.itemUnitTypes.first();
    ItemUnitType unit;
    // An item without an id gives itemId 0 here, so the helper still returns a usable unit.
    unit.itemId = item.id.value_or(0);
    unit.unitTypeId = item.unitTypeId;
    unit.quantityUnit = 1.0;
    unit.price1 = item.saleUnitPrice;
    return unit;
}

// Takes the first unit whose unitTypeId equals the code. An unknown code does not fail: it falls
// back to baseUnit(), so a mistyped code in a test shows up later as a wrong price or a wrong
// stock figure.
ItemUnitType unitCoded(const Item &item, const QString &code)
{
    for (const ItemUnitType &unit : item.itemUnitTypes) {
        if (unit.unitTypeId == code)
            return unit;
    }
    return baseUnit(item);
}

// Runs the pdftotext program and returns the PDF's text with runs of white space reduced to single
// blanks, so phrases can be searched whatever the layout's columns. A program that is not
// installed, takes over 60 seconds or exits with an error gives an empty string. An empty string
// passes any "does not contain" check, so callers look for an expected text first.
QString paymentControllerPdfText(const QString &path)
{
    QProcess process;
    // The final "-" sends the text to standard output, which is read below, instead of to a file
    // beside the PDF.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

// Drives the payment controller the way the screen does. A typical slot calls start() for a fresh
// shop, fills the cart with add(), makes the controller with open(), awaits payAsync() and then
// checks four places: the controller's state, the messages shown, the stored rows and the router.
// The slots for labels and the date window need no shop and build a bare controller. Since
// cleanup() drops the shop after every slot and every data row, no slot may count on rows or
// preferences left by another.
class TestPaymentController : public QObject
{
    Q_OBJECT

private:
    // Owns the shop: the database, router, messages, connectivity and back-office double are all
    // reached through it. It is made before the other members and released after them.
    std::unique_ptr<PosFixture> m_fx;
    // The sale screen's controller, whose current cart is what gets paid. routeBinding() checks
    // that the payment route's view is given this same object.
    std::shared_ptr<PosController> m_pos;
    // Stands in for the platform's share function. It records each share as a pair of file path
    // and text in `shared`, and its `answer` decides whether the share counts as done.
    std::shared_ptr<FileSharerDouble> m_sharer;

    // The order matters: the shop comes first, then the stock control setting, then the sale
    // controller, which so starts with the setting in place. The sharer is registered under the
    // FileSharer type, which is how the payment code comes to use the double.
    void start(PosFixture::Options options = {}, bool stockControl = false)
    {
        m_fx = std::make_unique<PosFixture>(options);
        if (stockControl)
            m_fx->setStockControl(true);
        m_pos = m_fx->makeController();
        m_sharer = std::make_shared<FileSharerDouble>();
        Container::put<FileSharer>(m_sharer);
    }

    // A line of `quantity` of the item sold at `price` (its unit's price1).
    void addPriced(qint64 itemId, double price, double quantity, bool exonerated = false)
    {
        // A copy, so the tax code and price set below affect this cart line and leave the stored
        // product as it is. Code "10" makes the line taxed and "20" exonerated.
        Item item = m_fx->item(itemId);
        item.saleAffectationIgvTypeId = exonerated ? QStringLiteral("20") : QStringLiteral("10");
        ItemUnitType unit = baseUnit(item);
        unit.price1 = price;
        m_pos->lines()->addToCart(item, unit, quantity);
    }

    // The quantity counts in the chosen unit, not in base units: one "BX" of rice takes 12 from
    // the stock. With no code the line uses baseUnit().
    void add(qint64 itemId, double quantity, const QString &unitCode = QString())
    {
        const Item item = m_fx->item(itemId);
        m_pos->lines()->addToCart(item, unitCode.isEmpty() ? baseUnit(item) : unitCoded(item, unitCode), quantity);
    }

    // The controller as the route makes it, with the cart's total, started
    // and with its lists loaded.
    std::shared_ptr<PaymentController> open(std::optional<double> total = std::nullopt)
    {
        // Makes a new controller on every call and registers it in the container, as the tests
        // that later ask whether it is still registered need. The total travels as a route
        // argument and may differ from the cart's: a test passing 50.0 over a cart of 49.50 has
        // its payment lines measured against 50.0.
        auto payment = Container::put<PaymentController>(std::make_shared<PaymentController>(
            QVariantMap{{QStringLiteral("total"), total.value_or(m_pos->total())}}));
        // Set before onInit(), so that the start already runs with the zero timing.
        payment->setTimings({0});
        // The spy exists before onInit() because the signal may come while that task is awaited.
        // Waiting for it afterwards without looking at the spy first would miss it and lose the
        // full five seconds.
        QSignalSpy loaded(payment.get(), &PaymentController::initialized);
        const QString started = TestSupport::outcome(payment->onInit());
        // A failed start is logged and not checked, because QCOMPARE cannot be used in a function
        // that returns a value. The test then fails at its own first check, with this line in the
        // log to explain it.
        if (started != QStringLiteral("ok"))
            qWarning() << "onInit:" << started;
        if (loaded.isEmpty())
            loaded.wait(5000);
        return payment;
    }

    QStringList texts() const { return m_fx->messages().texts(); }

    QVariant scalar(const QString &sql) { return m_fx->scalar(sql); }
    // Counts the sales stored on this device. A sale that went straight to a receiver over the
    // network leaves this at 0.
    qint64 documentCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(); }

    // Points the shop at a network printer on this machine: the port is an installation setting,
    // while name, address and type are preferences. It chooses the printer but does not switch
    // direct printing on; a test that wants the receipt sent sets "directPrintEnabled" itself.
    void usePrinter(quint16 port)
    {
        InstallationSettings::instance()->setPrinterPort(port);
        auto preferences = Preferences::instance();
        preferences->setString(QStringLiteral("selectedPrinterName"), QStringLiteral("Caja 1"));
        preferences->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        preferences->setString(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
        preferences->setBool(QStringLiteral("printLogoEnabled"), false);
    }

private slots:
    // Goes from the dependent objects to what they stand on: the payment controller, the sale
    // controller, the sharer and last the shop with its database. It also runs after slots that
    // never registered a payment controller or whose screen has already dropped it. The clock is
    // reset because dateWindow() replaces it for the whole process.
    void cleanup()
    {
        Container::remove<PaymentController>(QString(), true);
        m_pos.reset();
        m_sharer.reset();
        m_fx.reset();
        DateTime::resetClock();
    }

    // A total of 50 opens with one cash line of 50, the cash button chosen,
    // the three sales document types in order and the sales note preselected.
    void startsWithOneCashLine()
    {
        start();
        add(Sample::detergent, 5); // 49.50
        // The cart comes to 49.50 but the screen is opened with 50.0, so the checks below show
        // that the opening line takes its amount from the route's total and not from the cart.
        auto payment = open(50.0);
        QCOMPARE(payment->paymentMethods().size(), 1);
        QCOMPARE(payment->paymentMethods().first().method.id, QStringLiteral("01"));
        QCOMPARE(payment->paymentMethods().first().amount, 50.0);
        QCOMPARE(payment->receivedAmount(), 50.0);
        QCOMPARE(payment->changeAmount(), 0.0);
        QCOMPARE(payment->remainingAmount(), 0.0);
        QVERIFY(payment->isQuickPayMethodSelected(QStringLiteral("01")));
        QVERIFY(!payment->isLoading());

        QStringList codes;
        for (const auto &type : payment->documentTypes())
            codes.append(type.id);
        // selectDocumentType() takes a position in this list, not a code: 0 is the invoice "01", 1
        // the receipt "03" and 2 the sales note "80". The other tests rely on this order when they
        // pass 0 or 1.
        QCOMPARE(codes, (QStringList{"01", "03", "80"}));
        QCOMPARE(payment->selectedDocumentTypeId(), QStringLiteral("80"));
        QCOMPARE(payment->selectedSeries(), QStringLiteral("NV01"));
        payment->selectDocumentType(1);
        QCOMPARE(payment->selectedSeries(), QStringLiteral("B001"));
        payment->selectDocumentType(3); // out of range: ignored
        QCOMPARE(payment->selectedDocumentTypeId(), QStringLiteral("03"));
        QCOMPARE(payment->documentTypesModel().at(1).toMap().value("shortName").toString(), QStringLiteral("Boleta"));
    }

    // Gives the order of precedence: a customer with a RUC gets the invoice even though receipts
    // are preferred, then the stored preference decides, and with neither the sales note is taken.
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs that once per
    // row.
    void defaultDocumentType_data()
    {
        QTest::addColumn<qint64>("customer");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("expected");
        QTest::newRow("RUC customer beats BOLETA") << Sample::company << "BOLETA" << "01";
        QTest::newRow("DNI customer, BOLETA") << Sample::ana << "BOLETA" << "03";
        QTest::newRow("no preference") << Sample::ana << "" << "80";
    }

    void defaultDocumentType()
    {
        QFETCH(qint64, customer);
        QFETCH(QString, preferred);
        QFETCH(QString, expected);
        start();
        // An empty cell means that the preference is left unwritten, which is the "no preference"
        // case, and not that an empty text is stored. Both the preference and the customer are in
        // place before open(), since the type is preselected while the controller starts.
        if (!preferred.isEmpty())
            Preferences::instance()->setString(QStringLiteral("defaultReceiptType"), preferred);
        m_pos->parkedCarts()->selectCustomer(m_fx->person(customer));
        add(Sample::cola, 1);
        auto payment = open();
        QCOMPARE(payment->selectedDocumentTypeId(), expected);
    }

    // Types without a series are not offered; the first series of a type is used.
    void seriesDecideTheTypes()
    {
        start();
        // With no series left for "03" the receipt drops out of the list, though its document type
        // is still in the catalogue.
        m_fx->exec(QStringLiteral("DELETE FROM series WHERE document_type_id = '03'"));
        m_fx->exec(QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, "
                                  "updated_at) VALUES (1, '01', 'F002', '2026-01-01', '2026-01-01')"));
        // This series belongs to establishment 2. It must not turn up among the sales note's
        // series below, which shows that series are limited to the shop's own branch.
        m_fx->exec(QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, "
                                  "updated_at) VALUES (2, '80', 'NV99', '2026-01-01', '2026-01-01')"));
        add(Sample::cola, 1);
        auto payment = open();
        QCOMPARE(payment->documentTypes().size(), 2);
        payment->selectDocumentType(0);
        QCOMPARE(payment->availableSeries(), (QStringList{"F001", "F002"}));
        QCOMPARE(payment->selectedSeries(), QStringLiteral("F001"));
        // Positions shift when a type is missing: the list is now "01", "80", so 1 means the sales
        // note here and not the receipt.
        payment->selectDocumentType(1);
        QCOMPARE(payment->availableSeries(), (QStringList{"NV01"}));
    }

    // One long scenario over a total of 50, where each step starts from the lines the previous one
    // left. Moving a step changes the remaining amount the later messages quote.
    void paymentLines()
    {
        start();
        add(Sample::detergent, 5);
        auto payment = open(50.0);
        auto &messages = m_fx->messages().snackbars;

        // The opening cash line already covers the 50, so nothing remains and even a valid amount
        // is refused. A refusal returns false, shows a warning and adds no line.
        QVERIFY(!payment->addPaymentMethod(QStringLiteral("14"), 10));
        QCOMPARE(messages.last().message, QStringLiteral("El monto supera el restante: S/ 0.00"));
        QCOMPARE(messages.last().type, SnackbarType::warning);

        // Lines are addressed by id, not by position, so this id still finds the cash line after
        // the Yape line has joined it.
        const QString cashLine = payment->paymentMethods().first().id;
        // 40 of 50 leaves 10. While the lines fall short the sale counts as credit, and the label
        // changes from "Restante" to "Crédito" with it.
        payment->updatePaymentMethodAmount(cashLine, 40);
        QCOMPARE(payment->remainingAmount(), 10.0);
        QVERIFY(payment->isCredit());
        QCOMPARE(payment->remainingText(), QStringLiteral("Crédito: S/ 10.00"));
        QCOMPARE(payment->changeText(), QStringLiteral("S/ 0.00"));
        // One cent above the 10.00 remaining is refused, while exactly 10 is accepted a few lines
        // below. Zero has a message of its own, since it does not exceed the remaining amount.
        QVERIFY(!payment->addPaymentMethod(QStringLiteral("14"), 10.01));
        QCOMPARE(messages.last().message, QStringLiteral("El monto supera el restante: S/ 10.00"));
        QVERIFY(!payment->addPaymentMethod(QStringLiteral("14"), 0));
        QCOMPARE(messages.last().message, QStringLiteral("El monto debe ser mayor a 0"));
        QVERIFY(payment->addPaymentMethod(QStringLiteral("14"), 10));
        QCOMPARE(payment->paymentMethods().size(), 2);
        QCOMPARE(payment->remainingAmount(), 0.0);
        QCOMPARE(payment->paymentMethodsModel().at(1).toMap().value("label").toString(), QStringLiteral("Yape: S/10.00"));

        // Edits are not held to the total: they make change.
        QVERIFY(payment->submitLineAmount(cashLine, QStringLiteral(" 45 ")));
        // Cash 45 plus Yape 10 makes 55 against 50, so the change is 5.00 and the remaining text
        // goes negative instead of stopping at zero. The blanks around the typed 45 are ignored.
        QCOMPARE(payment->changeAmount(), 5.0);
        QCOMPARE(payment->changeText(), QStringLiteral("S/ 5.00"));
        QCOMPARE(payment->remainingText(), QStringLiteral("Restante: S/ -5.00"));
        // Text that is not a number and negative amounts are refused and leave the line at its 45.
        QVERIFY(!payment->submitLineAmount(cashLine, QStringLiteral("abc")));
        QVERIFY(!payment->submitLineAmount(cashLine, QStringLiteral("-3")));
        QCOMPARE(payment->paymentMethods().first().amount, 45.0);

        // Quick pay replaces every line by one for the whole total.
        payment->removePaymentMethod(cashLine);
        // At this point a Yape line of 10 is left. The button does not add to it or fill it up:
        // the result is a single line of 50.
        payment->payWithYape();
        QCOMPARE(payment->paymentMethods().size(), 1);
        QCOMPARE(payment->paymentMethods().first().method.id, QStringLiteral("14"));
        QCOMPARE(payment->remainingAmount(), 0.0);
        QCOMPARE(messages.last().message, QStringLiteral("Método de pago: Yape"));
        QVERIFY(payment->isQuickPayMethodSelected(QStringLiteral("14")));

        // The add dialog: proposes the remaining amount (else the total) in cash.
        payment->showAddPaymentDialog();
        QVERIFY(payment->addDialogOpen());
        QCOMPARE(payment->addDialogAmountText(), QStringLiteral("50.00"));
        // The dialog holds a position in paymentMethodTypes(), and confirmAddPayment() expects the
        // same kind of position, not a method code.
        QCOMPARE(payment->paymentMethodTypes().at(payment->addDialogMethodIndex()).id, QStringLiteral("01"));
        // Zero or unreadable text returns false and keeps the dialog open, so the cashier can
        // correct the amount.
        QVERIFY(!payment->confirmAddPayment(payment->addDialogMethodIndex(), QStringLiteral("0")));
        QVERIFY(payment->addDialogOpen());
        QVERIFY(!payment->confirmAddPayment(payment->addDialogMethodIndex(), QStringLiteral("xyz")));
        QCOMPARE(messages.last().message, QStringLiteral("El monto debe ser mayor a 0"));
        // Accepted or refused by the line rules, the dialog closes.
        QVERIFY(payment->confirmAddPayment(payment->addDialogMethodIndex(), QStringLiteral("5")));
        QVERIFY(!payment->addDialogOpen());
        // The Yape line already covers the 50, so the extra 5 was turned down by the line rules
        // and there is still one line. The true returned above therefore means that the amount
        // could be read and the dialog was closed, not that a line was added.
        QCOMPARE(payment->paymentMethods().size(), 1);
    }

    // Phones and tablets edit a line on the shared keypad; leaving it
    // without typing keeps the amount.
    void keypadEditsALine()
    {
        start();
        add(Sample::cola, 4); // 10.00
        auto payment = open();
        const QString line = payment->paymentMethods().first().id;
        // One answer is queued for two keypad openings. The first takes it and ends on 12; the
        // second finds none and counts as cancelled.
        m_fx->messages().keypadAnswers.append({{QStringLiteral("1"), QStringLiteral("12")}, QStringLiteral("12")});
        payment->editLineWithKeypad(line);
        // The keypad's answer arrives after editLineWithKeypad() has returned, so the amount is
        // waited for. 12 paid on a total of 10.00 gives the change of 2 checked below.
        QTRY_COMPARE(payment->paymentMethods().first().amount, 12.0);
        QCOMPARE(m_fx->messages().keypads.last().title, QStringLiteral("Editar monto - Efectivo"));
        QCOMPARE(payment->changeAmount(), 2.0);
        payment->editLineWithKeypad(line); // cancelled
        // Waits until the second keypad has been shown. Without this the unchanged 12.0 would
        // prove nothing, since it is also the value before the keypad opens.
        QTRY_COMPARE(m_fx->messages().keypads.size(), 2);
        QCOMPARE(payment->paymentMethods().first().amount, 12.0);
    }

    // "Cancelar" goes back without a result; the cart stays.
    void cancelKeepsTheCart()
    {
        start();
        add(Sample::cola, 1);
        // Builds the stack as in use, the sale screen with the payment screen on top, so that
        // cancel() has a page to go back to.
        m_fx->router().offAllNamed(QStringLiteral("/pos"));
        m_fx->router().toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), m_pos->total()}});
        auto payment = open();
        payment->cancel();
        QCOMPARE(m_fx->router().currentRoute(), QStringLiteral("/pos"));
        QVERIFY(!Container::isRegistered<PaymentController>());
        QCOMPARE(m_pos->currentCart().items.size(), 1);
        QCOMPARE(documentCount(), 0);
    }

    // Amounts are compared in cents: 9.20 − 5 leaves 4.20 to add, though the
    // double is 4.1999…
    void remainingComparedInCents()
    {
        start();
        add(Sample::cola, 1);
        auto payment = open(9.2);
        payment->updatePaymentMethodAmount(payment->paymentMethods().first().id, 5.0);
        payment->showAddPaymentDialog();
        // 9.2 minus 5.0 gives 4.199999999999999 as a double, while the proposed text "4.20" reads
        // back as 4.2. Compared as doubles, the dialog's own proposal would be refused as more
        // than the remaining amount.
        QCOMPARE(payment->addDialogAmountText(), QStringLiteral("4.20"));
        QVERIFY(payment->confirmAddPayment(payment->addDialogMethodIndex(), payment->addDialogAmountText()));
        QCOMPARE(payment->paymentMethods().size(), 2);
        QVERIFY(!payment->isCredit());
    }

    // The quick-pay button shown as chosen is the method every line is paid
    // in, however the lines came to be: none with no line or mixed methods.
    // Steps: "removeN" takes chip N away, "halfN" edits chip N to half the
    // total, "addXX" adds a line of method XX for the remaining amount
    // ("Agregar"), "yape" presses the quick button.
    void quickPayChoiceFollowsTheLines_data()
    {
        // The codes are "01" for cash, "14" for Yape and "02" for the card. An empty `chosen`
        // means that no button is lit.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("opened with the cash line") << QStringList{} << "01";
        QTest::newRow("cash chip removed") << QStringList{"remove0"} << "";
        QTest::newRow("cash chip removed, a card added") << QStringList{"remove0", "add02"} << "02";
        QTest::newRow("cash chip removed, cash added again") << QStringList{"remove0", "add01"} << "01";
        QTest::newRow("cash edited down, Yape added") << QStringList{"half0", "add14"} << "";
        // Two cash lines of 5 are still one method, so cash stays chosen. The row above differs
        // just in the second line's method, and that is enough to clear the choice.
        QTest::newRow("cash edited down, cash added") << QStringList{"half0", "add01"} << "01";
        QTest::newRow("Yape pressed") << QStringList{"yape"} << "14";
        QTest::newRow("Yape pressed, its chip removed") << QStringList{"yape", "remove0"} << "";
    }
    void quickPayChoiceFollowsTheLines()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, chosen);
        start();
        add(Sample::cola, 4);
        auto payment = open(10.0);
        // Created after open(), so the changes made while the controller starts are not counted.
        QSignalSpy changed(payment.get(), &PaymentController::selectedQuickPayMethodChanged);
        for (const QString &step : std::as_const(steps)) {
            // The rest of the step's text is its argument: "remove0" gives position 0, "half0"
            // position 0 and "add02" the method code "02". Positions refer to the lines as they
            // stand at that step.
            if (step.startsWith(QLatin1String("remove"))) {
                payment->removePaymentMethod(payment->paymentMethods().at(step.mid(6).toInt()).id);
            } else if (step.startsWith(QLatin1String("half"))) {
                // 5.0 is half of the 10.0 this test opens with, so the two must be changed
                // together.
                payment->updatePaymentMethodAmount(payment->paymentMethods().at(step.mid(4).toInt()).id, 5.0);
            } else if (step.startsWith(QLatin1String("add"))) {
                // Needs an earlier step that freed some amount: 10 remain after "remove0" and 5
                // after "half0". With nothing remaining the line would be refused and the row
                // would fail here.
                QVERIFY(payment->addPaymentMethod(step.mid(3), payment->remainingAmount()));
            } else if (step == QLatin1String("yape")) {
                payment->payWithYape();
            }
        }
        QCOMPARE(payment->selectedQuickPayCode(), chosen);
        for (const QString &code : {QStringLiteral("01"), QStringLiteral("14"), QStringLiteral("15")})
            QCOMPARE(payment->isQuickPayMethodSelected(code), code == chosen);
        // The view is told each time the choice changes.
        if (chosen != QLatin1String("01"))
            QVERIFY(!changed.isEmpty());
    }

    // With no "14" in the catalogue, "Yape" takes the catalogue's first method.
    void quickPayFallsBackToFirstMethod()
    {
        start();
        // Deleted before open(), which loads the catalogue of payment methods. The sale can still
        // be paid with the quick button, under another method.
        m_fx->exec(QStringLiteral("DELETE FROM payment_method_types WHERE id = '14'"));
        add(Sample::cola, 2);
        auto payment = open();
        payment->payWithYape();
        QCOMPARE(payment->paymentMethods().first().method.id, payment->paymentMethodTypes().first().id);
    }

    // Card and transfer descriptions are recognised by their words whatever the case, as the row
    // in capitals shows. Others are shortened with dots when long and kept as they are when short.
    void labels_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("abbreviation");
        QTest::newRow("credit card") << "Tarjeta de crédito Visa" << "T. Crédito";
        QTest::newRow("debit card") << "TARJETA DE DÉBITO" << "T. Débito";
        QTest::newRow("long") << "Depósito bancario" << "Depósito...";
        QTest::newRow("short") << "Otros" << "Otros";
        QTest::newRow("transfer") << "Transferencia BCP" << "Transfer";
    }

    void labels()
    {
        QFETCH(QString, description);
        QFETCH(QString, abbreviation);
        // These functions need no cart, route argument or database, so a bare controller will do
        // and the slot skips start().
        PaymentController payment;
        QCOMPARE(payment.getPaymentAbbreviation(description), abbreviation);
        QCOMPARE(payment.getDocumentShortName(QStringLiteral("NOTA DE VENTA")), QStringLiteral("N. Venta"));
        // A document name without a short form comes back unchanged. In the same way the unlisted
        // method code "09" below gets the general "payment" icon.
        QCOMPARE(payment.getDocumentShortName(QStringLiteral("NOTA DE CRÉDITO")), QStringLiteral("NOTA DE CRÉDITO"));
        QCOMPARE(payment.getPaymentIcon(QStringLiteral("03")), QStringLiteral("card"));
        QCOMPARE(payment.getPaymentIcon(QStringLiteral("15")), QStringLiteral("phone"));
        QCOMPARE(payment.getPaymentIcon(QStringLiteral("09")), QStringLiteral("payment"));
    }

    // The window runs from three calendar days back up to today and crosses month and year ends:
    // from 2026-03-02 it starts on 2026-02-27, as February has 28 days that year, and from
    // 2027-01-02 on 2026-12-30.
    void dateWindow_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("first");
        QTest::newRow("three days back") << "2026-03-02T10:00:00" << "2026-02-27T00:00:00" << true << "2026-02-27";
        QTest::newRow("four days back") << "2026-03-02T10:00:00" << "2026-02-26T00:00:00" << false << "2026-02-27";
        QTest::newRow("tomorrow") << "2026-03-02T10:00:00" << "2026-03-03T00:00:00" << false << "2026-02-27";
        // The date is today's and the clock stands at 10:00, yet one second past midnight is
        // refused. The upper limit compares the whole moment and not just the day, so dates must
        // be passed without a time of day.
        QTest::newRow("today later on") << "2026-03-02T10:00:00" << "2026-03-02T00:00:01" << false << "2026-02-27";
        QTest::newRow("first of month") << "2026-03-01T08:00:00" << "2026-02-26T00:00:00" << true << "2026-02-26";
        QTest::newRow("new year") << "2027-01-02T08:00:00" << "2026-12-30T00:00:00" << true << "2026-12-30";
    }

    void dateWindow()
    {
        QFETCH(QString, today);
        QFETCH(QString, date);
        QFETCH(bool, accepted);
        QFETCH(QString, first);
        const DateTime now = *DateTime::parseIso(today);
        // The clock is fixed before the controller is built, because the controller already has a
        // selected date when it is constructed. The lambda keeps its own copy of `now`, and
        // cleanup() puts the real clock back.
        DateTime::setClock([now] { return now; });
        // There is no shop in this slot to supply a message double, so one is installed by hand.
        UiMessagesDouble messages;
        UiMessages::setCurrent(&messages);
        PaymentController payment;
        const DateTime before = payment.selectedDate();
        payment.setDate(*DateTime::parseIso(date));
        QCOMPARE(payment.firstAllowedDateText(), first);
        QCOMPARE(payment.allowedRangeText(), QStringLiteral("Rango permitido: ") + first + QStringLiteral(" hasta hoy"));
        if (accepted) {
            QCOMPARE(payment.selectedDateText(), date.left(10));
            QVERIFY(messages.snackbars.isEmpty());
        } else {
            // A refused date leaves the earlier selection in place and is reported by exactly one
            // message, which names the window's first day.
            QVERIFY(payment.selectedDate() == before);
            QCOMPARE(messages.snackbars.size(), 1);
            QCOMPARE(messages.snackbars.first().message,
                     QStringLiteral("Solo se permiten fechas desde ") + first + QStringLiteral(" hasta hoy"));
        }
        // `messages` is a local of this slot, so the pointer is cleared before the object goes out
        // of scope.
        UiMessages::setCurrent(nullptr);
    }

    // A weighed sale is charged, stored, printed and counted in the cents the
    // screens ask: each line p x q rounded, its value t / 1.18 rounded and
    // its IGV t - value; the document's amounts the sums of its lines; the
    // cash payment and its change in cents. With the rounding switch on the
    // cart's one-decimal total and the lines' plain products stay.
    void aWeighedSaleIsStoredAsCharged_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<bool>("exonerated");
        QTest::addColumn<bool>("roundingSwitch");
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("igv");
        QTest::addColumn<QList<double>>("lineTotals");
        QTest::addColumn<QList<double>>("lineValues");
        QTest::addColumn<QList<double>>("lineIgvs");
        QTest::addColumn<double>("change");
        using L = QList<double>;
        // 0.05 x 18.50 is 0.925, charged as 0.93. Its value is 0.93 / 1.18 = 0.788, stored as
        // 0.79, and the IGV is the difference, 0.14, so value and tax add up to the charge. 1.00
        // in cash gives 0.07 back.
        QTest::newRow("0.05 kg at 18.50")
            << L{18.5} << L{0.05} << false << false << 1.0 << 0.93 << 0.79 << 0.14 << L{0.93} << L{0.79} << L{0.14} << 0.07;
        // 0.15 x 6.70 is 1.005, which must become 1.01. The nearest double to 1.005 lies just
        // below it, so rounding the raw double would give 1.00; this row guards against that.
        QTest::newRow("0.15 kg at 6.70")
            << L{6.7} << L{0.15} << false << false << 2.0 << 1.01 << 0.86 << 0.15 << L{1.01} << L{0.86} << L{0.15} << 0.99;
        QTest::newRow("0.125 kg at 8.20")
            << L{8.2} << L{0.125} << false << false << 2.0 << 1.03 << 0.87 << 0.16 << L{1.03} << L{0.87} << L{0.16} << 0.97;
        // Rounding is done per line and then summed: 0.93 + 0.93 = 1.86. Rounding the sum of the
        // plain products would give 1.85 and disagree with the lines on the receipt.
        QTest::newRow("two weighed lines of 0.05 kg at 18.50")
            << L{18.5, 18.5} << L{0.05, 0.05} << false << false << 2.0 << 1.86 << 1.58 << 0.28 << L{0.93, 0.93}
            << L{0.79, 0.79} << L{0.14, 0.14} << 0.14;
        // An exonerated line has no tax to take out, so its value equals its total, 0.93, and the
        // IGV is 0.
        QTest::newRow("exonerated 0.05 kg at 18.50")
            << L{18.5} << L{0.05} << true << false << 1.0 << 0.93 << 0.93 << 0.0 << L{0.93} << L{0.93} << L{0.0} << 0.07;
        // With the switch on, 0.925 becomes a cart total of 0.9 while the line keeps 0.925. The
        // document's value and tax are derived from the 0.9, so here they are not the sums of the
        // line's amounts.
        QTest::newRow("rounding switch on: one decimal, lines as they are")
            << L{18.5} << L{0.05} << false << true << 1.0 << 0.9 << 0.9 / 1.18 << 0.9 / 1.18 * 0.18 << L{0.925}
            << L{0.925 / 1.18} << L{0.925 - 0.925 / 1.18} << 0.1;
    }

    void aWeighedSaleIsStoredAsCharged()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<double>, quantities);
        QFETCH(bool, exonerated);
        QFETCH(bool, roundingSwitch);
        QFETCH(double, cash);
        QFETCH(double, total);
        QFETCH(double, value);
        QFETCH(double, igv);
        QFETCH(QList<double>, lineTotals);
        QFETCH(QList<double>, lineValues);
        QFETCH(QList<double>, lineIgvs);
        QFETCH(double, change);
        // Exactly the double of the decimal with the switch off (no binary
        // noise such as 0.07000000000000006); as today with it on.
        const auto same = [roundingSwitch](double actual, double expected) {
            // With the switch on, the expected figures are themselves quotients such as 0.9 /
            // 1.18, where the order of operations can change the last bits. That is why a small
            // tolerance applies in that case.
            return roundingSwitch ? qAbs(actual - expected) < 1e-9 : actual == expected;
        };
        // 17 significant digits tell any two doubles apart, so a failure message shows a
        // difference that shorter output would hide.
        const auto text = [](double v) { return QString::number(v, 'g', 17); };
// A macro and not a function, because QVERIFY2 returns from the function it stands in: here a
// failure ends the whole slot and is reported at the line that made the comparison. It uses the
// locals `same` and `text`, so it is undefined again at the end of the slot.
#define COMPARE_AMOUNT(actual, expected)                                                                               \
    QVERIFY2(same(actual, expected), qPrintable(QStringLiteral(#actual " = ") + text(actual) + " != " + text(expected)))

        // Repeats the steps of start() by hand, because the rounding preference has to be written
        // after the shop exists and before the sale controller is made.
        m_fx = std::make_unique<PosFixture>();
        Preferences::instance()->setBool(QStringLiteral("roundItemTotals"), roundingSwitch);
        m_pos = m_fx->makeController();
        m_sharer = std::make_shared<FileSharerDouble>();
        Container::put<FileSharer>(m_sharer);
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        usePrinter(printer.port());
        Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), true);
        // Two different products keep two lines of the same price and quantity apart. A data row
        // may have at most as many lines as there are products here.
        const QList<qint64> items{Sample::cola, Sample::water};
        for (int i = 0; i < prices.size(); ++i)
            addPriced(items.at(i), prices.at(i), quantities.at(i), exonerated);

        // The sale screen and the payment screen ask one figure.
        COMPARE_AMOUNT(m_pos->total(), total);
        COMPARE_AMOUNT(m_pos->subtotal(), value);
        COMPARE_AMOUNT(m_pos->igv(), igv);
        auto payment = open();
        COMPARE_AMOUNT(payment->totalAmount(), total);
        payment->selectDocumentType(1); // a receipt, which prints its taxes
        QCOMPARE(payment->selectedSeries(), QStringLiteral("B001"));
        // The cash goes in as typed text, as from the screen. It is at least the total in every
        // row, so the sale has change and is not a credit sale.
        QVERIFY(payment->submitLineAmount(payment->paymentMethods().first().id, QString::number(cash)));
        COMPARE_AMOUNT(payment->changeAmount(), change);
        QVERIFY(!payment->isCredit());
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 1);

        // master.db: the document, its lines and its payment.
        QSqlDatabase db = DatabaseHelper::instance().database();
        // If no document was stored the empty map reads as zeros, and the first comparison fails
        // with a clear message instead of reading a missing row.
        const QVariantMap document = Sql::selectOne(db, QStringLiteral("SELECT * FROM documents")).value_or(QVariantMap());
        COMPARE_AMOUNT(document.value("total").toDouble(), total);
        COMPARE_AMOUNT(document.value("total_value").toDouble(), value);
        // The whole value goes into either the taxed or the exonerated sum according to the flag,
        // and the other stays at 0.
        COMPARE_AMOUNT(document.value("total_taxed").toDouble(), exonerated ? 0.0 : value);
        COMPARE_AMOUNT(document.value("total_exonerated").toDouble(), exonerated ? value : 0.0);
        COMPARE_AMOUNT(document.value("total_igv").toDouble(), igv);
        COMPARE_AMOUNT(document.value("total_taxes").toDouble(), igv);
        // Ordering by id returns the lines in the order they were added, which is the order of the
        // expected lists.
        const QList<QVariantMap> lines = Sql::select(db, QStringLiteral("SELECT * FROM document_items ORDER BY id"));
        QCOMPARE(lines.size(), lineTotals.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QVariantMap &line = lines.at(i);
            COMPARE_AMOUNT(line.value("total").toDouble(), lineTotals.at(i));
            COMPARE_AMOUNT(line.value("total_value").toDouble(), lineValues.at(i));
            COMPARE_AMOUNT(line.value("total_base_igv").toDouble(), exonerated ? 0.0 : lineValues.at(i));
            COMPARE_AMOUNT(line.value("total_igv").toDouble(), lineIgvs.at(i));
            COMPARE_AMOUNT(line.value("total_taxes").toDouble(), lineIgvs.at(i));
            COMPARE_AMOUNT(line.value("unit_price").toDouble(), prices.at(i));
            // The unit value keeps all its digits: 18.5 / 1.18 is not rounded to cents as the line
            // amounts are.
            COMPARE_AMOUNT(line.value("unit_value").toDouble(), exonerated ? prices.at(i) : prices.at(i) / 1.18);
        }
        const QVariantMap paid =
            Sql::selectOne(db, QStringLiteral("SELECT * FROM document_payments")).value_or(QVariantMap());
        // `payment` holds the cash handed over, 1.00 in the first row, and not the 0.93 charged.
        // The change is stored beside it.
        COMPARE_AMOUNT(paid.value("payment").toDouble(), cash);
        COMPARE_AMOUNT(paid.value("change").toDouble(), change);

        // The session's sales figure counts what was charged.
        const qint64 cashId = scalar(QStringLiteral("SELECT cash_id FROM cash_documents")).toLongLong();
        // In the first row this is 0.93 and not the 1.00 received, so a session's sales do not
        // grow with the cash that was given back as change.
        COMPARE_AMOUNT(CashLocalDataSource::sessionSales(db, cashId), total);

        // The receipt prints the same figures.
        QTRY_VERIFY(printer.received().contains("TOTAL A PAGAR:"));
        // Waits until the connections are closed, so that the bytes read next are the complete
        // receipt and not a part of it.
        QTRY_COMPARE(printer.closedCount(), printer.connections());
        const QByteArray receipt = printer.received();
        QStringList printed{Money::text(total), Money::text(cash), Money::text(change)};
        // The printed tax heading follows the kind of sale. The IGV figure is looked for just on
        // the taxed receipt.
        if (exonerated)
            printed << QStringLiteral("OP.EXONERADAS:") << Money::text(value);
        else
            printed << QStringLiteral("OP.GRAVADA:") << Money::text(value) << Money::text(igv);
        for (const QString &expected : printed)
            QVERIFY2(receipt.contains(expected.toLatin1()), qPrintable(expected));
#undef COMPARE_AMOUNT
    }

    // A cash sale: the document, lines, payments, stock, series number and
    // cash link are stored in one go; the cart is gone and the post-sale
    // dialog shows the read-back document.
    void cashSaleIsStored()
    {
        start();
        add(Sample::cola, 2);     // 5.00
        add(Sample::rice, 1, "BX"); // 48.00, 12 base units
        auto payment = open(100.0);
        // 150 against the screen's total of 100 gives the change of 50 checked below. The cart
        // itself comes to 53.00, which again shows that change is measured against the route's
        // total.
        payment->updatePaymentMethodAmount(payment->paymentMethods().first().id, 150.0);
        const qint64 stockBefore = scalar(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 3")).toLongLong();
        const int cartsBefore = m_pos->parkedCarts()->cartCount();

        QSignalSpy finished(payment.get(), &PaymentController::paymentFinished);
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));

        QCOMPARE(documentCount(), 1);
        // The first sale of the series gets number 1. The series row then holds the next number to
        // give out, which is why its correlative reads 2 further down.
        QCOMPARE(scalar(QStringLiteral("SELECT document_type_id || ' ' || series || '-' || number FROM documents")).toString(),
                 QStringLiteral("80 NV01-1"));
        // "01" is the condition of a fully paid sale; creditSale() gets "02".
        QCOMPARE(scalar(QStringLiteral("SELECT payment_condition_id FROM documents")).toString(), QStringLiteral("01"));
        QCOMPARE(scalar(QStringLiteral("SELECT user_id FROM documents")).toLongLong(), Sample::cashier);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM document_items")).toLongLong(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT change FROM document_payments")).toDouble(), 50.0);
        // Stock is kept in base units, so one box lowers it by 12 and not by 1.
        QCOMPARE(scalar(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 3")).toLongLong(), stockBefore - 12);
        QCOMPARE(scalar(QStringLiteral("SELECT correlative FROM series WHERE number = 'NV01'")).toLongLong(), 2);
        // One cash link, made by the store's transaction.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM cash_documents")).toLongLong(), 1);

        QVERIFY(payment->postSaleDialogOpen());
        QCOMPARE(payment->soldDocumentLabel(), QStringLiteral("NV01-1"));
        QVERIFY(!payment->isProcessing());
        QVERIFY(m_pos->currentCart().items.isEmpty());
        // The sold cart may be replaced by a fresh empty one, so the count need not fall; it must
        // not rise.
        QVERIFY(m_pos->parkedCarts()->cartCount() <= cartsBefore);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);

        // Nothing more may be paid on this screen.
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        // The second call also ends in "ok", so the unchanged number of documents is what shows
        // that nothing was paid twice.
        QCOMPARE(documentCount(), 1);

        // "Nueva venta": the sale screen, with the stack cleared, and this
        // controller gone.
        payment->newSale();
        QCOMPARE(m_fx->router().currentRoute(), QStringLiteral("/pos"));
        QCOMPARE(m_fx->router().depth(), 1);
        QVERIFY(!Container::isRegistered<PaymentController>());
    }

    // Two carts, the second sold: the sale screen is at once on the parked
    // cart (the sold one gone, the sale stored once), while the payment
    // screen keeps the sold cart's lines, customer and totals shown until
    // it is left.
    void theSoldSaleStaysShownUntilTheScreenIsLeft()
    {
        start();
        add(Sample::water, 3); // parked, walk-in customer
        m_pos->parkedCarts()->createNewCart();
        m_pos->parkedCarts()->selectCustomer(m_fx->person(Sample::ana));
        add(Sample::cola, 2);
        add(Sample::milk, 1); // exonerated
        // Taken before paying, because afterwards the sale controller's figures are those of the
        // parked cart and can no longer serve as the expected values.
        const double total = m_pos->total(), subtotal = m_pos->subtotal(), igv = m_pos->igv();
        auto payment = open();
        QVERIFY(!payment->showsSoldSale());
        QCOMPARE(payment->customerName(), QStringLiteral("Ana Torres"));
        QSignalSpy customer(payment.get(), &PaymentController::customerChanged);

        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QVERIFY(payment->postSaleDialogOpen());
        QCOMPARE(documentCount(), 1);
        QCOMPARE(m_pos->parkedCarts()->cartCount(), 1);
        // The parked cart's single line, the water. The sold cart had two lines, so the count
        // alone tells the carts apart.
        QCOMPARE(m_pos->currentCart().items.size(), 1);
        QCOMPARE(m_pos->cartItems()->get(0).value("title").toString(), QStringLiteral("Agua Mineral 625ml"));
        QCOMPARE(m_pos->selectedCustomerName(), PosCarts::WalkInName);

        QVERIFY(payment->showsSoldSale());
        // These lines must not depend on the sale controller's cart, which has already moved on to
        // the parked one.
        const CartLinesModel *sold = payment->soldLines();
        QCOMPARE(sold->rowCount(), 2);
        QCOMPARE(sold->get(0).value("title").toString(), QStringLiteral("Gaseosa Cola 500ml"));
        QCOMPARE(sold->get(0).value("quantity").toDouble(), 2.0);
        QCOMPARE(sold->get(1).value("title").toString(), QStringLiteral("Leche Evaporada 400g"));
        QCOMPARE(payment->soldTotal(), total);
        QCOMPARE(payment->soldSubtotal(), subtotal);
        QCOMPARE(payment->soldIgv(), igv);
        // Makes sure that the equalities above compare real amounts: the cola carries IGV and the
        // milk does not, so the tax is above zero and the subtotal below the total.
        QVERIFY(payment->soldIgv() > 0 && payment->soldSubtotal() < total);
        QCOMPARE(payment->customerName(), QStringLiteral("Ana Torres"));
        QVERIFY(!customer.isEmpty());

        payment->newSale();
        QCOMPARE(m_fx->router().currentRoute(), QStringLiteral("/pos"));
        QCOMPARE(documentCount(), 1);
        QCOMPARE(m_pos->currentCart().items.size(), 1);
    }

    // Lines short of the total: a sale on credit with the lines' payments.
    void creditSale()
    {
        start();
        add(Sample::detergent, 10); // 99.00
        auto payment = open(100.0);
        // 60 in cash and 30 by Yape cover 90 of the 100, so 10 remain unpaid. Neither line has
        // change, since the lines together stay below the total.
        payment->updatePaymentMethodAmount(payment->paymentMethods().first().id, 60.0);
        QVERIFY(payment->addPaymentMethod(QStringLiteral("14"), 30.0));
        const QVariantList payments = payment->getDocumentPayments();
        QCOMPARE(payments.at(0).toMap().value("change").toDouble(), 0.0);
        QCOMPARE(payments.at(1).toMap().value("change").toDouble(), 0.0);
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        // "02" marks the sale as credit. Both partial payments are still stored.
        QCOMPARE(scalar(QStringLiteral("SELECT payment_condition_id FROM documents")).toString(), QStringLiteral("02"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM document_payments")).toLongLong(), 2);
    }

    // The first column is a keyword that refusals() turns into a cart, a customer and settings. A
    // keyword beginning with "stock" also switches stock control on, so keep that prefix for new
    // stock cases.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        const QString invalid =
            QStringLiteral("Hay productos con cantidad o precio inválido (vacio o 0). Revise el carrito de compras.");
        QTest::newRow("empty cart") << "empty" << invalid;
        QTest::newRow("zero price line") << "zeroPrice" << invalid;
        QTest::newRow("receipt over 700 for walk-in")
            << "receipt701" << "La boleta de venta supera los S/ 700, seleccione un cliente con DNI o RUC.";
        QTest::newRow("invoice without RUC")
            << "invoiceDni" << "Seleccione cliente con RUC: Para emitir una factura es necesario que el cliente tenga RUC.";
        QTest::newRow("stock short") << "stock" << "Stock insuficiente para Detergente 1kg. Disponible: 20.0";
        // Two boxes are 24 base units and three packs 18, together 42 against a stock of 40. Each
        // line alone would fit, so the check has to add up the lines of one product across its
        // units.
        QTest::newRow("stock in base units") << "stockBoxes" << "Stock insuficiente para Arroz Extra 1kg. Disponible: 40.0";
        QTest::newRow("no cashier id") << "noUser" << "No se pudo identificar al usuario. Vuelva a iniciar sesión.";
        QTest::newRow("non-numeric cashier id") << "badUser" << "No se pudo identificar al usuario. Vuelva a iniciar sesión.";
        // The screen's button is off then; the controller still refuses.
        QTest::newRow("no document type")
            << "noTypes" << "Ocurrió un error al procesar el pago: No se encontró la serie seleccionada";
    }

    // Each refusal shows its message and stores nothing; the cart stays.
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        PosFixture::Options options;
        // The missing cashier id has to be in the options before the shop is built, whereas the
        // non-numeric one is written over the preference afterwards.
        if (setup == QStringLiteral("noUser"))
            options.remoteUserId = QString();
        start(options, setup.startsWith(QStringLiteral("stock")));
        if (setup == QStringLiteral("badUser"))
            Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("abc"));
        // Removed before open(), so the document types are already gone when the controller loads
        // its lists.
        if (setup == QStringLiteral("noTypes"))
            m_fx->exec(QStringLiteral("DELETE FROM cat_document_types"));
        if (setup == QStringLiteral("zeroPrice")) {
            add(Sample::cola, 1);
            add(Sample::noPrice, 1);
        } else if (setup == QStringLiteral("receipt701") || setup == QStringLiteral("invoiceDni")) {
            if (setup == QStringLiteral("invoiceDni"))
                m_pos->parkedCarts()->selectCustomer(m_fx->person(Sample::ana));
            add(Sample::detergent, 1);
            // One cent above the limit; receiptOfSevenHundredPasses() covers exactly 700. No
            // customer is chosen, so the sale is for the walk-in one.
            if (setup == QStringLiteral("receipt701"))
                m_pos->lines()->handlePriceChangeFromWidget(m_pos->currentCart().items.first().id, QStringLiteral("700.01"));
        } else if (setup == QStringLiteral("stock")) {
            add(Sample::detergent, 15);
            add(Sample::detergent, 6); // merged or a second line: one message either way
            add(Sample::cola, 1);
        } else if (setup == QStringLiteral("stockBoxes")) {
            add(Sample::rice, 2, QStringLiteral("BX")); // 24 of 40 base units
            add(Sample::rice, 3, QStringLiteral("PK")); // and 18 more
        } else if (setup != QStringLiteral("empty")) {
            // The remaining cases get an ordinary line, so that an empty or invalid cart cannot be
            // the reason for the refusal.
            add(Sample::cola, 1);
        }
        // Counted instead of written as a number, because adding the same product twice may give
        // one line or two.
        const int lines = int(m_pos->currentCart().items.size());
        auto payment = open();
        if (setup == QStringLiteral("receipt701"))
            payment->selectDocumentType(1);
        if (setup == QStringLiteral("invoiceDni"))
            payment->selectDocumentType(0);
        // Confirms that the sale controller took the setting over. Otherwise a stock case would
        // fail below with no hint of why.
        if (setup.startsWith(QStringLiteral("stock")))
            QVERIFY(m_pos->settings()->stockControl());
        if (setup == QStringLiteral("noTypes"))
            QVERIFY(payment->selectedDocumentTypeId().isEmpty());

        // A refusal is not a failed task: payAsync() ends in "ok" here too. The refusal is seen in
        // the absent document and the message.
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 0);
        QVERIFY2(texts().contains(message), qPrintable(texts().join(" | ")));
        // Exactly one message, even where two lines of the same product are short together.
        QCOMPARE(texts().count(message), 1);
        QCOMPARE(int(m_pos->currentCart().items.size()), lines);
        QVERIFY(!payment->isProcessing());
        QVERIFY(!payment->postSaleDialogOpen());
    }

    // The cashier's session was closed elsewhere (the owner, another device
    // of the same user) while the sale screen still showed it open: the
    // store refuses the sale with nothing stored, numbered, taken from stock
    // or linked; the message is the failed sale's; the gate finds no session
    // and the screen goes back to the sale screen with the cart as it was.
    // A session opened, the same cart is paid.
    void aSaleOutsideAnOpenSessionGoesBackToTheGate()
    {
        start();
        add(Sample::cola, 2);
        add(Sample::rice, 1, "BX");
        m_fx->router().offAllNamed(QStringLiteral("/pos"));
        m_fx->router().toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), m_pos->total()}});
        auto payment = open();
        QVERIFY(m_pos->cashGate()->hasOpenCash());
        // Joins the rice's stock, the next number of the sales note and the number of cash links
        // into one text, so a single comparison shows that none of the three moved.
        const QString state = QStringLiteral(
            "SELECT (SELECT stock FROM item_warehouse WHERE item_id = 3) || ' ' || "
            "(SELECT correlative FROM series WHERE number = 'NV01') || ' ' || (SELECT COUNT(*) FROM cash_documents)");
        const QString before = scalar(state).toString();
        // Closed after open(), so the sale screen still believes in an open session when the
        // payment starts. The refusal therefore has to come from the store and not from the
        // screen's earlier answer.
        m_fx->closeCash();

        QSignalSpy finished(payment.get(), &PaymentController::paymentFinished);
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 0);
        QCOMPARE(scalar(state).toString(), before);
        const QString refusal = QStringLiteral("Ocurrió un error al procesar el pago: No hay una caja aperturada para "
                                               "este usuario. Aperture una caja para continuar.");
        // Compares the whole list, so a second message or a success text beside the refusal would
        // fail.
        QCOMPARE(texts(), QStringList{refusal});
        QVERIFY(!m_pos->cashGate()->hasOpenCash());
        QCOMPARE(m_fx->router().currentRoute(), QStringLiteral("/pos"));
        QVERIFY(!Container::isRegistered<PaymentController>());
        QCOMPARE(m_pos->currentCart().items.size(), 2);
        QCOMPARE(finished.size(), 1);
        // paymentFinished is also sent for a refused sale, with false. A listener has to read the
        // argument and not take the signal as a success.
        QCOMPARE(finished.first().first().toBool(), false);

        // Given an opening date of its own, so the last query can tell that the sale was linked to
        // this session and not to the closed one.
        m_fx->exec(QStringLiteral("INSERT INTO cash (user_id, date_opening, time_opening, state) "
                                  "VALUES (?, '2024-05-02T08:00:00.000', '08:00:00', 1)"),
                   {Sample::cashier});
        m_fx->router().toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), m_pos->total()}});
        // The earlier controller went away with its screen, so paying again needs a new one. The
        // cart is still the one that was refused.
        payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT c.date_opening FROM cash_documents cd JOIN cash c ON c.id = cd.cash_id"))
                     .toString(),
                 QStringLiteral("2024-05-02T08:00:00.000"));
        QVERIFY(payment->postSaleDialogOpen());
    }

    // With stock control on, payment checks the stock as stored when the
    // cashier pays, not the copy the line took when it entered the cart: a
    // parked cart is paid after other sales lowered (or a delivery raised)
    // the stock.
    void theStockCheckReadsTheStoredStock_data()
    {
        // The cart asks for 21 and its copy says 20. A stored 4 must refuse the sale, and a stored
        // 30 must allow it although the copy alone would not.
        QTest::addColumn<int>("storedNow");
        QTest::addColumn<bool>("sold");
        QTest::newRow("fell below the cart") << 4 << false;
        QTest::newRow("rose above the copy") << 30 << true;
    }

    void theStockCheckReadsTheStoredStock()
    {
        QFETCH(int, storedNow);
        QFETCH(bool, sold);
        start({}, true);
        add(Sample::detergent, 21); // the line's copy says 20: short
        // Checks the starting point: the copy is short of the 21 asked. If it were not, the second
        // row would pass without the stored stock being read.
        QCOMPARE(m_pos->currentCart().items.first().item.stock.value_or(-1), 20.0);
        // Changed after the line entered the cart and before payment, which makes the copy out of
        // date.
        m_fx->exec(QStringLiteral("UPDATE item_warehouse SET stock = ? WHERE item_id = ?"),
                   {storedNow, Sample::detergent});
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), sold ? 1 : 0);
        // The message quotes the stored figure, 4.0, and not the copy's 20.0. The ".0" is added
        // because the message shows one decimal.
        const QString shortage = QStringLiteral("Stock insuficiente para Detergente 1kg. Disponible: ")
                                 + QString::number(storedNow) + QStringLiteral(".0");
        QCOMPARE(texts().contains(shortage), !sold);
        if (sold)
            QCOMPARE(scalar(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 5")).toInt(), storedNow - 21);
        else
            QCOMPARE(int(m_pos->currentCart().items.size()), 1);
    }

    // A receipt of exactly 700 for the walk-in customer passes.
    void receiptOfSevenHundredPasses()
    {
        start();
        add(Sample::detergent, 1);
        // The limit itself is allowed: 700 passes and the 700.01 of refusals() does not.
        m_pos->lines()->handlePriceChangeFromWidget(m_pos->currentCart().items.first().id, QStringLiteral("700"));
        auto payment = open();
        payment->selectDocumentType(1);
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT series FROM documents")).toString(), QStringLiteral("B001"));
    }

    // A second press while the first payment runs (here: waiting for the
    // printer) does nothing.
    void secondPressIsIgnored()
    {
        start();
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        usePrinter(printer.port());
        Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), true);
        add(Sample::cola, 1);
        auto payment = open();
        QSignalSpy finished(payment.get(), &PaymentController::paymentFinished);
        // pay() starts the payment and returns, unlike the awaited payAsync(), so the next press
        // really falls into a running payment. The check below confirms that before the second
        // press is made.
        payment->pay();
        QVERIFY(payment->isProcessing());
        payment->pay();
        QVERIFY(finished.wait(10000));
        QCOMPARE(documentCount(), 1);
        QCOMPARE(finished.size(), 1);
        // This press comes after the sale is finished. It is stopped because the screen has
        // already sold, no longer because a payment is running.
        payment->pay();
        QCOMPARE(documentCount(), 1);
        // The printer's connections are over before the shop goes away.
        QTRY_COMPARE(printer.closedCount(), printer.connections());
    }

    // Without the post-sale dialog the screen goes back to "/pos" at once.
    void withoutPostSaleDialogLeavesForPos()
    {
        start();
        Preferences::instance()->setBool(QStringLiteral("showPostSaleModal"), false);
        add(Sample::cola, 1);
        m_fx->router().offAllNamed(QStringLiteral("/pos"));
        // The payment page is opened over the sale page, so that the depth of 1 checked below
        // shows that the stack was cleared.
        m_fx->router().toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), m_pos->total()}});
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 1);
        QCOMPARE(m_fx->router().currentRoute(), QStringLiteral("/pos"));
        QCOMPARE(m_fx->router().depth(), 1);
        QVERIFY(!Container::isRegistered<PaymentController>());
        // With no dialog to show the result, this message is what tells the cashier that the sale
        // went through.
        QVERIFY(texts().contains(QStringLiteral("Venta registrada correctamente")));
        QVERIFY(m_pos->currentCart().items.isEmpty());
    }

    // Direct printing to a network printer: the receipt bytes reach it and
    // the success text shows only because it printed.
    void receiptReachesPrinter()
    {
        start();
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        usePrinter(printer.port());
        Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), true);
        add(Sample::cola, 2);
        auto payment = open();
        QCOMPARE(payment->printerLineText(), QStringLiteral("Caja 1"));
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        // Printing goes on after payAsync() has ended, so the bytes are waited for. Any of the
        // document number or the product name will do, so the test does not depend on the ticket's
        // layout.
        QTRY_VERIFY(printer.received().contains("NV01-1") || printer.received().contains("NV01-00000001")
                    || printer.received().contains("GASEOSA") || printer.received().contains("Gaseosa"));
        QVERIFY2(texts().contains(QStringLiteral("Impresión en curso: NV01-1")), qPrintable(texts().join(" | ")));
        QVERIFY(payment->postSaleDialogOpen());
        QTRY_COMPARE(printer.closedCount(), printer.connections());
    }

    // A printer that is not there: the error, never the success text, and
    // the sale stays stored with its dialog.
    void printFailureIsReported()
    {
        start();
        quint16 deadPort = 0;
        {
            // Listening on port 0 lets the system pick a free port. The probe is closed at the end
            // of this block, which leaves a port number with no listener, so the printer
            // connection is refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            deadPort = probe.serverPort();
        }
        usePrinter(deadPort);
        if (auto printers = Container::findOrNull<PrinterService>()) {
            PrinterTimings timings;
            // Cuts the pauses around each attempt and between retries to one millisecond, so that
            // going through all the retries does not slow the test down.
            timings.connectSettle = timings.attemptSettle = timings.afterAttempt = timings.sendSettle =
                timings.sendRetryPause = timings.documentRetryPause = std::chrono::milliseconds(1);
            printers->setTimings(timings);
        }
        Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), true);
        add(Sample::cola, 1);
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 1);
        QVERIFY(!texts().contains(QStringLiteral("Impresión en curso: NV01-1")));
        bool reported = false;
        // Just the beginning of the text is compared, as what follows it is the cause of the
        // error.
        for (const QString &text : texts())
            reported = reported || text.startsWith(QStringLiteral("Error al imprimir: "));
        QVERIFY2(reported, qPrintable(texts().join(" | ")));
        QVERIFY(payment->postSaleDialogOpen());
    }

    // Direct printing switched on with no printer chosen, mode 0: a warning.
    void directPrintWithoutPrinter()
    {
        start();
        Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), true);
        add(Sample::cola, 1);
        auto payment = open();
        // With no printer chosen, the screen's printer line is of kind "none" before anything is
        // paid.
        QCOMPARE(payment->printerLineKind(), QStringLiteral("none"));
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QVERIFY(texts().contains(QStringLiteral("Impresión habilitada pero no hay impresora seleccionada.")));
        // The switch writes the stored preference and so outlasts this screen.
        payment->toggleDirectPrint(false);
        QCOMPARE(Preferences::instance()->getBool(QStringLiteral("directPrintEnabled")), std::optional<bool>(false));
    }

    // Sharing the sold ticket: a real PDF under documents/ticket with its
    // safe name, offered with the platform's separators; a second share
    // uses the stored file.
    void shareTicket()
    {
        start();
        add(Sample::cola, 2);
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QVERIFY(payment->soldDocument());
        QCOMPARE(TestSupport::outcome(payment->shareDocument(*payment->soldDocument())), QStringLiteral("ok"));
        QCOMPARE(m_sharer->shared.size(), 1);
        // The sharer is given the path with the platform's separators. It is turned back to
        // forward slashes here, so that one expected path serves on every platform.
        const QString path = QDir::fromNativeSeparators(m_sharer->shared.first().first);
        QCOMPARE(path, AppPaths::documentsDir() + QStringLiteral("/documents/ticket/NV01-1.pdf"));
        QCOMPARE(m_sharer->shared.first().first, QDir::toNativeSeparators(m_sharer->shared.first().first));
        QVERIFY(paymentControllerPdfText(path).contains(QStringLiteral("NV01")));
        QCOMPARE(m_sharer->shared.first().second, QStringLiteral("Comprobante: NV01-1"));
        QVERIFY(texts().contains(QStringLiteral("Ticket compartido correctamente")));
        // The texts and the dialog shown while the PDF is made are cleared again, and the
        // post-sale dialog is back for the next action.
        QVERIFY(payment->pdfStatusMessage().isEmpty());
        QVERIFY(payment->pdfDocumentLabel().isEmpty());
        QVERIFY(!payment->pdfDialogOpen());
        QVERIFY(payment->postSaleDialogOpen());

        // An unchanged modification time shows that the second share took the stored file and did
        // not write it again.
        const QDateTime written = QFileInfo(path).lastModified();
        QCOMPARE(TestSupport::outcome(payment->shareDocument(*payment->soldDocument())), QStringLiteral("ok"));
        QCOMPARE(m_sharer->shared.size(), 2);
        QCOMPARE(QFileInfo(path).lastModified(), written);

        // Makes the double report that the share did not happen. The task still ends in "ok", and
        // the cashier is told by a message.
        m_sharer->answer = false;
        QCOMPARE(TestSupport::outcome(payment->shareDocument(*payment->soldDocument())), QStringLiteral("ok"));
        QCOMPARE(texts().last(), QStringLiteral("Error al compartir"));
    }

    // The branch cannot be read (no stored row, the back office closed):
    // the ticket PDF is still made, with the default branch in place of the
    // shop's (so without its address).
    void shareTicketWithoutBranch()
    {
        start();
        add(Sample::cola, 2);
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QVERIFY(payment->soldDocument());
        // The stored branch first shows in the ticket...
        QCOMPARE(TestSupport::outcome(payment->shareDocument(*payment->soldDocument())), QStringLiteral("ok"));
        QCOMPARE(m_sharer->shared.size(), 1);
        const QString path = QDir::fromNativeSeparators(m_sharer->shared.first().first);
        QVERIFY(paymentControllerPdfText(path).contains(QStringLiteral("Av. Larco 123")));
        // The stored PDF has to go, since a second share would otherwise reuse it and still show
        // the old address.
        QVERIFY(QFile::remove(path));

        // ...then, gone, the default one takes its place.
        m_fx->exec(QStringLiteral("DELETE FROM establishments"));
        QCOMPARE(TestSupport::outcome(payment->shareDocument(*payment->soldDocument())), QStringLiteral("ok"));
        QCOMPARE(m_sharer->shared.size(), 2);
        QVERIFY2(texts().last() == QStringLiteral("Ticket compartido correctamente"), qPrintable(texts().join(" | ")));
        const QString text = paymentControllerPdfText(path);
        // The two positive checks come first: if the PDF could not be read the text would be
        // empty, and the missing address would prove nothing.
        QVERIFY(text.contains(QStringLiteral("NV01")));
        QVERIFY(text.contains(QStringLiteral("Gaseosa Cola")));
        QVERIFY(!text.contains(QStringLiteral("Av. Larco 123")));
    }

    // Server mode, online: the stored sale is pushed to the back office at
    // once by a background document sync.
    void serverModeSyncsTheSale()
    {
        PosFixture::Options options;
        options.withBackoffice = true;
        options.online = true;
        start(options);
        // The mode and the token are set before the sale, because the push starts as part of
        // paying.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 2);
        CredentialStore::shared()->setToken(m_fx->backoffice()->validToken());
        // Built on the repositories the shop has already registered, so start() must come first.
        // It is registered before open(), so the payment finds it in the container.
        auto sync = Container::put<SyncService>(std::make_shared<SyncService>(
            SyncService::repositoriesFromContainer(), m_fx->connectivity(), Logger::shared()));
        add(Sample::cola, 1);
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(documentCount(), 1);
        const QString pushes = QStringLiteral("synchronizations/documents");
        // The push runs in the background after payAsync() has returned, hence the wait. Exactly
        // one post is expected, so the sale is not sent twice.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fx->backoffice()->requests(QStringLiteral("POST"), pushes).isEmpty(), 10000);
        const auto posted = m_fx->backoffice()->requests(QStringLiteral("POST"), pushes);
        QCOMPARE(posted.size(), 1);
        QVERIFY(posted.first().body.contains("NV01"));
        // The push is followed by its pull: let the cycle end before the
        // shop goes away.
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 10000);
    }

    // "Cobrar" pressed again after an error keeps the sale's key while the
    // cart is unchanged: the receiver (here one that stores every post and
    // loses its first two answers, as a client device's link to the shop
    // server can) gets the same sale, never a second one. A cart changed
    // in between is another sale, with a key of its own.
    void payingAgainKeepsTheSaleKey()
    {
        PosFixture::Options options;
        options.withBackoffice = true;
        options.online = true;
        start(options);
        BackofficeDouble *receiver = m_fx->backoffice();
        CredentialStore::shared()->setToken(receiver->validToken());
        // Replaces the shop's repository by one that has the receiver's address and no local
        // store, as on a client device. Sales then go straight over the network, which is why no
        // document is stored here at the end.
        Container::remove<DocumentRepository>(QString(), true);
        Container::put<DocumentRepository>(std::make_shared<DocumentRepository>(
            std::make_shared<DocumentApiProvider>(receiver->apiUrl()), nullptr));
        const QString path = QStringLiteral("synchronizations/documents");
        // The receiver stores the first two posts and drops their answers, so the cashier sees an
        // error for a sale that did arrive. That is the case where a new key would create a
        // duplicate.
        receiver->dropAfterStoring(QStringLiteral("POST"), path, 2);
        // Reads the external_id of every post so far, in the order they arrived. It is a lambda so
        // that it can be asked again after each payment.
        const auto keys = [&] {
            QStringList out;
            for (const auto &post : receiver->requests(QStringLiteral("POST"), path))
                out.append(Json::decode(post.body).toMap().value(QStringLiteral("external_id")).toString());
            return out;
        };

        add(Sample::cola, 1);
        add(Sample::detergent, 1);
        auto payment = open();
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(keys().size(), 1);
        QVERIFY2(texts().join(" | ").contains(QStringLiteral("Ocurrió un error al procesar el pago")),
                 qPrintable(texts().join(" | ")));
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(keys().size(), 2);
        QVERIFY(!keys().first().isEmpty());
        // The same key on both posts is what lets a receiver recognise the second one as the sale
        // it already has.
        QCOMPARE(keys().at(1), keys().first());

        // One line less: another sale.
        m_pos->lines()->removeFromCart(m_pos->currentCart().items.last().id);
        QCOMPARE(TestSupport::outcome(payment->payAsync()), QStringLiteral("ok"));
        QCOMPARE(keys().size(), 3);
        QVERIFY(!keys().at(2).isEmpty());
        // Reusing the key for a changed cart would make it look like the earlier sale, although
        // its lines differ.
        QVERIFY(keys().at(2) != keys().first());
        QCOMPARE(documentCount(), 0); // everything went over the network
    }

    // The route: no frame, a new controller per visit; leaving drops only
    // the payment controller.
    void routeBinding()
    {
        start();
        // The other tests make the controller through open(). Here the route's own binding has to
        // do it, so it is registered on the router first.
        registerPaymentBindings(m_fx->router());
        const Router::Route *route = m_fx->router().route(QStringLiteral("/payment"));
        QVERIFY(route);
        QVERIFY(!route->bindings.contains(QStringLiteral("layout")));
        add(Sample::cola, 1);
        m_fx->router().offAllNamed(QStringLiteral("/pos"));
        m_fx->router().toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), 2.5}});
        auto first = Container::findOrNull<PaymentController>();
        QVERIFY(first);
        // The total comes from the route's argument, 2.5, the price of the one cola in the cart.
        QTRY_COMPARE(first->totalAmount(), 2.5);
        QVariantMap properties = m_fx->router().viewProperties(m_fx->router().stack().last().id);
        QCOMPARE(properties.value("controller").value<QObject *>(), first.get());
        QCOMPARE(properties.value("pos").value<QObject *>(), m_pos.get());
        // Lets go of the test's own reference before going back, so that it does not keep the
        // controller alive once the route drops it.
        first.reset();

        m_fx->router().back();
        QVERIFY(!Container::hasInstance<PaymentController>());
        // The sale controller and its cart must survive leaving the payment screen, since the
        // cashier goes on with them.
        QVERIFY(Container::findOrNull<PosController>());
        QCOMPARE(m_pos->currentCart().items.size(), 1);
    }
};

// The test class is declared in this .cpp and uses Q_OBJECT, so its generated moc file has to be
// included after it.
QTEST_MAIN(TestPaymentController)
#include "test_payment_controller.moc"
