#pragma once

#include "route_wrapper.h"

// The item categories under "/api/categories": list, read, create, rename
// and soft delete, answered in the envelope form.
namespace CategoryRoutes {

void registerRoutes(RouteWrapper &wrapper);

} // namespace CategoryRoutes
