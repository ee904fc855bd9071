// The quotation PDF: the quotation turned into a sales document of type
// "COT" (checked field by field against the table it must follow) and
// rendered without saving, read back with poppler.

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "printing/pdf_service.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>

#include <ZXing/ReadBarcode.h>

namespace {

// Runs an external program to its end and returns its standard output as text. Failure is not
// raised: the caller gets "<program failed: stderr>" instead, so a later contains() check fails
// and prints the reason when that text is used as the QVERIFY2 message.
QString pdfQuotationRun(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Signals end of input. A program that reads standard input to its end would otherwise wait
    // until the timeout.
    process.closeWriteChannel();
    // waitForFinished returns false both when the program could not start and when it is still
    // running after 60 seconds, so a missing tool also ends up here.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

Quotation fixtureQuotation()
{
    // The path is joined by the compiler, so POS_PRINTING_FIXTURES has to be defined as a string
    // literal.
    QFile file(QStringLiteral(POS_PRINTING_FIXTURES "/pdfother_quotation.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    // The file is parsed again on each call, so a test may change the quotation it receives
    // without affecting the others.
    return Quotation::fromMap(Json::decode(file.readAll()).toMap());
}

Company company()
{
    Company c;
    c.name = QStringLiteral("Comercial Andina S.A.C.");
    c.tradeName = QStringLiteral("Andina");
    c.number = QStringLiteral("20123456789");
    // Serves as a marker: rendersA4WithoutSaving checks that this value does not reach the page
    // text.
    c.soapPassword = QStringLiteral("CLAVESOL99");
    return c;
}

Establishment establishment()
{
    Establishment e;
    e.description = QStringLiteral("Tienda Central");
    e.address = QStringLiteral("Av. Lima 123");
    return e;
}

// Reduces each run of blanks and tabs to one blank, because pdftotext -layout pads columns with a
// varying number of them. "CLIENTE      Ferretería" becomes "CLIENTE Ferretería". Line breaks
// stay, so a label and its value match only when they stand on the same line.
QString pdfQuotationSqueezed(const QString &text)
{
    QString out = text;
    out.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return out;
}

} // namespace

class TestPdfQuotation : public QObject
{
    Q_OBJECT

private:
    // When rendering fails only result is filled: pages stays 0 and both strings stay empty. Tests
    // therefore check result.success first.
    struct Rendered {
        ResponseModel result;
        int pages = 0;
        QString pageSize;
        QString text; // pdftotext -layout, blanks squeezed
    };

    // Renders through the service, blocking on its coroutine, then writes the bytes to a scratch
    // file because the poppler tools are given a path. The scratch folder is removed on return, so
    // everything needed from the PDF has to be read before that.
    Rendered render(const Quotation &quotation, const QString &format)
    {
        PdfService service;
        Rendered r;
        r.result = QCoro::waitFor(service.createExampleQuotationObject(company(), establishment(), format, quotation));
        if (!r.result.success || !r.result.bytes)
            return r;
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("q.pdf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(*r.result.bytes);
            // Flushes the bytes to disk before another process opens the file.
            file.close();
        }
        const QString info = pdfQuotationRun(QStringLiteral("pdfinfo"), {path});
        // If pdfinfo failed, the pattern does not match, captured(1) is empty and the page count
        // becomes 0.
        r.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        r.pageSize = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]+)")).match(info).captured(1).trimmed();
        // The final "-" sends the text to standard output instead of a file next to the PDF.
        r.text = pdfQuotationSqueezed(pdfQuotationRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
        return r;
    }

    // Lists the PDFs in the documents folder; an empty list is how the tests show that rendering
    // left no file there.
    QStringList documentsFolderPdfs() const
    {
        return QDir(AppPaths::documentsDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

private slots:
    // Qt Test calls this before each test function, and before each row of a data-driven one, so
    // every run starts with a fresh root folder.
    void init()
    {
        m_root.reset(new QTemporaryDir);
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
        // Fixes the current time at 10 March 2026, 18:45:00. withoutValidityDate depends on
        // exactly this value for the fallback due date.
        DateTime::setClock([] { return *DateTime::local(2026, 3, 10, 18, 45, 0); });
    }
    // Also runs after a failed test. The global clock and root are put back before the temporary
    // folder is deleted, so the root never points at a removed folder.
    void cleanup()
    {
        DateTime::resetClock();
        AppPaths::resetRoot();
        m_root.reset();
    }

    // The conversion against the field table.
    void convertsToACotDocument()
    {
        const Quotation quotation = fixtureQuotation();
        const Document d = PdfService::quotationToDocument(quotation);
        QCOMPARE(d.documentTypeId, QStringLiteral("COT"));
        QCOMPARE(d.documentTypeDescription, QStringLiteral("COTIZACIÓN ELECTRÓNICA"));
        QCOMPARE(d.series, QStringLiteral("COT1"));
        QCOMPARE(d.number, 25);
        QCOMPARE(d.id, std::optional<qint64>(12));
        QCOMPARE(d.userId, 3);
        QCOMPARE(d.establishmentId, 1);
        QCOMPARE(d.stateTypeId, QStringLiteral("01"));
        QCOMPARE(d.dateOfIssue, quotation.dateOfIssue);
        QCOMPARE(d.timeOfIssue, QStringLiteral("10:15:00"));
        // Dereferenced without a check, so the fixture must keep its due date; the validity_date
        // entry below needs it too.
        QCOMPARE(d.dateOfDue, *quotation.dateOfDue);
        QCOMPARE(d.customerId, 4);
        QCOMPARE(d.customer, QStringLiteral("Ferretería El Tornillo"));
        // QVERIFY leaves the test when the check fails, which protects the dereference on the next
        // line.
        QVERIFY(d.customerNavigation.has_value());
        QCOMPARE(d.customerNavigation->number, std::optional<QString>(QStringLiteral("20456789012")));
        QCOMPARE(d.currencyTypeId, QStringLiteral("PEN"));
        QCOMPARE(d.paymentMethodTypeId, 1);
        QCOMPARE(d.totalTaxed, 100.0);
        QCOMPARE(d.totalIgv, 18.0);
        QCOMPARE(d.totalTaxes, 18.0);
        QCOMPARE(d.totalValue, 100.0);
        QCOMPARE(d.total, 118.0);
        QCOMPARE(d.additionalInformation, std::optional<QString>(QStringLiteral("Precios incluyen IGV")));
        QCOMPARE(d.createdAt, quotation.createdAt);
        // Defaults of a new document.
        QVERIFY(d.documentPayments.isEmpty());
        QCOMPARE(d.paymentConditionId, QStringLiteral("01"));
        QVERIFY(!d.hash.has_value());

        // With no dataJson this decodes empty text, so the problem shows up as a failed comparison
        // rather than a crash.
        const QVariantMap extra = Json::decode(d.dataJson.value_or(QString()).toUtf8()).toMap();
        const QVariantMap expected = {
            {"validity_date", quotation.dateOfDue->toIsoString()},
            {"delivery_time", QStringLiteral("5 días hábiles")},
            {"shipping_address", QStringLiteral("Av. Ejército 789")},
            {"contact", QStringLiteral("Luis Paredes")},
            {"phone", QStringLiteral("987654321")},
            {"observation", QStringLiteral("Precios incluyen IGV")},
            {"referential_info", QStringLiteral("Pedido web 4411")},
            {"account_number", QStringLiteral("191-2345678-0-12")},
        };
        // Comparing whole maps makes an unexpected extra key fail as well as a missing one.
        QCOMPARE(extra, expected);

        QCOMPARE(d.documentItems.size(), 1);
        const DocumentItem &line = d.documentItems.first();
        QCOMPARE(line.itemId, 31);
        QVERIFY(line.snapshot().has_value());
        QCOMPARE(line.snapshot()->description, std::optional<QString>(QStringLiteral("Martillo de carpintero")));
        // The amounts of this line belong together: 2 units at 50.00 give a base of 100.00, 18 %
        // of it is 18.00, the total is 118.00, and 118.00 / 2 gives the unit price of 59.00.
        QCOMPARE(line.quantity, 2.0);
        QCOMPARE(line.unitValue, 50.0);
        QCOMPARE(line.affectationIgvTypeId, QStringLiteral("10"));
        QCOMPARE(line.totalBaseIgv, 100.0);
        QCOMPARE(line.percentageIgv, 18.0);
        QCOMPARE(line.totalIgv, 18.0);
        QCOMPARE(line.totalTaxes, 18.0);
        QCOMPARE(line.priceTypeId, std::optional<qint64>(1));
        QCOMPARE(line.unitPrice, 59.0);
        QCOMPARE(line.totalValue, 100.0);
        QCOMPARE(line.total, 118.0);
        // Lists the quotation line lacks must stay without a value, not turn into JSON text such
        // as "null" or "[]".
        QVERIFY(!line.attributes.has_value());
        QVERIFY(!line.charges.has_value());
        QVERIFY(line.discounts.has_value());
        // Decoded before comparing, so spacing and key order in the stored text do not matter.
        QCOMPARE(Json::decode(line.discounts->toUtf8()),
                 QVariant(QVariantList{QVariantMap{{"code", QStringLiteral("00")}, {"amount", 0.5}}}));
        QCOMPARE(line.totalIsc, 0.0);
        QCOMPARE(line.totalOtherTaxes, 0.0);
        QCOMPARE(line.totalCharge, 0.0);
        QCOMPARE(line.totalDiscount, 0.0);
        QCOMPARE(line.syncStatus, QStringLiteral("SYNCED"));
    }

    void numberTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<QString>("paymentMethod");
        QTest::addColumn<qint64>("expectedNumber");
        QTest::addColumn<qint64>("expectedMethod");
        // A leading zero is accepted: "05" gives method 5.
        QTest::newRow("plain") << std::optional<QString>(QStringLiteral("25")) << QStringLiteral("05") << qint64(25) << qint64(5);
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral(" 7 ")) << QStringLiteral("") << qint64(7) << qint64(1);
        // The whole text has to be a number: "A-12" gives 0, not 12. An unreadable or empty
        // payment method falls back to 1 instead of 0.
        QTest::newRow("not a number") << std::optional<QString>(QStringLiteral("A-12")) << QStringLiteral("x") << qint64(0) << qint64(1);
        QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("01") << qint64(0) << qint64(1);
    }
    void numberTexts()
    {
        // The names and types fetched here must match the columns added in numberTexts_data.
        QFETCH(std::optional<QString>, number);
        QFETCH(QString, paymentMethod);
        QFETCH(qint64, expectedNumber);
        QFETCH(qint64, expectedMethod);
        Quotation q = fixtureQuotation();
        q.number = number;
        q.paymentMethodTypeId = paymentMethod;
        // Missing prefix and id are covered in each row too: the series becomes an empty string,
        // and the id becomes 0 rather than staying absent.
        q.prefix.reset();
        q.id.reset();
        // Text that is no number, so the price type is expected to fall back to 1.
        q.items.first().priceTypeId = QStringLiteral("dos");
        const Document d = PdfService::quotationToDocument(q);
        QCOMPARE(d.number, expectedNumber);
        QCOMPARE(d.paymentMethodTypeId, expectedMethod);
        QCOMPARE(d.series, QString());
        QCOMPARE(d.id, std::optional<qint64>(0));
        QCOMPARE(d.documentItems.first().priceTypeId, std::optional<qint64>(1));
    }

    void withoutValidityDate()
    {
        Quotation q = fixtureQuotation();
        q.dateOfDue.reset();
        q.deliveryDate.reset();
        const Document d = PdfService::quotationToDocument(q);
        // Without a due date the document takes the current time, here the one fixed in init.
        QCOMPARE(d.dateOfDue, *DateTime::local(2026, 3, 10, 18, 45, 0));
        const QVariantMap extra = Json::decode(d.dataJson->toUtf8()).toMap();
        // The key must exist and hold no value. contains() is needed because value() also returns
        // an invalid QVariant for a missing key.
        QVERIFY(extra.contains("validity_date") && !extra.value("validity_date").isValid());
        QVERIFY(extra.contains("delivery_time") && !extra.value("delivery_time").isValid());

        const Rendered r = render(q, QStringLiteral("A4"));
        QVERIFY2(r.result.success, qPrintable(r.result.message));
        // The fallback date is printed as the due date, while the rows for validity and delivery
        // time disappear because their values are empty.
        QVERIFY2(r.text.contains(QStringLiteral("FECHA DE VENCIMIENTO 10/03/2026")), qPrintable(r.text));
        QVERIFY(!r.text.contains(QStringLiteral("TIEMPO DE VALIDEZ")));
        QVERIFY(!r.text.contains(QStringLiteral("TIEMPO DE ENTREGA")));
    }

    void rendersA4WithoutSaving()
    {
        const Rendered r = render(fixtureQuotation(), QStringLiteral("A4"));
        QVERIFY2(r.result.success, qPrintable(r.result.message));
        // On success the message carries the file name. The number is unpadded there (25), whereas
        // the page shows it padded to eight digits (00000025).
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+-COT-COT1-25\\.pdf$")).match(r.result.message).hasMatch(),
                 qPrintable(r.result.message));
        QVERIFY(documentsFolderPdfs().isEmpty());
        QCOMPARE(r.pages, 1);
        // A4 is 210 mm wide, about 595.28 points. Only the start is compared, which leaves the
        // decimals free.
        QVERIFY2(r.pageSize.startsWith(QStringLiteral("595")), qPrintable(r.pageSize));
        const QStringList expected = {
            "COTIZACIÓN",
            "ELECTRONICA",
            "COT1 - 00000025",
            "FECHA DE EMISIÓN 10/03/2026 10:15:00",
            "FECHA DE VENCIMIENTO 25/03/2026",
            "TIEMPO DE VALIDEZ 25/03/2026",
            "TIEMPO DE ENTREGA 5 días hábiles",
            "CLIENTE Ferretería El Tornillo",
            "RUC 20456789012",
            "Jr. Junín 456, Arequipa",
            "DIRECCIÓN DE ENVÍO Av. Ejército 789",
            "CONTACTO Luis Paredes",
            "TELÉFONO 987654321",
            "N° CUENTA 191-2345678-0-12",
            "INFORMACIÓN REFERENCIAL Pedido web 4411",
            "OBSERVACIÓN Precios incluyen IGV",
            "Martillo de carpintero",
            "118.00",
            "TOTAL A PAGAR",
            "CONDICIÓN DE PAGO: Contado",
        };
        // Pieces are looked up one by one, so their order on the page is not checked. On failure
        // the missing piece is printed above the whole text.
        for (const QString &piece : expected)
            QVERIFY2(r.text.contains(piece), qPrintable(piece + QStringLiteral("\n---\n") + r.text));
        QVERIFY(!r.text.contains(QStringLiteral("Representación Impresa de la")));
        QVERIFY(!r.text.contains(QStringLiteral("CLAVESOL99")));
    }

    void rendersTicket()
    {
        const Rendered r = render(fixtureQuotation(), QStringLiteral("TICKET"));
        QVERIFY2(r.result.success, qPrintable(r.result.message));
        QVERIFY(documentsFolderPdfs().isEmpty());
        QVERIFY2(r.pageSize.startsWith(QStringLiteral("220 x 700")), qPrintable(r.pageSize));
        // The ticket has its title on one line; the A4 test looks for the two words separately.
        QVERIFY2(r.text.contains(QStringLiteral("COTIZACIÓN ELECTRONICA")), qPrintable(r.text));
        QVERIFY(r.text.contains(QStringLiteral("COT1 - 00000025")));
    }

    // An empty or short time of issue, or a number that is not a number,
    // still renders.
    void oddHeaderValuesStillRender_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<QString>("numberLine");
        QTest::newRow("empty time") << QString() << std::optional<QString>(QStringLiteral("25")) << QStringLiteral("COT1 - 00000025");
        QTest::newRow("short time") << QStringLiteral("9:5") << std::optional<QString>(QStringLiteral("25")) << QStringLiteral("COT1 - 00000025");
        // "N/A" converts to number 0, which is padded to 00000000 on the page.
        QTest::newRow("number not a number") << QStringLiteral("10:15:00") << std::optional<QString>(QStringLiteral("N/A"))
                                             << QStringLiteral("COT1 - 00000000");
    }
    void oddHeaderValuesStillRender()
    {
        QFETCH(QString, time);
        QFETCH(std::optional<QString>, number);
        QFETCH(QString, numberLine);
        Quotation q = fixtureQuotation();
        q.timeOfIssue = time;
        q.number = number;
        // Every row goes through both layouts.
        for (const QString &format : {QStringLiteral("A4"), QStringLiteral("TICKET")}) {
            const Rendered r = render(q, format);
            QVERIFY2(r.result.success, qPrintable(format + ": " + r.result.message));
            QVERIFY2(r.text.contains(numberLine), qPrintable(r.text));
            // Only the date is required, since the time may be empty or short in these rows.
            QVERIFY(r.text.contains(QStringLiteral("10/03/2026")));
        }
    }

