#pragma once

#include "route_wrapper.h"

// The shop server's routes for the customers and suppliers under /api/persons.
namespace PersonRoutes {
void registerRoutes(RouteWrapper &wrapper);
}
