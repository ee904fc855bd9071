/*
 * Registers nothing: the router passed in is left unused.
 */
#include "payment_binding.h"

#include "payment_controller.h"

#include "core/router.h"

void registerPaymentBindings(Router &router)
{
    Q_UNUSED(router);
}
