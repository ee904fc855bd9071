// The kept ticket PDFs (safe names inside the documents folder, rebuilt when
// the document changed) and the network printer's port setting, with real
// PDFs read back by pdftotext and a loopback printer.
#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "loopback_printer.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Runs the external pdftotext with "-" as its output file, so the text arrives on standard output.
// simplified() folds the layout's line breaks and runs of spaces into single spaces. A missing
// program, a non-zero exit or more than 60 seconds gives a null string, so a caller's contains()
// check then fails.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// The three records a rendering needs, held by value so that a test can change its document
// without touching another test's.
struct Sample {
    Company company;
    Establishment establishment;
    Document document;
};

// Decodes the fixture afresh at each call. A missing fixture ends the whole run through qFatal,
// because there would be nothing sensible to render.
Sample invoice()
{
    QFile file(QStringLiteral(POS_PRINTING_FIXTURES "/pdfdoc_invoice.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    const QVariantMap map = Json::decode(file.readAll()).toMap();
    return Sample{Company::fromMap(map.value(QStringLiteral("company")).toMap()),
                  Establishment::fromMap(map.value(QStringLiteral("establishment")).toMap()),
                  Document::fromMap(map.value(QStringLiteral("document")).toMap())};
}

// Blocks on the rendering coroutine with QCoro::waitFor, which keeps the event loop running
// meanwhile. A result without bytes becomes an empty array.
QByteArray render(const Sample &sample)
{
    PdfService service;
    const ResponseModel result = QCoro::waitFor(
        service.createExampleInvoiceObject(sample.company, sample.document, sample.establishment, "TICKET", false));
    return result.bytes.value_or(QByteArray());
}

} // namespace

class TestPdfStorage : public QObject
{
    Q_OBJECT

private:
    // A pointer rather than a plain member, so that each test can get a new folder and drop the
    // old one; destroying a QTemporaryDir deletes its contents.
    std::unique_ptr<QTemporaryDir> m_root;

private slots:
    // Qt Test calls this before every test function and every data row, so PDFs saved by one test
    // cannot satisfy existing() in another.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
    }

    void cleanup()
    {
        // The root is reset before the folder is deleted, so AppPaths does not go on pointing at a
        // path that has gone.
        AppPaths::resetRoot();
        m_root.reset();
    }

    // The expected names show the cleaning rule: slashes, backslashes, blanks and accented letters
    // vanish, and dots left side by side end as one. "../../etc/passwd" loses its slashes, its
    // four dots become one, and number 3 gives ".etcpasswd-3.pdf". With -4 the joining hyphen is
    // followed by the minus sign, hence "F001--4.pdf".
    void safeNames_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected"); // "" means refused
        QTest::newRow("plain") << "B001" << qint64(25) << "B001-25.pdf";
        QTest::newRow("slashes") << "B0/01" << qint64(7) << "B001-7.pdf";
        QTest::newRow("backslash") << "..\\..\\x" << qint64(1) << ".x-1.pdf";
        QTest::newRow("parent run") << "../../etc/passwd" << qint64(3) << ".etcpasswd-3.pdf";
        QTest::newRow("accents and blanks") << "Ñ 01" << qint64(2) << "01-2.pdf";
        QTest::newRow("negative number") << "F001" << qint64(-4) << "F001--4.pdf";
    }

    void safeNames()
    {
        QFETCH(QString, series);
        QFETCH(qint64, number);
        QFETCH(QString, expected);
        Document document;
        document.series = series;
        document.number = number;
        const auto name = PdfStorage::fileName(document);
        QCOMPARE(name.value_or(QString()), expected);
        const auto path = PdfStorage::pathFor(*name, QStringLiteral("ticket"));
        QVERIFY(path);
        // The cleaned name must sit directly in the kind's folder, neither above it nor in a
        // subfolder.
        QCOMPARE(QFileInfo(*path).absolutePath(), QDir(PdfStorage::folder(QStringLiteral("ticket"))).absolutePath());
    }

    // Unlike a series that is merely cleaned, these inputs keep no usable character, so safeName
    // returns nothing instead of a name made of dots.
    void refusedNames()
    {
        QVERIFY(!PdfStorage::safeName(QStringLiteral("")));
        QVERIFY(!PdfStorage::safeName(QStringLiteral("..")));
        QVERIFY(!PdfStorage::safeName(QStringLiteral("/./")));
        // pathFor takes only names that are already safe, and safe kinds.
        QVERIFY(!PdfStorage::pathFor(QStringLiteral("../x.pdf"), QStringLiteral("ticket")));
        // The kind becomes a folder name, so it is checked as strictly as the file name.
        QVERIFY(!PdfStorage::pathFor(QStringLiteral("x.pdf"), QStringLiteral("../ticket")));
    }

    void savedPdfIsReadBackAndReused()
    {
        Sample sample = invoice();
        // The hostile series goes through the whole save path here: "../B001" with number 25 must
        // end as ".B001-25.pdf".
        sample.document.series = QStringLiteral("../B001");
        sample.document.number = 25;
        // Dated a minute back so that the file about to be written is newer than the document,
        // which is what existing() needs to accept it.
        sample.document.updatedAt = DateTime::now().addSeconds(-60);
        QVERIFY(!PdfStorage::existing(sample.document, QStringLiteral("ticket")));

        const QString path = PdfStorage::save(render(sample), sample.document, QStringLiteral("ticket"));
        QCOMPARE(path, AppPaths::documentsDir() + QStringLiteral("/documents/ticket/.B001-25.pdf"));
        QVERIFY(pdfText(path).contains(QStringLiteral("25")));
        QCOMPARE(PdfStorage::existing(sample.document, QStringLiteral("ticket")).value_or(QString()), path);
        QCOMPARE(PdfStorage::nativePath(path), QDir::toNativeSeparators(path));
        // Nothing was written outside the ticket folder.
        QCOMPARE(QDir(AppPaths::documentsDir() + QStringLiteral("/documents")).entryList(QDir::Files).size(), 0);
    }

    // Uses one stored file throughout and moves only the document's date, then only the file's
    // size, so each refusal has a single cause.
    void changedDocumentIsNotReused()
    {
        Sample sample = invoice();
        sample.document.updatedAt = DateTime::now().addSeconds(-60);
        const QString path = PdfStorage::save(render(sample), sample.document, QStringLiteral("ticket"));
        QVERIFY(PdfStorage::existing(sample.document, QStringLiteral("ticket")));

        // Changed after the file was written: the stored file no longer counts.
        sample.document.updatedAt = DateTime::now().addSeconds(60);
        QVERIFY(!PdfStorage::existing(sample.document, QStringLiteral("ticket")));

        // An empty file never counts.
        sample.document.updatedAt = DateTime::now().addSeconds(-60);
        QFile file(path);
        // Opening with Truncate and closing at once leaves a zero-length file. The document is
        // dated in the past again, so only the missing content can make existing() refuse it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.close();
        QVERIFY(!PdfStorage::existing(sample.document, QStringLiteral("ticket")));
    }

    void saveFailureSaysWhy()
    {
        Sample sample = invoice();
        // A file where the kind folder should be.
        QDir().mkpath(AppPaths::documentsDir() + QStringLiteral("/documents"));
        // With a plain file holding the name "ticket", the folder of that name cannot be created,
        // whatever rights the test's user has.
        QFile blocker(AppPaths::documentsDir() + QStringLiteral("/documents/ticket"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            PdfStorage::save("%PDF", sample.document, QStringLiteral("ticket"));
            QFAIL("no exception");
        } catch (const AppException &error) {
            // Only the fixed prefix is compared, since the reason after it can differ between
            // systems.
            QVERIFY2(error.message().startsWith(QStringLiteral("No se pudo guardar el PDF: ")),
                     qPrintable(error.message()));
        }
    }

    // The printer port comes from the installation settings at each job,
    // 9100 unless set.
    void printerPortSetting()
    {
        auto settings = InstallationSettings::instance();
        QCOMPARE(settings->printerPort(), 9100);
        // 70000 is above 65535, the highest TCP port, so the setter returns false and the earlier
        // value of 9100 stays.
        QVERIFY(!settings->setPrinterPort(70000));
        QCOMPARE(settings->printerPort(), 9100);

        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        QVERIFY(settings->setPrinterPort(printer.port()));
        // A second object built on the same file must read the new port, which proves it was
        // written to disk and not just kept in memory.
        QVERIFY(InstallationSettings(settings->filePath()).printerPort() == printer.port());

        PrinterService service;
        // No setNetworkPort call comes first, so this port can only come from the settings.
        QCOMPARE(service.networkPort(), printer.port());
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("127.0.0.1"), QStringLiteral("network"));
        QVERIFY(QCoro::waitFor(service.checkConnection(device)));
        // The length is given explicitly: ESC, "@" and the four letters of "hola" make 6 bytes.
        QCoro::waitFor(service.sendToPrinter(device, QByteArray("\x1b@hola", 6)));
        QTRY_VERIFY(printer.received().contains("hola"));

        // Passing nullopt clears the setting. The same service object then reports 9100, so it
        // does not hold on to the port it used for the job above.
        QVERIFY(settings->setPrinterPort(std::nullopt));
        QCOMPARE(service.networkPort(), quint16(9100));
    }
};

QTEST_MAIN(TestPdfStorage)
#include "test_pdf_storage.moc"
