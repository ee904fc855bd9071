// A cash session's sales, counted once and read alike everywhere: the list
// row and the summary card, the report with its ticket and PDF, and the
// closing that stores them as the session's income. Over a real database
// file; on a client device against the real shop server on 127.0.0.1,
// including a shop server of an older version whose sessions page does not
// carry the count.

#include "ui/cashes/cash_rows.h"
#include "ui/cashes/cashes_controller.h"

#include "await_task.h"
#include "backoffice_fixture.h"
#include "client_mode_fixture.h"
#include "scripted_connectivity.h"
#include "store_fixture.h"
#include "ui_messages_double.h"

#include "core/container.h"
#include "core/data_changes.h"
#include "core/money.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/cash_local_data_source.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "local/user_local_data_source.h"
#include "printing/pdf_service.h"
#include "printing/receipt_cash_report.h"
#include "remote/cash_api_provider.h"
#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"
#include "remote/user_api_provider.h"
#include "remote/user_repository.h"
#include "server/local_server_service.h"
#include "server/route_helpers.h"
#include "server/route_wrapper.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using TestSupport::await;

namespace {

QSqlDatabase db()
{
    return DatabaseHelper::instance().database();
}

struct Payment {
    QString method;
    double payment = 0.0;
    double change = 0.0;
};

struct Sale {
    double total = 0.0;
    QString state = QStringLiteral("01");
    QString currency = QStringLiteral("PEN");
    QVariant rate;
    QString link = QStringLiteral("SYNCED");
    QList<Payment> payments;
};

Sale paid(double total, const QString &method = QStringLiteral("01"))
{
    return Sale{total, QStringLiteral("01"), QStringLiteral("PEN"), {}, QStringLiteral("SYNCED"), {{method, total, 0.0}}};
}

void seedShop()
{
    Sql::insert(db(), QStringLiteral("companies"),
                {{"name", "Bodega Sol SAC"}, {"trade_name", "Bodega Sol"}, {"number", "20123456789"},
                 {"created_at", "2024-01-01T00:00:00.000"}, {"updated_at", "2024-01-01T00:00:00.000"}});
    Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO payment_method_types (id, description) VALUES "
                                   "('01', 'Efectivo'), ('05', 'Yape'), ('06', 'Plin')"));
    Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO state_types (id, description) VALUES "
                                   "('01', 'Registrado'), ('11', 'Anulado')"));
}

qint64 openSession(CashLocalDataSource &cashes, qint64 userId, const QString &reference, double beginning = 100.0)
{
    Cash cash;
    cash.userId = userId;
    cash.dateOpening = *DateTime::local(2026, 12, 1, 8, 0);
    cash.timeOpening = Cash::Duration(8 * 3600);
    cash.beginningBalance = beginning;
    cash.state = true;
    cash.referenceNumber = reference;
    cash.createdAt = cash.dateOpening;
    cash.updatedAt = cash.dateOpening;
    cash.syncStatus = QStringLiteral("PENDING_CREATE");
    return cashes.insertItem(cash);
}

qint64 addSale(qint64 cashId, const Sale &sale, qint64 number)
{
    const qint64 id = Sql::insert(db(), QStringLiteral("documents"),
                                  {{"user_id", 7}, {"establishment_id", 1}, {"state_type_id", sale.state},
                                   {"document_type_id", "03"}, {"series", "B001"}, {"number", number},
                                   {"date_of_issue", "2026-12-01T10:00:00.000"}, {"customer_id", 1},
                                   {"customer", "Ana"}, {"currency_type_id", sale.currency},
                                   {"exchange_rate_sale", sale.rate}, {"payment_method_type_id", 1},
                                   {"total", sale.total}});
    for (const Payment &p : sale.payments)
        Sql::insert(db(), QStringLiteral("document_payments"),
                    {{"document_id", id}, {"payment_method_type_id", p.method}, {"payment", p.payment},
                     {"change", p.change}});
    Sql::insert(db(), QStringLiteral("cash_documents"),
                {{"cash_id", cashId}, {"document_id", id}, {"sync_status", sale.link}});
    return id;
}

