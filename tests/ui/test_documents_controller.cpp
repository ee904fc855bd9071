// The documents controller's print path and reload over the sample shop:
// the ticket reaches a loopback printer, the printer keys are read at each
// print, and printTicket reports whether it printed.
#include "ui/documents/documents_controller.h"
#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "loopback_printer.h"
#include "pos_fixture.h"

#include "core/container.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "remote/document_repository.h"

#include <QTest>

#include <memory>

using Sample = PosFixture::Sample;

// Sales are made by the point-of-sale controller and saved in the fixture's database; the
// documents controller then prints or lists them. Messages are read from the fixture, and the
// printer is a loopback server that records the bytes it receives.
class TestDocumentsController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PosFixture> m_fx;
    std::shared_ptr<PosController> m_pos;

    // A sale of two colas stored through the repository, read back.
    Document storedSale()
    {
        // The unit is built by hand from the item's own unit type and sale price, with one piece
        // per unit, so the cart's quantity of 2 means two colas.
        const Item cola = m_fx->item(Sample::cola);
        ItemUnitType unit;
        unit.itemId = Sample::cola;
        unit.unitTypeId = cola.unitTypeId;
        unit.quantityUnit = 1.0;
        unit.price1 = cola.saleUnitPrice;
        m_pos->lines()->addToCart(cola, unit, 2);
        Document document = TestSupport::await(m_pos->generateDocumentFromCurrentCart(
            QStringLiteral("80"), QStringLiteral("NV01"),
            {QVariantMap{{"payment_method_type_id", "01"}, {"description", "Efectivo"}, {"amount", 5.0}, {"change", 0.0}}}));
        // Set before saving, so the stored sale belongs to the sample cashier.
        document.userId = Sample::cashier;
        auto repository = Container::find<DocumentRepository>();
        const auto id = TestSupport::await(repository->createDocument(document));
        // The document is read again with its relations because printing needs the customer's
        // data; a document without it is refused, as documentWithoutCustomerIsNotPrinted shows.
        return *TestSupport::await(repository->getDocumentWithRelationsById(id.value_or(0)));
    }

    QStringList texts() const { return m_fx->messages().texts(); }

private slots:
    void init()
    {
        m_fx = std::make_unique<PosFixture>();
        m_pos = m_fx->makeController();
    }

    void cleanup()
    {
        // The controller came from the fixture, so this reference to it is released before the
        // fixture goes.
        m_pos.reset();
        m_fx.reset();
    }

    void printTicketReportsItsOutcome()
    {
        DocumentsController documents;
        const Document sale = storedSale();
        // The precondition for the first half: if a printer were already selected, the refusal
        // below would not be tested.
        QVERIFY(!documents.files()->hasSelectedPrinter());

        // No printer chosen: nothing sent, the error, and false.
        QVERIFY(!TestSupport::await(documents.files()->printTicket(sale)));
        QVERIFY2(texts().contains(QStringLiteral("Error al imprimir: No hay impresora seleccionada")),
                 qPrintable(texts().join(" | ")));
        // The failed attempt must leave neither the busy flag nor its text behind, since the same
        // controller prints again below.
        QVERIFY(!documents.files()->isProcessing());
        QVERIFY(documents.files()->processingMessage().isEmpty());

        // Chosen in the settings afterwards: read again at this print.
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        // The printer's settings live in two places: the port in the installation settings, the
        // name, address and type in the preferences. All of them have to be set for the ticket to
        // reach the loopback server.
        InstallationSettings::instance()->setPrinterPort(printer.port());
        auto preferences = Preferences::instance();
        preferences->setString(QStringLiteral("selectedPrinterName"), QStringLiteral("Caja 1"));
        preferences->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        preferences->setString(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
        preferences->setBool(QStringLiteral("printLogoEnabled"), false);
        QVERIFY(TestSupport::await(documents.files()->printTicket(sale)));
        // The bytes are complete only once every connection has closed. Asking for at least one
        // connection keeps 0 == 0 from passing before anything was sent.
        QTRY_VERIFY(printer.connections() >= 1 && printer.closedCount() == printer.connections());
        // If the check fails, the first 200 bytes are shown in hexadecimal, because a ticket
        // contains control bytes that do not print as text.
        QVERIFY2(printer.received().contains("NV01"), printer.received().left(200).toHex().constData());
        QVERIFY(texts().contains(QStringLiteral("Ticket impreso localmente correctamente")));
        QCOMPARE(documents.files()->selectedPrinterName(), QStringLiteral("Caja 1"));
        QVERIFY(!documents.files()->isProcessing());
    }

    void documentWithoutCustomerIsNotPrinted()
    {
        DocumentsController documents;
        // A working printer is configured in full, so the refusal can only come from the document.
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        InstallationSettings::instance()->setPrinterPort(printer.port());
        auto preferences = Preferences::instance();
        preferences->setString(QStringLiteral("selectedPrinterName"), QStringLiteral("Caja 1"));
        preferences->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        preferences->setString(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
        // Has an id, a series and a number but no customer, which is enough to reach the customer
        // check and fail there.
        Document missing;
        missing.id = 999;
        missing.series = QStringLiteral("NV01");
        missing.number = 9;
        QVERIFY(!TestSupport::await(documents.files()->printTicket(missing)));
        QVERIFY(texts().contains(QStringLiteral("Error al imprimir: El documento no tiene información del cliente.")));
        // The refusal must come before any output: not even the start of a ticket may reach the
        // printer.
        QCOMPARE(printer.received(), QByteArray());
    }

    void forceRefreshLoadsPageOne()
    {
        DocumentsController documents;
        // The sale is stored after the controller is constructed and onInit is not called, so the
        // refresh itself has to bring the row in.
        storedSale();
        // The outcome text tells whether the task finished or failed; "ok" means that it ended
        // without an error.
        QCOMPARE(TestSupport::outcome(documents.forceRefreshDocuments()), QStringLiteral("ok"));
        QTRY_COMPARE(documents.totalCount(), 1);
        QCOMPARE(documents.documents().size(), 1);
        QCOMPARE(documents.documents().first().series, QStringLiteral("NV01"));
        QCOMPARE(documents.totalPages(), 1);
        QCOMPARE(documents.currentPage(), 1);
        QVERIFY(!documents.isLoading());
    }
};

// Runs the private slots as tests, with init and cleanup around each one.
QTEST_MAIN(TestDocumentsController)
#include "test_documents_controller.moc"
