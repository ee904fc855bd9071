#pragma once

#include "route_wrapper.h"

struct Document;
struct Quotation;

// The shop's quotations under /api/quotations: list, read, store, update
// and void, and printing or rendering a quotation (as a document of type
// "COT") with the desktop's own printer and PDF services.
namespace QuotationRoutes {

void registerRoutes(RouteWrapper &wrapper);

// The sales document that prints or renders a quotation.
Document documentFormOf(const Quotation &quotation);

} // namespace QuotationRoutes
