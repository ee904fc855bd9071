#pragma once

#include "server_reply.h"

#include "core/container.h"
#include "core/logger.h"
#include "models/company.h"
#include "models/establishment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class PdfService;
class PrinterDevice;
class PrinterService;
struct Document;

// What the print and PDF routes of sales documents and quotations share:
// both print or render a sales document (a quotation as one of type "COT")
// with the desktop's own printer and PDF services. What differs stays in
// each route: the record's key in the body, its checks and the replies'
// texts and forms.
namespace PrintRoutes {

// The printer and PDF services the print and PDF routes use: the
// container's when registered, else new ones owned by the routes.
struct PrintingServices {
    std::shared_ptr<PrinterService> printer;
    std::shared_ptr<PdfService> pdf;
};
PrintingServices printingServices();

// What the routes of one kind of sales record hold: its store, the log and
// the printing services.
template<typename Store>
struct Context {
    std::shared_ptr<Store> store;
    std::shared_ptr<Logger> logger;
    PrintingServices printing;
};
// The context on the container's store.
template<typename Store>
std::shared_ptr<Context<Store>> contextOf()
{
    auto context = std::make_shared<Context<Store>>();
    context->store = Container::find<Store>();
    context->logger = Logger::shared();
    context->printing = printingServices();
    return context;
}

// The three records of a print or PDF request: the sales record under its
// key, the company and the establishment.
template<typename Record>
struct PrintRecords {
    Record record;
    Company company;
    Establishment establishment;
};
template<typename Record>
PrintRecords<Record> readRecords(const QVariantMap &body, const QString &recordKey)
{
    return PrintRecords<Record>{Record::fromMap(body.value(recordKey).toMap()),
                                Company::fromMap(body.value(QStringLiteral("company")).toMap()),
                                Establishment::fromMap(body.value(QStringLiteral("establishment")).toMap())};
}

// The logo of the company stored on this desktop, ready for a ticket
// (`forTicket`) or a PDF; none when the desktop has no company or no logo.
// The cached logo file is used only when it lies inside the company logo
// folder. Addresses sent by client devices are never used. Never throws.
QCoro::Task<std::optional<QByteArray>> storedCompanyLogo(std::shared_ptr<PdfService> pdf, bool forTicket);

// Whether the body holds the three objects of a print or PDF request:
// `recordKey` ("document" or "quotation"), "company" and "establishment".
bool hasRecords(const QVariantMap &body, const QString &recordKey);
// The page format of a PDF request: its "format", "A4" when absent or null.
QString pdfFormat(const QVariantMap &body);

// The PDF of `document` with the stored company logo and the PDF
// preferences of the moment: the bytes as application/pdf, or a failure
// envelope 500 with the renderer's message.
QCoro::Task<ServerReply> renderPdf(const PrintingServices &services, const Company &company, const Document &document,
                                   const Establishment &establishment, const QString &format);

// The printer chosen on this desktop as the local server reads it; none
// when none is chosen.
std::optional<PrinterDevice> selectedPrinter();

// Prints `document` on `device` with the stored logo when the logo switch
// is on, connecting first when the printer does not answer its check.
// Throws std::runtime_error with `connectFailure` + the printer's name when
// it cannot connect, else what printing throws.
QCoro::Task<void> printOn(const PrintingServices &services, PrinterDevice &device, const Company &company,
                          const Document &document, const Establishment &establishment,
                          const QString &connectFailure);

// How a print or PDF request that threw is answered: `refused` with the
// Spanish text of the caller's fault (ServerReply::callerFault), `failed`
// with the description of any other failure.
struct Answers {
    std::function<ServerReply(const QString &)> refused;
    std::function<ServerReply(const QString &)> failed;
};
// Awaits `attempt` and gives its reply, or the answer to what it threw.
QCoro::Task<ServerReply> answered(std::function<QCoro::Task<ServerReply>()> attempt, Answers answers);

} // namespace PrintRoutes
