#pragma once

// The steps of a whole sale through the real application window offscreen,
// shared by the sale's end-to-end tests (on a device with its own database,
// and on a client device of a shop server): the window and its router, the
// back-office double with the sample shop and its shelf, the shop's receipt
// printer on a loopback port, and the cashier's steps on the sale and
// payment screens, driven through the controllers the screens are bound to.
//
// Helpers use QtTest's macros: after calling one, return when
// QTest::currentTestFailed().

#include "ui/app/app_views.h"
#include "ui/app/app_window.h"
#include "ui/cashes/cashes_controller.h"
#include "ui/dialogs/dialog_service.h"
#include "ui/establishments/establishments_list_controller.h"
#include "ui/payment/payment_controller.h"
#include "ui/pos/pos_controller.h"
#include "ui/pos/pos_models.h"
#include "ui/signin/sign_in_controller.h"
#include "ui/splash/splash_controller.h"

#include "await_task.h"
#include "backoffice_double.h"
#include "loopback_printer.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "printing/printer_device.h"
#include "printing/printer_service.h"
#include "remote/credential_store.h"
#include "shell/startup_sequence.h"
#include "memory_credentials.h"
#include "online_wiring.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace SaleSteps {

using namespace std::chrono_literals;

// Every wait of the screens a few milliseconds (the splash's watchdogs far
// enough not to fire).
inline SplashController::Timings quickSplash()
{
    using ms = std::chrono::milliseconds;
    SplashController::Timings t;
    t.watchdog = ms(120000);
    t.stuckAtZero = ms(120000);
    for (ms *wait : {&t.afterExpiredToken, &t.afterServerStart, &t.initializationStep, &t.progressStep,
                     &t.beforeDeciding, &t.syncRetry, &t.beforeNavigation, &t.clientCheck, &t.clientBetweenAttempts,
                     &t.clientConnected, &t.clientGiveUp, &t.recoverySnackbar, &t.recoveryNavigation, &t.reconnected})
        *wait = ms(1);
    return t;
}

inline PosController::Timings quickPos()
{
    PosController::Timings t;
    t.searchDebounce = 0ms;
    t.favoriteSearchDebounce = 0ms;
    t.loadMoreCategoriesDelay = 0ms;
    // Long enough for a loopback answer, never waited for in full.
    t.cashCheckTimeout = 10000ms;
    return t;
}

// The application as a test runs it: a folder of its own, the router with
// every route, the dialog service, the back-office double and the printer.
struct Application {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BackofficeDouble> backoffice;
    std::shared_ptr<InMemoryCredentialBackend> secrets;
    std::unique_ptr<Router> router;
    std::unique_ptr<DialogService> dialogs;
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<LoopbackPrinter> printer;
    SplashController::Timings splashTimings;
    PosController::Timings posTimings;

    // Points the application at `root` with the back office of the sample
    // shop and the printer; direct printing on.
    void setUp()
    {
        splashTimings = SplashController::defaultTimings();
        dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(dir->path());
        Container::reset();
        TestSupport::wireOnline();
        secrets = std::make_shared<InMemoryCredentialBackend>();
        TestSupport::useMemoryCredentials(secrets);

        backoffice = std::make_unique<BackofficeDouble>();
        QVERIFY(backoffice->start(0));
        backoffice->seedSampleTenant();
        backoffice->seedSampleCatalogue();
        pointAtBackoffice();

        printer = std::make_unique<LoopbackPrinter>();
        QVERIFY(printer->listen());
        useShopPrinter();

        SplashController::setDefaultTimings(quickSplash());
        PosController::setDefaultTimings(quickPos());
        router = std::make_unique<Router>();
        Router::setCurrent(router.get());
        registerAppRoutes(*router);
        dialogs = std::make_unique<DialogService>(nullptr);
        dialogs->setTimings({0, 0, 5, 5, 5});
        DialogService::setQmlInstance(dialogs.get());
        UiMessages::setCurrent(dialogs.get());
    }

    // The installation settings of the folder in use name the double.
    void pointAtBackoffice()
    {
        auto settings = InstallationSettings::instance();
        settings->setBackofficeUrlTemplate(backoffice->baseUrl());
        settings->setBackofficeHost(QStringLiteral("127.0.0.1"));
        settings->setDiscoveryRange(QStringLiteral("127.0.0.1"));
    }

