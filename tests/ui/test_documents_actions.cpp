// The actions on one listed document over the sample shop: the PDF in both
// formats (kept, reused, rebuilt when the document changed), sharing, the
// print's failure texts, the payments and lines dialogs, and the texts they
// show.
#include "ui/documents/document_display.h"
#include "ui/documents/documents_controller.h"

#include "await_task.h"
#include "ui/quotations/quotations_controller.h"
#include "ui/quotations/quotation_rows.h"
#include "documents_test_data.h"
#include "loopback_printer.h"
#include "pos_fixture.h"

#include "core/app_paths.h"
#include "printing/pdf_storage.h"
#include "printing/receipt_document.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/installation_settings.h"
#include "remote/document_repository.h"
#include "shell/file_opener.h"
#include "shell/file_sharer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;
using DocumentsTestData::Row;

namespace {

// Reads a PDF back as plain text with the pdftotext program, where "-" sends the output to
// standard output. simplified() turns the runs of spaces and line breaks left by the layout into
// single spaces, so a search is not upset by the position of words. If the program is missing,
// takes over 60 seconds or exits with an error, the result is empty and the contains checks of the
// callers fail.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

// Each test stores a document through DocumentsTestData, reads it back with its relations and
// gives it to the files() or dialogs() part of a DocumentsController. The outcome is then read
// where a user would meet it: the message texts kept by the fixture, the path given to the opener
// or sharer double, or the map that describes a dialog. init makes a new fixture and new doubles
// for every test and data row.
class TestDocumentsActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fx;
    // Shared with the Container: the application code finds the double there, while the test keeps
    // its own reference to read what was opened.
    std::shared_ptr<FileOpenerDouble> m_opener;
    std::shared_ptr<FileSharerDouble> m_sharer;

    QStringList texts() const { return m_fx->messages().texts(); }
    // With no messages the index is -1, and value() then gives an empty string where at() would
    // stop the program.
    QString lastText() const { return texts().value(texts().size() - 1); }

    Document stored(qint64 id)
    {
        // The result is dereferenced without a check, so the id must belong to a stored document.
        return *TestSupport::await(Container::find<DocumentRepository>()->getDocumentWithRelationsById(id));
    }

