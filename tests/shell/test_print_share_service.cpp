// The printing-and-sharing steps the documents, quotations and cash screens
// share: the saved printer reached over a loopback socket and the receipt
// bytes it gets, the cash report written as a real PDF and handed to the
// share layer, and the names and texts those files carry.

#include "shell/print_share_service.h"

#include "await_task.h"
#include "loopback_printer.h"
#include "print_route_support.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"
#include "shell/file_sharer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::failureOf;

namespace {

QVariantMap fixture(const QString &name)
{
    QFile f(QStringLiteral(POS_PRINTING_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return Json::decode(f.readAll()).toMap();
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPrintShareService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<PrinterService> m_printers;

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
        Preferences::instance()->clear();
        m_printers = std::make_shared<PrinterService>();
        m_printers->setTimings(PrintRouteSupport::shortTimings());
        Container::putPermanent<PrinterService>(m_printers);
    }

    void cleanup()
    {
        Container::remove<PrinterService>(QString(), true);
        m_printers.reset();
        Preferences::instance()->clear();
        AppPaths::resetRoot();
        m_root.reset();
    }

    // The saved printer is reached and gets the whole receipt in one
    // connection; a printer that does not answer fails with the caller's
    // text and receives nothing; without a saved printer there is none.
    void printsOnTheSavedPrinter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("cash report") << "cash" << true << true << QString() << QByteArray("REPORTE DE CAJA");
        QTest::newRow("quotation") << "quotation" << true << true << QString() << QByteArray("COT1 - 00000057");
        QTest::newRow("printer silent") << "cash" << true << false << "No se pudo conectar a la impresora Caja 1"
                                        << QByteArray();
        QTest::newRow("none saved") << "cash" << false << true << QString() << QByteArray();
    }

    void printsOnTheSavedPrinter()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        QFETCH(bool, listening);
        QFETCH(QString, failure);
        QFETCH(QByteArray, printed);

        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        const quint16 port = printer.port();
        if (!listening)
            printer.server.close();
        m_printers->setNetworkPort(port);
        if (saved)
            PrintRouteSupport::usePrinter(QStringLiteral("Caja 1"), QStringLiteral("127.0.0.1"));
        Preferences::instance()->setBool(QString::fromLatin1(PrinterService::printLogoEnabledKey), false);

        std::optional<PrinterDevice> device = PrintShareService::savedPrinter();
        QCOMPARE(device.has_value(), saved);
        if (!saved)
            return;
        QCOMPARE(device->name, QStringLiteral("Caja 1"));

        auto job = [&]() -> QCoro::Task<void> {
            co_await PrintShareService::reach(*device, QStringLiteral("No se pudo conectar a la impresora ")
                                                           + device->name);
            if (kind == QLatin1String("cash")) {
                co_await PrintShareService::printCashReport(
                    *device, CashReport::fromMap(fixture(QStringLiteral("receipt_cash_report.json"))));
            } else {
                const QVariantMap invoice = fixture(QStringLiteral("receipt_invoice.json"));
                const Company company = Company::fromMap(invoice.value("company").toMap());
                const std::optional<QByteArray> logo = co_await PrintShareService::receiptLogo(company, true);
                if (logo)
                    throw AppException(QStringLiteral("logo off in the settings, yet loaded"));
                co_await PrintShareService::printQuotation(
                    *device, company, Establishment::fromMap(invoice.value("establishment").toMap()),
                    Quotation::fromMap(fixture(QStringLiteral("receipt_quotation.json")).value("quotation").toMap()),
                    logo);
            }
        };
        QCOMPARE(failureOf(job()), failure);
        if (!failure.isNull()) {
            QCOMPARE(printer.connections(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(printer.closedCount() >= 1, 30000);
        const QByteArray bytes = printer.received();
        QVERIFY2(bytes.contains(printed), bytes.toHex().left(2000).constData());
    }

    // The cash report lands in the cash reports' folder, under its own name,
    // as a PDF with the report's text; it is opened and shared (its platform path and the
    // message) through the layers set on the service.
    void cashReportPdfIsWrittenOpenedAndShared()
    {
        const CashReport report = CashReport::fromMap(fixture(QStringLiteral("pdfother_cash_report.json")));
        Cash cash;
        cash.id = 4;
        cash.user = QStringLiteral("Ana");
        cash.referenceNumber = QStringLiteral("CJ-001");
        const QString name = PrintShareService::cashReportFileName(cash, *DateTime::local(2026, 3, 10, 18, 45, 0));
        const QString path = QCoro::waitFor(PrintShareService::saveCashReportPdf(report, name));
        QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(PdfStorage::cashReportsFolder()).absolutePath());
        QCOMPARE(QFileInfo(path).fileName(), name);
        const QString text = pdfText(path);
        QVERIFY2(text.contains(QStringLiteral("Reporte Punto de Venta")), qPrintable(text.left(600)));
        PrintShareService::checkWritten(path);

        auto opener = std::make_shared<FileOpenerDouble>();
        auto sharer = std::make_shared<FileSharerDouble>();
        PrintShareService service;
        service.setFileOpener(opener);
        service.setFileSharer(sharer);
        QVERIFY(service.open(path));
        QCOMPARE(opener->opened, QStringList{path});
        QVERIFY(service.share(path, QStringLiteral("Buenas noches, le adjuntamos el reporte")));
        QCOMPARE(sharer->shared.size(), 1);
        QCOMPARE(sharer->shared.first().first, PdfStorage::nativePath(path));
        QCOMPARE(sharer->shared.first().second, QStringLiteral("Buenas noches, le adjuntamos el reporte"));
        sharer->answer = false;
        QVERIFY(!service.share(path, QString()));
    }

    // A file that is missing or empty is never handed on.
    void onlyWrittenFilesPass_data()
    {
        QTest::addColumn<QString>("content"); // null: no file
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing") << QString() << "El archivo no se creó correctamente: ";
        QTest::newRow("empty") << "" << "El archivo está vacío";
        QTest::newRow("written") << "%PDF-1.4" << QString();
    }

    void onlyWrittenFilesPass()
    {
        QFETCH(QString, content);
        QFETCH(QString, failure);
        const QString path = QDir(m_root->path()).filePath(QStringLiteral("B001-1.pdf"));
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        QString error;
        try {
            PrintShareService::checkWritten(path);
        } catch (const AppException &e) {
            error = e.message();
        }
        if (failure.isNull())
            QVERIFY2(error.isNull(), qPrintable(error));
        else
            QVERIFY2(error.startsWith(failure), qPrintable(error));
    }

    void cashReportFileNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QVariant>("reference");
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QString>("expected");
        const QString time = QStringLiteral("2026-01-05T09_05_00.000.pdf");
        QTest::newRow("accents") << "José Ñique" << QVariant("C-1") << QVariant(4)
                                 << "Reporte_Caja_Jos_ _ique_C-1_" + time;
        QTest::newRow("empty reference") << "Ana" << QVariant("") << QVariant(4) << "Reporte_Caja_Ana__" + time;
        QTest::newRow("no reference: the id") << "Ana" << QVariant() << QVariant(4) << "Reporte_Caja_Ana_4_" + time;
        QTest::newRow("nothing known") << "" << QVariant() << QVariant() << "Reporte_Caja___" + time;
        QTest::newRow("separators") << "a/b\\c" << QVariant("../x\ty") << QVariant(4)
                                    << "Reporte_Caja_a_b_c_.._x_y_" + time;
    }

    void cashReportFileNames()
    {
        QFETCH(QString, user);
        QFETCH(QVariant, reference);
        QFETCH(QVariant, id);
        QFETCH(QString, expected);
        Cash cash;
        cash.user = user;
        if (reference.isValid())
            cash.referenceNumber = reference.toString();
        if (id.isValid())
            cash.id = id.toLongLong();
        QCOMPARE(PrintShareService::cashReportFileName(cash, *DateTime::local(2026, 1, 5, 9, 5, 0)), expected);
    }

    void quotationFileNames_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ticket") << qint64(5) << "COT" << "12" << "ticket" << "COT-12-ticket.pdf";
        QTest::newRow("a4") << qint64(5) << "COT" << "12" << "a4" << "COT-12.pdf";
        QTest::newRow("neither: the id") << qint64(5) << "" << "" << "a4" << "cotizacion_5.pdf";
        QTest::newRow("no number") << qint64(6) << "COT" << "" << "ticket" << "cotizacion_6-ticket.pdf";
        QTest::newRow("no prefix") << qint64(7) << "" << "12" << "a4" << "cotizacion_7.pdf";
    }

    void quotationFileNames()
    {
        QFETCH(qint64, id);
        QFETCH(QString, prefix);
        QFETCH(QString, number);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(PrintShareService::quotationFileName(id, prefix, number, format), expected);
    }

    void greetings_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("04:59") << QTime(4, 59) << "Buenas noches";
        QTest::newRow("05:00") << QTime(5, 0) << "Buenos días";
        QTest::newRow("11:59") << QTime(11, 59) << "Buenos días";
        QTest::newRow("12:00") << QTime(12, 0) << "Buenas tardes";
        QTest::newRow("17:59") << QTime(17, 59) << "Buenas tardes";
        QTest::newRow("18:00") << QTime(18, 0) << "Buenas noches";
    }

    void greetings()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(PrintShareService::greeting(QDateTime(QDate(2026, 1, 5), time)), expected);
    }
};

QTEST_MAIN(TestPrintShareService)
#include "test_print_share_service.moc"
