// The print jobs of a sales document, a quotation and a cash report sent to
// a network printer that is a loopback listener: the bytes that arrive, and
// the failure when nothing listens.

#include "core/app_paths.h"
#include "core/json_codec.h"
#include "loopback_printer.h"
#include "printing/printer_service.h"
#include "printing/receipt_cash_report.h"
#include "printing/receipt_quotation.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "await_task.h"

#include <QCoroTask>

#include <functional>

using namespace std::chrono_literals;

using TestSupport::failureOf;

namespace {

const QByteArray kInit("\x1b\x40", 2);
const QByteArray kCutTail = QByteArray(5, '\n') + QByteArray("\x1d\x56\x00", 3);

QVariantMap fixture(const QString &name)
{
    QFile f(QStringLiteral(POS_PRINTING_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return Json::decode(f.readAll()).toMap();
}

ReceiptOptions plainOptions()
{
    ReceiptOptions o;
    o.printLogo = false;
    o.taxValidationUrl = QStringLiteral("https://validar.example.test");
    o.today = QDate(2024, 3, 15);
    return o;
}

PrinterTimings fastTimings()
{
    PrinterTimings t;
    t.documentRetryPause = 150ms;
    t.networkSendLimit = 1000ms;
    t.operationLimit = 1000ms;
    t.portCheckLimit = 200ms;
    return t;
}

PrinterDevice networkPrinter()
{
    PrinterDevice d;
    d.name = QStringLiteral("Caja 1");
    d.address = QStringLiteral("127.0.0.1");
    d.type = QStringLiteral("network");
    return d;
}

struct Records
{
    Company company;
    Establishment establishment;
    Document document;
    Quotation quotation;
    CashReport report;
};

Records records()
{
    const QVariantMap inv = fixture(QStringLiteral("receipt_invoice.json"));
    const QVariantMap quo = fixture(QStringLiteral("receipt_quotation.json"));
    Records r;
    r.company = Company::fromMap(inv.value("company").toMap());
    r.establishment = Establishment::fromMap(inv.value("establishment").toMap());
    r.document = Document::fromMap(inv.value("document").toMap());
    r.quotation = Quotation::fromMap(quo.value("quotation").toMap());
    r.report = CashReport::fromMap(fixture(QStringLiteral("receipt_cash_report.json")));
    return r;
}

// One print job of each kind, and the bytes its layout makes on its own.
struct Job
{
    std::function<QCoro::Task<void>(PrinterService &, PrinterDevice &)> print;
    std::function<QByteArray()> expected;
};

Job job(const QString &kind, const Records &r)
{
    if (kind == QLatin1String("document"))
        return {[r](PrinterService &s, PrinterDevice &d) {
                    return s.printDocument(r.company, r.document, r.establishment, std::nullopt, d);
                },
                [r] {
                    return DocumentReceipt::generateDocumentReceiptData(r.company, r.document, r.establishment,
                                                                        std::nullopt, plainOptions());
                }};
    if (kind == QLatin1String("quotation"))
        return {[r](PrinterService &s, PrinterDevice &d) {
                    return s.printQuotation(r.company, r.establishment, std::nullopt, d, r.quotation);
                },
                [r] {
                    return QuotationReceipt::generateQuotationReceiptData(r.company, r.quotation, r.establishment,
                                                                          std::nullopt, plainOptions());
                }};
    return {[r](PrinterService &s, PrinterDevice &d) { return s.printCashReportQuick(d, r.report); },
            [r] { return CashReportReceipt::generateCashReportTicketData(r.report); }};
}

} // namespace

class TestPrintJobs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        AppPaths::setRoot(m_dir.path());
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sales document") << QStringLiteral("document");
        QTest::newRow("quotation") << QStringLiteral("quotation");
        QTest::newRow("cash report") << QStringLiteral("cash");
    }

    void printsWholeJobInOneConnection_data() { kinds_data(); }
    void printsWholeJobInOneConnection()
    {
        QFETCH(QString, kind);
        const Records r = records();
        const Job j = job(kind, r);
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        PrinterService service;
        service.setReceiptOptionsSource(plainOptions);
        service.setTimings(fastTimings());
        service.setNetworkPort(printer.port());
        PrinterDevice device = networkPrinter();

        const QString failure = failureOf(j.print(service, device));
        QVERIFY2(failure.isNull(), qPrintable(failure));
        QTRY_COMPARE(printer.closedCount(), 1);
        QCOMPARE(printer.jobs.size(), 1);
        const QByteArray &bytes = printer.jobs.first();

        QVERIFY(bytes.endsWith(kCutTail));
        QCOMPARE(bytes, j.expected());
    }

