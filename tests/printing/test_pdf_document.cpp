// The sales-document PDF read back as a user would see it: page size and
// count with pdfinfo, texts with pdftotext -layout, the QR with ZXing from
// the page rendered by pdftoppm.

#include "printing/pdf_service.h"

#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "media/global_logo_cache.h"
#include "media/image_preparation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <ZXing/ReadBarcode.h>

#include <memory>

namespace {

// Returns the standard output, or an empty string with a warning in the test log when the program
// fails. The exit status is checked besides the code because the code means nothing after a crash.
QString pdfDocumentRun(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << args << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Gives the raw map, so one JSON file can hold several models. The fixture folder is a string
// macro joined to the "/" at compile time.
QVariantMap readFixture(const QString &name)
{
    QFile file(QStringLiteral(POS_PRINTING_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return Json::decode(file.readAll()).toMap();
}

// The three models a sales document is rendered from, held by value so that a test can change its
// copy.
struct Fixture {
    Company company;
    Establishment establishment;
    Document document;
};

// Splits one fixture file into its three parts, each decoded by the model's own fromMap().
Fixture load(const QString &name)
{
    const QVariantMap map = readFixture(name);
    return Fixture{Company::fromMap(map.value(QStringLiteral("company")).toMap()),
                   Establishment::fromMap(map.value(QStringLiteral("establishment")).toMap()),
                   Document::fromMap(map.value(QStringLiteral("document")).toMap())};
}

// Blanks collapsed, so table rows read as "LABEL VALUE".
QString squeeze(const QString &text)
{
    // Line ends survive, so a label and its value only match when they were printed on the same
    // line.
    QString out = text;
    out.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return out;
}

// All whitespace, line ends included, collapsed: for texts the narrow
// ticket wraps.
QString flat(const QString &text)
{
    // simplified() also trims both ends, and it joins neighbouring lines, so it cannot tell which
    // line a text was on.
    return text.simplified();
}

} // namespace

// A test loads a fixture, adapts it and calls render(). A saved document is read from the path in
// the result; otherwise writePdf() first puts the returned bytes in the work folder, because the
// command-line tools need a file. text() and pageSize() check the layout, while readQr() goes
// through a rendered image and so proves that the code can really be scanned.
class TestPdfDocument : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    // Folder inside the temporary root for the PDFs and page images the tests write themselves,
    // apart from what the service saves.
    QString m_work;

    // The static counter gives each call a new path, so one test can hold several PDFs without
    // overwriting an earlier one.
    QString writePdf(const QByteArray &bytes)
    {
        static int n = 0;
        const QString path = m_work + QStringLiteral("/doc%1.pdf").arg(++n);
        // The file is closed when this local goes out of scope on return, so the bytes are flushed
        // before an external tool opens the path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QString info(const QString &pdf) { return pdfDocumentRun(QStringLiteral("pdfinfo"), {pdf}); }
    // The final "-" sends the text to standard output instead of a file beside the PDF.
    QString text(const QString &pdf) { return pdfDocumentRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }
    // Runs pdfinfo afresh on each call. Output without a count gives -1, which neither an exact
    // nor a "more than one" check accepts.
    int pages(const QString &pdf)
    {
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(pdf));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString pageSize(const QString &pdf)
    {
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]*)")).match(info(pdf));
        return m.captured(1).trimmed();
    }
    // Renders one page at 150 dpi; pages count from 1.
    QImage renderPage(const QString &pdf, int page = 1)
    {
        const QString prefix = m_work + QStringLiteral("/page");
        // With -singlefile the tool adds no page number, so the image is always page.png. The next
        // call overwrites it, which is harmless because QImage has already loaded the pixels.
        pdfDocumentRun(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
        return QImage(prefix + QStringLiteral(".png"));
    }
    // Returns the decoded text, or a marker starting with "<" when the page could not be rendered
    // or holds no readable code. Callers can tell the two apart in a failure message and skip both
    // by that first character.
    QString readQr(const QString &pdf, int page = 1)
    {
        const QImage grey = renderPage(pdf, page).convertToFormat(QImage::Format_Grayscale8);
        if (grey.isNull())
            return QStringLiteral("<no page>");
        // The view only points at the pixels, so the image must stay alive until decoding is done.
        // The row stride is passed because QImage pads its rows and the width alone would skew the
        // picture.
        ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
        const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        return result.isValid() ? QString::fromStdString(result.text()) : QStringLiteral("<no qr>");
    }
    // With save set, the result's message is the full path of the written file; without it, the
    // message is the bare file name and only the bytes are returned.
    ResponseModel render(const Fixture &f, const QString &format, bool save)
    {
        PdfService service;
        return QCoro::waitFor(service.createExampleInvoiceObject(f.company, f.document, f.establishment, format, save));
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
        m_work = m_root->path() + QStringLiteral("/work");
        QDir().mkpath(m_work);
        // Set again before each test, since one of them clears it. A document's own hash still
        // takes precedence over this address in the QR.
        InstallationSettings::instance()->setTaxValidationUrl(QStringLiteral("https://valida.example.test/"));
    }
    void cleanup()
    {
        // The global root is put back first, so it never points at a deleted folder.
        AppPaths::resetRoot();
        m_root.reset();
    }

    // The fixture invoice on A4, saved: path, file, page, texts, order, QR.
    void invoiceA4()
    {
        const Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        const ResponseModel r = render(f, QStringLiteral("A4"), true);
        QVERIFY2(r.success, qPrintable(r.message));
        // Type 01, series F001 and number 123 appear in the name. The number is not padded here,
        // while the page prints it with eight digits.
        QCOMPARE(QFileInfo(r.message).fileName(), QStringLiteral("0-01-F001-123.pdf"));
        // Canonical paths are compared because a temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(QFileInfo(r.message).canonicalPath(), QFileInfo(AppPaths::documentsDir()).canonicalFilePath());
        QVERIFY(r.bytes.has_value());
        QFile saved(r.message);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), *r.bytes);

        const QString pdf = r.message;
        // The PDF writer keeps whole points: A4 is 595 x 842.
        QVERIFY2(pageSize(pdf).startsWith(QStringLiteral("595 x 842 pts (A4)")), qPrintable(pageSize(pdf)));
        QCOMPARE(pages(pdf), 1);
        const QString t = squeeze(text(pdf));
        // The amounts agree with each other: lines of 90 and 28 make 118, which is 100 taxable
        // plus 18 of IGV, and 120 in cash leaves 2 of change.
        const QStringList expected = {
            QStringLiteral("Comercial Los Andes S.A.C."), QStringLiteral("RUC 20601234567"),
            QStringLiteral("Jr. Unión 456, Iquitos"), QStringLiteral("ventas@andes.example.test"),
            QStringLiteral("Tel: 065-123456"), QStringLiteral("Horario 9 a 18"),
            QStringLiteral("FACTURA"), QStringLiteral("ELECTRÓNICA"), QStringLiteral("F001 - 00000123"),
            QStringLiteral("FECHA DE EMISIÓN 15/03/2024 14:05:09"), QStringLiteral("FECHA DE VENCIMIENTO 14/04/2024"),
            QStringLiteral("TIEMPO DE VALIDEZ 30/03/2024"), QStringLiteral("CLIENTE Compañía Ñandú S.A.C."),
            QStringLiteral("RUC 20123456789"), QStringLiteral("DIRECCIÓN Av. Peña 123, Lima"),
            QStringLiteral("MONEDA SOLES"), QStringLiteral("OBSERVACIÓN Entregar en almacén"),
            QStringLiteral("CANT. UNIDAD DESCRIPCION P.UNI TOTAL"),
            QStringLiteral("3.00 KGM Café molido extra 30.00 90.00"),
            QStringLiteral("1.00 NIU Producto no disponible 28.00 28.00"),
            QStringLiteral("OP.GRAVADA: S/ 100.00"), QStringLiteral("IGV: S/ 18.00"),
            QStringLiteral("TOTAL A PAGAR: S/ 118.00"), QStringLiteral("MÉTODOS DE PAGO:"),
            QStringLiteral("Efectivo S/ 120.00"), QStringLiteral("VUELTO: S/ 2.00"),
            QStringLiteral("Resumen: q7Zr3Kx9+hashOfTheInvoice="),
            QStringLiteral("Representación Impresa de la FACTURA ELECTRÓNICA"), QStringLiteral("SON: 118.00 SOLES"),
            QStringLiteral("BIENES TRANSFERIDOS EN LA AMAZONÍA PARA SER CONSUMIDOS EN LA MISMA"),
        };
        // On a miss the message holds the whole extracted text, which shows whether a line is
        // absent or only laid out differently.
        for (const QString &e : expected)
            QVERIFY2(t.contains(e), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(e, t)));
        // Totals in their order; nothing that is not given; no credentials.
        QVERIFY(t.indexOf(QStringLiteral("OP.GRAVADA:")) < t.indexOf(QStringLiteral("IGV:")));
        QVERIFY(t.indexOf(QStringLiteral("IGV:")) < t.indexOf(QStringLiteral("TOTAL A PAGAR:")));
        // A label whose value is not given must be left out altogether, not printed empty.
        for (const QString &absent : {QStringLiteral("TIEMPO DE ENTREGA"), QStringLiteral("PENDIENTE"),
                                      QStringLiteral("OP.EXONERADAS"), QStringLiteral("SECRET"),
                                      QStringLiteral("CONDICIÓN DE PAGO")})
            QVERIFY2(!t.contains(absent), qPrintable(absent));
        // The document's own QR: its hash.
        QCOMPARE(readQr(pdf), QStringLiteral("q7Zr3Kx9+hashOfTheInvoice="));
    }

    // The same invoice on the ticket page (any format but "A4").
    void invoiceTicket_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("TICKET") << QStringLiteral("TICKET");
        // The format is compared with its case, so "a4" takes the ticket layout.
        QTest::newRow("lower-case a4") << QStringLiteral("a4");
    }
    void invoiceTicket()
    {
        QFETCH(QString, format);
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        // Code 02 must print as "T. Credito".
        f.document.documentPayments[0].paymentMethodTypeId = QStringLiteral("02");
        const ResponseModel r = render(f, format, false);
        QVERIFY2(r.success, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("0-01-F001-123.pdf"));
        // Without saving, the documents folder must not hold the file although the result names
        // it.
        QVERIFY(!QFile::exists(QDir(AppPaths::documentsDir()).filePath(r.message)));
        const QString pdf = writePdf(*r.bytes);
        // The ticket page is 220 points wide, which is why longer texts wrap here and not on A4.
        QVERIFY2(pageSize(pdf).startsWith(QStringLiteral("220 x 700 pts")), qPrintable(pageSize(pdf)));
        QCOMPARE(pages(pdf), 1);
        const QString t = squeeze(text(pdf));
        // The ticket heading has no accent in "ELECTRONICA", unlike the A4 heading, so the two
        // lists of expected texts cannot be shared.
        for (const QString &e : {QStringLiteral("FACTURA ELECTRONICA"), QStringLiteral("F001 - 00000123"),
                                 QStringLiteral("CAN"), QStringLiteral("DESCRIP."), QStringLiteral("T. Credito"),
                                 QStringLiteral("S/ 120.00"), QStringLiteral("TOTAL A PAGAR: S/ 118.00"),
                                 QStringLiteral("SON: 118.00 SOLES"), QStringLiteral("Café molido extra")})
            QVERIFY2(t.contains(e), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(e, t)));
        QVERIFY(!t.contains(QStringLiteral("Horario 9 a 18"))); // not on the ticket
        QCOMPARE(readQr(pdf), QStringLiteral("q7Zr3Kx9+hashOfTheInvoice="));
    }

    // A credit note: its own title (never BOLETA), an empty time of issue,
    // no customer, credit condition, and a QR of the validation address.
    void creditNote()
    {
        // Turns on the contact line. Its label differs by layout: "Teléfono:" on A4 and "Tel:" on
        // the ticket.
        Preferences::instance()->setBool(QStringLiteral("showContactOnPdf"), true);
        Preferences::instance()->setString(QStringLiteral("contactPhone"), QStringLiteral("987654321"));
        const Fixture f = load(QStringLiteral("pdfdoc_credit_note.json"));
        for (const QString &format : {QStringLiteral("A4"), QStringLiteral("TICKET")}) {
            const ResponseModel r = render(f, format, false);
            QVERIFY2(r.success, qPrintable(r.message));
            QCOMPARE(r.message, QStringLiteral("250-07-FC01-7.pdf"));
            const QString pdf = writePdf(*r.bytes);
            const QString t = squeeze(text(pdf));
            // A second form of the text with the line ends removed, so an expected phrase is found
            // even where the narrow page breaks it.
            const QString joined = flat(t);
            const bool a4 = format == QLatin1String("A4");
            QStringList expected = {
                QStringLiteral("NOTA DE CRÉDITO"), QStringLiteral("FC01 - 00000007"),
                // The ticket's narrow label column wraps "FECHA DE EMISIÓN".
                a4 ? QStringLiteral("FECHA DE EMISIÓN 16/03/2024") : QStringLiteral("FECHA DE 16/03/2024"),
                QStringLiteral("CLIENTE Sin Nombre"),
                QStringLiteral("OBSERVACIÓN Anula la factura F001-123"),
                QStringLiteral("CONDICIÓN DE PAGO: Crédito"),
                QStringLiteral("Representación Impresa de la NOTA DE CRÉDITO ELECTRÓNICA"),
                a4 ? QStringLiteral("Teléfono: 987654321") : QStringLiteral("Tel: 987654321"),
            };
            if (a4)
                expected << QStringLiteral("DOC"); // identity label without a customer record
            // Either form is enough: the first proves the texts share a line, the second only that
            // they follow each other.
            for (const QString &e : expected)
                QVERIFY2(t.contains(e) || joined.contains(e),
                         qPrintable(QStringLiteral("%1: missing \"%2\" in:\n%3").arg(format, e, t)));
            QVERIFY2(!t.contains(QStringLiteral("BOLETA")), qPrintable(t));
            QVERIFY(!t.contains(QStringLiteral("BIENES TRANSFERIDOS"))); // only invoices and receipts
            // The address is followed by series and number without padding, FC01-7, not the padded
            // form printed in the heading.
            QCOMPARE(readQr(pdf), QStringLiteral("https://valida.example.test/validar?doc=FC01-7"));
        }
    }

    // Without a validation address a document without a hash carries the
    // tax authority's standard content, on both layouts.
    void qrWithoutValidationAddress_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("A4") << QStringLiteral("A4");
        QTest::newRow("ticket") << QStringLiteral("TICKET");
    }
    void qrWithoutValidationAddress()
    {
        QFETCH(QString, format);
        // Removes the second choice for the QR, as resetting the hash removes the first: the order
        // is hash, validation address, standard content.
        InstallationSettings::instance()->setTaxValidationUrl(QString());
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        f.document.hash.reset();
        const ResponseModel r = render(f, format, false);
        QVERIFY2(r.success, qPrintable(r.message));
        // Fields are joined with "|" and the text also ends with one. The tax of 18.00 stands
        // before the total of 118.00, and the date is year first, unlike the 15/03/2024 printed on
        // the page.
        QCOMPARE(readQr(writePdf(*r.bytes)),
                 QStringLiteral("20601234567|01|F001|123|18.00|118.00|2024-03-15|6|20123456789|"));
    }

    // A discounted line shows its quantity at its price and the discount
    // under it; wide figures keep to one line on the narrow ticket too.
    void discountAndWideFigures_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("A4") << QStringLiteral("A4");
        QTest::newRow("ticket") << QStringLiteral("TICKET");
    }
    void discountAndWideFigures()
    {
        QFETCH(QString, format);
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        // Only the second line is discounted: 6 * 9.90 = 59.40 against a total of 54.00 leaves
        // 5.40. The other two multiply out exactly, 240 * 1.00 and 1250.5 * 10.00.
        f.document.documentItems = {
            DocumentItem::fromMap({{"item_id", 1}, {"quantity", 240.0}, {"unit_price", 1.0}, {"total", 240.0},
                                   {"item", QVariantMap{{"id", 1}, {"description", "Bolsa"}, {"unit_type_id", "NIU"}}}}),
            DocumentItem::fromMap({{"item_id", 2}, {"quantity", 6.0}, {"unit_price", 9.90}, {"total", 54.0},
                                   {"item", QVariantMap{{"id", 2}, {"description", "Galleta"}, {"unit_type_id", "NIU"}}}}),
            DocumentItem::fromMap({{"item_id", 3}, {"quantity", 1250.5}, {"unit_price", 10.0}, {"total", 12505.0},
                                   {"item", QVariantMap{{"id", 3}, {"description", "Arroz"}, {"unit_type_id", "KGM"}}}}),
        };
        // Matches the lines after the discount: 240 + 54 + 12505 = 12799.
        f.document.total = 12799.0;
        const ResponseModel r = render(f, format, false);
        QVERIFY2(r.success, qPrintable(r.message));
        const QString t = squeeze(text(writePdf(*r.bytes)));
        // The discounted line prints 59.40, quantity times price, and not its own total of 54.00;
        // the difference follows as -5.40. Each row must be found on one printed line, so a
        // wrapped figure fails the check.
        for (const QString &line : {QStringLiteral("240.00 NIU Bolsa 1.00 240.00"),
                                    QStringLiteral("6.00 NIU Galleta 9.90 59.40"), QStringLiteral("DSCTO. -5.40"),
                                    QStringLiteral("1250.50 KGM Arroz 10.00 12505.00")})
            QVERIFY2(t.contains(line), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, t)));
        // Lines whose total equals quantity times price must not get a discount row of zero.
        QCOMPARE(t.count(QStringLiteral("DSCTO.")), 1);
    }

    // Sales notes show neither the tax breakdown nor the printed-copy line;
    // a partial payment shows what is pending.
    void salesNote()
    {
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        // Type 80 is what turns the invoice fixture into a sales note; the series alone would not.
        f.document.documentTypeId = QStringLiteral("80");
        f.document.series = QStringLiteral("NV01");
        f.document.total = 100;
        // 60 paid of 100 with no change leaves the 40.00 pending that is checked below, and a
        // change of zero must not print a "VUELTO" line.
        f.document.documentPayments[0].payment = 60;
        f.document.documentPayments[0].change = 0;
        const ResponseModel r = render(f, QStringLiteral("A4"), false);
        QVERIFY2(r.success, qPrintable(r.message));
        const QString t = squeeze(text(writePdf(*r.bytes)));
        QVERIFY(t.contains(QStringLiteral("NOTA DE VENTA")));
        // The sales note spells this word without an accent even on A4, where the invoice has one.
        QVERIFY(t.contains(QStringLiteral("ELECTRONICA")));
        QVERIFY(t.contains(QStringLiteral("PENDIENTE DE PAGO: S/ 40.00")));
        for (const QString &absent : {QStringLiteral("OP.GRAVADA"), QStringLiteral("IGV:"), QStringLiteral("Representación"),
                                      QStringLiteral("VUELTO"), QStringLiteral("BIENES TRANSFERIDOS")})
            QVERIFY2(!t.contains(absent), qPrintable(absent));
    }

    // Lines that do not fit continue on further pages; none is dropped.
    void manyLinesSpanPages_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("A4") << QStringLiteral("A4");
        QTest::newRow("ticket") << QStringLiteral("TICKET");
    }
    void manyLinesSpanPages()
    {
        QFETCH(QString, format);
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        f.document.documentItems.clear();
        // 120 lines are more than one page holds in either layout, including the long ticket.
        for (int i = 1; i <= 120; ++i) {
            DocumentItem line;
            line.itemId = i;
            line.quantity = 1;
            line.unitPrice = i;
            line.total = i;
            Item2 snapshot;
            // Padding to three digits keeps a name from being part of another: "linea 1" would
            // also be found in "linea 10" and spoil the count of one.
            snapshot.description = QStringLiteral("Producto linea %1").arg(i, 3, 10, QLatin1Char('0'));
            line.item = QVariant::fromValue(snapshot);
            f.document.documentItems << line;
        }
        const ResponseModel r = render(f, format, false);
        QVERIFY2(r.success, qPrintable(r.message));
        const QString pdf = writePdf(*r.bytes);
        QVERIFY2(pages(pdf) > 1, qPrintable(info(pdf)));
        const QString t = text(pdf);
        // Exactly one occurrence each: zero would be a line lost at a page break, two a line
        // repeated on the next page.
        for (int i = 1; i <= 120; ++i) {
            const QString d = QStringLiteral("Producto linea %1").arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY2(t.count(d) == 1, qPrintable(d));
        }
        // The lines now add up to 7260, but the printed total is still the document's own 118.00;
        // it is not recomputed from the lines.
        QVERIFY(squeeze(t).contains(QStringLiteral("TOTAL A PAGAR: S/ 118.00")));
        // The QR is whole on one of the later pages.
        QStringList found;
        // Reads the later pages one by one. Pages without a code return a "<" marker and are
        // skipped.
        for (int page = 2; page <= pages(pdf); ++page) {
            const QString qr = readQr(pdf, page);
            if (!qr.startsWith(QLatin1Char('<')))
                found << qr;
        }
        // A list with exactly one entry means the code was neither cut by a page break nor
        // repeated on another page.
        QCOMPARE(found, QStringList{QStringLiteral("q7Zr3Kx9+hashOfTheInvoice=")});
    }

    void refusalsAndFileNames()
    {
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        // No lines: refused, nothing written.
        Fixture empty = f;
        // Works on a copy, so the fixture with its lines is still there for the second half of the
        // test.
        empty.document.documentItems.clear();
        const ResponseModel refused = render(empty, QStringLiteral("A4"), true);
        QVERIFY(!refused.success);
        QCOMPARE(refused.message, QStringLiteral("El documento no tiene items"));
        QVERIFY(!refused.bytes);
        // Saving was asked for, so a refusal that came too late would leave a PDF here.
        QVERIFY(QDir(AppPaths::documentsDir()).entryList(QDir::Files).filter(QStringLiteral(".pdf")).isEmpty());

        // A series from outside data never leaves the documents folder.
        f.document.series = QStringLiteral("../../F0/01");
        // The slashes are removed and the dots kept, so "../../F0/01" becomes "....F001", a plain
        // file name that cannot lead out of the folder.
        const ResponseModel r = render(f, QStringLiteral("A4"), true);
        QVERIFY2(r.success, qPrintable(r.message));
        QCOMPARE(QFileInfo(r.message).fileName(), QStringLiteral("0-01-....F001-123.pdf"));
        QCOMPARE(QFileInfo(r.message).canonicalPath(), QFileInfo(AppPaths::documentsDir()).canonicalFilePath());
    }

    // The PDF logo from the prepared cache is drawn in the header box.
    void logoFromCache()
    {
        // A plain red square, so one pixel is enough to tell the logo from white paper.
        QImage red(100, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QByteArray png = ImagePreparation::encodePng(red);
        Fixture f = load(QStringLiteral("pdfdoc_invoice.json"));
        f.company.logo = QStringLiteral("http://127.0.0.1:9/logos/andes.png");
        // The entry is stored under the very text of the company's logo field; the renderer finds
        // the picture by that key, with no download needed.
        GlobalLogoCache::instance().savePdfLogoByKey(*f.company.logo, png);
        const ResponseModel r = render(f, QStringLiteral("A4"), false);
        QVERIFY2(r.success, qPrintable(r.message));
        const QImage page = renderPage(writePdf(*r.bytes));
        // 20 + 40 points from the corner, at 150 dpi.
        const QColor c = page.pixelColor(qRound(60 * 150 / 72.0), qRound(60 * 150 / 72.0));
        // 60 points at 150 dpi is pixel 125 on both axes. White paper is also high in red, so the
        // low green is what proves the logo is there; the margins allow for slight colour changes
        // from scaling.
        QVERIFY2(c.red() > 200 && c.green() < 60, qPrintable(c.name()));
    }
};

QTEST_MAIN(TestPdfDocument)
#include "test_pdf_document.moc"
