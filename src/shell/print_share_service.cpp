/*
 * Joins the printer, PDF, opening and sharing services behind one set of calls for printing
 * receipts and reports and for handling their files. Services are looked up in the container at
 * each call, and the PDF, opening and sharing ones have a fallback when none is registered.
 * Failures mostly surface as AppException with a Spanish text for the user. Printing takes a
 * printer that the caller has chosen, and reach() can be awaited first to make sure it is
 * connected.
 */
#include "print_share_service.h"

#include "core/container.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "models/response_model.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"
#include "shell/file_opener.h"
#include "shell/file_sharer.h"

#include <QFileInfo>

namespace {

// Called from within catch blocks, where an exception is current.
QString errorText()
{
    return currentExceptionMessage(QStringLiteral("Error desconocido"));
}

// The platform layer set on the service, else the registered one, else the
// platform's own.
template<typename Layer>
std::shared_ptr<Layer> givenOrRegistered(const std::shared_ptr<Layer> &given)
{
    // The order lets a layer set on this service win over the registered one. The lookup is
    // repeated at each call, so a later registration takes effect.
    if (given)
        return given;
    if (auto registered = Container::findOrNull<Layer>())
        return registered;
    return Layer::platform();
}

} // namespace

std::shared_ptr<FileOpener> PrintShareService::fileOpener() const
{
    return givenOrRegistered(m_fileOpener);
}

std::shared_ptr<FileSharer> PrintShareService::fileSharer() const
{
    return givenOrRegistered(m_fileSharer);
}

// ---- printing ---------------------------------------------------------------

std::optional<PrinterDevice> PrintShareService::savedPrinter()
{
    try {
        return PrinterService::loadSelectedPrinter(*Preferences::instance(),
                                                   PrinterService::SavedPrinterReader::Screen);
    } catch (...) {
        // A failed read is logged and reported as no printer, so the caller needs no handler of
        // its own.
        Logger::shared()->error(QStringLiteral("Error al cargar impresora guardada: ") + errorText());
        return std::nullopt;
    }
}

bool PrintShareService::printLogo()
{
    return PrinterService::printLogoEnabled(*Preferences::instance());
}

// Connects only when the check finds no connection, and throws the caller's text if that fails
// too. The printer is held by reference, so it must outlive the awaited task.
QCoro::Task<void> PrintShareService::reach(PrinterDevice &printer, QString unreachable)
{
    auto printers = Container::find<PrinterService>();
    // Results are named before they are judged: GCC 12 resumes a dangling
    // frame after a `co_await` of a temporary in an if condition.
    const bool connected = co_await printers->checkConnection(printer);
    if (connected)
        co_return;
    const bool reached = co_await printers->connect(printer);
    if (!reached)
        throw AppException(unreachable);
}

QCoro::Task<std::optional<QByteArray>> PrintShareService::receiptLogo(Company company, bool needsLocalCopy)
{
    if (!printLogo() || !company.logo || company.logo->isEmpty())
        co_return std::nullopt;
    // With a logo address but no stored copy, the result is none when needsLocalCopy is true;
    // otherwise loading goes ahead with an empty store name.
    if (needsLocalCopy && (!company.logoStore || company.logoStore->isEmpty()))
        co_return std::nullopt;
    co_return co_await pdfService()->loadLogoFromUrl(*company.logo, company.logoStore.value_or(QString()), true);
}

QCoro::Task<void> PrintShareService::printCashReport(PrinterDevice &printer, CashReport report)
{
    co_await Container::find<PrinterService>()->printCashReportQuick(printer, report);
}

QCoro::Task<void> PrintShareService::printQuotation(PrinterDevice &printer, Company company,
                                                   Establishment establishment, Quotation quotation,
                                                   std::optional<QByteArray> logo)
{
    co_await Container::find<PrinterService>()->printQuotation(company, establishment, logo, printer, quotation);
}

// ---- PDF files --------------------------------------------------------------

