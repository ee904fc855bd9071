// The management screens end to end, through the real window offscreen, on
// a device with its own database (mode 0): the sample shop's cashier signs
// in against the back-office double, opens a cash session at the sale
// screen's gate and sells two products (the sale's own steps); then the
// cash sessions screen ("/cashes") shows the session, it is closed with the
// balances its sale gives, and its report ticket reaches the shop's
// loopback printer.

#include "sale_end_to_end_steps.h"

#include "core/logger.h"
#include "remote/sync_service.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

using namespace SaleSteps;

class ManagementEndToEndTest : public QObject
{
    Q_OBJECT

    Application m_app;

    // The window's item named `name` on the current page, or null.
    QQuickItem *onPage(const char *name) const
    {
        QQuickItem *page = m_app.window ? m_app.window->currentPage() : nullptr;
        return page ? page->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }

    // Answers the confirmation on screen (there must be exactly one).
    void confirmOnScreen()
    {
        QTRY_COMPARE(m_app.dialogs->openConfirms().size(), 1);
        m_app.dialogs->answerConfirm(m_app.dialogs->openConfirms().first(), true);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init() { m_app.setUp(); }
    void cleanup() { m_app.tearDown(); }

    void aSoldSessionIsClosedAndReported()
    {
        m_app.signInOnline();
        if (QTest::currentTestFailed())
            return;
        QSqlDatabase db = DatabaseHelper::instance().database();
        auto pos = Container::find<PosController>();
        auto cashes = Container::find<CashesController>();

        openCashSession(*pos, *cashes);
        if (QTest::currentTestFailed())
            return;
        const qint64 cashId = rowOf(db, QStringLiteral("SELECT id FROM cash WHERE state = 1"))
                                  .value(QStringLiteral("id"))
                                  .toLongLong();
        QVERIFY(cashId > 0);

        const Before before = snapshot(db);
        fillCart(*pos);
        if (QTest::currentTestFailed())
            return;
        const double total = pos->total();
        pos->goToPayment();
        payWithCashAndYape(m_app, total);
        if (QTest::currentTestFailed())
            return;
        checkStoredSale(db, before, total, cashId);
        const qsizetype receiptJobs = m_app.printer->connections();

        // The cash sessions screen, in the frame, shares the sale screen's
        // controller and shows the open session.
        m_app.router->offAllNamed(QStringLiteral("/cashes"));
        QTRY_VERIFY(m_app.showsRoute(QStringLiteral("/cashes")));
        QCOMPARE(Container::find<CashesController>(), cashes);
        QTRY_COMPARE(m_app.window->currentPage()->objectName(), QStringLiteral("cashesView"));
        QVERIFY(onPage("navbar") != nullptr);
        cashes->refresh();
        QTRY_VERIFY(!cashes->isBusy() && !cashes->isLoading());
        const QString title = onPage("cashesTitle")->property("text").toString();
        QCOMPARE(title, cashes->isAdmin() ? QStringLiteral("Listado de cajas") : QStringLiteral("Mi Caja"));
        QTRY_VERIFY(cashes->hasMyOpenCash());
        QCOMPARE(cashes->myOpenCash()->referenceNumber.value_or(QString()), QStringLiteral("Turno mañana"));

        // Closing: the question, then the balances the sale gives.
        cashes->requestCloseCash(cashId);
        confirmOnScreen();
        QTRY_COMPARE(rowOf(db, QStringLiteral("SELECT state FROM cash WHERE id = ?"), {cashId})
                         .value(QStringLiteral("state"))
                         .toInt(),
                     0);
        QTRY_VERIFY(!cashes->isBusy());
        const QVariantMap closed = rowOf(db, QStringLiteral("SELECT * FROM cash WHERE id = ?"), {cashId});
        QVERIFY(qAbs(closed.value(QStringLiteral("income")).toDouble() - total) < 0.001);
        QVERIFY(qAbs(closed.value(QStringLiteral("final_balance")).toDouble() - (100.0 + total)) < 0.001);
        QCOMPARE(closed.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CLOSED"));
        // Once the closing has reached the back office, the sale screen
        // asks for a new session.
        QCOMPARE(TestSupport::outcome(Container::find<SyncService>()->startFullBackgroundSync()), QStringLiteral("ok"));
        QCOMPARE(TestSupport::outcome(pos->forceCashCheckTask()), QStringLiteral("ok"));
        QVERIFY(!pos->hasOpenCash());

        // The report ticket, chosen in the report options, on the printer.
        cashes->showReportOptions(cashId);
        QTRY_VERIFY(cashes->reportOptionsOpen());
        cashes->chooseReportOption(QStringLiteral("ticket"));
        QVERIFY(!cashes->reportOptionsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!cashes->isGeneratingReport(), 20000);
        QTRY_VERIFY(m_app.printer->connections() > receiptJobs
                    && m_app.printer->closedCount() == m_app.printer->connections());
        QByteArray report;
        for (qsizetype i = receiptJobs; i < m_app.printer->jobs.size(); ++i)
            report += m_app.printer->jobs.at(i);
        QVERIFY2(report.contains("REPORTE DE CAJA"), report.left(200).toHex().constData());
        QVERIFY(report.contains("Turno ma"));
        QVERIFY(report.contains(QByteArray::number(100.0 + total, 'f', 2)));
        QVERIFY(!report.contains("null"));
    }
};

QTEST_MAIN(ManagementEndToEndTest)
#include "test_management_end_to_end.moc"
