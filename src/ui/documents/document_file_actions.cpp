/*
 * Prints, builds, opens and shares the files of one sales document, as coroutines. Both
 * generatePdf and shareDocument get their file from documentPdf, which tries a stored file, then
 * the shop server in mode 1, then a build on this device, and reports which source it used. The
 * helpers below those two log a failure and throw it on, and the two actions turn it into a
 * snackbar. documentPdf only switches the busy overlay on, so its callers must switch it off. A
 * QPointer held across the awaits tells them whether this object still exists.
 */
#include "document_file_actions.h"

#include "document_display.h"
#include "documents_controller.h"

#include "ui/widgets/screen_support.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"
#include "shell/ticket_printer.h"
#include "remote/document_repository.h"
#include "shell/print_share_service.h"

#include <QPointer>

namespace {

// Takes no exception as an argument, so it is called only inside catch blocks, while the exception
// is still the current one.
QString actionError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

// Only the exact text "A4" gives "pdf"; "TICKET", "a4" or an empty text gives "ticket". Saving and
// looking up a stored file both use this word, so the two must agree for a saved file to be found
// again.
QString kindOf(const QString &format)
{
    return format == QLatin1String("A4") ? QStringLiteral("pdf") : QStringLiteral("ticket");
}

} // namespace

// The PDF service may be null here. That stops only the local build, which checks for it; printing
// and stored files do not use it.
DocumentFileActions::DocumentFileActions(std::shared_ptr<DocumentRepository> repository, QObject *parent)
    : QObject(parent),
      m_documentRepository(std::move(repository)),
      m_pdfService(Container::findOrNull<PdfService>()),
      m_ticketPrinter(new TicketPrinter(this))
{
    loadSelectedPrinter();
    // Ticket printing reports through the same function as the PDF actions, so both drive one
    // overlay.
    connect(m_ticketPrinter, &TicketPrinter::progress, this, &DocumentFileActions::setProcessing);
}

// When a read throws, the values not yet assigned keep what they had. The signal is sent in both
// cases, so bound views read the properties again.
void DocumentFileActions::loadSelectedPrinter()
{
    try {
        const auto preferences = Preferences::instance();
        m_printLogo = PrinterService::printLogoEnabled(*preferences);
        m_selectedPrinter = PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Screen);
    } catch (const std::exception &error) {
        Logger::shared()->error(QStringLiteral("Error al cargar impresora guardada: ") + exceptionText(error));
    }
    emit selectedPrinterChanged();
}

void DocumentFileActions::setProcessing(bool on, const QString &message, const QString &document)
{
    // The three properties share one notify signal, so all three fields are set before it is sent;
    // otherwise a view could pair a new message with the previous document.
    m_isProcessing = on;
    m_processingMessage = message;
    m_processingDocument = document;
    emit processingChanged();
}

QCoro::Task<bool> DocumentFileActions::printTicket(Document document)
{
    // The printer chosen in the settings may have changed since this
    // screen was made.
    loadSelectedPrinter();
    // The overlay is not set here: the progress signal connected in the constructor does it.
    co_return co_await m_ticketPrinter->printTicket(document);
}

QCoro::Task<Company> DocumentFileActions::currentCompany()
{
    return TicketPrinter::currentCompany();
}

QCoro::Task<Establishment> DocumentFileActions::currentEstablishment()
{
    return TicketPrinter::currentEstablishment();
}

// A refused open and an exception both end as a snackbar here, so the caller gets no error from
// this step.
void DocumentFileActions::viewPdfFile(const QString &path)
{
    try {
        if (!PrintShareService().open(PdfStorage::nativePath(path)))
            showSnackbarNow(QStringLiteral("No se pudo abrir el archivo. Causa: ")
                                + QStringLiteral("no hay un visor disponible para ") + PdfStorage::nativePath(path),
                            SnackbarType::error);
    } catch (...) {
        showSnackbarNow(QStringLiteral("Error inesperado al intentar abrir el PDF: ") + actionError(),
                        SnackbarType::error);
    }
}

