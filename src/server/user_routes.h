#pragma once

#include "route_wrapper.h"

// The shop server's routes for the users under /api/users.
namespace UserRoutes {
void registerRoutes(RouteWrapper &wrapper);
}
