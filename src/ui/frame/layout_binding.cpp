#include "layout_binding.h"

#include "layout_controller.h"

#include "core/container.h"
#include "core/router.h"

void registerLayoutBinding(Router &router)
{
    router.addBinding(QStringLiteral("layout"),
                      {[] { LayoutController::ensureRegistered(); },
                       [] { Container::remove<LayoutController>(QString(), true); }});
}
