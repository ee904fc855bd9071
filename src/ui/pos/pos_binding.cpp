/*
 * Defines registerPosBindings(), whose body leaves the router as it is.
 */
#include "pos_binding.h"

#include "core/router.h"

void registerPosBindings(Router &)
{
}
