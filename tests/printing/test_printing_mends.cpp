// Behaviours where printing deliberately departs from the plain layout
// rules, checked where the other printing tests leave a gap: the receipt's QR
// stays the document's own even when the printable QR image is cached, and a
// debit note's PDF is never titled as a receipt.

#include "printing/pdf_service.h"
#include "printing/qr_cache_service.h"
#include "printing/receipt_document.h"

#include "core/app_paths.h"
#include "core/json_codec.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

namespace {

QVariantMap printingMendsFixture(const QString &name)
{
    QFile file(QStringLiteral(POS_PRINTING_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return Json::decode(file.readAll()).toMap();
}

struct PrintingMendsRecords {
    Company company;
    Establishment establishment;
    Document document;
};

PrintingMendsRecords printingMendsLoad(const QString &name)
{
    const QVariantMap m = printingMendsFixture(name);
    return {Company::fromMap(m.value(QStringLiteral("company")).toMap()),
            Establishment::fromMap(m.value(QStringLiteral("establishment")).toMap()),
            Document::fromMap(m.value(QStringLiteral("document")).toMap())};
}

// The native QR "store the data" command carrying exactly `data`.
QByteArray qrStoreCommand(const QByteArray &data)
{
    const int length = int(data.size()) + 3;
    return QByteArray("\x1d(k", 3) + char(length & 0xFF) + char((length >> 8) & 0xFF) + QByteArray("1P0") + data;
}

const QByteArray kQrPrintCommand("\x1d(k\x03\x00" "1Q0", 8);
const QByteArray kRasterImageCommand("\x1dv0", 3);

QString printingMendsPdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return text;
}

} // namespace

class TestPrintingMends : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AppPaths::setRoot(m_root.path());
    }

    // Start-up has cached the printable QR image: the receipt still prints
    // the printer's own QR command with the document's text, never that image.
    void receiptQrIgnoresTheCachedImage_data()
    {
        QTest::addColumn<bool>("withHash");
        QTest::addColumn<QByteArray>("qrText");
        QTest::newRow("hash") << true << QByteArray("q7Zr3Kx9+hashOfTheInvoice=");
        QTest::newRow("no hash") << false << QByteArray("https://validar.example.test/validar?doc=F001-123");
    }
    void receiptQrIgnoresTheCachedImage()
    {
        QFETCH(bool, withHash);
        QFETCH(QByteArray, qrText);
        QrCacheService::cacheQrImages();
        QVERIFY(QrCacheService::getPrintQrBytes().has_value());

        PrintingMendsRecords r = printingMendsLoad(QStringLiteral("receipt_invoice.json"));
        if (!withHash)
            r.document.hash.reset();
        ReceiptOptions options;
        options.printLogo = false;
        options.taxValidationUrl = QStringLiteral("https://validar.example.test/");
        options.today = QDate(2024, 3, 15);
        const QByteArray bytes =
            DocumentReceipt::generateDocumentReceiptData(r.company, r.document, r.establishment, std::nullopt, options);

        QVERIFY(bytes.contains(qrStoreCommand(qrText)));
        QCOMPARE(bytes.count(kQrPrintCommand), 1);
        QVERIFY(!bytes.contains(kRasterImageCommand)); // no logo asked, so no image at all
    }

    // A debit note's PDF carries its own title on both layouts, never the
    // receipt's "BOLETA DE VENTA".
    void debitNotePdfIsNotTitledAsAReceipt_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("A4") << QStringLiteral("A4");
        QTest::newRow("ticket") << QStringLiteral("TICKET");
    }
    void debitNotePdfIsNotTitledAsAReceipt()
    {
        QFETCH(QString, format);
        PrintingMendsRecords r = printingMendsLoad(QStringLiteral("pdfdoc_credit_note.json"));
        r.document.documentTypeId = QStringLiteral("08");
        r.document.series = QStringLiteral("FD01");
        PdfService service;
        const ResponseModel result = QCoro::waitFor(
            service.createExampleInvoiceObject(r.company, r.document, r.establishment, format, false));
        QVERIFY2(result.success, qPrintable(result.message));
        const QString path = m_root.filePath(QStringLiteral("debit-%1.pdf").arg(format));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*result.bytes);
        file.close();

        const QString text = printingMendsPdfText(path);
        const QString joined = text.simplified();
        QVERIFY2(text.contains(QStringLiteral("NOTA DE DÉBITO")), qPrintable(text));
        QVERIFY2(joined.contains(QStringLiteral("Representación Impresa de la NOTA DE DÉBITO ELECTRÓNICA")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("BOLETA")), qPrintable(text));
    }
};

QTEST_MAIN(TestPrintingMends)
#include "test_printing_mends.moc"