    // This device prints its receipts on the loopback printer.
    void useShopPrinter()
    {
        InstallationSettings::instance()->setPrinterPort(printer->port());
        PrinterService::saveSelectedPrinter(*Preferences::instance(),
                                            PrinterDevice(QStringLiteral("Caja 1"), QStringLiteral("127.0.0.1"),
                                                          QStringLiteral("network")));
        Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), true);
        Preferences::instance()->setBool(QStringLiteral("showPostSaleModal"), false);
    }

    // Closes the window and forgets the session's objects, keeping the
    // folder, the double and the printer.
    void closeWindow()
    {
        window.reset();
        Container::reset();
        DatabaseHelper::instance().closeDatabase();
    }

    void tearDown()
    {
        window.reset();
        UiMessages::setCurrent(nullptr);
        DialogService::setQmlInstance(nullptr);
        Router::setCurrent(nullptr);
        router.reset();
        dialogs.reset();
        Container::reset();
        SplashController::setDefaultTimings(splashTimings);
        PosController::setDefaultTimings(PosController::Timings{});
        DatabaseHelper::instance().closeDatabase();
        BackofficeAddress::reset();
        TestSupport::wirePlatformConnectivity();
        printer.reset();
        backoffice.reset();
        AppPaths::resetRoot();
        dir.reset();
    }

    bool showsRoute(const QString &name) const
    {
        QQuickItem *page = window ? window->currentPage() : nullptr;
        return page && router->currentRoute() == name && page->isVisible();
    }

    // The start-up, then the window at the route it chose.
    void openWindow(const QString &expectedRoute)
    {
        const QString first = TestSupport::await(StartupSequence::run());
        QCOMPARE(first, expectedRoute);
        window = std::make_unique<AppWindow>();
        QVERIFY(window->load(*router));
        router->offAllNamed(first);
        window->window()->show();
        QTRY_VERIFY(showsRoute(first));
    }

    // On the branch list: chooses "Tienda Principal" (branch 1, the series
    // B001 and the stock of warehouse 1).
    void chooseMainBranch()
    {
        QTRY_VERIFY_WITH_TIMEOUT(showsRoute(QStringLiteral("/establishment-list")), 60000);
        auto branches = Container::find<EstablishmentsListController>();
        branches->setTimings({0});
        QTRY_VERIFY(branches->total() >= 1);
        int principal = -1;
        const QVariantList rows = branches->establishmentsModel();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).toMap().value(QStringLiteral("description")).toString() == QStringLiteral("Tienda Principal"))
                principal = i;
        QVERIFY2(principal >= 0, "the branch list has no \"Tienda Principal\"");
        branches->select(principal);
    }

    // Mode 0: the sample shop's cashier signs in online, the first download
    // runs, the main branch is chosen; ends on the sale screen.
    void signInOnline()
    {
        openWindow(QStringLiteral("/sign-in"));
        if (QTest::currentTestFailed())
            return;
        auto signIn = Container::find<SignInController>();
        signIn->setTimings({0});
        signIn->toggleLocalServerMode(0);
        signIn->customer()->setText(QStringLiteral("demo"));
        signIn->username()->setText(backoffice->userEmail());
        signIn->password()->setText(backoffice->userPassword());
        signIn->submit();
        signIn.reset();
        chooseMainBranch();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(showsRoute(QStringLiteral("/pos")), 30000);
    }
};

// A row of the database `db` (the first), or an empty map.
inline QVariantMap rowOf(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    return Sql::selectOne(db, sql, values).value_or(QVariantMap());
}

// Stock of the product with back-office id `remoteItemId` in warehouse 1.
inline double stockOf(QSqlDatabase db, qint64 remoteItemId)
{
    return rowOf(db,
                 QStringLiteral("SELECT iw.stock FROM item_warehouse iw JOIN items i ON i.id = iw.item_id "
                                "WHERE i.remote_id = ? AND iw.warehouse_id = 1"),
                 {remoteItemId})
        .value(QStringLiteral("stock"))
        .toDouble();
}

// The next number of the receipt series B001.
inline qint64 nextReceiptNumber(QSqlDatabase db)
{
    return rowOf(db, QStringLiteral("SELECT correlative FROM series WHERE number = 'B001'"))
        .value(QStringLiteral("correlative"))
        .toLongLong();
}

// The sale screen's gate: no session is open, the cashier opens one with the
// cash form (opening balance 100).
inline void openCashSession(PosController &pos, CashesController &cashes)
{
    QTRY_VERIFY_WITH_TIMEOUT(!pos.cashGate()->isCheckingCash(), 15000);
    QVERIFY2(!pos.cashGate()->hasOpenCash(), "a cash session was open before the cashier opened one");
    cashes.setCashTimings({0ms});
    CashForm &form = *cashes.form();
    form.openCashForm();
    QTRY_VERIFY(form.cashFormDialogOpen());
    QTRY_VERIFY(cashes.staff()->userNames().contains(QStringLiteral("Cajero Demo")));
    form.chooseUser(QStringLiteral("Cajero Demo"));
    form.referenceNumber()->setText(QStringLiteral("Turno mañana"));
    form.beginningBalance()->setText(QStringLiteral("100"));
    QSignalSpy saved(&form, &CashForm::cashFormSaveFinished);
    form.submitCashForm();
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toInt(), 1);
    QTRY_VERIFY(pos.cashGate()->hasOpenCash());
}

