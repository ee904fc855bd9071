// The cash-report PDF read back with poppler: a summary page with the
// session's data and amounts, then the documents twenty to a page, numbered
// on across pages; every document of a long report is found; the file lands
// in the documents folder under a safe name; credentials never show.

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/json_codec.h"
#include "printing/pdf_service.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the program's standard output. A failure comes back as text in angle brackets instead of
// an error, so it matches no expected line and shows up in the message of the check that fails.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // takes this path too.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What inspect() learns about one PDF. pageTexts is indexed from zero: entry 0 is the first
// summary page.
struct PdfFacts {
    int pages = 0;
    QString pageSize;
    QStringList pageTexts; // -layout text of each page
    QString all() const { return pageTexts.join(QLatin1Char('\n')); }
};

// Reads the file with two separate tools, pdfinfo for the page count and size and pdftotext for
// the words, so a test can also check that both agree on the number of pages.
PdfFacts inspect(const QString &path)
{
    PdfFacts facts;
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // -1 marks output without a page count, for example when pdfinfo failed; no expected count can
    // equal it.
    facts.pages = pages.hasMatch() ? pages.captured(1).toInt() : -1;
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]+)")).match(info);
    facts.pageSize = size.captured(1).trimmed();
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page. Only that one piece is removed below; a blank page in the middle keeps its place and
    // the indexes stay right.
    facts.pageTexts = text.split(QChar(0x0C));
    if (!facts.pageTexts.isEmpty() && facts.pageTexts.last().trimmed().isEmpty())
        facts.pageTexts.removeLast();
    return facts;
}

// The text with runs of blanks reduced to one, for label/value checks.
QString squeezed(const QString &text)
{
    // Line ends are kept on purpose: several checks use "\n" to pin where a printed line starts or
    // stops. Indentation shrinks to one blank, which is why some expected rows begin with "\n ".
    QString out = text;
    out.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return out;
}

