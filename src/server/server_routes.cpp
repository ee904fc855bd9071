#include "server_routes.h"

#include "local_server_service.h"

void installServerRoutes()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
}
