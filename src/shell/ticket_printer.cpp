/*
 * Prints a ticket by one of two paths and reports the outcome as a bool, a snackbar and progress
 * signals. printTicket() picks the path and is where failures turn into a message; printLocally()
 * and printOnLocalServer() log an error and rethrow it. Both paths reload the document by its id
 * and take the company and establishment from the same two static helpers. The object may be
 * destroyed while a print is waiting, so printTicket() and printLocally() watch it through a
 * QPointer.
 */
#include "ticket_printer.h"

#include "printing/pdf_service.h"
#include "printing/printer_service.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "models/api_response.h"
#include "models/app_exception.h"
#include "remote/company_repository.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"

#include <QPointer>

namespace {

void showPrintMessage(const QString &message, SnackbarType type)
{
    // Started without being awaited, so the print goes on while the message is on screen.
    detached(showCustomSnackbar(message, type), QStringLiteral("No se pudo mostrar snackbar"));
}

std::shared_ptr<DocumentRepository> ticketDocuments()
{
    // Throws instead of returning null, so callers can use the result at once and a missing
    // repository ends up in printTicket()'s error message.
    auto repository = Container::findOrNull<DocumentRepository>();
    if (!repository)
        throw AppException(QStringLiteral("No hay repositorio de documentos"));
    return repository;
}

} // namespace

TicketPrinter::TicketPrinter(QObject *parent) : QObject(parent) {}

QCoro::Task<bool> TicketPrinter::printTicket(Document document)
{
    // Taken before the first co_await; it turns null if the object is deleted while the coroutine
    // is suspended.
    QPointer<TicketPrinter> self(this);
    // Series "F001" and number 25 give "F001-25".
    const QString label = document.series + QLatin1Char('-') + QString::number(document.number);
    emit progress(true, QStringLiteral("Preparando impresión..."), label);
    bool printed = false;
    try {
        const auto preferences = Preferences::instance();
        const bool ownPrinter = !preferences->getStringOr(QStringLiteral("selectedPrinterName"), QString()).isEmpty();
        // The server is used only in mode 1 with no saved printer name. Mode 1 with its own
        // printer, every other mode and an unset mode (-1) print locally.
        if (preferences->getIntOr(QStringLiteral("selectedMode"), -1) == 1 && !ownPrinter)
            co_await printOnLocalServer(document);
        else
            co_await printLocally(document, label);
        printed = true;
    } catch (...) {
        // The text comes from the exception being handled, so it has to be read inside this block.
        // The error is logged even when the object is gone; only the snackbar depends on it.
        const QString error = EnvelopeFormat::currentErrorText();
        Logger::shared()->error(QStringLiteral("Error al imprimir ticket: ") + error);
        if (self)
            showPrintMessage(QStringLiteral("Error al imprimir: ") + error, SnackbarType::error);
    }
    // Pairs with the progress(true, ...) at the top and runs after success and failure alike, so a
    // busy display is always cleared while the object lives.
    if (self)
        emit progress(false, QString(), QString());
    co_return printed;
}

