// The documents list and its actions on a client device (mode 1): the
// controller reads, filters and pages through the real shop server on
// 127.0.0.1, has the server render the PDF, and reports the server's own
// reason when the server cannot print.
#include "ui/documents/documents_controller.h"

#include "await_task.h"
#include "client_mode_fixture.h"
#include "documents_test_data.h"
#include "silent_server.h"
#include "ui_messages_double.h"

#include "core/app_paths.h"
#include "printing/pdf_storage.h"
#include "core/container.h"
#include "core/preferences.h"
#include "remote/document_api_provider.h"
#include "remote/document_repository.h"
#include "remote/establishment_api_provider.h"
#include "remote/establishment_repository.h"
#include "shell/file_opener.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <memory>

using DocumentsTestData::Row;

namespace {

// Keeps the controller's own order, so a comparison with these labels checks the sorting as well
// as which documents were loaded.
QStringList labels(const DocumentsController &controller)
{
    QStringList out;
    for (const Document &document : controller.documents())
        out << DocumentsController::documentLabel(document);
    return out;
}

} // namespace

// Every test runs against a fixture built afresh by init and dropped by cleanup. The same fixture
// supplies the shop server, its database and the providers through which the client's repositories
// reach it, so rows inserted on the shop's side come back to the controller over HTTP.
class TestDocumentsClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;
    // Belongs to the test object and so outlives each fixture; its snackbars would pile up from
    // one test to the next if init did not clear them.
    UiMessagesDouble m_messages;
    // Shared with the container, so a test can read here which paths the code under test asked to
    // open.
    std::shared_ptr<FileOpenerDouble> m_opener;

    // Gives an empty string when nothing was shown, so that a comparison fails with a readable
    // difference instead of calling last() on an empty list.
    QString lastText() const
    {
        return m_messages.snackbars.isEmpty() ? QString() : m_messages.snackbars.last().message;
    }