void annul(qint64 documentId)
{
    Sql::exec(db(), QStringLiteral("UPDATE documents SET state_type_id = '11' WHERE id = %1").arg(documentId));
}

std::optional<Cash> listed(CashLocalDataSource &cashes, qint64 id)
{
    for (const Cash &cash : cashes.getPaginatedItems(50))
        if (cash.id == id)
            return cash;
    return std::nullopt;
}

// The ticket's line that starts with `label`, up to its line feed.
QByteArray ticketLine(const QByteArray &ticket, const QByteArray &label)
{
    const qsizetype from = ticket.indexOf(label);
    if (from < 0)
        return {};
    return ticket.mid(from, ticket.indexOf('\n', from) - from);
}

QString pdfText(const CashReport &report)
{
    PdfService service;
    const ResponseModel pdf = QCoro::waitFor(service.createCashReportPdf(report));
    if (!pdf.success)
        return pdf.message;
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf.message, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("pdftotext failed");
    return QString::fromUtf8(process.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

// The sales figure of the row of session `id` in a controller's list.
QString salesShown(const CashesController &controller, qint64 id)
{
    for (const QVariant &entry : controller.cashesModel()) {
        const QVariantMap row = entry.toMap();
        if (row.value(QStringLiteral("id")).toLongLong() == id)
            return row.value(QStringLiteral("salesText")).toString();
    }
    return QStringLiteral("(no row)");
}

// An older shop server: its sessions page is the same, without the count.
bool g_olderServer = false;

void installOlderSessionsPage(RouteWrapper &wrapper)
{
    if (!g_olderServer)
        return;
    wrapper.registerRoute(
        QHttpServerRequest::Method::Get, QStringLiteral("/api/cash"),
        SyncRouteHandler([](const ServerRequest &request) {
            auto cashes = Container::find<CashLocalDataSource>();
            const RouteHelpers::ListParams params = RouteHelpers::readListParams(request, {});
            const RouteHelpers::PageQuery query{{}, {}, params.search, QStringLiteral("id DESC"), true};
            return RouteHelpers::storePage(*cashes, request, params, query, [](const Cash &cash) {
                QVariantMap map = cash.toMapForApiLocal();
                map.remove(QStringLiteral("session_sales"));
                return map;
            });
        }));
}

} // namespace

Q_DECLARE_METATYPE(Sale)

class TestCashSessionSales : public QObject
{
    Q_OBJECT

    UiMessagesDouble m_messages;

    // The controller of a device whose repositories are in the container.
    std::shared_ptr<CashesController> startedController()
    {
        auto controller = ensureCashesController();
        controller->setTimings({0, 0, 0});
        [&] { QTRY_VERIFY(!controller->isLoading()); }();
        [&] { QTRY_VERIFY(controller->isAdmin()); }();
        return controller;
    }

    void putConnectivity()
    {
        auto connectivity = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>());
        connectivity->onInit();
        QTRY_VERIFY(connectivity->isConnected());
        Container::put(connectivity);
    }

private slots:
    void init()
    {
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    void cleanup()
    {
        Router::setCurrent(nullptr);
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiMessages::setCurrent(nullptr);
        g_olderServer = false;
    }

    // ---- one count, every reading --------------------------------------------------

    void everyReadingAgreesWithTheClosing_data()
    {
        QTest::addColumn<QList<Sale>>("sales");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("yape");

        Sale annulled = paid(12.0, QStringLiteral("05"));
        annulled.state = QStringLiteral("11");
        Sale dropped = paid(20.0, QStringLiteral("05"));
        dropped.link = QStringLiteral("PENDING_DELETE");
        Sale dollars{10.0, QStringLiteral("05"), QStringLiteral("USD"), 3.75, QStringLiteral("SYNCED"),
                     {{QStringLiteral("01"), 10.0, 0.0}}};
        Sale credit{40.0, QStringLiteral("01"), QStringLiteral("PEN"), {}, QStringLiteral("SYNCED"),
                    {{QStringLiteral("01"), 15.0, 0.0}}};
        Sale change{18.5, QStringLiteral("01"), QStringLiteral("PEN"), {}, QStringLiteral("SYNCED"),
                    {{QStringLiteral("01"), 20.0, 1.5}}};
        const Sale base = paid(30.0);

        QTest::newRow("annulled sale counts nowhere") << QList<Sale>{base, annulled} << 30.0 << 30.0 << 0.0;
        QTest::newRow("dropped link counts nowhere") << QList<Sale>{base, dropped} << 30.0 << 30.0 << 0.0;
        QTest::newRow("dollars at the sale's rate") << QList<Sale>{base, dollars} << 67.5 << 67.5 << 0.0;
        QTest::newRow("on credit: its total, the cash paid") << QList<Sale>{base, credit} << 70.0 << 45.0 << 0.0;
        QTest::newRow("change given back") << QList<Sale>{base, change} << 48.5 << 48.5 << 0.0;
        QTest::newRow("all of them, and Yape")
            << QList<Sale>{base, annulled, dropped, dollars, credit, change, paid(4.1, QStringLiteral("05"))}
            << 130.1 << 101.0 << 4.1;
    }

    void everyReadingAgreesWithTheClosing()
    {
        QFETCH(QList<Sale>, sales);
        QFETCH(double, expected);
        QFETCH(double, cash);
        QFETCH(double, yape);

        StoreFixture store;
        seedShop();
        CashLocalDataSource cashes(DatabaseHelper::instance(), store.logger());
        const qint64 id = openSession(cashes, 7, QStringLiteral("CJ-1"));
        for (int i = 0; i < sales.size(); ++i)
            addSale(id, sales[i], i + 1);
        const QString salesText = Money::text(expected);
        const QString balanceText = Money::text(100.0 + expected);

        // The list row and the summary card.
        const auto open = listed(cashes, id);
        QVERIFY(open);
        const QVariantMap row = CashRows::row(*open, std::nullopt);
        QCOMPARE(row.value("salesText").toString(), salesText);
        QCOMPARE(row.value("balanceText").toString(), balanceText);
        const CashReport report = cashes.generateCashReport(id);
        const QVariantMap summary = CashRows::summaryAmounts(report, open);
        QCOMPARE(summary.value("salesText").toString(), salesText);
        QCOMPARE(summary.value("totalText").toString(), balanceText);
        QCOMPARE(summary.value("cashText").toString(), Money::text(cash));
        QCOMPARE(summary.value("yapeText").toString(), Money::text(yape));

        // The report, as the desktop reads it and as a till reads it; it
        // still lists every document, the annulled one with its state.
        QCOMPARE(Money::text(report.totalSales()), salesText);
        QCOMPARE(Money::text(CashReport::fromMap(report.toMap()).totalSales()), salesText);
        QCOMPARE(Money::text(report.totalCash()), Money::text(cash));
        int listedDocuments = 0;
        for (const Sale &sale : sales)
            listedDocuments += sale.link == QLatin1String("SYNCED") ? 1 : 0;
        QCOMPARE(report.documents.size(), listedDocuments);
        if (std::any_of(sales.cbegin(), sales.cend(), [](const Sale &s) { return s.state == QLatin1String("11"); }))
            QVERIFY(std::any_of(report.documents.cbegin(), report.documents.cend(),
                                [](const DocumentSummary &d) { return d.status == QLatin1String("Anulado"); }));

        // The ticket: SALDO FINAL, INGRESOS and TOTAL VENTAS.
        const QByteArray ticket = CashReportReceipt::generateCashReportTicketData(report);
        QVERIFY(ticketLine(ticket, "SALDO FINAL:").contains(balanceText.toLatin1()));
        QVERIFY(ticketLine(ticket, "INGRESOS:").contains(salesText.toLatin1()));
        QVERIFY(ticketLine(ticket, "TOTAL VENTAS:").contains(salesText.toLatin1()));
        QVERIFY(ticketLine(ticket, "EFECTIVO:").contains(Money::text(cash).toLatin1()));
        // The PDF: the estimated final balance, the income, the total sales.
        const QString pdf = pdfText(report);
        QVERIFY2(pdf.contains(QStringLiteral("Saldo Final (Estimado) : ") + balanceText), qPrintable(pdf));
        QVERIFY2(pdf.contains(QStringLiteral("Total Ventas : ") + salesText), qPrintable(pdf));
        QVERIFY2(pdf.contains(QStringLiteral("Monto total: ") + salesText), qPrintable(pdf));

        // The open session's count is never stored as its income.
        const auto stored = Sql::selectOne(db(), QStringLiteral("SELECT income FROM cash WHERE id = ?"), {id});
        QCOMPARE(stored->value("income").toDouble(), 0.0);

        // The closing stores the same count.
        Cash closing = *open;
        closing.state = false;
        closing.dateClosed = *DateTime::local(2026, 12, 1, 20, 0);
        closing.timeClosed = Cash::Duration(20 * 3600);
        closing.syncStatus = QStringLiteral("PENDING_CLOSED");
        QCOMPARE(cashes.updateItem(closing, id), 1);
        const auto closed = listed(cashes, id);
        QVERIFY(closed && !closed->state && !closed->sales);
        QCOMPARE(Money::text(closed->income), salesText);
        QCOMPARE(Money::text(closed->finalBalance), balanceText);
        QCOMPARE(CashRows::row(*closed, std::nullopt).value("salesText").toString(), salesText);
        QCOMPARE(Money::text(cashes.generateCashReport(id).totalSales()), salesText);
    }

    // ---- the owner's list, on the desktop ------------------------------------------

    // The owner sees every cashier's open session with its own sales, the
    // one whose report was just made alike; an annulment and a sale written
    // elsewhere reach the rows when they are announced.
    void desktopRowsOfEveryOpenSession()
    {
        BackofficeFixture backoffice;
        QVERIFY(backoffice.start());
        seedShop();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        auto users = std::make_shared<UserLocalDataSource>();
        for (const auto &[remoteId, name, type] :
             {std::tuple{7, "Olga", "admin"}, std::tuple{8, "Beto", "vendor"}}) {
            User user;
            user.remoteId = remoteId;
            user.name = QString::fromUtf8(name);
            user.type = QString::fromUtf8(type);
            user.email = QStringLiteral("u%1@tienda.pe").arg(remoteId);
            user.establishmentId = 1;
            user.createdAt = DateTime::now();
            user.updatedAt = DateTime::now();
            users->insertItem(user);
        }
        putConnectivity();
        auto cashes = std::make_shared<CashLocalDataSource>();
        const qint64 own = openSession(*cashes, 7, QStringLiteral("CAJA-OLGA"));
        const qint64 other = openSession(*cashes, 8, QStringLiteral("CAJA-BETO"), 20.0);
        addSale(own, paid(86.6), 1);
        addSale(other, paid(120.7), 2);
        const qint64 toAnnul = addSale(other, paid(4.1), 3);
        Container::put(std::make_shared<CashRepository>(
            std::make_shared<CashApiProvider>(backoffice.backoffice()->apiUrl()), cashes,
            Container::find<ConnectivityService>()));
        Container::put(std::make_shared<UserRepository>(
            std::make_shared<UserApiProvider>(backoffice.backoffice()->apiUrl()), users));

        auto controller = startedController();
        QTRY_COMPARE(salesShown(*controller, own), QStringLiteral("S/ 86.60"));
        QTRY_COMPARE(salesShown(*controller, other), QStringLiteral("S/ 124.80"));

        // The report just made of the other cashier's session agrees.
        const CashReport report = await(Container::find<CashRepository>()->getCashReport(other));
        QCOMPARE(Money::text(report.totalSales()), QStringLiteral("S/ 124.80"));
        controller->setActiveCashReport(report);
        QCOMPARE(salesShown(*controller, other), QStringLiteral("S/ 124.80"));

        // An annulment, then a sale, announced as their writers do.
        annul(toAnnul);
        await(DataChanges::instance().changed(DataChanges::Kind::documents));
        QTRY_COMPARE(salesShown(*controller, other), QStringLiteral("S/ 120.70"));
        addSale(own, paid(10.0), 4);
        await(DataChanges::instance().changed(DataChanges::Kind::cashSessions));
        QTRY_COMPARE(salesShown(*controller, own), QStringLiteral("S/ 96.60"));
        QTRY_COMPARE(controller->summaryAmounts().value("salesText").toString(), QStringLiteral("S/ 96.60"));
        QCOMPARE(controller->summaryAmounts().value("totalText").toString(), QStringLiteral("S/ 196.60"));
    }

    // ---- a till ---------------------------------------------------------------------

    void clientRowsReadTheShopServersCount_data()
    {
        QTest::addColumn<bool>("olderServer");
        QTest::newRow("current shop server") << false;
        QTest::newRow("older shop server, no count on its page") << true;
    }

    // A till lists the desktop's sessions with the count the shop server
    // sends; a shop server that does not send it leaves the till today's
    // reading (the stored income, or the report just made of that session).
    void clientRowsReadTheShopServersCount()
    {
        QFETCH(bool, olderServer);
        g_olderServer = olderServer;
        static const bool installed = [] {
            LocalServerService::addGlobalRouteInstaller(&installOlderSessionsPage);
            return true;
        }();
        Q_UNUSED(installed);
        ClientModeFixture server;
        QVERIFY(server.started());
        QVERIFY(server.signInAsClient(true));
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("1"));
        seedShop();
        server.sellerToken(); // the second cashier, remote id 2
        auto serverCashes = Container::find<CashLocalDataSource>();
        const qint64 own = openSession(*serverCashes, 1, QStringLiteral("CAJA-T1"), 50.0);
        const qint64 desk = openSession(*serverCashes, 2, QStringLiteral("CAJA-DESK2"), 0.0);
        addSale(own, paid(30.0), 1);
        addSale(desk, paid(86.6), 2);
        Sale annulled = paid(4.1);
        annulled.state = QStringLiteral("11");
        addSale(desk, annulled, 3);

        putConnectivity();
        Container::put(std::make_shared<CashRepository>(server.clientProvider<CashApiProvider>(), nullptr,
                                                        Container::find<ConnectivityService>()));
        Container::put(std::make_shared<UserRepository>(server.clientProvider<UserApiProvider>(), nullptr));
        auto controller = startedController();
        QTRY_COMPARE(controller->cashes().size(), 2);

        // The own session's report is loaded with the list: its row agrees
        // either way; the other session's row shows the shop server's count,
        // or from an older one its stored income.
        QTRY_VERIFY(controller->activeCashReport() && controller->activeCashReport()->cash.id == own);
        QCOMPARE(salesShown(*controller, own), QStringLiteral("S/ 30.00"));
        QCOMPARE(salesShown(*controller, desk), olderServer ? QStringLiteral("S/ 0.00") : QStringLiteral("S/ 86.60"));

        // The report of the other session, just made, agrees with the count;
        // it is what an older shop server's row falls back to.
        const CashReport report = await(Container::find<CashRepository>()->getCashReport(desk));
        QCOMPARE(Money::text(report.totalSales()), QStringLiteral("S/ 86.60"));
        controller->setActiveCashReport(report);
        QCOMPARE(salesShown(*controller, desk), QStringLiteral("S/ 86.60"));
        QVERIFY(m_messages.texts(SnackbarType::error).isEmpty());
    }

    // A cashier's till opens "Mi Caja" again after another device sold in
    // its session and annulled a sale there: the card read before is not
    // shown meanwhile (placeholders), and the first figures it shows are
    // the fresh ones, report included. Without a network link nothing can
    // be read: the card shows what it holds.
    void aTillsCardShownAgainShowsNoOldFigure()
    {
        ClientModeFixture server;
        QVERIFY(server.started());
        QVERIFY(server.signInAsClient(false));
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("2"));
        seedShop();
        auto serverCashes = Container::find<CashLocalDataSource>();
        const qint64 own = openSession(*serverCashes, 2, QStringLiteral("CAJA-T2"), 10.0);
        addSale(own, paid(20.0), 1);
        const qint64 toAnnul = addSale(own, paid(6.5), 2);

        Router router;
        for (const QString &route : {CashesController::Route, QStringLiteral("/pos")})
            router.addRoute({route, QString(), {}, [](const QVariantMap &) { return QVariantMap(); }});
        Router::setCurrent(&router);
        router.offAllNamed(QStringLiteral("/pos"));
        auto link = std::make_unique<ScriptedConnectivitySource>();
        ScriptedConnectivitySource *linkSource = link.get();
        auto connectivity = std::make_shared<ConnectivityService>(std::move(link));
        connectivity->onInit();
        QTRY_VERIFY(connectivity->isConnected());
        Container::put(connectivity);
        Container::put(std::make_shared<CashRepository>(server.clientProvider<CashApiProvider>(), nullptr,
                                                        Container::find<ConnectivityService>()));
        Container::put(std::make_shared<UserRepository>(server.clientProvider<UserApiProvider>(), nullptr));

        // Read on the sale screen, as a till does at start.
        auto controller = ensureCashesController();
        controller->setTimings({0, 0, 0});
        controller->setCashTimings({std::chrono::milliseconds(6000), std::chrono::hours(1)});
        const auto amount = [&](const char *key) { return controller->summaryAmounts().value(key).toString(); };
        QTRY_COMPARE(controller->contentKind(), QStringLiteral("card"));
        QVERIFY(!controller->isAdmin());
        QTRY_COMPARE(amount("cashText"), QStringLiteral("S/ 26.50"));
        QCOMPARE(amount("totalText"), QStringLiteral("S/ 36.50"));

        // Elsewhere: a sale annulled, another made.
        annul(toAnnul);
        addSale(own, paid(15.5), 3);
        QStringList shownTotals;
        connect(controller.get(), &CashesController::contentChanged, this, [&] {
            if (controller->contentKind() == QStringLiteral("card"))
                shownTotals << amount("totalText") + QStringLiteral(" / ") + amount("cashText");
        });
        router.offAllNamed(CashesController::Route);
        QCOMPARE(controller->contentKind(), QStringLiteral("loading"));
        QTRY_COMPARE(controller->contentKind(), QStringLiteral("card"));
        QCOMPARE(amount("salesText"), QStringLiteral("S/ 35.50"));
        QCOMPARE(amount("totalText"), QStringLiteral("S/ 45.50"));
        QCOMPARE(amount("cashText"), QStringLiteral("S/ 35.50"));
        QVERIFY(!shownTotals.isEmpty());
        for (const QString &shown : std::as_const(shownTotals))
            QCOMPARE(shown, QStringLiteral("S/ 45.50 / S/ 35.50"));

        // No link: what is held shows at once.
        router.offAllNamed(QStringLiteral("/pos"));
        linkSource->report({QStringLiteral("none")});
        QTRY_VERIFY(!connectivity->isConnected());
        router.offAllNamed(CashesController::Route);
        QCOMPARE(controller->contentKind(), QStringLiteral("card"));
        QCOMPARE(amount("totalText"), QStringLiteral("S/ 45.50"));
        QVERIFY(m_messages.texts(SnackbarType::error).isEmpty());
    }

    // A till hears nothing of what the desktop or another till stores: while
    // its cash list is the page shown it reads its pages again, so a sale
    // stored by another cashier shows on the page the owner is on. Another
    // page shown, or a device that is no client, reads nothing.
    void clientListShownFollowsOtherDevices()
    {
        ClientModeFixture server;
        QVERIFY(server.started());
        QVERIFY(server.signInAsClient(true));
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("1"));
        seedShop();
        server.sellerToken(); // the second cashier, remote id 2
        // The other cashier's open session is the oldest: second page.
        auto serverCashes = Container::find<CashLocalDataSource>();
        const qint64 other = openSession(*serverCashes, 2, QStringLiteral("CAJA-T2"), 0.0);
        addSale(other, paid(20.0), 1);
        for (int i = 0; i < 10; ++i)
            openSession(*serverCashes, 1, QStringLiteral("CAJA-OLD%1").arg(i));
        Sql::exec(db(), QStringLiteral("UPDATE cash SET state = 0 WHERE id <> %1").arg(other));
        Sql::exec(db(), QStringLiteral("UPDATE cash SET created_at = replace(created_at, '2026-12-01', '2026-11-30') "
                                       "WHERE id = %1").arg(other));

        Router router;
        for (const QString &route : {CashesController::Route, QStringLiteral("/pos")})
            router.addRoute({route, QString(), {}, [](const QVariantMap &) { return QVariantMap(); }});
        Router::setCurrent(&router);
        router.offAllNamed(QStringLiteral("/pos"));

        auto link = std::make_unique<ScriptedConnectivitySource>();
        ScriptedConnectivitySource *linkSource = link.get();
        auto connectivity = std::make_shared<ConnectivityService>(std::move(link));
        connectivity->onInit();
        QTRY_VERIFY(connectivity->isConnected());
        Container::put(connectivity);
        Container::put(std::make_shared<CashRepository>(server.clientProvider<CashApiProvider>(), nullptr,
                                                        Container::find<ConnectivityService>()));
        Container::put(std::make_shared<UserRepository>(server.clientProvider<UserApiProvider>(), nullptr));
        auto controller = startedController();
        QVERIFY(!controller->isFollowing());
        controller->changePage(2);
        QTRY_COMPARE(salesShown(*controller, other), QStringLiteral("S/ 20.00"));

        // Shown: a reading puts the fresh figure on the page the owner is
        // on, with no loading state. (The timer waits an hour here: each
        // reading below is asked for.)
        controller->setCashTimings({std::chrono::milliseconds(6000), std::chrono::hours(1)});
        router.offAllNamed(CashesController::Route);
        QVERIFY(controller->isFollowing());
        addSale(other, paid(15.5), 2);
        QSignalSpy loading(controller.get(), &ManagementListController::isLoadingChanged);
        await(controller->followOtherDevices());
        QCOMPARE(salesShown(*controller, other), QStringLiteral("S/ 35.50"));
        QCOMPARE(controller->currentPage(), 2);
        QCOMPARE(loading.count(), 0);

        // Another page shown: no reading, even when asked.
        router.offAllNamed(QStringLiteral("/pos"));
        QVERIFY(!controller->isFollowing());
        addSale(other, paid(4.5), 3);
        await(controller->followOtherDevices());
        QCOMPARE(salesShown(*controller, other), QStringLiteral("S/ 35.50"));

        // A desktop or an online device has its announcements: no reading.
        for (const int mode : {2, 0}) {
            Preferences::instance()->setInt(QStringLiteral("selectedMode"), mode);
            router.offAllNamed(CashesController::Route);
            QVERIFY(!controller->isFollowing());
            await(controller->followOtherDevices());
            QCOMPARE(salesShown(*controller, other), QStringLiteral("S/ 35.50"));
            router.offAllNamed(QStringLiteral("/pos"));
        }

        // A till without a network link leaves its list as it is.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 1);
        router.offAllNamed(CashesController::Route);
        linkSource->report({QStringLiteral("none")});
        QTRY_VERIFY(!connectivity->isConnected());
        await(controller->followOtherDevices());
        QCOMPARE(salesShown(*controller, other), QStringLiteral("S/ 35.50"));
        router.offAllNamed(QStringLiteral("/pos"));
        linkSource->report({QStringLiteral("wifi")});
        QTRY_VERIFY(connectivity->isConnected());

        // Back on a till's list, its timer brings the sale made meanwhile.
        controller->setCashTimings({std::chrono::milliseconds(6000), std::chrono::milliseconds(1)});
        router.offAllNamed(CashesController::Route);
        QTRY_COMPARE(salesShown(*controller, other), QStringLiteral("S/ 40.00"));
        QCOMPARE(controller->currentPage(), 2);
        QVERIFY(m_messages.texts(SnackbarType::error).isEmpty());
    }
};

QTEST_MAIN(TestCashSessionSales)
#include "test_cash_session_sales.moc"