    // The document as the list hands it to an action.
    Document listed(const Row &row = Row{}) { return stored(DocumentsTestData::addDocument(row)); }

private slots:
    void init()
    {
        // Zero waits, set as defaults before any test body constructs its controller.
        DocumentsController::setDefaultTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)});
        m_fx = std::make_unique<PosFixture>();
        DocumentsTestData::addStateTypes();
        m_opener = std::make_shared<FileOpenerDouble>();
        m_sharer = std::make_shared<FileSharerDouble>();
        // Registered before the test body runs, so a file action that looks up an opener or sharer
        // finds the double and no desktop program starts.
        Container::put<FileOpener>(m_opener);
        Container::put<FileSharer>(m_sharer);
        // A fixed morning time, so that texts which depend on the clock come out the same on every
        // run.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 9, 30, 0); });
    }

    void cleanup()
    {
        // The test lets go of its own references first and then takes down the fixture.
        m_opener.reset();
        m_sharer.reset();
        m_fx.reset();
    }

    // Takes one sale through the three states of its stored file: missing, up to date, and older
    // than the document. The message text tells which way was taken.
    void pdfIsBuiltThenReusedAndRebuiltWhenTheDocumentChanged()
    {
        DocumentsController documents;
        const Document sale = listed();
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        QCOMPARE(lastText(), QStringLiteral("PDF generado y guardado correctamente"));
        QCOMPARE(m_opener->opened.size(), 1);
        const QString path = m_opener->opened.first();
        // The name is series and number, NV01-1 for this sale. The opener gets the path with the
        // platform's own separators, so the expected one is converted as well.
        QCOMPARE(path, QDir::toNativeSeparators(PdfStorage::folder(QStringLiteral("pdf")) + QStringLiteral("/NV01-1.pdf")));
        const QString text = pdfText(path);
        QVERIFY2(text.contains(QStringLiteral("NV01")) && text.contains(QStringLiteral("Gaseosa Cola 500ml")),
                 qPrintable(text));
        // The flag and its text must both be reset when the action ends, or the screen would go on
        // showing work in progress.
        QVERIFY(!documents.files()->isProcessing());
        QVERIFY(documents.files()->processingMessage().isEmpty());

        // Asked again: the stored file, not a new one.
        const QDateTime written = QFileInfo(path).lastModified();
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        QCOMPARE(lastText(), QStringLiteral("PDF abierto desde almacenamiento local"));
        // The message alone would not prove reuse; an unchanged modification time shows that the
        // file was not written again.
        QCOMPARE(QFileInfo(path).lastModified(), written);

        // The document changed after the file was written: built again.
        m_fx->exec(QStringLiteral("UPDATE documents SET customer = 'Ana Torres Ruiz', updated_at = "
                                  "'2099-01-01T00:00:00.000' WHERE id = ?"),
                   {*sale.id});
        // The variable sale still holds the old customer, yet the new name is expected in the PDF,
        // so the action has to read the document from the database again. The year 2099 makes
        // updated_at later than the file's modification time, which comes from the file system and
        // not from the clock fixed in init.
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        QCOMPARE(lastText(), QStringLiteral("PDF generado y guardado correctamente"));
        QVERIFY(pdfText(path).contains(QStringLiteral("Ana Torres Ruiz")));

        // The ticket is a file of its own in its own folder.
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("TICKET")));
        // Both formats use the name NV01-1.pdf, so in a shared folder the ticket and the A4 sheet
        // would overwrite each other.
        QCOMPARE(m_opener->opened.last(),
                 QDir::toNativeSeparators(PdfStorage::folder(QStringLiteral("ticket")) + QStringLiteral("/NV01-1.pdf")));
    }

    void pdfNameNeverLeavesItsFolder()
    {
        DocumentsController documents;
        // The series becomes part of the file name. Joined to the folder as it stands, "../../x"
        // would climb two levels up.
        const Document sale = listed({"80", "../../x", 4});
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        QCOMPARE(m_opener->opened.size(), 1);
        const QFileInfo file(m_opener->opened.first());
        // cleanPath resolves any ".." first, so the comparison is between real locations and not
        // between spellings.
        QCOMPARE(QDir::cleanPath(file.absolutePath()), QDir::cleanPath(PdfStorage::folder(QStringLiteral("pdf"))));
        QVERIFY(file.exists());
    }

    void documentWithoutLinesHasNoPdf()
    {
        DocumentsController documents;
        Document sale = listed();
        // Cleared in this copy alone; the stored document keeps its line. The action must
        // therefore judge by the document it was given.
        sale.documentItems.clear();
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        TestSupport::outcome(documents.files()->shareDocument(sale, QStringLiteral("A4")));
        // The same text twice, once from the PDF action and once from sharing.
        QCOMPARE(texts(), (QStringList{"El documento no tiene items para generar PDF",
                                       "El documento no tiene items para generar PDF"}));
        // Both actions stop before a file is handed on, and the processing flag must not stay set
        // after such an early end.
        QVERIFY(m_opener->opened.isEmpty() && m_sharer->shared.isEmpty());
        QVERIFY(!documents.files()->isProcessing());
    }

    void shareSendsTheFileWithTheGreeting()
    {
        DocumentsController documents;
        const Document sale = listed({"03", "B001", 12});
        TestSupport::outcome(documents.files()->shareDocument(sale, QStringLiteral("TICKET")));
        QCOMPARE(lastText(), QStringLiteral("Ticket listo para compartir"));
        QCOMPARE(m_sharer->shared.size(), 1);
        // Each shared entry is a pair: the path first, the accompanying text second.
        QCOMPARE(m_sharer->shared.first().first,
                 QDir::toNativeSeparators(PdfStorage::folder(QStringLiteral("ticket")) + QStringLiteral("/B001-12.pdf")));
        // No company stored: the placeholder's name.
        QCOMPARE(m_sharer->shared.first().second, QStringLiteral("Buenos días, le adjuntamos su Boleta, atte: name"));

        // A desktop that cannot show the file.
        m_sharer->answer = false;
        // The second share asks for A4, so it also needs a file of its own in the other folder.
        // The refusal comes from the sharer at the last step, and it too must clear the processing
        // flag.
        TestSupport::outcome(documents.files()->shareDocument(sale, QStringLiteral("A4")));
        QCOMPARE(lastText(), QStringLiteral("No hay aplicaciones disponibles para compartir"));
        QVERIFY(!documents.files()->isProcessing());
    }

    void typeWords()
    {
        QCOMPARE(DocumentFileActions::documentTypeWord(QStringLiteral("03")), QStringLiteral("Boleta"));
        // "07" has no word of its own here and gets the general one, while
        // DocumentDisplay::typeName calls the same code "Nota Crédito".
        QCOMPARE(DocumentFileActions::documentTypeWord(QStringLiteral("07")), QStringLiteral("comprobante"));
        QCOMPARE(DocumentFileActions::documentTypeWord(QStringLiteral("80")), QStringLiteral("Nota de venta"));
    }

    void withoutItsBranchNothingIsPrintedOrRendered()
    {
        // Neither the back office (unreachable here) nor the local table
        // knows branch 1: no made-up branch goes on paper.
        m_fx->exec(QStringLiteral("DELETE FROM warehouses"));
        // Both tables must be empty, so that no local row can stand in for the branch.
        m_fx->exec(QStringLiteral("DELETE FROM establishments"));
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        // The printer is set up completely and really listens, so the failure below can be put
        // down to the missing branch and not to a missing printer.
        InstallationSettings::instance()->setPrinterPort(printer.port());
        m_fx->setPreference(QStringLiteral("selectedPrinterName"), QStringLiteral("Caja 1"));
        m_fx->setPreference(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        m_fx->setPreference(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
        DocumentsController documents;
        const Document sale = listed();
        QVERIFY(!TestSupport::await(documents.files()->printTicket(sale)));
        // Two prefixes are joined, the print action's and the branch lookup's. Just the start is
        // compared, because the cause follows the last colon. The PDF action below puts "Error: "
        // in front of the same lookup text.
        QVERIFY2(lastText().startsWith(QStringLiteral("Error al imprimir: Error al obtener datos de establecimiento: ")),
                 qPrintable(lastText()));
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        QVERIFY2(lastText().startsWith(QStringLiteral("Error: Error al obtener datos de establecimiento: ")),
                 qPrintable(lastText()));
        QVERIFY(m_opener->opened.isEmpty());
        // Not a single byte arrived, so the branch has to be fetched before anything is sent; a
        // ticket cut off halfway would show up here.
        QCOMPARE(printer.received(), QByteArray());
    }

    void paymentsDialog()
    {
        DocumentsController documents;
        // The last value is the total, 20.00, against which the payments below are counted.
        Document sale = listed({"80", "NV01", 9, Sample::ana, "Ana Torres", "01", "2026-01-03T10:00:00.000", 20.0});
        // A second payment without local id, and 0.01 still owed.
        DocumentPayment card;
        card.paymentMethodTypeId = QStringLiteral("05");
        card.reference = QStringLiteral("OP-77");
        card.payment = 5.0;
        card.dateOfPayment = *DateTime::local(2026, 1, 4);
        // 14.99 here and 5.00 by card make 19.99 of 20.00, which leaves the 0.01.
        sale.documentPayments.first().payment = 14.99;
        sale.documentPayments.append(card);

        // The task lasts as long as the dialog is open, so it is kept; awaiting it here would wait
        // for a close that comes further down.
        auto task = documents.dialogs()->showPaymentSummary(sale);
        QVariantMap dialog = documents.dialogs()->paymentSummary();
        QVERIFY(dialog.value("open").toBool());
        QCOMPARE(dialog.value("label").toString(), QStringLiteral("NV01-9"));
        const QVariantList rows = dialog.value("rows").toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value("label").toString(),
                 QStringLiteral("PAGO - ") + QString::number(*sale.documentPayments.first().id));
        QCOMPARE(rows.at(0).toMap().value("method").toString(), QStringLiteral("Efectivo"));
        // A payment with an id is labelled with that id. This one has none and takes its place in
        // the list, counted from 1.
        QCOMPARE(rows.at(1).toMap().value("label").toString(), QStringLiteral("PAGO - 2"));
        QCOMPARE(rows.at(1).toMap().value("method").toString(), QStringLiteral("Yape/Plin"));
        QCOMPARE(rows.at(1).toMap().value("date").toString(), QStringLiteral("04/01/2026"));
        QCOMPARE(rows.at(1).toMap().value("reference").toString(), QStringLiteral("OP-77"));
        QCOMPARE(dialog.value("total").toString(), QStringLiteral("S/ 20.00"));
        QCOMPARE(dialog.value("paid").toString(), QStringLiteral("S/ 19.99"));
        QCOMPARE(dialog.value("pending").toString(), QStringLiteral("S/ 0.01"));
        // One cent still counts as owed, so writing off so small a difference as rounding would
        // break this.
        QVERIFY(dialog.value("pendingDue").toBool());
        QVERIFY(!task.isReady());
        documents.dialogs()->closePaymentSummary();
        // Closing lets the task finish, possibly after another turn of the event loop, hence the
        // retrying check.
        QTRY_VERIFY(task.isReady());
        QVERIFY(!documents.dialogs()->paymentSummary().value("open").toBool());

        // Paid over the total: nothing pending, shown as 0.00.
        sale.documentPayments.last().payment = 9.0;
        // 14.99 and 9.00 make 23.99, which is 3.99 over the total. The negative rest is cut off at
        // zero and the due flag goes off with it.
        auto again = documents.dialogs()->showPaymentSummary(sale);
        QCOMPARE(documents.dialogs()->paymentSummary().value("pending").toString(), QStringLiteral("S/ 0.00"));
        QVERIFY(!documents.dialogs()->paymentSummary().value("pendingDue").toBool());
        documents.dialogs()->closePaymentSummary();

        // Loaded without payments: read again; a missing document warns.
        Document bare = sale;
        bare.documentPayments.clear();
        auto reread = documents.dialogs()->showPaymentSummary(bare);
        // One row and not two: the card payment was added in memory, while the database holds just
        // the payment stored with the sale. An empty list is thus taken as not loaded and not as
        // unpaid.
        QCOMPARE(documents.dialogs()->paymentSummary().value("rows").toList().size(), 1);
        documents.dialogs()->closePaymentSummary();
        Document missing;
        missing.id = 999;
        // Nothing is stored under id 999, so the call ends by itself with a warning and does not
        // wait for a dialog to be closed.
        TestSupport::outcome(documents.dialogs()->showPaymentSummary(missing));
        QCOMPARE(lastText(), QStringLiteral("No se pudo cargar la información de pagos."));
    }

    // Every code the sale screen stores is named in the payments dialog as
    // the ticket names it; the dialog's own five codes keep their words.
    void paymentMethodNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("01") << "01" << "Efectivo";
        QTest::newRow("02") << "02" << "Tarjeta de crédito";
        QTest::newRow("03") << "03" << "Tarjeta de débito";
        QTest::newRow("04") << "04" << "Transferencia";
        QTest::newRow("05") << "05" << "Yape/Plin";
        // Shares its name with "04", so a name cannot be turned back into a code.
        QTest::newRow("06") << "06" << "Transferencia";
        QTest::newRow("14") << "14" << "Yape";
        QTest::newRow("15") << "15" << "Plin";
        // An unlisted code and an empty one get the same fallback name and do not leave the field
        // blank.
        QTest::newRow("unknown") << "99" << "Otro";
        QTest::newRow("none") << "" << "Otro";
    }

    void paymentMethodNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        DocumentsController documents;
        Document sale = listed({"80", "NV01", 9, Sample::ana, "Ana Torres", "01", "2026-01-03T10:00:00.000", 20.0});
        // Changed in memory only. The payment list is not empty, so the dialog shows it as given
        // and does not read the stored one.
        sale.documentPayments.first().paymentMethodTypeId = code;
        auto task = documents.dialogs()->showPaymentSummary(sale);
        const QVariantList rows = documents.dialogs()->paymentSummary().value("rows").toList();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toMap().value("method").toString(), name);
        // For these three codes the dialog and the ticket must agree, so a change of name on one
        // side has to be made on the other.
        if (code == QLatin1String("06") || code == QLatin1String("14") || code == QLatin1String("15"))
            QCOMPARE(DocumentReceipt::paymentMethodName(code), name);
        documents.dialogs()->closePaymentSummary();
        QTRY_VERIFY(task.isReady());
    }

    void linesDialog()
    {
        DocumentsController documents;
        const Document sale = listed();
        auto task = documents.dialogs()->showDocumentItems(sale);
        const QVariantMap dialog = documents.dialogs()->documentItemsDialog();
        QVERIFY(dialog.value("open").toBool());
        // The singular form, as the sample sale has one line.
        QCOMPARE(dialog.value("countText").toString(), QStringLiteral("1 item"));
        // value(0) on an empty list gives an empty map, so a missing row fails the comparisons
        // below and does not crash the test.
        const QVariantMap line = dialog.value("rows").toList().value(0).toMap();
        QCOMPARE(line.value("name").toString(), QStringLiteral("Gaseosa Cola 500ml"));
        QCOMPARE(line.value("quantity").toString(), QStringLiteral("2.00 unid."));
        QCOMPARE(line.value("unitPrice").toString(), QStringLiteral("x  S/ 5.90"));
        // 2.00 units at 5.90 make 11.80, and with a single line the document's total is the same.
        QCOMPARE(line.value("total").toString(), QStringLiteral("S/ 11.80"));
        QCOMPARE(dialog.value("total").toString(), QStringLiteral("S/ 11.80"));
        documents.dialogs()->closeDocumentItems();
        QTRY_VERIFY(task.isReady());

        Document missing;
        missing.id = 999;
        // As with the payments, a document that cannot be found ends the call with a message and
        // opens no dialog.
        TestSupport::outcome(documents.dialogs()->showDocumentItems(missing));
        QCOMPARE(lastText(), QStringLiteral("No hay items para mostrar o no se pudo cargar la información."));
    }

    void lineNames_data()
    {
        QTest::addColumn<QVariant>("snapshot");
        QTest::addColumn<QString>("pdfName");
        QTest::addColumn<QString>("expected");
        // Has both keys, to fix the order: the description wins over the name.
        QTest::newRow("map description") << QVariant(QVariantMap{{"description", "Arroz"}, {"name", "A"}}) << ""
                                         << "Arroz";
        QTest::newRow("map name") << QVariant(QVariantMap{{"name", "Azúcar"}}) << "" << "Azúcar";
        QTest::newRow("map full description") << QVariant(QVariantMap{{"full_description", "Té verde"}}) << ""
                                              << "Té verde";
        // Text is tried as JSON first and searched for the same keys; text that is not JSON, as in
        // the next row, is the name itself.
        QTest::newRow("json text") << QVariant(QStringLiteral("{\"name\":\"Café\"}")) << "" << "Café";
        QTest::newRow("plain text") << QVariant(QStringLiteral("no es json")) << "" << "no es json";
        QTest::newRow("none") << QVariant() << "" << "Item";
        // "Item" is the fallback word, so finding it stored counts as having no name, and the PDF
        // name takes its place.
        QTest::newRow("Item with a pdf name") << QVariant(QVariantMap{{"description", "Item"}}) << "Leche Gloria"
                                              << "Leche Gloria";
        QTest::newRow("none with a pdf name") << QVariant() << "Yogurt" << "Yogurt";
    }

    void lineNames()
    {
        QFETCH(QVariant, snapshot);
        QFETCH(QString, pdfName);
        QFETCH(QString, expected);
        // An empty column stands for no PDF name and is passed as an empty optional, not as an
        // empty string.
        QCOMPARE(DocumentDisplay::lineName(snapshot, pdfName.isEmpty() ? std::nullopt : std::optional<QString>(pdfName)),
                 expected);
    }

    void badgesAndFormats()
    {
        QCOMPARE(DocumentDisplay::statusInfo(QStringLiteral("Registrado")).value("text").toString(),
                 QStringLiteral("REGISTRADO"));
        QCOMPARE(DocumentDisplay::statusInfo(QStringLiteral("aceptado")).value("color").toString(),
                 QStringLiteral("#757575"));
        QCOMPARE(DocumentDisplay::statusInfo(QStringLiteral("Anulado")).value("color").toString(),
                 QStringLiteral("#F44336"));
        // These sync states have no label of their own and share the one for unknown.
        for (const QString &state : {QStringLiteral("DELETED"), QStringLiteral("PENDING_CLOSED"), QString()})
            QCOMPARE(DocumentDisplay::syncStatusInfo(state).value("text").toString(), QStringLiteral("DESCONOCIDO"));
        QCOMPARE(DocumentDisplay::formatTime(QString()), QStringLiteral("--:--"));
        // Text that is not a time is shown unchanged, while an empty one gives the dashes.
        QCOMPARE(DocumentDisplay::formatTime(QStringLiteral("abc")), QStringLiteral("abc"));
        // One form whatever the locale the application runs in (it sets
        // Spanish), and the same as the quotations list.
        for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Spanish, QLocale::Spain),
                                      QLocale(QLocale::Spanish, QLocale::Peru)}) {
            // The default locale holds for the whole process, and Spanish locales write the AM and
            // PM marks differently from English. A format that followed the default would change
            // from one pass to the next.
            QLocale::setDefault(locale);
            QCOMPARE(DocumentDisplay::formatTime(QStringLiteral("14:05:00")), QStringLiteral("02:05 PM"));
            QCOMPARE(DocumentDisplay::formatTime(QStringLiteral("09:30:00")), QStringLiteral("09:30 AM"));
            QCOMPARE(QuotationRows::formatTime(QStringLiteral("14:05:00")), QStringLiteral("02:05 PM"));
        }
        // Put back to the C locale so that the Spanish default does not carry over into the tests
        // that follow.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(DocumentDisplay::typeName(QStringLiteral("07")), QStringLiteral("Nota Crédito"));
        QCOMPARE(DocumentDisplay::typeIcon(QStringLiteral("07")), QStringLiteral("credit_card"));
        QCOMPARE(DocumentDisplay::typeIcon(QStringLiteral("80")), QStringLiteral("description"));
        QCOMPARE(DocumentDisplay::cardColor(8), QStringLiteral("#006A71"));
    }

    void unknownActionDoesNothing()
    {
        DocumentsController documents;
        documents.onInit();
        QTRY_VERIFY(!documents.isLoading());
        DocumentsTestData::addDocument(Row{});
        // The document was stored after the first load had ended, so the list does not know it
        // until it is refreshed.
        TestSupport::outcome(documents.forceRefreshDocuments());
        QTRY_COMPARE(documents.rowCount(), 1);
        // Loading may have left messages of its own, so the count is compared with this value and
        // not with zero.
        const int before = int(texts().size());
        const qint64 id = *documents.documents().first().id;
        documents.handleDocumentAction(id, QStringLiteral("borrar"));
        // An id with no row in the list, this time with a valid key: both halves of the request
        // have to match.
        documents.handleDocumentAction(id + 1000, QStringLiteral("pdf"));
        // Gives an action that was started by mistake a turn to run; without it the check below
        // could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(texts().size(), before);
        QVERIFY(!documents.files()->isProcessing());
        // A known key on a row starts its action.
        documents.handleDocumentAction(id, QStringLiteral("view_items"));
        // The action is started without a task to await here, so its effect is polled for.
        QTRY_VERIFY(documents.dialogs()->documentItemsDialog().value("open").toBool());
        // Ends the wait of the opened dialog before the controller goes out of scope.
        documents.dialogs()->closeDocumentItems();
    }
};

QTEST_MAIN(TestDocumentsActions)
#include "test_documents_actions.moc"