    // A report with more than 15 documents prints only the first 15 rows.
    void cashReportListsFirstFifteen()
    {
        Records r = records();
        QVERIFY(!r.report.documents.isEmpty());
        const DocumentSummary sample = r.report.documents.first();
        r.report.documents.clear();
        for (int i = 1; i <= 17; ++i) {
            DocumentSummary d = sample;
            d.series = QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'));
            r.report.documents << d;
        }
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        PrinterService service;
        service.setReceiptOptionsSource(plainOptions);
        service.setTimings(fastTimings());
        service.setNetworkPort(printer.port());
        PrinterDevice device = networkPrinter();
        const QString failure = failureOf(service.printCashReportQuick(device, r.report));
        QVERIFY2(failure.isNull(), qPrintable(failure));
        QTRY_COMPARE(printer.closedCount(), 1);
        const QByteArray bytes = printer.jobs.first();
        QVERIFY(bytes.contains("B015"));
        QVERIFY(!bytes.contains("B016"));
        QVERIFY(!bytes.contains("B017"));
    }

    // Nothing listens: both attempts fail and the job raises the transport's
    // failure instead of completing.
    void refusedConnectionFails_data() { kinds_data(); }
    void refusedConnectionFails()
    {
        QFETCH(QString, kind);
        const Records r = records();
        const Job j = job(kind, r);
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        PrinterService service;
        service.setReceiptOptionsSource(plainOptions);
        service.setTimings(fastTimings());
        service.setNetworkPort(port);
        PrinterDevice device = networkPrinter();
        const QString failure = failureOf(j.print(service, device));
        QVERIFY2(failure.startsWith(QStringLiteral("Error en sendToPrinter: ")), qPrintable(failure));
        QVERIFY(failure.size() > QStringLiteral("Error en sendToPrinter: ").size());
    }

    // A printer that takes the connection but never reads: the job fails
    // once the printer has taken nothing for the send limit, instead of
    // waiting for ever or counting bytes parked in the system's buffers as
    // printed. The job is small (1 MiB) next to what a machine with large
    // socket buffers takes without a reader; the overall operation limit is
    // far away, so the failure is the send limit's.
    void stalledPrinterFails()
    {
        StalledPrinter stalled;
        QVERIFY(stalled.listen());
        PrinterService service;
        PrinterTimings timings = fastTimings();
        timings.networkSendLimit = 300ms;
        timings.operationLimit = 120s;
        timings.documentRetryPause = 20ms;
        service.setTimings(timings);
        service.setNetworkPort(stalled.port());
        PrinterDevice device = networkPrinter();
        const QByteArray job(1024 * 1024, 'x');
        const QString failure = failureOf(service.sendToPrinterWithRetry(device, job));
        QCOMPARE(failure, QStringLiteral("Error en sendToPrinter: Tiempo de envío agotado con 127.0.0.1"));
    }

    // A job many times larger than any send buffer reaches a printer that
    // reads: progress, not the size of the job, decides.
    void largeJobReachesAReadingPrinter()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        PrinterService service;
        PrinterTimings timings = fastTimings();
        timings.operationLimit = 120s;
        timings.networkSendLimit = 30s; // arrival is the point here, not the limit
        service.setTimings(timings);
        service.setNetworkPort(printer.port());
        PrinterDevice device = networkPrinter();
        QByteArray job(8 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < job.size(); ++i)
            job[i] = char(i * 7 % 251);
        const QString failure = failureOf(service.sendToPrinter(device, job));
        QVERIFY2(failure.isNull(), qPrintable(failure));
        QTRY_COMPARE(printer.closedCount(), 1);
        QCOMPARE(printer.jobs.size(), 1);
        QVERIFY(printer.jobs.first() == job);
    }

    // The printer comes up during the pause between the two attempts: the
    // second attempt prints the whole job once.
    void secondAttemptPrints_data() { kinds_data(); }
    void secondAttemptPrints()
    {
        QFETCH(QString, kind);
        const Records r = records();
        const Job j = job(kind, r);
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        LoopbackPrinter printer;
        bool listening = false;
        QTimer::singleShot(50ms, &printer, [&] { listening = printer.listen(port); });
        PrinterService service;
        service.setReceiptOptionsSource(plainOptions);
        service.setTimings(fastTimings());
        service.setNetworkPort(port);
        PrinterDevice device = networkPrinter();
        const QString failure = failureOf(j.print(service, device));
        QVERIFY(listening);
        QVERIFY2(failure.isNull(), qPrintable(failure));
        QTRY_COMPARE(printer.closedCount(), 1);
        QCOMPARE(printer.jobs.size(), 1);
        QCOMPARE(printer.jobs.first(), j.expected());
    }
};

QTEST_MAIN(TestPrintJobs)
#include "test_print_jobs.moc"
