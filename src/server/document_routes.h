#pragma once

#include "route_wrapper.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

class PdfService;
class PrinterService;

// The shop's sales documents under /api/documents: list, read, store,
// update and void, and printing or rendering a sale with the desktop's own
// printer and PDF services.
namespace DocumentRoutes {

void registerRoutes(RouteWrapper &wrapper);

// The printer and PDF services the print and PDF routes use: the
// container's when registered, else new ones owned by the routes.
struct PrintingServices {
    std::shared_ptr<PrinterService> printer;
    std::shared_ptr<PdfService> pdf;
};
PrintingServices printingServices();

// The logo of the company stored on this desktop, ready for a ticket
// (`forTicket`) or a PDF; none when the desktop has no company or no logo.
// The cached logo file is used only when it lies inside the company logo
// folder. Addresses sent by client devices are never used. Never throws.
QCoro::Task<std::optional<QByteArray>> storedCompanyLogo(std::shared_ptr<PdfService> pdf, bool forTicket);

} // namespace DocumentRoutes
