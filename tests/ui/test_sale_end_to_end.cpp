// One sale from the sign-in to the back office, through the real window
// offscreen, on a device with its own database (mode 0): the cashier of the
// sample shop signs in against the back-office double, the first download
// fills the database, the main branch is chosen, the sale screen asks for a
// cash session and the cashier opens one; a barcode is scanned on the
// products tab and its product added with Enter, a second product comes from
// a category, and the sale is paid with cash and Yape. Then the stored
// document, its lines, payments, stock change, series advance and cash link
// are in the database, the receipt reached the loopback printer, and the next
// synchronisation sends the sale to the back office exactly once.

#include "sale_end_to_end_steps.h"

#include "core/logger.h"
#include "remote/sync_service.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

using namespace SaleSteps;

class SaleEndToEndTest : public QObject
{
    Q_OBJECT

    Application m_app;

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init() { m_app.setUp(); }
    void cleanup() { m_app.tearDown(); }

    void aCashierSellsTwoProductsForCashAndYape()
    {
        m_app.signInOnline();
        if (QTest::currentTestFailed())
            return;
        QSqlDatabase db = DatabaseHelper::instance().database();
        QVERIFY(Container::isRegistered<PosController>());
        QVERIFY(Container::isRegistered<CashesController>());
        auto pos = Container::find<PosController>();
        auto cashes = Container::find<CashesController>();

        openCashSession(*pos, *cashes);
        if (QTest::currentTestFailed())
            return;
        const QList<QVariantMap> open = Sql::select(db, QStringLiteral("SELECT id FROM cash WHERE state = 1"));
        QCOMPARE(open.size(), 1);
        const qint64 cashId = open.first().value(QStringLiteral("id")).toLongLong();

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
        checkReceipt(*m_app.printer, before.number);
        // The sold cart is gone.
        QTRY_COMPARE(pos->lines()->cartItems()->rowCount(), 0);
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT sync_status FROM documents")).toString(),
                 QStringLiteral("PENDING_CREATE"));

        // The next synchronisation sends the sale once; the one after sends
        // nothing more.
        auto sync = Container::find<SyncService>();
        m_app.backoffice->clearRequests();
        QCOMPARE(TestSupport::outcome(sync->startFullBackgroundSync()), QStringLiteral("ok"));
        QCOMPARE(m_app.backoffice->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")).size(),
                 1);
        QCOMPARE(TestSupport::outcome(sync->startFullBackgroundSync()), QStringLiteral("ok"));
        QCOMPARE(m_app.backoffice->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")).size(),
                 1);
        const QList<QVariantMap> sent = m_app.backoffice->records(QStringLiteral("documents"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("series")).toString(), QStringLiteral("B001"));
        QCOMPARE(sent.first().value(QStringLiteral("document_items")).toList().size(), 2);
        QCOMPARE(sent.first().value(QStringLiteral("document_payments")).toList().size(), 2);
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT sync_status FROM documents")).toString(),
                 QStringLiteral("SYNCED"));
    }
};

QTEST_MAIN(SaleEndToEndTest)
#include "test_sale_end_to_end.moc"
