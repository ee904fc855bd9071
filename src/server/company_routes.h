#pragma once

#include "route_wrapper.h"

#include <QString>

// The tenant's company and its logo files ("/api/companies"), its branches
// ("/api/establishments") and its document series ("/api/series").
namespace CompanyRoutes {
void registerRoutes(RouteWrapper &wrapper);

// The folder the company's logo files are kept in.
QString logoFolder();
// The file name of a stored logo path or address: the text after the last
// "/" or "\".
QString logoFileName(const QString &stored);
// The content type of a logo file, by its extension; empty when the file is
// not an image this server serves.
QByteArray logoContentType(const QString &fileName);
} // namespace CompanyRoutes

namespace EstablishmentRoutes {
void registerRoutes(RouteWrapper &wrapper);
} // namespace EstablishmentRoutes

namespace SerieRoutes {
void registerRoutes(RouteWrapper &wrapper);
} // namespace SerieRoutes