// Decodes the fixture again on each call, so a test may change its copy freely before rendering. A
// missing fixture ends the whole run through qFatal().
CashReport fixtureReport()
{
    QFile file(QStringLiteral(POS_PRINTING_FIXTURES "/pdfother_cash_report.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    return CashReport::fromMap(Json::decode(file.readAll()).toMap());
}

// Builds a document whose number is given and whose total is 1.00, so the amount of a list equals
// its number of documents and a lost row shows in both figures.
DocumentSummary sale(int n, const QString &customer = QStringLiteral("Cliente"))
{
    DocumentSummary d;
    d.status = QStringLiteral("Aceptado");
    d.transactionType = QStringLiteral("Venta");
    d.documentType = QStringLiteral("BOLETA DE VENTA");
    d.series = QStringLiteral("B001");
    d.number = n;
    d.issueDate = *DateTime::local(2026, 3, 10, 9, 0);
    d.customer = customer;
    d.currency = QStringLiteral("PEN");
    d.total = 1.0;
    return d;
}

// Every "B001-<n>" in the text, counted.
QHash<int, int> documentNumbersFound(const QString &text)
{
    // The digits are read greedily between word boundaries, so B001-15 counts for 15 and never for
    // 1. operator[] starts an unseen number at zero before the increment.
    QHash<int, int> found;
    auto it = QRegularExpression(QStringLiteral("\\bB001-(\\d+)\\b")).globalMatch(text);
    while (it.hasNext())
        ++found[it.next().captured(1).toInt()];
    return found;
}

} // namespace

// A test takes a fresh fixtureReport(), changes the fields it is about and passes it to render().
// On success the result's message is the path of the written PDF, which inspect() then reads back.
// init() and cleanup() give each test its own folder and a fixed clock, so file names and printed
// dates can be compared exactly.
class TestPdfCashReport : public QObject
{
    Q_OBJECT

private:
    // Blocks until the service's coroutine has finished. The service is a local that outlives the
    // wait, so the task never runs on a destroyed object.
    ResponseModel render(const CashReport &report)
    {
        PdfService service;
        return QCoro::waitFor(service.createCashReportPdf(report));
    }

private slots:
    void init()
    {
        m_root.reset(new QTemporaryDir);
        QVERIFY(m_root->isValid());
        // Must come before any rendering: the documents folder is looked up through AppPaths and
        // has to lie inside the temporary folder.
        AppPaths::setRoot(m_root->path());
        // The frozen time appears as 20260310_184500 in file names and as 03/10/2026 18:45 at the
        // foot of the summary.
        DateTime::setClock([] { return *DateTime::local(2026, 3, 10, 18, 45, 0); });
    }
    void cleanup()
    {
        // The clock and the root are global to the process, so they are put back before the folder
        // they refer to is deleted.
        DateTime::resetClock();
        AppPaths::resetRoot();
        m_root.reset();
    }

    void openSessionSummaryAndDocuments()
    {
        const ResponseModel result = render(fixtureReport());
        QVERIFY2(result.success, qPrintable(result.message));
        // The name joins the fixture's reference CJ-001 and the frozen clock.
        const QString expected = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("Reporte_Caja_CJ-001_20260310_184500.pdf"));
        QCOMPARE(result.message, expected);
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(result.bytes.has_value());
        // The returned bytes and the saved file must be the same PDF, not two renderings.
        QCOMPARE(*result.bytes, file.readAll());

        const PdfFacts pdf = inspect(expected);
        // One summary page and one page for the three documents.
        QCOMPARE(pdf.pages, 2);
        // pdfinfo rounds the A4 size (595.28 x 841.89 points).
        QVERIFY2(QRegularExpression(QStringLiteral("^595(\\.\\d+)? x 84[12](\\.\\d+)? pts")).match(pdf.pageSize).hasMatch(),
                 qPrintable(pdf.pageSize));

        const QString first = squeezed(pdf.pageTexts.value(0));
        // The figures hang together: 100 opening plus 50 income is the estimated 150, and 30 cash,
        // 7.50 wallets and 12.50 banks make the 50 of sales. The "\n" after "S/ 0" pins that this
        // amount has no decimals. The numbers 01 to 04 before the methods are row positions, not
        // method codes.
        const QStringList firstPage = {
            "Reporte Punto de Venta",
            "Empresa Comercial Andina S.A.C. Fecha reporte 03/10/2026",
            "Ruc 20123456789 Establecimiento Tienda Central",
            "Vendedor Ana Cajera",
            "2026-03-10 08:30 AM",
            "Estado de caja Aperturada",
            "Montos de operación:",
            "Saldo inicial : S/ 100.0000",
            "Saldo Final (Estimado) : S/ 150.00",
            "Ingresos : S/ 50.0000",
            "Egreso efectivo : S/ 0\n",
            "Total efectivo : S/ 30.00",
            "Billeteras digitales : S/ 7.50",
            "Dinero en bancos : S/ 12.50",
            "Total Ventas : S/ 50.00",
            "# Método de pago Total",
            "01 EFECTIVO S/ 30.00",
            "02 Tarjeta de crédito S/ 10.00",
            "03 Yape S/ 7.50",
            "04 Transferencia S/ 2.50",
            "RESUMEN DE DOCUMENTOS (3)",
            "• Total de documentos: 3",
            "• Monto total: S/ 50.00",
            "• Ver lista completa en páginas siguientes",
            "Reporte generado el: 03/10/2026 18:45",
            "Sistema Zorvane POS",
        };
        for (const QString &line : firstPage)
            QVERIFY2(first.contains(line), qPrintable(line + QStringLiteral("\n---\n") + first));
        // The cash total is printed in two places on the summary, and both must show the same
        // amount.
        QCOMPARE(first.count(QStringLiteral("Total efectivo : S/ 30.00")), 2);
        // Only the document pages carry a page number.
        QVERIFY(!first.contains(QStringLiteral("Página")));

        const QString second = squeezed(pdf.pageTexts.value(1));
        // The type cell of the first row takes two lines, so the extracted text shows one above
        // and one below the rest of the row. The types that fit on one line read straight across.
        const QStringList secondPage = {
            "LISTA DE DOCUMENTOS Página 1 de 1",
            "# Tipo Doc. Documento Fecha Cliente Total",
            // "BOLETA DE VENTA" wraps inside its 80-point column.
            " BOLETA DE\n 1 B001-15 03/10 Clientes Varios S/ 30.00\n VENTA\n",
            "2 FACTURA F001-7 03/10 Ferretería El Tornillo S/ 20.00",
            "3 NOTA DE VENTA NV01-3 03/10 Pedro Ruiz S/ 5.00",
            "Documentos 1 - 3 Página 1 de 1",
        };
        for (const QString &line : secondPage)
            QVERIFY2(second.contains(line), qPrintable(line + QStringLiteral("\n---\n") + second));
    }

    // The company block shows the name and tax number only.
    void credentialsNeverShow()
    {
        const ResponseModel result = render(fixtureReport());
        QVERIFY(result.success);
        // Searches the pages together, so a value on the document list would be caught as well as
        // one on the summary.
        const QString text = inspect(result.message).all();
        for (const char *secret : {"USUARIOSOL77", "CLAVESOL99", "CERTIFICADOSECRETO", "GUIASUSUARIO5", "GUIASCLAVE5",
                                   "CLIENTEID55", "SECRETOCLIENTE55"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    void closedSession()
    {
        CashReport report = fixtureReport();
        // Closing the session changes the label: the balance is printed as the given 180.00,
        // without "(Estimado)".
        report.cash.state = false;
        report.cash.dateClosed = *DateTime::local(2026, 3, 10, 20, 0);
        report.cash.finalBalance = 180.0;
        // Income is raised to 80 while the payment methods stay as they were; the sales total must
        // remain 50.00, which shows it does not follow the income figure.
        report.cash.income = 80.0;
        // A company without a tax number prints "S/D" in its place.
        report.company.number.reset();
        const ResponseModel result = render(report);
        QVERIFY(result.success);
        const QString first = squeezed(inspect(result.message).pageTexts.value(0));
        for (const char *line : {"Saldo Final : S/ 180.00", "Ingresos : S/ 80.0000", "Estado de caja Cerrada", "Ruc S/D",
                                 "Total Ventas : S/ 50.00"})
            QVERIFY2(first.contains(QString::fromUtf8(line)), line);
        QVERIFY(!first.contains(QStringLiteral("Estimado")));
    }

    // Cash is the first method described "efectivo" in any case; banks are
    // 02, 03, 04 and 06; wallets every other code but 01.
    void paymentMethodSums()
    {
        CashReport report = fixtureReport();
        auto method = [](const char *code, const char *description, double total) {
            return PaymentMethodSummary{.paymentMethodType = QString::fromUtf8(code),
                                        .description = QString::fromUtf8(description),
                                        .total = total};
        };
        // "Efectivo " misses the cash match because of its trailing blank, so code 09 with 32 is
        // the first match, and the later 64 is not added. Banks are 1 + 2 = 3. Wallets are 4 + 8 +
        // 16 + 32 = 60: the 32 counts there too, since its code is neither 01 nor a bank's.
        report.paymentMethods = {method("01", "Efectivo ", 40), method("03", "Tarjeta débito", 1), method("04", "Depósito", 2),
                                 method("05", "Yape", 4), method("14", "Plin", 8), method("15", "Otro", 16),
                                 method("09", "efectivo", 32), method("01", "EFECTIVO", 64)};
        const ResponseModel result = render(report);
        QVERIFY(result.success);
        const QString first = squeezed(inspect(result.message).pageTexts.value(0));
        for (const char *line : {"Total efectivo : S/ 32.00", "Dinero en bancos : S/ 3.00", "Billeteras digitales : S/ 60.00"})
            QVERIFY2(first.contains(QString::fromUtf8(line)), qPrintable(QString::fromUtf8(line) + "\n---\n" + first));
    }

    void documentPaging_data()
    {
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("lastFooter");
        // The page count is one summary page plus the documents divided by twenty, rounded up.
        // Without documents there is no list page at all.
        QTest::newRow("none") << 0 << 1 << QString();
        // Exactly twenty must not open an empty second list page.
        QTest::newRow("one page exactly") << 20 << 2 << QStringLiteral("Documentos 1 - 20 Página 1 de 1");
        // 45 documents fill two pages and leave five for the third: 1 + 3 = 4 pages.
        QTest::newRow("45") << 45 << 4 << QStringLiteral("Documentos 41 - 45 Página 3 de 3");
        QTest::newRow("300") << 300 << 16 << QStringLiteral("Documentos 281 - 300 Página 15 de 15");
    }
    void documentPaging()
    {
        QFETCH(int, documents);
        QFETCH(int, pages);
        QFETCH(QString, lastFooter);
        CashReport report = fixtureReport();
        report.documents.clear();
        // The document number equals its position in the list, which lets the checks below compute
        // what belongs on each page.
        for (int i = 1; i <= documents; ++i)
            report.documents.append(sale(i));
        const ResponseModel result = render(report);
        QVERIFY2(result.success, qPrintable(result.message));
        const PdfFacts pdf = inspect(result.message);
        QCOMPARE(pdf.pages, pages);
        // The number of pages from pdfinfo and the number of extracted texts must match before the
        // texts are indexed by page.
        QCOMPARE(pdf.pageTexts.size(), pages);
        const QString first = squeezed(pdf.pageTexts.first());
        QVERIFY(first.contains(QStringLiteral("RESUMEN DE DOCUMENTOS (%1)").arg(documents)));
        QVERIFY(first.contains(QStringLiteral("• Ver lista completa en páginas siguientes")));
        // Each document is worth 1.00, so the amount repeats the count.
        QVERIFY(first.contains(QStringLiteral("Monto total: S/ %1.00").arg(documents)));
        if (documents == 0)
            return;
        QVERIFY2(squeezed(pdf.pageTexts.last()).contains(lastFooter), qPrintable(pdf.pageTexts.last()));

        // Every document once, on the page its position says, numbered on.
        const QHash<int, int> found = documentNumbersFound(pdf.all());
        // The size proves that no number is missing or extra; the loop proves that none is printed
        // twice.
        QCOMPARE(found.size(), documents);
        for (int n = 1; n <= documents; ++n) {
            QCOMPARE(found.value(n), 1);
        }
        // Starts at 1 because entry 0 is the summary.
        for (int page = 1; page < pages; ++page) {
            const QHash<int, int> onPage = documentNumbersFound(pdf.pageTexts.at(page));
            // For 45 documents, page 3 begins at 2 * 20 + 1 = 41 and ends at min(45, 60) = 45, so
            // five rows are expected.
            const int firstRow = (page - 1) * 20 + 1;
            const int lastRow = std::min(documents, page * 20);
            QCOMPARE(onPage.size(), lastRow - firstRow + 1);
            QVERIFY(onPage.contains(firstRow) && onPage.contains(lastRow));
            // The row number, the document and its date sit on one line.
            const QRegularExpression row(QStringLiteral("\\n ?%1 B001-%1 03/10 Cliente S/ 1.00\\n").arg(lastRow));
            // Both %1 markers take the same value, tying the row number to the document number.
            // The type is missing from the pattern because "BOLETA DE VENTA" wraps onto the lines
            // above and below.
            QVERIFY2(row.match(squeezed(pdf.pageTexts.at(page))).hasMatch(), qPrintable(pdf.pageTexts.at(page)));
        }
    }

    // Rows that cannot fit twenty to a page (very long customer names) run
    // on to further pages; no document is dropped and the page count agrees.
    void tallRowsContinueOnFurtherPages()
    {
        CashReport report = fixtureReport();
        report.documents.clear();
        // Twelve repetitions give 287 characters, enough to make each row several lines high.
        const QString longName = QStringLiteral("Distribuidora Comercial ").repeated(12).trimmed();
        for (int i = 1; i <= 40; ++i)
            report.documents.append(sale(i, longName));
        const ResponseModel result = render(report);
        QVERIFY2(result.success, qPrintable(result.message));
        const PdfFacts pdf = inspect(result.message);
        // Forty ordinary rows would need 1 + 2 = 3 pages; more than 3 shows that rows really moved
        // on.
        QVERIFY2(pdf.pages > 3, qPrintable(QString::number(pdf.pages)));
        const int documentPages = pdf.pages - 1;
        const QHash<int, int> found = documentNumbersFound(pdf.all());
        QCOMPARE(found.size(), 40);
        const QString last = squeezed(pdf.pageTexts.last());
        // The last page's own number must equal the printed total, so the total has to count the
        // extra pages.
        QVERIFY2(last.contains(QStringLiteral("Página %1 de %1").arg(documentPages)), qPrintable(last));
        // Where the last page starts depends on the row heights, so only the end of its range is
        // fixed.
        QVERIFY2(last.contains(QStringLiteral(" - 40 Página")), qPrintable(last));
    }

    // A long list of payment methods continues on a further page with the
    // table header repeated; the document pages follow.
    void manyPaymentMethodsContinue()
    {
        CashReport report = fixtureReport();
        report.paymentMethods.clear();
        for (int i = 1; i <= 70; ++i)
            report.paymentMethods.append(PaymentMethodSummary{.paymentMethodType = QStringLiteral("05"),
                                                              .description = QStringLiteral("Billetera %1").arg(i),
                                                              .total = 1.0});
        const ResponseModel result = render(report);
        QVERIFY(result.success);
        const PdfFacts pdf = inspect(result.message);
        // At least two pages for the methods and one for the documents.
        QVERIFY2(pdf.pages >= 3, qPrintable(QString::number(pdf.pages)));
        const QString text = squeezed(pdf.all());
        // The row number is padded to two digits and the name is not: the fifth row reads "05
        // Billetera 5 S/ 1.00".
        for (int i = 1; i <= 70; ++i)
            QVERIFY2(text.contains(QStringLiteral("%1 Billetera %2 S/ 1.00").arg(i, 2, 10, QLatin1Char('0')).arg(i)),
                     qPrintable(QString::number(i)));
        QVERIFY(text.count(QStringLiteral("# Método de pago Total")) >= 2);
        QVERIFY(text.contains(QStringLiteral("Sistema Zorvane POS")));
        // List pages are numbered on their own, so the additional summary page does not turn this
        // into page 2.
        QVERIFY(squeezed(pdf.pageTexts.last()).contains(QStringLiteral("Documentos 1 - 3 Página 1 de 1")));
    }

    // Every document is listed and counted; each amount is in its own
    // currency, and one the session's sales leave out carries its state
    // under its amount in the "Total" cell.
    void documentRowsCarryCurrencyAndState()
    {
        CashReport report = fixtureReport();
        report.documents.clear();
        DocumentSummary soles = sale(1), dollars = sale(2), annulled = sale(3), unknown = sale(4);
        soles.total = 6.8;
        // States 05 and 01 add nothing under the amount, while 11 prints its description in
        // capitals. State 13 comes without a description, so its code is printed and the status
        // text is not used.
        soles.stateTypeId = QStringLiteral("05");
        dollars.currency = QStringLiteral("USD");
        dollars.total = 12345.67;
        dollars.stateTypeId = QStringLiteral("01");
        annulled.total = 9.5;
        annulled.stateTypeId = QStringLiteral("11");
        annulled.stateDescription = QStringLiteral("Anulado");
        // A currency other than soles and dollars is shown by its code, as "EUR 5.00".
        unknown.currency = QStringLiteral("EUR");
        unknown.total = 5.0;
        unknown.stateTypeId = QStringLiteral("13");
        unknown.status = QStringLiteral("Registrado");
        report.documents = {soles, dollars, annulled, unknown};
        // A one-line type keeps the row flat, so the amount with its state is the only cell that
        // can take two lines.
        for (DocumentSummary &d : report.documents)
            d.documentType = QStringLiteral("FACTURA");
        // 6.80 + 12345.67 * 3.75 = 46303.0625, printed as 46303.06. Adding up the four documents
        // would give 12366.97, so the summary must take this figure when it is set.
        report.sessionSales = 6.8 + 12345.67 * 3.75;
        const ResponseModel result = render(report);
        QVERIFY2(result.success, qPrintable(result.message));
        const PdfFacts pdf = inspect(result.message);
        // Setting DUMP_PDF in the environment prints the path and the extracted text, which helps
        // when the layout changes and the expected rows must be adapted.
        if (qEnvironmentVariableIsSet("DUMP_PDF"))
            qDebug().noquote() << result.message << "\n" << pdf.all();
        const QString first = squeezed(pdf.pageTexts.value(0));
        QVERIFY(first.contains(QStringLiteral("RESUMEN DE DOCUMENTOS (4)")));
        QVERIFY(first.contains(QStringLiteral("• Total de documentos: 4")));
        QVERIFY(first.contains(QStringLiteral("• Monto total: S/ 46303.06")));
        const QString page = squeezed(pdf.pageTexts.value(1));
        // A cell of two lines reads as one line above its row and one below.
        const QStringList rows = {
            "\n 1 FACTURA B001-1 03/10 Cliente S/ 6.80\n",
            "\n 2 FACTURA B001-2 03/10 Cliente US$ 12345.67\n",
            "\n S/ 9.50\n 3 FACTURA B001-3 03/10 Cliente\n ANULADO\n",
            "\n EUR 5.00\n 4 FACTURA B001-4 03/10 Cliente\n 13\n",
        };
        for (const QString &row : rows)
            QVERIFY2(page.contains(row), qPrintable(row + QStringLiteral("\n---\n") + page));
        // States are printed in capitals, so the search ignores case.
        QVERIFY(!page.contains(QStringLiteral("Registrado"), Qt::CaseInsensitive));
    }

    void fileNameStaysInsideTheFolder_data()
    {
        QTest::addColumn<std::optional<QString>>("reference");
        QTest::addColumn<QString>("fileName");
        // Slashes and blanks become underscores while dots stay; without a slash the dots cannot
        // climb to another folder.
        QTest::newRow("path and blanks") << std::optional<QString>(QStringLiteral("../../etc/caja 1"))
                                         << QStringLiteral("Reporte_Caja_.._.._etc_caja_1_20260310_184500.pdf");
        // The blank, the Ñ and the degree sign give one underscore each, hence three in a row.
        QTest::newRow("accents") << std::optional<QString>(QStringLiteral("Caja Ñ°2"))
                                 << QStringLiteral("Reporte_Caja_Caja___2_20260310_184500.pdf");
        // Without a reference the session's id names it; with nothing to name
        // it, the name goes without: never "null".
        QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("Reporte_Caja_7_20260310_184500.pdf");
        QTest::newRow("text null") << std::optional<QString>(QStringLiteral("null"))
                                   << QStringLiteral("Reporte_Caja_7_20260310_184500.pdf");
        QTest::newRow("absent, no id") << std::optional<QString>() << QStringLiteral("Reporte_Caja_20260310_184500.pdf");
    }
    void fileNameStaysInsideTheFolder()
    {
        QFETCH(std::optional<QString>, reference);
        QFETCH(QString, fileName);
        CashReport report = fixtureReport();
        report.cash.referenceNumber = reference;
        // The row's tag decides whether the ids are cleared, so renaming that row would change
        // what it tests. Both ids have to go, or one could still name the file.
        if (QLatin1String(QTest::currentDataTag()).endsWith(QLatin1String("no id"))) {
            report.cash.id.reset();
            report.cash.remoteId.reset();
        }
        const ResponseModel result = render(report);
        QVERIFY2(result.success, qPrintable(result.message));
        // Comparing the full path checks the folder as well as the cleaned name.
        QCOMPARE(result.message, QDir(AppPaths::documentsDir()).filePath(fileName));
        QVERIFY(QFileInfo::exists(result.message));
    }

    void writeFailureIsReported()
    {
        // The path must be exactly the one the fixture and the frozen clock lead to; with any
        // other name the write would succeed.
        const QString target = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("Reporte_Caja_CJ-001_20260310_184500.pdf"));
        QVERIFY(QDir().mkpath(target)); // a folder where the file should go
        const ResponseModel result = render(fixtureReport());
        QVERIFY(!result.success);
        // Only the prefix is compared, as the rest is the reason for the failure.
        QVERIFY2(result.message.startsWith(QStringLiteral("Error al generar PDF de reporte: ")), qPrintable(result.message));
        QVERIFY(!result.bytes.has_value());
        QFile log(AppPaths::errorLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Error creating Cash Report PDF: ")));
    }

private:
    // Owned for the length of one test; resetting it deletes the folder with the files written
    // there.
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_MAIN(TestPdfCashReport)
#include "test_pdf_cash_report.moc"
