/*
 * Makes, opens, shares and prints the documents of a stored quotation. buildPdf does the central
 * work: it reuses a recent enough stored file, or has the PDF made, saves it and returns its path.
 * generatePdf runs it for the file alone, and shareQuotation turns to it when there is no usable
 * file. Printing takes another path and sends the reloaded quotation straight to the printer.
 * Progress is shown through the owner's processing state, and the long coroutines hold a QPointer
 * to this object because it may be destroyed while they are suspended.
 */
#include "quotation_files.h"

#include "quotations_controller.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "remote/company_repository.h"
#include "remote/establishment_repository.h"
#include "remote/quotation_repository.h"
#include "shell/print_share_service.h"

#include <QFileInfo>
#include <QPointer>

namespace {

QString filesError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

// A failed file action (call only inside a catch block): logged after
// `logText` and shown after `shownText`.
void reportFileFailure(const QString &logText, const QString &shownText)
{
    const QString error = filesError();
    Logger::shared()->error(logText + error);
    showSnackbarNow(shownText + error, SnackbarType::error);
}

// Anything other than exactly "ticket" counts as the A4 kind, so "a4" and an unknown format share
// the "pdf" folder.
QString quotationKindFolder(const QString &format)
{
    return format == QStringLiteral("ticket") ? QStringLiteral("ticket") : QStringLiteral("pdf");
}

// Must split formats the same way as quotationKindFolder; otherwise a ticket could be saved in,
// and later reused from, the A4 folder.
QString quotationServiceFormat(const QString &format)
{
    return format == QStringLiteral("ticket") ? QStringLiteral("TICKET") : QStringLiteral("A4");
}

} // namespace

