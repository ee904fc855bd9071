#pragma once

#include "route_wrapper.h"

// The shop's sales documents under /api/documents: list, read, store,
// update and void, and printing or rendering a sale with the desktop's own
// printer and PDF services (see print_routes.h).
namespace DocumentRoutes {

void registerRoutes(RouteWrapper &wrapper);

} // namespace DocumentRoutes