QCoro::Task<void> TicketPrinter::printLocally(Document document, QString label)
{
    // This coroutine has awaits of its own, after which the object may be gone, so it needs its
    // own guard before it emits.
    QPointer<TicketPrinter> self(this);
    try {
        // The printer chosen in the settings may have changed since start-up.
        const auto preferences = Preferences::instance();
        std::optional<PrinterDevice> selected =
            PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Screen);
        if (!selected)
            throw AppException(QStringLiteral("No hay impresora seleccionada"));
        PrinterDevice printer = *selected;
        auto printers = Container::find<PrinterService>();
        // Named before it is judged: GCC 12 resumes a dangling frame after a
        // `co_await` of a temporary in an if condition.
        bool reached = co_await printers->checkConnection(printer);
        // A connection that already answers is reused; connect() is tried once, after a failed
        // check.
        if (!reached)
            reached = co_await printers->connect(printer);
        if (!reached)
            throw AppException(QStringLiteral("No se pudo conectar a la impresora ") + printer.name);
        if (!self)
            co_return;

        // The document passed in serves only for its id and label; what is printed is the stored
        // one with its relations. A missing id is looked up as 0.
        const std::optional<Document> stored =
            co_await ticketDocuments()->getDocumentWithRelationsById(document.id.value_or(0));
        const Company company = co_await currentCompany();
        const Establishment establishment = co_await currentEstablishment();
        if (!self)
            co_return;
        // Either the related customer or the document's own customer field is enough. A document
        // that was not found gives this same message.
        if (!stored || (!stored->customerNavigation && stored->customer.isEmpty()))
            throw AppException(QStringLiteral("El documento no tiene información del cliente."));

        std::optional<QByteArray> logo;
        auto pdfService = Container::findOrNull<PdfService>();
        // The ticket prints without a logo when the setting is off, the address is missing or
        // empty, or no PDF service is registered. An exception while loading it still ends the
        // print.
        if (PrinterService::printLogoEnabled(*preferences) && company.logo && !company.logo->isEmpty() && pdfService)
            logo = co_await pdfService->loadLogoFromUrl(*company.logo, company.logoStore.value_or(QString()), true);
        if (!self)
            co_return;
        // Emitting uses the object, which is why the guard is tested again after the last await
        // before it.
        emit progress(true, QStringLiteral("Imprimiendo..."), label);
        co_await printers->printDocument(company, *stored, establishment, logo, printer);
        showPrintMessage(QStringLiteral("Ticket impreso localmente correctamente"), SnackbarType::success);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error en impresión local: ") + EnvelopeFormat::currentErrorText());
        // Rethrown so that printTicket() shows the message and returns false; swallowing it here
        // would count as a printed ticket.
        throw;
    }
}

// Uses no member of the object and emits nothing, so it needs no QPointer across its awaits.
QCoro::Task<void> TicketPrinter::printOnLocalServer(Document document)
{
    try {
        auto repository = ticketDocuments();
        const std::optional<Document> stored = co_await repository->getDocumentWithRelationsById(document.id.value_or(0));
        const Company company = co_await currentCompany();
        const Establishment establishment = co_await currentEstablishment();
        // Only a document that was not found is refused here; the customer is not checked on this
        // path.
        if (!stored)
            throw AppException(QStringLiteral("No se pudo obtener los datos completos del documento"));
        // A refusal carries the server's own message ("No se encontraron
        // impresoras disponibles en el servidor...").
        co_await repository->printOnLocalServerOrThrow(company, *stored, establishment);
        showPrintMessage(QStringLiteral("Comando de impresión enviado al servidor local correctamente"),
                    SnackbarType::success);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error en impresión por servidor local: ") + EnvelopeFormat::currentErrorText());
        throw;
    }
}

QCoro::Task<Company> TicketPrinter::currentCompany()
{
    std::optional<Company> company;
    // No repository and no stored company both lead to the placeholder below, while an exception
    // from the repository passes through to the caller.
    if (auto repository = Container::findOrNull<CompanyRepository>())
        company = co_await repository->getCompany();
    if (company)
        co_return *company;
    Company placeholder;
    placeholder.name = QStringLiteral("name");
    placeholder.tradeName = QStringLiteral("tradeName");
    co_return placeholder;
}

QCoro::Task<Establishment> TicketPrinter::currentEstablishment()
{
    // The id falls back to 1 when the preference is not set.
    const qint64 id = Preferences::instance()->getIntOr(QStringLiteral("establishmentId"), 1);
    auto repository = Container::findOrNull<EstablishmentRepository>();
    if (!repository)
        throw AppException(QStringLiteral("Error al obtener datos de establecimiento"));
    co_return co_await repository->getEstablishment(id);
}