// The row of `model` whose description is `description`, or -1.
inline int rowWithDescription(PosItemListModel &model, const QString &description)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.get(row).value(QStringLiteral("description")).toString() == description)
            return row;
    return -1;
}

// The cart of the sale: the first product of the shelf ("Arroz extra 5 kg",
// 24.90 the unit) by its scanned barcode on the products tab and Enter, its
// unit chosen from two; then two "Jugo de naranja 1 L" (5.90) from the
// "Bebidas" category.
inline void fillCart(PosController &pos)
{
    pos.catalogue()->setCurrentTabIndex(pos.settings()->productsTabIndex());
    QCOMPARE(TestSupport::outcome(pos.catalogue()->applyScannedCode(BackofficeDouble::sampleBarcode(1))), QStringLiteral("ok"));
    QTRY_COMPARE(pos.catalogue()->filteredItems()->rowCount(), 1);
    QVERIFY(pos.catalogue()->isBarcodeSearch());
    const QVariantMap rice = pos.catalogue()->filteredItems()->get(0);
    QCOMPARE(rice.value(QStringLiteral("description")).toString(), QStringLiteral("Arroz extra 5 kg"));
    pos.itemPicker()->quickAddToCartFromTable(rice.value(QStringLiteral("itemId")).toLongLong());
    QTRY_VERIFY(pos.unitChooser()->isOpen());
    QVERIFY(pos.unitChooser()->units().size() >= 2); // the pack among them
    pos.unitChooser()->chooseUnit(0);
    QTRY_COMPARE(pos.lines()->cartItems()->rowCount(), 1);
    QCOMPARE(pos.lines()->cartItems()->get(0).value(QStringLiteral("unitTypeId")).toString(), QStringLiteral("NIU"));

    pos.catalogue()->setCurrentTabIndex(pos.settings()->categoriesTabIndex());
    pos.catalogue()->selectCategory(QStringLiteral("Bebidas"));
    QTRY_VERIFY(rowWithDescription(*pos.catalogue()->filteredItems(), QStringLiteral("Jugo de naranja 1 L")) >= 0);
    QCOMPARE(rowWithDescription(*pos.catalogue()->filteredItems(), QStringLiteral("Arroz extra 5 kg")), -1);
    const int juice = rowWithDescription(*pos.catalogue()->filteredItems(), QStringLiteral("Jugo de naranja 1 L"));
    pos.itemPicker()->tapItemCard(pos.catalogue()->filteredItems()->get(juice).value(QStringLiteral("itemId")).toLongLong(), false);
    // The product's own price and its unit may both be offered.
    QTRY_VERIFY(pos.lines()->cartItems()->rowCount() == 2 || pos.unitChooser()->isOpen());
    if (pos.unitChooser()->isOpen())
        pos.unitChooser()->chooseUnit(0);
    QTRY_COMPARE(pos.lines()->cartItems()->rowCount(), 2);
    int juiceLine = -1;
    for (int row = 0; row < 2; ++row)
        if (pos.lines()->cartItems()->get(row).value(QStringLiteral("title")).toString() == QStringLiteral("Jugo de naranja 1 L"))
            juiceLine = row;
    QVERIFY(juiceLine >= 0);
    pos.lines()->incrementQuantityFromWidget(pos.lines()->cartItems()->get(juiceLine).value(QStringLiteral("id")).toString());
    QTRY_COMPARE(pos.total(), 24.90 + 2 * 5.90);
}

// On the payment screen: a receipt ("03"), 30.00 in cash and the rest by
// Yape; pays and waits until the sale screen is back.
inline void payWithCashAndYape(Application &app, double total)
{
    QTRY_VERIFY(app.showsRoute(QStringLiteral("/payment")));
    auto payment = Container::find<PaymentController>();
    QTRY_VERIFY_WITH_TIMEOUT(!payment->isLoading(), 15000);
    QCOMPARE(payment->totalAmount(), total);
    const QVariantList types = payment->property("documentTypes").toList();
    int receipt = -1;
    for (int i = 0; i < types.size(); ++i)
        if (types.at(i).toMap().value(QStringLiteral("id")).toString() == QStringLiteral("03"))
            receipt = i;
    QVERIFY2(receipt >= 0, "no receipt among the document types");
    payment->selectDocumentType(receipt);
    QCOMPARE(payment->selectedDocumentTypeId(), QStringLiteral("03"));
    QCOMPARE(payment->selectedSeries(), QStringLiteral("B001"));
    payment->payWithCash();
    QCOMPARE(payment->property("paymentMethods").toList().size(), 1);
    // The amount editor of the cash line.
    QVERIFY(payment->submitLineAmount(
        payment->property("paymentMethods").toList().first().toMap().value(QStringLiteral("id")).toString(),
        QStringLiteral("30")));
    QVERIFY(qAbs(payment->remainingAmount() - (total - 30.0)) < 0.001);
    QVERIFY(payment->addPaymentMethod(QStringLiteral("14"), payment->remainingAmount()));
    QVERIFY(qAbs(payment->remainingAmount()) < 0.001);
    payment->pay();
    payment.reset();
    QTRY_VERIFY_WITH_TIMEOUT(app.showsRoute(QStringLiteral("/pos")), 20000);
    QVERIFY(!Container::isRegistered<PaymentController>() || !Container::hasInstance<PaymentController>());
}