// Reads the document again by id and falls back to the one given when nothing is stored. A
// document without an id is looked up as 0.
QCoro::Task<QString> DocumentFileActions::generatePdfLocally(Document document, QString format)
{
    try {
        const std::optional<Document> stored =
            co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
        const Company company = co_await currentCompany();
        const Establishment establishment = co_await currentEstablishment();
        // Thrown inside the try, so a missing service is logged and passed on like a failed build.
        if (!m_pdfService)
            throw AppException(QStringLiteral("Error al generar: servicio de PDF no disponible"));
        const Document full = stored.value_or(document);
        const ResponseModel result =
            co_await m_pdfService->createExampleInvoiceObject(company, full, establishment, format, false);
        // The service can report failure in its result instead of throwing; this turns it into an
        // exception, so callers have one kind of failure to handle.
        if (!result.success)
            throw AppException(QStringLiteral("Error al generar: ") + result.message);
        co_return PdfStorage::save(result.bytes.value_or(QByteArray()), full, kindOf(format));
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error generando PDF localmente: ") + actionError());
        // Only logged here; the action that started the work shows the message.
        throw;
    }
}

QCoro::Task<QString> DocumentFileActions::savePdfFromLocalServer(std::optional<Document> stored, QString format)
{
    // There is no fallback to the caller's document here: without a stored one it fails before the
    // server is asked.
    if (!stored)
        throw AppException(QStringLiteral("No se pudo obtener los datos completos del documento"));
    const Company company = co_await currentCompany();
    const Establishment establishment = co_await currentEstablishment();
    const std::optional<QByteArray> bytes
        = co_await m_documentRepository->generatePdfOnLocalServer(company, *stored, establishment, format);
    // No answer and an empty answer count as the same failure, so an empty file is not saved and
    // later taken for a finished PDF.
    if (!bytes || bytes->isEmpty())
        throw AppException(QStringLiteral("No se pudo generar el PDF en el servidor local"));
    co_return PdfStorage::save(*bytes, *stored, kindOf(format));
}

QCoro::Task<std::optional<DocumentFileActions::DocumentPdf>>
DocumentFileActions::documentPdf(Document document, QString format, QString startMessage, QString localMessage,
                                 bool localWithoutStored)
{
    // The overlay comes on before the check for lines, so even the early return below leaves it on
    // for the caller to clear.
    setProcessing(true, startMessage, DocumentsController::documentLabel(document));
    if (document.documentItems.isEmpty()) {
        showSnackbarNow(QStringLiteral("El documento no tiene items para generar PDF"), SnackbarType::warning);
        co_return std::nullopt;
    }
    // The screen may close while a call is awaited. After that, returning nothing makes the caller
    // skip its success steps.
    QPointer<DocumentFileActions> self(this);
    const std::optional<Document> stored =
        co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
    if (!self)
        co_return std::nullopt;
    const Document full = stored.value_or(document);
    // A stored file is reused only while it is newer than the document's
    // last change.
    if (const auto existing = PdfStorage::existing(full, kindOf(format)))
        co_return DocumentPdf{*existing, full, PdfOrigin::stored};
    // An absent preference reads as -1, so a device with no mode set goes straight to the local
    // build.
    if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 1) {
        std::optional<QString> path;
        try {
            path = co_await savePdfFromLocalServer(stored, format);
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error al generar PDF en servidor local: ") + actionError());
            // With a stored document, a server failure falls through to the local build. Without
            // one, generatePdf passes false and the error goes up to the user, while shareDocument
            // passes true and the PDF is built from the document it was given.
            if (!stored && !localWithoutStored)
                throw;
        }
        if (!self)
            co_return std::nullopt;
        // Still empty when the server failed and the error was let pass above.
        if (path)
            co_return DocumentPdf{*path, full, PdfOrigin::shopServer};
    }
    // Opening passes an empty text and keeps its first message; sharing changes to its second one
    // here.
    if (!localMessage.isEmpty())
        setProcessing(true, localMessage, DocumentsController::documentLabel(document));
    const QString path = co_await generatePdfLocally(full, format);
    if (!self)
        co_return std::nullopt;
    co_return DocumentPdf{path, full, PdfOrigin::local};
}