// Each dependency may be null when the container has none: the two repositories then yield no
// company or establishment, and the PDF service is replaced by the one of PrintShareService.
QuotationFiles::QuotationFiles(QuotationsController *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_companyRepository(Container::findOrNull<CompanyRepository>())
    , m_establishmentRepository(Container::findOrNull<EstablishmentRepository>())
    , m_pdfService(Container::findOrNull<PdfService>())
{
}

void QuotationFiles::loadSelectedPrinter()
{
    // Both values are read before the single signal, since the printer and logo properties share
    // it.
    m_printLogo = PrintShareService::printLogo();
    m_selectedPrinter = PrintShareService::savedPrinter();
    emit selectedPrinterChanged();
}

// A missing repository and a failed query both end as nullopt, the failure being only logged. The
// caller decides what that means: buildPdf and printQuotation stop with an error, shareQuotation
// goes on without the name.
QCoro::Task<std::optional<Company>> QuotationFiles::currentCompany()
{
    try {
        if (m_companyRepository)
            co_return co_await m_companyRepository->getCompany();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error obteniendo compañia: ") + filesError());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Establishment>> QuotationFiles::currentEstablishment(qint64 id)
{
    try {
        if (m_establishmentRepository)
            co_return co_await m_establishmentRepository->getEstablishment(id);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error obteniendo establecimiento: ") + filesError());
    }
    co_return std::nullopt;
}

// Adjusts a copy to what is sent to the PDF service; the stored quotation is not changed.
QCoro::Task<QByteArray> QuotationFiles::generatePdfLocally(Quotation quotation, Company company,
                                                                 Establishment establishment, QString format)
{
    Quotation copy = quotation;
    copy.prefix = quotation.prefix.value_or(QString());
    if (!copy.dateOfDue)
        copy.dateOfDue = DateTime::now();
    // The payment data sent is fixed, whatever the quotation holds: one method type and no
    // payments.
    copy.paymentMethodTypeId = QStringLiteral("1");
    copy.payments.clear();
    for (QuotationItem &line : copy.items) {
        // Lines go out without their local and remote ids, warehouse, extra texts and attributes.
        // ISC, other taxes, charges and discounts are zeroed, and the remaining amounts pass
        // through unchanged.
        line.id.reset();
        line.remoteId.reset();
        line.warehouseId.reset();
        line.additionalInformation.clear();
        line.nameProductPdf.clear();
        line.totalBaseIsc = line.percentageIsc = line.totalIsc = 0;
        line.totalBaseOtherTaxes = line.percentageOtherTaxes = line.totalOtherTaxes = 0;
        line.totalCharge = line.totalDiscount = 0;
        line.attributes.clear();
        line.charges.clear();
        line.discounts.clear();
        line.syncStatus = QStringLiteral("SYNCED");
    }
    auto pdf = m_pdfService ? m_pdfService : PrintShareService::pdfService();
    const ResponseModel result =
        co_await pdf->createExampleQuotationObject(company, establishment, quotationServiceFormat(format), copy);
    // The service reports failure in its result; throwing takes its message to the catch in
    // buildPdf. A success without bytes returns an empty array, which buildPdf rejects.
    if (!result.success)
        throw AppException(result.message);
    co_return result.bytes.value_or(QByteArray());
}

// Drops the path buildPdf returns. Failures inside its try block have been shown by then, so the
// caller is not told of them.
QCoro::Task<void> QuotationFiles::generatePdf(qint64 id, QString prefix, QString number, QString format,
                                                    bool forceRegenerate, bool openFile)
{
    co_await buildPdf(id, std::move(prefix), std::move(number), std::move(format), forceRegenerate, openFile);
}

// Returns the path of the stored or new file, or nullopt when the build failed or this object was
// destroyed meanwhile.
QCoro::Task<std::optional<QString>> QuotationFiles::buildPdf(qint64 id, QString prefix, QString number,
                                                                   QString format, bool forceRegenerate,
                                                                   bool openFile)
{
    // Taken before the first co_await. Once it reads null no member may be touched, m_owner
    // included, so it is tested again after each wait.
    QPointer<QuotationFiles> self(this);
    m_owner->setProcessing(true, QStringLiteral("Generando PDF..."), QStringLiteral("Cotización ") + number);
    const QString name = PrintShareService::quotationFileName(id, prefix, number, format);
    std::optional<QString> built;
    const QString kind = quotationKindFolder(format);
    try {
        std::optional<Quotation> quotation = co_await m_owner->repository()->getQuotationWithRelationsById(id);
        if (!self)
            co_return std::nullopt;
        if (!forceRegenerate && quotation) {
            // A stored file older than the quotation's last change is rebuilt.
            const auto stored = PdfStorage::existingNamed(
                name, kind, quotation->updatedAt.value_or(quotation->createdAt));
            if (stored) {
                if (openFile)
                    PrintShareService().open(*stored);
                // This return skips the reset at the end, so the flag is lowered here. The current
                // message and document are passed back to leave them unchanged.
                m_owner->setProcessing(false, m_owner->processingMessage(), m_owner->processingDocument());
                co_return stored;
            }
        }
        // Checked after the stored-file branch, which a missing quotation skips, so it fails here
        // with or without `forceRegenerate`.
        if (!quotation)
            throw AppException(QStringLiteral("Cotización no encontrada"));
        const std::optional<Company> company = co_await currentCompany();
        if (!self)
            co_return std::nullopt;
        if (!company)
            throw AppException(QStringLiteral("No se encontró información de la empresa"));
        const std::optional<Establishment> establishment = co_await currentEstablishment(quotation->establishmentId);
        if (!self)
            co_return std::nullopt;
        if (!establishment)
            throw AppException(QStringLiteral("No se encontró información del establecimiento"));
        std::optional<QByteArray> bytes;
        // Only mode 1 asks the local server; any other value, or an unset preference (-1), makes
        // the PDF on this device.
        if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 1)
            bytes = co_await m_owner->repository()->generatePdfOnLocalServer(*quotation, *company, *establishment,
                                                                    quotationServiceFormat(format));
        else
            bytes = co_await generatePdfLocally(*quotation, *company, *establishment, format);
        if (!self)
            co_return std::nullopt;
        // Rejected before saving, so an empty file is never stored under this name and picked up
        // by a later request.
        if (!bytes || bytes->isEmpty())
            throw AppException(QStringLiteral("No se pudieron obtener los bytes del PDF"));
        const QString path = PdfStorage::saveNamed(*bytes, name, kind);
        // Set before opening: if the open throws, the error is shown but the saved file's path is
        // still returned.
        built = path;
        if (openFile)
            PrintShareService().open(path);
    } catch (...) {
        if (!self)
            co_return std::nullopt;
        reportFileFailure(QStringLiteral("Error descargando PDF: "), QStringLiteral("Error al generar PDF: "));
    }
    // Reached after a reported failure too, so the busy state ends either way.
    if (self)
        m_owner->setProcessing(false, m_owner->processingMessage(), m_owner->processingDocument());
    co_return built;
}

QCoro::Task<void> QuotationFiles::shareQuotation(qint64 id, QString prefix, QString number, QString format)
{
    QPointer<QuotationFiles> self(this);
    m_owner->setProcessing(true, QStringLiteral("Preparando para compartir..."), m_owner->processingDocument());
    const QString name = PrintShareService::quotationFileName(id, prefix, number, format);
    const QString kind = quotationKindFolder(format);
    try {
        // Starting at the epoch means that, when the quotation isn't found, the age check has no
        // later change to hold against a stored file.
        DateTime changed = DateTime::fromMillisecondsSinceEpoch(0);
        if (const auto quotation = co_await m_owner->repository()->getQuotationWithRelationsById(id))
            changed = quotation->updatedAt.value_or(quotation->createdAt);
        if (!self)
            co_return;
        // The file is this quotation's own (its name is unique to it); when
        // it has to be built, the file shared is the one that build wrote.
        std::optional<QString> path = PdfStorage::existingNamed(name, kind, changed);
        if (!path) {
            path = co_await buildPdf(id, prefix, number, format, false, false);
            if (!self)
                co_return;
            // buildPdf put its own message in place, so the sharing one is restored; the flag is
            // passed on as it stands.
            m_owner->setProcessing(m_owner->isProcessing(), QStringLiteral("Preparando para compartir..."), m_owner->processingDocument());
        }
        // buildPdf has reported the cause and returned no path; this adds the sharing error.
        if (!path)
            throw AppException(QStringLiteral("No se pudo generar el archivo para compartir"));
        if (QFileInfo::exists(*path)) {
            const std::optional<Company> company = co_await currentCompany();
            if (!self)
                co_return;
            // With prefix "COT" and number "15" the label is "COT 15"; if either is empty,
            // quotation 42 becomes "Cotización 42". The company name follows after " - ".
            const QString label = !prefix.isEmpty() && !number.isEmpty()
                                      ? prefix + QLatin1Char(' ') + number
                                      : QStringLiteral("Cotización ") + QString::number(id);
            PrintShareService().share(*path, label + QStringLiteral(" - ") + (company ? company->name : QString()));
        }
    } catch (...) {
        if (!self)
            co_return;
        reportFileFailure(QStringLiteral("Error al compartir cotización: "), QStringLiteral("Error al compartir: "));
    }
    if (self)
        m_owner->setProcessing(false, QString(), m_owner->processingDocument());
}

// Uses only the id of the quotation it receives; what is printed is read again with its relations.
QCoro::Task<void> QuotationFiles::printQuotation(Quotation quotation)
{
    QPointer<QuotationFiles> self(this);
    // The printer chosen in the settings may have changed since start-up.
    loadSelectedPrinter();
    // Leaves before the processing state is touched, so there is nothing to reset.
    if (!m_selectedPrinter) {
        showSnackbarNow(QStringLiteral("No hay impresora seleccionada"), SnackbarType::warning);
        co_return;
    }
    // Here and at the end only the message changes; the busy flag is handed back as it was.
    m_owner->setProcessing(m_owner->isProcessing(), QStringLiteral("Imprimiendo..."), m_owner->processingDocument());
    try {
        // The copy keeps one printer for the whole job, even if loadSelectedPrinter runs again
        // during a wait.
        PrinterDevice printer = *m_selectedPrinter;
        // The printer is reached first, so an unreachable one fails before any data is loaded.
        co_await PrintShareService::reach(printer, QStringLiteral("No se pudo conectar a la impresora ") + printer.name);
        if (!self)
            co_return;
        // A quotation without an id is looked up as 0, and a lookup that finds nothing ends in the
        // error below.
        const std::optional<Quotation> stored =
            co_await m_owner->repository()->getQuotationWithRelationsById(quotation.id.value_or(0));
        if (!self)
            co_return;
        if (!stored)
            throw AppException(QStringLiteral("No se pudo cargar la información completa de la cotización"));
        const std::optional<Company> company = co_await currentCompany();
        if (!self)
            co_return;
        // Not looked up without a company, since the check below fails for either one missing.
        std::optional<Establishment> establishment;
        if (company)
            establishment = co_await currentEstablishment(stored->establishmentId);
        if (!self)
            co_return;
        if (!company || !establishment)
            throw AppException(QStringLiteral("Faltan datos de empresa o establecimiento"));
        const std::optional<QByteArray> logo = co_await PrintShareService::receiptLogo(*company, true);
        if (!self)
            co_return;
        co_await PrintShareService::printQuotation(printer, *company, *establishment, *stored, logo);
        if (!self)
            co_return;
        // Shown only when the print call finished without throwing.
        showSnackbarNow(QStringLiteral("Impresión enviada correctamente"), SnackbarType::success);
    } catch (...) {
        if (!self)
            co_return;
        reportFileFailure(QStringLiteral("Error al imprimir cotización: "), QStringLiteral("Error al imprimir: "));
    }
    if (self)
        m_owner->setProcessing(m_owner->isProcessing(), QString(), m_owner->processingDocument());
}
