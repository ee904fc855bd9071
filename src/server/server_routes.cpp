/*
 * Gathers the route groups behind one function and hands that function to LocalServerService as an
 * installer, at most once per process.
 */
#include "server_routes.h"

#include "cash_routes.h"
#include "category_routes.h"
#include "company_routes.h"
#include "configuration_routes.h"
#include "document_routes.h"
#include "item_routes.h"
#include "local_server_service.h"
#include "person_routes.h"
#include "quotation_routes.h"
#include "user_routes.h"

void registerServerRoutes(RouteWrapper &wrapper)
{
    CategoryRoutes::registerRoutes(wrapper);
    PersonRoutes::registerRoutes(wrapper);
    ItemRoutes::registerRoutes(wrapper);
    CompanyRoutes::registerRoutes(wrapper);
    EstablishmentRoutes::registerRoutes(wrapper);
    SerieRoutes::registerRoutes(wrapper);
    UserRoutes::registerRoutes(wrapper);
    ConfigurationRoutes::registerRoutes(wrapper);
    CatalogRoutes::registerRoutes(wrapper);
    ServiceRoutes::registerRoutes(wrapper);
    DocumentRoutes::registerRoutes(wrapper);
    CashRoutes::registerRoutes(wrapper);
    QuotationRoutes::registerRoutes(wrapper);
}

void installServerRoutes()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the installer is added, so a repeated call, even one made while this one is still
    // running, returns at the check above and the same routes are not handed over twice.
    installed = true;
    LocalServerService::addGlobalRouteInstaller([](RouteWrapper &wrapper) { registerServerRoutes(wrapper); });
}
