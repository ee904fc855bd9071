/*
 * Turns a document into a ticket PDF and hands it to the platform's file sharer, while a progress
 * dialog tells the user what is going on. shareDocument drives it: it reloads the document,
 * gathers the company and establishment, takes a stored PDF or has one made, checks the file and
 * calls shareFile. In mode 1 the local server is asked first, with rendering on this device as the
 * fallback. The work is done in coroutines that can outlive the screen, so a QPointer is checked
 * before members are used again.
 */
#include "payment_sharing.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "remote/company_repository.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"
#include "shell/file_sharer.h"

#include <QFileInfo>
#include <QPointer>

#include <QCoroTimer>

#include <chrono>

// Each service may be null when it is not registered, so the methods decide for themselves what to
// do without it.
PaymentSharing::PaymentSharing(QObject *parent)
    : PaymentDocumentChoice(parent),
      m_documentRepository(Container::findOrNull<DocumentRepository>()),
      m_pdfService(Container::findOrNull<PdfService>()),
      m_companyRepository(Container::findOrNull<CompanyRepository>()),
      m_establishmentRepository(Container::findOrNull<EstablishmentRepository>())
{
}

PaymentSharing::~PaymentSharing() = default;

QString PaymentSharing::documentLabel(const Document &document)
{
    // Series "B001" and number 25 give "B001-25"; the number is not padded with zeros.
    return document.series + QLatin1Char('-') + QString::number(document.number);
}

// --- the PDF dialog ----------------------------------------------------------------

void PaymentSharing::setPdfStatus(const QString &message)
{
    m_pdfStatusMessage = message;
    emit pdfDialogChanged();
}

void PaymentSharing::setPdfLabel(const QString &label)
{
    m_pdfDocumentLabel = label;
    emit pdfDialogChanged();
}

void PaymentSharing::setPdfDialogOpen(bool open)
{
    m_pdfDialogOpen = open;
    emit pdfDialogChanged();
}

void PaymentSharing::showPdfProgress(const QString &label, const QString &status)
{
    // Both texts are set directly and announced by the one signal of setPdfDialogOpen, so the
    // dialog does not open with the previous texts.
    m_pdfDocumentLabel = label;
    m_pdfStatusMessage = status;
    setPdfDialogOpen(true);
}

// A missing repository, a failed read and an empty answer all end in a default Company, so the
// absence of company data does not by itself stop the share.
QCoro::Task<Company> PaymentSharing::getCurrentCompany()
{
    std::optional<Company> company;
    try {
        if (m_companyRepository)
            company = co_await m_companyRepository->getCompany();
    } catch (...) {
        m_logger->warning(QStringLiteral("No se pudo leer la empresa: ") + currentErrorText());
    }
    co_return company.value_or(Company{});
}

QCoro::Task<Establishment> PaymentSharing::getCurrentEstablishment()
{
    if (m_establishmentRepository) {
        try {
            co_return co_await m_establishmentRepository->getEstablishment(m_establishmentId);
        } catch (...) {
            // Logged by the repository; the ticket carries the default branch.
        }
    }
    // Reached without a repository or after a failed read. It sits after the handler and not in
    // it, and the three printer flags are set so that none of those types is switched off by the
    // default.
    Establishment fallback;
    fallback.id = 1;
    fallback.description = QStringLiteral("Default");
    fallback.code = QStringLiteral("0000");
    fallback.printerDocumentType01 = true;
    fallback.printerDocumentType03 = true;
    fallback.printerDocumentType80 = true;
    co_return fallback;
}

