/*
 * Holds the steps that sales-record routes share to turn a request into a PDF reply or a printout.
 * The PDF and print coroutines copy the records they are given, look up the stored company logo,
 * and hand everything to the PDF or printer service; printing skips the logo when its switch is
 * off. A wrapper coroutine awaits a route's whole attempt and turns a thrown exception into one of
 * two replies the route supplies. The helpers keep no state of their own between calls: services
 * and records come in as parameters.
 */
#include "print_routes.h"

#include "route_helpers.h"

#include "core/container.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "media/image_download_service.h"
#include "local/company_local_data_source.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

PrintRoutes::PrintingServices PrintRoutes::printingServices()
{
    PrintingServices services;
    // The two services are looked up separately, so one may be the container's while the other is
    // new. A new one lives as long as a copy of the returned struct holds it.
    services.printer = Container::isRegistered<PrinterService>() ? Container::find<PrinterService>()
                                                                 : std::make_shared<PrinterService>();
    services.pdf = Container::isRegistered<PdfService>() ? Container::find<PdfService>()
                                                         : std::make_shared<PdfService>();
    return services;
}

// The parameters are taken by value, so the coroutine's own frame keeps the PDF service alive
// while the logo loads.
QCoro::Task<std::optional<QByteArray>> PrintRoutes::storedCompanyLogo(std::shared_ptr<PdfService> pdf,
                                                                       bool forTicket)
{
    QString url;
    QString localPath;
    try {
        // No PDF service or no company store is an ordinary case: no logo and no log entry, unlike
        // the exception case below.
        if (!pdf || !Container::isRegistered<CompanyLocalDataSource>())
            co_return std::nullopt;
        const auto company = Container::find<CompanyLocalDataSource>()->getCompanyWithRelations();
        if (!company)
            co_return std::nullopt;
        url = company->logo.value_or(QString()).trimmed();
        // The cached file only when it lies inside the company logo folder.
        const QString stored = company->logoStore.value_or(QString());
        if (!stored.isEmpty()) {
            const QFileInfo file(stored);
            // The canonical forms resolve symbolic links and "..", so the comparison is between
            // real places on disk. They are empty when the path does not exist.
            const QString folder = QDir(ImageDownloadService::companyLogosDir()).canonicalPath();
            const QString canonical = file.canonicalFilePath();
            // With folder "/data/logos", "/data/logos/a.png" passes while "/data/logos-old/a.png"
            // does not, thanks to the added slash. The test for an empty folder matters: the
            // prefix would otherwise be "/" alone, which begins every absolute path on Unix.
            if (!folder.isEmpty() && !canonical.isEmpty() && file.isFile()
                && canonical.startsWith(folder + QLatin1Char('/')))
                localPath = canonical;
        }
    } catch (...) {
        Logger::shared()->warning(QStringLiteral("Logo de la empresa no disponible"),
                                  Logger::describeCurrentException());
        co_return std::nullopt;
    }
    // Either source is enough: an address without a usable file, or a file without an address,
    // still goes to the loader.
    if (url.isEmpty() && localPath.isEmpty())
        co_return std::nullopt;
    const QString key = url;
    const QString path = localPath;
    co_return co_await pdf->loadLogoFromUrl(key, path, forTicket);
}

bool PrintRoutes::hasRecords(const QVariantMap &body, const QString &recordKey)
{
    // Callers check this before readRecords, because a missing record would there become an empty
    // map instead of an error.
    return RouteHelpers::hasObject(body, recordKey) && RouteHelpers::hasObject(body, QStringLiteral("company"))
        && RouteHelpers::hasObject(body, QStringLiteral("establishment"));
}

QString PrintRoutes::pdfFormat(const QVariantMap &body)
{
    const QVariant value = body.value(QStringLiteral("format"));
    // Only an absent or null value becomes "A4"; an empty string is passed on as it is.
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("A4");
}

// The parameters are copied before the first suspension: the caller's
// values may be temporaries of its co_await expression.
QCoro::Task<ServerReply> PrintRoutes::renderPdf(const PrintingServices &services, const Company &company,
                                                const Document &document, const Establishment &establishment,
                                                const QString &format)
{
    const std::shared_ptr<PdfService> pdf = services.pdf;
    const Company issuer = company;
    const Document sale = document;
    const Establishment branch = establishment;
    const QString pageFormat = format;

    const std::optional<QByteArray> logo = co_await storedCompanyLogo(pdf, false);
    // Read after the logo has been awaited, so a setting changed during that wait still counts for
    // this PDF.
    const PdfService::PdfPreferences preferences = PdfService::PdfPreferences::read();
    const ResponseModel result = pdf->renderInvoice(issuer, sale, branch, pageFormat, false, logo, preferences);
    // Success without bytes, or with empty ones, is also a failure, so no empty PDF goes out with
    // status 200. The order keeps bytes from being dereferenced when unset.
    if (!result.success || !result.bytes || result.bytes->isEmpty())
        co_return ServerReply::envelopeError(500, result.message);
    const QByteArray bytes = *result.bytes;
    ServerReply reply = ServerReply::raw(200, bytes);
    reply.withHeader("Content-Type", "application/pdf");
    reply.withHeader("Content-Length", QByteArray::number(bytes.size()));
    co_return reply;
}

std::optional<PrinterDevice> PrintRoutes::selectedPrinter()
{
    return PrinterService::loadSelectedPrinter(*Preferences::instance(),
                                               PrinterService::SavedPrinterReader::LocalServer);
}

// The records are copied into the frame, but `device` stays a reference: the caller must keep it
// alive until the task has finished.
QCoro::Task<void> PrintRoutes::printOn(const PrintingServices &services, PrinterDevice &device, const Company &company,
                                       const Document &document, const Establishment &establishment,
                                       const QString &connectFailure)
{
    const std::shared_ptr<PrinterService> printer = services.printer;
    const std::shared_ptr<PdfService> pdf = services.pdf;
    const Company issuer = company;
    const Document sale = document;
    const Establishment branch = establishment;
    const QString failureText = connectFailure;

    std::optional<QByteArray> logo;
    if (PrinterService::printLogoEnabled(*Preferences::instance()))
        logo = co_await storedCompanyLogo(pdf, true);

    // Connecting is tried only when the check says no, so a printer that already answers is not
    // connected again.
    bool connected = co_await printer->checkConnection(device);
    if (!connected)
        connected = co_await printer->connect(device);
    if (!connected)
        throw std::runtime_error((failureText + device.name).toStdString());

    co_await printer->printDocument(issuer, sale, branch, logo, device);
}

// `attempt` is held by value on purpose: a lambda coroutine reads its captures through the closure
// object, so that object must live until the awaited task ends.
QCoro::Task<ServerReply> PrintRoutes::answered(std::function<QCoro::Task<ServerReply>()> attempt, Answers answers)
{
    // The exception is judged inside the handler; the reply is made after
    // it, where the answers may themselves throw or log.
    QString failure;
    // Being set is what marks a caller's fault, even if the text were empty; unset sends the
    // description to `failed`.
    std::optional<QString> bad;
    try {
        co_return co_await attempt();
    } catch (...) {
        failure = Logger::describeCurrentException();
        bad = ServerReply::callerFault();
    }
    if (bad)
        co_return answers.refused(*bad);
    co_return answers.failed(failure);
}
