#include "documents_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"
#include "remote/company_repository.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"

#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

QString currentError()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return describe(error);
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

int selectedMode()
{
    return int(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1));
}

} // namespace

DocumentsController::DocumentsController(QObject *parent)
    : QObject(parent),
      m_documentRepository(Container::find<DocumentRepository>()),
      m_companyRepository(Container::findOrNull<CompanyRepository>()),
      m_establishmentRepository(Container::findOrNull<EstablishmentRepository>()),
      m_pdfService(Container::findOrNull<PdfService>()),
      m_logger(Logger::shared())
{
    subscribeToDocumentsStream();
    loadSelectedPrinter();
}

DocumentsController::~DocumentsController()
{
    if (m_subscription && m_documentRepository)
        m_documentRepository->documentsStreamForDocument()->cancel(m_subscription);
}

QString DocumentsController::documentLabel(const Document &document)
{
    return document.series + QLatin1Char('-') + QString::number(document.number);
}

void DocumentsController::subscribeToDocumentsStream()
{
    QPointer<DocumentsController> self(this);
    m_subscription = m_documentRepository->documentsStreamForDocument()->listen(
        [self](const PageEvent<Document> &event) {
            if (!self || event.isError())
                return;
            self->m_documents = event.page->data;
            self->m_lastLoadedPage = 1;
            self->m_totalCount = int(event.page->totalCount);
            self->m_totalPages = int((event.page->totalCount + pageSize - 1) / pageSize);
            self->m_isLoading = false;
            emit self->documentsChanged();
        });
}

void DocumentsController::loadSelectedPrinter()
{
    try {
        const auto preferences = Preferences::instance();
        m_printLogo = PrinterService::printLogoEnabled(*preferences);
        m_selectedPrinter = PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Screen);
    } catch (const std::exception &error) {
        m_logger->error(QStringLiteral("Error al cargar impresora guardada: ") + describe(error));
    }
    emit selectedPrinterChanged();
}

void DocumentsController::setProcessing(bool on, const QString &message, const QString &document)
{
    m_isProcessing = on;
    m_processingMessage = message;
    m_processingDocument = document;
    emit processingChanged();
}

void DocumentsController::showErrorLater(const QString &message)
{
    QPointer<DocumentsController> self(this);
    QTimer::singleShot(100, this, [self, message] {
        if (self)
            detached(showCustomSnackbar(message, SnackbarType::error), QStringLiteral("snackbar"));
    });
}

QCoro::Task<bool> DocumentsController::printTicket(Document document)
{
    QPointer<DocumentsController> self(this);
    const QString label = documentLabel(document);
    setProcessing(true, QStringLiteral("Preparando impresión..."), label);
    bool printed = false;
    try {
        const bool ownPrinter =
            !Preferences::instance()->getStringOr(QStringLiteral("selectedPrinterName"), QString()).isEmpty();
        if (selectedMode() == 1 && !ownPrinter) {
            printed = co_await printOnLocalServer(document);
        } else {
            co_await printLocally(document);
            printed = true;
        }
    } catch (...) {
        const QString error = currentError();
        m_logger->error(QStringLiteral("Error al imprimir ticket: ") + error);
        if (self)
            detached(showCustomSnackbar(QStringLiteral("Error al imprimir: ") + error, SnackbarType::error),
                     QStringLiteral("snackbar"));
    }
    if (self)
        setProcessing(false, QString(), QString());
    co_return printed;
}

QCoro::Task<void> DocumentsController::printLocally(Document document)
{
    QPointer<DocumentsController> self(this);
    try {
        // The printer chosen in the settings may have changed since this
        // controller was made.
        loadSelectedPrinter();
        if (!m_selectedPrinter)
            throw AppException(QStringLiteral("No hay impresora seleccionada"));
        PrinterDevice printer = *m_selectedPrinter;
        auto printers = Container::find<PrinterService>();
        if (!co_await printers->checkConnection(printer) && !co_await printers->connect(printer))
            throw AppException(QStringLiteral("No se pudo conectar a la impresora ") + printer.name);
        if (!self)
            co_return;

        const std::optional<Document> stored = co_await m_documentRepository->getDocumentWithRelationsById(
            document.id.value_or(0));
        const Company company = co_await currentCompany();
        const Establishment establishment = co_await currentEstablishment();
        if (!self)
            co_return;
        if (!stored || (!stored->customerNavigation && stored->customer.isEmpty()))
            throw AppException(QStringLiteral("El documento no tiene información del cliente."));

        m_printLogo = PrinterService::printLogoEnabled(*Preferences::instance());
        std::optional<QByteArray> logo;
        if (m_printLogo && company.logo && !company.logo->isEmpty() && m_pdfService)
            logo = co_await m_pdfService->loadLogoFromUrl(*company.logo, company.logoStore.value_or(QString()), true);
        if (!self)
            co_return;
        setProcessing(true, QStringLiteral("Imprimiendo..."), m_processingDocument);
        co_await printers->printDocument(company, *stored, establishment, logo, printer);
        detached(showCustomSnackbar(QStringLiteral("Ticket impreso localmente correctamente"), SnackbarType::success),
                 QStringLiteral("snackbar"));
    } catch (...) {
        m_logger->error(QStringLiteral("Error en impresión local: ") + currentError());
        throw;
    }
}

QCoro::Task<bool> DocumentsController::printOnLocalServer(Document document)
{
    try {
        const std::optional<Document> stored = co_await m_documentRepository->getDocumentWithRelationsById(
            document.id.value_or(0));
        const Company company = co_await currentCompany();
        const Establishment establishment = co_await currentEstablishment();
        if (!stored)
            throw AppException(QStringLiteral("No se pudo obtener los datos completos del documento"));
        if (!co_await m_documentRepository->printOnLocalServer(company, *stored, establishment))
            throw AppException(QStringLiteral("El servidor local no confirmó la impresión"));
        detached(showCustomSnackbar(QStringLiteral("Comando de impresión enviado al servidor local correctamente"),
                                    SnackbarType::success),
                 QStringLiteral("snackbar"));
        co_return true;
    } catch (...) {
        m_logger->error(QStringLiteral("Error en impresión por servidor local: ") + currentError());
        throw;
    }
}

QCoro::Task<Company> DocumentsController::currentCompany()
{
    std::optional<Company> company;
    if (m_companyRepository)
        company = co_await m_companyRepository->getCompany();
    if (company)
        co_return *company;
    Company placeholder;
    placeholder.name = QStringLiteral("name");
    placeholder.tradeName = QStringLiteral("tradeName");
    co_return placeholder;
}

QCoro::Task<Establishment> DocumentsController::currentEstablishment()
{
    const qint64 id = Preferences::instance()->getIntOr(QStringLiteral("establishmentId"), 1);
    if (m_establishmentRepository)
        co_return co_await m_establishmentRepository->getEstablishment(id);
    Establishment placeholder;
    placeholder.id = id;
    co_return placeholder;
}

QCoro::Task<void> DocumentsController::forceRefreshDocuments()
{
    QPointer<DocumentsController> self(this);
    m_currentPage = 1;
    m_lastLoadedPage = 1;
    emit documentsChanged();
    try {
        co_await m_documentRepository->refreshForDocuments(1, pageSize);
    } catch (...) {
        m_logger->error(QStringLiteral("Error forzando refresh de documentos: ") + currentError());
        if (self)
            showErrorLater(QStringLiteral("Error actualizando documentos"));
    }
}
