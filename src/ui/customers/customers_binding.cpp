/*
 * Registers the customers list and the customer form as framed routes and creates their shared
 * controller on demand. Both routes name the "customers" binding, so the form screen works on the
 * same controller, and the same form state, as the list.
 */
#include "customers_binding.h"

#include "ui/widgets/screen_support.h"
#include "customers_controller.h"
#include "ui/frame/layout_binding.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/router.h"

std::shared_ptr<CustomersController> ensureCustomersController()
{
    return ensureSessionController<CustomersController>(QStringLiteral("Error al iniciar clientes"));
}

void registerCustomersBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("customers"),
                      {[] { ensureCustomersController(); },
                       // Permanent: leaving the screen keeps the list.
                       [] {}});
    // The last argument must match the name given to addBinding above; it ties the route to the
    // controller.
    addFramedRoute<CustomersController>(router, CustomersController::Route, QStringLiteral("qrc:/Pos/Ui/customers/CustomersView.qml"), QStringLiteral("customers"));
    addFramedRoute<CustomersController>(router, QStringLiteral("/customer-form"), QStringLiteral("qrc:/Pos/Ui/customers/CustomerFormView.qml"), QStringLiteral("customers"));
}