// The document is taken by value because the coroutine goes on after its caller has returned.
// Errors end in the handler below, which closes the dialog and shows the message.
QCoro::Task<void> PaymentSharing::shareDocument(Document document)
{
    QPointer<PaymentSharing> self(this);
    const QString kind = QStringLiteral("ticket");
    const QString format = QStringLiteral("TICKET");
    setPdfDialogOpen(true);
    try {
        std::optional<Document> full;
        // Without a repository the result stays empty and the check further down throws, so the
        // later server call is reached only when there is one.
        if (m_documentRepository)
            full = co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
        if (!self)
            co_return;
        const Company company = co_await getCurrentCompany();
        const Establishment establishment = co_await getCurrentEstablishment();
        if (!self)
            co_return;
        if (!full)
            throw AppException(QStringLiteral("No se pudo obtener los datos completos del documento"));
        setPdfLabel(documentLabel(*full));
        setPdfStatus(QStringLiteral("Preparando documento..."));
        // An unset preference gives −1, which like every value other than 1 leads to rendering on
        // this device.
        const int mode = int(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1));

        // Not treated as an error: the user gets a warning, no file is looked for, and the
        // clean-up at the end still runs.
        if (full->documentItems.isEmpty()) {
            setPdfDialogOpen(false);
            showSnackbarNow(QStringLiteral("El documento no tiene items para generar PDF"), SnackbarType::warning);
        } else {
            QString path;
            setPdfStatus(QStringLiteral("Buscando archivo en caché..."));
            // A stored ticket is used in either mode and skips generation. The kind must be the
            // one sharePdfLocallyWithPath saves under, or its files would not be found here.
            if (const auto stored = PdfStorage::existing(*full, kind)) {
                path = *stored;
                setPdfStatus(QStringLiteral("Archivo encontrado, preparando para compartir..."));
            } else if (mode == 1) {
                try {
                    setPdfStatus(QStringLiteral("Obteniendo datos del documento..."));
                    setPdfStatus(QStringLiteral("Generando PDF en servidor local..."));
                    const std::optional<QByteArray> bytes =
                        co_await m_documentRepository->generatePdfOnLocalServer(company, *full, establishment, format);
                    if (!self)
                        co_return;
                    // No answer and an empty answer count alike as failure, so an empty file is
                    // never stored from here.
                    if (!bytes || bytes->isEmpty())
                        throw AppException(QStringLiteral("No se pudo generar el PDF en el servidor local"));
                    setPdfStatus(QStringLiteral("Guardando PDF..."));
                    path = PdfStorage::save(*bytes, *full, kind);
                } catch (...) {
                    m_logger->error(QStringLiteral("Error al generar PDF en servidor local: ") + currentErrorText());
                }
                // An empty path is the sign that the server attempt failed. The fallback waits
                // until here because co_await is not allowed inside a catch block.
                if (path.isEmpty()) {
                    setPdfStatus(QStringLiteral("Generando PDF localmente..."));
                    path = co_await sharePdfLocallyWithPath(*full, format);
                }
            } else {
                setPdfStatus(QStringLiteral("Generando PDF localmente..."));
                path = co_await sharePdfLocallyWithPath(*full, format);
            }
            if (!self)
                co_return;

            setPdfStatus(QStringLiteral("Verificando archivo..."));
            // The information is read only now, after the file was written. An empty path fails
            // the existence check as well.
            const QFileInfo info(path);
            if (!info.exists())
                throw AppException(QStringLiteral("El archivo no se creó correctamente: ") + PdfStorage::nativePath(path));
            if (info.size() == 0)
                throw AppException(QStringLiteral("El archivo está vacío"));

            // The dialog is closed before the sharer opens, and the pause gives it time to go
            // away. A pause of 0 skips the wait.
            setPdfDialogOpen(false);
            setPdfStatus(QStringLiteral("Preparando para compartir..."));
            if (m_timings.closeDialogPause > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.closeDialogPause));
            if (!self)
                co_return;
            // Named before the switch: GCC 12 resumes a dangling frame after
            // a `co_await` of a temporary in a condition.
            const ShareResult shared = co_await shareFile(path, *full, format);
            switch (shared) {
            case ShareResult::error:
                showSnackbarNow(QStringLiteral("Error al compartir"), SnackbarType::error);
                break;
            case ShareResult::cancelled:
                showSnackbarNow(QStringLiteral("Compartir cancelado"), SnackbarType::info);
                break;
            case ShareResult::success:
                showSnackbarNow(QStringLiteral("Ticket compartido correctamente"), SnackbarType::success);
                break;
            }
        }
    } catch (...) {
        const QString error = currentErrorText();
        // The shared logger is used and not the member, since the screen may already be gone. The
        // message is shown either way; only the dialog depends on the screen.
        Logger::shared()->error(QStringLiteral("Error al compartir: ") + error);
        if (self)
            setPdfDialogOpen(false);
        showSnackbarNow(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
    }
    if (!self)
        co_return;
    // The dialog is already closed on each path that gets here, so clearing the texts is not seen
    // and the next share starts without them.
    m_pdfDocumentLabel.clear();
    m_pdfStatusMessage.clear();
    emit pdfDialogChanged();
}

// Renders the ticket on this device and returns the path of the saved file. It reports failure by
// throwing, never by an empty path.
QCoro::Task<QString> PaymentSharing::sharePdfLocallyWithPath(Document document, QString format)
{
    QPointer<PaymentSharing> self(this);
    try {
        setPdfStatus(QStringLiteral("Obteniendo datos del documento..."));
        // The document is read again with its relations; if that gives nothing, the one passed in
        // is used for both rendering and saving.
        std::optional<Document> full = co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
        const Company company = co_await getCurrentCompany();
        const Establishment establishment = co_await getCurrentEstablishment();
        // A path is expected by the caller, so a closed screen is reported as an exception and not
        // by a plain return.
        if (!self)
            throw AppException(QStringLiteral("La pantalla de pago se cerró"));
        setPdfStatus(QStringLiteral("Creando PDF..."));
        if (!m_pdfService)
            throw AppException(QStringLiteral("Error al generar archivo: servicio de PDF no disponible"));
        // Rendered here and kept under the document's safe name in the
        // ticket folder, where the next share finds it.
        const ResponseModel result = co_await m_pdfService->createExampleInvoiceObject(
            company, full.value_or(document), establishment, format, false);
        if (!result.success)
            throw AppException(QStringLiteral("Error al generar archivo: ") + result.message);
        // Only the status needs the screen. The file is saved even if it was closed during
        // rendering, so the work is not lost.
        if (self)
            setPdfStatus(QStringLiteral("Guardando archivo..."));
        co_return PdfStorage::save(result.bytes.value_or(QByteArray()), full.value_or(document), QStringLiteral("ticket"));
    } catch (...) {
        // Logged here and thrown on, so that shareDocument can close the dialog and show the
        // reason.
        Logger::shared()->error(QStringLiteral("Error generando PDF localmente para compartir: ") + currentErrorText());
        throw;
    }
}

// Exceptions do not leave this method: they are logged and become ShareResult::error, so the
// caller only has to look at the result.
QCoro::Task<PaymentSharing::ShareResult> PaymentSharing::shareFile(QString path, Document document,
                                                                         QString format)
{
    Q_UNUSED(format);
    try {
        // Checked again because the file may have been removed during the pause before sharing.
        if (!QFileInfo::exists(path))
            co_return ShareResult::error;
        std::shared_ptr<FileSharer> sharer = registeredFileSharer();
        const QString label = documentLabel(document);
        // The sharer gets the path in native form and a text such as "Comprobante: B001-25". Its
        // false answer is reported as an error.
        const bool shared = sharer->share(PdfStorage::nativePath(path), QStringLiteral("Comprobante: ") + label);
        co_return shared ? ShareResult::success : ShareResult::error;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al compartir: ") + currentErrorText());
        co_return ShareResult::error;
    }
}

