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

// The helpers write rows straight into the tables, so a test controls exactly what
// CashLocalDataSource finds. The resulting report then goes to the receipt and the PDF, whose
// texts are compared with amounts worked out by hand.
class TestCashReportFromStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Asked for anew on each use, since cleanup deletes the database and a kept connection would
    // belong to the previous test.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }

    // Returns the new row's id, which link and pay need. The defaults describe a sale in soles in
    // state 01; a dollar sale has to bring its own rate, otherwise an empty variant is stored.
    qint64 sale(qint64 number, double total, const QString &state = QStringLiteral("01"),
                const QString &currency = QStringLiteral("PEN"), const QVariant &rate = {})
    {
        return Sql::insert(db(), QStringLiteral("documents"),
                           {{"user_id", 7}, {"establishment_id", 1}, {"state_type_id", state},
                            {"document_type_id", "03"}, {"series", "B001"}, {"number", number},
                            {"date_of_issue", "2024-05-01T10:00:00.000"}, {"customer_id", 1}, {"customer", "Ana"},
                            {"currency_type_id", currency}, {"exchange_rate_sale", rate},
                            {"payment_method_type_id", 1}, {"total", total}});
    }
    void company()
    {
        Sql::insert(db(), QStringLiteral("companies"),
                    {{"name", "Bodega Sol SAC"}, {"trade_name", "Bodega Sol"}, {"number", "20123456789"},
                     {"created_at", "2024-01-01T00:00:00.000"}, {"updated_at", "2024-01-01T00:00:00.000"}});
    }
    qint64 openSession(CashLocalDataSource &cashes)
    {
        Cash session;
        session.userId = 7;
        session.dateOpening = *DateTime::local(2024, 5, 1, 8, 0);
        // The opening balance must stay out of the cash total: the first test expects 537.20, not
        // 587.20.
        session.beginningBalance = 50.0;
        session.state = true;
        session.referenceNumber = QStringLiteral("CJ-1");
        return cashes.insertItem(session);
    }
    // Payments name a document and not a session, so these rows are the tie between a session and
    // its sales.
    void link(qint64 cashId, const QList<qint64> &documents)
    {
        for (qint64 document : documents)
            Sql::insert(db(), QStringLiteral("cash_documents"),
                        {{"cash_id", cashId}, {"document_id", document}, {"sync_status", "SYNCED"}});
    }
    // Returns the text of the printed PDF, or a marker in angle brackets when a step fails, so
    // that the caller's comparison fails and can show the reason. It needs the pdftotext program
    // on the path.
    QString pdfText(const CashReport &report)
    {
        PdfService service;
        // Blocks until the coroutine is done, which also keeps the local service alive for it. On
        // success the message holds the path of the PDF, otherwise the reason.
        const ResponseModel pdf = QCoro::waitFor(service.createCashReportPdf(report));
        if (!pdf.success)
            return QStringLiteral("<no PDF: %1>").arg(pdf.message);
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf.message, QStringLiteral("-")});
        // A program that could not be started also ends here, because waitForFinished then returns
        // false.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QStringLiteral("<pdftotext failed>");
        // The layout mode pads columns with blanks, so runs of them shrink to one and the expected
        // rows do not depend on column widths. Line breaks stay, as some checks rely on them.
        return QString::fromUtf8(process.readAllStandardOutput())
            .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    }
    // The payment is what was handed over and the change what went back: 440.00 and 2.80 leave
    // 437.20.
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
        // Set before the test first asks for the database, so that paths taken from the root lie
        // in this test's own directory.
        AppPaths::setRoot(m_dir->path());
    }
    // The order matters: the database is deleted while the root still points to its directory, and
    // the directory is removed last, when m_dir is released.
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
        company();
        // The store may seed the payment methods; these two must be there.
        Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO payment_method_types (id, description) VALUES "
                                          "('01', 'Efectivo'), ('14', 'Yape')"));
        CashLocalDataSource cashes;
        const qint64 cashId = openSession(cashes);
        const qint64 a = sale(1, 100.0), b = sale(2, 437.20), c = sale(3, 20.0);
        pay(a, QStringLiteral("01"), 200.0, 100.0);
        pay(b, QStringLiteral("01"), 440.0, 2.80);
        // Paid with method 14, so the 20.00 must not reach the cash total.
        pay(c, QStringLiteral("14"), 20.0, 0.0);
        link(cashId, {a, b, c});

        const CashReport report = cashes.generateCashReport(cashId);
        QCOMPARE(report.totalCash(), 537.20);

        const QByteArray receipt = CashReportReceipt::generateCashReportTicketData(report);
        QVERIFY(receipt.contains("EFECTIVO:"));
        QCOMPARE(receipt.count("S/ 537.20"), 3); // the method's row, EFECTIVO: and TOTAL:
        // 640.00 would be the cash without any change taken off, 540.00 the cash with only the
        // first sale's 100.00 taken off.
        QVERIFY(!receipt.contains("S/ 640.00") && !receipt.contains("S/ 540.00"));

        const QString text = pdfText(report);
        QCOMPARE(text.count(QStringLiteral("Total efectivo : S/ 537.20")), 2);
        QVERIFY2(text.contains(QStringLiteral("01 Efectivo S/ 537.20")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("640.00")));
    }

    // A sale in soles, one in dollars and an annulled one, and one in a state
    // the catalogue does not describe: all listed and counted, the session's
    // sales S/ 6.80 + US$ 10.00 x 3.75; each amount in its currency, the two
    // the sales leave out marked with their state.
    void documentListAgreesWithItsTotals()
    {
        company();
        Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO state_types (id, description) VALUES "
                                          "('01', 'Registrado'), ('05', 'Aceptado'), ('11', 'Anulado')"));
        // Removes a description the store may bring along, so that state 13 is certain to be
        // unknown to the catalogue.
        Sql::exec(db(), QStringLiteral("DELETE FROM state_types WHERE id = '13'"));
        CashLocalDataSource cashes;
        const qint64 cashId = openSession(cashes);
        // A braced list is evaluated from left to right, so the sales are inserted in the order of
        // their numbers; the indexes used below count on it.
        link(cashId, {sale(1, 6.80, QStringLiteral("05")), sale(2, 10.0, QStringLiteral("01"), QStringLiteral("USD"), 3.75),
                      sale(3, 9.50, QStringLiteral("11")), sale(4, 4.20, QStringLiteral("13"))});

        const CashReport report = cashes.generateCashReport(cashId);
        // 6.80 plus 10.00 x 3.75 = 37.50 makes 44.30; the 9.50 and the 4.20 are listed but not
        // added.
        QCOMPARE(report.totalSales(), 44.30);
        // A failed comparison leaves the test here, before the loop could index past the end.
        QCOMPARE(report.documents.size(), 4);
        const QStringList amounts{"S/ 6.80", "US$ 10.00", "S/ 9.50", "S/ 4.20"};
        // A counted sale has no mark. Otherwise the mark is the description in capitals, or the
        // bare state id when there is none, as for 13.
        const QStringList marks{"", "", "ANULADO", "13"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(report.documents[i].amountText(), amounts[i]);
            QCOMPARE(report.documents[i].stateMark(), marks[i]);
        }
        // The served form carries the state and the currency to a till.
        const QVariantMap served = report.documents[2].toMap();
        QCOMPARE(served.value("state_type_id").toString(), QStringLiteral("11"));
        QCOMPARE(served.value("state_type_description").toString(), QStringLiteral("Anulado"));
        QCOMPARE(report.documents[1].toMap().value("currency").toString(), QStringLiteral("USD"));

        const QByteArray receipt = CashReportReceipt::generateCashReportTicketData(report);
        for (const char *expected : {"TOTAL VENTAS:", "S/ 44.30", "S/ 6.80", "US$ 10.00", "S/ 9.50", "ANULADO", "S/ 4.20"})
            QVERIFY2(receipt.contains(expected), expected);
        // "S/ 10.00" would be the dollar amount printed as soles, and "Registrado" a state shown
        // on a sale that counts.
        QVERIFY(!receipt.contains("S/ 10.00") && !receipt.contains("Registrado"));

        const QString text = pdfText(report);
        // The line break after an amount proves that nothing follows it in the row, so no state
        // mark stands beside a counted sale.
        for (const char *expected : {"RESUMEN DE DOCUMENTOS (4)", "• Total de documentos: 4", "• Monto total: S/ 44.30",
                                     "Ana S/ 6.80\n", "Ana US$ 10.00\n",
                                     // a cell of two lines reads as one line above its row and one below
                                     "S/ 9.50\n 3 NOTA DE VENTA B001-3 05/01 Ana\n ANULADO\n",
                                     "S/ 4.20\n 4 NOTA DE VENTA B001-4 05/01 Ana\n 13\n"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n---\n" + text));
        QVERIFY(!text.contains(QStringLiteral("S/ 10.00")));
    }
};

// Unlike the guiless form, this creates a GUI application object when the GUI module is linked;
// waiting for the PDF coroutine needs an application for its event loop.
QTEST_MAIN(TestCashReportFromStore)
#include "test_cash_report_from_store.moc"
