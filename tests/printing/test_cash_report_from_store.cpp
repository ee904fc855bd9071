// A cash report read from a real store and printed: the cash that stayed in
// the drawer (tendered less the change given back) is what the receipt and
// the PDF count.

#include "printing/pdf_service.h"
#include "printing/receipt_cash_report.h"

#include "core/app_paths.h"
#include "local/cash_local_data_source.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

class TestCashReportFromStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QSqlDatabase db() { return DatabaseHelper::instance().database(); }

    qint64 sale(qint64 number, double total)
    {
        return Sql::insert(db(), QStringLiteral("documents"),
                           {{"user_id", 7}, {"establishment_id", 1}, {"state_type_id", "01"},
                            {"document_type_id", "03"}, {"series", "B001"}, {"number", number},
                            {"date_of_issue", "2024-05-01T10:00:00.000"}, {"customer_id", 1}, {"customer", "Ana"},
                            {"currency_type_id", "PEN"}, {"payment_method_type_id", 1}, {"total", total}});
    }
    void pay(qint64 document, const QString &method, double payment, double change)
    {
        Sql::insert(db(), QStringLiteral("document_payments"),
                    {{"document_id", document}, {"payment_method_type_id", method}, {"payment", payment},
                     {"change", change}});
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setRoot(m_dir->path());
    }
    void cleanup()
    {
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();
        m_dir.reset();
    }

    // Sales of 100.00 paid with 200.00 cash (100.00 back), of 437.20 paid
    // with 440.00 cash (2.80 back) and of 20.00 by Yape: 537.20 stayed in
    // the drawer; 640.00 were tendered.
    void cashIsCountedNetOfChange()
    {
        Sql::insert(db(), QStringLiteral("companies"),
                    {{"name", "Bodega Sol SAC"}, {"trade_name", "Bodega Sol"}, {"number", "20123456789"},
                     {"created_at", "2024-01-01T00:00:00.000"}, {"updated_at", "2024-01-01T00:00:00.000"}});
        // The store may seed the payment methods; these two must be there.
        Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO payment_method_types (id, description) VALUES "
                                          "('01', 'Efectivo'), ('14', 'Yape')"));
        CashLocalDataSource cashes;
        Cash session;
        session.userId = 7;
        session.dateOpening = *DateTime::local(2024, 5, 1, 8, 0);
        session.beginningBalance = 50.0;
        session.state = true;
        session.referenceNumber = QStringLiteral("CJ-1");
        const qint64 cashId = cashes.insertItem(session);
        const qint64 a = sale(1, 100.0), b = sale(2, 437.20), c = sale(3, 20.0);
        pay(a, QStringLiteral("01"), 200.0, 100.0);
        pay(b, QStringLiteral("01"), 440.0, 2.80);
        pay(c, QStringLiteral("14"), 20.0, 0.0);
        for (qint64 document : {a, b, c})
            Sql::insert(db(), QStringLiteral("cash_documents"),
                        {{"cash_id", cashId}, {"document_id", document}, {"sync_status", "SYNCED"}});

        const CashReport report = cashes.generateCashReport(cashId);
        QCOMPARE(report.totalCash(), 537.20);

        const QByteArray receipt = CashReportReceipt::generateCashReportTicketData(report);
        QVERIFY(receipt.contains("EFECTIVO:"));
        QCOMPARE(receipt.count("S/ 537.20"), 3); // the method's row, EFECTIVO: and TOTAL:
        QVERIFY(!receipt.contains("S/ 640.00") && !receipt.contains("S/ 540.00"));

        PdfService service;
        const ResponseModel pdf = QCoro::waitFor(service.createCashReportPdf(report));
        QVERIFY2(pdf.success, qPrintable(pdf.message));
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf.message, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(60000) && process.exitCode() == 0);
        const QString text = QString::fromUtf8(process.readAllStandardOutput())
                                 .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
        QCOMPARE(text.count(QStringLiteral("Total efectivo : S/ 537.20")), 2);
        QVERIFY2(text.contains(QStringLiteral("01 Efectivo S/ 537.20")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("640.00")));
    }
};

QTEST_MAIN(TestCashReportFromStore)
#include "test_cash_report_from_store.moc"
