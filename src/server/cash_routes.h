#pragma once

#include "route_wrapper.h"

// The shop server's routes for the cash sessions under /api/cash.
namespace CashRoutes {
void registerRoutes(RouteWrapper &wrapper);
}