QCoro::Task<void> DocumentFileActions::generatePdf(Document document, QString format)
{
    QPointer<DocumentFileActions> self(this);
    try {
        const std::optional<DocumentPdf> pdf =
            co_await documentPdf(document, format, QStringLiteral("Generando PDF..."), QString(), false);
        // Empty means that documentPdf has already warned about missing lines or that this object
        // is gone, so there is nothing more to say.
        if (pdf) {
            viewPdfFile(pdf->path);
            if (pdf->origin == PdfOrigin::stored) {
                showSnackbarNow(QStringLiteral("PDF abierto desde almacenamiento local"), SnackbarType::success);
            } else if (pdf->origin == PdfOrigin::shopServer) {
                showSnackbarNow(QStringLiteral("PDF generado en servidor local correctamente"), SnackbarType::success);
            } else {
                showSnackbarNow(QStringLiteral("PDF generado y guardado correctamente"), SnackbarType::success);
                setProcessing(true, QStringLiteral("PDF generado correctamente"),
                              DocumentsController::documentLabel(document));
            }
        }
    } catch (...) {
        const QString error = actionError();
        Logger::shared()->error(QStringLiteral("Error al generar PDF: ") + error);
        showSnackbarNow(QStringLiteral("Error: ") + error, SnackbarType::error);
    }
    // Reached after success, an empty result and a failure alike, which is what keeps the overlay
    // from staying on.
    if (self)
        setProcessing(false, QString(), QString());
}

QString DocumentFileActions::documentTypeWord(const QString &code)
{
    return DocumentDisplay::shareWord(code);
}

QCoro::Task<void> DocumentFileActions::shareFile(QString path, Document document, QString format)
{
    try {
        PrintShareService::checkWritten(path);
        const Company company = co_await currentCompany();
        // For a "Factura" from a company named X the text is the greeting followed by ", le
        // adjuntamos su Factura, atte: X".
        const QString text = PrintShareService::greeting(DateTime::now().toQDateTime()) + QStringLiteral(", le adjuntamos su ")
            + documentTypeWord(document.documentTypeId) + QStringLiteral(", atte: ") + company.name;
        if (!PrintShareService().share(path, text)) {
            Logger::shared()->error(QStringLiteral("Error al compartir genéricamente: no se pudo abrir la carpeta"));
            // shareDocument recognises this failure by the words "no hay aplicaciones" in its
            // text; rewording it here would turn the warning there into a plain error.
            throw AppException(QStringLiteral("No hay aplicaciones disponibles para compartir"));
        }
        showSnackbarNow((format == QLatin1String("A4") ? QStringLiteral("PDF") : QStringLiteral("Ticket"))
                            + QStringLiteral(" listo para compartir"),
                        SnackbarType::success);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error compartiendo archivo existente: ") + actionError());
        throw;
    }
}

QCoro::Task<void> DocumentFileActions::shareDocument(Document document, QString format)
{
    QPointer<DocumentFileActions> self(this);
    try {
        const std::optional<DocumentPdf> pdf =
            co_await documentPdf(document, format, QStringLiteral("Preparando documento para compartir..."),
                                 QStringLiteral("Generando PDF para compartir..."), true);
        if (pdf) {
            co_await shareFile(pdf->path, pdf->document, format);
            // Sharing awaited again since documentPdf checked, so the object is tested once more
            // before its overlay is touched.
            if (pdf->origin == PdfOrigin::local && self)
                setProcessing(true, QStringLiteral("PDF generado correctamente"),
                              DocumentsController::documentLabel(document));
        }
    } catch (...) {
        const QString error = actionError();
        Logger::shared()->error(QStringLiteral("Error al compartir: ") + error);
        const QString lower = error.toLower();
        // The failure is sorted by its lower-cased text, permission words first. A missing
        // application is shown as a warning in its own words, and other errors get the "Error al
        // compartir: " prefix.
        if (lower.contains(QStringLiteral("permission")) || lower.contains(QStringLiteral("permiso")))
            showSnackbarNow(QStringLiteral("Error de permisos al acceder al archivo"), SnackbarType::error);
        else if (lower.contains(QStringLiteral("no hay aplicaciones")))
            showSnackbarNow(error, SnackbarType::warning);
        else
            showSnackbarNow(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
    }
    if (self)
        setProcessing(false, QString(), QString());
}