    // A quotation has no hash: its QR carries the validation address with
    // its own series and number, read back from the rendered page.
    void drawsItsOwnQr()
    {
        // Must be stored before rendering, because the address drawn in the QR starts with it.
        QVERIFY(InstallationSettings::instance()->setTaxValidationUrl(QStringLiteral("https://valida.example.pe")));
        PdfService service;
        const ResponseModel result = QCoro::waitFor(
            service.createExampleQuotationObject(company(), establishment(), QStringLiteral("A4"), fixtureQuotation()));
        QVERIFY2(result.success, qPrintable(result.message));
        // render() is not used here because its scratch file is gone on return, and the PDF must
        // still exist for pdftoppm.
        const QString pdf = m_root->filePath(QStringLiteral("q.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*result.bytes);
        file.close();
        const QString prefix = m_root->filePath(QStringLiteral("page"));
        // With -singlefile the picture is named exactly prefix plus ".png", without a page number.
        // The return value is not needed: if the tool fails there is no picture, and the isNull
        // check below catches it.
        pdfQuotationRun(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
        const QImage grey = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!grey.isNull());
        // The view refers to the pixels of grey without copying them, so grey must outlive it.
        // QImage pads rows to four bytes, so the real row length is passed: a width of 1241 pixels
        // takes 1244 bytes, and using the width alone would skew the picture.
        ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
        const auto qr = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        QVERIFY(qr.isValid());
        // The number appears unpadded in the address, as in the file name.
        QCOMPARE(QString::fromStdString(qr.text()), QStringLiteral("https://valida.example.pe/validar?doc=COT1-25"));
    }

    void withoutLinesIsRefused()
    {
        Quotation q = fixtureQuotation();
        q.items.clear();
        PdfService service;
        const ResponseModel result =
            QCoro::waitFor(service.createExampleQuotationObject(company(), establishment(), QStringLiteral("A4"), q));
        // The refusal is reported through the result: no success, a message, and no bytes.
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("El documento no tiene items"));
        QVERIFY(!result.bytes.has_value());
        QVERIFY(documentsFolderPdfs().isEmpty());
    }

    // More lines than one page holds continue on further pages.
    void manyLinesContinue()
    {
        Quotation q = fixtureQuotation();
        // Copied by value, because a reference into the list would dangle after clear().
        const QuotationItem model = q.items.first();
        q.items.clear();
        for (int i = 1; i <= 60; ++i) {
            QuotationItem line = model;
            // The item is held in a QVariant, so its snapshot is copied, changed and wrapped
            // again. The numbered description makes each line recognisable in the page text.
            Item2 snapshot = *model.snapshot();
            snapshot.description = QStringLiteral("Producto numero %1").arg(i);
            line.item = QVariant::fromValue(snapshot);
            q.items.append(line);
        }
        const Rendered r = render(q, QStringLiteral("A4"));
        QVERIFY2(r.result.success, qPrintable(r.result.message));
        QVERIFY2(r.pages >= 2, qPrintable(QString::number(r.pages)));
        // The number must be followed by a line break or a blank. Otherwise "Producto numero 1"
        // would also be found in "Producto numero 10", and a lost line could go unnoticed.
        for (int i = 1; i <= 60; ++i)
            QVERIFY2(r.text.contains(QStringLiteral("Producto numero %1\n").arg(i))
                         || r.text.contains(QStringLiteral("Producto numero %1 ").arg(i)),
                     qPrintable(QString::number(i)));
        QVERIFY(r.text.contains(QStringLiteral("TOTAL A PAGAR")));
    }

private:
    // Owns the folder of the current test; resetting it deletes the folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_root;
};

// Provides main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestPdfQuotation)
#include "test_pdf_quotation.moc"