std::shared_ptr<PdfService> PrintShareService::pdfService()
{
    if (auto service = Container::findOrNull<PdfService>())
        return service;
    // This instance is not registered, so the returned pointer is its only owner and each such
    // call builds a new one.
    return std::make_shared<PdfService>();
}

QByteArray PrintShareService::renderedBytes(const ResponseModel &result)
{
    // Success without bytes is treated as a failure too, so an empty PDF is never passed on to be
    // saved.
    if (!result.success || !result.bytes || result.bytes->isEmpty())
        throw AppException(result.message.isEmpty() ? QStringLiteral("No se pudo generar el PDF") : result.message);
    return *result.bytes;
}

QCoro::Task<QString> PrintShareService::saveCashReportPdf(CashReport report, QString fileName)
{
    const ResponseModel result = co_await pdfService()->createCashReportPdf(report);
    // Stays outside the try block, so a rendering failure keeps its own message instead of being
    // reported as a failed save.
    const QByteArray bytes = renderedBytes(result);
    try {
        co_return PdfStorage::saveCashReport(bytes, fileName);
    } catch (...) {
        // The text is taken once, then used for both the log and the exception shown to the user.
        const QString error = errorText();
        Logger::shared()->error(QStringLiteral("Error guardando reporte de caja: ") + error);
        throw AppException(QStringLiteral("No se pudo guardar el reporte: ") + error);
    }
}

QString PrintShareService::cashReportFileName(const Cash &cash, const DateTime &now)
{
    QString number;
    // The reference number goes before the id. With neither, the number is empty and two
    // underscores meet in the name.
    if (cash.referenceNumber)
        number = *cash.referenceNumber;
    else if (cash.id)
        number = QString::number(*cash.id);
    // User "Caja1" and number 7 give Reporte_Caja_Caja1_7_, then the local time and .pdf. This raw
    // name still passes through cashReportName(), and the fixed name is used when that yields
    // none.
    const QString raw = QStringLiteral("Reporte_Caja_") + cash.user + QLatin1Char('_') + number + QLatin1Char('_')
                        + now.toLocal().toIsoString() + QStringLiteral(".pdf");
    return PdfStorage::cashReportName(raw).value_or(QStringLiteral("Reporte_Caja.pdf"));
}

QString PrintShareService::quotationFileName(qint64 id, const QString &prefix, const QString &number,
                                             const QString &format)
{
    // Both parts are needed: "COT" and "15" give COT-15.pdf, or COT-15-ticket.pdf for the ticket
    // format. If either is empty, id 42 gives cotizacion_42.pdf.
    const QString base = !prefix.isEmpty() && !number.isEmpty() ? prefix + QLatin1Char('-') + number
                                                                 : QStringLiteral("cotizacion_") + QString::number(id);
    return base + (format == QStringLiteral("ticket") ? QStringLiteral("-ticket") : QString()) + QStringLiteral(".pdf");
}

// ---- opening and sharing ----------------------------------------------------

bool PrintShareService::open(const QString &path) const
{
    return fileOpener()->open(path);
}

bool PrintShareService::share(const QString &path, const QString &text) const
{
    return fileSharer()->share(PdfStorage::nativePath(path), text);
}

void PrintShareService::checkWritten(const QString &path)
{
    const QFileInfo file(path);
    // Tested before the size, because QFileInfo also reports size 0 for a missing file and the
    // message would then be the wrong one.
    if (!file.exists())
        throw AppException(QStringLiteral("El archivo no se creó correctamente: ") + PdfStorage::nativePath(path));
    if (file.size() == 0)
        throw AppException(QStringLiteral("El archivo está vacío"));
}

QString PrintShareService::greeting(const QDateTime &now)
{
    const int hour = now.time().hour();
    // Hours are compared whole: 11:59 is still morning, 12:00 to 17:59 is afternoon, and 18:00 to
    // 4:59 falls through to the night greeting. An invalid time has hour -1 and ends there as
    // well.
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Buenos días");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("Buenas tardes");
    return QStringLiteral("Buenas noches");
}
