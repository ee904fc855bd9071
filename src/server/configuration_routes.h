#pragma once

#include "route_wrapper.h"

#include <QStringList>

#include <chrono>

// The tenant's settings and catalogues for the shop's devices
// ("/api/configurations"), one catalogue as id/column pairs for pickers
// ("/api/catalogs"), and the identity-number look-ups relayed to the back
// office with the desktop's own token ("/api/service").
namespace ConfigurationRoutes {
void registerRoutes(RouteWrapper &wrapper);
} // namespace ConfigurationRoutes

namespace CatalogRoutes {
// The ten catalogue tables a client may read, in reply order of
// "/api/configurations/tables".
const QStringList &knownTables();
void registerRoutes(RouteWrapper &wrapper);
} // namespace CatalogRoutes

namespace ServiceRoutes {
// How long a look-up waits for the back office.
inline constexpr std::chrono::milliseconds DefaultLookupTimeout{15000};
void registerRoutes(RouteWrapper &wrapper);
// The same with another deadline for the back office's answer.
void registerRoutes(RouteWrapper &wrapper, std::chrono::milliseconds lookupTimeout);
} // namespace ServiceRoutes