// The stored sale in `db`: one receipt B001 with the number that was next,
// its two lines, its cash and Yape payments, the stock of both products
// lowered, the series advanced and one link to the cash session `cashId`.
struct Before {
    double rice = 0;
    double juice = 0;
    qint64 number = 0;
};

inline Before snapshot(QSqlDatabase db)
{
    return {stockOf(db, 1), stockOf(db, 8), nextReceiptNumber(db)};
}

inline void checkStoredSale(QSqlDatabase db, const Before &before, double total, qint64 cashId)
{
    const QList<QVariantMap> documents = Sql::select(db, QStringLiteral("SELECT * FROM documents"));
    QCOMPARE(documents.size(), 1);
    const QVariantMap document = documents.first();
    QCOMPARE(document.value(QStringLiteral("document_type_id")).toString(), QStringLiteral("03"));
    QCOMPARE(document.value(QStringLiteral("series")).toString(), QStringLiteral("B001"));
    QCOMPARE(document.value(QStringLiteral("number")).toLongLong(), before.number);
    QCOMPARE(document.value(QStringLiteral("total")).toDouble(), total);
    QCOMPARE(document.value(QStringLiteral("payment_condition_id")).toString(), QStringLiteral("01"));
    const qint64 id = document.value(QStringLiteral("id")).toLongLong();

    const QList<QVariantMap> lines
        = Sql::select(db, QStringLiteral("SELECT * FROM document_items WHERE document_id = ? ORDER BY id"), {id});
    QCOMPARE(lines.size(), 2);
    QMap<qint64, double> quantities; // by back-office product id
    for (const QVariantMap &line : lines) {
        const qint64 remote = rowOf(db, QStringLiteral("SELECT remote_id FROM items WHERE id = ?"),
                                    {line.value(QStringLiteral("item_id"))})
                                  .value(QStringLiteral("remote_id"))
                                  .toLongLong();
        quantities[remote] += line.value(QStringLiteral("quantity")).toDouble();
    }
    QCOMPARE(quantities.value(1), 1.0);
    QCOMPARE(quantities.value(8), 2.0);

    const QList<QVariantMap> payments
        = Sql::select(db, QStringLiteral("SELECT * FROM document_payments WHERE document_id = ? ORDER BY id"), {id});
    QCOMPARE(payments.size(), 2);
    QCOMPARE(payments.at(0).value(QStringLiteral("payment_method_type_id")).toString(), QStringLiteral("01"));
    QCOMPARE(payments.at(0).value(QStringLiteral("payment")).toDouble(), 30.0);
    QCOMPARE(payments.at(1).value(QStringLiteral("payment_method_type_id")).toString(), QStringLiteral("14"));
    QVERIFY(qAbs(payments.at(1).value(QStringLiteral("payment")).toDouble() - (total - 30.0)) < 0.001);

    QCOMPARE(stockOf(db, 1), before.rice - 1);
    QCOMPARE(stockOf(db, 8), before.juice - 2);
    QCOMPARE(nextReceiptNumber(db), before.number + 1);

    const QList<QVariantMap> links
        = Sql::select(db, QStringLiteral("SELECT * FROM cash_documents WHERE document_id = ?"), {id});
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().value(QStringLiteral("cash_id")).toLongLong(), cashId);
}

// The receipt's bytes at the printer name the document and the products.
inline void checkReceipt(const LoopbackPrinter &printer, qint64 number)
{
    QTRY_VERIFY(printer.closedCount() >= 1);
    const QByteArray bytes = printer.received();
    QVERIFY(bytes.contains(QByteArrayLiteral("B001")));
    QVERIFY(bytes.contains(QByteArray::number(number)));
    QVERIFY(bytes.toLower().contains(QByteArrayLiteral("arroz")));
    QVERIFY(bytes.toLower().contains(QByteArrayLiteral("jugo")));
}

} // namespace SaleSteps