private slots:
    void init()
    {
        // The defaults are static and are set before a test constructs its controller, so the zero
        // delays apply from its first load.
        DocumentsController::setDefaultTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)});
        m_messages.snackbars.clear();
        UiMessages::setCurrent(&m_messages);
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());

        // The shop's database: two customers (local 1 and 2, back-office 7
        // and 9), a branch, and documents of both.
        DocumentsTestData::addStateTypes();
        // Local and back-office ids differ on purpose (1 and 7, 2 and 9). With equal ids, a filter
        // that mixed the two up would still find the right documents.
        DocumentsTestData::exec(QStringLiteral("INSERT INTO persons (id, remote_id, type, identity_document_type_id, "
                                               "number, name, created_at) VALUES (1, 7, 'customers', '1', "
                                               "'40000001', 'Ana Torres', '2026-01-01'), (2, 9, 'customers', '1', "
                                               "'40000002', 'Luis Ñique', '2026-01-01')"));
        DocumentsTestData::exec(QStringLiteral("INSERT INTO establishments (id, remote_id, description, address, code, "
                                               "created_at, updated_at) VALUES (1, 1, 'Tienda Central', "
                                               "'Av. Larco 123', '0000', '2026-01-01', '2026-01-01')"));
        // Eleven boletas are one more than a page of ten, which gives a second page with a single
        // row. The minute is padded to two digits, so the times run from 10:01 to 10:11 and number
        // 11 is the newest.
        for (int n = 1; n <= 11; ++n)
            DocumentsTestData::addDocument(
                {"03", "B001", n, 1, "Ana Torres", "05",
                 QStringLiteral("2026-01-02T10:%1:00.000").arg(n, 2, 10, QLatin1Char('0'))});
        // Dated a day after the boletas, so it comes first in the unfiltered list; the print and
        // PDF tests rely on that when they take the first document.
        DocumentsTestData::addDocument({"80", "NV01", 1, 2, "Luis Ñique", "01", "2026-01-03T10:00:00.000"});

        // The client's side: its repositories ask the shop server.
        Container::remove<DocumentRepository>(QString(), true);
        // Both repositories are replaced before a test constructs its controller, because the
        // controller must find the ones that talk to the server and not those registered earlier.
        Container::remove<EstablishmentRepository>(QString(), true);
        Container::put<DocumentRepository>(
            std::make_shared<DocumentRepository>(f->clientProvider<DocumentApiProvider>(), nullptr));
        Container::put<EstablishmentRepository>(
            std::make_shared<EstablishmentRepository>(f->clientProvider<EstablishmentApiProvider>()));
        m_opener = std::make_shared<FileOpenerDouble>();
        Container::put<FileOpener>(m_opener);
    }

    void cleanup()
    {
        // The fixture goes while the message double is still registered, so a message raised
        // during teardown has somewhere to go. Only then is the pointer withdrawn.
        m_opener.reset();
        f.reset();
        UiMessages::setCurrent(nullptr);
    }

    void listFiltersAndPagesThroughTheShopServer()
    {
        DocumentsController documents;
        documents.onInit({{"mode", "electronic"}});
        QTRY_VERIFY(!documents.isLoading());
        // Electronic mode leaves out type 80, so the eleven boletas count and the note does not.
        // At ten rows a page that makes two pages.
        QCOMPARE(documents.totalCount(), 11);
        QCOMPARE(documents.totalPages(), 2);
        QCOMPARE(labels(documents).first(), QStringLiteral("B001-11"));

        documents.changePage(2);
        // Changing the page replaces the rows instead of appending to them: only the eleventh and
        // oldest boleta is left.
        QTRY_COMPARE(labels(documents), QStringList{"B001-1"});

        // All modes, one customer: the server is asked by back-office id.
        documents.setMode(QStringLiteral("all"));
        // Setting the mode reloads without a call to applyFilters, and the note now joins the
        // eleven boletas.
        QTRY_COMPARE(documents.totalCount(), 12);
        // Both ids repeat the row that init inserted. The note itself was stored under the local
        // id 2, while 9 is the id the back office knows.
        Person luis;
        luis.id = 2;
        luis.remoteId = 9;
        luis.name = QStringLiteral("Luis Ñique");
        documents.filters()->setSelectedCustomer(luis);
        documents.filters()->applyFilters();
        QTRY_COMPARE(labels(documents), QStringList{"NV01-1"});

        // Type, number and dates.
        documents.filters()->setSelectedCustomer(std::nullopt);
        // The setters only record the choices; the single applyFilters below puts them in force
        // together.
        documents.filters()->setSelectedDocumentTypeId(QStringLiteral("03"));
        documents.filters()->setNumberText(QStringLiteral("4"));
        documents.filters()->setStartDate(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        // Start and end are the same midnight, yet B001-4 was issued at 10:04 that day, so the end
        // date has to cover its whole day.
        documents.filters()->setEndDate(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        documents.filters()->applyFilters();
        QTRY_COMPARE(labels(documents), QStringList{"B001-4"});
        // The range now ends on the day before it starts, which must give an empty list and not an
        // error.
        documents.filters()->setEndDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        documents.filters()->applyFilters();
        QTRY_COMPARE(documents.totalCount(), 0);

        // The phone list appends page 2 through the server.
        documents.filters()->resetFilters();
        QTRY_COMPARE(documents.totalCount(), 12);
        // Waits for the whole task, so the sizes below can be compared at once: ten rows from page
        // 1 plus the two left on page 2 make twelve.
        TestSupport::outcome(documents.loadMore());
        QCOMPARE(documents.documents().size(), 12);
        QCOMPARE(documents.lastLoadedPage(), 2);
    }

    // The link to the shop server is down: the list says so after its own
    // prefix in the words paying uses, whether the server never answers
    // (its deadline made short here) or refuses the connection.
    void anUnansweredListSaysTheShopServerCouldNotBeReached_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("never answers") << false;
        QTest::newRow("refuses") << true;
    }
    void anUnansweredListSaysTheShopServerCouldNotBeReached()
    {
        QFETCH(bool, refused);
        // Declared outside the branch so that it stays alive, and keeps the request waiting, until
        // the test ends.
        SilentServer silent;
        QString apiUrl = silent.apiUrl();
        if (refused) {
            // Port 0 lets the system pick a free port. The server is destroyed at the end of this
            // block, so nothing listens on that port by the time the controller connects and the
            // connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            apiUrl = QStringLiteral("http://127.0.0.1:%1/api/").arg(closed.serverPort());
        }
        auto provider = std::make_shared<DocumentApiProvider>(apiUrl);
        provider->updateBaseUrl(apiUrl, 1);
        // Far below the ten seconds the check further down allows, so the case without an answer
        // ends by this deadline and not by the test's own time-out.
        provider->setRequestTimeout(std::chrono::milliseconds(300));
        // Takes out the repository that init registered, which points at the working server,
        // before the controller is constructed.
        Container::remove<DocumentRepository>(QString(), true);
        Container::put<DocumentRepository>(std::make_shared<DocumentRepository>(provider, nullptr));

        DocumentsController documents;
        documents.onInit();
        const QString expected = QStringLiteral("No se pudo conectar con el servidor local. Intente de nuevo.");
        QTRY_COMPARE_WITH_TIMEOUT(documents.loadError(), expected, 10000);
        QVERIFY(!documents.isLoading());
        // loadError holds the bare reason, while the snackbar adds the prefix. It is polled
        // because the message may arrive after the error is set.
        QTRY_COMPARE(lastText(), QStringLiteral("Error al cargar documentos: ") + expected);
    }

    void printRefusedByTheServerShowsItsReason()
    {
        DocumentsController documents;
        documents.onInit();
        QTRY_VERIFY(!documents.isLoading());
        // Without arguments the list covers all modes, so this is the note NV01-1. The copy keeps
        // it independent of later changes to the list.
        const Document sale = documents.documents().first();
        // No printer on this device: the server prints, and has none either.
        QVERIFY(Preferences::instance()->getStringOr(QStringLiteral("selectedPrinterName"), {}).isEmpty());
        // A refusal by the server ends the task with false; the reason travels through the
        // snackbar checked next.
        QVERIFY(!TestSupport::await(documents.files()->printTicket(sale)));
        QVERIFY2(lastText().startsWith(QStringLiteral("Error al imprimir: "))
                     && lastText().contains(QStringLiteral("No se encontraron impresoras disponibles en el servidor.")),
                 qPrintable(lastText()));
        // The busy flag must fall after a failure too, or the screen would stay blocked.
        QVERIFY(!documents.files()->isProcessing());
    }

    void pdfComesFromTheShopServer()
    {
        DocumentsController documents;
        documents.onInit();
        QTRY_VERIFY(!documents.isLoading());
        const Document sale = documents.documents().first();
        TestSupport::outcome(documents.files()->generatePdf(sale, QStringLiteral("A4")));
        QCOMPARE(lastText(), QStringLiteral("PDF generado en servidor local correctamente"));
        QCOMPARE(m_opener->opened.size(), 1);
        // The file is read back from the path handed to the opener, which proves that the PDF was
        // written to disk before it was opened.
        QFile file(m_opener->opened.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("%PDF"));
        // The opener may receive native separators, backslashes on Windows, so the path is
        // normalised before it is compared. The file name is the document's label, series and
        // number.
        QCOMPARE(QDir::fromNativeSeparators(m_opener->opened.first()),
                 PdfStorage::folder(QStringLiteral("pdf")) + QStringLiteral("/NV01-1.pdf"));
    }
};

// Supplies main with a GUI application. The .moc file included after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDocumentsClient)
#include "test_documents_client.moc"
